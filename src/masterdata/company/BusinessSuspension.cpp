/*
 * Holds the rules of a suspension period: which months go without depreciation, whether two
 * periods collide and whether a record may be stored. It works on values alone, without a
 * database. For the overlap test an open period gets a far end date, so open and closed ones go
 * through the same comparison.
 */
#include "masterdata/company/BusinessSuspension.h"

#include "base/Format.h"
#include "base/PolishText.h"

namespace vendaro {

namespace {

// An open period reaches this far.
const QDate kOpenPeriodEnd(2099, 12, 31);

QDate MonthStart(const QDate& date) { return QDate(date.year(), date.month(), 1); }

QDate PeriodEnd(const TBusinessSuspension& item) { return item.IsOpen() ? kOpenPeriodEnd : item.ResumedOn; }

}  // namespace

QString TBusinessSuspension::Text() const
{
    QString text = QStringLiteral("od ") + FormatDatePl(SuspendedFrom);
    if (IsOpen())
        return text + QStringLiteral(" (trwa)");
    return text + QStringLiteral(" do ") + FormatDatePl(ResumedOn);
}

bool TBusinessSuspension::SuspendsDepreciation(const QDate& month) const
{
    if (!SuspendedFrom.isValid() || !month.isValid())
        return false;
    // Whole months are compared, so the day passed in does not matter. For 15.03.2026 to
    // 10.06.2026, March is still depreciated, April to June are not, and July is again.
    const QDate m = MonthStart(month);
    if (m <= MonthStart(SuspendedFrom))
        return false;
    return IsOpen() || MonthStart(ResumedOn) >= m;
}

bool TBusinessSuspension::Overlaps(const TBusinessSuspension& other) const
{
    // Two ranges meet when each starts no later than the other ends.
    return SuspendedFrom <= PeriodEnd(other) && other.SuspendedFrom <= PeriodEnd(*this);
}

QString TBusinessSuspension::Validate() const
{
    if (!SuspendedFrom.isValid())
        return QStringLiteral("Podaj dzień zawieszenia działalności.");
    if (SuspendedFrom.year() < 2000)
        return QStringLiteral("Dzień zawieszenia działalności jest niepoprawny.");
    if (!IsOpen() && ResumedOn <= SuspendedFrom)
        return QStringLiteral("Dzień wznowienia musi być późniejszy niż dzień zawieszenia.");
    if (Notes.trimmed().size() > kBusinessSuspensionNotesMax)
        return Format("Uwagi mogą mieć najwyżej %d znaków.", kBusinessSuspensionNotesMax);
    return {};
}

int SuspensionCount(const TBusinessSuspensions& items) { return int(items.size()); }

bool AnySuspendsDepreciation(const TBusinessSuspensions& items, const QDate& month)
{
    for (const TBusinessSuspension& item : items)
        if (item.SuspendsDepreciation(month))
            return true;
    return false;
}

bool FindOverlap(const TBusinessSuspensions& items, const TBusinessSuspension& item, TBusinessSuspension& other)
{
    for (const TBusinessSuspension& candidate : items) {
        // A stored period must not collide with its own earlier version; an unsaved one, with id
        // 0, is compared with the whole list.
        if (item.Id != 0 && candidate.Id == item.Id)
            continue;
        if (candidate.Overlaps(item)) {
            other = candidate;
            return true;
        }
    }
    // Clears what the caller's variable held before, so no stale period is left in it.
    other = TBusinessSuspension();
    return false;
}

}  // namespace vendaro
