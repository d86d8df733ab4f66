/*
 * Fills a numbering pattern with a document's data, checks whether a pattern may be used, and
 * derives the key under which sequence numbers are counted. The check runs the formatter on a
 * sample, so a token added to FormatCashNumber passes its brace test without a second list. The
 * period ties the check to the key: monthly counting starts again each month, so the pattern must
 * show the month or two months would produce equal numbers.
 */
#include "finance/cashdesk/CashNumberPattern.h"

#include "base/Format.h"

namespace vendaro {

QString FormatCashNumber(const QString& pattern, const QString& symbol, const QDate& day, int sequenceNo)
{
    QString number = pattern.trimmed();
    // {RRRR} before {RR}, or the four-digit token would lose its first half.
    number.replace(QStringLiteral("{NR}"), QString::number(sequenceNo), Qt::CaseInsensitive);
    number.replace(QStringLiteral("{MM}"), Format(QStringLiteral("%.2d"), day.month()), Qt::CaseInsensitive);
    number.replace(QStringLiteral("{RRRR}"), Format(QStringLiteral("%.4d"), day.year()), Qt::CaseInsensitive);
    number.replace(QStringLiteral("{RR}"), Format(QStringLiteral("%.2d"), day.year() % 100), Qt::CaseInsensitive);
    // Replaced last, so a token that happens to stand inside the symbol is not expanded.
    number.replace(QStringLiteral("{SYMBOL}"), symbol.trimmed().toUpper(), Qt::CaseInsensitive);
    return number;
}

QString ValidateCashNumberPattern(const QString& pattern, TCashNumberingPeriod period, const QString& symbol)
{
    const QString p = pattern.trimmed().toUpper();
    if (p.isEmpty())
        return QStringLiteral("podaj wzorzec numeru (np. KP/{SYMBOL}/{NR}/{RRRR}).");
    if (p.size() > CashPatternMaxLength)
        return Format(QStringLiteral("wzorzec może mieć najwyżej %d znaków."), CashPatternMaxLength);
    if (!p.contains(QStringLiteral("{NR}")))
        return QStringLiteral("brak numeru kolejnego {NR}.");
    if (!p.contains(QStringLiteral("{RRRR}")) && !p.contains(QStringLiteral("{RR}")))
        return QStringLiteral("brak roku {RRRR} albo {RR} - numeracja zaczyna się od nowa w każdym roku.");
    if (period == cnpMonth && !p.contains(QStringLiteral("{MM}")))
        return QStringLiteral("numeracja miesięczna wymaga miesiąca {MM} we wzorcu.");
    // A brace still left in the sample belongs to a token the formatter does not know. The
    // five-digit sequence number makes the length check below leave room for growth.
    const QString sample = FormatCashNumber(p, symbol, QDate(2026, 12, 31), 99999);
    if (sample.contains(u'{') || sample.contains(u'}'))
        return QStringLiteral("nieznany znacznik w nawiasach klamrowych (dozwolone: {NR}, {MM}, {RRRR}, {RR}, "
                              "{SYMBOL}).");
    if (sample.size() > CashNumberMaxLength)
        return Format(QStringLiteral("numer według wzorca może mieć najwyżej %d znaków."), CashNumberMaxLength);
    return {};
}

int CashNumberingKey(TCashNumberingPeriod period, const QDate& day)
{
    // 31 December 2026 gives 202612 monthly and 202600 yearly; as no month is 0, the two kinds of
    // key cannot coincide.
    return period == cnpMonth ? day.year() * 100 + day.month() : day.year() * 100;
}

} // namespace vendaro
