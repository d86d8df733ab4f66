// The one writer of legacy code pages: a character the page lacks is one "?".
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

struct TCodePageCase {
    TCodePage Page;
    const char* Text;     // UTF-8
    QByteArray Expected;
};

TEST(CodePageTest, EncodesPolishLettersAndMarksWhatThePageLacks)
{
    const std::vector<TCodePageCase> cases = {
        {TCodePage::Windows1250, "Łódź €", QByteArray("\xA3\xF3\x64\x9F\x20\x80")},
        {TCodePage::Cp852, "Łódź €", QByteArray("\x9D\xA2\x64\xAB\x20?")},
        {TCodePage::Iso8859_2, "Łódź €", QByteArray("\xA3\xF3\x64\xBC\x20?")},
        {TCodePage::Ascii, "Łódź", QByteArray("??d?")},
        {TCodePage::Windows1250, "Ж\xF0\x9F\x98\x80x", QByteArray("??x")}, // Cyrillic, then one emoji
        {TCodePage::Cp852, "ĄąĘęŚśŻż", QByteArray("\xA4\xA5\xA8\xA9\x97\x98\xBD\xBE")},
    };
    for (const TCodePageCase& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        // Compared as hexadecimal text so that a failure shows readable bytes.
        EXPECT_EQ(EncodeCodePage(text, c.Page).toHex(' '), c.Expected.toHex(' ')) << c.Text;
    }
}

// Ascii is left out: it turns Polish letters into "?", which cannot be decoded back.
TEST(CodePageTest, DecodesWhatItEncodes)
{
    const QString text = QString::fromUtf8("Zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ");
    for (TCodePage page : {TCodePage::Windows1250, TCodePage::Cp852, TCodePage::Iso8859_2})
        EXPECT_EQ(DecodeCodePage(EncodeCodePage(text, page), page), text);
}

} // namespace
} // namespace vendaro
