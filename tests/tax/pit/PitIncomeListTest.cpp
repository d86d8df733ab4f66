// Other income lines: the list operations, the sums by source (a loss of one
// source never reduces another) and the derived amounts of the records.
#include "base/Exceptions.h"
#include "tax/pit/PitIncome.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }
// Latin-1 is enough here because amounts are plain ASCII digits; Polish text goes through S
// instead.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// The advance defaults to zero, so only the tests that sum advances need to pass it.
TPitIncomeLine Line(TPitIncomeSource source, const char* revenue, const char* costs, const char* advance = "0")
{
    TPitIncomeLine line;
    line.Source = source;
    line.Revenue = M(revenue);
    line.Costs = M(costs);
    line.Advance = M(advance);
    return line;
}

} // namespace

TEST(PitIncomeList, AddCountAndDeleteWithTheRangeError)
{
    TPitIncomeLineArray lines;
    EXPECT_EQ(PitIncomeLineCount(lines), 0);
    AddPitIncomeLine(lines, Line(pisEmployment, "100", "0"));
    AddPitIncomeLine(lines, Line(pisPension, "200", "0"));
    AddPitIncomeLine(lines, Line(pisOther, "300", "0"));
    EXPECT_EQ(PitIncomeLineCount(lines), 3);
    // Deletion is by position and the later lines move down: the pension line goes, and the
    // pisOther line from index 2 is then at index 1.
    DeletePitIncomeLine(lines, 1);
    ASSERT_EQ(PitIncomeLineCount(lines), 2);
    EXPECT_EQ(lines[1].Source, pisOther);
    // With two lines left the valid range is 0..1, so -1 and 2 are its nearest neighbours on
    // either side.
    for (int index : {-1, 2}) {
        try {
            DeletePitIncomeLine(lines, index);
            // Reached only when nothing was thrown; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << index;
        } catch (const ERangeError& e) {
            EXPECT_EQ(e.Message(), S(index < 0 ? "Indeks -1 poza zakresem tablicy (0..1)."
                                               : "Indeks 2 poza zakresem tablicy (0..1)."));
        }
    }
    TPitIncomeLineArray empty;
    // An empty list has no valid index, so even 0 throws.
    EXPECT_THROW(DeletePitIncomeLine(empty, 0), ERangeError);
    EXPECT_EQ(PitIncomeLineCount(lines), 2);
}

TEST(PitIncomeList, SumsBySourceWithALossInOneSource)
{
    const TPitIncomeLineArray lines = {
        Line(pisEmployment, "10000", "3000", "900"),
        Line(pisEmployment, "2000", "4000", "100"), // a loss netted within its source
        Line(pisPersonalActivity, "1000", "1500", "50"), // a loss of its own source only
        Line(pisPension, "5000", "0", "400"),
    };
    // Both employment lines are netted together: revenue 10000 + 2000, costs 3000 + 4000, income
    // 5000, although the second line alone loses 2000.
    const TPitIncomeLine employment = PitIncomeBySource(lines, pisEmployment);
    EXPECT_EQ(employment.Source, pisEmployment);
    EXPECT_EQ(employment.Revenue, M("12000"));
    EXPECT_EQ(employment.Costs, M("7000"));
    EXPECT_EQ(employment.Advance, M("1000"));
    EXPECT_EQ(employment.Income(), M("5000"));
    const TPitIncomeLine personal = PitIncomeBySource(lines, pisPersonalActivity);
    // Revenue 1000 less costs 1500 is reported as zero income, and the missing 500 appears in
    // Loss() instead.
    EXPECT_EQ(personal.Income(), Money());
    EXPECT_EQ(personal.Loss(), M("500"));
    // A source without lines yields zero amounts rather than an error.
    EXPECT_EQ(PitIncomeBySource(lines, pisCopyright).Revenue, Money());

    // Netting happens per source and the results are then added: 5000 + 0 + 5000. Netting across
    // sources would give 9500, and dropping losses line by line would give 12000.
    EXPECT_EQ(PitIncomeTotal(lines), M("10000"));
    EXPECT_EQ(PitIncomeRevenueTotal(lines), M("18000"));
    EXPECT_EQ(PitIncomeCostsTotal(lines), M("8500"));
    EXPECT_EQ(PitIncomeAdvanceTotal(lines), M("1450"));
    EXPECT_EQ(lines[0].Loss(), Money());
    EXPECT_EQ(lines[1].Loss(), M("2000"));
}

TEST(PitIncomeList, DerivedAmountsOfTheRecords)
{
    TPitOtherIncome other = NewPitOtherIncome(1, 7, 2026);
    EXPECT_EQ(other.CompanyId, 1);
    EXPECT_EQ(other.OwnerId, 7);
    EXPECT_EQ(other.Year, 2026);
    EXPECT_EQ(other.Id, 0);
    EXPECT_FALSE(other.HasData());
    other.Incomes = {Line(pisEmployment, "1000", "250", "80"), Line(pisOther, "10", "0", "5")};
    // (1000 - 250) + (10 - 0) = 760.
    EXPECT_EQ(other.TotalIncome(), M("760"));
    EXPECT_EQ(other.TotalAdvance(), M("85"));

    TPitSpouse spouse;
    EXPECT_FALSE(spouse.IsPresent());
    spouse = NewPitSpouse(1, 7, 2026);
    EXPECT_TRUE(spouse.IsPresent());
    spouse.FirstName = S("Anna");
    // With no surname set the name has no stray separator; once both are set, the surname comes
    // first.
    EXPECT_EQ(spouse.FullName(), S("Anna"));
    spouse.LastName = S("Kowalska");
    EXPECT_EQ(spouse.FullName(), S("Kowalska Anna"));
    spouse.Income = M("3000");
    spouse.SocialDeduction = M("400");
    EXPECT_EQ(spouse.TaxableIncome(), M("2600"));
    // A deduction above the income, 3500 against 3000, stops at zero and does not turn negative.
    spouse.SocialDeduction = M("3500");
    EXPECT_EQ(spouse.TaxableIncome(), Money());
}

} // namespace vendaro::test
