/*
 * Builds XML text in one string buffer and turns amounts, decimals, dates and flags into the text
 * put between tags. Open and Close move a shared nesting level that each written line reads for
 * its indentation, so every Open needs its Close, in reverse order. Values are escaped in Element,
 * which Optional also uses; names, and the text given to Line and Raw, go in as they are and must
 * already be valid XML.
 */
#include "sales/invoices/InvoiceXmlWriter.h"

#include "base/DecimalText.h"
#include "base/XmlText.h"

namespace vendaro::fa {

void TXmlWriter::Indent()
{
    if (FLevel > 0)
        FBuilder.append(QString(FLevel * 2, u' '));
}

void TXmlWriter::Line(QStringView text)
{
    Indent();
    FBuilder.append(text);
    FBuilder.append(u"\r\n");
}

void TXmlWriter::Open(QStringView name)
{
    Indent();
    FBuilder.append(u'<');
    FBuilder.append(name);
    FBuilder.append(u">\r\n");
    ++FLevel;
}

void TXmlWriter::Close(QStringView name)
{
    --FLevel;
    Indent();
    FBuilder.append(u"</");
    FBuilder.append(name);
    FBuilder.append(u">\r\n");
}

void TXmlWriter::Element(QStringView name, QStringView value)
{
    Indent();
    FBuilder.append(u'<');
    FBuilder.append(name);
    FBuilder.append(u'>');
    AppendXmlEscaped(FBuilder, value);
    FBuilder.append(u"</");
    FBuilder.append(name);
    FBuilder.append(u">\r\n");
}

void TXmlWriter::Optional(QStringView name, QStringView value)
{
    const QStringView trimmed = value.trimmed();
    if (!trimmed.isEmpty())
        Element(name, trimmed);
}

void TXmlWriter::Raw(QStringView text)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u"\r\n", start);
        if (end < 0)
            end = text.size();
        const QStringView piece = text.mid(start, end - start);
        if (!piece.trimmed().isEmpty())
            Line(piece);
        // Steps over the CR LF just found. After the last piece end equals the text size, so start
        // passes it and the loop stops.
        start = end + 2;
    }
}

void AppendXmlEscaped(QString& out, QStringView text) { AppendXmlText(out, text); }

QString XmlEscape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    AppendXmlEscaped(out, text);
    return out;
}

QString FormatXmlAmount(Money value) { return RoundToGrosz(value).ToFixed(2); }

QString FormatXmlDecimal(double value, int places)
{
    // Rounding starts from the shortest decimal text, not the binary value, so 1.005 to two places
    // gives 1.01 although the stored double is slightly below 1.005.
    const auto decimal = ParseDecimalText(ShortestText(value));
    if (!decimal)
        return QStringLiteral("0");
    const TFixedDigits digits = FixedDigits(*decimal, places);
    QString fraction = digits.Fraction;
    while (!fraction.isEmpty() && fraction.endsWith(u'0'))
        fraction.chop(1);
    QString text = digits.IntegerPart.isEmpty() ? QStringLiteral("0") : digits.IntegerPart;
    if (!fraction.isEmpty())
        text += u'.' + fraction;
    // The sign goes on last, once the zeros are gone, so -0.000000001 at 8 places gives "0" and
    // not "-0".
    if (digits.Negative && text != QLatin1String("0"))
        text.prepend(u'-');
    return text;
}

QString FormatXmlPrice(double value) { return FormatXmlDecimal(value, 8); }

QString FormatXmlQuantity(double value) { return FormatXmlDecimal(value, 6); }

QString FormatXmlDate(const QDate& date)
{
    if (!date.isValid())
        return QString();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString XmlFlag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("2"); }

} // namespace vendaro::fa
