// The month-by-month balance plan. Amounts derived from a life, a rate or
// units are computed exactly (a 128-bit product) and rounded once to the
// grosz; once an impairment has brought in a real factor the same amounts are
// computed in long double from the exact four-place values, again rounded once.
#include "assets/balance/FixedAssetBalance.h"

#include "base/MulDiv.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vendaro {

namespace {

// Raw values are ten-thousandths, so one grosz is 100 raw units.
constexpr std::int64_t kGroszRaw = Money::Scale / 100;

Money FromGrosz(std::int64_t grosz) { return Money::FromRaw(grosz * kGroszRaw); }

// A value in ten-thousandths to the grosz, halves away from zero.
Money GroszOf(long double raw) { return FromGrosz(std::llroundl(raw / kGroszRaw)); }

long double Raw(Money m) { return (long double)m.Raw(); }

// year × 12 + month − 1; -1 for no date. The loop counts months in these
// numbers: cheaper than calendar dates, and exact.
int MonthNo(const QDate& day) { return day.isValid() ? day.year() * 12 + day.month() - 1 : -1; }
// March 2024 is 2024 × 12 + 2 = 24290, and MonthOf splits it back into year 2024 and remainder 2,
// which is March.
int MonthNo(int year, int month) { return year * 12 + month - 1; }
QDate MonthOf(int monthNo) { return QDate(monthNo / 12, monthNo % 12 + 1, 1); }

// An improvement or value correction from the month it acts.
struct TValueChange {
    // Month number of the first month in which the amount belongs to the gross value.
    int Month;
    Money Amount;
};

// A sorted event with its month.
struct TEventAt {
    int Month;
    // Points into FEvents, so that list must not change once PrepareLookups has filled these
    // records.
    const TFixedAssetBalanceEvent* Event;
};

// Holds the running state of one calculation. Start fixes the first month, the Prepare methods
// index the input and take in everything before that month, and Step then moves the state forward
// one month at a time. The state is never reset, so one object serves one Run.
class TBalanceRun {
public:
    // Units and the tax plan are kept by reference and must outlive the object. Units are not
    // filtered by asset, so the list has to belong to this asset alone.
    TBalanceRun(const TFixedAsset& asset, const TFixedAssetChanges& changes, const TFixedAssetBalancePlan& plan,
                const TFixedAssetBalanceEvents& events, const TFixedAssetUnitsList& units,
                const TDepreciationPlan& taxPlan)
        : FAsset(asset.Normalized()), FPlan(NormalizedBalancePlan(plan)), FUnits(units), FTax(taxPlan)
    {
        // A card without an id has nothing to match on, so its lists are taken whole.
        FChanges = FAsset.Id != 0 ? ChangesOfAsset(changes, FAsset.Id) : changes;
        FEvents = SortedBalanceEvents(FAsset.Id != 0 ? EventsOfAsset(events, FAsset.Id) : events);
    }

    TBalancePlanResult Run();

private:
    bool Start();
    void PrepareState();
    void PrepareLookups();
    Money ImprovementsAt(int month) const;
    Money TaxAmountAt(int month) const;
    bool Step(int month);
    bool IsActive(int month, Money remaining) const;
    Money MonthAmount(int month, Money gross, Money depreciable, Money remaining, Money& unitsHere);
    Money DegressiveAmount(int month, Money gross, Money depreciable);
    Money ScaledGrosz(Money value, std::int64_t num, std::int64_t den, std::int64_t unit) const;
    void ApplyEvents(int month, Money depreciable, TBalanceEntry& entry);

    const TFixedAsset FAsset;
    const TFixedAssetBalancePlan FPlan;
    const TFixedAssetUnitsList& FUnits;
    const TDepreciationPlan& FTax;
    TFixedAssetChanges FChanges;
    TFixedAssetBalanceEvents FEvents;
    TBalancePlanResult FResult;

    // Gross value before improvements and value corrections.
    Money FBase0;
    // Depreciation so far, take-over balance included.
    Money FAccumulated;
    // Impairments less reversals so far; together with FAccumulated it determines what is left to
    // depreciate.
    Money FImpairment;
    Money FLastGross;
    QDate FStart;
    // Where the plan would have begun without a take-over; FStart may be later.
    QDate FPlanFirst;
    int FStartNo = -1;
    // Keeps the loop going through idle months until the last event has been applied.
    int FLastEventMonth = -1;
    int FDisposalMonth = -1;
    int FLastUnits = -1;
    int FTaxLast = -1;
    int FTaxLastFull = -1; // the tax plan's last month when it is fully depreciated
    std::vector<TValueChange> FValueChanges;
    std::vector<TEventAt> FEventMonths;
    // Index of the first event not yet applied; it only moves forward, which works because the
    // events are sorted by date.
    size_t FNextEvent = 0;
    std::vector<Money> FTaxAmounts; // by month from the first month
    // Share of the regular amount still charged after impairments; exactly 1 until an event
    // changes it.
    long double FFactor = 1.0L;
    // Months of the useful life already used; months with nothing left to depreciate do not
    // advance it.
    int FElapsed = 0;
    Money FUnitsSoFar;
    // The degressive method's current monthly amount, held until the next recomputation.
    Money FMonthly;
    bool FYearSet = false;
    // Set once the degressive method has gone over to straight line, and never cleared.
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
    // The order matters: the lookups count from the month Start found, and PrepareState reads the
    // event and value-change lists they build.
    PrepareLookups();
    PrepareState();
    // Stops when Step reports the end, or after BalanceMaxMonths for data that would never finish.
    for (int i = 0; i < BalanceMaxMonths && Step(FStartNo + i); ++i) {
    }
    FResult.Base = FLastGross;
    // Impairments count towards the write-off, so an asset impaired down to its residual value is
    // fully depreciated too.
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
        // The tax plan's own first month has priority, which keeps the amounts copied from it
        // aligned with this plan's months.
        FStart = FTax.FirstMonth.isValid() ? MonthStart(FTax.FirstMonth) : FAsset.FirstDepreciationMonth();
        FAccumulated = FTax.OpeningAccumulated;
    } else {
        FStart = BalanceFirstMonth(FPlan, FAsset);
        // A take-over month at or before the first month is ignored together with its balance.
        if (FPlan.OpeningMonth.isValid() && FStart.isValid() && FStart < FPlan.OpeningMonth) {
            // The calculation resumes at the take-over month, with earlier depreciation given as
            // one sum instead of being recomputed.
            FStart = FPlan.OpeningMonth;
            FAccumulated = FPlan.OpeningAccumulated;
        }
    }
    if (!FStart.isValid())
        return false;
    // Taken before the take-over shift, so PrepareState can count the months of useful life that
    // have already passed.
    FPlanFirst = FPlan.Method == bmTax ? FStart : BalanceFirstMonth(FPlan, FAsset);
    FResult.FirstMonth = FStart;
    FResult.OpeningAccumulated = FAccumulated;
    return true;
}

void TBalanceRun::PrepareLookups()
{
    FStartNo = MonthNo(FStart);
    for (const TFixedAssetChange& change : FChanges) {
        if (change.Kind != fckImprovement && change.Kind != fckValueCorrection)
            continue;
        // Changes without a usable month are left out; -1 would otherwise count as acting from the
        // start.
        const int month = MonthNo(change.EffectiveMonth());
        if (month >= 0)
            FValueChanges.push_back({month, change.Amount});
    }
    for (const TFixedAssetBalanceEvent& e : std::as_const(FEvents))
        if (e.Date.isValid())
            FEventMonths.push_back({MonthNo(e.Date), &e});
    FDisposalMonth = MonthNo(FAsset.DisposalDate);
    FLastUnits = MonthNo(LastUnitsMonth(FUnits));
    if (FPlan.Method != bmTax)
        return;
    FTaxLast = MonthNo(FTax.LastMonth);
    // Left at -1 when the tax plan stops early, so that its last month does not sweep up the whole
    // remainder.
    if (FTax.FullyDepreciated)
        FTaxLastFull = FTaxLast;
    FTaxAmounts.assign(size_t(BalanceMaxMonths), Money());
    std::vector<bool> seen(size_t(BalanceMaxMonths), false);
    for (const TDepreciationEntry& e : FTax.Entries) {
        // Amounts are stored by distance from the first month, giving each step a direct lookup;
        // tax entries outside the computed range are dropped.
        const int offset = MonthNo(e.Year, e.Month) - FStartNo;
        // the first entry of a month counts, as for the plan's own lookup
        if (offset >= 0 && offset < BalanceMaxMonths && !seen[size_t(offset)]) {
            seen[size_t(offset)] = true;
            FTaxAmounts[size_t(offset)] = e.Amount;
        }
    }
}

// A running total up to and including the month, so changes from before the plan's start are part
// of its first gross value.
Money TBalanceRun::ImprovementsAt(int month) const
{
    Money sum;
    for (const TValueChange& c : FValueChanges)
        if (c.Month <= month)
            sum += c.Amount;
    return sum;
}

Money TBalanceRun::TaxAmountAt(int month) const
{
    // Any month outside the table gives zero; for methods other than tax the table stays empty.
    const int offset = month - FStartNo;
    return offset >= 0 && offset < int(FTaxAmounts.size()) ? FTaxAmounts[size_t(offset)] : Money();
}

void TBalanceRun::PrepareState()
{
    for (const TEventAt& e : FEventMonths) {
        // Events before the first month only form the opening impairment; moving FNextEvent past
        // them keeps Step from applying them again.
        if (e.Month < FStartNo) {
            FImpairment += BalanceEventSignedAmount(*e.Event);
            ++FNextEvent;
        }
        FLastEventMonth = std::max(FLastEventMonth, e.Month);
    }
    FResult.OpeningImpairment = FImpairment;
    const Money d0 = FBase0 + ImprovementsAt(FStartNo) - FPlan.ResidualValue - FAccumulated;
    // With 10 000 to depreciate and 2 000 already impaired the factor is 0.8, so the regular
    // amounts shrink to fit the 8 000 left.
    if (!FImpairment.IsZero() && d0.Sign() > 0)
        FFactor = std::max(0.0L, (Raw(d0) - Raw(FImpairment)) / Raw(d0));
    // A plan from April 2020 taken over in January 2023 has used 33 months, so a life of 60 still
    // ends in March 2025.
    if (FPlan.Method == bmLinear && FPlanFirst.isValid() && FPlanFirst < FStart)
        FElapsed = FStartNo - MonthNo(FPlanFirst);
    // Units used before the take-over count towards the planned total, otherwise the end of the
    // plan would come too late.
    if (FPlan.Method == bmUnits)
        for (const TFixedAssetUnits& u : FUnits)
            if (u.Month >= 1 && u.Month <= 12 && MonthNo(u.Year, u.Month) < FStartNo)
                FUnitsSoFar += u.Units;
}

bool TBalanceRun::IsActive(int month, Money remaining) const
{
    // Tested before the method, so nothing is charged once the residual value is reached.
    if (remaining.Sign() <= 0)
        return false;
    switch (FPlan.Method) {
    // The tax and units methods last only as long as their source data; a missing last month is -1
    // and makes them inactive.
    case bmTax: return FTaxLast >= 0 && month <= FTaxLast;
    case bmUnits: return FLastUnits >= 0 && month <= FLastUnits;
    case bmNone: return false;
    default: break;
    }
    return true;
}

// One month; false when the plan ends before it.
bool TBalanceRun::Step(int month)
{
    // The month of disposal itself is still computed; the plan ends with the one after it.
    if (FDisposalMonth >= 0 && month > FDisposalMonth)
        return false;
    const Money gross = FValueChanges.empty() ? FBase0 : FBase0 + ImprovementsAt(month);
    const Money depreciable = gross - FPlan.ResidualValue;
    const Money remaining = depreciable - FAccumulated - FImpairment;
    FLastGross = gross;
    const bool eventHere = FNextEvent < FEventMonths.size() && FEventMonths[FNextEvent].Month == month;
    const bool active = IsActive(month, remaining);
    // An inactive month ends the plan only when no event is still to come; a later reversal could
    // make the asset depreciable again.
    if (!active && !eventHere && month > FLastEventMonth)
        return false;

    TBalanceEntry entry;
    entry.Year = month / 12;
    entry.Month = month % 12 + 1;
    Money amount;
    Money unitsHere;
    if (active) {
        // The cap absorbs rounding and keeps the net value from falling below the residual value.
        amount = std::min(MonthAmount(month, gross, depreciable, remaining, unitsHere), remaining);
        if (amount.Sign() < 0)
            amount = Money();
    } else if (FPlan.Method == bmUnits) {
        unitsHere = UnitsInMonth(FUnits, entry.Year, entry.Month); // shown, not depreciated
    }
    FAccumulated += amount;
    entry.Base = gross;
    entry.Amount = amount;
    entry.Units = unitsHere;
    // Events come after the month's depreciation, so an impairment first affects the amount of the
    // following month.
    if (eventHere)
        ApplyEvents(month, depreciable, entry);
    // Quiet months leave no entry, yet the state has still moved on; a month with only an event or
    // only units does get one.
    if (!amount.IsZero() || !entry.Impairment.IsZero() || !entry.Reversal.IsZero() || !unitsHere.IsZero()) {
        entry.Accumulated = FAccumulated;
        entry.ImpairmentTotal = FImpairment;
        entry.NetValue = gross - FAccumulated - FImpairment;
        if (FResult.Entries.isEmpty())
            FResult.Entries.reserve(BalanceMaxMonths / 8);
        FResult.Entries.append(entry);
        // Months with just an event or units do not extend the last month of depreciation.
        if (!amount.IsZero())
            FResult.LastMonth = MonthOf(month);
    }
    return true;
}

// value × num / (den × unit) to the grosz, times the factor: exact while the factor is 1.
Money TBalanceRun::ScaledGrosz(Money value, std::int64_t num, std::int64_t den, std::int64_t unit) const
{
    // Comparing with exactly 1 is deliberate: the factor starts at that value and multiplying by a
    // ratio of 1 leaves it intact, so plans without impairments stay in integer arithmetic.
    if (FFactor == 1.0L)
        return FromGrosz(MulDiv(value.Raw(), num, den, unit * kGroszRaw));
    return GroszOf(Raw(value) * (long double)num / ((long double)den * (long double)unit) * FFactor);
}

// Advances the elapsed months, the units used and the degressive state, so it must run once for
// each active month and in order.
Money TBalanceRun::MonthAmount(int month, Money gross, Money depreciable, Money remaining, Money& unitsHere)
{
    switch (FPlan.Method) {
    case bmTax:
        // The last tax month takes whatever remains, including differences from rounding the
        // scaled tax amounts.
        if (month == FTaxLastFull)
            return remaining;
        return ScaledGrosz(TaxAmountAt(month), 1, 1, 1);
    case bmLinear:
        // 12 000 at 20% gives 12 000 × 20 / 1200 = 200 a month. The rate is a raw value, so its
        // scale is divided out as the unit.
        if (FPlan.UsefulLifeMonths <= 0) // depreciable × rate / 100 / 12
            return ScaledGrosz(depreciable, FPlan.Rate.Raw(), 1200, Money::Scale);
        ++FElapsed;
        // The final month takes the remainder: 1 000 over 3 months becomes 333.33, 333.33 and
        // 333.34.
        return FElapsed < FPlan.UsefulLifeMonths ? ScaledGrosz(depreciable, 1, FPlan.UsefulLifeMonths, 1) : remaining;
    case bmDegressive: return DegressiveAmount(month, gross, depreciable);
    case bmOneOff: return remaining;
    case bmUnits:
        unitsHere = UnitsInMonth(FUnits, month / 12, month % 12 + 1);
        if (unitsHere.Sign() <= 0)
            return Money();
        FUnitsSoFar += unitsHere;
        // With 5 000 to depreciate over 1 000 units, a month of 120 units costs 600; the month
        // that reaches the planned total takes the remainder.
        if (FPlan.TotalUnits.Sign() > 0 && FUnitsSoFar < FPlan.TotalUnits)
            return ScaledGrosz(depreciable, unitsHere.Raw(), FPlan.TotalUnits.Raw(), 1);
        return remaining;
    case bmNone: break;
    }
    return Money();
}

// Recomputed every January (or after a write-down to zero) from the net value;
// once the straight-line amount is the larger, straight line for good.
Money TBalanceRun::DegressiveAmount(int month, Money gross, Money depreciable)
{
    // Between Januaries the amount is reused, so an improvement made in May changes it only from
    // the next January.
    if (month % 12 != 0 && FYearSet)
        return FMonthly;
    // The residual value is not deducted here; the cap in Step stops the write-off at it.
    const Money net = gross - FAccumulated - FImpairment;
    const std::int64_t rate = FPlan.Rate.Raw();
    const std::int64_t coefficient = FPlan.Coefficient.Raw();
    bool linearLarger;
    // The rate is on both sides and drops out. For 10 000 at 20% with coefficient 2, a net value
    // of 6 000 gives 12 000 and stays degressive, while 3 600 gives 7 200 and switches. On a tie
    // the degressive amount stays.
    if (FFactor == 1.0L) // depreciable × rate against net × rate × coefficient, exactly
        linearLarger = __int128(net.Raw()) * coefficient < __int128(depreciable.Raw()) * Money::Scale;
    else
        linearLarger = Raw(net) * (long double)coefficient < Raw(depreciable) * Money::Scale * FFactor;
    if (FSwitched || linearLarger) {
        FSwitched = true;
        FMonthly = ScaledGrosz(depreciable, rate, 1200, Money::Scale);
    } else { // net × rate / 100 × coefficient / 12; the factor never enters the degressive amount
        // The net value already has the impairments taken off, so applying the factor would count
        // them twice. Rate and coefficient are both raw, hence the scale squared in the divisor.
        FMonthly = FromGrosz(MulDiv(net.Raw(), rate * coefficient, 1200, Money::Scale * Money::Scale * kGroszRaw));
    }
    FYearSet = true;
    return FMonthly;
}

// Each event changes the factor by the ratio of what is left after it to what was left before.
// Take 12 000 over 60 months, 200 a month: after 12 months 9 600 is left, an impairment of 2 400
// leaves 7 200, and the ratio 0.75 gives 150 for each of the remaining 48 months.
void TBalanceRun::ApplyEvents(int month, Money depreciable, TBalanceEntry& entry)
{
    for (; FNextEvent < FEventMonths.size() && FEventMonths[FNextEvent].Month == month; ++FNextEvent) {
        const TFixedAssetBalanceEvent& e = *FEventMonths[FNextEvent].Event;
        const Money before = depreciable - FAccumulated - FImpairment;
        FImpairment += BalanceEventSignedAmount(e);
        if (e.Kind == bekImpairment)
            entry.Impairment += e.Amount;
        else
            entry.Reversal += e.Amount;
        const Money after = depreciable - FAccumulated - FImpairment;
        long double ratio = 1.0L;
        // An impairment that uses up everything sets the factor to zero, and no later
        // multiplication could raise it again; hence the fresh start in the branch below.
        if (before.Sign() > 0)
            ratio = after.Sign() <= 0 ? 0.0L : Raw(after) / Raw(before);
        else if (after.Sign() > 0)
            FFactor = 1.0L; // a reversal brings a written-down asset back: start afresh
        FFactor *= ratio;
        // With nothing left before the event there is no amount to scale, so the degressive method
        // recomputes in its next active month without waiting for January.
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
    // A new object for each call gives every calculation clean running state.
    return TBalanceRun(asset, changes, plan, events, units, taxPlan).Run();
}

} // namespace vendaro
