// Cost accruals without a database: codes and texts, the signs and days of
// the two sides, the text, the share of a period after the year end and the
// checks in their order.
#include "ledger/LedgerTestSupport.h"
#include "ledger/accruals/CostAccrual.h"

#include <gtest/gtest.h>

#include <functional>

namespace vendaro::test {
namespace {

// A valid accrual without a contractor or a period. The tests change single fields of it, so it
// has to pass ValidateCostAccrual as it stands; the first case of ChecksInTheirOrder confirms
// that.
TCostAccrual Deferred()
{
    TCostAccrual a;
    a.CompanyId = 1;
    a.Year = 2025;
    a.Kind = cakDefer;
    a.DocumentNo = U("FV 12/2025");
    a.Description = U("Ubezpieczenie samochodu");
    a.Amount = M("1000");
    return a;
}

TEST(CostAccrualTest, CodesAndTexts)
{
    EXPECT_EQ(CostAccrualKindCode(cakDefer), 1);
    EXPECT_EQ(CostAccrualKindCode(cakBringBack), 2);
    // Codes outside the known ones do not raise: 0 and 3 are read as a deferred cost.
    for (const auto& [code, kind] : std::vector<std::pair<int, TCostAccrualKind>>{
             {1, cakDefer}, {2, cakBringBack}, {0, cakDefer}, {3, cakDefer}})
        EXPECT_EQ(CostAccrualKindOfCode(code), kind) << code;
    EXPECT_EQ(CostAccrualKindText(cakDefer), U("Koszt przeniesiony na następny rok"));
    EXPECT_EQ(CostAccrualKindText(cakBringBack), U("Koszt z następnego roku (przed zeznaniem)"));
    EXPECT_EQ(CostAccrualColumnCode(cacIncidental), 13);
    EXPECT_EQ(CostAccrualColumnCode(cacOther), 15);
    // The same rule for columns: 12 and 0 fall back to column 15, the other expenses.
    for (const auto& [code, column] : std::vector<std::pair<int, TCostAccrualColumn>>{
             {13, cacIncidental}, {14, cacSalaries}, {15, cacOther}, {12, cacOther}, {0, cacOther}})
        EXPECT_EQ(CostAccrualColumnOfCode(code), column) << code;
    EXPECT_EQ(CostAccrualColumnText(cacSalaries), U("kol. 14 - wynagrodzenia"));
    EXPECT_EQ(CostAccrualColumnText(cacIncidental), U("kol. 13 - koszty uboczne zakupu"));
    EXPECT_EQ(CostAccrualColumnText(cacOther), U("kol. 15 - pozostałe wydatki"));
}

TEST(CostAccrualTest, SidesAndText)
{
    TCostAccrual a = Deferred();
    EXPECT_EQ(a.SignAt(0), -1);
    EXPECT_EQ(a.SignAt(1), 1);
    // A side other than 0 is treated as the second one, so 7 gives the same sign as 1.
    EXPECT_EQ(a.SignAt(7), 1);
    EXPECT_EQ(a.DateAt(0), QDate(2025, 12, 31));
    EXPECT_EQ(a.DateAt(1), QDate(2026, 1, 1));
    // Bringing a cost back turns both signs round: it is added on 31 December 2025 and taken off
    // on 1 January 2026. In either kind the two sides cancel out.
    a.Kind = cakBringBack;
    EXPECT_EQ(a.SignAt(0), 1);
    EXPECT_EQ(a.SignAt(1), -1);

    EXPECT_EQ(a.Text(), U("FV 12/2025 - Ubezpieczenie samochodu"));
    // A number made of spaces counts as missing, so the text has no leading dash. The parts are
    // trimmed, and with both empty the text is empty too.
    a.DocumentNo = U("  ");
    EXPECT_EQ(a.Text(), U("Ubezpieczenie samochodu"));
    a.DocumentNo = U(" FV 1 ");
    a.Description.clear();
    EXPECT_EQ(a.Text(), U("FV 1"));
    a.DocumentNo.clear();
    EXPECT_EQ(a.Text(), QString());
}

TEST(CostAccrualTest, PeriodShareAfterYear)
{
    // Amounts are kept as text and parsed in the loop, so the expected grosze are exact.
    struct TCase {
        const char* Amount;
        QDate From;
        QDate To;
        const char* Expected;
    };
    // The share goes by days, both ends included. From 1 October 2024 to 30 September 2025 there
    // are 365 days, 273 of them in 2025: 1200 × 273 / 365 = 897.534, rounded to 897.53. A negative
    // amount gives the same figure with a minus. A missing first day or an end before the start
    // gives 0.
    const std::vector<TCase> cases = {
        {"1200", QDate(2024, 10, 1), QDate(2025, 9, 30), "897.53"},
        {"-1200", QDate(2024, 10, 1), QDate(2025, 9, 30), "-897.53"},
        {"1200", QDate(2025, 1, 1), QDate(2025, 12, 31), "1200"}, // wholly after
        {"1200", QDate(2024, 1, 1), QDate(2024, 12, 31), "0"},    // wholly before
        {"1200", QDate(), QDate(2025, 1, 1), "0"},
        {"1200", QDate(2025, 2, 1), QDate(2025, 1, 1), "0"},
        // Two days, one after: 0.01 × 1 / 2 = 0.005 -> 0.01.
        {"0.01", QDate(2024, 12, 31), QDate(2025, 1, 1), "0.01"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PeriodShareAfterYear(M(c.Amount), c.From, c.To, 2024), M(c.Expected))
            << c.Amount << ' ' << c.From.toString(Qt::ISODate).toStdString();
}

TEST(CostAccrualTest, ChecksInTheirOrder)
{
    using TChange = std::function<void(TCostAccrual&)>;
    // A valid period around the end of 2025, the year of Deferred(). The cases that use it call it
    // first and then spoil one thing; it is declared before the table because those lambdas hold a
    // reference to it.
    const auto period = [](TCostAccrual& a) {
        a.PeriodFrom = QDate(2025, 10, 1);
        a.PeriodTo = QDate(2026, 9, 30);
        a.PeriodAmount = M("1200");
    };
    // An empty text means the accrual is accepted. The limits are tried from both sides: years
    // 2000 and 2100 pass, 1999 and 2101 do not; 200 characters of description pass even with a
    // space at each end, 201 do not; a period amount equal to the accrued 1000 passes, 999.99 does
    // not. A period ending on 30 September 2025 also misses the year end, but the reversed days
    // are reported first.
    const std::vector<std::pair<TChange, const char*>> cases = {
        {[](TCostAccrual&) {}, ""},
        {[](TCostAccrual& a) { a.Year = 1999; }, "Podaj rok rozliczenia."},
        {[](TCostAccrual& a) { a.Year = 2101; }, "Podaj rok rozliczenia."},
        {[](TCostAccrual& a) { a.Year = 2100; }, ""},
        {[](TCostAccrual& a) { a.Year = 2000; }, ""},
        {[](TCostAccrual& a) { a.Description = U("   "); },
         "Podaj opis kosztu (czego dotyczy i dlaczego należy do innego roku)."},
        {[](TCostAccrual& a) { a.Description = QString(201, u'x'); }, "Opis może mieć najwyżej 200 znaków."},
        {[](TCostAccrual& a) { a.Description = U(" ") + QString(200, u'x') + U(" "); }, ""},
        {[](TCostAccrual& a) { a.DocumentNo = QString(101, u'x'); }, "Numer dowodu może mieć najwyżej 100 znaków."},
        {[](TCostAccrual& a) { a.Contractor = QString(201, u'x'); }, "Kontrahent może mieć najwyżej 200 znaków."},
        {[](TCostAccrual& a) { a.Amount = Money(); }, "Podaj kwotę rozliczenia większą od zera."},
        {[](TCostAccrual& a) { a.PeriodFrom = QDate(2025, 10, 1); }, "Podaj oba dni okresu kosztu albo żadnego."},
        {[](TCostAccrual& a) { a.PeriodTo = QDate(2026, 1, 1); }, "Podaj oba dni okresu kosztu albo żadnego."},
        {period, ""},
        {[&](TCostAccrual& a) { period(a); a.Kind = cakBringBack; },
         "Okres kosztu podaje się tylko dla kosztu przenoszonego na następny rok (art. 22 ust. 5c)."},
        {[&](TCostAccrual& a) { period(a); a.PeriodTo = QDate(2025, 9, 30); },
         "Koniec okresu kosztu jest przed jego początkiem."},
        {[&](TCostAccrual& a) { period(a); a.PeriodFrom = QDate(2026, 1, 1); },
         "Okres kosztu musi obejmować koniec roku 2025 (część w 2025, część później)."},
        {[&](TCostAccrual& a) { period(a); a.PeriodTo = QDate(2025, 12, 31); },
         "Okres kosztu musi obejmować koniec roku 2025 (część w 2025, część później)."},
        {[&](TCostAccrual& a) { period(a); a.PeriodAmount = Money(); }, "Podaj kwotę kosztu za cały okres."},
        {[&](TCostAccrual& a) { period(a); a.PeriodAmount = M("999.99"); },
         "Kwota rozliczenia nie może przekraczać kwoty kosztu za cały okres."},
        {[&](TCostAccrual& a) { period(a); a.PeriodAmount = M("1000"); }, ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // A fresh accrual per case, so one change does not carry over into the next.
        TCostAccrual a = Deferred();
        cases[i].first(a);
        EXPECT_EQ(ValidateCostAccrual(a), U(cases[i].second)) << "case " << i;
    }
}

} // namespace
} // namespace vendaro::test
