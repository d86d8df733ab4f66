// The loss of an owner and its deductions: the checks in their order, with the
// exact messages, and the sums the annual settlement takes.
#include "masterdata/taxsettings/TaxLoss.h"

#include <gtest/gtest.h>
#include <functional>

namespace vendaro {
namespace {

// Amounts are given as text, so digits below the grosz, as in 10.0199, reach Money unchanged by
// any floating-point literal.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
// The expected messages hold Polish letters, each more than one byte in UTF-8; reading them as
// Latin-1 would split them and no comparison would match.
QString U(const char* text) { return QString::fromUtf8(text); }

// Leaves Id and Notes at their defaults. A case that needs notes sets them on the finished loss,
// as the one with 201 characters does.
TTaxLossDeduction Deduction(int year, const char* amount, bool oneOff = false)
{
    TTaxLossDeduction d;
    d.Year = year;
    d.Amount = M(amount);
    d.OneOff = oneOff;
    return d;
}

// The defaults make a loss that passes validation by itself, so a case changes just the value it
// is about and the message can come from nothing else.
TTaxLoss Loss(int year = 2023, const char* amount = "10000", TTaxLossDeductionArray deductions = {})
{
    TTaxLoss loss;
    loss.CompanyId = 1;
    loss.OwnerId = 7;
    loss.LossYear = year;
    loss.Amount = M(amount);
    loss.Deductions = std::move(deductions);
    return loss;
}

struct TCase {
    const char* Name;
    // A function and not a ready loss, so a row can alter fields the Loss helper has no argument
    // for, such as OwnerId or Notes, inside the table itself.
    std::function<TTaxLoss()> Make;
    const char* Message; // empty: valid
};

// ValidateTaxLoss gives back one message, so rows with two faults fix the order of the checks.
// Owner 0 with year 1999 reports the owner, and the pair of a zero for 2024 and a deduction for
// 2030 reports 2024. Moving a check in the code changes which message such a row gets.
TEST(TaxLoss, ValidationStopsAtTheFirstProblemWithItsMessage)
{
    const TCase cases[] = {
        {"valid: two deductions within the half and the loss", [] { return Loss(2023, "10000", {Deduction(2024, "5000"), Deduction(2026, "3000")}); }, ""},
        {"no owner reported before a bad year", [] { TTaxLoss l = Loss(1999); l.OwnerId = 0; return l; },
         "Wybierz właściciela - stratę odlicza właściciel (wspólnik)."},
        {"year 2000 accepted", [] { return Loss(2000); }, ""},
        {"year 2100 accepted", [] { return Loss(2100); }, ""},
        {"year 1999 refused", [] { return Loss(1999); }, "Rok straty musi mieścić się w zakresie 2000-2100."},
        {"year 2101 refused", [] { return Loss(2101); }, "Rok straty musi mieścić się w zakresie 2000-2100."},
        {"largest amount accepted", [] { return Loss(2023, "999999999999.99"); }, ""},
        {"one grosz more refused", [] { return Loss(2023, "1000000000000.00"); },
         "Podaj wysokość straty (kwota większa od zera)."},
        {"zero refused", [] { return Loss(2023, "0"); }, "Podaj wysokość straty (kwota większa od zera)."},
        {"notes of 200 with blanks accepted", [] { TTaxLoss l = Loss(); l.Notes = QStringLiteral("  ") + QString(200, u'x') + QStringLiteral(" "); return l; }, ""},
        {"notes of 201 refused", [] { TTaxLoss l = Loss(); l.Notes = QString(201, u'x'); return l; },
         "Uwagi mogą mieć najwyżej 200 znaków."},
        {"deduction in the loss year", [] { return Loss(2023, "10000", {Deduction(2023, "100")}); },
         "Stratę z 2023 r. odlicza się w latach 2024-2028 (pięć kolejnych lat - art. 9 ust. 3 ustawy o PIT)."},
        {"deduction after the fifth year", [] { return Loss(2023, "10000", {Deduction(2029, "100")}); },
         "Stratę z 2023 r. odlicza się w latach 2024-2028 (pięć kolejnych lat - art. 9 ust. 3 ustawy o PIT)."},
        {"only the first faulty deduction is reported", [] { return Loss(2023, "10000", {Deduction(2024, "0"), Deduction(2030, "1")}); },
         "Odliczenie za 2024 r. musi być większe od zera."},
        {"a year twice", [] { return Loss(2023, "10000", {Deduction(2025, "100"), Deduction(2025, "100")}); },
         "Odliczenie za 2025 r. jest wpisane dwa razy."},
        {"deduction notes of 201", [] { TTaxLoss l = Loss(2023, "10000", {Deduction(2024, "100")}); l.Deductions[0].Notes = QString(201, u'x'); return l; },
         "Uwagi odliczenia mogą mieć najwyżej 200 znaków."},
        {"half of a loss with an odd grosz passes", [] { return Loss(2023, "100000.01", {Deduction(2024, "50000.00")}); }, ""},
        {"one grosz above the half", [] { return Loss(2023, "100000.01", {Deduction(2024, "50000.01")}); },
         "Odliczenie za 2024 r. (50 000,01 zł) przekracza 50% straty (50 000,00 zł) - art. 9 ust. 3 pkt 1."},
        {"one-off of 5 000 000 from 2019", [] { return Loss(2019, "20000000", {Deduction(2020, "5000000", true)}); }, ""},
        {"one-off above 5 000 000", [] { return Loss(2019, "20000000", {Deduction(2020, "5000000.01", true)}); },
         "Jednorazowe odliczenie nie może przekroczyć 5 000 000 zł."},
        {"one-off of a loss from 2018", [] { return Loss(2018, "20000000", {Deduction(2019, "100", true)}); },
         "Jednorazowe odliczenie do 5 000 000 zł dotyczy strat poniesionych od 2019 r."},
        {"two one-offs", [] { return Loss(2020, "20000000", {Deduction(2021, "100", true), Deduction(2022, "100", true)}); },
         "Jednorazowe odliczenie (do 5 000 000 zł) przysługuje tylko w jednym roku."},
        {"five halves exceed the loss", [] {
             // Every 500 is exactly half of 1 000 and 2021-2025 are the five allowed years, so
             // each deduction passes by itself and only the sum, 2 500, is left to fail.
             return Loss(2020, "1000", {Deduction(2021, "500"), Deduction(2022, "500"), Deduction(2023, "500"),
                                        Deduction(2024, "500"), Deduction(2025, "500")}); },
         "Suma odliczeń (2 500,00 zł) przekracza wysokość straty (1 000,00 zł)."},
    };
    for (const TCase& c : cases) {
        // All rows share one EXPECT line, so the row's name has to come from the trace when one
        // fails.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ValidateTaxLoss(c.Make()), U(c.Message));
    }
}

// The result is rounded down, not to the nearest grosz: 1001.01 / 2 = 500.505 gives 500.50, and
// 0.01 / 2 gives 0. Rounding up would let two halves exceed the loss by a grosz. In 10.0199 the
// digits below the grosz go as well: 10.01 / 2 = 5.005, so 5.00.
TEST(TaxLoss, HalfIsCutToTheGroszAndHalvedDown)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1001.01", "500.50"}, {"0.01", "0"}, {"100000.01", "50000"}, {"10.0199", "5.00"}, {"0.03", "0.01"}};
    for (const auto& [amount, half] : cases) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(TaxLossHalf(M(amount)), M(half));
    }
}

TEST(TaxLoss, SumsOfAYearSortingAndDescription)
{
    // The first loss lists 2024 before 2023, so the sort further down has something to swap. For
    // 2024 the sum is 1000 + 300.50 = 1300.50; the 2000 of 2023 stays out.
    TTaxLossArray losses = {Loss(2022, "10000", {Deduction(2024, "1000"), Deduction(2023, "2000")}),
                            Loss(2023, "10000", {Deduction(2024, "300.50")})};
    EXPECT_EQ(TaxLossDeductionsFor(losses, 2024), M("1300.50"));
    // A year without deductions, and an owner without losses, give zero and no error, so the
    // caller needs no check beforehand.
    EXPECT_EQ(TaxLossDeductionsFor(losses, 2026), Money());
    EXPECT_EQ(TaxLossDeductionsFor({}, 2024), Money());

    // Sorts the array it is given in place; the sums above do not depend on the order.
    TTaxLossDeductionArrayHelper::SortByYear(losses[0].Deductions);
    EXPECT_EQ(losses[0].Deductions[0].Year, 2023);
    EXPECT_EQ(losses[0].Deductions[1].Year, 2024);

    EXPECT_EQ(Loss(2023, "12345.67").Description(), U("strata 2023: 12 345,67 zł"));
}

} // namespace
} // namespace vendaro
