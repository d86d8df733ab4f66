// The reliefs of a year applied to the income and the tax: the limits, the
// order of the kinds, the child relief and every explanation line exactly.
#include "tax/pit/PitRelief.h"

#include <gtest/gtest.h>
#include <functional>

namespace vendaro::test {

namespace {

// The source text is UTF-8, so Polish letters and the low quotes of the expected lines come
// through as single characters. M() reads Latin-1, which is enough for plain amounts such as
// "1112.04".
QString S(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// The year is stored on the entry itself, and Input() sets no year. The 2027 internet cases
// therefore reach the rules of that year through this argument alone. Person defaults to the
// taxpayer, so a spouse's entry has to be asked for explicitly.
TPitRelief Entry(TPitReliefKind kind, const char* amount, TPitReliefPerson person = prpTaxpayer, int year = 2025)
{
    TPitRelief r = NewPitRelief(1, 7, year, kind);
    r.Amount = M(amount);
    r.Person = person;
    return r;
}

// The defaults describe a full claim: twelve months, the whole share to the taxpayer, no
// disability. A case names just what it departs from.
TPitRelief Child(int months = 12, const char* share = "100", bool disabled = false)
{
    // The counter lives as long as the process and is shared by all the cases, so children get
    // distinct ids starting at 101. The exact numbers depend on which tests ran before; compare
    // with the Id of the entry, as ChildLinesAndTheirShares does, and not with a literal.
    static int nextId = 100;
    TPitRelief r = NewPitRelief(1, 7, 2025, prkChild);
    r.Id = ++nextId;
    r.Months = months;
    r.SharePercent = M(share);
    r.ChildDisabled = disabled;
    return r;
}

// Family income, spouse and internet history stay at the defaults of TPitReliefInput; a case that
// needs them sets them afterwards. The base of 100,000 makes the 6% donation pool a round 6,000.
TPitReliefInput Input(TPitReliefArray reliefs, const char* limitBase = "100000", TTaxForm form = tfScale)
{
    TPitReliefInput in;
    in.TaxForm = form;
    in.Reliefs = std::move(reliefs);
    in.LimitBase = M(limitBase);
    return in;
}

// Takes the input by value and returns the changed copy, so it can wrap Input() in one expression.
// Joint is false by default: a married taxpayer may still settle alone, and then the spouse's
// reliefs are skipped. The spouse's own limit base is not set here, see
// JointSettlementOfBothPersons.
TPitReliefInput WithSpouse(TPitReliefInput in, TPitSpouseKind kind, const char* familyIncome, bool joint = false)
{
    in.HasSpouse = true;
    in.SpouseKind = kind;
    in.FamilyIncome = M(familyIncome);
    in.Joint = joint;
    return in;
}

// One row is one complete settlement. IncomeDeductions is compared with the taxpayer's total
// alone, while ChildRelief is compared with the sum over both persons.
struct TApplyCase {
    const char* Name;
    // A function and not a ready input, so that a row can adjust single fields in a lambda. It
    // runs in the loop of the test, which is also when its children draw their ids.
    std::function<TPitReliefInput()> Make;
    QStringList Lines;
    const char* IncomeDeductions;
    const char* ChildRelief;
};

} // namespace

TEST(PitReliefApply, EdgeCasesWithTheirLines)
{
    // One child gives 1,112.04 for twelve months, that is 92.67 a month, and the third gives
    // 2,000.04: 2 × 1,112.04 + 2,000.04 = 4,224.12. A spouse kind of married, single parent or
    // widowed raises the one-child limit from 56,000 to 112,000, but only the married line says
    // that the incomes are taken together. Kinds that the tax form or the missing joint settlement
    // rules out are gathered in one "Pominięto" line ahead of the applied ones.
    const TApplyCase cases[] = {
        {"three children for 12 months at 100%", [] { return Input({Child(), Child(), Child()}); },
         {S("Ulga na dzieci: 4 224,12 zł")}, "0", "4224.12"},
        {"one child over the income limit without a spouse",
         [] {
             // No spouse is set, so the single limit of 56,000 applies. One grosz above it loses
             // the whole relief, while the next row, at exactly 56,000, keeps it: the comparison
             // is strict.
             TPitReliefInput in = Input({Child()});
             in.FamilyIncome = M("56000.01");
             return in;
         },
         {S("Ulga na dzieci: 0,00 zł (wpisano 1 112,04 zł) - jedno dziecko: dochody 56 000,01 zł przekraczają limit "
            "56 000,00 zł")},
         "0", "0"},
        {"one child at the limit itself", [] { TPitReliefInput in = Input({Child()}); in.FamilyIncome = M("56000"); return in; },
         {S("Ulga na dzieci: 1 112,04 zł")}, "0", "1112.04"},
        {"a married spouse doubles the limit", [] { return WithSpouse(Input({Child()}), pskMarried, "112000"); },
         {S("Ulga na dzieci: 1 112,04 zł")}, "0", "1112.04"},
        {"a married spouse over the doubled limit", [] { return WithSpouse(Input({Child()}), pskMarried, "112000.01"); },
         {S("Ulga na dzieci: 0,00 zł (wpisano 1 112,04 zł) - jedno dziecko: dochody 112 000,01 zł (małżonków łącznie) "
            "przekraczają limit 112 000,00 zł")},
         "0", "0"},
        {"a single parent over the doubled limit", [] { return WithSpouse(Input({Child()}), pskSingleParent, "120000"); },
         {S("Ulga na dzieci: 0,00 zł (wpisano 1 112,04 zł) - jedno dziecko: dochody 120 000,00 zł przekraczają limit "
            "112 000,00 zł")},
         "0", "0"},
        {"a widowed spouse over the doubled limit", [] { return WithSpouse(Input({Child()}), pskWidowed, "120000"); },
         {S("Ulga na dzieci: 0,00 zł (wpisano 1 112,04 zł) - jedno dziecko: dochody 120 000,00 zł przekraczają limit "
            "112 000,00 zł")},
         "0", "0"},
        {"a disabled child is never limited",
         [] {
             // The income of 300,000 is far above both the single and the doubled limit, so the
             // full 1,112.04 can only come from the disability flag.
             TPitReliefInput in = Input({Child(12, "100", true)});
             in.FamilyIncome = M("300000");
             return in;
         },
         {S("Ulga na dzieci: 1 112,04 zł")}, "0", "1112.04"},
        {"two children are not limited",
         [] {
             // The second child counts for six months: 1,112.04 + 6 × 92.67 = 1,668.06. The income
             // limit concerns a single child, so 300,000 changes nothing here.
             TPitReliefInput in = Input({Child(), Child(6)});
             in.FamilyIncome = M("300000");
             return in;
         },
         {S("Ulga na dzieci: 1 668,06 zł")}, "0", "1668.06"},
        {"half the child relief to each spouse in a joint settlement",
         [] { return WithSpouse(Input({Child(7, "50")}), pskMarried, "0", true); },
         {S("Ulga na dzieci: 324,35 zł"), S("Ulga na dzieci (małżonek): 324,34 zł")}, "0", "648.69"},
        {"internet above the yearly limit in a first year",
         [] {
             TPitReliefInput in = Input({Entry(prkInternet, "900")});
             // Both preceding years are known and neither is listed as deducted, which makes 2025
             // a first year. The line then carries the yearly limit alone, without the remark
             // about two consecutive years.
             in.InternetHistory[prpTaxpayer].KnownYears = {2023, 2024};
             return in;
         },
         {S("Internet: 760,00 zł (wpisano 900,00 zł) - limit 760,00 zł w roku")}, "760", "0"},
        {"internet above the limit, second year unverified",
         [] {
             TPitReliefInput in = Input({Entry(prkInternet, "900")});
             // A deduction in 2024 makes 2025 the second year, but nothing is recorded as known
             // about the years before. The relief is still granted up to 760.00, and the line adds
             // that the taxpayer has to check the condition.
             in.InternetHistory[prpTaxpayer].DeductedYears = {2024};
             return in;
         },
         {S("Internet: 760,00 zł (wpisano 900,00 zł) - limit 760,00 zł w roku; warunek dwóch kolejnych lat sprawdza "
            "podatnik (art. 26 ust. 6h)")},
         "760", "0"},
        {"donations share the 6% pool",
         [] {
             // The religious donation is entered first on purpose. The expected lines put the
             // public benefit one first, so that one takes 5,000 of the 6,000 pool and the
             // religious one gets the remaining 1,000: the order of kinds decides, not the order
             // of entry.
             TPitRelief religious = Entry(prkDonationReligious, "5000");
             return Input({religious, Entry(prkDonationPublic, "5000")});
         },
         {S("Darowizny na cele pożytku publicznego: 5 000,00 zł"),
          S("Darowizny na cele kultu religijnego: 1 000,00 zł (wpisano 5 000,00 zł) - darowizny i krwiodawstwo razem "
            "do 6% dochodu (6 000,00 zł)")},
         "6000", "0"},
        {"donations of separate acts stay outside the pool",
         [] { return Input({Entry(prkDonationPublic, "7000"), Entry(prkDonationSeparateActs, "7000")}); },
         {S("Darowizny na cele pożytku publicznego: 6 000,00 zł (wpisano 7 000,00 zł) - darowizny i krwiodawstwo "
            "razem do 6% dochodu (6 000,00 zł)"),
          S("Darowizny z odrębnych ustaw: 7 000,00 zł")},
         "13000", "0"},
        {"IKZE above the income", [] { return Input({Entry(prkIkze, "10000")}, "3000.50"); },
         {S("Wpłaty na IKZE: 3 000,50 zł (wpisano 10 000,00 zł) - najwyżej do dochodu")}, "3000.5", "0"},
        {"the income used up in the order of kinds",
         [] { return Input({Entry(prkOtherIncome, "500", prpTaxpayer), Entry(prkIkze, "800")}, "1000"); },
         {S("Wpłaty na IKZE: 800,00 zł"),
          S("Inne odliczenia od dochodu: 200,00 zł (wpisano 500,00 zł) - najwyżej do dochodu")},
         "1000", "0"},
        {"thermo-modernisation above its limit", [] { return Input({Entry(prkThermo, "60000")}); },
         {S("Ulga termomodernizacyjna: 53 000,00 zł (wpisano 60 000,00 zł) - limit 53 000,00 zł łącznie we "
            "wszystkich latach - sprawdź wcześniejsze odliczenia")},
         "53000", "0"},
        {"spouse reliefs without a joint settlement are skipped",
         [] { return WithSpouse(Input({Entry(prkIkze, "1000", prpSpouse)}), pskMarried, "0"); },
         {S("Pominięto (forma „Skala podatkowa (zasady ogólne)”): Wpłaty na IKZE (małżonek - tylko wspólne "
            "rozliczenie)")},
         "0", "0"},
        {"a child relief at the linear tax is skipped",
         [] { return Input({Child(), Entry(prkIkze, "100")}, "100000", tfLinear); },
         {S("Pominięto (forma „Podatek liniowy 19%”): Ulga na dzieci"), S("Wpłaty na IKZE: 100,00 zł")}, "100", "0"},
        {"2027 internet without data is blocked",
         [] { return Input({Entry(prkInternet, "500", prpTaxpayer, 2027)}); },
         {S("Internet: 0,00 zł (wpisano 500,00 zł) - brak oświadczenia o pierwszym odliczeniu za 2026 r. (art. 5 "
            "ustawy z 22.10.2026)")},
         "0", "0"},
        {"2027 internet with the declaration",
         [] {
             // Same amount and year as in the row before; the declaration is the only difference.
             // It turns a blocked 0.00 into the full 500.00 and is quoted in the line even though
             // nothing was cut.
             TPitRelief internet = Entry(prkInternet, "500", prpTaxpayer, 2027);
             internet.InternetFirstIn2026 = true;
             return Input({internet});
         },
         {S("Internet: 500,00 zł - oświadczenie: po raz pierwszy odliczona za 2026 r. (art. 5 ustawy z "
            "22.10.2026)")},
         "500", "0"},
    };
    // The rows are independent, since each one builds its own input. The checks are EXPECT, so one
    // failing row does not hide the next, and the name tells which it was.
    for (const TApplyCase& c : cases) {
        const TPitReliefResult result = ApplyPitReliefs(c.Make());
        // The whole list is compared, so an additional, missing or reordered line fails as well as
        // a changed word.
        EXPECT_EQ(result.Lines, c.Lines) << c.Name;
        EXPECT_EQ(result.IncomeDeductions, M(c.IncomeDeductions)) << c.Name;
        EXPECT_EQ(result.ChildRelief, M(c.ChildRelief)) << c.Name;
    }
}

TEST(PitReliefApply, ChildLinesAndTheirShares)
{
    // The declarators are evaluated from left to right, so the ids rise from a to d. The position
    // in the list makes d the fourth child, which has the highest monthly amount.
    const TPitRelief a = Child(), b = Child(), c = Child(), d = Child(3, "40");
    TPitReliefInput in = WithSpouse(Input({a, b, c, d}), pskMarried, "0", true);
    const TPitReliefResult result = ApplyPitReliefs(in);
    ASSERT_EQ(result.Children.size(), 4);
    EXPECT_EQ(result.Children[0].ReliefId, a.Id);
    // Order counts from 1 while the index counts from 0, hence 3 for the third child.
    EXPECT_EQ(result.Children[2].Order, 3);
    EXPECT_EQ(result.Children[2].TaxpayerAmount, M("2000.04"));
    // A share of 100% leaves the spouse a plain zero amount and not a missing entry.
    EXPECT_EQ(result.Children[2].SpouseAmount, Money());
    // 225,00 × 3 = 675,00; 40% to the taxpayer, the rest to the spouse.
    EXPECT_EQ(result.Children[3].Months, 3);
    EXPECT_EQ(result.Children[3].TaxpayerAmount, M("270"));
    EXPECT_EQ(result.Children[3].SpouseAmount, M("405"));
    // The taxpayer's part is 1,112.04 + 1,112.04 + 2,000.04 + 270.00 = 4,494.12. With the spouse's
    // 405.00 it makes the 4,899.12 checked below.
    EXPECT_EQ(result.ChildReliefOf(prpTaxpayer), M("4494.12"));
    EXPECT_EQ(result.ChildReliefOf(prpSpouse), M("405"));
    EXPECT_EQ(result.ChildRelief, M("4899.12"));
    EXPECT_EQ(result.AppliedOf(prkChild, prpSpouse), M("405"));
}

TEST(PitReliefApply, JointSettlementOfBothPersons)
{
    // Both persons carry their own IKZE and other tax deductions, but only the spouse has an
    // internet relief. This shows that amounts and statuses are kept per person.
    TPitRelief spouseInternet = Entry(prkInternet, "700", prpSpouse);
    TPitReliefInput in = WithSpouse(Input({Entry(prkIkze, "2000"), Entry(prkIkze, "1000", prpSpouse), spouseInternet,
                                           Entry(prkOtherTax, "300"), Entry(prkOtherTax, "50", prpSpouse)},
                                          "100000"),
                                    pskMarried, "0", true);
    // Each person's income deductions are limited by that person's own base. The spouse's 1,000
    // fits into 2,500; WithSpouse() does not set this field, so it is set here.
    in.SpouseLimitBase = M("2500");
    in.Year = 2025;
    // 2023 was deducted and 2025 does not follow it directly, so the allowed pair of consecutive
    // years is over. The relief is refused with its reason, and the 700.00 entered is still shown.
    in.InternetHistory[prpSpouse].DeductedYears = {2023};
    const TPitReliefResult result = ApplyPitReliefs(in);
    EXPECT_EQ(result.IncomeDeductions, M("2000"));
    EXPECT_EQ(result.SpouseIncomeDeductions, M("1000"));
    // Denied is not the same as absent: the applied amount is zero in both cases, but the status
    // tells the spouse's refusal apart from the taxpayer, who entered no internet relief.
    EXPECT_EQ(result.AppliedOf(prkInternet, prpSpouse), Money());
    EXPECT_EQ(result.Internet[prpSpouse].Status, piDenied);
    EXPECT_EQ(result.Internet[prpTaxpayer].Status, piNone);
    // Deductions from the tax are summed over both persons, 300 + 50, unlike the income
    // deductions, which stay apart because each person has an own income.
    EXPECT_EQ(result.OtherTaxDeductions, M("350"));
    const QStringList expected = {
        S("Wpłaty na IKZE: 2 000,00 zł"),
        S("Wpłaty na IKZE (małżonek): 1 000,00 zł"),
        S("Internet (małżonek): 0,00 zł (wpisano 700,00 zł) - odliczona już za 2023 r. - najwyżej dwa kolejne lata "
          "(art. 26 ust. 6h)"),
        S("Inne odliczenia od podatku: 300,00 zł"),
        S("Inne odliczenia od podatku (małżonek): 50,00 zł"),
    };
    EXPECT_EQ(result.Lines, expected);
}

TEST(PitReliefApply, NothingAtTheTaxCardAndNothingBelowZero)
{
    // The tax card allows neither kind, so everything ends up in one skipped line. No item is
    // created, not even one with a zero amount.
    const TPitReliefResult card = ApplyPitReliefs(Input({Entry(prkOtherTax, "300"), Child()}, "1000", tfTaxCard));
    EXPECT_EQ(card.Lines,
              QStringList{S("Pominięto (forma „Karta podatkowa”): Inne odliczenia od podatku, Ulga na dzieci")});
    EXPECT_TRUE(card.Items.isEmpty());
    EXPECT_EQ(card.OtherTaxDeductions, Money());

    // With a base of -5,000 the room for deductions is zero and not negative, and so is the 6%
    // pool. Both entries stay visible with 0.00, each with the reason of its own limit, and IKZE
    // comes first although it was entered second.
    const TPitReliefResult loss =
        ApplyPitReliefs(Input({Entry(prkDonationPublic, "100"), Entry(prkIkze, "100")}, "-5000"));
    const QStringList expected = {
        S("Wpłaty na IKZE: 0,00 zł (wpisano 100,00 zł) - najwyżej do dochodu"),
        S("Darowizny na cele pożytku publicznego: 0,00 zł (wpisano 100,00 zł) - darowizny i krwiodawstwo razem do 6% "
          "dochodu (0,00 zł)"),
    };
    EXPECT_EQ(loss.Lines, expected);
    EXPECT_EQ(loss.IncomeDeductions, Money());
}

TEST(PitReliefApply, ReliefListHelpers)
{
    // HasPitRelief matches kind and person together: the spouse's IKZE must not count as the
    // taxpayer's.
    TPitReliefArray reliefs;
    AddPitRelief(reliefs, Entry(prkIkze, "10", prpSpouse));
    AddPitRelief(reliefs, Entry(prkThermo, "10"));
    ASSERT_EQ(reliefs.size(), 2);
    EXPECT_TRUE(HasPitRelief(reliefs, prkIkze, prpSpouse));
    EXPECT_FALSE(HasPitRelief(reliefs, prkIkze, prpTaxpayer));
    EXPECT_TRUE(HasPitRelief(reliefs, prkThermo, prpTaxpayer));
}

} // namespace vendaro::test
