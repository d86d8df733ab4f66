// The figures of PIT-36 and PIT-36L. The annual settlement has applied the
// year's limits and reliefs already; here each figure takes its place in the
// order of the return and every deduction is capped by what is left of its
// base, so the return never shows a deduction larger than what it reduces.
#include "tax/pit/PitAdvanceCompute.h"
#include "tax/pitreturns/PitReturn.h"
#include "tax/pitreturns/PitReturnXml.h"

#include <algorithm>

namespace vendaro {

namespace {

// Splits a signed amount into two non-negative columns: callers pass v for one column and -v for
// the other, so at most one of the pair is above zero.
Money NotBelowZero(Money v)
{
    return std::max(v, Money());
}

// Cannot hold together with PitJointWithSpouse, because each needs a different Spouse.Kind. Both
// need tfScale, so a linear return is never halved.
bool IsSingleParent(const TPitAnnualSettlement& s)
{
    return s.Joint && s.HasSpouse && s.Spouse.Kind == pskSingleParent && s.TaxForm == tfScale;
}

// Business figures with the IP Box share taken out.
void BusinessIncome(const TPitAnnualSettlement& s, TPitReturnAmounts& a)
{
    a.Revenue = s.Revenue;
    a.Costs = s.Costs;
    if (s.IpBoxApplied) {
        a.IpRevenue = s.IpBox.Revenue;
        a.IpCosts = s.IpBox.Costs;
        a.IpNonQualified = s.IpBox.NonQualified;
        a.IpTax = s.IpTax;
        a.Revenue -= a.IpRevenue;
        a.Costs -= a.IpCosts;
        a.PitIp = true;
    }
    // Two results are kept. The Base pair is business revenue less costs; Income and Loss also
    // take in IpNonQualified. With revenue 100, costs 120 and IpNonQualified 50, BaseLoss is 20
    // but Income is 30 and Loss 0.
    const Money d = a.Revenue - a.Costs;
    a.BaseIncome = NotBelowZero(d);
    a.BaseLoss = NotBelowZero(-d);
    const Money g = d + a.IpNonQualified;
    a.Income = NotBelowZero(g);
    a.Loss = NotBelowZero(-g);
}

// Needs TotalIncome and Income filled in. The order decides which deduction is cut short: from
// 100, a social deduction of 70 and a linear health deduction of 50 leave the second capped at 30
// and nothing for losses.
void IncomeDeductions(const TPitAnnualSettlement& s, TPitReturnAmounts& a)
{
    Money rest = a.TotalIncome;
    a.SocialDeduction = std::min(s.Calculation.SocialDeduction, rest);
    rest -= a.SocialDeduction;
    if (s.TaxForm == tfLinear) {
        a.HealthDeduction = std::min(s.Calculation.HealthDeduction, rest);
        rest -= a.HealthDeduction;
    }
    // A loss of earlier business years comes off business income only.
    a.LossDeduction = std::min(s.Calculation.LossDeduction, std::min(rest, a.Income));
    rest -= a.LossDeduction;
    a.IncomeAfterSocial = rest;
    a.OtherDeduction = std::min(s.Calculation.OtherDeduction, a.IncomeAfterSocial);
    a.ResearchDeduction = std::min(s.Calculation.ResearchDeduction, a.IncomeAfterSocial - a.OtherDeduction);
    // Follows HasResearch rather than the amount, so the flag stays set even when the cap brings
    // ResearchDeduction down to zero.
    a.PitBr = s.HasResearch;
    a.IncomeAfterDeductions = a.IncomeAfterSocial - a.OtherDeduction - a.ResearchDeduction;
}

// Runs after IncomeDeductions, since it adds IncomeAfterDeductions into CombinedBase. The spouse's
// deductions are capped by the spouse's own income, so an unused part does not lower the
// taxpayer's.
void SpouseIncome(const TPitAnnualSettlement& s, TPitReturnAmounts& a)
{
    a.SpouseRows = TPitReturnBuilder::SourceRows(s.Spouse.Incomes);
    for (const auto& row : a.SpouseRows) {
        a.SpouseRevenue += row.Revenue;
        a.SpouseCosts += row.Costs;
        a.SpouseIncome += row.Income;
        a.SpouseAdvances += row.Advance;
    }
    a.SpouseSocialDeduction = std::min(s.Spouse.SocialDeduction, a.SpouseIncome);
    a.SpouseIncomeAfterSocial = a.SpouseIncome - a.SpouseSocialDeduction;
    if (s.ReliefsApplied)
        a.SpouseOtherDeduction = std::min(s.Reliefs.SpouseIncomeDeductions, a.SpouseIncomeAfterSocial);
    a.SpouseIncomeAfterDeductions = a.SpouseIncomeAfterSocial - a.SpouseOtherDeduction;
    a.CombinedBase = a.IncomeAfterDeductions + a.SpouseIncomeAfterDeductions;
}

// Needs CalculatedTax and JointSpouse. For a joint tax of 1000, with other deductions of 300 and
// 200 and child relief of 400 for each spouse, the remainder goes 700, 500, 100, 0: the spouse
// deducts 100 of child relief and 300 stays unused for the refund.
void TaxDeductions(const TPitAnnualSettlement& s, TPitReturnAmounts& a)
{
    if (!s.ReliefsApplied)
        return;
    const TPitReliefResult& r = s.Reliefs;
    if (a.JointSpouse) {
        // Both spouses' deductions come off one joint tax, each capped by what is left.
        Money rest = a.CalculatedTax;
        const Money own = std::min(r.AppliedOf(prkOtherTax, prpTaxpayer), rest);
        rest -= own;
        a.SpouseOtherTax = std::min(r.AppliedOf(prkOtherTax, prpSpouse), rest);
        rest -= a.SpouseOtherTax;
        a.ChildEntitled = r.ChildReliefOf(prpTaxpayer);
        a.ChildDeducted = std::min(a.ChildEntitled, rest);
        rest -= a.ChildDeducted;
        a.SpouseChildEntitled = r.ChildReliefOf(prpSpouse);
        a.SpouseChildDeducted = std::min(a.SpouseChildEntitled, rest);
        a.TaxDeduction = own + a.ChildDeducted;
        a.SpouseTaxDeduction = a.SpouseOtherTax + a.SpouseChildDeducted;
        a.Contributions = s.ContributionsPaid;
        a.SpouseContributions = s.Spouse.Contributions;
        a.ChildUnused = a.ChildEntitled - a.ChildDeducted;
        a.SpouseChildUnused = a.SpouseChildEntitled - a.SpouseChildDeducted;
        // Unused relief and contributions are pooled, so one spouse's contributions can cover the
        // other's unused child relief.
        a.ChildRefund =
            std::min(a.ChildUnused + a.SpouseChildUnused, a.Contributions + a.SpouseContributions);
        return;
    }
    a.ChildEntitled = r.ChildReliefOf(prpTaxpayer);
    a.ChildDeducted = std::min(s.ChildRelief, a.CalculatedTax);
    // The sum is capped as well as its child part, which keeps TaxAfterDeductions from going below
    // zero.
    a.TaxDeduction = std::min(s.OtherTaxDeduction + a.ChildDeducted, a.CalculatedTax);
    a.Contributions = s.ContributionsPaid;
    // The entitlement and the deducted amount start from different fields, so their difference is
    // held at zero or above.
    a.ChildUnused = NotBelowZero(a.ChildEntitled - a.ChildDeducted);
    a.ChildRefund = std::min(a.ChildUnused, a.Contributions);
}

} // namespace

bool PitJointWithSpouse(const TPitAnnualSettlement& s)
{
    return s.Joint && s.HasSpouse && (s.Spouse.Kind == pskMarried || s.Spouse.Kind == pskWidowed) &&
           s.TaxForm == tfScale;
}

// Overwrites due and paid instead of adding to them. Amounts are rounded per period before
// summing, so the totals equal the sum of the rows returned.
TPitReturnPeriodArray PitReturnPeriods(const TPitReturnData& data, Money& due, Money& paid)
{
    const bool quarterly = data.Settlement.AdvancePeriod == apQuarterly;
    TPitReturnPeriodArray periods;
    due = Money();
    paid = Money();
    // Rows come out in month order, at most one per month; a month without a matching advance
    // gives no row rather than a zero one.
    for (int month = 1; month <= 12; ++month) {
        const int i = IndexOfAdvancePeriod(data.Advances, month);
        if (i < 0)
            continue;
        const TPitAdvance& advance = data.Advances.at(i);
        // An advance of the other periodicity belongs to an earlier setting of
        // the owner and is not part of this return.
        if (advance.Quarterly != quarterly)
            continue;
        const TPitReturnPeriod period{month, RoundToZloty(advance.Advance), RoundToZloty(advance.PaidAmount)};
        periods.append(period);
        due += period.Due;
        paid += period.Paid;
    }
    return periods;
}

// Folds the income lines into one row per source, in the fixed order of the list below. A line
// with a source outside that list would be left out, so a new source must be added here too.
TPitReturnSourceRowArray TPitReturnBuilder::SourceRows(const TPitIncomeLineArray& lines)
{
    TPitReturnSourceRowArray rows;
    for (TPitIncomeSource source : {pisEmployment, pisPension, pisPersonalActivity, pisCopyright, pisOther}) {
        TPitReturnSourceRow row;
        row.Source = source;
        Money advance;
        for (const auto& line : lines) {
            if (line.Source != source)
                continue;
            row.Revenue += line.Revenue;
            row.Costs += line.Costs;
            advance += line.Advance;
        }
        if (row.Revenue.IsZero() && row.Costs.IsZero() && advance.IsZero())
            continue;
        row.Income = NotBelowZero(row.Revenue - row.Costs);
        row.Loss = NotBelowZero(row.Costs - row.Revenue);
        row.Advance = RoundToZloty(advance);
        rows.append(row);
    }
    return rows;
}

TPitReturnAmounts TPitReturnBuilder::Calculate(const TPitReturnData& data)
{
    const TPitAnnualSettlement& s = data.Settlement;
    TPitReturnAmounts a;
    BusinessIncome(s, a);
    a.Periods = PitReturnPeriods(data, a.AdvancesDue, a.AdvancesPaid);

    // Under another tax form OwnRows stays empty, and the totals below hold business figures
    // alone.
    if (s.TaxForm == tfScale && s.HasOtherIncome)
        a.OwnRows = SourceRows(s.OtherIncome.Incomes);
    a.TotalRevenue = a.Revenue;
    a.TotalCosts = a.Costs;
    a.TotalIncome = a.Income;
    for (const auto& row : a.OwnRows) {
        a.TotalRevenue += row.Revenue;
        a.TotalCosts += row.Costs;
        a.TotalIncome += row.Income;
        a.OwnAdvances += row.Advance;
    }
    a.TotalSourceAdvances = a.AdvancesDue + a.OwnAdvances;

    IncomeDeductions(s, a);

    const bool singleParent = IsSingleParent(s);
    a.JointSpouse = PitJointWithSpouse(s);
    if (a.JointSpouse)
        a.Method = s.Spouse.Kind == pskWidowed ? 3 : 2;
    else
        a.Method = singleParent ? 4 : 1;

    // Set before SpouseIncome, which replaces it with the sum of both spouses' incomes.
    a.CombinedBase = a.IncomeAfterDeductions;
    if (a.JointSpouse)
        SpouseIncome(s, a);

    // Half the base is taxed and the tax doubled: a joint 120000 is taxed as 60000, twice.
    // Rounding to grosz comes before the doubling.
    const bool halved = a.JointSpouse || singleParent;
    a.BaseRounded = RoundToZloty(halved ? a.CombinedBase / 2 : a.CombinedBase);

    if (s.TaxForm == tfLinear) {
        a.CalculatedTax = PitRoundGrosz(a.BaseRounded * data.Rates.LinearRate / 100);
    } else {
        a.CalculatedTax = PitRoundGrosz(ScaleTaxAfterReduction(a.BaseRounded, data.Rates));
        if (halved)
            a.CalculatedTax = a.CalculatedTax * 2;
    }

    TaxDeductions(s, a);
    a.TaxAfterDeductions = a.CalculatedTax - a.TaxDeduction - a.SpouseTaxDeduction;
    a.Tax = RoundToZloty(a.TaxAfterDeductions);

    // Own and spouse advances enter both totals alike; due and paid differ just by the business
    // advances.
    a.TotalAdvancesDue = a.AdvancesDue + a.OwnAdvances + a.SpouseAdvances;
    a.TotalAdvancesPaid = a.AdvancesPaid + a.OwnAdvances + a.SpouseAdvances;
    a.DueDifference = a.Tax - a.TotalAdvancesDue;
    // The IP Box tax is paid with the return but is not part of the scale or linear tax.
    const Money balance = a.Tax - a.TotalAdvancesPaid + a.IpTax;
    a.ToPay = NotBelowZero(balance);
    a.Overpayment = NotBelowZero(-balance);
    // The child refund first covers what is to be paid. With 300 to pay and a refund of 500,
    // ToPayAfterRefund is 0 and TotalRefund 200; with an overpayment of 100 instead, TotalRefund
    // is 600.
    a.ToPayAfterRefund = NotBelowZero(a.ToPay - a.ChildRefund);
    a.TotalRefund = NotBelowZero(a.ChildRefund + a.Overpayment - a.ToPay);
    a.PitO = NeedsPitO(data);
    return a;
}

// OtherDeduction is tested before ReliefsApplied, so it calls for the attachment even without
// applied reliefs. Spouse amounts count just in a joint return.
bool TPitReturnBuilder::NeedsPitO(const TPitReturnData& data)
{
    const TPitAnnualSettlement& s = data.Settlement;
    const TPitReliefResult& r = s.Reliefs;
    if (s.Calculation.OtherDeduction > Money())
        return true;
    if (!s.ReliefsApplied)
        return false;
    if (r.ChildReliefOf(prpTaxpayer) > Money() || s.OtherTaxDeduction > Money())
        return true;
    if (!PitJointWithSpouse(s))
        return false;
    return r.SpouseIncomeDeductions > Money() || r.ChildReliefOf(prpSpouse) > Money() ||
           r.AppliedOf(prkOtherTax, prpSpouse) > Money();
}

} // namespace vendaro
