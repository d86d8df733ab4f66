#include "tax/pitreturns/PitReturnXml.h"

namespace vendaro {

namespace {

const QString LineEnd = QStringLiteral("\r\n");

} // namespace

TPitXmlWriter::TPitXmlWriter()
{
    FText.reserve(4096);
    FText += QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    FText += LineEnd;
}

void TPitXmlWriter::Indent()
{
    FText.append(QString(FOpen.size() * 2, u' '));
}

void TPitXmlWriter::Open(const QString& name, const QString& attributes)
{
    Indent();
    FText += u'<';
    FText += name;
    FText += attributes;
    FText += u'>';
    FText += LineEnd;
    FOpen.append(name);
}

void TPitXmlWriter::Close()
{
    if (FOpen.isEmpty())
        throw EPitXmlError(QStringLiteral("Brak otwartego elementu XML do zamknięcia."));
    const QString name = FOpen.takeLast();
    Indent();
    FText += u"</";
    FText += name;
    FText += u'>';
    FText += LineEnd;
}

void TPitXmlWriter::Element(const QString& name, const QString& value, const QString& attributes)
{
    Indent();
    FText += u'<';
    FText += name;
    FText += attributes;
    FText += u'>';
    FText += Escape(value);
    FText += u"</";
    FText += name;
    FText += u'>';
    FText += LineEnd;
}

QString TPitXmlWriter::Text() const
{
    if (!FOpen.isEmpty())
        throw EPitXmlError(QStringLiteral("Niezamknięty element XML: ") + FOpen.last());
    return FText;
}

QString TPitXmlWriter::Escape(const QString& value)
{
    QString s = value;
    s.replace(u'&', QStringLiteral("&amp;"));
    s.replace(u'<', QStringLiteral("&lt;"));
    s.replace(u'>', QStringLiteral("&gt;"));
    s.replace(u'"', QStringLiteral("&quot;"));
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
