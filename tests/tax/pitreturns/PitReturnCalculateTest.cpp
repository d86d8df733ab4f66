// The PIT-36 / PIT-36L figures of small settlements: losses, caps of the
// deductions, the health deduction of the linear tax, the IP Box, joint and
// single-parent halving, advances of the other periodicity, the child relief
// refund; and when attachment PIT/O is written.
#include "tax/pitreturns/PitReturn.h"

#include <gtest/gtest.h>

#include <functional>

namespace vendaro::test {

namespace {

// Amounts are written as text with a decimal dot, so a case can hold exact grosze such as
// "2224.04" without going through floating point.
Money Amount(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// The year is fixed to the same 2026 that Data gives the settlement. The first text is the advance
// due, the second the amount paid; cases keep them apart because the two are rounded and summed
// separately.
TPitAdvance Advance(int month, bool quarterly, const char* due, const char* paid)
{
    TPitAdvance a;
    a.Year = 2026;
    a.PeriodMonth = month;
    a.Quarterly = quarterly;
    a.Advance = Amount(due);
    a.PaidAmount = Amount(paid);
    return a;
}

// Serves both the taxpayer's other incomes and the spouse's. Costs may exceed revenue, which makes
// the line a loss.
TPitIncomeLine Line(TPitIncomeSource source, const char* revenue, const char* costs, const char* advance)
{
    TPitIncomeLine l;
    l.Source = source;
    l.Revenue = Amount(revenue);
    l.Costs = Amount(costs);
    l.Advance = Amount(advance);
    return l;
}

// Sets only the rates, year, form and the business figures. Everything else keeps its default, so
// whatever a case expects beyond these comes from what its own lambda adds.
TPitReturnData Data(TTaxForm form, const char* revenue, const char* costs)
{
    TPitReturnData d;
    d.Rates = TPitRates::Defaults2026();
    d.Settlement.Year = 2026;
    d.Settlement.TaxForm = form;
    d.Settlement.Revenue = Amount(revenue);
    d.Settlement.Costs = Amount(costs);
    return d;
}

// Marks the settlement as joint but gives the spouse no income or contributions. The kind then
// picks the method: married gives 2, widowed 3 and single parent 4, while on the linear tax the
// flags change nothing and the method stays 1.
void Joint(TPitReturnData& d, TPitSpouseKind kind)
{
    d.Settlement.Joint = true;
    d.Settlement.HasSpouse = true;
    d.Settlement.Spouse.Kind = kind;
}

// One expected figure. The pointer to member lets a single loop read whichever amount a case cares
// about, and the field name is there for the failure message.
struct Expect {
    const char* field;
    Money TPitReturnAmounts::*member;
    const char* value;
};

struct Case {
    const char* name;
    // A function and not a ready object, so each case builds its own fresh data when the loop
    // reaches it and no case can see the changes of another.
    std::function<TPitReturnData()> make;
    std::vector<Expect> expected;
    // Method 1 means taxed alone, so only the joint and single-parent cases have to give a value.
    int method = 1;
};

// Expands to the first two initialisers of Expect, which is why a row reads {F(Tax), "0"}. Name
// and member come from one token, so the printed field can't differ from the compared one.
#define F(name) #name, &TPitReturnAmounts::name

} // namespace

TEST(PitReturnCalculate, SmallSettlements)
{
    const Case cases[] = {
        {"business loss, nothing deducted, advances come back",
         [] {
             // Costs exceed revenue by 5 000, so the income is 0 and the loss 5 000. Both
             // deductions are limited by the income and therefore end at 0, not at the amounts
             // entered.
             auto d = Data(tfScale, "10000", "15000");
             d.Settlement.Calculation.SocialDeduction = Amount("3000");
             d.Settlement.Calculation.LossDeduction = Amount("1000");
             // Nothing was due for the month but 500 was paid; with a tax of 0 the whole payment
             // becomes the overpayment.
             d.Advances = {Advance(1, false, "0", "500")};
             return d;
         },
         {{F(Income), "0"}, {F(Loss), "5000"}, {F(SocialDeduction), "0"}, {F(LossDeduction), "0"},
          {F(Tax), "0"}, {F(AdvancesPaid), "500"}, {F(Overpayment), "500"}, {F(ToPay), "0"}}},
        {"social contributions above the income are cut to it",
         [] {
             // The income is 20 000 - 18 000 = 2 000, so only 2 000 of the 5 000 contributions is
             // used and the base stops at 0 instead of going negative.
             auto d = Data(tfScale, "20000", "18000");
             d.Settlement.Calculation.SocialDeduction = Amount("5000");
             return d;
         },
         {{F(Income), "2000"}, {F(SocialDeduction), "2000"}, {F(IncomeAfterSocial), "0"}, {F(Tax), "0"}}},
        {"a loss of earlier years never comes off other incomes",
         [] {
             // The business income is exactly 0, so the earlier loss has nothing to come off,
             // although the other incomes bring the total to 48 000.
             auto d = Data(tfScale, "10000", "10000");
             d.Settlement.Calculation.LossDeduction = Amount("10000");
             d.Settlement.HasOtherIncome = true;
             d.Settlement.OtherIncome.Incomes = {Line(pisEmployment, "50000", "3000", "2000.50"),
                                                 Line(pisEmployment, "1000", "0", "0"),
                                                 Line(pisCopyright, "1000", "1500", "0")};
             return d;
         },
         {{F(TotalIncome), "48000"}, {F(LossDeduction), "0"}, {F(OwnAdvances), "2001"},
          {F(TotalRevenue), "62000"}, {F(TotalCosts), "14500"}, {F(IncomeAfterDeductions), "48000"},
          {F(BaseRounded), "48000"}, {F(CalculatedTax), "2160"}, {F(TotalAdvancesPaid), "2001"}, {F(ToPay), "159"}}},
        {"linear: health before the loss, the tax by the rate",
         [] {
             // 60 000 less 10 000 of health contributions and 5 000 of loss leaves 45 000, and 19%
             // of that is 8 550. Had the employment line counted, the total income would be 107
             // 000.
             auto d = Data(tfLinear, "100000", "40000");
             d.Settlement.Calculation.HealthDeduction = Amount("10000");
             d.Settlement.Calculation.LossDeduction = Amount("5000");
             d.Settlement.HasOtherIncome = true; // other incomes belong to PIT-36 only
             d.Settlement.OtherIncome.Incomes = {Line(pisEmployment, "50000", "3000", "0")};
             return d;
         },
         {{F(TotalIncome), "60000"}, {F(HealthDeduction), "10000"}, {F(LossDeduction), "5000"},
          {F(IncomeAfterSocial), "45000"}, {F(CalculatedTax), "8550"}, {F(Tax), "8550"}}},
        {"scale: no health deduction",
         [] {
             // The same business figures as the linear case, but the 10 000 is dropped: the base
             // stays 60 000 and the tax is 7 200 - 3 600 = 3 600.
             auto d = Data(tfScale, "100000", "40000");
             d.Settlement.Calculation.HealthDeduction = Amount("10000");
             return d;
         },
         {{F(HealthDeduction), "0"}, {F(IncomeAfterSocial), "60000"}, {F(CalculatedTax), "3600"}}},
        {"IP Box: non-qualified income in the base, its tax only in the balance",
         [] {
             // The IP figures are taken out of the business ones: revenue 200 000 - 80 000 = 120
             // 000, costs 50 000 - 20 000 = 30 000, base income 90 000. The non-qualified 10 000
             // is then added back, giving an income of 100 000 and a tax of 12 000 - 3 600 = 8
             // 400.
             auto d = Data(tfScale, "200000", "50000");
             d.Settlement.IpBoxApplied = true;
             d.Settlement.IpBox.Revenue = Amount("80000");
             d.Settlement.IpBox.Costs = Amount("20000");
             d.Settlement.IpBox.NonQualified = Amount("10000");
             // Kept out of Tax and added only at the end, so the amount to pay is 8 400 + 2 000 =
             // 10 400.
             d.Settlement.IpTax = Amount("2000");
             return d;
         },
         {{F(Revenue), "120000"}, {F(Costs), "30000"}, {F(BaseIncome), "90000"}, {F(Income), "100000"},
          {F(IpRevenue), "80000"}, {F(Tax), "8400"}, {F(IpTax), "2000"}, {F(ToPay), "10400"}}},
        {"joint: 100 001 halves to 50 001, the tax doubled",
         [] {
             // An odd base shows where rounding happens. Half is 50 000.50, rounded up to 50 001
             // before the scale is applied: 6 000.12 - 3 600 = 2 400.12, doubled to 4 800.24. Only
             // the final Tax is rounded to whole zlotys.
             auto d = Data(tfScale, "100001", "0");
             Joint(d, pskMarried);
             return d;
         },
         {{F(CombinedBase), "100001"}, {F(BaseRounded), "50001"}, {F(CalculatedTax), "4800.24"}, {F(Tax), "4800"}},
         2},
        {"joint with a deceased spouse and the spouse's income",
         [] {
             // The spouse's contributions of 50 000 are cut to the spouse's own income of 40 000
             // and don't spill over to the taxpayer, so the combined base stays 60 000. Half of
             // it, 30 000, gives 3 600 - 3 600 = 0 tax, and the spouse's advance of 1 200 comes
             // back in full.
             auto d = Data(tfScale, "60000", "0");
             Joint(d, pskWidowed);
             d.Settlement.Spouse.Incomes = {Line(pisPension, "40000", "0", "1200.4")};
             d.Settlement.Spouse.SocialDeduction = Amount("50000");
             return d;
         },
         {{F(SpouseIncome), "40000"}, {F(SpouseSocialDeduction), "40000"}, {F(SpouseAdvances), "1200"},
          {F(CombinedBase), "60000"}, {F(BaseRounded), "30000"}, {F(Tax), "0"}, {F(TotalAdvancesPaid), "1200"},
          {F(Overpayment), "1200"}},
         3},
        {"single parent without spouse income still halves",
         [] {
             // The pension line must be ignored, because a single parent has no spouse to add.
             // Half of 80 000 gives 4 800 - 3 600 = 1 200, doubled to 2 400; with the pension the
             // half would be 60 000.
             auto d = Data(tfScale, "80000", "0");
             Joint(d, pskSingleParent);
             d.Settlement.Spouse.Incomes = {Line(pisPension, "40000", "0", "0")};
             return d;
         },
         {{F(BaseRounded), "40000"}, {F(CalculatedTax), "2400"}, {F(SpouseIncome), "0"}}, 4},
        {"joint asked on the linear tax: taxed alone",
         [] {
             // The expected method stays 1 in spite of the joint flags: the full 80 000 is taxed
             // at 19%, neither halved nor doubled.
             auto d = Data(tfLinear, "80000", "0");
             Joint(d, pskMarried);
             return d;
         },
         {{F(BaseRounded), "80000"}, {F(CalculatedTax), "15200"}}},
        {"monthly advances under a quarterly settlement are ignored",
         [] {
             auto d = Data(tfScale, "50000", "0");
             d.Settlement.AdvancePeriod = apQuarterly;
             // The monthly entry is skipped, and the second entry for period 3 is ignored because
             // the first one wins. Due is 1 001 + 200 = 1 201, paid is 999 + 0. With a tax of 2
             // 400 the difference against the due advances is 1 199, but the amount to pay counts
             // only what was paid: 1 401.
             d.Advances = {Advance(4, false, "500", "500"), Advance(3, true, "1000.50", "999.49"),
                           Advance(3, true, "7777", "7777"), Advance(6, true, "200", "0")};
             return d;
         },
         {{F(AdvancesDue), "1201"}, {F(AdvancesPaid), "999"}, {F(TotalSourceAdvances), "1201"},
          {F(DueDifference), "1199"}, {F(ToPay), "1401"}}},
        {"child relief above the tax refunded up to the contributions",
         [] {
             // The tax of 1 200 takes that much of the relief, leaving 1 024.04 unused. The refund
             // of it is limited by the contributions paid, so 500 comes back, and the 300 of
             // advances is added for a total of 800.
             auto d = Data(tfScale, "40000", "0");
             d.Settlement.ReliefsApplied = true;
             d.Settlement.Reliefs.Children = {TPitChildLine{1, 1, 12, Amount("2224.04"), Money()}};
             d.Settlement.ChildRelief = Amount("2224.04");
             d.Settlement.ContributionsPaid = Amount("500");
             d.Advances = {Advance(12, false, "300", "300")};
             return d;
         },
         {{F(CalculatedTax), "1200"}, {F(ChildEntitled), "2224.04"}, {F(ChildDeducted), "1200"},
          {F(TaxDeduction), "1200"}, {F(Tax), "0"}, {F(ChildUnused), "1024.04"}, {F(ChildRefund), "500"},
          {F(Overpayment), "300"}, {F(ToPayAfterRefund), "0"}, {F(TotalRefund), "800"}}},
        {"joint with no tax: both children refunded up to both contributions",
         [] {
             // Half of 60 000 gives no tax, so no relief can be deducted and the two children's
             // shares of 1 000 stay unused. The refund limit is the sum of both contributions, 300
             // + 200 = 500. The other tax reliefs of 100 and 50 are not refunded.
             auto d = Data(tfScale, "60000", "0");
             Joint(d, pskMarried);
             d.Settlement.ReliefsApplied = true;
             d.Settlement.Reliefs.Items = {TPitReliefLine{prpTaxpayer, prkOtherTax, Amount("100"), Amount("100"), {}},
                                           TPitReliefLine{prpSpouse, prkOtherTax, Amount("50"), Amount("50"), {}}};
             d.Settlement.Reliefs.Children = {TPitChildLine{1, 1, 12, Amount("1000"), Amount("1000")}};
             d.Settlement.ContributionsPaid = Amount("300");
             d.Settlement.Spouse.Contributions = Amount("200");
             return d;
         },
         {{F(CalculatedTax), "0"}, {F(TaxDeduction), "0"}, {F(SpouseOtherTax), "0"}, {F(ChildUnused), "1000"},
          {F(SpouseChildUnused), "1000"}, {F(ChildRefund), "500"}, {F(TotalRefund), "500"}},
         2},
        {"joint reliefs capped in order: own, spouse's, own child, spouse's child",
         [] {
             // Half of 70 000 gives 4 200 - 3 600 = 600, doubled to 1 200. The reliefs use it up
             // in turn: 100, 50 and 700 leave 350 for the spouse's child, half of its 700. Another
             // order would move the shortfall to a different field.
             auto d = Data(tfScale, "70000", "0");
             Joint(d, pskMarried);
             d.Settlement.ReliefsApplied = true;
             d.Settlement.Reliefs.Items = {TPitReliefLine{prpTaxpayer, prkOtherTax, Amount("100"), Amount("100"), {}},
                                           TPitReliefLine{prpSpouse, prkOtherTax, Amount("50"), Amount("50"), {}}};
             d.Settlement.Reliefs.Children = {TPitChildLine{1, 1, 12, Amount("700"), Amount("700")}};
             return d;
         },
         {{F(CalculatedTax), "1200"}, {F(SpouseOtherTax), "50"}, {F(ChildDeducted), "700"},
          {F(SpouseChildDeducted), "350"}, {F(TaxDeduction), "800"}, {F(SpouseTaxDeduction), "400"},
          {F(SpouseChildUnused), "350"}, {F(Tax), "0"}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPitReturnData data = c.make();
        const TPitReturnAmounts a = TPitReturnBuilder::Calculate(data);
        // Compared as text so that a failure shows the amounts; both sides pass through Money, so
        // "0" and a computed zero print alike.
        for (const Expect& e : c.expected)
            EXPECT_EQ((a.*e.member).ToString(), Amount(e.value).ToString()) << e.field;
        EXPECT_EQ(a.Method, c.method);
        // A single parent (method 4) gets the halving but no joint spouse, so the flag can't be
        // replaced by a test for a method above 1.
        EXPECT_EQ(a.JointSpouse, c.method == 2 || c.method == 3);
    }
}

TEST(PitReturnCalculate, PeriodsAndRowsInOrder)
{
    auto d = Data(tfScale, "50000", "0");
    // Out of order and with month 2 twice on purpose: the result must be sorted by month, and the
    // later 9 must be neither added nor put in place of the first entry.
    d.Advances = {Advance(2, false, "100.5", "100.49"), Advance(1, false, "10", "0"), Advance(2, false, "9", "9")};
    Money due, paid;
    // Fills both totals besides returning the rows. They are sums of rounded rows: 10 + 101 = 111
    // due, and 0 + 100 = 100 paid.
    const auto periods = PitReturnPeriods(d, due, paid);
    // Stops the test here on a wrong size, because the lines below index into the rows.
    ASSERT_EQ(periods.size(), 2);
    EXPECT_EQ(periods[0].Month, 1);
    EXPECT_EQ(periods[1].Month, 2);
    EXPECT_EQ(periods[1].Due, Amount("101"));
    EXPECT_EQ(periods[1].Paid, Amount("100"));
    EXPECT_EQ(due, Amount("111"));
    EXPECT_EQ(paid, Amount("100"));

    // The all-zero line adds no row of its own, while the employment line is kept for its advance
    // alone, rounded from 0.5 to 1. Rows follow the order of the sources, not of the input. The
    // last source shows 10 - 30 as a loss of 20 with income 0.
    const auto rows = TPitReturnBuilder::SourceRows({Line(pisOther, "0", "0", "0"), Line(pisOther, "10", "30", "0"),
                                                     Line(pisEmployment, "0", "0", "0.5")});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].Source, pisEmployment);
    EXPECT_EQ(rows[0].Advance, Amount("1"));
    EXPECT_EQ(rows[1].Source, pisOther);
    EXPECT_EQ(rows[1].Income, Money());
    EXPECT_EQ(rows[1].Loss, Amount("20"));
}

// Each case sets one reason for the attachment or comes close to one. Reliefs count only once
// ReliefsApplied is set, and those of the spouse only when the spouse is taxed jointly.
TEST(PitReturnCalculate, NeedsPitOInItsSteps)
{
    struct OCase {
        const char* name;
        std::function<void(TPitReturnData&)> set;
        bool want;
    };
    const OCase cases[] = {
        {"nothing", [](TPitReturnData&) {}, false},
        {"other deduction from income", [](TPitReturnData& d) { d.Settlement.Calculation.OtherDeduction = Amount("1"); },
         true},
        {"child relief without reliefs applied",
         [](TPitReturnData& d) { d.Settlement.Reliefs.Children = {TPitChildLine{1, 1, 12, Amount("5"), Money()}}; },
         false},
        {"own child relief",
         [](TPitReturnData& d) {
             d.Settlement.ReliefsApplied = true;
             d.Settlement.Reliefs.Children = {TPitChildLine{1, 1, 12, Amount("5"), Money()}};
         },
         true},
        {"other tax deduction",
         [](TPitReturnData& d) {
             d.Settlement.ReliefsApplied = true;
             d.Settlement.OtherTaxDeduction = Amount("5");
         },
         true},
        {"spouse's relief when not taxed jointly",
         [](TPitReturnData& d) {
             d.Settlement.ReliefsApplied = true;
             // An amount is present and reliefs are applied, but without Joint the spouse's part
             // is not in this return.
             d.Settlement.Reliefs.SpouseIncomeDeductions = Amount("5");
         },
         false},
        {"spouse's income deduction, joint",
         [](TPitReturnData& d) {
             Joint(d, pskMarried);
             d.Settlement.ReliefsApplied = true;
             d.Settlement.Reliefs.SpouseIncomeDeductions = Amount("5");
         },
         true},
        {"spouse's child relief, joint",
         [](TPitReturnData& d) {
             Joint(d, pskWidowed);
             d.Settlement.ReliefsApplied = true;
             // The fourth value of a child line is the taxpayer's share, the fifth the spouse's.
             // Here only the spouse has one, and a deceased spouse still counts as joint.
             d.Settlement.Reliefs.Children = {TPitChildLine{1, 1, 12, Money(), Amount("5")}};
         },
         true},
        {"spouse's other tax deduction, single parent",
         [](TPitReturnData& d) {
             // The joint flags are set here too, so the kind alone has to rule the spouse's relief
             // out.
             Joint(d, pskSingleParent);
             d.Settlement.ReliefsApplied = true;
             d.Settlement.Reliefs.Items = {TPitReliefLine{prpSpouse, prkOtherTax, Amount("5"), Amount("5"), {}}};
         },
         false},
        {"joint, nothing of the spouse",
         [](TPitReturnData& d) {
             Joint(d, pskMarried);
             d.Settlement.ReliefsApplied = true;
         },
         false},
    };
    for (const OCase& c : cases) {
        auto d = Data(tfScale, "50000", "0");
        c.set(d);
        EXPECT_EQ(TPitReturnBuilder::NeedsPitO(d), c.want) << c.name;
        // Asked a second time through the full calculation, so that the flag stored in the amounts
        // can't drift from the direct question.
        EXPECT_EQ(TPitReturnBuilder::Calculate(d).PitO, c.want) << c.name;
    }
}

} // namespace vendaro::test
