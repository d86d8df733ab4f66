/*
 * Supplies the operations on advance records that need no database: the state's stored code and
 * text, the name of a period, the fallback rates and the list helpers. The display methods build
 * on one another: StateText asks IsProvisional, which needs a valid PeriodEnd, and otherwise falls
 * back to PitAdvanceStateText. AdvancesFrom and AdvancesDueBefore split a list at the same month,
 * so each advance falls on exactly one side.
 */
#include "tax/pit/PitAdvance.h"

#include "base/Format.h"
#include "base/IndexWhere.h"

#include <algorithm>
#include <array>

namespace vendaro {

int PitAdvanceStateCode(TPitAdvanceState state) { return int(state) + 1; }

TPitAdvanceState PitAdvanceStateFromCode(int code) { return code == 2 ? pasApproved : pasCalculated; }

QString PitAdvanceStateText(TPitAdvanceState state)
{
    return state == pasApproved ? QStringLiteral("zatwierdzona") : QStringLiteral("wyliczona");
}

QString FormatAdvancePeriod(int year, int month, bool quarterly)
{
    if (quarterly) {
        static const std::array<QString, 4> roman{QStringLiteral("I"), QStringLiteral("II"),
                                                  QStringLiteral("III"), QStringLiteral("IV")};
        // Rounds the month up to its quarter: month 6 gives 8 / 3 = 2, so "II". The clamp keeps
        // the array index valid for a month outside 1 to 12.
        const int quarter = std::clamp((month + 2) / 3, 1, 4);
        return Format(QString::fromUtf8("%s kwartał %d"), roman[size_t(quarter - 1)], year);
    }
    return Format(QStringLiteral("%.2d.%d"), month, year);
}

QString TPitAdvance::PeriodText() const { return FormatAdvancePeriod(Year, PeriodMonth, Quarterly); }

Money TPitAdvance::Outstanding() const { return Advance - PaidAmount; }

QDate TPitAdvance::PeriodEnd() const
{
    const QDate first(Year, PeriodMonth, 1);
    // Stepping back one day from the first of the next month gives the right end in leap years
    // too.
    return first.isValid() ? first.addMonths(1).addDays(-1) : QDate();
}

bool TPitAdvance::IsProvisional() const
{
    if (State != pasCalculated || !CalculatedAt.isValid())
        return false;
    const QDate end = PeriodEnd();
    return end.isValid() && CalculatedAt.toLocalTime().date() <= end;
}

QString TPitAdvance::StateText() const
{
    return IsProvisional() ? QString::fromUtf8("wstępna") : PitAdvanceStateText(State);
}

TPitRates TPitRates::Defaults2026()
{
    TPitRates r;
    r.Scale = DefaultTaxScale();
    r.TaxReduction = Money::FromInt(3600);
    r.LinearRate = Money::FromInt(19);
    r.LinearHealthLimit = Money::FromInt(14100);
    return r;
}

void AddAdvance(TPitAdvanceArray& items, const TPitAdvance& advance) { items.append(advance); }

int IndexOfAdvancePeriod(const TPitAdvanceArray& items, int month)
{
    return IndexWhere(items, [month](const TPitAdvance& a) { return a.PeriodMonth == month; });
}

int IndexOfAdvanceId(const TPitAdvanceArray& items, int id)
{
    return IndexWhere(items, [id](const TPitAdvance& a) { return a.Id == id; });
}

TPitAdvanceArray AdvancesFrom(const TPitAdvanceArray& items, int month)
{
    TPitAdvanceArray result;
    for (const TPitAdvance& a : items)
        if (a.PeriodMonth >= month)
            result.append(a);
    return result;
}

Money AdvancesDueBefore(const TPitAdvanceArray& items, int month)
{
    // Sums what was due, not what was paid.
    Money sum;
    for (const TPitAdvance& a : items)
        if (a.PeriodMonth < month)
            sum += a.Advance;
    return sum;
}

} // namespace vendaro
