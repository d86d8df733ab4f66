// The month-by-month balance plan. Amounts derived from a life, a rate or
// units are computed exactly (a 128-bit product) and rounded once to the
// grosz; once an impairment has brought in a real factor the same amounts are
// computed in long double from the exact four-place values, again rounded once.
#include "assets/balance/FixedAssetBalance.h"

#include "base/MulDiv.h"

#include <cmath>

namespace vendaro {

namespace {

constexpr std::int64_t kGroszRaw = Money::Scale / 100;

Money FromGrosz(std::int64_t grosz) { return Money::FromRaw(grosz * kGroszRaw); }

// A value in ten-thousandths to the grosz, halves away from zero.
Money GroszOf(long double raw) { return FromGrosz(std::llroundl(raw / kGroszRaw)); }

long double Raw(Money m) { return (long double)m.Raw(); }

int MonthsBetween(const QDate& from, const QDate& to)
{
    return (to.year() - from.year()) * 12 + to.month() - from.month();
}

class TBalanceRun {
public:
    TBalanceRun(const TFixedAsset& asset, const TFixedAssetChanges& changes, const TFixedAssetBalancePlan& plan,
                const TFixedAssetBalanceEvents& events, const TFixedAssetUnitsList& units,
                const TDepreciationPlan& taxPlan)
        : FAsset(asset.Normalized()), FPlan(NormalizedBalancePlan(plan)), FUnits(units), FTax(taxPlan)
    {
        FChanges = FAsset.Id != 0 ? ChangesOfAsset(changes, FAsset.Id) : changes;
        FEvents = SortedBalanceEvents(FAsset.Id != 0 ? EventsOfAsset(events, FAsset.Id) : events);
    }

    TBalancePlanResult Run();

private:
    bool Start();
    void PrepareState();
    bool Step(const QDate& month);
    bool IsActive(const QDate& month, Money remaining) const;
    Money MonthAmount(const QDate& month, Money gross, Money depreciable, Money remaining, Money& unitsHere);
    Money DegressiveAmount(const QDate& month, Money gross, Money depreciable);
    Money ScaledGrosz(Money value, std::int64_t num, std::int64_t den, std::int64_t unit) const;
    void ApplyEvents(const QDate& month, Money depreciable, TBalanceEntry& entry);

    const TFixedAsset FAsset;
    const TFixedAssetBalancePlan FPlan;
    const TFixedAssetUnitsList& FUnits;
    const TDepreciationPlan& FTax;
    TFixedAssetChanges FChanges;
    TFixedAssetBalanceEvents FEvents;
    TBalancePlanResult FResult;

    Money FBase0;
    Money FAccumulated;
    Money FImpairment;
    Money FLastGross;
    QDate FStart;
    QDate FPlanFirst;
    QDate FLastEventMonth;
    QDate FDisposalMonth;
    QDate FLastUnits;
    long double FFactor = 1.0L;
    int FElapsed = 0;
    Money FUnitsSoFar;
    Money FMonthly;
    bool FYearSet = false;
    bool FSwitched = false;
};

TBalancePlanResult TBalanceRun::Run()
{
    FResult.Method = FPlan.Method;
    FBase0 = BalanceInitialBase(FPlan, FAsset);
    FResult.InitialBase = FResult.Base = FLastGross = FBase0;
    FResult.ResidualValue = FPlan.ResidualValue;
    if (!Start()) {
        FResult.Message = QStringLiteral("Brak daty przyjęcia do używania.");
        return FResult;
    }
    PrepareState();
    QDate month = FStart;
    for (int i = 0; i < BalanceMaxMonths && Step(month); ++i)
        month = month.addMonths(1);
    FResult.Base = FLastGross;
    FResult.FullyDepreciated =
        FPlan.Method != bmNone && (FLastGross - FPlan.ResidualValue - FAccumulated - FImpairment).Sign() <= 0;
    if (FResult.Entries.isEmpty())
        FResult.Message = FPlan.Method == bmNone ? QStringLiteral("Bez amortyzacji bilansowej.")
                                                 : QStringLiteral("Brak odpisów w planie bilansowym.");
    return FResult;
}

// The first month and the take-over balance; false without a first month.
bool TBalanceRun::Start()
{
    if (FPlan.Method == bmTax) {
        FStart = FTax.FirstMonth.isValid() ? MonthStart(FTax.FirstMonth) : FAsset.FirstDepreciationMonth();
        FAccumulated = FTax.OpeningAccumulated;
    } else {
        FStart = BalanceFirstMonth(FPlan, FAsset);
        // A take-over month at or before the first month is ignored together with its balance.
        if (FPlan.OpeningMonth.isValid() && FStart.isValid() && FStart < FPlan.OpeningMonth) {
            FStart = FPlan.OpeningMonth;
            FAccumulated = FPlan.OpeningAccumulated;
        }
    }
    if (!FStart.isValid())
        return false;
    FPlanFirst = FPlan.Method == bmTax ? FStart : BalanceFirstMonth(FPlan, FAsset);
    FResult.FirstMonth = FStart;
    FResult.OpeningAccumulated = FAccumulated;
    return true;
}

void TBalanceRun::PrepareState()
{
    for (const TFixedAssetBalanceEvent& e : FEvents) {
        const QDate month = MonthStart(e.Date);
        if (!month.isValid())
            continue;
        if (month < FStart)
            FImpairment += BalanceEventSignedAmount(e);
        if (!FLastEventMonth.isValid() || month > FLastEventMonth)
            FLastEventMonth = month;
    }
    FResult.OpeningImpairment = FImpairment;
    FDisposalMonth = MonthStart(FAsset.DisposalDate);
    FLastUnits = LastUnitsMonth(FUnits);
    const Money d0 = FBase0 + ImprovementsUntil(FChanges, FStart) - FPlan.ResidualValue - FAccumulated;
    if (!FImpairment.IsZero() && d0.Sign() > 0)
        FFactor = std::max(0.0L, (Raw(d0) - Raw(FImpairment)) / Raw(d0));
    if (FPlan.Method == bmLinear && FPlanFirst.isValid() && FPlanFirst < FStart)
        FElapsed = MonthsBetween(FPlanFirst, FStart);
    if (FPlan.Method == bmUnits)
        for (const TFixedAssetUnits& u : FUnits)
            if (u.Month >= 1 && u.Month <= 12 && QDate(u.Year, u.Month, 1) < FStart)
                FUnitsSoFar += u.Units;
}

bool TBalanceRun::IsActive(const QDate& month, Money remaining) const
{
    if (remaining.Sign() <= 0)
        return false;
    switch (FPlan.Method) {
    case bmTax: return FTax.LastMonth.isValid() && month <= MonthStart(FTax.LastMonth);
    case bmUnits: return FLastUnits.isValid() && month <= FLastUnits;
    case bmNone: return false;
    default: break;
    }
    return true;
}

// One month; false when the plan ends before it.
bool TBalanceRun::Step(const QDate& month)
{
    if (FDisposalMonth.isValid() && month > FDisposalMonth)
        return false;
    const Money gross = FBase0 + ImprovementsUntil(FChanges, month);
    const Money depreciable = gross - FPlan.ResidualValue;
    const Money remaining = depreciable - FAccumulated - FImpairment;
    FLastGross = gross;
    bool eventHere = false;
    for (const TFixedAssetBalanceEvent& e : FEvents)
        eventHere = eventHere || MonthStart(e.Date) == month;
    const bool active = IsActive(month, remaining);
    if (!active && !eventHere && (!FLastEventMonth.isValid() || month > FLastEventMonth))
        return false;

    Money amount;
    Money unitsHere;
    if (active) {
        amount = std::min(MonthAmount(month, gross, depreciable, remaining, unitsHere), remaining);
        if (amount.Sign() < 0)
            amount = Money();
    } else if (FPlan.Method == bmUnits) {
        unitsHere = UnitsInMonth(FUnits, month.year(), month.month()); // shown, not depreciated
    }
    FAccumulated += amount;

    TBalanceEntry entry;
    entry.Year = month.year();
    entry.Month = month.month();
    entry.Base = gross;
    entry.Amount = amount;
    entry.Units = unitsHere;
    if (eventHere)
        ApplyEvents(month, depreciable, entry);
    if (!amount.IsZero() || !entry.Impairment.IsZero() || !entry.Reversal.IsZero() || !unitsHere.IsZero()) {
        entry.Accumulated = FAccumulated;
        entry.ImpairmentTotal = FImpairment;
        entry.NetValue = gross - FAccumulated - FImpairment;
        FResult.Entries.append(entry);
        if (!amount.IsZero())
            FResult.LastMonth = month;
    }
    return true;
}

// value × num / (den × unit) to the grosz, times the factor: exact while the factor is 1.
Money TBalanceRun::ScaledGrosz(Money value, std::int64_t num, std::int64_t den, std::int64_t unit) const
{
    if (FFactor == 1.0L)
        return FromGrosz(MulDiv(value.Raw(), num, den, unit * kGroszRaw));
    return GroszOf(Raw(value) * (long double)num / ((long double)den * (long double)unit) * FFactor);
}

Money TBalanceRun::MonthAmount(const QDate& month, Money gross, Money depreciable, Money remaining, Money& unitsHere)
{
    switch (FPlan.Method) {
    case bmTax:
        if (FTax.FullyDepreciated && month == MonthStart(FTax.LastMonth))
            return remaining;
        return ScaledGrosz(FTax.AmountFor(month.year(), month.month()), 1, 1, 1);
    case bmLinear:
        if (FPlan.UsefulLifeMonths <= 0) // depreciable × rate / 100 / 12
            return ScaledGrosz(depreciable, FPlan.Rate.Raw(), 1200, Money::Scale);
        ++FElapsed;
        return FElapsed < FPlan.UsefulLifeMonths ? ScaledGrosz(depreciable, 1, FPlan.UsefulLifeMonths, 1) : remaining;
    case bmDegressive: return DegressiveAmount(month, gross, depreciable);
    case bmOneOff: return remaining;
    case bmUnits:
        unitsHere = UnitsInMonth(FUnits, month.year(), month.month());
        if (unitsHere.Sign() <= 0)
            return Money();
        FUnitsSoFar += unitsHere;
        if (FPlan.TotalUnits.Sign() > 0 && FUnitsSoFar < FPlan.TotalUnits)
            return ScaledGrosz(depreciable, unitsHere.Raw(), FPlan.TotalUnits.Raw(), 1);
        return remaining;
    case bmNone: break;
    }
    return Money();
}

// Recomputed every January (or after a write-down to zero) from the net value;
// once the straight-line amount is the larger, straight line for good.
Money TBalanceRun::DegressiveAmount(const QDate& month, Money gross, Money depreciable)
{
    if (month.month() != 1 && FYearSet)
        return FMonthly;
    const Money net = gross - FAccumulated - FImpairment;
    const std::int64_t rate = FPlan.Rate.Raw();
    const std::int64_t coefficient = FPlan.Coefficient.Raw();
    bool linearLarger;
    if (FFactor == 1.0L) // depreciable × rate against net × rate × coefficient, exactly
        linearLarger = __int128(net.Raw()) * coefficient < __int128(depreciable.Raw()) * Money::Scale;
    else
        linearLarger = Raw(net) * (long double)coefficient < Raw(depreciable) * Money::Scale * FFactor;
    if (FSwitched || linearLarger) {
        FSwitched = true;
        FMonthly = ScaledGrosz(depreciable, rate, 1200, Money::Scale);
    } else { // net × rate / 100 × coefficient / 12; the factor never enters the degressive amount
        FMonthly = FromGrosz(MulDiv(net.Raw(), rate * coefficient, 1200, Money::Scale * Money::Scale * kGroszRaw));
    }
    FYearSet = true;
    return FMonthly;
}

void TBalanceRun::ApplyEvents(const QDate& month, Money depreciable, TBalanceEntry& entry)
{
    for (const TFixedAssetBalanceEvent& e : FEvents) {
        if (MonthStart(e.Date) != month)
            continue;
        const Money before = depreciable - FAccumulated - FImpairment;
        FImpairment += BalanceEventSignedAmount(e);
        if (e.Kind == bekImpairment)
            entry.Impairment += e.Amount;
        else
            entry.Reversal += e.Amount;
        const Money after = depreciable - FAccumulated - FImpairment;
        long double ratio = 1.0L;
        if (before.Sign() > 0)
            ratio = after.Sign() <= 0 ? 0.0L : Raw(after) / Raw(before);
        else if (after.Sign() > 0)
            FFactor = 1.0L; // a reversal brings a written-down asset back: start afresh
        FFactor *= ratio;
        if (before.Sign() <= 0)
            FYearSet = false;
        else if (ratio != 1.0L)
            FMonthly = GroszOf(Raw(FMonthly) * ratio);
    }
}

} // namespace

TBalancePlanResult CalculateBalancePlan(const TFixedAsset& asset, const TFixedAssetChanges& changes,
                                        const TFixedAssetBalancePlan& plan, const TFixedAssetBalanceEvents& events,
                                        const TFixedAssetUnitsList& units, const TDepreciationPlan& taxPlan)
{
    return TBalanceRun(asset, changes, plan, events, units, taxPlan).Run();
}

} // namespace vendaro
