// Other incomes of the owner and the spouse entry: cleaning, derived amounts and
// the checks in their order with the exact messages.
#include "masterdata/taxsettings/PitIncome.h"

#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>

namespace vendaro {
namespace {

// Amounts are plain ASCII with a decimal point, so Latin-1 is enough here. Texts with Polish
// letters must go through U instead, or they would be decoded wrongly.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
QString U(const char* text) { return QString::fromUtf8(text); }

// Costs and advance default to zero, so a case names just the amounts it is about. The payer is
// filled in but does not make a line count as filled: the empty-line case below has a payer and is
// still refused.
TPitIncomeLine Line(TPitIncomeSource source, const char* revenue, const char* costs = "0", const char* advance = "0")
{
    TPitIncomeLine line;
    line.Source = source;
    line.Payer = QStringLiteral("Płatnik");
    line.Revenue = M(revenue);
    line.Costs = M(costs);
    line.Advance = M(advance);
    return line;
}

// A joint entry that passes validation at the tax scale; the cases below spoil one thing in it. It
// has a PESEL but no NIP, so clearing the PESEL alone is enough to reach the message asking for
// either number. The PESEL ends in its check digit: the weighted sum of the first ten digits is
// 101, which gives 9, so the same number ending in 8 is refused.
TPitSpouse Spouse()
{
    TPitSpouse s = NewPitSpouse(1, 7, 2025);
    s.FirstName = QStringLiteral("Anna");
    s.LastName = QStringLiteral("Nowak");
    s.Pesel = QStringLiteral("44051401359");
    s.Joint = true;
    return s;
}

// Without arguments this is an entry with no data, which the lump-sum case and the HasData check
// rely on.
TPitOtherIncome Other(TPitIncomeLineArray lines = {})
{
    TPitOtherIncome o;
    o.CompanyId = 1;
    o.OwnerId = 7;
    o.Year = 2025;
    o.Incomes = std::move(lines);
    return o;
}

TEST(PitIncome, SpouseChecksInOrder)
{
    struct TCase {
        const char* Name;
        // A factory rather than a ready value: each case builds a new entry from the valid one, so
        // a change made for one case cannot leak into the next.
        std::function<TPitSpouse()> Make;
        TTaxForm Form;
        // An empty message means that the entry is valid.
        const char* Message;
    };
    // Length cases sit one step above the limit, such as 51 characters for a first name limited to
    // 50. The address cases clear SameAddress before filling the spouse's own address. A joint
    // return is refused at the linear tax and at the lump sum, for a single parent too, although a
    // single parent needs neither a name nor a PESEL.
    const TCase cases[] = {
        {"joint at the scale", [] { return Spouse(); }, tfScale, ""},
        {"no last name", [] { TPitSpouse s = Spouse(); s.LastName = QStringLiteral(" "); return s; }, tfScale,
         "Podaj imię i nazwisko małżonka."},
        {"first name of 51", [] { TPitSpouse s = Spouse(); s.FirstName = QString(51, u'a'); return s; }, tfScale,
         "Imię małżonka może mieć najwyżej 50 znaków, nazwisko - 100, adres - 200."},
        {"bad PESEL", [] { TPitSpouse s = Spouse(); s.Pesel = QStringLiteral("44051401358"); return s; }, tfScale,
         "PESEL małżonka jest niepoprawny (11 cyfr z cyfrą kontrolną)."},
        {"bad NIP", [] { TPitSpouse s = Spouse(); s.Nip = QStringLiteral("526-025-02-75"); return s; }, tfScale,
         "NIP małżonka jest niepoprawny."},
        {"joint without PESEL and NIP", [] { TPitSpouse s = Spouse(); s.Pesel.clear(); return s; }, tfScale,
         "Wspólne rozliczenie: podaj PESEL albo NIP małżonka."},
        {"street of 66", [] { TPitSpouse s = Spouse(); s.SameAddress = false; s.Street = QString(66, u'u'); return s; }, tfScale,
         "Adres małżonka: województwo, powiat i gmina - najwyżej 36 znaków, ulica - 65, nr domu - 9, nr lokalu - 10, "
         "miejscowość - 56."},
        {"postal code without dash", [] { TPitSpouse s = Spouse(); s.SameAddress = false; s.PostalCode = QStringLiteral("00100"); return s; }, tfScale,
         "Adres małżonka: kod pocztowy w postaci 00-000."},
        {"51 lines", [] { TPitSpouse s = Spouse(); s.Incomes.fill(Line(pisEmployment, "1"), 51); return s; }, tfScale,
         "Małżonek: najwyżej 50 wierszy przychodów."},
        {"an empty line", [] { TPitSpouse s = Spouse(); s.Incomes = {Line(pisCopyright, "0")}; return s; }, tfScale,
         "Przychody małżonka (Prawa autorskie i inne prawa (art. 18)): podaj przychód (koszty, zaliczkę) z tego źródła."},
        {"joint at the linear tax", [] { return Spouse(); }, tfLinear,
         "Wspólne rozliczenie z małżonkiem przysługuje tylko przy skali podatkowej - nie przy podatku liniowym, ryczałcie "
         "ani karcie podatkowej (art. 6 ust. 8 ustawy o PIT)."},
        {"single parent joint at the lump sum", [] { TPitSpouse s = Spouse(); s.Kind = pskSingleParent; return s; }, tfLumpSum,
         "Wspólne rozliczenie z małżonkiem przysługuje tylko przy skali podatkowej - nie przy podatku liniowym, ryczałcie "
         "ani karcie podatkowej (art. 6 ust. 8 ustawy o PIT)."},
        {"single parent needs no name", [] { TPitSpouse s = NewPitSpouse(1, 7, 2025); s.Kind = pskSingleParent; s.Joint = true; return s; }, tfScale, ""},
        {"negative contributions", [] { TPitSpouse s = Spouse(); s.Contributions = M("-0.01"); return s; }, tfScale,
         "Kwoty małżonka nie mogą być ujemne."},
        {"notes of 201", [] { TPitSpouse s = Spouse(); s.Notes = QString(201, u'n'); return s; }, tfScale,
         "Uwagi mogą mieć najwyżej 200 znaków."},
    };
    for (const TCase& c : cases) {
        // Adds the case name to a failure, since the cases share one assertion line.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ValidatePitSpouse(c.Make(), c.Form), U(c.Message));
    }
}

TEST(PitIncome, OtherIncomeChecksInOrder)
{
    struct TCase {
        const char* Name;
        std::function<TPitOtherIncome()> Make;
        TTaxForm Form;
        const char* Message;
    };
    // The tax form matters only once there is something to declare: an empty entry passes at the
    // lump sum, while contributions of 1 without a single income line are enough to have it
    // refused.
    const TCase cases[] = {
        {"lines at the scale", [] { return Other({Line(pisEmployment, "1000", "250", "100")}); }, tfScale, ""},
        {"nothing at the lump sum", [] { return Other(); }, tfLumpSum, ""},
        {"contributions at the lump sum", [] { TPitOtherIncome o = Other(); o.Contributions = M("1"); return o; }, tfLumpSum,
         "Inne przychody podatnika (wynagrodzenia, emerytury, umowy zlecenia...) wpisuje się tylko przy skali podatkowej "
         "- przy formie „Ryczałt od przychodów ewidencjonowanych” wykazuje się je w osobnym zeznaniu PIT-37 albo PIT-36."},
        {"51 lines", [] { TPitOtherIncome o = Other(); o.Incomes.fill(Line(pisOther, "1"), 51); return o; }, tfScale,
         "Inne przychody podatnika: najwyżej 50 wierszy."},
        {"negative revenue", [] { return Other({Line(pisPension, "-1")}); }, tfScale,
         "Przychody podatnika (Emerytury - renty krajowe): kwoty nie mogą być ujemne."},
        {"payer of 201", [] { TPitIncomeLine l = Line(pisOther, "5"); l.Payer = QString(201, u'p'); return Other({l}); }, tfScale,
         "Przychody podatnika: płatnik / opis - najwyżej 200 znaków."},
        {"negative social deduction", [] { TPitOtherIncome o = Other(); o.SocialDeduction = M("-5"); return o; }, tfScale,
         "Składki pobrane przez płatników nie mogą być ujemne."},
        {"notes of 201", [] { TPitOtherIncome o = Other(); o.Notes = QString(201, u'n'); return o; }, tfScale,
         "Uwagi mogą mieć najwyżej 200 znaków."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ValidatePitOtherIncome(c.Make(), c.Form), U(c.Message));
    }
}

TEST(PitIncome, CleaningDerivesTheSpousesAmountsAndAddress)
{
    TPitSpouse s = Spouse();
    // Blanks inside the number are removed as well as the dashes, leaving ten bare digits.
    s.Nip = QStringLiteral(" 526-025 02 74 ");
    s.SameAddress = false;
    // The street comes without its prefix; building the one-line address trims the parts, puts
    // "ul." in front and joins house and flat as 5/3.
    s.Street = QStringLiteral(" Długa ");
    s.HouseNumber = QStringLiteral("5");
    s.FlatNumber = QStringLiteral(" 3 ");
    s.PostalCode = QStringLiteral("00-100");
    s.City = QStringLiteral("Warszawa");
    // Lines of one source offset each other; a loss of one source does not reduce another.
    s.Incomes = {Line(pisEmployment, "1000", "200", "50"), Line(pisEmployment, "0", "300", "0"),
                 Line(pisPersonalActivity, "100", "400", "10"), Line(pisPension, "800", "999", "20")};
    // Cleaning returns a new entry and leaves s as it was, which the single-parent part below
    // depends on.
    const TPitSpouse n = NormalizePitSpouse(s);
    EXPECT_EQ(n.Nip, QStringLiteral("5260250274"));
    EXPECT_EQ(n.Address, U("ul. Długa 5/3, 00-100 Warszawa"));
    // A pension has no deductible costs, so the 999 is dropped before the income is worked out.
    EXPECT_EQ(n.Incomes[3].Costs, Money());
    // Employment gives 1000 - 200 - 300 = 500, personal activity 100 - 400 counts as 0, and the
    // pension gives its full 800, together 1300.
    EXPECT_EQ(n.Income, M("1300"));
    // Advances are summed over the lines regardless of any loss: 50 + 0 + 10 + 20 = 80. The input
    // sets neither total, so both are derived.
    EXPECT_EQ(n.AdvancesDue, M("80"));
    EXPECT_EQ(n.AdvancesPaid, M("80"));

    // The same input still carries a name, income lines and a separate address, so the checks
    // below show that a single parent's entry really loses them. The joint flag and the notes
    // survive, the latter trimmed.
    s.Kind = pskSingleParent;
    s.Notes = QStringLiteral(" uwaga ");
    s.SocialDeduction = M("10");
    const TPitSpouse single = NormalizePitSpouse(s);
    EXPECT_TRUE(single.FirstName.isEmpty());
    EXPECT_TRUE(single.Incomes.isEmpty());
    EXPECT_TRUE(single.SameAddress);
    EXPECT_TRUE(single.Joint);
    EXPECT_EQ(single.Notes, QStringLiteral("uwaga"));
    EXPECT_EQ(single.SocialDeduction, Money());

    // The pension rule holds for the owner's incomes as well: costs of 100 become zero.
    TPitOtherIncome o = Other({Line(pisPension, "500", "100")});
    EXPECT_TRUE(o.HasData());
    EXPECT_EQ(NormalizePitOtherIncome(o).Incomes[0].Costs, Money());
    EXPECT_FALSE(Other().HasData());
}

TEST(PitIncome, Codes)
{
    EXPECT_EQ(PitIncomeSourceOfCode(5), pisOther);
    // The explicit failure is needed because a call that returned normally would otherwise let the
    // test pass.
    try {
        PitIncomeSourceOfCode(6);
        ADD_FAILURE() << "code 6 accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(QString::fromStdString(e.what()), U("Nieznane źródło przychodów: 6."));
    }
    EXPECT_EQ(PitSpouseKindOfCode(2), pskSingleParent);
    EXPECT_EQ(PitSpouseKindOfCode(3), pskWidowed);
    // An unknown kind of spouse falls back to married without an error, unlike an unknown income
    // source, which throws.
    EXPECT_EQ(PitSpouseKindOfCode(9), pskMarried);
    EXPECT_EQ(PitSpouseKindCode(pskWidowed), 3);
}

} // namespace
} // namespace vendaro
