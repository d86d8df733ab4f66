/*
 * Checks the handling of characters that XML 1.0 does not allow. Each row runs one text through
 * the search for the first bad character, the cleaning and the escaped writing. Cleaning and
 * writing treat bad characters differently, so every row holds a result for both.
 */
#include "base/XmlText.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

// Builds a string from code points, because control characters and lone surrogates are awkward to
// put in a literal. A QChar holds 16 bits, so 0x1F600 is split into the pair D83D DE00, while
// 0xD800 alone passes unpaired through the other branch.
QString Chars(std::initializer_list<char32_t> codes)
{
    QString out;
    for (char32_t c : codes) {
        if (c >= 0x10000)
            out.append(QChar(QChar::highSurrogate(c))).append(QChar(QChar::lowSurrogate(c)));
        else
            out.append(QChar(char16_t(c)));
    }
    return out;
}

TEST(XmlText, ForbiddenCharactersAreFoundCleanedAndNeverWritten)
{
    // FirstBad is -1 when every character is allowed. Between letters, cleaning turns a vertical
    // tab or form feed into a space but drops a NUL or lone surrogate; writing drops them all.
    // Line breaks are written as character references, since an XML parser would read a literal CR
    // LF as one LF.
    struct Case {
        QString Text;
        qsizetype FirstBad;
        QString Cleaned;
        QString Written;
    } cases[] = {
        {Chars({'a', 0x0B, 'b'}), 1, QStringLiteral("a b"), QStringLiteral("ab")},
        {Chars({'a', 0x0C, 'b'}), 1, QStringLiteral("a b"), QStringLiteral("ab")},
        {Chars({0x01, 'F', 'i', 'r', 'm', 'a'}), 0, QStringLiteral("Firma"), QStringLiteral("Firma")},
        {Chars({'x', 0x1F}), 1, QStringLiteral("x"), QStringLiteral("x")},
        {Chars({'x', 0x00, 'y'}), 1, QStringLiteral("xy"), QStringLiteral("xy")},
        {Chars({'x', 0xFFFE, 0xFFFF}), 1, QStringLiteral("x"), QStringLiteral("x")},
        {Chars({'x', 0xD800, 'y'}), 1, QStringLiteral("xy"), QStringLiteral("xy")},   // a lone surrogate
        {Chars({'x', 0xDC00}), 1, QStringLiteral("x"), QStringLiteral("x")},
        {Chars({'\t', 'a', '\n', 'b'}), -1, Chars({'\t', 'a', '\n', 'b'}), QStringLiteral("\ta&#10;b")},
        {Chars({'a', '\r', '\n', 'b'}), -1, Chars({'a', '\r', '\n', 'b'}), QStringLiteral("a&#13;&#10;b")},
        {Chars({'<', '&', '>', '"', '\''}), -1, Chars({'<', '&', '>', '"', '\''}),
         QStringLiteral("&lt;&amp;&gt;&quot;&apos;")},
        {Chars({'Z', 0x17C, 0x1F600, 0xFFFD}), -1, Chars({'Z', 0x17C, 0x1F600, 0xFFFD}),
         Chars({'Z', 0x17C, 0x1F600, 0xFFFD})},
    };
    for (const Case& c : cases) {
        const std::string label = c.Text.toStdString();
        EXPECT_EQ(FirstNonXmlChar(c.Text), c.FirstBad) << label;
        EXPECT_EQ(HasNonXmlChars(c.Text), c.FirstBad >= 0) << label;
        EXPECT_EQ(CleanXmlText(c.Text), c.Cleaned) << label;
        EXPECT_FALSE(HasNonXmlChars(CleanXmlText(c.Text))) << label;
        QString written;
        AppendXmlText(written, c.Text);
        EXPECT_EQ(written, c.Written) << label;
    }
    EXPECT_EQ(XmlCharCodeText(Chars({'a', 0x0B}), 1), QStringLiteral("U+000B"));
    EXPECT_EQ(XmlCharCodeText(Chars({0xFFFE}), 0), QStringLiteral("U+FFFE"));
    // 0x10FFFF is the last Unicode code point, so the next value is no character at all.
    EXPECT_TRUE(IsXmlChar(0x10FFFF));
    EXPECT_FALSE(IsXmlChar(0x110000));
}

} // namespace
