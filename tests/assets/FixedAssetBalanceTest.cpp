/*
 * Checks the balance-sheet depreciation calculation without a database: schedules, impairments and
 * their reversals, validation, texts and the list helpers. A test builds a card, a plan and
 * optional events or units; Calculate first works out the tax plan and hands it to the balance
 * calculation, which returns monthly entries with opening and running totals. ExpectRuns compares
 * those entries with short runs of equal amounts. Cards, plans, events and units built by the
 * helpers share asset id 7, since data of another card does not count. Expected amounts are exact
 * to the grosz, so a change in rounding shows up here.
 */
#include "assets/balance/FixedAssetBalance.h"

#include <gtest/gtest.h>

#include <functional>

namespace vendaro::test {

namespace {

// Amounts are parsed from text, not from floating-point literals, so values such as 16.67 are
// exact. A dot is the decimal separator here, while the texts for users show a comma.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
QString S(const char* text) { return QString::fromUtf8(text); }

// A card used (and entered) on the day, 20% linear in the tax register.
TFixedAsset Card(const char* value, const QDate& used)
{
    TFixedAsset a = TFixedAsset::New(1, fakTangible, used);
    // The id must match the AssetId set in PlanOf, Event and Units below.
    a.Id = 7;
    a.InventoryNumber = QStringLiteral("ST/7");
    a.Name = QStringLiteral("Maszyna");
    a.KstSymbol = QStringLiteral("491");
    a.InitialValue = M(value);
    a.Rate = M("20");
    return a;
}

TFixedAssetBalancePlan PlanOf(TBalanceMethod method)
{
    // Starts from the default plan and changes just the method. A test must still add what the
    // method needs, such as a life, a rate or the planned units.
    TFixedAssetBalancePlan p = NewBalancePlan(7);
    p.Method = method;
    return p;
}

TFixedAssetBalanceEvent Event(TBalanceEventKind kind, const QDate& day, const char* amount)
{
    TFixedAssetBalanceEvent e;
    e.AssetId = 7;
    e.Kind = kind;
    e.Date = day;
    e.Amount = M(amount);
    return e;
}

TFixedAssetUnits Units(int year, int month, const char* units)
{
    TFixedAssetUnits u;
    u.AssetId = 7;
    u.Year = year;
    u.Month = month;
    u.Units = M(units);
    return u;
}

TBalancePlanResult Calculate(const TFixedAsset& card, const TFixedAssetBalancePlan& plan,
                             const TFixedAssetBalanceEvents& events = {}, const TFixedAssetUnitsList& units = {},
                             const QDate& transition = {})
{
    // The transition date goes into the tax plan and not directly into the balance calculation, so
    // it reaches the result through the tax method, as in the take-over case.
    const TDepreciationPlan tax = CalculateDepreciationPlan(card, {}, transition, {});
    return CalculateBalancePlan(card, {}, plan, events, units, tax);
}

// One run is Count consecutive months, starting at From, with the same amount. Sixty entries with
// a rounding remainder become two runs: 59 equal months and one last month.
struct TRun {
    int Count;
    QDate From;
    const char* Amount;
};

// The result's depreciation entries against runs of equal amounts in consecutive months.
void ExpectRuns(const TBalancePlanResult& r, const std::vector<TRun>& runs, const char* title)
{
    int index = 0;
    // Starts from the opening balance, because an entry's Accumulated includes what was written
    // off before a take-over.
    Money accumulated = r.OpeningAccumulated;
    for (const TRun& run : runs) {
        for (int i = 0; i < run.Count; ++i, ++index) {
            // ASSERT_LT returns from this helper alone, so the calling test carries on after a
            // failure; it also stops the next line from reading past the end of the list.
            ASSERT_LT(index, r.Entries.size()) << title;
            const TBalanceEntry& e = r.Entries[index];
            EXPECT_EQ(e.MonthDate(), run.From.addMonths(i)) << title << " entry " << index;
            EXPECT_EQ(e.Amount, M(run.Amount)) << title << " entry " << index << " " << e.Amount.ToString().toStdString();
            accumulated += e.Amount;
            EXPECT_EQ(e.Accumulated, accumulated) << title << " entry " << index;
            // The invariant of an entry: net value is the base less accumulated depreciation and
            // less the impairment still standing after that month.
            EXPECT_EQ(e.NetValue, e.Base - e.Accumulated - e.ImpairmentTotal) << title;
        }
    }
    // Catches a schedule longer than expected; the check inside the loop finds one that is too
    // short.
    EXPECT_EQ(index, r.Entries.size()) << title;
}

} // namespace

TEST(BalancePlan, TaxMethodRepeatsTheTaxPlan)
{
    const TFixedAsset card = Card("10000", QDate(2025, 3, 10));
    const TBalancePlanResult r = Calculate(card, NewBalancePlan(7));
    const TDepreciationPlan tax = CalculateDepreciationPlan(card, {}, {}, {});
    // The sizes must match before the loop, because it indexes both lists with the same i.
    ASSERT_EQ(r.Entries.size(), tax.Count());
    for (int i = 0; i < tax.Count(); ++i)
        EXPECT_EQ(r.Entries[i].Amount, tax.Entries[i].Amount) << i;
    EXPECT_EQ(r.FirstMonth, QDate(2025, 4, 1));
    EXPECT_EQ(r.LastMonth, tax.LastMonth);
    EXPECT_TRUE(r.FullyDepreciated);
    EXPECT_EQ(r.InitialBase, M("10000"));

    // Taken over in April 2026 with its balance: the tax plan's first month and opening.
    TFixedAsset taken = Card("12000", QDate(2025, 3, 10));
    // Twelve months of 200,00, April 2025 to March 2026, are already written off. The remaining 9
    // 600 give the 48 months expected below.
    taken.OpeningAccumulated = M("2400");
    const TBalancePlanResult over = Calculate(taken, NewBalancePlan(7), {}, {}, QDate(2026, 4, 1));
    EXPECT_EQ(over.FirstMonth, QDate(2026, 4, 1));
    EXPECT_EQ(over.OpeningAccumulated, M("2400"));
    ExpectRuns(over, {{48, QDate(2026, 4, 1), "200"}}, "take-over");

    // Half written down before the first month: the amounts halve, and the tax
    // plan's last month takes whatever is left.
    const TBalancePlanResult halved =
        Calculate(card, NewBalancePlan(7), {Event(bekImpairment, QDate(2025, 3, 20), "5000")});
    EXPECT_EQ(halved.OpeningImpairment, M("5000"));
    // The factor is 5 000 / 10 000 = 0.5, so 166,67 becomes 83,34 after rounding. 59 months take 4
    // 917,06 and the last one the remaining 82,94.
    ExpectRuns(halved, {{59, QDate(2025, 4, 1), "83.34"}, {1, QDate(2030, 3, 1), "82.94"}}, "halved");
    EXPECT_TRUE(halved.FullyDepreciated);
}

TEST(BalancePlan, GoldenTables)
{
    const QDate used(2025, 3, 10);
    TFixedAssetBalancePlan life = PlanOf(bmLinear);
    life.UsefulLifeMonths = 60;
    TFixedAssetBalancePlan takenOver = life;
    // Any day of the month may be given: the 17th still makes April 2026 the first month, as the
    // run below starts on the 1st.
    takenOver.OpeningMonth = QDate(2026, 4, 17);
    takenOver.OpeningAccumulated = M("200.04"); // twelve months of 16,67
    TFixedAssetBalancePlan rate = PlanOf(bmLinear);
    rate.Rate = M("20");
    TFixedAssetBalancePlan degressive = PlanOf(bmDegressive);
    degressive.Rate = M("20");
    degressive.Coefficient = M("2");
    TFixedAssetBalancePlan oneOff = PlanOf(bmOneOff);
    TFixedAssetBalancePlan residual = oneOff;
    residual.ResidualValue = M("2000");
    // Runs holds the expected schedule. Base is the value before depreciation, so a residual value
    // does not lower it: 12 000 stays 12 000 although just 10 000 is written off.
    struct TCase {
        const char* Title;
        const char* Value;
        TFixedAssetBalancePlan Plan;
        std::vector<TRun> Runs;
        const char* Base;
    };
    // Worked numbers for the degressive case: 40% of 12 000 gives 400 a month in 2025. After nine
    // months 8 400 remain, so 2026 takes 280 a month. In 2027 40% of 5 040 would be 168 a month,
    // less than the linear 200, so the plan switches to 200 and February 2029 takes the last 40.
    const std::vector<TCase> cases{
        {"life 60", "12000", life, {{60, QDate(2025, 4, 1), "200"}}, "12000"},
        {"life 60, remainder", "1000", life, {{59, QDate(2025, 4, 1), "16.67"}, {1, QDate(2030, 3, 1), "16.47"}}, "1000"},
        // taken over 12 months later: the remainder falls in the same calendar month
        {"life 60, taken over", "1000", takenOver, {{47, QDate(2026, 4, 1), "16.67"}, {1, QDate(2030, 3, 1), "16.47"}}, "1000"},
        {"rate 20%", "10000", rate, {{59, QDate(2025, 4, 1), "166.67"}, {1, QDate(2030, 3, 1), "166.47"}}, "10000"},
        {"degressive 20% x 2",
         "12000",
         degressive,
         {{9, QDate(2025, 4, 1), "400"}, {12, QDate(2026, 1, 1), "280"}, {25, QDate(2027, 1, 1), "200"},
          {1, QDate(2029, 2, 1), "40"}},
         "12000"},
        {"one-off", "12000", oneOff, {{1, QDate(2025, 3, 1), "12000"}}, "12000"},
        {"one-off to the residual value", "12000", residual, {{1, QDate(2025, 3, 1), "10000"}}, "12000"},
    };
    for (const TCase& c : cases) {
        // A fresh card is built for each case because the cases differ in value; the day of use is
        // the same, so the first months can be compared.
        const TBalancePlanResult r = Calculate(Card(c.Value, used), c.Plan);
        ExpectRuns(r, c.Runs, c.Title);
        EXPECT_EQ(r.Base, M(c.Base)) << c.Title;
        EXPECT_TRUE(r.FullyDepreciated) << c.Title;
        // LastMonth must be the month of the last entry. This holds here because there are no
        // events that could add entries without depreciation.
        EXPECT_EQ(r.LastMonth, r.Entries.last().MonthDate()) << c.Title;
        EXPECT_TRUE(r.Message.isEmpty()) << c.Title;
    }
}


TEST(BalancePlan, UnitsOfProduction)
{
    const TFixedAsset card = Card("12000", QDate(2025, 3, 10));
    TFixedAssetBalancePlan plan = PlanOf(bmUnits);
    // One unit is worth 12 000 / 1 000 = 12,00, which gives the amounts below: 100 units make 1
    // 200,00.
    plan.TotalUnits = M("1000");

    // With no units entered there is nothing to spread. The result is an empty schedule with a
    // message, not an exception.
    const TBalancePlanResult none = Calculate(card, plan);
    EXPECT_TRUE(none.Entries.isEmpty());
    EXPECT_EQ(none.Message, S("Brak odpisów w planie bilansowym."));
    EXPECT_FALSE(none.FullyDepreciated);

    // Nothing after the last month with units.
    const TBalancePlanResult partial =
        Calculate(card, plan, {}, {Units(2025, 4, "100"), Units(2025, 5, "300"), Units(2025, 5, "0.5")});
    // The two rows for May are added together, 300 + 0.5, and make one entry of 300.5 x 12 = 3
    // 606,00.
    ASSERT_EQ(partial.Entries.size(), 2);
    EXPECT_EQ(partial.Entries[0].Amount, M("1200"));
    EXPECT_EQ(partial.Entries[1].Amount, M("3606")); // 300,5 units
    EXPECT_EQ(partial.Entries[1].Units, M("300.5"));
    EXPECT_FALSE(partial.FullyDepreciated);

    // The month that reaches the planned units takes the rest; after it the plan ends.
    const TBalancePlanResult full = Calculate(
        card, plan, {}, {Units(2025, 4, "100"), Units(2025, 5, "300"), Units(2025, 7, "700"), Units(2025, 8, "50")});
    // June has no units and gets no entry. By July the total is 1 100, above the planned 1 000, so
    // July takes what is left, 12 000 - 1 200 - 3 600 = 7 200, and not 700 x 12 = 8 400.
    ASSERT_EQ(full.Entries.size(), 3);
    EXPECT_EQ(full.Entries[2].MonthDate(), QDate(2025, 7, 1));
    EXPECT_EQ(full.Entries[2].Amount, M("7200"));
    // Units of a month kept only for an event are shown, not depreciated.
    const TBalancePlanResult shown =
        Calculate(card, plan, {Event(bekImpairment, QDate(2025, 8, 20), "1")},
                  {Units(2025, 4, "100"), Units(2025, 5, "300"), Units(2025, 7, "700"), Units(2025, 8, "50")});
    ASSERT_EQ(shown.Entries.size(), 4);
    EXPECT_EQ(shown.Entries[3].Amount, Money());
    EXPECT_EQ(shown.Entries[3].Units, M("50"));
    EXPECT_EQ(full.LastMonth, QDate(2025, 7, 1));
    EXPECT_TRUE(full.FullyDepreciated);
}

TEST(BalancePlan, ImpairmentsAndReversals)
{
    TFixedAsset card = Card("12000", QDate(2024, 12, 10)); // first month January 2025
    TFixedAssetBalancePlan plan = PlanOf(bmLinear);
    plan.UsefulLifeMonths = 60;

    // Half of what remains after March written down in March: from April on half.
    const TBalancePlanResult half = Calculate(card, plan, {Event(bekImpairment, QDate(2025, 3, 31), "5700")});
    EXPECT_EQ(half.Entries[2].Amount, M("200"));
    EXPECT_EQ(half.Entries[2].Impairment, M("5700"));
    EXPECT_EQ(half.Entries[2].ImpairmentTotal, M("5700"));
    EXPECT_EQ(half.Entries[3].Amount, M("100"));
    // Four months are written off by the end of April: three of 200 and one of 100, together 700.
    EXPECT_EQ(BalanceNetValueAt(half, QDate(2025, 4, 30)), M("12000") - M("700") - M("5700"));

    // Reversed in June: the amounts rise in the ratio of the remaining values
    // (11 100 / 5 400 of the half factor).
    const TBalancePlanResult back = Calculate(
        card, plan,
        {Event(bekReversal, QDate(2025, 6, 2), "5700"), Event(bekImpairment, QDate(2025, 3, 31), "5700")});
    EXPECT_EQ(back.Entries[5].Amount, M("100"));
    EXPECT_EQ(back.Entries[5].Reversal, M("5700"));
    EXPECT_EQ(back.Entries[5].ImpairmentTotal, Money());
    // By the end of June 900 is written off, so 5 400 is left before the reversal and 11 100 after
    // it. The factor becomes 0.5 x 11 100 / 5 400 = 1.0278, and 200 times that rounds to 205,56.
    EXPECT_EQ(back.Entries[6].Amount, M("205.56"));

    // Written down to zero in February, partly reversed in May: the factor starts again at 1.
    const TBalancePlanResult restart = Calculate(
        card, plan, {Event(bekImpairment, QDate(2025, 2, 10), "11600"), Event(bekReversal, QDate(2025, 5, 5), "3000")});
    ASSERT_GE(restart.Entries.size(), 4);
    EXPECT_EQ(restart.Entries[1].MonthDate(), QDate(2025, 2, 1));
    // March and April have no entries because nothing is left to depreciate. May is listed for its
    // reversal, with a zero amount.
    EXPECT_EQ(restart.Entries[2].MonthDate(), QDate(2025, 5, 1));
    EXPECT_EQ(restart.Entries[2].Amount, Money());
    EXPECT_EQ(restart.Entries[3].MonthDate(), QDate(2025, 6, 1));
    EXPECT_EQ(restart.Entries[3].Amount, M("200"));
    EXPECT_EQ(restart.LastMonth, QDate(2026, 8, 1)); // 3 000 in fifteen months of 200

    // Dated before the first month: in the opening impairment, the factor lowered from the start.
    const TBalancePlanResult early = Calculate(card, plan, {Event(bekImpairment, QDate(2024, 12, 20), "6000")});
    EXPECT_EQ(early.OpeningImpairment, M("6000"));
    EXPECT_EQ(early.Entries.first().Amount, M("100"));
    EXPECT_EQ(early.Entries.first().ImpairmentTotal, M("6000"));
    // For a month before the first entry the query returns the opening impairment, even on a day
    // earlier than the event itself.
    EXPECT_EQ(BalanceImpairmentAt(early, QDate(2024, 12, 1)), M("6000"));

    // Disposed in June: June's amount and nothing after.
    card.DisposalDate = QDate(2025, 6, 15);
    card.DisposalKind = dkLiquidation;
    const TBalancePlanResult disposed = Calculate(card, plan);
    ASSERT_EQ(disposed.Entries.size(), 6);
    EXPECT_EQ(disposed.LastMonth, QDate(2025, 6, 1));
    EXPECT_FALSE(disposed.FullyDepreciated);
}

TEST(BalancePlan, NoDepreciationAndNoDateOfUse)
{
    const TFixedAsset card = Card("12000", QDate(2025, 3, 10));
    const TBalancePlanResult none = Calculate(card, PlanOf(bmNone));
    // Without depreciation or events there are no entries, and the message says so in place of a
    // schedule.
    EXPECT_TRUE(none.Entries.isEmpty());
    EXPECT_EQ(none.Message, S("Bez amortyzacji bilansowej."));
    EXPECT_FALSE(none.FullyDepreciated);

    const TBalancePlanResult events = Calculate(
        card, PlanOf(bmNone), {Event(bekImpairment, QDate(2025, 5, 5), "12000"), Event(bekImpairment, QDate(2025, 9, 5), "1")});
    // Each event gets an entry in its own month and the months between are left out, so entries
    // need not be consecutive.
    ASSERT_EQ(events.Entries.size(), 2);
    EXPECT_EQ(events.Entries[0].MonthDate(), QDate(2025, 5, 1));
    EXPECT_EQ(events.Entries[1].MonthDate(), QDate(2025, 9, 1));
    // LastMonth refers to depreciation, so it stays invalid when the entries come from events
    // alone. FullyDepreciated stays false too, although the first event takes the whole 12 000.
    EXPECT_FALSE(events.LastMonth.isValid());
    EXPECT_FALSE(events.FullyDepreciated);

    TFixedAsset unused = card;
    // Without a day of use no first month can be derived, so the calculation returns the message
    // before any entry.
    unused.UseDate = QDate();
    const TBalancePlanResult noDate = Calculate(unused, PlanOf(bmLinear));
    EXPECT_TRUE(noDate.Entries.isEmpty());
    EXPECT_EQ(noDate.Message, S("Brak daty przyjęcia do używania."));
}

TEST(BalancePlan, NormalizationAndRates)
{
    // The plan is filled with values that the tax method does not use, to show that normalizing
    // clears them and keeps the notes, trimmed.
    TFixedAssetBalancePlan p = PlanOf(bmTax);
    p.Notes = QStringLiteral("  uwaga ");
    p.Rate = M("20");
    p.Coefficient = M("2");
    p.ResidualValue = M("10");
    p.OpeningMonth = QDate(2025, 5, 17);
    p.OpeningAccumulated = M("5");
    TFixedAssetBalancePlan n = NormalizedBalancePlan(p);
    EXPECT_EQ(n.Notes, QStringLiteral("uwaga"));
    EXPECT_EQ(n.Rate, Money());
    EXPECT_EQ(n.Coefficient, M("1"));
    EXPECT_EQ(n.ResidualValue, Money());
    EXPECT_FALSE(n.OpeningMonth.isValid());

    p.Method = bmLinear;
    // A linear plan keeps its rate, but a coefficient of zero becomes 1, the neutral value.
    p.Coefficient = Money();
    p.OpeningMonth = QDate();
    n = NormalizedBalancePlan(p);
    EXPECT_EQ(n.Rate, M("20"));
    EXPECT_EQ(n.Coefficient, M("1"));
    EXPECT_EQ(n.OpeningAccumulated, Money()); // no take-over month, no take-over balance
    p.OpeningMonth = QDate(2025, 5, 17);
    // The take-over month is moved to its first day, so it compares equal to the entries' month
    // dates.
    EXPECT_EQ(NormalizedBalancePlan(p).OpeningMonth, QDate(2025, 5, 1));

    TFixedAssetBalancePlan life = PlanOf(bmLinear);
    life.UsefulLifeMonths = 7;
    // A life is turned into a yearly rate as 100 x 12 / months: 1 200 / 7 = 171,43%. For a life
    // under a year the result is above 100%.
    EXPECT_EQ(BalanceAnnualRate(life), M("171.43"));
    life.UsefulLifeMonths = 0;
    life.Rate = M("12.5");
    EXPECT_EQ(BalanceAnnualRate(life), M("12.5"));
    EXPECT_EQ(BalanceAnnualRate(PlanOf(bmOneOff)), M("100"));
    // Production units do not run by the calendar, so there is no yearly rate and zero is
    // returned.
    EXPECT_EQ(BalanceAnnualRate(PlanOf(bmUnits)), Money());

    TFixedAsset card = Card("10000", QDate(2025, 3, 10));
    // Half business use shows where the base comes from. The tax method takes the reduced 5 000, a
    // method of its own takes the full 10 000 of the card, and an own initial value of 8 000 is
    // used as it is, without the percentage.
    card.BusinessUsePercent = M("50");
    EXPECT_EQ(BalanceInitialBase(NewBalancePlan(7), card), M("5000"));
    EXPECT_EQ(BalanceInitialBase(PlanOf(bmLinear), card), M("10000"));
    TFixedAssetBalancePlan own = PlanOf(bmLinear);
    own.InitialValue = M("8000");
    EXPECT_EQ(BalanceInitialBase(own, card), M("8000"));
    // The linear method starts in the month after the card is taken into use, the one-off
    // write-off in the month of use itself. An explicit StartMonth replaces both rules.
    EXPECT_EQ(BalanceFirstMonth(own, card), QDate(2025, 4, 1));
    EXPECT_EQ(BalanceFirstMonth(PlanOf(bmOneOff), card), QDate(2025, 3, 1));
    own.StartMonth = QDate(2025, 9, 1);
    EXPECT_EQ(BalanceFirstMonth(own, card), QDate(2025, 9, 1));
    EXPECT_FALSE(HasOwnBalanceMethod(NewBalancePlan(7)));
    EXPECT_TRUE(HasOwnBalanceMethod(own));
}

TEST(BalancePlan, CodesAndTexts)
{
    // Codes 1 to 6 must survive the round trip through the enum; the numbers on either side, 0 and
    // 7, are refused below.
    for (int code = 1; code <= 6; ++code)
        EXPECT_EQ(BalanceMethodCode(BalanceMethodOfCode(code)), code);
    try {
        BalanceMethodOfCode(7);
        // FAIL records the failure and returns from the test, so a missing exception is not
        // mistaken for a caught one.
        FAIL();
    } catch (const EFixedAssetBalanceError& e) {
        EXPECT_EQ(e.Message(), S("Nieznana metoda amortyzacji bilansowej: 7."));
    }
    // The error can also be caught as the more general EFixedAssetError, which lets callers handle
    // balance errors together with other asset errors.
    EXPECT_THROW(BalanceMethodOfCode(0), EFixedAssetError);
    EXPECT_EQ(BalanceEventKindOfCode(2), bekReversal);
    try {
        BalanceEventKindOfCode(3);
        FAIL();
    } catch (const EFixedAssetBalanceError& e) {
        EXPECT_EQ(e.Message(), S("Nieznany rodzaj zdarzenia planu bilansowego: 3."));
    }
    // A value outside the enum falls back to the text for no depreciation and does not raise.
    EXPECT_EQ(BalanceMethodText(TBalanceMethod(9)), S("Bez amortyzacji"));

    TFixedAssetBalancePlan life = PlanOf(bmLinear);
    life.UsefulLifeMonths = 60;
    TFixedAssetBalancePlan rate = PlanOf(bmLinear);
    rate.Rate = M("12.5");
    rate.ResidualValue = M("1234567.5");
    TFixedAssetBalancePlan degressive = PlanOf(bmDegressive);
    degressive.Rate = M("20");
    degressive.Coefficient = M("2");
    TFixedAssetBalancePlan fine = degressive;
    fine.Coefficient = M("1.25");
    TFixedAssetBalancePlan units = PlanOf(bmUnits);
    units.TotalUnits = M("12345.125");
    struct TCase {
        TFixedAssetBalancePlan Plan;
        const char* Text;
    };
    // The texts trim needless zeros from rates and units, but a coefficient keeps at least one
    // decimal: 2 is shown as 2,0 and 1.25 as 1,25. The residual value is added just when there is
    // one.
    for (const TCase& c : std::vector<TCase>{
             {NewBalancePlan(7), "Jak w planie podatkowym"},
             {life, "Liniowa - 60 mies."},
             {rate, "Liniowa 12,5%, wartość rezydualna 1 234 567,50 zł"},
             {degressive, "Degresywna 20% × 2,0"},
             {fine, "Degresywna 20% × 1,25"},
             {units, "Naturalna (jednostki) - 12 345,125 jedn."},
             {PlanOf(bmNone), "Bez amortyzacji"},
         })
        EXPECT_EQ(BalancePlanText(c.Plan), S(c.Text));

    TFixedAssetBalanceEvent e = Event(bekReversal, QDate(2025, 3, 5), "1234.56");
    EXPECT_EQ(BalanceEventText(e), S("Rozwiązanie odpisu aktualizującego 05.03.2025: 1 234,56 zł"));
    // The description is trimmed when the text is built, so the event need not have been
    // normalized first.
    e.Description = QStringLiteral(" test ");
    EXPECT_EQ(BalanceEventText(e), S("Rozwiązanie odpisu aktualizującego 05.03.2025: 1 234,56 zł - test"));
    // A reversal counts as negative, so summing the signed amounts gives the impairment still
    // standing.
    EXPECT_EQ(BalanceEventSignedAmount(e), M("-1234.56"));
}

TEST(BalancePlan, PlanValidation)
{
    const TFixedAsset card = Card("12000", QDate(2025, 3, 10));
    // Starts with a rate, a coefficient and planned units that are valid for any method needing
    // them, so that an edit breaks one rule at a time and the message can be traced to it.
    auto with = [](TBalanceMethod method, const std::function<void(TFixedAssetBalancePlan&)>& edit) {
        TFixedAssetBalancePlan p = PlanOf(method);
        p.Rate = M("20");
        p.Coefficient = M("2");
        p.TotalUnits = M("100");
        edit(p);
        return p;
    };
    const QString longText(501, u'x');
    struct TCase {
        TFixedAssetBalancePlan Plan;
        const char* Message;
    };
    // An empty message means the plan is accepted. The first case breaks two rules and fixes their
    // order: the notes are reported before the initial value. The tax case passes with -1 because
    // that method ignores the plan's own value. Limits are tried from both sides where it matters:
    // with 12 000 and a residual value of 2 000, an opening balance of 10 000,00 passes and 10
    // 000,01 does not.
    const std::vector<TCase> cases{
        {with(bmLinear, [&](auto& p) { p.Notes = longText; p.InitialValue = M("-1"); }),
         "Uwagi planu bilansowego są za długie."},
        {with(bmTax, [&](auto& p) { p.InitialValue = M("-1"); }), ""},
        {with(bmLinear, [&](auto& p) { p.InitialValue = M("1000000000"); }),
         "Wartość początkowa bilansowa nie może być ujemna."},
        {with(bmLinear, [&](auto& p) { p.ResidualValue = M("12000"); }),
         "Wartość rezydualna musi być mniejsza od wartości początkowej (art. 32 ust. 1 UoR)."},
        {with(bmLinear, [&](auto& p) { p.ResidualValue = M("-0.01"); }),
         "Wartość rezydualna musi być mniejsza od wartości początkowej (art. 32 ust. 1 UoR)."},
        {with(bmNone, [&](auto& p) { p.ResidualValue = M("1"); }), "Wartość rezydualna dotyczy środków amortyzowanych."},
        {with(bmLinear, [&](auto& p) { p.UsefulLifeMonths = 1201; }),
         "Okres ekonomicznej użyteczności - od 1 do 1200 miesięcy."},
        {with(bmLinear, [&](auto& p) { p.Rate = M("100.01"); }),
         "Metoda liniowa - podaj okres ekonomicznej użyteczności (miesiące) albo stawkę roczną (od 0,01 do 100%)."},
        {with(bmLinear, [&](auto& p) { p.Rate = Money(); p.UsefulLifeMonths = 1200; }), ""},
        {with(bmDegressive, [&](auto& p) { p.Rate = Money(); }),
         "Metoda degresywna - podaj stawkę roczną (od 0,01 do 100%)."},
        {with(bmDegressive, [&](auto& p) { p.Coefficient = M("3.01"); }),
         "Współczynnik metody degresywnej - od 1 do 3."},
        {with(bmDegressive, [&](auto& p) { p.Coefficient = M("0.99"); }),
         "Współczynnik metody degresywnej - od 1 do 3."},
        {with(bmUnits, [&](auto& p) { p.TotalUnits = Money(); }),
         "Metoda naturalna - podaj planowaną liczbę jednostek (produkcji, godzin pracy, kilometrów)."},
        {with(bmOneOff, [&](auto& p) { p.StartMonth = QDate(2025, 2, 1); }),
         "Amortyzacja bilansowa zaczyna się nie wcześniej niż w miesiącu przyjęcia do używania (art. 32 ust. 1 UoR)."},
        {with(bmOneOff, [&](auto& p) { p.StartMonth = QDate(2025, 3, 1); }), ""},
        {with(bmLinear, [&](auto& p) { p.ResidualValue = M("2000"); p.OpeningMonth = QDate(2026, 1, 1); p.OpeningAccumulated = M("10000.01"); }),
         "Umorzenie bilansowe przed przejściem musi mieścić się w wartości do umorzenia."},
        {with(bmLinear, [&](auto& p) { p.ResidualValue = M("2000"); p.OpeningMonth = QDate(2026, 1, 1); p.OpeningAccumulated = M("10000"); }),
         ""},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ValidateBalancePlan(cases[i].Plan, card), S(cases[i].Message)) << i;
}

TEST(BalancePlan, EventValidation)
{
    TFixedAsset card = Card("12000", QDate(2025, 3, 10));
    card.DisposalDate = QDate(2026, 6, 30);
    card.DisposalKind = dkSale;
    // The two impairments lie on either side of the reversal of 1 June, so the sum allowed for
    // reversal depends on the day: 1 000 in June and 1 500 from 1 July.
    const TFixedAssetBalanceEvents stored{Event(bekImpairment, QDate(2025, 5, 1), "1000"),
                                          Event(bekImpairment, QDate(2025, 7, 1), "500")};
    TFixedAssetBalanceEvents others = stored;
    others[1].AssetId = 8; // another card's event never counts
    // The event is taken by value, so each case starts from the unchanged reversal.
    auto edit = [](TFixedAssetBalanceEvent e, const std::function<void(TFixedAssetBalanceEvent&)>& f) {
        f(e);
        return e;
    };
    const TFixedAssetBalanceEvent reversal = Event(bekReversal, QDate(2025, 6, 1), "1234.56");
    struct TCase {
        TFixedAssetBalanceEvent Event;
        TFixedAssetBalanceEvents Events;
        const char* Message;
    };
    // Events on the same day count: on 1 July the 1 234,56 fits into 1 500, but fails again when
    // the 500 belongs to card 8. The case with both a long description and a negative amount shows
    // that the amount is checked first.
    const std::vector<TCase> cases{
        {edit(reversal, [](auto& e) { e.Date = QDate(); }), stored, "Podaj datę odpisu aktualizującego."},
        {edit(reversal, [](auto& e) { e.Date = QDate(2025, 3, 9); }), stored,
         "Odpis aktualizujący nie może być wcześniejszy niż nabycie środka."},
        {edit(reversal, [](auto& e) { e.Date = QDate(2026, 7, 1); }), stored,
         "Odpis aktualizujący nie może być późniejszy niż zbycie lub likwidacja."},
        {edit(reversal, [](auto& e) { e.Amount = Money(); }), stored, "Podaj kwotę odpisu aktualizującego (większą od 0)."},
        {edit(reversal, [](auto& e) { e.Description = QString(501, u'x'); e.Amount = M("-1"); }), stored,
         "Podaj kwotę odpisu aktualizującego (większą od 0)."},
        {edit(reversal, [](auto& e) { e.Description = QString(501, u'x'); }), stored,
         "Opis odpisu aktualizującego jest za długi."},
        {edit(reversal, [](auto& e) { e.Document = QString(101, u'x'); }), stored, "Numer dokumentu jest za długi."},
        {reversal, stored, "Rozwiązanie odpisu (1 234,56 zł) przekracza odpisy aktualizujące do tego dnia (1 000,00 zł)."},
        {edit(reversal, [](auto& e) { e.Date = QDate(2025, 7, 1); }), stored, ""},
        {edit(reversal, [](auto& e) { e.Date = QDate(2025, 7, 1); }), others,
         "Rozwiązanie odpisu (1 234,56 zł) przekracza odpisy aktualizujące do tego dnia (1 000,00 zł)."},
        {edit(reversal, [](auto& e) { e.Kind = bekImpairment; }), {}, ""},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ValidateBalanceEvent(cases[i].Event, card, cases[i].Events), S(cases[i].Message)) << i;
}

TEST(BalancePlan, ResultQueriesAndListHelpers)
{
    TFixedAssetBalancePlan plan = PlanOf(bmLinear);
    plan.UsefulLifeMonths = 60;
    plan.OpeningMonth = QDate(2026, 1, 1);
    // Nine months of 200, April to December 2025, were written off before the take-over in January
    // 2026.
    plan.OpeningAccumulated = M("1800");
    const TBalancePlanResult r =
        Calculate(Card("12000", QDate(2025, 3, 10)), plan, {Event(bekImpairment, QDate(2026, 2, 3), "1000")});
    EXPECT_EQ(BalanceIndexOf(r, 2026, 1), 0);
    EXPECT_EQ(BalanceIndexOf(r, 2025, 12), -1);
    // Before the first entry the opening balance is returned; from then on the total of the month
    // in question, 1 800 + 2 x 200 = 2 200 in February.
    EXPECT_EQ(BalanceAccumulatedAt(r, QDate(2025, 12, 31)), M("1800"));
    EXPECT_EQ(BalanceAccumulatedAt(r, QDate(2026, 2, 28)), M("2200"));
    EXPECT_EQ(BalanceImpairmentAt(r, QDate(2026, 1, 31)), Money());
    // The queries work by month, not by day: the event is dated 3 February, yet it already counts
    // on the 1st.
    EXPECT_EQ(BalanceImpairmentAt(r, QDate(2026, 2, 1)), M("1000"));
    EXPECT_EQ(BalanceBaseAt(r, QDate(2020, 1, 1)), M("12000"));
    EXPECT_EQ(BalanceNetValueAt(r, QDate(2026, 2, 15)), M("8800"));
    // Whole months are summed whatever the days given, so 20 January to 1 February covers two full
    // amounts of 200.
    EXPECT_EQ(BalanceAmountBetween(r, QDate(2026, 1, 20), QDate(2026, 2, 1)), M("400"));

    TFixedAssetBalanceEvents events;
    TFixedAssetBalanceEvent a = Event(bekImpairment, QDate(2025, 5, 1), "100");
    a.Id = 3;
    TFixedAssetBalanceEvent b = Event(bekReversal, QDate(2025, 4, 1), "40");
    b.Id = 4;
    TFixedAssetBalanceEvent c = Event(bekImpairment, QDate(2025, 4, 1), "10");
    c.Id = 5;
    // The third event belongs to card 8, to tell helpers that filter by card from those that take
    // the list as it is.
    c.AssetId = 8;
    AppendBalanceEvent(events, a);
    AppendBalanceEvent(events, b);
    AppendBalanceEvent(events, c);
    // The result is a position in the list, not an id: event 4 was appended second. A missing id
    // gives -1.
    EXPECT_EQ(BalanceEventIndexOf(events, 4), 1);
    EXPECT_EQ(BalanceEventIndexOf(events, 9), -1);
    EXPECT_EQ(EventsOfAsset(events, 8).size(), 1);
    const TFixedAssetBalanceEvents sorted = SortedBalanceEvents(events);
    EXPECT_EQ(sorted[0].Id, 4); // equal days keep their order
    EXPECT_EQ(sorted[1].Id, 5);
    // The balance is summed over the whole list without looking at the card: 10 of card 8 less 40
    // of card 7 gives -30, and the May event is too late to count. For a single card the list has
    // to go through EventsOfAsset first.
    EXPECT_EQ(ImpairmentBalanceAt(events, QDate(2025, 4, 30)), M("-30"));

    TFixedAssetUnitsList units;
    AppendFixedAssetUnits(units, Units(2025, 4, "1.5"));
    AppendFixedAssetUnits(units, Units(2025, 4, "2"));
    // Month 13 and a zero quantity are entered to show that neither moves the last month with
    // units beyond April.
    AppendFixedAssetUnits(units, Units(2025, 13, "9"));
    AppendFixedAssetUnits(units, Units(2025, 9, "0"));
    EXPECT_EQ(UnitsInMonth(units, 2025, 4), M("3.5"));
    EXPECT_EQ(LastUnitsMonth(units), QDate(2025, 4, 1));
    // An empty list gives an invalid date, which callers must test for before using it as a month.
    EXPECT_FALSE(LastUnitsMonth({}).isValid());
}

TEST(BalancePlan, NeverMoreThan1200Months)
{
    TFixedAssetBalancePlan plan = PlanOf(bmLinear);
    // 0.01% of 12 000 is 1,20 a year or 0,10 a month. The schedule is cut at 1200 entries, with
    // 120,00 written off, which keeps a tiny rate from producing an enormous list.
    plan.Rate = M("0.01"); // 10 000 years
    const TBalancePlanResult r = Calculate(Card("12000", QDate(2025, 3, 10)), plan);
    EXPECT_EQ(r.Entries.size(), 1200);
    EXPECT_FALSE(r.FullyDepreciated);
}
} // namespace vendaro::test
