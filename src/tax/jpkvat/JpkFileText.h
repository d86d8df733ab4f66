#pragma once
// What the JPK file writers share: the fixed layout of their text (one
// element a line, two blanks a level, CR LF after every line, never a
// self-closing tag) and the check of a code of plain digits. Each file kind
// escapes its values in its own way, so each writer is given its own table.
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <cstring>

namespace vendaro {

// Exactly `count` characters, each an ASCII digit: no other script's digits
// and no trailing line break pass (the tax-office code, the NIP).
inline bool HasExactDigits(const QString& text, int count)
{
    if (text.size() != count)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// How each character up to ">" is written in a value: null keeps the
// character, any other text (the empty one too) replaces it.
using TJpkEscapes = std::array<const char16_t*, u'>' + 1>;

// Hands `put` the value piece by piece with the characters the table names replaced.
template <class TPut>
void EscapeJpkText(QStringView text, const TJpkEscapes& escapes, TPut&& put)
{
    qsizetype plain = 0; // start of the run of characters that pass unchanged
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > u'>' || escapes[c] == nullptr)
            continue;
        put(text.mid(plain, i - plain));
        put(QStringView(escapes[c]));
        plain = i + 1;
    }
    put(text.mid(plain));
}

inline QString JpkEscapedText(QStringView text, const TJpkEscapes& escapes)
{
    QString out;
    EscapeJpkText(text, escapes, [&out](QStringView piece) { out += piece; });
    return out;
}

// Writes a file text line by line into one buffer that grows by doubling (a
// year's file holds millions of lines). Names and attribute texts are program
// texts written as given; values are escaped by the writer's table.
class TJpkLineWriter {
public:
    TJpkLineWriter(const TJpkEscapes& escapes, qsizetype expectedSize) : FEscapes(escapes)
    {
        Grow(expectedSize);
    }

    // A line of its own as given, without indentation (the XML declaration).
    void Line(QStringView text)
    {
        Put(text);
        Put(u"\r\n");
    }

    // An opening tag on its own line; the depth grows by one.
    void Open(QStringView name, QStringView attributes = {})
    {
        Start(name, attributes);
        Put(u">\r\n");
        ++FDepth;
    }

    // The depth drops by one, then the closing tag on its own line.
    void Close(QStringView name)
    {
        --FDepth;
        Indent();
        Put(u"</");
        Put(name);
        Put(u">\r\n");
    }

    // One element with its escaped value on one line; an empty value gives an
    // opening and a closing tag with nothing between.
    void Element(QStringView name, QStringView value, QStringView attributes = {})
    {
        Start(name, attributes);
        Put(u">");
        EscapeJpkText(value, FEscapes, [this](QStringView piece) { Put(piece); });
        Put(u"</");
        Put(name);
        Put(u">\r\n");
    }

    void Element(QStringView name, std::int64_t value, QStringView attributes = {})
    {
        char16_t digits[24];
        char16_t* end = digits + 24;
        char16_t* p = end;
        std::uint64_t v = value < 0 ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
        do {
            *--p = char16_t(u'0' + v % 10);
            v /= 10;
        } while (v != 0);
        if (value < 0)
            *--p = u'-';
        Element(name, QStringView(p, end - p), attributes);
    }

    // The text written; the writer is empty afterwards.
    QString Take()
    {
        FText.truncate(FSize);
        FSize = FCapacity = 0;
        FData = nullptr;
        return std::move(FText);
    }

private:
    void Grow(qsizetype needed)
    {
        FCapacity = std::max<qsizetype>({needed, FCapacity * 2, 4096});
        FText.resize(FCapacity);
        FData = reinterpret_cast<char16_t*>(FText.data());
    }

    void Reserve(qsizetype size)
    {
        if (FSize + size > FCapacity)
            Grow(FSize + size);
    }

    // Copies into room already reserved.
    void Copy(const char16_t* text, qsizetype size)
    {
        std::memcpy(FData + FSize, text, std::size_t(size) * sizeof(char16_t));
        FSize += size;
    }

    void Put(QStringView text)
    {
        Reserve(text.size());
        Copy(text.utf16(), text.size());
    }

    void Indent()
    {
        // The files nest a few levels deep; sixteen levels of blanks are plenty.
        static constexpr char16_t blanks[] = u"                                ";
        Put(QStringView(blanks, std::min<qsizetype>(2 * FDepth, 32)));
    }

    // Indentation, "<", the name and the attributes.
    void Start(QStringView name, QStringView attributes)
    {
        Reserve(2 * FDepth + name.size() + attributes.size() + 2);
        Copy(u"                                ", std::min<qsizetype>(2 * FDepth, 32));
        Copy(u"<", 1);
        Copy(name.utf16(), name.size());
        if (!attributes.isEmpty()) {
            Copy(u" ", 1);
            Copy(attributes.utf16(), attributes.size());
        }
    }

    const TJpkEscapes& FEscapes;
    QString FText;
    char16_t* FData = nullptr;
    qsizetype FSize = 0;
    qsizetype FCapacity = 0;
    int FDepth = 0;
};

} // namespace vendaro
