// Late-payment interest over the built-in reference rates: periods, part
// payments, the rounding to the grosz, the rate files of the central bank and
// the recovery-cost compensation.
#include "base/AmountRounding.h"
#include "finance/interest/LatePaymentInterest.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Checks the interest calculation with fixed amounts and dates against results worked out by hand.
// Most tests pass the built-in reference rates to one of the two calculation functions, with or
// without part payments, and inspect the returned periods, totals and error text. Problems come
// back in the Error field, so the tests tell an error apart from a result that is merely empty.
// The later tests cover the helpers: rounding, compensation, payment lists, XML parsing and the
// merging and lookup of rates.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
QDate D(int y, int m, int d) { return QDate(y, m, d); }

TEST(LatePaymentInterest, StatutoryOnOneAmount)
{
    const TInterestCalculation c =
        CalculateLateInterest(BuiltInReferenceRates(), ikStatutory, M("1000"), D(2024, 1, 10), D(2024, 1, 31));
    EXPECT_TRUE(c.Error.isEmpty());
    ASSERT_EQ(c.Periods.size(), 1u);
    // Interest starts on the day after the due day and includes the end day: 11 to 31 January is
    // 21 days.
    EXPECT_EQ(c.Periods[0].DateFrom, D(2024, 1, 11));
    EXPECT_EQ(c.Periods[0].DateTo, D(2024, 1, 31));
    EXPECT_EQ(c.Periods[0].Days, 21);
    EXPECT_EQ(c.Periods[0].Rate, M("11.25"));
    // 1000 × 11.25% × 21 / 365 = 6.4726, rounded to 6.47.
    EXPECT_EQ(c.Interest, M("6.47"));
    EXPECT_EQ(c.Days, 21);
}

TEST(LatePaymentInterest, PaymentSplitsThePrincipal)
{
    const TInterestCalculation c = CalculateLateInterestWithPayments(
        BuiltInReferenceRates(), ikStatutory, M("1000"), D(2024, 1, 10), D(2024, 1, 31), {{D(2024, 1, 20), M("400")}});
    ASSERT_EQ(c.Periods.size(), 2u);
    EXPECT_EQ(c.Periods[0].Amount, M("1000"));
    // The day of payment still bears interest on the full 1000, so the first period runs from 11
    // to 20 January and the lower principal starts on the 21st.
    EXPECT_EQ(c.Periods[0].Days, 10);
    EXPECT_EQ(c.Periods[0].Interest, M("3.08"));
    EXPECT_EQ(c.Periods[1].Amount, M("600"));
    EXPECT_EQ(c.Periods[1].DateFrom, D(2024, 1, 21));
    EXPECT_EQ(c.Periods[1].Days, 11);
    EXPECT_EQ(c.Periods[1].Interest, M("2.03"));
    // Each period is rounded before the sum: 3.0822 and 2.0342 become 3.08 + 2.03 = 5.11. Rounding
    // only the total of 5.1164 would give 5.12.
    EXPECT_EQ(c.Interest, M("5.11"));
    EXPECT_EQ(c.Days, 21);
}

TEST(LatePaymentInterest, CommercialHalfYears)
{
    const TInterestCalculation c =
        CalculateLateInterest(BuiltInReferenceRates(), ikCommercial, M("1000"), D(2022, 6, 20), D(2022, 7, 10));
    // The commercial rate is fixed per half-year, so the split falls on 1 July. The built-in
    // reference rate that starts on 2022-07-08 lies inside the range but opens no third period.
    ASSERT_EQ(c.Periods.size(), 2u);
    // 11.75 is a reference rate of 1.75 plus the 10-point margin; the 16 of the second period is 6
    // plus 10.
    EXPECT_EQ(c.Periods[0].Rate, M("11.75"));
    EXPECT_EQ(c.Periods[0].DateTo, D(2022, 6, 30));
    EXPECT_EQ(c.Periods[1].Rate, M("16"));
    EXPECT_EQ(c.Periods[1].DateFrom, D(2022, 7, 1));
    // Before 2020 the margin is 8 points, from 2020-01-01 on 10.
    Money rate;
    ASSERT_TRUE(InterestRateOn(ikCommercial, BuiltInReferenceRates(), D(2019, 12, 31), rate));
    // The reference rate is 1.5 on both days, so the step from 9.5 to 11.5 comes from the margin
    // alone.
    EXPECT_EQ(rate, M("9.5"));
    ASSERT_TRUE(InterestRateOn(ikCommercial, BuiltInReferenceRates(), D(2020, 1, 1), rate));
    EXPECT_EQ(rate, M("11.5"));
    EXPECT_FALSE(InterestRateOn(ikStatutory, BuiltInReferenceRates(), D(2015, 12, 31), rate));
    // A failed lookup also clears the output: the variable still held 11.5 from the call before.
    EXPECT_EQ(rate, Money());
}

TEST(LatePaymentInterest, StartDayAndEmptyCases)
{
    const TReferenceRates rates = BuiltInReferenceRates();
    // Due on 30 December 2015, the first interest day would be 31 December, one day too early. The
    // whole calculation is refused; the days from 2016 on are not calculated in part.
    const TInterestCalculation before = CalculateLateInterest(rates, ikStatutory, M("100"), D(2015, 12, 30), D(2016, 2, 1));
    EXPECT_EQ(before.Error, QStringLiteral("Odsetki za okres przed 01.01.2016 nie są obliczane (inne zasady)."));
    EXPECT_TRUE(before.Periods.empty());
    EXPECT_EQ(before.Days, 0);
    // One day later the due day is still in 2015, but interest starts on 1 January 2016, so the
    // calculation is accepted.
    const TInterestCalculation from2016 = CalculateLateInterest(rates, ikStatutory, M("100"), D(2015, 12, 31), D(2016, 1, 10));
    EXPECT_TRUE(from2016.Error.isEmpty());
    EXPECT_EQ(from2016.Periods.front().DateFrom, D(2016, 1, 1));
    // An end day on or before the due day means nothing is late yet: an empty result without an
    // error.
    for (const QDate& end : {D(2024, 1, 10), D(2024, 1, 5)}) {
        const TInterestCalculation none = CalculateLateInterest(rates, ikStatutory, M("100"), D(2024, 1, 10), end);
        EXPECT_TRUE(none.Periods.empty());
        EXPECT_TRUE(none.Error.isEmpty());
        EXPECT_EQ(none.Days, 0);
    }
    const TInterestCalculation noRates = CalculateLateInterest({}, ikStatutory, M("100"), D(2024, 1, 10), D(2024, 1, 12));
    EXPECT_EQ(noRates.Error, QStringLiteral("Brak stopy referencyjnej NBP na dzień 11.01.2024 - pobierz stopy z NBP."));
    // Without payments the result keeps its 2 days even though the rate is missing. The variant
    // with payments reports the same error but 0 days, so callers must look at Error before using
    // Days.
    EXPECT_EQ(noRates.Days, 2);
    const TInterestCalculation noRatesPaid =
        CalculateLateInterestWithPayments({}, ikStatutory, M("100"), D(2024, 1, 10), D(2024, 1, 12), {});
    EXPECT_EQ(noRatesPaid.Error, noRates.Error);
    EXPECT_EQ(noRatesPaid.Days, 0);
}

TEST(LatePaymentInterest, PaymentCases)
{
    const TReferenceRates rates = BuiltInReferenceRates();
    struct TCase {
        const char* Name;
        TInterestPayments Payments;
        int Periods;
        int Days;
        const char* FirstAmount;
    };
    const std::vector<TCase> cases{
        {"on the due day", {{D(2024, 1, 10), M("400")}}, 1, 21, "600"},
        {"twice a day", {{D(2024, 1, 20), M("100")}, {D(2024, 1, 20), M("300")}}, 2, 21, "1000"},
        {"after the end day", {{D(2024, 2, 5), M("1000")}}, 1, 21, "1000"},
        {"the whole amount", {{D(2024, 1, 15), M("600")}, {D(2024, 1, 18), M("400")}}, 2, 8, "1000"},
        {"beyond the amount", {{D(2024, 1, 15), M("1500")}}, 1, 5, "1000"},
    };
    for (const TCase& c : cases) {
        const TInterestCalculation r =
            CalculateLateInterestWithPayments(rates, ikStatutory, M("1000"), D(2024, 1, 10), D(2024, 1, 31), c.Payments);
        EXPECT_EQ(int(r.Periods.size()), c.Periods) << c.Name;
        EXPECT_EQ(r.Days, c.Days) << c.Name;
        // front() needs a non-empty list, so a case added to the table must produce at least one
        // period.
        EXPECT_EQ(r.Periods.front().Amount, M(c.FirstAmount)) << c.Name;
    }
    const TInterestCalculation twice = CalculateLateInterestWithPayments(
        rates, ikStatutory, M("1000"), D(2024, 1, 10), D(2024, 1, 31),
        {{D(2024, 1, 20), M("100")}, {D(2024, 1, 20), M("300")}});
    // The table checks just the first amount; here the second period proves that both payments
    // were taken off: 1000 - 100 - 300.
    EXPECT_EQ(twice.Periods[1].Amount, M("600"));
}

TEST(LatePaymentInterest, LeapYearStillDividesBy365)
{
    // The principal is chosen so that one day costs exactly 11.25. Dividing by 366 would give
    // 4106.25 for the year.
    const TInterestCalculation c =
        CalculateLateInterest(BuiltInReferenceRates(), ikStatutory, M("36500"), D(2023, 12, 31), D(2024, 12, 31));
    ASSERT_EQ(c.Periods.size(), 1u);
    EXPECT_EQ(c.Periods[0].Days, 366);
    EXPECT_EQ(c.Interest, M("4117.5")); // 36 500 × 11,25 % × 366 / 36 500
}

TEST(LatePaymentInterest, RoundingAndCompensation)
{
    // As a binary double 2.675 lies slightly below the half, so plain rounding would give 2.67.
    // The result must follow the decimal value, and the negative amount must mirror it.
    EXPECT_EQ(RoundAmountToGrosz(2.675), M("2.68"));
    EXPECT_EQ(RoundAmountToGrosz(-2.675), M("-2.68"));
    EXPECT_EQ(RoundAmountToGrosz(2.674), M("2.67"));
    EXPECT_EQ(RoundAmountToGrosz(0), Money());
    // The amounts sit on both sides of each limit: exactly 5000 still belongs to the lowest step,
    // while exactly 50 000 already belongs to the highest.
    const std::vector<std::pair<const char*, int>> amounts{
        {"5000.00", 40}, {"5000.01", 70}, {"49999.99", 70}, {"50000.00", 100}};
    for (const auto& [amount, euros] : amounts)
        EXPECT_EQ(RecoveryCompensationEur(M(amount)), euros) << amount;
    // From the last day of March the result moves to 1 April, while 15 March stays in its own
    // month: the month of the following day counts.
    EXPECT_EQ(CompensationRateDate(D(2024, 3, 31)), D(2024, 4, 1));
    EXPECT_EQ(CompensationRateDate(D(2024, 3, 15)), D(2024, 3, 1));
}

TEST(LatePaymentInterest, Texts)
{
    EXPECT_EQ(InterestKindCaption(ikStatutory), QStringLiteral("odsetki ustawowe za opóźnienie"));
    EXPECT_EQ(InterestKindCaption(ikCommercial), QStringLiteral("odsetki za opóźnienie w transakcjach handlowych"));
    EXPECT_EQ(InterestKindLegalBasis(ikStatutory),
              QStringLiteral("art. 481 § 1 i 2 ustawy z dnia 23 kwietnia 1964 r. - Kodeks cywilny"));
    EXPECT_TRUE(InterestKindLegalBasis(ikCommercial).startsWith(QStringLiteral("art. 7 ust. 1 i art. 4 pkt 3")));
}

TEST(LatePaymentInterest, PaymentHelpers)
{
    // Deliberately out of order, because the helpers must not rely on a sorted list.
    const TInterestPayments payments{{D(2024, 3, 5), M("10")}, {D(2024, 1, 2), M("5")}, {D(2024, 2, 1), M("1")}};
    const TInterestPayments sorted = SortedPayments(payments);
    EXPECT_EQ(sorted.front().PaymentDate, D(2024, 1, 2));
    EXPECT_EQ(sorted.back().PaymentDate, D(2024, 3, 5));
    // The day itself is included: 5 from January plus 1 from 1 February. The 10 paid in March is
    // left out although it comes first in the list.
    EXPECT_EQ(PaidUpTo(payments, D(2024, 2, 1)), M("6"));
    EXPECT_EQ(LastPaymentOnOrBefore(payments, D(2024, 3, 4)), D(2024, 2, 1));
    // An invalid date is the answer for "no payment yet", so callers must test isValid().
    EXPECT_FALSE(LastPaymentOnOrBefore(payments, D(2023, 12, 31)).isValid());
}

TEST(ReferenceRatesXml, BlocksCommasAndBadRates)
{
    // Each entry tries one rule: element names and ids ignore case, a comma or a point may
    // separate decimals, and an entry's own date overrides that of its block. A negative rate, a
    // rate that is no number and a block with an unreadable date are skipped without losing the
    // other entries.
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\"?><stopy_procentowe>"
        "<Pozycje obowiazuje_od=\"2024-05-01\">"
        "<pozycja id=\"ref\" oprocentowanie=\"5,75\" />"
        "<pozycja id=\"lom\" oprocentowanie=\"6.25\" obowiazuje_od=\"2024-05-01\"/>"
        "</Pozycje>"
        "<pozycje obowiazuje_od=\"2024-06-01\">"
        "<pozycja id=\"REF\" oprocentowanie=\"5.50\" obowiazuje_od=\"2024-06-03\"/>"
        "<pozycja id=\"ref\" oprocentowanie=\"-1\" obowiazuje_od=\"2024-06-10\"/>"
        "<pozycja id=\"ref\" oprocentowanie=\"abc\" obowiazuje_od=\"2024-06-11\"/>"
        "<pozycja id=\"ref\" oprocentowanie=\"4.00\" obowiazuje_od=\"2024-06-03\"/>"
        "</pozycje>"
        "<pozycje obowiazuje_od=\"zly\"><pozycja id=\"ref\" oprocentowanie=\"3\"/></pozycje>"
        "</stopy_procentowe>");
    const TReferenceRates rates = ParseReferenceRatesXml(xml);
    ASSERT_EQ(rates.size(), 2u);
    EXPECT_EQ(rates[0], (TReferenceRate{D(2024, 5, 1), M("5.75")}));
    EXPECT_EQ(rates[1], (TReferenceRate{D(2024, 6, 3), M("4")})); // the later entry of the day
    EXPECT_TRUE(ParseReferenceRatesXml(QStringLiteral("<html/>")).empty());
}

TEST(ReferenceRates, MergeAndLookup)
{
    // The first list is unsorted and shares 1 February with the second. The result must be in date
    // order, and on the shared day the second list wins, so 3 replaces 1.
    const TReferenceRates merged = MergeReferenceRates({{D(2024, 2, 1), M("1")}, {D(2024, 1, 1), M("2")}},
                                                       {{D(2024, 2, 1), M("3")}});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].EffectiveFrom, D(2024, 1, 1));
    EXPECT_EQ(merged[1].Rate, M("3"));
    Money rate;
    EXPECT_FALSE(ReferenceRateOn(merged, D(2023, 12, 31), rate));
    // A rate applies until the day before the next one starts, so 31 January still has the January
    // rate.
    EXPECT_TRUE(ReferenceRateOn(merged, D(2024, 1, 31), rate));
    EXPECT_EQ(rate, M("2"));
    EXPECT_EQ(BuiltInReferenceRates().size(), 25u);
    QDate day;
    // Parsing is strict: a day that does not exist and a leading space are both refused, not
    // corrected.
    EXPECT_FALSE(TryParseIsoDate(QStringLiteral("2024-02-30"), day));
    EXPECT_FALSE(TryParseIsoDate(QStringLiteral(" 2024-02-01"), day));
    EXPECT_TRUE(TryParseIsoDate(QStringLiteral("2024-02-01"), day));
}

} // namespace
} // namespace vendaro::test
