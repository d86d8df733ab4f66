// The opening data records and their checks, without a database.
#include "tax/opening/OpeningBalance.h"

#include <gtest/gtest.h>

#include <functional>

namespace vendaro::test {

namespace {

// The expected messages hold Polish letters, so they must be read as UTF-8. Latin-1 would turn
// each such letter into two characters and the comparisons would fail.
QString S(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// Builds a record in memory for firm 1. The carry is passed as text so that a case can state exact
// decimals such as 10.0001.
TOpeningBalance Balance(const QDate& day, const char* carry = "0")
{
    TOpeningBalance b;
    b.CompanyId = 1;
    b.TransitionDate = day;
    b.VatCarryForward = M(carry);
    return b;
}

} // namespace

// Validate returns the message of the rule that failed, or an empty string when the record is
// accepted. Each refused case breaks one rule and keeps the rest valid, so the outcome does not
// depend on the order of the checks. For example, 1 December 1999 is a first day of a month and
// fails on the year alone.
TEST(OpeningBalanceModel, ValidateTheOpeningData)
{
    struct {
        const char* Name;
        int CompanyId;
        QDate Day;
        const char* Carry;
        const char* Message;
    } const cases[] = {
        {"accepted", 1, QDate(2026, 3, 1), "1234", ""},
        {"surplus 0", 1, QDate(2026, 3, 1), "0", ""},
        {"no company", 0, QDate(2026, 3, 1), "0", "Wybierz firmę, której dotyczą dane początkowe."},
        {"no day", 1, QDate(), "0",
         "Podaj dzień przejścia - pierwszy dzień miesiąca, od którego rozliczenia prowadzi program."},
        {"15 March", 1, QDate(2026, 3, 15), "0",
         "Dzień przejścia musi być pierwszym dniem miesiąca - rozliczenia VAT, PIT i ZUS są miesięczne."},
        {"1 January 2101", 1, QDate(2101, 1, 1), "0", "Rok przejścia musi mieścić się w zakresie 2000-2100."},
        {"1 December 1999", 1, QDate(1999, 12, 1), "0", "Rok przejścia musi mieścić się w zakresie 2000-2100."},
        {"negative surplus", 1, QDate(2026, 3, 1), "-1", "Nadwyżka VAT do przeniesienia nie może być ujemna."},
        {"surplus with grosze", 1, QDate(2026, 3, 1), "1234.50",
         "Nadwyżkę VAT do przeniesienia podaj w pełnych złotych (jak P_62 w deklaracji)."},
        {"surplus with a ten-thousandth", 1, QDate(2026, 3, 1), "10.0001",
         "Nadwyżkę VAT do przeniesienia podaj w pełnych złotych (jak P_62 w deklaracji)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TOpeningBalance b = Balance(c.Day, c.Carry);
        // Balance sets firm 1, so the case's own firm has to be written over it afterwards.
        b.CompanyId = c.CompanyId;
        EXPECT_EQ(b.Validate(), S(c.Message));
    }
}

// One transition day, 1 May 2026, is asked about as a month, as a quarter and as a year.
TEST(OpeningBalanceModel, TransitionInPeriodsAndYears)
{
    const TOpeningBalance b = Balance(QDate(2026, 5, 1));
    // With the quarterly flag, month 6 stands for the quarter April to June, which holds 1 May, so
    // it gives true. Without the flag only month 5 matches. Months 0 and 13 give false instead of
    // raising an error.
    struct {
        int Year, Month;
        bool Quarterly, Contains;
    } const cases[] = {
        {2026, 5, false, true}, {2026, 4, false, false}, {2026, 6, false, false}, {2026, 6, true, true},
        {2026, 4, true, false}, {2025, 5, false, false}, {2026, 0, false, false}, {2026, 13, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(b.ContainsTransition(c.Year, c.Month, c.Quarterly), c.Contains)
            << c.Year << "/" << c.Month << " " << c.Quarterly;
    // A record without a transition day contains no transition, even for the period that matches
    // above.
    EXPECT_FALSE(TOpeningBalance().ContainsTransition(2026, 5, false));

    // Whole years are compared: 2025 lies before the transition, while 2026 does not, although its
    // first four months precede 1 May.
    EXPECT_TRUE(b.IsBeforeTransition(2025));
    EXPECT_FALSE(b.IsBeforeTransition(2026));
    EXPECT_FALSE(b.IsBeforeTransition(2027));
    // With no transition day set there is no upper limit, so each of these years counts as lying
    // before it.
    for (int year : {1999, 2026, 2100})
        EXPECT_TRUE(TOpeningBalance().IsBeforeTransition(year)) << year;

    EXPECT_EQ(b.Text(), S("01.05.2026 (pierwszy miesiąc w programie: 05.2026)"));
    EXPECT_EQ(TOpeningBalance().Text(), S("nie ustawiono"));
    // The record was only built in memory, so it has a transition day without being stored. The
    // two questions are independent.
    EXPECT_FALSE(b.IsStored());
    EXPECT_TRUE(b.HasTransition());
}

// Turnovers are checked against the transition day. With 1 March 2024, the year 2024 may be
// entered because January and February precede the program. With 1 January 2024 nothing of that
// year does, so the same year is refused.
TEST(OpeningBalanceModel, ValidateTurnovers)
{
    const TOpeningBalance march = Balance(QDate(2024, 3, 1));
    const TOpeningBalance january = Balance(QDate(2024, 1, 1));
    struct {
        const char* Name;
        TAnnualTurnover Turnover;
        // An empty record here means that no transition day is set. The limit to earlier years
        // then falls away, and 2030 is accepted.
        TOpeningBalance Against;
        const char* Message;
    } cases[] = {
        {"transition year before March", TAnnualTurnover::Make(1, 2024, M("1000"), M("900")), march, ""},
        {"a year before", TAnnualTurnover::Make(1, 2023, M("0"), M("0")), march, ""},
        {"no transition day", TAnnualTurnover::Make(1, 2030, M("1"), M("1")), TOpeningBalance(), ""},
        {"no company", TAnnualTurnover::Make(0, 2023, M("1"), M("1")), march, "Wybierz firmę, której dotyczą obroty."},
        {"year 1999", TAnnualTurnover::Make(1, 1999, M("1"), M("1")), march,
         "Rok obrotów musi mieścić się w zakresie 2000-2100."},
        {"year after the transition", TAnnualTurnover::Make(1, 2025, M("1"), M("1")), march,
         "Obroty roku 2025 prowadzi program (przejście 1.03.2024) - wpisuje się tylko lata sprzed przejścia."},
        {"January transition", TAnnualTurnover::Make(1, 2024, M("1"), M("1")), january,
         "Przejście 1 stycznia - obroty roku 2024 prowadzi program od początku roku."},
        {"negative sales", TAnnualTurnover::Make(1, 2023, M("-1"), M("1")), march,
         "Sprzedaż brutto nie może być ujemna."},
        {"negative revenue", TAnnualTurnover::Make(1, 2023, M("1"), M("-0.01")), march,
         "Przychód nie może być ujemny."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Turnover.Validate(c.Against), S(c.Message));
    }

    // The flag decides whether the tax return amount counts. The same -5 passes while the flag is
    // off and is refused once it is on, so code that sets the amount must set the flag too.
    TAnnualTurnover t = TAnnualTurnover::Make(1, 2023, M("1"), M("1"));
    t.TaxReturnRevenue = M("-5"); // not entered: not checked
    EXPECT_EQ(t.Validate(march), QString());
    t.HasTaxReturnRevenue = true;
    EXPECT_EQ(t.Validate(march), S("Przychód z zeznania PIT nie może być ujemny."));
}

// Both lookups return a position in the array, or -1 when nothing matches, including for an empty
// array.
TEST(OpeningBalanceModel, TurnoverLookups)
{
    TAnnualTurnoverArray items;
    EXPECT_EQ(IndexOfTurnover(items, 1), -1);
    EXPECT_EQ(IndexOfTurnoverYear(items, 2024), -1);
    TAnnualTurnover a = TAnnualTurnover::Make(1, 2023, M("1"), M("2"));
    // The ids 7 and 9 differ from the positions 0 and 1, so a lookup that returned an id instead
    // of a position would fail.
    a.Id = 7;
    TAnnualTurnover b = TAnnualTurnover::Make(1, 2024, M("3"), M("4"));
    b.Id = 9;
    items << a << b;
    EXPECT_EQ(IndexOfTurnover(items, 9), 1);
    EXPECT_EQ(IndexOfTurnoverYear(items, 2023), 0);
    EXPECT_EQ(IndexOfTurnoverYear(items, 2025), -1);
    // Make leaves the tax return amount as not entered, with zero in the field.
    EXPECT_FALSE(b.HasTaxReturnRevenue);
    EXPECT_EQ(b.TaxReturnRevenue, M("0"));
}

// A ledger state covers 1 January up to the day before the transition, so it needs a saved
// transition day, the same year, and a day later than 1 January.
TEST(OpeningBalanceModel, ValidateTheLedgerState)
{
    const TOpeningBalance may = Balance(QDate(2026, 5, 1));
    // Each case gets a new valid state, so a change made by one does not reach the next.
    auto state = [] { return TLedgerOpening::Make(1, 2026); };
    struct {
        const char* Name;
        // Applies the one change under test. Rates go through SetRateAmount, which stores 9 and
        // 12.25 without complaint; it is Validate that refuses them.
        std::function<void(TLedgerOpening&)> Change;
        TOpeningBalance Against;
        // The amount limit works on both sides of zero: 999999999999.99 passes with either sign
        // and 1000000000000 fails with either. Columns and rate amounts have separate messages.
        const char* Message;
    } const cases[] = {
        {"empty state", [](TLedgerOpening&) {}, may, ""},
        {"column at the limit", [](TLedgerOpening& o) { o.OtherCosts = M("999999999999.99"); }, may, ""},
        {"negative column", [](TLedgerOpening& o) { o.Salaries = M("-999999999999.99"); }, may, ""},
        {"column above the limit", [](TLedgerOpening& o) { o.ResearchAmount = M("1000000000000"); }, may,
         "Kwota stanu KPiR jest za duża."},
        {"negative column above the limit", [](TLedgerOpening& o) { o.SalesRevenue = M("-1000000000000"); }, may,
         "Kwota stanu KPiR jest za duża."},
        {"no company", [](TLedgerOpening& o) { o.CompanyId = 0; }, may, "Wybierz firmę, której dotyczy stan KPiR."},
        {"no transition", [](TLedgerOpening&) {}, TOpeningBalance(),
         "Najpierw zapisz dzień przejścia - stan KPiR obejmuje okres od 1 stycznia do dnia przed przejściem."},
        {"another year", [](TLedgerOpening& o) { o.Year = 2025; }, may, "Stan KPiR wpisuje się za rok przejścia (2026)."},
        {"January transition", [](TLedgerOpening&) {}, Balance(QDate(2026, 1, 1)),
         "Przejście 1 stycznia - KPiR roku 2026 prowadzi program od początku roku, stanu nie wpisuje się."},
        {"rate 9", [](TLedgerOpening& o) { o.SetRateAmount(M("9"), M("100")); }, may,
         "Stawka ryczałtu 9% nie istnieje."},
        {"rate 12.25", [](TLedgerOpening& o) { o.SetRateAmount(M("12.25"), M("100")); }, may,
         "Stawka ryczałtu 12,25% nie istnieje."},
        {"rate 2 at the limit", [](TLedgerOpening& o) { o.SetRateAmount(M("2"), M("999999999999.99")); }, may, ""},
        {"rate amount above the limit", [](TLedgerOpening& o) { o.SetRateAmount(M("8.5"), M("1000000000000")); },
         may, "Kwota stanu ewidencji przychodów jest za duża."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLedgerOpening o = state();
        c.Change(o);
        EXPECT_EQ(o.Validate(c.Against), S(c.Message));
    }
}

// Totals are computed from the columns, and the rates form a list of their own that does not enter
// the revenue total.
TEST(OpeningBalanceModel, LedgerStateTotalsAndRates)
{
    TLedgerOpening o = TLedgerOpening::Make(3, 2026);
    EXPECT_FALSE(o.IsStored());
    EXPECT_EQ(o.CompanyId, 3);
    o.SalesRevenue = M("100");
    o.OtherRevenue = M("20.5");
    o.Salaries = M("30");
    o.OtherCosts = M("4");
    o.GoodsPurchase = M("1000"); // not an expense of the total
    // 100 + 20.5 gives 120.5 and 30 + 4 gives 34. Had the goods purchase been counted, the
    // expenses would be 1034.
    EXPECT_EQ(o.TotalRevenue(), M("120.5"));
    EXPECT_EQ(o.TotalExpenses(), M("34"));

    // Assigned directly, so that 8.5 appears twice. RateAmount adds both rows, 10 + 1 = 11, and
    // the total over the list is 10 + 5 + 1 = 16.
    o.Rates = {{M("8.5"), M("10")}, {M("3"), M("5")}, {M("8.5"), M("1")}};
    EXPECT_EQ(o.RateAmount(M("8.5")), M("11"));
    // A rate that is not in the list reads as zero.
    EXPECT_EQ(o.RateAmount(M("17")), M("0"));
    EXPECT_EQ(o.RatesTotal(), M("16"));

    // Setting a rate replaces its rows instead of adding to them: both 8.5 entries give way to a
    // single one of 40. The array is compared by position, so 3 has to come before 8.5.
    o.SetRateAmount(M("8.5"), M("40"));
    EXPECT_EQ(o.Rates, (TLedgerOpeningRateArray{{M("3"), M("5")}, {M("8.5"), M("40")}}));
    // Zero removes the row, so the list keeps no empty rates. The next call shows that zero for an
    // absent rate adds nothing either.
    o.SetRateAmount(M("3"), M("0"));
    EXPECT_EQ(o.Rates, (TLedgerOpeningRateArray{{M("8.5"), M("40")}}));
    o.SetRateAmount(M("17"), M("0"));
    EXPECT_EQ(o.Rates.size(), 1);
}

} // namespace vendaro::test
