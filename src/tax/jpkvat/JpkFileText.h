#pragma once
// What the JPK file writers share: the fixed layout of their text (one
// element a line, two blanks a level, CR LF after every line, never a
// self-closing tag) and the check of a code of plain digits. Each file kind
// escapes its values in its own way, so each writer passes its own escaping.
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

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

// Appends the value with the characters the table names replaced.
inline void AppendJpkEscaped(QString& out, QStringView text, const TJpkEscapes& escapes)
{
    qsizetype plain = 0; // start of the run of characters that pass unchanged
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > u'>' || escapes[c] == nullptr)
            continue;
        out += text.mid(plain, i - plain);
        out += QStringView(escapes[c]);
        plain = i + 1;
    }
    out += text.mid(plain);
}

// Appends a file text line by line. Names and attribute texts are program
// texts written as given; values go through `Escape`.
template <void (*Escape)(QString& out, QStringView value)>
class TJpkLineWriter {
public:
    explicit TJpkLineWriter(qsizetype expectedSize) { FText.reserve(expectedSize); }

    // An opening tag on its own line; the depth grows by one.
    void Open(QStringView name, QStringView attributes = {})
    {
        Start(name, attributes);
        FText += u">\r\n";
        ++FDepth;
    }

    // The depth drops by one, then the closing tag on its own line.
    void Close(QStringView name)
    {
        --FDepth;
        Indent();
        FText += u"</";
        FText += name;
        FText += u">\r\n";
    }

    // One element with its escaped value on one line; an empty value gives an
    // opening and a closing tag with nothing between.
    void Element(QStringView name, QStringView value, QStringView attributes = {})
    {
        Start(name, attributes);
        FText += u'>';
        Escape(FText, value);
        FText += u"</";
        FText += name;
        FText += u">\r\n";
    }

    void Element(QStringView name, std::int64_t value, QStringView attributes = {})
    {
        Element(name, QString::number(value), attributes);
    }

    const QString& Text() const { return FText; }

private:
    void Indent()
    {
        for (int i = 0; i < FDepth; ++i)
            FText += u"  ";
    }

    void Start(QStringView name, QStringView attributes)
    {
        Indent();
        FText += u'<';
        FText += name;
        if (!attributes.isEmpty()) {
            FText += u' ';
            FText += attributes;
        }
    }

    QString FText;
    int FDepth = 0;
};

} // namespace vendaro
