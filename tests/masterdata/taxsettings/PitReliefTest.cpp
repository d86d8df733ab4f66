// Relief entries: codes, cleaning before storing, the checks in their order with
// the exact messages, and the line shown in lists and logs.
#include "masterdata/taxsettings/PitRelief.h"

#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>

namespace vendaro {
namespace {

Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
QString U(const char* text) { return QString::fromUtf8(text); }

// The amount is text so that a case can give exact limits such as 999999999.99 without rounding
// through a floating-point number.
TPitRelief Relief(TPitReliefKind kind, int year = 2025, const char* amount = "100")
{
    TPitRelief r = NewPitRelief(1, 7, year, kind);
    // A child entry takes no amount from the user; normalisation resets any amount in it to zero,
    // and validation accepts it without one.
    if (kind != prkChild)
        r.Amount = M(amount);
    return r;
}

// A valid child entry. Months and share stay as NewPitRelief sets them, and those values have to
// pass the 1-12 and 0-100% checks for the first case below to succeed.
TPitRelief Child()
{
    TPitRelief r = Relief(prkChild);
    r.ChildFirstName = QStringLiteral("Ola");
    r.ChildLastName = QStringLiteral("Nowak");
    r.ChildPesel = QStringLiteral("44051401359");
    return r;
}

// RecipientNip takes either a KRS or a NIP; the default is a ten-digit KRS. The year defaults to
// 2026, the first in which the number is compulsory whatever the country. The country stays as
// NewPitRelief leaves it, and the case of a Polish recipient without a number depends on that.
TPitRelief Donation(const char* nip = "0000123456", int year = 2026)
{
    TPitRelief r = Relief(prkDonationPublic, year);
    r.RecipientName = U("Fundacja Pomocy");
    r.RecipientNip = QString::fromLatin1(nip);
    return r;
}

struct TCase {
    const char* Name;
    // Called once per case inside the loop, so the cases do not share an entry.
    std::function<TPitRelief()> Make;
    TTaxForm Form;
    const char* Message; // empty: valid
};

TEST(PitRelief, ValidationGivesTheFirstProblem)
{
    // A missing donation number has three outcomes: in 2026 its own message, in 2025 the
    // invalid-number message for a Polish recipient and no problem for a foreign one. Ten digits
    // alone do not make a number valid: for 5260250275 the weighted sum is 169, the remainder by
    // 11 is 4, and the last digit is 5. A foreign number such as DE123 skips that check. Amounts
    // are accepted above zero and up to 999999999.99, and both ends report the same message.
    const TCase cases[] = {
        {"child at the scale", [] { return Child(); }, tfScale, ""},
        {"child at the linear tax", [] { return Child(); }, tfLinear,
         "Ulga na dzieci nie przysługuje przy formie „Podatek liniowy 19%”."},
        {"any relief at the tax card", [] { return Relief(prkIkze); }, tfTaxCard,
         "Wpłaty na IKZE nie przysługuje przy formie „Karta podatkowa”."},
        {"internet in 2027", [] { return Relief(prkInternet, 2027); }, tfScale, ""},
        {"internet in 2028", [] { return Relief(prkInternet, 2028); }, tfLumpSum,
         "Ulga na internet zniesiona od 2027 r. - ustawa z 22.10.2026. Za 2028 r. nie ma możliwości jej odliczenia."},
        {"spouse's entry at the lump sum", [] { TPitRelief r = Relief(prkThermo); r.Person = prpSpouse; return r; }, tfLumpSum,
         "Odliczenia małżonka wpisuje się tylko przy wspólnym rozliczeniu (skala podatkowa)."},
        {"description of 201", [] { TPitRelief r = Relief(prkOtherIncome); r.Description = QString(201, u'x'); return r; }, tfScale,
         "Opis i nazwa mogą mieć najwyżej 200 znaków."},
        {"zero amount", [] { return Relief(prkRehabilitation, 2025, "0"); }, tfScale,
         "Ulga rehabilitacyjna: kwota musi być większa od zera."},
        {"largest amount", [] { return Relief(prkRehabilitation, 2025, "999999999.99"); }, tfScale, ""},
        {"amount above the largest", [] { return Relief(prkRehabilitation, 2025, "1000000000"); }, tfScale,
         "Ulga rehabilitacyjna: kwota musi być większa od zera."},
        {"other deduction without its kind", [] { TPitRelief r = Relief(prkOtherTax); r.Description = QStringLiteral("  "); return r; }, tfScale,
         "Inne odliczenia od podatku: podaj rodzaj odliczenia."},
        {"donation with KRS", [] { return Donation(); }, tfScale, ""},
        {"donation with NIP written with dashes", [] { return Donation("526-025-02-74"); }, tfScale, ""},
        {"donation without recipient", [] { TPitRelief r = Donation(); r.RecipientName = QStringLiteral(" "); return r; }, tfScale,
         "Darowizna: podaj nazwę obdarowanego."},
        {"donation with a three-letter country", [] { TPitRelief r = Donation(); r.RecipientCountry = QStringLiteral("POL"); return r; }, tfScale,
         "Darowizna: podaj dwuliterowy kod kraju obdarowanego (np. PL)."},
        {"donation of 2026 without number", [] { return Donation(""); }, tfScale,
         "Darowizna: od 2026 r. podaj numer KRS albo NIP obdarowanego (załącznik PIT/O)."},
        {"Polish recipient of 2025 without number", [] { return Donation("", 2025); }, tfScale,
         "Darowizna: numer KRS albo NIP obdarowanego jest niepoprawny (KRS - 10 cyfr, np. 0000123456; NIP - 10 cyfr z "
         "cyfrą kontrolną)."},
        {"foreign recipient of 2025 without number", [] { TPitRelief r = Donation("", 2025); r.RecipientCountry = QStringLiteral("DE"); return r; }, tfScale, ""},
        {"donation with a bad NIP", [] { return Donation("5260250275"); }, tfScale,
         "Darowizna: numer KRS albo NIP obdarowanego jest niepoprawny (KRS - 10 cyfr, np. 0000123456; NIP - 10 cyfr z "
         "cyfrą kontrolną)."},
        {"foreign recipient's own number", [] { TPitRelief r = Donation("DE123"); r.RecipientCountry = QStringLiteral("de"); return r; }, tfScale, ""},
        {"child without name", [] { TPitRelief r = Child(); r.ChildLastName.clear(); return r; }, tfScale,
         "Ulga na dzieci: podaj imię i nazwisko dziecka."},
        {"child's first name of 51", [] { TPitRelief r = Child(); r.ChildFirstName = QString(51, u'a'); return r; }, tfScale,
         "Ulga na dzieci: imię dziecka może mieć najwyżej 50 znaków, nazwisko - 100."},
        {"child without PESEL and birth date", [] { TPitRelief r = Child(); r.ChildPesel.clear(); return r; }, tfScale,
         "Ulga na dzieci: podaj PESEL albo datę urodzenia dziecka."},
        {"child with a birth date only", [] { TPitRelief r = Child(); r.ChildPesel.clear(); r.ChildBirthDate = QDate(2020, 5, 1); return r; }, tfScale, ""},
        {"child with a bad PESEL", [] { TPitRelief r = Child(); r.ChildPesel = QStringLiteral("44051401358"); return r; }, tfScale,
         "Ulga na dzieci: PESEL dziecka jest niepoprawny (11 cyfr z cyfrą kontrolną)."},
        {"child for 0 months", [] { TPitRelief r = Child(); r.Months = 0; return r; }, tfScale,
         "Ulga na dzieci: liczba miesięcy musi mieścić się w zakresie 1-12."},
        {"child share above 100", [] { TPitRelief r = Child(); r.SharePercent = M("100.01"); return r; }, tfScale,
         "Ulga na dzieci: część ulgi podatnika musi mieścić się w zakresie 0-100%."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The whole text is compared, so rewording a message or renaming a relief or tax form
        // breaks these cases.
        EXPECT_EQ(ValidatePitRelief(c.Make(), c.Form), U(c.Message));
    }
}

TEST(PitRelief, NormalisationKeepsOnlyWhatTheKindUses)
{
    TPitRelief child = Child();
    // These values do not belong in a child entry and are set on purpose, to show that cleaning
    // discards them.
    child.Person = prpSpouse;
    child.Amount = M("500");
    child.ChildFirstName = QStringLiteral("  Ola ");
    child.ChildBirthDate = QDate(2020, 5, 1);
    child.RecipientName = QStringLiteral("x");
    const TPitRelief c = NormalizePitRelief(child);
    // A child relief is moved back to the taxpayer even if it was entered for the spouse.
    EXPECT_EQ(c.Person, prpTaxpayer);
    EXPECT_EQ(c.Amount, Money());
    EXPECT_EQ(c.ChildFirstName, QStringLiteral("Ola"));
    EXPECT_TRUE(c.RecipientName.isEmpty());

    // The reverse case: a donation keeps its recipient, with the number reduced to digits and the
    // country trimmed and put in capitals, and loses the months and the child's PESEL.
    TPitRelief gift = Donation(" 526-025 02 74 ");
    gift.RecipientCountry = QStringLiteral(" pl ");
    gift.Months = 5;
    gift.ChildPesel = QStringLiteral("44051401359");
    const TPitRelief g = NormalizePitRelief(gift);
    EXPECT_EQ(g.RecipientNip, QStringLiteral("5260250274"));
    EXPECT_EQ(g.RecipientCountry, QStringLiteral("PL"));
    EXPECT_EQ(g.Months, 0);
    EXPECT_TRUE(g.ChildPesel.isEmpty());

    // The flag says that the relief was first used in 2026, so it has a meaning only in an entry
    // for the following year. In the 2026 entry itself it is cleared.
    for (const int year : {2026, 2027}) {
        TPitRelief internet = Relief(prkInternet, year);
        internet.InternetFirstIn2026 = true;
        // The year is added to the message because both passes share this assertion.
        EXPECT_EQ(NormalizePitRelief(internet).InternetFirstIn2026, year == 2027) << year;
    }
}

TEST(PitRelief, CodesAndDescriptions)
{
    EXPECT_EQ(PitReliefKindCode(prkDonationSeparateActs), 12);
    EXPECT_EQ(PitReliefKindOfCode(2), prkInternet);
    // Codes end at 12, so 13 is the first one refused. A silent return is turned into a failure by
    // hand.
    try {
        PitReliefKindOfCode(13);
        ADD_FAILURE() << "code 13 accepted";
    } catch (const std::out_of_range& e) {
        // The exception carries its text as UTF-8, which fromStdString decodes, so the Polish
        // letters compare correctly.
        EXPECT_EQ(QString::fromStdString(e.what()), U("Nieznany rodzaj ulgi: 13."));
    }
    EXPECT_EQ(PitReliefPersonOfCode(2), prpSpouse);
    // Code 0 gives the taxpayer instead of an error, unlike an unknown relief kind.
    EXPECT_EQ(PitReliefPersonOfCode(0), prpTaxpayer);

    // A child is described by name, months and share, with no amount.
    TPitRelief child = Child();
    child.Months = 6;
    child.SharePercent = M("50");
    EXPECT_EQ(child.Describe(), U("Ulga na dzieci: Ola Nowak (6 mies., 50%)"));
    // The share prints without trailing zeros and with a decimal comma: 50 gives 50% and 33.5
    // gives 33,5%.
    child.SharePercent = M("33.5");
    EXPECT_EQ(child.Describe(), U("Ulga na dzieci: Ola Nowak (6 mies., 33,5%)"));

    // Amounts, unlike shares, are padded to two decimals and grouped by thousands: 12345.6 becomes
    // 12 345,60. The spouse is marked right after the relief name, and the description closes the
    // line.
    TPitRelief thermo = Relief(prkThermo, 2025, "12345.6");
    thermo.Person = prpSpouse;
    thermo.Description = QStringLiteral("docieplenie");
    EXPECT_EQ(thermo.Describe(), U("Ulga termomodernizacyjna (małżonek): 12 345,60 zł - docieplenie"));

    // For a donation the recipient's name takes the place of the description.
    EXPECT_EQ(Donation().Describe(), U("Darowizny na cele pożytku publicznego: 100,00 zł - Fundacja Pomocy"));

    // The note in brackets comes from the flag, so it appears for a 2027 entry whose relief was
    // first deducted for 2026.
    TPitRelief internet = Relief(prkInternet, 2027, "760");
    internet.InternetFirstIn2026 = true;
    EXPECT_EQ(internet.Describe(), U("Internet: 760,00 zł (po raz pierwszy odliczona za 2026 r.)"));
}

} // namespace
} // namespace vendaro
