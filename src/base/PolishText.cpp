#include "base/PolishText.h"
#include "base/Format.h"

#include <QRegularExpression>

namespace vendaro {

QString FormatAmountPl(Money value, int decimals)
{
    return FormatV(QStringLiteral("%.*n"), std::array<TFormatArg, 2>{decimals, value}, PolishFormatSettings());
}

QString FormatIntegerPl(qint64 value)
{
    return FormatV(QStringLiteral("%.0n"), std::array<TFormatArg, 1>{Money::FromInt(value)}, PolishFormatSettings());
}

QString FormatDatePl(const QDate& date)
{
    if (!date.isValid())
        return {};
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString FormatDateTimePl(const QDateTime& value, bool withSeconds)
{
    if (!value.isValid())
        return {};
    return value.toString(withSeconds ? QStringLiteral("dd.MM.yyyy hh:mm:ss") : QStringLiteral("dd.MM.yyyy hh:mm"));
}

QDate ParseDatePl(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

} // namespace vendaro
