// The advance record: state codes, period texts, what is still to pay, the
// provisional flag, the rates of 2026 and the operations on arrays.
#include "tax/pit/PitAdvance.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }
// The amounts are plain ASCII digits, so Latin-1 is enough here.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// Builds a 2026 advance with only the fields the array and period functions look at; tests set the
// rest themselves.
TPitAdvance Advance(int id, int month, const char* advance)
{
    TPitAdvance a;
    a.Id = id;
    a.Year = 2026;
    a.PeriodMonth = month;
    a.Advance = M(advance);
    return a;
}

} // namespace

TEST(PitAdvanceModel, StateCodesAndTexts)
{
    EXPECT_EQ(PitAdvanceStateCode(pasCalculated), 1);
    EXPECT_EQ(PitAdvanceStateCode(pasApproved), 2);
    EXPECT_EQ(PitAdvanceStateFromCode(2), pasApproved);
    // Any code but 2 reads as calculated, so an unknown state never passes for an approved one and
    // raises no error.
    for (int code : {0, 1, 3, -1, 99})
        EXPECT_EQ(PitAdvanceStateFromCode(code), pasCalculated) << code;
    EXPECT_EQ(PitAdvanceStateText(pasCalculated), S("wyliczona"));
    EXPECT_EQ(PitAdvanceStateText(pasApproved), S("zatwierdzona"));
}

TEST(PitAdvanceModel, PeriodTexts)
{
    struct {
        int Month;
        bool Quarterly;
        const char* Text;
    } const cases[] = {
        {12, true, "IV kwartał 2026"}, {6, true, "II kwartał 2026"},  {3, true, "I kwartał 2026"},
        {9, true, "III kwartał 2026"}, {0, true, "I kwartał 2026"},   {15, true, "IV kwartał 2026"},
        {1, false, "01.2026"},         {3, false, "03.2026"},         {12, false, "12.2026"},
    };
    for (const auto& c : cases) {
        TPitAdvance a = Advance(0, c.Month, "0");
        a.Quarterly = c.Quarterly;
        EXPECT_EQ(a.PeriodText(), S(c.Text)) << c.Month;
        EXPECT_EQ(FormatAdvancePeriod(2026, c.Month, c.Quarterly), S(c.Text));
    }
}

TEST(PitAdvanceModel, OutstandingAndPeriodEnd)
{
    TPitAdvance a = Advance(1, 3, "500");
    a.PaidAmount = M("650");
    // An overpayment gives a negative result and is not cut to zero: 500 - 650 = -150.
    EXPECT_EQ(a.Outstanding(), M("-150"));
    EXPECT_EQ(a.PeriodEnd(), QDate(2026, 3, 31));
    a.PeriodMonth = 2;
    // The end is the real last day of the month, 28 February in 2026.
    EXPECT_EQ(a.PeriodEnd(), QDate(2026, 2, 28));
    a.PeriodMonth = 12;
    EXPECT_EQ(a.PeriodEnd(), QDate(2026, 12, 31));
}

TEST(PitAdvanceModel, ProvisionalWhileItsPeriodRuns)
{
    // An advance is provisional when it was computed no later than the last day of its period and
    // is not yet approved. The cases stand on both sides of midnight after 31 March; a missing
    // computation time does not count as provisional.
    struct {
        const char* Name;
        QDateTime CalculatedAt;
        TPitAdvanceState State;
        bool Provisional;
        const char* Text;
    } const cases[] = {
        {"last minute of the period", QDateTime(QDate(2026, 3, 31), QTime(23, 59)), pasCalculated, true,
         "wstępna"},
        {"first minute after it", QDateTime(QDate(2026, 4, 1), QTime(0, 0)), pasCalculated, false, "wyliczona"},
        {"approved within the period", QDateTime(QDate(2026, 3, 15), QTime(12, 0)), pasApproved, false,
         "zatwierdzona"},
        {"never computed", QDateTime(), pasCalculated, false, "wyliczona"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPitAdvance a = Advance(1, 3, "100");
        a.CalculatedAt = c.CalculatedAt;
        a.State = c.State;
        EXPECT_EQ(a.IsProvisional(), c.Provisional);
        // The provisional text replaces the state's own text only while the flag holds.
        EXPECT_EQ(a.StateText(), S(c.Text));
    }
}

TEST(PitAdvanceModel, Rates2026)
{
    const TPitRates r = TPitRates::Defaults2026();
    // The count is asserted first because the brackets are then read by index.
    ASSERT_EQ(r.Scale.TaxScaleBracketCount(), 2);
    EXPECT_EQ(r.Scale.Brackets[0].Rate, M("12"));
    EXPECT_EQ(r.Scale.Brackets[0].UpperLimit, M("120000"));
    EXPECT_EQ(r.Scale.Brackets[1].Rate, M("32"));
    EXPECT_EQ(r.TaxReduction, M("3600"));
    EXPECT_EQ(r.LinearRate, M("19"));
    EXPECT_EQ(r.LinearHealthLimit, M("14100"));
}

TEST(PitAdvanceModel, ArrayOperations)
{
    const TPitAdvanceArray none;
    // On an empty array the searches give -1, the selection is empty and the sum is zero.
    EXPECT_EQ(IndexOfAdvancePeriod(none, 3), -1);
    EXPECT_EQ(IndexOfAdvanceId(none, 1), -1);
    EXPECT_TRUE(AdvancesFrom(none, 1).isEmpty());
    EXPECT_EQ(AdvancesDueBefore(none, 12), M("0"));

    TPitAdvanceArray items;
    TPitAdvance first = Advance(10, 1, "100");
    AddAdvance(items, first);
    first.Advance = M("999"); // the array holds a copy
    AddAdvance(items, Advance(11, 2, "200"));
    AddAdvance(items, Advance(12, 3, "300"));
    // A second advance for March, so that the search by month has to choose between two.
    AddAdvance(items, Advance(13, 3, "50"));
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].Advance, M("100"));

    EXPECT_EQ(IndexOfAdvancePeriod(items, 3), 2); // the first of that month
    EXPECT_EQ(IndexOfAdvancePeriod(items, 4), -1);
    EXPECT_EQ(IndexOfAdvanceId(items, 11), 1);
    EXPECT_EQ(IndexOfAdvanceId(items, 99), -1);

    // The starting month is included: from month 2 on come ids 11, 12 and 13, in their old order.
    const TPitAdvanceArray from = AdvancesFrom(items, 2);
    ASSERT_EQ(from.size(), 3);
    EXPECT_EQ(from[0].Id, 11);
    EXPECT_EQ(from[2].Id, 13);
    EXPECT_EQ(AdvancesFrom(items, 1).size(), 4);

    // The given month itself is left out, so nothing is due before January.
    EXPECT_EQ(AdvancesDueBefore(items, 1), M("0"));
    // January and February: 100 + 200. Both March advances are excluded.
    EXPECT_EQ(AdvancesDueBefore(items, 3), M("300"));
    // Month 13 reaches past December and so takes in the whole year: 100 + 200 + 300 + 50 = 650.
    EXPECT_EQ(AdvancesDueBefore(items, 13), M("650"));
}

} // namespace vendaro::test
