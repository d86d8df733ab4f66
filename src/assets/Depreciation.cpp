/*
 * Builds the write-off plan of one card by stepping through the months, and answers questions
 * about the finished plan. CalculateDepreciationPlan makes a TPlanner for a single run: the
 * constructor sorts the changes into value and rate lists, Run sets the opening state, then Month
 * asks Amount for the month's write-off, caps it, splits off the non-deductible part and books or
 * holds it. Accumulated, YearStartNet and the held amounts pass from month to month, so the months
 * must run in order and a planner serves one Run. The lookups of TDepreciationPlan read just the
 * entries and the opening amounts.
 */
#include "assets/Depreciation.h"

#include <climits>
#include <vector>

namespace vendaro {

namespace {

constexpr int MaxMonths = 1200;

// A month as one number, so that the month loop needs no calendar.
int MonthKey(const QDate& day) { return day.year() * 12 + day.month() - 1; }
// Inverse of MonthKey: April 2025 is 2025 × 12 + 3 = 24303, which gives back year 2025 and
// remainder 3, so month 4.
QDate MonthOfKey(int key) { return QDate(key / 12, key % 12 + 1, 1); }

// A change acting from a month on.
struct TFromMonth {
    int Key;
    Money Value;
};

// Month holds the amount of a month that does not close its period: a quarterly card books in
// March, June, September and December.
bool ClosesPeriod(TDepreciationFrequency frequency, int month)
{
    switch (frequency) {
    case dfMonthly: return true;
    case dfQuarterly: return month % 3 == 0;
    case dfYearly: return month == 12;
    }
    return true;
}

// The month loop of one card. Every product and quotient keeps four places
// (halves to even, as Money does), evaluated left to right as the rules are
// written; each amount that enters the plan is then rounded to the grosz.
class TPlanner {
public:
    // A card with Id 0 takes all the changes passed in, any other card just its own. Suspensions
    // stays a reference, so the caller's list must outlive the planner.
    TPlanner(const TFixedAsset& asset, const TFixedAssetChanges& changes, const QDate& transitionDay,
             const TBusinessSuspensions& suspensions)
        : A(asset.Normalized()), Changes(asset.Id == 0 ? changes : ChangesOfAsset(changes, asset.Id)),
          Suspensions(suspensions), TransitionDay(transitionDay)
    {
        for (const TFixedAssetChange& change : Changes) {
            const QDate effective = change.EffectiveMonth();
            if (!effective.isValid())
                continue;
            // A change of the VAT deduction right matches neither test and leaves the plan alone.
            if (change.Kind == fckImprovement || change.Kind == fckValueCorrection)
                Improvements.push_back({MonthKey(effective), change.Amount});
            else if (change.Kind == fckRateChange)
                RateChanges.push_back({MonthKey(effective), change.Rate});
        }
    }

    TDepreciationPlan Run()
    {
        BusinessValue = A.BusinessValue();
        P.Base = BusinessValue;
        if (A.Method == dmNone) {
            P.Message = QStringLiteral("Bez amortyzacji.");
            return P;
        }
        const QDate start = A.FirstDepreciationMonth();
        if (!start.isValid()) {
            P.Message = QStringLiteral("Brak daty wprowadzenia do ewidencji.");
            return P;
        }
        DepreciationStart = MonthKey(start);
        Start();
        for (int i = 0; i < MaxMonths; ++i, ++Current) {
            // The disposal month itself is still planned. A disposal before the first month ends
            // the loop at once, with no entries.
            if (Current > LastAllowed)
                break;
            // Rebuilt from the business value for the month, so the order of the improvements does
            // not matter.
            Money gross = BusinessValue;
            for (const TFromMonth& improvement : Improvements)
                if (improvement.Key <= Current)
                    gross += improvement.Value;
            P.Base = gross;
            if (Month(gross))
                break;
        }
        if (!P.Entries.isEmpty())
            P.LastMonth = P.Entries.last().MonthDate();
        if (A.IsDisposed() && P.Base > Accumulated)
            P.DisposalNetValue = P.Base - Accumulated;
        if (P.Entries.isEmpty())
            P.Message = QStringLiteral("Brak odpisów w planie.");
        return P;
    }

private:
    const TFixedAsset A;
    const TFixedAssetChanges Changes;
    const TBusinessSuspensions& Suspensions;
    const QDate TransitionDay;
    TDepreciationPlan P;

    std::vector<TFromMonth> Improvements; // improvements and value corrections
    std::vector<TFromMonth> RateChanges;
    Money BusinessValue;
    int DepreciationStart = 0; // the first depreciation month of the card
    int FirstMonth = 0;        // the plan's first month
    int LastAllowed = INT_MAX; // the disposal month
    int Current = 0;
    Money Accumulated;
    Money YearStartNet; // net value at the start of the year
    Money Rate;
    int SeasonMonths = 12;
    int IndividualCount = 0;
    bool OneOffDone = false;
    bool LinearForGood = false; // a degressive card that switched to linear
    Money DegressiveMonthly;
    Money HeldAmount;
    Money HeldNonDeductible;

    void Start()
    {
        if (A.DisposalDate.isValid())
            LastAllowed = MonthKey(A.DisposalDate);
        Current = DepreciationStart;
        YearStartNet = BusinessValue;
        // A transition in or before the first depreciation month has nothing to carry over, so the
        // plan then starts as if there were none.
        const bool atTransition = TransitionDay.isValid() && MonthKey(TransitionDay) > DepreciationStart;
        if (atTransition) {
            Accumulated = A.OpeningAccumulated;
            P.OpeningAccumulated = A.OpeningAccumulated;
            // With a value of 200 000 and a limit of 150 000 a quarter lies above the limit, so 40
            // 000 already written off has 10 000 non-deductible. The test also keeps the divisor
            // above zero.
            if (A.CostLimit.Sign() > 0 && A.CostLimit < BusinessValue)
                P.OpeningNonDeductible =
                    RoundToGrosz(A.OpeningAccumulated * (BusinessValue - A.CostLimit) / BusinessValue);
            P.OpeningYear = TransitionDay.year();
            P.OpeningYearAmount = A.OpeningYearDepreciation;
            Current = MonthKey(TransitionDay);
            // Net value at the start of the transition year, the base of the degressive method, so
            // this year's write-offs are not deducted: 10 000 with 3 000 written off, 500 of it
            // this year, gives 7 500.
            YearStartNet = BusinessValue + ImprovementsUntil(Changes, TransitionDay)
                           - (A.OpeningAccumulated - A.OpeningYearDepreciation);
        }
        FirstMonth = Current;
        P.FirstMonth = MonthOfKey(Current);
        Rate = A.Rate;
        // Months before the transition count toward the individual period; otherwise it would
        // begin anew.
        if (A.Method == dmIndividual && atTransition)
            IndividualCount = Current - DepreciationStart;
        // After a transition the one-off counts as made, so that it is not written off a second
        // time.
        OneOffDone = atTransition;
        SeasonMonths = A.IsSeasonal() ? A.SeasonMonthCount() : 12;
    }

    // One month; true when the plan ends with it.
    bool Month(Money gross)
    {
        // The last change in list order that already acts wins, not the one with the latest month.
        for (const TFromMonth& change : RateChanges)
            if (change.Key <= Current)
                Rate = change.Value;
        // Accumulated includes amounts still held, so they cannot be written off twice.
        const Money remaining = gross - Accumulated;
        if (remaining.Sign() <= 0) {
            P.FullyDepreciated = true;
            return true;
        }
        const int month = Current % 12 + 1;
        if (month == 1 && Current != DepreciationStart)
            YearStartNet = remaining;
        const bool suspended =
            !Suspensions.isEmpty() && AnySuspendsDepreciation(Suspensions, MonthOfKey(Current));
        // A suspension stops all methods; the season stops just the linear and degressive ones,
        // which spread the year over the season's months.
        const bool active = !suspended && A.InSeason(month);

        bool oneOff = false;
        Money amount = Amount(gross, remaining, suspended, active, oneOff);
        if (amount > remaining)
            amount = remaining;
        if (amount.Sign() < 0)
            amount = Money();
        Accumulated += amount;
        Money nonDeductible;
        // The share uses this month's gross value, so an improvement raises it from the month it
        // acts.
        if (A.CostLimit.Sign() > 0 && gross > A.CostLimit && amount.Sign() > 0)
            nonDeductible = RoundToGrosz(amount * (gross - A.CostLimit) / gross);

        const bool reachedGross = Accumulated >= gross;
        // A quarterly card writing off 100 a month holds January and February and books 300 in
        // March. A suspended closing month still books what is held. Full depreciation and
        // disposal close the period early, as no later month would book it.
        if (oneOff || ClosesPeriod(A.Frequency, month) || reachedGross || Current == LastAllowed) {
            amount += HeldAmount;
            nonDeductible += HeldNonDeductible;
            HeldAmount = Money();
            HeldNonDeductible = Money();
            if (amount.Sign() > 0) {
                // The values must stand in the field order of TDepreciationEntry.
                P.Entries.append({Current / 12, month, gross, amount, nonDeductible, Accumulated, gross - Accumulated,
                                  oneOff});
            }
        } else {
            HeldAmount += amount;
            HeldNonDeductible += nonDeductible;
        }
        if (reachedGross) {
            P.FullyDepreciated = true;
            return true;
        }
        return false;
    }

    Money Amount(Money gross, Money remaining, bool suspended, bool active, bool& oneOff)
    {
        switch (A.Method) {
        case dmLinear:
            // 12 000 at 20 percent is 2 400 a year: 200 a month, or 400 in each month of a
            // six-month season.
            return active ? RoundToGrosz(gross * Rate * A.Coefficient / 100 / SeasonMonths) : Money();
        case dmDegressive:
            // The monthly amount is kept for the year, so an improvement or rate change waits for
            // January unless the amount is still zero.
            if (Current % 12 == 0 || Current == FirstMonth || DegressiveMonthly.IsZero()) {
                const Money linearYear = gross * Rate / 100;
                Money year = linearYear;
                if (!LinearForGood) {
                    const Money degressiveYear = YearStartNet * Rate * A.Coefficient / 100;
                    // From a January start, 10 000 at 20 percent with coefficient 2 gives 4 000,
                    // then about 2 400; the third year's 1 440 or so is below the linear 2 000, so
                    // the card turns linear and stays so. A tie keeps the degressive amount.
                    if (degressiveYear < linearYear)
                        LinearForGood = true;
                    else
                        year = degressiveYear;
                }
                DegressiveMonthly = year / SeasonMonths;
            }
            return active ? RoundToGrosz(DegressiveMonthly) : Money();
        case dmIndividual:
            if (suspended)
                return Money();
            // Suspended months are not counted, so they lengthen the period. Its last month takes
            // the whole rest with the rounding: 1 000 over 30 months is 29 times 33,33, then
            // 33,43. With IndividualMonths at 0 everything goes at once.
            ++IndividualCount;
            if (A.IndividualMonths > 0 && IndividualCount < A.IndividualMonths)
                return RoundToGrosz(gross / A.IndividualMonths);
            return remaining;
        case dmOneOffLowValue:
            if (suspended)
                return Money();
            oneOff = true;
            return remaining;
        case dmOneOffDeMinimis:
        case dmOneOffNew:
            if (suspended)
                return Money();
            if (!OneOffDone) {
                OneOffDone = true;
                oneOff = true;
                return std::min(A.OneOffPart(), remaining);
            }
            // The rest of the start year gets nothing after the one-off. From the next January the
            // remainder goes linearly, 120 000 at 20 percent as 2 000 a month, without coefficient
            // or season.
            if (Current / 12 <= DepreciationStart / 12)
                return Money();
            return RoundToGrosz(gross * Rate / 1200);
        case dmNone: break;
        }
        return Money();
    }
};

} // namespace

int TDepreciationPlan::IndexOf(int year, int month) const
{
    for (int i = 0; i < Count(); ++i)
        if (Entries[i].Year == year && Entries[i].Month == month)
            return i;
    return -1;
}

Money TDepreciationPlan::AmountFor(int year, int month) const
{
    const int index = IndexOf(year, month);
    // Zero also for a month whose amount was held: a quarterly card answers for March, not
    // February.
    return index < 0 ? Money() : Entries[index].Amount;
}

Money TDepreciationPlan::YearTotal(int year) const
{
    Money sum;
    for (const TDepreciationEntry& e : Entries)
        if (e.Year == year)
            sum += e.Amount;
    return sum;
}

Money TDepreciationPlan::YearNonDeductible(int year) const
{
    Money sum;
    for (const TDepreciationEntry& e : Entries)
        if (e.Year == year)
            sum += e.NonDeductible;
    return sum;
}

Money TDepreciationPlan::AccumulatedAt(int year, int month) const
{
    Money sum = OpeningAccumulated;
    // Held amounts appear here from their closing entry on. The key lacks MonthKey's - 1, but so
    // does the other side of the comparison.
    const int key = year * 12 + month;
    for (const TDepreciationEntry& e : Entries)
        if (e.Year * 12 + e.Month <= key)
            sum += e.Amount;
    return sum;
}

Money TDepreciationPlan::DeductibleTotal() const
{
    Money sum = OpeningAccumulated - OpeningNonDeductible;
    for (const TDepreciationEntry& e : Entries)
        sum += e.Deductible();
    return sum;
}

TDepreciationPlan CalculateDepreciationPlan(const TFixedAsset& asset, const TFixedAssetChanges& changes,
                                            const QDate& transitionDay, const TBusinessSuspensions& suspensions)
{
    return TPlanner(asset, changes, transitionDay, suspensions).Run();
}

} // namespace vendaro
