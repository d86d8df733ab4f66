#include "tax/pitreturns/PitReturnXml.h"

#include <algorithm>

namespace vendaro {

namespace {

constexpr QStringView LineEnd = u"\r\n";

bool NeedsEscape(QChar c)
{
    return c == u'&' || c == u'<' || c == u'>' || c == u'"';
}

void AppendEscaped(QString& out, const QString& value)
{
    for (QChar c : value) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        default:
            out += c;
        }
    }
}

} // namespace

TPitXmlWriter::TPitXmlWriter()
{
    FText.reserve(16384); // a whole return, mostly, without growing
    FText += QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    FText += LineEnd;
}

namespace {

// Short names and values are copied inline: a call per piece costs more than
// the piece itself.
QChar* Put(QChar* out, QStringView text)
{
    const QChar* in = text.data();
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        out[i] = in[i];
    return out + text.size();
}

QChar* PutIndent(QChar* out, qsizetype width)
{
    for (qsizetype i = 0; i < width; ++i)
        out[i] = u' ';
    return out + width;
}

} // namespace

// Makes room for `length` more characters at the end and returns where they go.
QChar* TPitXmlWriter::Grow(qsizetype length)
{
    const qsizetype at = FText.size();
    if (FText.capacity() < at + length)
        FText.reserve(std::max(FText.capacity() * 2, at + length));
    FText.resize(at + length);
    return FText.data() + at;
}

// One line: the indentation of the open elements, the parts, CR LF.
void TPitXmlWriter::Line(std::initializer_list<QStringView> parts)
{
    const qsizetype indent = FOpen.size() * 2;
    qsizetype length = indent + LineEnd.size();
    for (QStringView part : parts)
        length += part.size();
    QChar* out = PutIndent(Grow(length), indent);
    for (QStringView part : parts)
        out = Put(out, part);
    Put(out, LineEnd);
}

void TPitXmlWriter::Open(const QString& name, const QString& attributes)
{
    Line({u"<", name, attributes, u">"});
    FOpen.append(name);
}

void TPitXmlWriter::Close()
{
    if (FOpen.isEmpty())
        throw EPitXmlError(QStringLiteral("Brak otwartego elementu XML do zamknięcia."));
    const QString name = FOpen.takeLast();
    Line({u"</", name, u">"});
}

void TPitXmlWriter::Element(const QString& name, const QString& value, const QString& attributes)
{
    if (std::any_of(value.cbegin(), value.cend(), NeedsEscape)) {
        Line({u"<", name, attributes, u">", Escape(value), u"</", name, u">"});
        return;
    }
    // The line of nearly every value, written without the general part list.
    const qsizetype indent = FOpen.size() * 2;
    QChar* out = Grow(indent + 2 * name.size() + attributes.size() + value.size() + 7);
    out = PutIndent(out, indent);
    *out++ = u'<';
    out = Put(out, name);
    out = Put(out, attributes);
    *out++ = u'>';
    out = Put(out, value);
    *out++ = u'<';
    *out++ = u'/';
    out = Put(out, name);
    *out++ = u'>';
    *out++ = u'\r';
    *out = u'\n';
}

QString TPitXmlWriter::Text() const
{
    if (!FOpen.isEmpty())
        throw EPitXmlError(QStringLiteral("Niezamknięty element XML: ") + FOpen.last());
    return FText;
}

QString TPitXmlWriter::Escape(const QString& value)
{
    // Nearly every value of a return has nothing to escape: it is shared, not copied.
    if (std::none_of(value.cbegin(), value.cend(), NeedsEscape))
        return value;
    QString s;
    s.reserve(value.size() + 16);
    AppendEscaped(s, value);
    return s;
}

QString PitAmountText(Money amount)
{
    return amount.ToFixed(2, u'.');
}

QString PitWholeAmountText(Money amount)
{
    return RoundToZloty(amount).ToFixed(0, u'.');
}

QString PitPercentText(Money percent)
{
    return PitAmountText(percent);
}

Money PitRoundGrosz(Money amount)
{
    return RoundTo(amount, 2, TRoundingMode::HalfAwayFromZero);
}

QString PitDigitsOnly(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

} // namespace vendaro
