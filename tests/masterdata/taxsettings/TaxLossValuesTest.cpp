// What a loss has left and what a year may take, and the helpers over
// deductions and losses that the windows and the advances use.
#include "base/Exceptions.h"
#include "masterdata/taxsettings/TaxLoss.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

TTaxLossDeduction Deduction(int year, const char* amount, bool oneOff = false)
{
    TTaxLossDeduction d;
    d.Year = year;
    d.Amount = M(amount);
    d.OneOff = oneOff;
    return d;
}

// A loss of 10 000 from 2020 with 5 000 in its first year and 3 000 in its third.
TTaxLoss Example()
{
    // The arguments are company, owner, loss year and amount; the test below checks that order
    // with values that all differ.
    TTaxLoss loss = NewTaxLoss(1, 7, 2020, M("10000"));
    loss.Deductions = {Deduction(2021, "5000"), Deduction(2023, "3000")};
    return loss;
}

// Id 0 and an invalid CreatedAt are the state of a loss that has not been saved. The company 3 and
// the owner 9 differ, so swapped arguments would show.
TEST(TaxLossValues, NewLossCarriesOnlyItsKeys)
{
    const TTaxLoss loss = NewTaxLoss(3, 9, 2024, M("1234.5"));
    EXPECT_EQ(loss.Id, 0);
    EXPECT_EQ(loss.CompanyId, 3);
    EXPECT_EQ(loss.OwnerId, 9);
    EXPECT_EQ(loss.LossYear, 2024);
    EXPECT_EQ(loss.Amount, M("1234.5"));
    EXPECT_TRUE(loss.Deductions.isEmpty());
    EXPECT_TRUE(loss.Notes.isEmpty());
    EXPECT_FALSE(loss.CreatedAt.isValid());
}

// Remaining takes off all deductions whatever their year: 10 000 - 5 000 - 3 000 = 2 000.
// RemainingAt takes off those of earlier years, so 2023 still has 5 000. YearLimit takes off the
// deductions of all other years, later ones included, and leaves out the year's own, so an entry
// being edited does not reduce its own limit.
TEST(TaxLossValues, RemainingAndTheYearLimit)
{
    const TTaxLoss loss = Example();
    EXPECT_EQ(loss.Remaining(), M("2000"));
    struct TCase {
        int Year;
        const char* RemainingAt;
        const char* Limit;
        const char* OneOffLimit;
    };
    // For 2021 the other years hold 3 000, which leaves 7 000. The ordinary limit is the smaller
    // of that and the half, 5 000; a one-off is not bound by the half and gets the 7 000. For 2022
    // the others hold 8 000, so 2 000 is the limit either way.
    const TCase cases[] = {
        {2020, "0", "0", "0"},          // the loss year itself
        {2021, "10000", "5000", "7000"}, // less the third year's 3 000
        {2022, "5000", "2000", "2000"},  // the loss less both other years
        {2023, "5000", "5000", "5000"},
        {2025, "2000", "2000", "2000"},  // the last year
        {2026, "0", "0", "0"},           // after the last year
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(loss.RemainingAt(c.Year), M(c.RemainingAt)) << c.Year;
        EXPECT_EQ(loss.YearLimit(c.Year, false), M(c.Limit)) << c.Year;
        EXPECT_EQ(loss.YearLimit(c.Year, true), M(c.OneOffLimit)) << c.Year;
    }
    // The one-off cap of 5 000 000 zł holds for a big loss.
    const TTaxLoss big = NewTaxLoss(1, 7, 2020, M("12000000"));
    // Above a loss of 10 000 000 the one-off cap lies below the half: of 12 000 000 it allows 5
    // 000 000, while the ordinary limit is 6 000 000.
    EXPECT_EQ(big.YearLimit(2021, true), M("5000000"));
    EXPECT_EQ(big.YearLimit(2021, false), M("6000000"));
    // Deducted too far: nothing left, never below zero.
    TTaxLoss over = NewTaxLoss(1, 7, 2020, M("1000"));
    // 800 + 700 is 500 more than the loss. Remaining shows the excess as a negative amount, while
    // the two yearly figures stop at zero.
    over.Deductions = {Deduction(2021, "800"), Deduction(2022, "700")};
    EXPECT_EQ(over.Remaining(), M("-500"));
    EXPECT_EQ(over.RemainingAt(2023), Money());
    EXPECT_EQ(over.YearLimit(2023, false), Money());
}

// Add appends without sorting, so the order stays 2023, 2021, 2022 and the year 2022 is found at
// index 2.
TEST(TaxLossValues, DeductionHelpers)
{
    TTaxLossDeductionArray deductions;
    TTaxLossDeductionArrayHelper::Add(deductions, Deduction(2023, "300"));
    TTaxLossDeductionArrayHelper::Add(deductions, Deduction(2021, "100"));
    TTaxLossDeductionArrayHelper::Add(deductions, Deduction(2022, "200"));
    EXPECT_EQ(TTaxLossDeductionArrayHelper::Count(deductions), 3);
    EXPECT_EQ(TTaxLossDeductionArrayHelper::IndexOfYear(deductions, 2022), 2);
    EXPECT_EQ(TTaxLossDeductionArrayHelper::IndexOfYear(deductions, 2024), -1);
    // Both bounds count: 2021-2022 gives 100 + 200, and 2022-2023 gives 200 + 300.
    EXPECT_EQ(TTaxLossDeductionArrayHelper::SumBetween(deductions, 2021, 2022), M("300"));
    EXPECT_EQ(TTaxLossDeductionArrayHelper::SumBetween(deductions, 2022, 2023), M("500"));
    EXPECT_EQ(TTaxLossDeductionArrayHelper::SumBetween(deductions, 2024, 2030), Money());
    // Index 3 is one past the end of three entries. The exception is caught by hand because its
    // text, with the valid range 0..2, is checked too.
    try {
        TTaxLossDeductionArrayHelper::Delete(deductions, 3);
        ADD_FAILURE() << "no range error";
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Indeks 3 poza zakresem tablicy (0..2)."));
    }
    EXPECT_THROW(TTaxLossDeductionArrayHelper::Delete(deductions, -1), ERangeError);
    // Index 0 is the deduction of 2023, the first one added. The count of 2 afterwards also shows
    // that the two refused deletes removed nothing.
    TTaxLossDeductionArrayHelper::Delete(deductions, 0);
    ASSERT_EQ(TTaxLossDeductionArrayHelper::Count(deductions), 2);
    EXPECT_EQ(deductions[0].Year, 2021);
}

TEST(TaxLossValues, LossHelpers)
{
    TTaxLossArray losses;
    TTaxLoss first = Example();
    first.Id = 11;
    TTaxLoss second = NewTaxLoss(1, 7, 2022, M("4000"));
    second.Id = 12;
    second.Deductions = {Deduction(2023, "1000.50")};
    TTaxLossArrayHelper::Add(losses, first);
    TTaxLossArrayHelper::Add(losses, second);
    EXPECT_EQ(TTaxLossArrayHelper::Count(losses), 2);
    EXPECT_EQ(TTaxLossArrayHelper::IndexOfId(losses, 12), 1);
    EXPECT_EQ(TTaxLossArrayHelper::IndexOfId(losses, 13), -1);
    // The year is summed over both losses: 3 000 + 1 000.50.
    EXPECT_EQ(TTaxLossArrayHelper::DeductionIn(losses, 2023), M("4000.50"));
    EXPECT_EQ(TTaxLossArrayHelper::DeductionIn(losses, 2024), Money());
    // The free function and the helper must agree, so a change to one has to be made in the other.
    EXPECT_EQ(TaxLossDeductionsFor(losses, 2023), TTaxLossArrayHelper::DeductionIn(losses, 2023));
    const TTaxLossArray open2022 = TTaxLossArrayHelper::OpenIn(losses, 2022);
    ASSERT_EQ(open2022.size(), 1); // the 2022 loss starts in 2023
    EXPECT_EQ(open2022[0].Id, 11);
    // In 2024 both losses are within their five years and have something left: 10 000 - 8 000 = 2
    // 000 and 4 000 - 1 000.50 = 2 999.50.
    EXPECT_EQ(TTaxLossArrayHelper::OpenIn(losses, 2024).size(), 2);
    // The loss of 2020 ended with 2025 although 2 000 of it was not used; the loss of 2022 runs to
    // 2027.
    EXPECT_EQ(TTaxLossArrayHelper::OpenIn(losses, 2026).size(), 1);
}

} // namespace
} // namespace vendaro
