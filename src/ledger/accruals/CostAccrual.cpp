/*
 * Holds the rules for a cost moved across a year end: the codes and captions of its direction and
 * column, the sign and date of its two entries, the share of a period's cost that falls after the
 * year, and the check made before saving. ValidateCostAccrual first goes through the fields common
 * to both kinds and hands over to ValidatePeriod once both period days are known to be valid. The
 * functions keep no state and depend on their arguments alone.
 */
#include "ledger/accruals/CostAccrual.h"

#include "base/Format.h"
#include "base/MulDiv.h"

#include <algorithm>

namespace vendaro {

namespace {

constexpr int kMaxDescription = 200;
constexpr int kMaxDocumentNo = 100;
constexpr int kMaxContractor = 200;

// The checks of the period, once both of its days are given.
QString ValidatePeriod(const TCostAccrual& a)
{
    if (a.Kind != cakDefer)
        return QStringLiteral("Okres kosztu podaje się tylko dla kosztu przenoszonego na następny rok (art. 22 ust. "
                              "5c).");
    if (a.PeriodTo < a.PeriodFrom)
        return QStringLiteral("Koniec okresu kosztu jest przed jego początkiem.");
    // A deferred period must reach both sides of the year end: for 2024, 1 November 2024 to 31
    // October 2025 passes, while one starting on 1 January 2025 or ending on 31 December 2024 is
    // refused.
    const QDate yearEnd(a.Year, 12, 31);
    if (a.PeriodFrom > yearEnd || a.PeriodTo <= yearEnd)
        return Format(QStringLiteral("Okres kosztu musi obejmować koniec roku %d (część w %d, część później)."), a.Year,
                      a.Year);
    if (a.PeriodAmount <= Money())
        return QStringLiteral("Podaj kwotę kosztu za cały okres.");
    if (a.PeriodAmount < a.Amount)
        return QStringLiteral("Kwota rozliczenia nie może przekraczać kwoty kosztu za cały okres.");
    return {};
}

} // namespace

int CostAccrualKindCode(TCostAccrualKind kind) { return int(kind) + 1; }

TCostAccrualKind CostAccrualKindOfCode(int code) { return code == 2 ? cakBringBack : cakDefer; }

QString CostAccrualKindText(TCostAccrualKind kind)
{
    return kind == cakBringBack ? QStringLiteral("Koszt z następnego roku (przed zeznaniem)")
                                : QStringLiteral("Koszt przeniesiony na następny rok");
}

int CostAccrualColumnCode(TCostAccrualColumn column) { return int(column) + 13; }

TCostAccrualColumn CostAccrualColumnOfCode(int code)
{
    return code == 13 ? cacIncidental : (code == 14 ? cacSalaries : cacOther);
}

QString CostAccrualColumnText(TCostAccrualColumn column)
{
    switch (column) {
    case cacIncidental: return QStringLiteral("kol. 13 - koszty uboczne zakupu");
    case cacSalaries: return QStringLiteral("kol. 14 - wynagrodzenia");
    default: return QStringLiteral("kol. 15 - pozostałe wydatki");
    }
}

int TCostAccrual::SignAt(int side) const
{
    // A deferred 100 becomes -100 on side 0 and +100 on side 1; the other kind flips both signs,
    // so the two entries sum to zero either way.
    const int sign = side == 0 ? -1 : 1;
    return Kind == cakDefer ? sign : -sign;
}

QDate TCostAccrual::DateAt(int side) const { return side == 0 ? QDate(Year, 12, 31) : QDate(Year + 1, 1, 1); }

QString TCostAccrual::Text() const
{
    const QString number = DocumentNo.trimmed();
    const QString description = Description.trimmed();
    if (number.isEmpty())
        return description;
    if (description.isEmpty())
        return number;
    return number + QStringLiteral(" - ") + description;
}

Money PeriodShareAfterYear(Money amount, const QDate& from, const QDate& to, int year)
{
    if (!from.isValid() || !to.isValid() || to < from)
        return Money();
    const qint64 days = from.daysTo(to) + 1;
    // Counting starts at the later of the day before the period and 31 December, so a period
    // wholly after the year gives after == days and the full amount. From 1 November 2024 to 31
    // October 2025 with year 2024, days is 365 and after is 304, so 1200.00 gives 999.45.
    const qint64 after = std::max(from.addDays(-1), QDate(year, 12, 31)).daysTo(to);
    if (after <= 0)
        return Money();
    if (after >= days)
        return amount;
    // amount × after / days straight to the grosz (raw ten-thousandths / 100).
    return Money::FromRaw(MulDiv(amount.Raw(), after, days, 100) * 100);
}

QString ValidateCostAccrual(const TCostAccrual& a)
{
    if (a.Year < 2000 || a.Year > 2100)
        return QStringLiteral("Podaj rok rozliczenia.");
    const QString description = a.Description.trimmed();
    if (description.isEmpty())
        return QStringLiteral("Podaj opis kosztu (czego dotyczy i dlaczego należy do innego roku).");
    if (description.size() > kMaxDescription)
        return Format(QStringLiteral("Opis może mieć najwyżej %d znaków."), kMaxDescription);
    if (a.DocumentNo.trimmed().size() > kMaxDocumentNo)
        return Format(QStringLiteral("Numer dowodu może mieć najwyżej %d znaków."), kMaxDocumentNo);
    if (a.Contractor.trimmed().size() > kMaxContractor)
        return Format(QStringLiteral("Kontrahent może mieć najwyżej %d znaków."), kMaxContractor);
    if (a.Amount <= Money())
        return QStringLiteral("Podaj kwotę rozliczenia większą od zera.");
    if (a.PeriodFrom.isValid() != a.PeriodTo.isValid())
        return QStringLiteral("Podaj oba dni okresu kosztu albo żadnego.");
    // The two days are valid or invalid together by now, so testing one of them is enough.
    if (!a.PeriodFrom.isValid())
        return {};
    return ValidatePeriod(a);
}

} // namespace vendaro
