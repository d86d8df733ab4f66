// The advance computation, case by case, each with its explanation lines
// compared to the letter.
#include "tax/pit/PitAdvanceCompute.h"
#include "tax/pit/PitTexts.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vendaro::test {

namespace {

// Texts go through UTF-8 because the expected lines contain Polish letters, which a Latin-1
// conversion would garble.
QString S(const char* text) { return QString::fromUtf8(text); }
// Amounts are plain digits with a dot, unlike the comma and grouped thousands of the explanation
// lines.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// Has to agree with the scale of TPitRates::Defaults2026(), as it is built into the expected lines
// of the scale and of the simplified advances.
const char* kScaleText = "12% do 120 000,00 zł, ponad - 32%";

// The common start of the inputs: the whole year 2026 with the default rates. Whatever a case does
// not set keeps its initial value, and the expected lines count on those amounts being 0.
TPitAdvanceInput Base2026(TTaxForm form)
{
    TPitAdvanceInput in;
    in.TaxForm = form;
    in.AdvancePeriod = apMonthly;
    in.Year = 2026;
    in.PeriodMonth = 12;
    in.Rates = TPitRates::Defaults2026();
    return in;
}

// Amounts are those from 1 January to the end of the period. Without social contributions the
// result has no line about them, so cases using the default expect none.
TPitAdvanceInput Scale(const char* revenue, const char* costs, const char* social = "0")
{
    TPitAdvanceInput in = Base2026(tfScale);
    in.Revenue = M(revenue);
    in.Costs = M(costs);
    in.SocialPaid = M(social);
    return in;
}

// The year of the return decides the outcome: for 2026 it is 2024 or else 2023, and 0 stands for
// no return entered. HealthPaid is left out of the ignored amounts below, because it does lower
// linear simplified advances.
TPitAdvanceInput Simplified(TTaxForm form, const char* income, int returnYear, int month)
{
    TPitAdvanceInput in = Base2026(form);
    in.AdvancePeriod = apSimplified;
    in.SimplifiedIncome = M(income);
    in.SimplifiedIncomeYear = returnYear;
    in.PeriodMonth = month;
    // None of these count for simplified advances.
    in.Revenue = M("999999");
    in.SocialPaid = M("5000");
    in.LossDeduction = M("1000");
    return in;
}

// Takes amounts already formatted, so that a mistake of the formatter cannot hide in the
// expectation. The flag chooses the wording for an owner whose settings leave out the tax-reducing
// amount.
QString ScaleLine(const char* base, const char* tax, bool withReduction = true)
{
    return S("Podstawa ") + S(base) + S(" zł, podatek według skali (") + S(kScaleText) + S("; ")
           + (withReduction ? S("kwota zmniejszająca 3 600,00 zł") : S("bez kwoty zmniejszającej (ustawienia PIT)"))
           + S("): ") + S(tax) + S(" zł");
}

QString AdvancesLine(const char* previous, const char* advance)
{
    return S("Zaliczki należne za poprzednie okresy: ") + S(previous) + S(" zł; zaliczka za okres: ") + S(advance)
           + S(" zł");
}

// One case with its input and every expected figure. A computation that is refused has a text in
// Unsupported, no Lines and all amounts 0; one that succeeds has Lines and an empty Unsupported.
// The entries are filled by position, so a new field must keep this order in every case.
struct TCase {
    const char* Name;
    std::function<TPitAdvanceInput()> Input;
    const char* Income;
    const char* Social;
    const char* Health;
    const char* Loss;
    const char* Base;
    const char* Tax;
    const char* Advance;
    QStringList Lines;
    QString Unsupported;
};

// Closes the explanation of a simplified advance that was computed, after the line with the
// advances.
const QString kYearNote =
    S("Dochód bieżącego roku nie zmienia zaliczek uproszczonych - podatek rozlicza się w zeznaniu rocznym.");

std::vector<TCase> Cases()
{
    std::vector<TCase> c;
    // The amounts of the input are ignored and every figure is 0. PreviousAdvances is the
    // exception: the test expects it back unchanged even from a refused computation.
    c.push_back({"tax card: no advance, previous advances kept",
                 [] {
                     TPitAdvanceInput in = Scale("100000", "40000", "10000");
                     in.TaxForm = tfTaxCard;
                     in.PreviousAdvances = M("123.45");
                     return in;
                 },
                 "0", "0", "0", "0", "0", "0", "0", {},
                 S("Karta podatkowa - podatek w stałej kwocie z decyzji urzędu, bez zaliczek.")});
    // The base case for the scale: 60 000 − 10 000 = 50 000, × 12 % = 6 000, less 3 600 = 2 400.
    c.push_back({"scale with the tax-reducing amount",
                 [] { return Scale("100000", "40000", "10000"); },
                 "60000", "10000", "0", "0", "50000", "2400", "2400",
                 {S("Przychód 100 000,00 zł - koszty 40 000,00 zł = dochód 60 000,00 zł"),
                  S("Składki społeczne zapłacone od 1 stycznia: 10 000,00 zł (odliczono 10 000,00 zł)"),
                  ScaleLine("50 000,00", "2 400,00"), AdvancesLine("0,00", "2 400,00")},
                 {}});
    // Same input, but the 3 600 is not taken off, so the full 6 000 remains.
    c.push_back({"scale without the tax-reducing amount",
                 [] {
                     TPitAdvanceInput in = Scale("100000", "40000", "10000");
                     in.WithoutTaxReduction = true;
                     return in;
                 },
                 "60000", "10000", "0", "0", "50000", "6000", "6000",
                 {S("Przychód 100 000,00 zł - koszty 40 000,00 zł = dochód 60 000,00 zł"),
                  S("Składki społeczne zapłacone od 1 stycznia: 10 000,00 zł (odliczono 10 000,00 zł)"),
                  ScaleLine("50 000,00", "6 000,00", false), AdvancesLine("0,00", "6 000,00")},
                 {}});
    // Contributions already in the costs must not lower the income a second time: 60 000 × 12 % =
    // 7 200, less 3 600 = 3 600. A line explains why nothing was deducted.
    c.push_back({"scale, social contributions booked as costs",
                 [] {
                     TPitAdvanceInput in = Scale("100000", "40000", "10000");
                     in.SocialContributions = scmAsCost;
                     return in;
                 },
                 "60000", "0", "0", "0", "60000", "3600", "3600",
                 {S("Przychód 100 000,00 zł - koszty 40 000,00 zł = dochód 60 000,00 zł"),
                  S("Składki społeczne w kosztach (KPiR kol. 15) - bez odliczenia od dochodu"),
                  ScaleLine("60 000,00", "3 600,00"), AdvancesLine("0,00", "3 600,00")},
                 {}});
    // Fixes what enters where. Income is the business alone, 60 000 + 5 000 of IP income; the
    // other 20 000 joins only in the base. 85 000 − 12 000 − 1 000 − 500 − 300 = 71 200, × 12 % =
    // 8 544, less 3 600 = 4 944.
    c.push_back({"scale with other sources, IP income and every deduction",
                 [] {
                     TPitAdvanceInput in = Scale("100000", "40000", "10000");
                     in.IpIncomeAdjustment = M("5000");
                     in.OtherIncome = M("20000");
                     in.OtherSocial = M("2000");
                     in.LossDeduction = M("1000");
                     in.OtherDeductions = M("500");
                     in.ResearchDeduction = M("300");
                     return in;
                 },
                 "65000", "12000", "0", "1000", "71200", "4944", "4944",
                 {S("Przychód 100 000,00 zł - koszty 40 000,00 zł (bez kwalifikowanych praw IP) + dochód z praw IP "
                    "niepodlegający stawce 5% 5 000,00 zł = dochód 65 000,00 zł"),
                  S("Inne źródła przychodów (PIT-36 część E): dochód 20 000,00 zł, składki społeczne pobrane przez "
                    "płatników 2 000,00 zł"),
                  S("Składki społeczne zapłacone od 1 stycznia: 10 000,00 zł, pobrane przez płatników: 2 000,00 zł "
                    "(odliczono 12 000,00 zł)"),
                  S("Strata z lat ubiegłych: 1 000,00 zł (odliczono 1 000,00 zł)"),
                  S("Inne odliczenia: 500,00 zł (odliczono 500,00 zł)"),
                  S("Ulga B+R (art. 26e): 300,00 zł (odliczono 300,00 zł)"), ScaleLine("71 200,00", "4 944,00"),
                  AdvancesLine("0,00", "4 944,00")},
                 {}});
    // Booking as costs concerns the owner's own 700 only; the 1 000 withheld by payers is still
    // deducted. The base of 9 000 gives 1 080, which is below the reduction, so the tax stops at
    // 0.
    c.push_back({"scale, only contributions withheld by payers, own ones as costs",
                 [] {
                     TPitAdvanceInput in = Scale("0", "0", "700");
                     in.SocialContributions = scmAsCost;
                     in.OtherIncome = M("10000");
                     in.OtherSocial = M("1000");
                     return in;
                 },
                 "0", "1000", "0", "0", "9000", "0", "0",
                 {S("Przychód 0,00 zł - koszty 0,00 zł = dochód 0,00 zł"),
                  S("Inne źródła przychodów (PIT-36 część E): dochód 10 000,00 zł, składki społeczne pobrane przez "
                    "płatników 1 000,00 zł"),
                  S("Składki społeczne pobrane przez płatników: 1 000,00 zł (odliczono 1 000,00 zł)"),
                  S("Składki społeczne w kosztach (KPiR kol. 15) - bez odliczenia od dochodu"),
                  ScaleLine("9 000,00", "0,00"), AdvancesLine("0,00", "0,00")},
                 {}});
    // Only 14 100 of the 20 000 paid may be deducted: 185 900 × 19 % = 35 321. The other sources
    // leave neither an amount nor a line.
    c.push_back({"linear, health contribution up to the yearly limit",
                 [] {
                     TPitAdvanceInput in = Base2026(tfLinear);
                     in.Revenue = M("200000");
                     in.HealthPaid = M("20000");
                     in.OtherIncome = M("5000"); // other sources never count for the linear tax
                     in.OtherSocial = M("100");
                     return in;
                 },
                 "200000", "0", "14100", "0", "185900", "35321", "35321",
                 {S("Przychód 200 000,00 zł - koszty 0,00 zł = dochód 200 000,00 zł"),
                  S("Składka zdrowotna zapłacona 20 000,00 zł, limit roczny 14 100,00 zł - odliczono 14 100,00 zł"),
                  S("Podstawa 185 900,00 zł × 19% = podatek 35 321,00 zł"), AdvancesLine("0,00", "35 321,00")},
                 {}});
    // The deduction is cut to the 20 000 of income, so the base ends at 0 and not below it. The
    // line shows both the available and the deducted loss.
    c.push_back({"loss larger than the business income",
                 [] {
                     TPitAdvanceInput in = Scale("20000", "0");
                     in.LossDeduction = M("50000");
                     return in;
                 },
                 "20000", "0", "0", "20000", "0", "0", "0",
                 {S("Przychód 20 000,00 zł - koszty 0,00 zł = dochód 20 000,00 zł"),
                  S("Strata z lat ubiegłych: 50 000,00 zł (odliczono 20 000,00 zł)"), ScaleLine("0,00", "0,00"),
                  AdvancesLine("0,00", "0,00")},
                 {}});
    // With no positive business income nothing of the old loss can be used. This year's negative
    // result does not reduce the other income either: the base is the full 40 000, × 12 % = 4 800,
    // less 3 600 = 1 200.
    c.push_back({"loss against a negative business income, never against other sources",
                 [] {
                     TPitAdvanceInput in = Scale("10000", "30000");
                     in.LossDeduction = M("50000");
                     in.OtherIncome = M("40000");
                     return in;
                 },
                 "-20000", "0", "0", "0", "40000", "1200", "1200",
                 {S("Przychód 10 000,00 zł - koszty 30 000,00 zł = dochód -20 000,00 zł"),
                  S("Inne źródła przychodów (PIT-36 część E): dochód 40 000,00 zł, składki społeczne pobrane przez "
                    "płatników 0,00 zł"),
                  S("Strata z lat ubiegłych: 50 000,00 zł (odliczono 0,00 zł)"), ScaleLine("40 000,00", "1 200,00"),
                  AdvancesLine("0,00", "1 200,00")},
                 {}});
    // The base is rounded to whole złoty before the rate is applied, while Income keeps its
    // grosze.
    c.push_back({"base 50 000,49 rounds down",
                 [] { return Scale("50000.49", "0"); },
                 "50000.49", "0", "0", "0", "50000", "2400", "2400",
                 {S("Przychód 50 000,49 zł - koszty 0,00 zł = dochód 50 000,49 zł"), ScaleLine("50 000,00", "2 400,00"),
                  AdvancesLine("0,00", "2 400,00")},
                 {}});
    // Half a złoty goes up. The tax is then rounded as well: 50 001 × 12 % − 3 600 = 2 400.12,
    // which is 2 400 again, so only the base tells the two cases apart.
    c.push_back({"base 50 000,50 rounds up",
                 [] { return Scale("50000.50", "0"); },
                 "50000.5", "0", "0", "0", "50001", "2400", "2400",
                 {S("Przychód 50 000,50 zł - koszty 0,00 zł = dochód 50 000,50 zł"), ScaleLine("50 001,00", "2 400,00"),
                  AdvancesLine("0,00", "2 400,00")},
                 {}});
    // The 1 000 is shared by revenue, 600 to the 60 000 and 400 to the 40 000. Then 59 400 × 8.5 %
    // = 5 049 and 39 600 × 3 % = 1 188 make 6 237. The lines run from the highest rate down,
    // although 3 % was added first.
    c.push_back({"lump sum, deductions spread over the rates",
                 [] {
                     TPitAdvanceInput in = Base2026(tfLumpSum);
                     AddRateAmount(in.RevenueByRate, M("3"), M("40000"));
                     AddRateAmount(in.RevenueByRate, M("8.5"), M("60000"));
                     in.SocialPaid = M("1000");
                     in.SocialContributions = scmAsCost; // the lump sum deducts them all the same
                     return in;
                 },
                 "100000", "1000", "0", "0", "99000", "6237", "6237",
                 {S("Przychód od 1 stycznia: 100 000,00 zł"),
                  S("Odliczenia: składki społeczne 1 000,00 zł, 50% składki zdrowotnej 0,00 zł, strata 0,00 zł"),
                  S("Stawka 8,5%: przychód 60 000,00 zł - odliczenia 600,00 zł = podstawa 59 400,00 zł, ryczałt "
                    "5 049,00 zł"),
                  S("Stawka 3%: przychód 40 000,00 zł - odliczenia 400,00 zł = podstawa 39 600,00 zł, ryczałt "
                    "1 188,00 zł"),
                  S("Ryczałt od początku roku: 6 237,00 zł"), AdvancesLine("0,00", "6 237,00")},
                 {}});
    // Half of 1 000.01 is 500.005, rounded up to 500.01. With the other 10 the base is 9 489.99,
    // rounded to 9 490, and the tax of 806.65 becomes 807 only in the total. The part about other
    // deductions appears in the line only when there are some.
    c.push_back({"lump sum, half of the health contribution to the grosz",
                 [] {
                     TPitAdvanceInput in = Base2026(tfLumpSum);
                     AddRateAmount(in.RevenueByRate, M("8.5"), M("10000"));
                     in.HealthPaid = M("1000.01");
                     in.OtherDeductions = M("10");
                     return in;
                 },
                 "10000", "0", "500.01", "0", "9490", "807", "807",
                 {S("Przychód od 1 stycznia: 10 000,00 zł"),
                  S("Odliczenia: składki społeczne 0,00 zł, 50% składki zdrowotnej 500,01 zł, strata 0,00 zł, inne "
                    "10,00 zł"),
                  S("Stawka 8,5%: przychód 10 000,00 zł - odliczenia 510,01 zł = podstawa 9 490,00 zł, ryczałt "
                    "806,65 zł"),
                  S("Ryczałt od początku roku: 807,00 zł"), AdvancesLine("0,00", "807,00")},
                 {}});
    // With a total of 0 there is no proportion to share the deductions by, so the 50 is not
    // deducted at all. The negative rate counts as a base of 0 instead of offsetting the other:
    // 100 × 8.5 % = 8.50, rounded to 9.
    c.push_back({"lump sum, revenue of both signs adding up to 0",
                 [] {
                     TPitAdvanceInput in = Base2026(tfLumpSum);
                     AddRateAmount(in.RevenueByRate, M("3"), M("-100"));
                     AddRateAmount(in.RevenueByRate, M("8.5"), M("100"));
                     in.SocialPaid = M("50");
                     return in;
                 },
                 "0", "0", "0", "0", "100", "9", "9",
                 {S("Przychód od 1 stycznia: 0,00 zł"),
                  S("Odliczenia: składki społeczne 0,00 zł, 50% składki zdrowotnej 0,00 zł, strata 0,00 zł"),
                  S("Stawka 8,5%: przychód 100,00 zł - odliczenia 0,00 zł = podstawa 100,00 zł, ryczałt 8,50 zł"),
                  S("Stawka 3%: przychód -100,00 zł - odliczenia 0,00 zł = podstawa 0,00 zł, ryczałt 0,00 zł"),
                  S("Ryczałt od początku roku: 9,00 zł"), AdvancesLine("0,00", "9,00")},
                 {}});
    // Tax keeps the 2 400 due since January; only the advance is held at 0, as 2 400 − 3 000 would
    // be negative.
    c.push_back({"a tax below the previous advances gives 0",
                 [] {
                     TPitAdvanceInput in = Scale("100000", "40000", "10000");
                     in.PreviousAdvances = M("3000");
                     return in;
                 },
                 "60000", "10000", "0", "0", "50000", "2400", "0",
                 {S("Przychód 100 000,00 zł - koszty 40 000,00 zł = dochód 60 000,00 zł"),
                  S("Składki społeczne zapłacone od 1 stycznia: 10 000,00 zł (odliczono 10 000,00 zł)"),
                  ScaleLine("50 000,00", "2 400,00"), AdvancesLine("3 000,00", "0,00")},
                 {}});
    // The income has to exceed the threshold, so exactly 30 000 is refused. As the return is the
    // later of the two possible ones, the text still points to 2023.
    c.push_back({"simplified, income at the threshold, return of two years back",
                 [] { return Simplified(tfScale, "30000", 2024, 5); },
                 "0", "0", "0", "0", "0", "0", "0", {},
                 S("Zaliczki uproszczone: dochód z zeznania za 2024 (30 000,00 zł) nie przekracza 30 000,00 zł. Wpisz "
                   "w ustawieniach PIT dochód z zeznania za 2023; gdy i on nie przekracza tej kwoty, zaliczki "
                   "uproszczone nie przysługują.")});
    // 2023 is the last year that may be used, so the text gives a final refusal and asks for no
    // other return.
    c.push_back({"simplified, income at the threshold, return of three years back",
                 [] { return Simplified(tfLinear, "30000", 2023, 5); },
                 "0", "0", "0", "0", "0", "0", "0", {},
                 S("Zaliczki uproszczone: dochód z zeznania za 2023 (30 000,00 zł) nie przekracza 30 000,00 zł. "
                   "Zaliczki uproszczone nie przysługują.")});
    // A year of 0 means no return, even though an income is filled in. The text names both years
    // that would do.
    c.push_back({"simplified without a return",
                 [] { return Simplified(tfScale, "100000", 0, 5); },
                 "0", "0", "0", "0", "0", "0", "0", {},
                 S("Zaliczki uproszczone: w ustawieniach PIT właściciela brak dochodu z zeznania za 2024 (albo "
                   "2023) - uzupełnij go.")});
    // The form is refused even with an income and a year that would pass the other checks.
    c.push_back({"simplified for a lump sum",
                 [] { return Simplified(tfLumpSum, "100000", 2024, 5); },
                 "0", "0", "0", "0", "0", "0", "0", {},
                 S("Zaliczki uproszczone przysługują tylko przy skali podatkowej lub podatku liniowym.")});
    // 100 000 × 12 % − 3 600 = 8 400 for the year, 700 a month. Tax is the sum for five months, 3
    // 500, and after 2 800 due earlier the advance is 700. The 999 999 of current revenue has no
    // effect.
    c.push_back({"simplified, scale, month 5",
                 [] {
                     TPitAdvanceInput in = Simplified(tfScale, "100000", 2024, 5);
                     in.PreviousAdvances = M("2800");
                     return in;
                 },
                 "100000", "0", "0", "0", "100000", "3500", "700",
                 {S("Zaliczki uproszczone: dochód z działalności z zeznania za 2024: 100 000,00 zł, podatek według "
                    "skali 2026 (")
                      + S(kScaleText) + S("; kwota zmniejszająca 3 600,00 zł): 8 400,00 zł"),
                  S("Zaliczka miesięczna 1/12: 700,00 zł; za 5 mies. od 1 stycznia: 3 500,00 zł"),
                  AdvancesLine("2 800,00", "700,00"), kYearNote},
                 {}});
    // The month is rounded before it is multiplied: 19 000 / 12 = 1 583.33, so 1 583 × 3 = 4 749
    // and not 4 750. The health contribution lowers the advances rather than the base: 3 000 × 19
    // % = 570 leaves 4 179, while the base stays 100 000.
    c.push_back({"simplified, linear, month 3, health contribution lowers the advances",
                 [] {
                     TPitAdvanceInput in = Simplified(tfLinear, "100000", 2024, 3);
                     in.HealthPaid = M("3000");
                     return in;
                 },
                 "100000", "0", "3000", "0", "100000", "4179", "4179",
                 {S("Zaliczki uproszczone: dochód z działalności z zeznania za 2024: 100 000,00 zł × 19% = 19 000,00 zł"),
                  S("Zaliczka miesięczna 1/12: 1 583,00 zł; za 3 mies. od 1 stycznia: 4 749,00 zł"),
                  S("Składka zdrowotna zapłacona od 1 stycznia 3 000,00 zł (limit roczny 14 100,00 zł) × 19% - "
                    "zmniejszenie zaliczek 570,00 zł"),
                  AdvancesLine("0,00", "4 179,00"), kYearNote},
                 {}});
    return c;
}

} // namespace

TEST(PitAdvanceCompute, CasesWithTheirLines)
{
    for (const TCase& c : Cases()) {
        // Puts the name of the case into each failure message, since the checks below are the same
        // lines for every case.
        SCOPED_TRACE(c.Name);
        const TPitAdvanceInput in = c.Input();
        const TPitAdvanceResult r = ComputePitAdvance(in);
        EXPECT_EQ(r.Unsupported, c.Unsupported);
        // Compared with the input and not with a field of the case, so it holds for refused
        // computations too.
        EXPECT_EQ(r.PreviousAdvances, in.PreviousAdvances);
        EXPECT_EQ(r.Income, M(c.Income));
        EXPECT_EQ(r.SocialDeduction, M(c.Social));
        EXPECT_EQ(r.HealthDeduction, M(c.Health));
        EXPECT_EQ(r.LossDeduction, M(c.Loss));
        EXPECT_EQ(r.Base, M(c.Base));
        EXPECT_EQ(r.Tax, M(c.Tax));
        EXPECT_EQ(r.Advance, M(c.Advance));
        // Compares the lists as a whole: an extra line or a changed order fails as much as a
        // changed letter.
        EXPECT_EQ(r.Lines, c.Lines);
    }
}

// A second call with the same input must not be affected by the first, for instance by lines
// gathered in something that outlives the call.
TEST(PitAdvanceCompute, ComputationIsPure)
{
    const TPitAdvanceInput in = Scale("100000", "40000", "10000");
    const TPitAdvanceResult a = ComputePitAdvance(in);
    const TPitAdvanceResult b = ComputePitAdvance(in);
    EXPECT_EQ(a.Lines, b.Lines);
    EXPECT_EQ(a.Tax, b.Tax);
}

TEST(PitAdvanceCompute, ScaleTaxAndReduction)
{
    const TPitRates rates = TPitRates::Defaults2026();
    // 50 000 × 12 % = 6 000, less 3 600.
    EXPECT_EQ(ScaleTaxAfterReduction(M("50000"), rates), M("2400"));
    EXPECT_EQ(ScaleTaxAfterReduction(M("20000"), rates), M("0"));   // never below 0
    EXPECT_EQ(ScaleTaxAfterReduction(M("-5000"), rates), M("0"));
    EXPECT_EQ(ScaleTaxAfterReduction(M("130000"), rates), M("14000")); // 14 400 + 3 200 - 3 600
    // 30 000.01 × 12 % = 3 600.0012. The rounding is left to the caller, so the small rest after
    // the reduction must survive.
    EXPECT_EQ(ScaleTaxAfterReduction(M("30000.01"), rates), M("0.0012")); // not rounded to złoty

    TPitAdvanceInput in = Base2026(tfScale);
    in.WithoutTaxReduction = true;
    // Leaving out the reduction works by setting it to 0 in the rates handed to the computation;
    // the text has to follow the same condition.
    EXPECT_EQ(EffectiveRates(in).TaxReduction, M("0"));
    EXPECT_EQ(TaxReductionText(in), S("bez kwoty zmniejszającej (ustawienia PIT)"));
    in.TaxForm = tfLinear; // the setting belongs to the scale only
    // The flag is still set on this input, but under the linear tax the rates come back with their
    // full 3 600.
    EXPECT_EQ(EffectiveRates(in).TaxReduction, M("3600"));
    EXPECT_EQ(TaxReductionText(in), S("kwota zmniejszająca 3 600,00 zł"));
}

// The threshold is the income at which the first rate just uses up the reduction: 3 600 / 12 % =
// 30 000. It therefore follows the rates and is no fixed amount.
TEST(PitAdvanceCompute, SimplifiedThreshold)
{
    TPitRates rates = TPitRates::Defaults2026();
    EXPECT_EQ(SimplifiedAdvanceThreshold(rates), M("30000"));
    // A scale with other figures: 525.12 / 17 % is cut to the grosz. Make takes one rate more than
    // limits, as the last rate is open upwards.
    rates.Scale = TTaxScale::Make({M("17"), M("32")}, {M("85528")});
    rates.TaxReduction = M("525.12");
    EXPECT_EQ(SimplifiedAdvanceThreshold(rates), M("3088.94")); // 3 088,9411…
    rates.Scale = TTaxScale();
    // An empty scale has no first rate to divide by, and the answer is 0.
    EXPECT_EQ(SimplifiedAdvanceThreshold(rates), M("0"));
}

TEST(PitAdvanceCompute, Texts)
{
    EXPECT_EQ(FormatPitMoney(M("1234.5")), S("1 234,50 zł"));
    EXPECT_EQ(FormatPitMoney(M("-20")), S("-20,00 zł"));
    EXPECT_EQ(FormatPitPercent(M("19")), S("19%"));
    // A decimal comma and no trailing zeros, so 19 has no decimals and 8.5 has one.
    EXPECT_EQ(FormatPitPercent(M("8.5")), S("8,5%"));
    EXPECT_EQ(TaxScaleText(DefaultTaxScale()), S(kScaleText));
    // An empty scale still gives a readable text, and a single rate is written without any limit.
    EXPECT_EQ(TaxScaleText(TTaxScale()), S("brak skali podatkowej"));
    EXPECT_EQ(TaxScaleText(TTaxScale::Make({M("12.5")}, {})), S("12,5%"));
    EXPECT_EQ(TaxScaleText(TTaxScale::Make({M("10"), M("20"), M("30")}, {M("1000"), M("2000")})),
              S("10% do 1 000,00 zł, 20% do 2 000,00 zł, ponad - 30%"));
}

// Halves go away from zero for both signs, so -10.50 becomes -11 and not -10. A correction thus
// rounds to the same size as the amount it reverses.
TEST(PitAdvanceCompute, Rounding)
{
    EXPECT_EQ(RoundToZloty(M("10.50")), M("11"));
    EXPECT_EQ(RoundToZloty(M("-10.50")), M("-11"));
    EXPECT_EQ(RoundToZloty(M("10.4999")), M("10"));
    EXPECT_EQ(RoundToGrosz(M("500.005")), M("500.01"));
    EXPECT_EQ(RoundToGrosz(M("-500.005")), M("-500.01"));
}

TEST(PitAdvanceCompute, PeriodMonthsAndCumulativeAmounts)
{
    EXPECT_EQ(PeriodMonths(apQuarterly), (QList<int>{3, 6, 9, 12}));
    EXPECT_EQ(PeriodMonths(apMonthly), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // Simplified advances are due monthly, so they share the list of months.
    EXPECT_EQ(PeriodMonths(apSimplified), PeriodMonths(apMonthly));
    // Turns running totals into amounts per period, measured from the highest total so far. After
    // 250 the drop to 200 gives 0 and no negative amount, and 300 then adds 50, not 100. The parts
    // still sum up to 300.
    EXPECT_EQ(CumulativeToPeriods({M("100"), M("250"), M("200"), M("300")}),
              (QList<Money>{M("100"), M("150"), M("0"), M("50")}));
    EXPECT_TRUE(CumulativeToPeriods({}).isEmpty());
}

} // namespace vendaro::test
