/*
 * Decides which characters XML 1.0 can hold, finds, removes or names the others, and escapes text
 * for output. Everything rests on CodePointAt and IsXmlChar: a proper surrogate pair is judged as
 * one code point, a lone half as itself and so forbidden. CleanXmlText and AppendXmlText both copy
 * whole stretches between the characters that need a change.
 */
#include "base/XmlText.h"

namespace vendaro {

namespace {

// The code point at `i` and its length in UTF-16 units; a lone surrogate is
// returned as itself (and is not an XML character).
char32_t CodePointAt(QStringView text, qsizetype i, int& units)
{
    const char16_t c = text[i].unicode();
    units = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        units = 2;
        return QChar::surrogateToUcs4(c, text[i + 1].unicode());
    }
    return c;
}

} // namespace

bool IsXmlChar(char32_t c)
{
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c <= 0xD7FF)
        return true;
    if (c < 0xE000)
        return false; // surrogates
    if (c <= 0xFFFD)
        return true;
    // U+FFFE and U+FFFF pass all the tests above and fail here.
    return c >= 0x10000 && c <= 0x10FFFF;
}

qsizetype FirstNonXmlChar(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        const char16_t u = text[i].unicode();
        if (u >= 0x20 && u < 0xD800) { // the common case, no decoding
            ++i;
            continue;
        }
        int units = 1;
        if (!IsXmlChar(CodePointAt(text, i, units)))
            return i;
        // Steps over both halves of a pair, so that the second is not met alone and reported.
        i += units;
    }
    return -1;
}

QString CleanXmlText(QStringView text)
{
    qsizetype bad = FirstNonXmlChar(text);
    if (bad < 0)
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (bad >= 0) {
        out.append(text.mid(i, bad - i));
        const char16_t c = text[bad].unicode();
        if (c == 0x0B || c == 0x0C)
            out.append(u' ');
        // One unit is enough, as every code point a surrogate pair can form is allowed. The next
        // search runs on the remainder, so its index is shifted by `i`: "a", U+000B, "b", U+0001,
        // "c" becomes "a bc".
        i = bad + 1;
        const qsizetype next = FirstNonXmlChar(text.mid(i));
        bad = next < 0 ? -1 : i + next;
    }
    out.append(text.mid(i));
    return out;
}

QString XmlCharCodeText(QStringView text, qsizetype index)
{
    if (index < 0 || index >= text.size())
        return QString();
    int units = 1;
    const char32_t c = CodePointAt(text, index, units);
    // Four digits are the minimum, not the maximum: U+1F600 keeps its five.
    return QStringLiteral("U+") + QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

void AppendXmlText(QString& out, QStringView text)
{
    qsizetype run = 0; // start of the characters not yet copied
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char16_t* entity = nullptr;
        switch (c) {
        case u'&': entity = u"&amp;"; break;
        case u'<': entity = u"&lt;"; break;
        case u'>': entity = u"&gt;"; break;
        case u'"': entity = u"&quot;"; break;
        case u'\'': entity = u"&apos;"; break;
        case u'\r': entity = u"&#13;"; break;
        case u'\n': entity = u"&#10;"; break;
        default: {
            // `continue` moves on with the outer loop and leaves the character in the pending run;
            // only a `break` reaches the copying below.
            if (c >= 0x20 && c < 0xD800)
                continue;
            int units = 1;
            if (IsXmlChar(CodePointAt(text, i, units))) {
                i += units - 1;
                continue;
            }
            entity = u""; // left out
            break;
        }
        }
        // For "a<b" this writes "a" and then "&lt;", and `run` moves to 2; the "b" is written
        // after the loop.
        out.append(text.mid(run, i - run));
        out.append(QStringView(entity));
        run = i + 1;
    }
    out.append(text.mid(run));
}

} // namespace vendaro
