/*
 * Converts text to and from single-byte code pages through tables built once with iconv. Codes
 * below 0x80 are copied unchanged in both directions; the rest go through Reverse when encoding
 * and High when decoding. Ascii has no table, so its higher characters turn into replacements.
 */
#include "platform/CodePage.h"

#include <QHash>

#include <array>
#include <cerrno>
#include <iconv.h>

namespace vendaro {

namespace {

// The characters of the bytes 0x80 to 0xFF of a page (0xFFFD where the page
// defines none) and the way back, read once from the C library's tables.
struct TPageTable {
    std::array<char16_t, 128> High{};
    QHash<char16_t, char> Reverse;
};

TPageTable BuildTable(const char* iconvName)
{
    TPageTable table;
    table.High.fill(u'\uFFFD');
    iconv_t cd = iconv_open("UTF-16LE", iconvName);
    if (cd == iconv_t(-1))
        return table; // no such page here: every high character becomes "?"
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in = char(b);
        char out[8] = {};
        char* inPtr = &in;
        char* outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        // Resets the converter, so a byte that failed leaves no state behind for the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Exactly two bytes out means one UTF-16 unit; otherwise the byte keeps its U+FFFD.
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && sizeof out - outLeft == 2) {
            const char16_t c = char16_t(uchar(out[0]) | (uchar(out[1]) << 8));
            table.High[b - 0x80] = c;
            // If two bytes gave the same character, the lower byte would be used for encoding.
            if (!table.Reverse.contains(c))
                table.Reverse.insert(c, char(b));
        }
    }
    iconv_close(cd);
    return table;
}

const TPageTable* TableOf(TCodePage page)
{
    // The first call builds all three tables, whichever page is asked for; C++ makes this
    // initialisation thread-safe, and afterwards they are only read.
    static const TPageTable windows1250 = BuildTable("CP1250");
    static const TPageTable cp852 = BuildTable("IBM852");
    static const TPageTable iso88592 = BuildTable("ISO-8859-2");
    switch (page) {
    case TCodePage::Windows1250: return &windows1250;
    case TCodePage::Cp852: return &cp852;
    case TCodePage::Iso8859_2: return &iso88592;
    case TCodePage::Ascii: return nullptr;
    }
    return nullptr;
}

} // namespace

QByteArray EncodeCodePage(const QString& text, TCodePage page)
{
    const TPageTable* table = TableOf(page);
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            out.append(char(c));
            continue;
        }
        // Steps over the low half so that the pair yields a single "?"; an unpaired half finds no
        // entry and also ends as "?".
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode()))
            ++i; // one character, one "?"
        else if (table) {
            const auto it = table->Reverse.constFind(c);
            if (it != table->Reverse.constEnd()) {
                out.append(it.value());
                continue;
            }
        }
        out.append('?');
    }
    return out;
}

QString DecodeCodePage(const QByteArray& bytes, TCodePage page)
{
    const TPageTable* table = TableOf(page);
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const uchar u = uchar(b);
        // Byte 0x80 is entry 0 of High and 0xFF is entry 127.
        if (u < 0x80)
            out.append(QChar(u));
        else
            out.append(QChar(table ? table->High[u - 0x80] : u'\uFFFD'));
    }
    return out;
}

} // namespace vendaro
