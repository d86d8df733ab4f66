/*
 * Checks the free functions that clean, validate and format Polish tax identifiers, e-mail lists
 * and VAT numbers, and the country and currency tables. Many checks run from tables: a loop feeds
 * each row to one function and prints the row's input when it fails, so a new case is a new row.
 * Validating and normalising stay apart: IsValidNip rejects dashes and prefixes, so formatted
 * input has to go through NormalizeNip first. The last test also sets the list of active NIPs,
 * which lives outside the test and is emptied again at its end.
 */
#include "masterdata/company/TaxIdentifiers.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

// Decodes the literals as UTF-8, which the Polish letters and no-break spaces in the tables need;
// read as Latin-1, a letter such as "Ł" would become two characters.
QString S(const char* text) { return QString::fromUtf8(text); }

// One row of a validator table. Why is printed after Text on failure, because an empty text or one
// wrong digit says little by itself.
struct TValidityCase {
    const char* Text;
    bool Valid;
    const char* Why;
};

TEST(TaxIdentifiers, TextCleaning)
{
    EXPECT_EQ(CollapseWhitespace(S("  Jan \t\n Kowalski\u00a0 sp.  ")), S("Jan Kowalski sp."));
    // The literal is in two parts because a hex escape takes in all hex digits that follow:
    // "\x01b" would be the single character 0x1B and the letter b would be lost.
    EXPECT_EQ(CollapseWhitespace(S("a\x01" "b")), S("a b")); // a control character counts as white space
    EXPECT_EQ(CollapseWhitespace(S(" \t ")), QString());
    EXPECT_EQ(RemoveWhitespace(S(" PL 12\t34\r\n")), S("PL1234"));
    EXPECT_EQ(DigitsOnly(S("PL 123-456/78.90")), S("1234567890"));
    EXPECT_EQ(DigitsOnly(S("١٢٣")), QString()); // Arabic-Indic digits are not NIP digits
    // Semicolon, comma and line break all separate addresses. The empty item inside ";;" is
    // dropped and the rest is joined with "; ".
    EXPECT_EQ(NormalizeDocumentEmails(S(" a@b.pl;;c@d.pl , e@f.pl\r\ng@h.pl\t")),
              S("a@b.pl; c@d.pl; e@f.pl; g@h.pl"));
    EXPECT_EQ(NormalizeDocumentEmails(S("A@B.PL")), S("A@B.PL")); // neither lower-cased nor tested
    EXPECT_EQ(NormalizeDocumentEmails(S(" ; , ")), QString());
}

// A text that is already collapsed comes back as it is; one space too many
// anywhere, or another white space character, is still collapsed.
TEST(TaxIdentifiers, CollapseWhitespaceAtTheEdgesOfCollapsedText)
{
    const struct {
        const char* Text;
        const char* Collapsed;
    } cases[] = {
        {"", ""},
        {"a", "a"},
        {"ul. Polna 1", "ul. Polna 1"},
        {" a", "a"},
        {"a ", "a"},
        {" ", ""},
        {"a  b", "a b"},
        {"a\tb", "a b"},
        {"a\u00a0b", "a b"},
        {"a\u2003b", "a b"},
        {"a\x7f" "b", "a b"},
        {"Łódź, ul. Żółta 5", "Łódź, ul. Żółta 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CollapseWhitespace(S(c.Text)), S(c.Collapsed)) << c.Text;
    // With ten digits left after the prefix, the text is rebuilt in groups of 3-3-2-2; five digits
    // cannot be grouped that way and come back untouched.
    EXPECT_EQ(FormatTaxIdWithDashes(S("PL 1234563218")), S("123-456-32-18"));
    EXPECT_EQ(FormatTaxIdWithDashes(S("12345")), S("12345"));
}

TEST(TaxIdentifiers, NipNormalisingAndDashes)
{
    // Normalising does not validate. 1234567890 has the weighted sum 230, which leaves 10 modulo
    // 11, so it can never be a valid NIP, yet it passes through here and gets its dashes below.
    EXPECT_EQ(NormalizeNip(S("pl 123-456-78-90")), S("1234567890"));
    EXPECT_EQ(NormalizeNip(S("PL1234567890")), S("1234567890"));
    EXPECT_EQ(NormalizeNip(S(" 123 456 78 90 ")), S("1234567890"));
    // The letters of a foreign prefix are dropped too, so the result no longer tells which country
    // the number came from.
    EXPECT_EQ(NormalizeNip(S("DE123")), S("123"));
    EXPECT_EQ(FormatTaxIdWithDashes(S("1234567890")), S("123-456-78-90"));
    EXPECT_EQ(FormatTaxIdWithDashes(S("PL 1234567890")), S("123-456-78-90"));
    EXPECT_EQ(FormatTaxIdWithDashes(S("12345")), S("12345"));
    EXPECT_EQ(FormatTaxIdWithDashes(S("DE 12345")), S("DE 12345"));
}

TEST(TaxIdentifiers, NipValidity)
{
    // The check digit is the weighted sum of the first nine digits modulo 11. For 123456321 the
    // sum is 118 and the remainder 8, so 1234563218 passes. For 777000123 the sum is 164 and the
    // remainder 10, which no single digit can match, so both endings fail. The rows marked "check
    // digit right" fail on the leading digits alone, which keeps that rule tested apart from the
    // sum.
    const std::vector<TValidityCase> cases{
        {"1234563218", true, "check digit 8"},
        {"5260250995", true, "check digit 5"},
        {"1010000002", true, "second digit 0, third not"},
        {"1100000000", true, "third digit 0, second not"},
        {"1234563217", false, "wrong check digit"},
        {"0123456789", false, "first digit 0 (check digit right)"},
        {"1001234568", false, "second and third digits 0 (check digit right)"},
        {"7770001230", false, "weighted remainder 10 (10th digit 0)"},
        {"7770001231", false, "weighted remainder 10 (10th digit 1)"},
        {"123-456-32-18", false, "dashes are not normalised away"},
        {"PL1234563218", false, "a prefix is not normalised away"},
        {"123456321", false, "nine digits"},
        {"12345632180", false, "eleven digits"},
        {"", false, "empty"},
        {"12345632l8", false, "a letter"},
    };
    for (const TValidityCase& c : cases)
        EXPECT_EQ(IsValidNip(S(c.Text)), c.Valid) << c.Text << " - " << c.Why;
}

TEST(TaxIdentifiers, RegonValidity)
{
    // A fourteen-digit number has to pass twice: its first nine digits as a REGON of their own,
    // then the 14th digit over the thirteen before it. In 12345678612342 the last digit 2 is right
    // (266 modulo 11), but 123456786 would need to end in 5.
    const std::vector<TValidityCase> cases{
        {"123456785", true, "nine digits, check digit 5"},
        {"100000050", true, "nine digits, remainder 10 gives check digit 0"},
        {"123456786", false, "nine digits, wrong check digit"},
        {"12345678512347", true, "fourteen digits"},
        {"12345678512348", false, "fourteen digits, wrong 14th digit"},
        {"12345678612342", false, "14th digit right but the first nine fail"},
        {"1234567851", false, "ten digits"},
        {"12345678", false, "eight digits"},
        {"123 456 785", false, "spaces"},
        {"", false, "empty"},
    };
    for (const TValidityCase& c : cases)
        EXPECT_EQ(IsValidRegon(S(c.Text)), c.Valid) << c.Text << " - " << c.Why;
    // With these weights 12345678 gives 192, and 192 modulo 11 is 5. 10000005 gives 8 + 35 = 43,
    // remainder 10, which REGON turns into 0 where NIP rejects the number.
    const int weights[] = {8, 9, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(RegonCheckDigit(S("12345678"), weights, 8), 5);
    EXPECT_EQ(RegonCheckDigit(S("10000005"), weights, 8), 0);
}

TEST(TaxIdentifiers, BdoAndEmailValidity)
{
    // Leading zeros are part of the number: 12345 is refused, not padded to 000012345.
    const std::vector<TValidityCase> bdo{
        {"000012345", true, "leading zeros"},
        {"123456789", true, "nine digits"},
        {"12345", false, "five digits"},
        {"0000123456", false, "ten digits"},
        {"00001234a", false, "a letter"},
        {"", false, "empty"},
    };
    for (const TValidityCase& c : bdo)
        EXPECT_EQ(IsValidBdo(S(c.Text)), c.Valid) << c.Text << " - " << c.Why;

    // Builds the longest accepted address and one a single character longer, so that an off-by-one
    // in the length limit shows.
    const QString local(243, u'a');
    const QString at255 = local + S("@example.com"); // 243 + 12 = 255
    const QString at256 = u'a' + at255;
    // Stops the test if the arithmetic above is off, since the two checks below would then no
    // longer sit on the limit.
    ASSERT_EQ(at255.size(), 255);
    EXPECT_TRUE(IsValidEmail(at255));
    EXPECT_FALSE(IsValidEmail(at256));

    // The rows pin a loose pattern: one at-sign, no white space, and a dot after the at-sign with
    // text on both sides of it. A stricter pattern would break the "a@b..c" row.
    const std::vector<TValidityCase> email{
        {"jan.kowalski@firma.pl", true, "plain"},
        {"biuro@sub.firma.com.pl", true, "several dots"},
        {"zażółć@gęśla.pl", true, "Polish letters"},
        {"a@b..c", true, "the pattern allows a dot run"},
        {"a@@b.pl", false, "two at-signs"},
        {"a@b@c.pl", false, "two at-signs apart"},
        {"jan kowalski@firma.pl", false, "a space"},
        {"jan@firma.pl ", false, "a trailing space"},
        {"jan@firma", false, "no dot after the at-sign"},
        {"jan.k@firma", false, "a dot only before the at-sign"},
        {"jan@.pl", false, "nothing between at-sign and dot"},
        {"jan@firma.", false, "nothing after the dot"},
        {"@firma.pl", false, "nothing before the at-sign"},
        {"", false, "empty"},
    };
    for (const TValidityCase& c : email)
        EXPECT_EQ(IsValidEmail(S(c.Text)), c.Valid) << c.Text << " - " << c.Why;
}

TEST(TaxIdentifiers, CountryTables)
{
    // The size is asserted, not just expected, because front() and back() on an empty table would
    // be undefined.
    ASSERT_EQ(Countries().size(), 50u);
    EXPECT_EQ(Countries().front().Code, S("PL"));
    EXPECT_EQ(Countries().back().Name, S("Włochy"));
    ASSERT_EQ(ViesCountries().size(), 28u);
    EXPECT_EQ(ViesCountries().front().Code, S("AT"));
    EXPECT_EQ(ViesCountries().back().Code, S("IT"));
    EXPECT_EQ(CurrencyCodes().size(), 13);
    EXPECT_EQ(CurrencyCodes().front(), S("PLN"));
    EXPECT_EQ(CurrencyCodes().back(), S("CNY"));

    // VIES lists Greece as EL, so GR is no VIES code, although CountryName below knows both.
    // Letter case does not matter in these lookups.
    EXPECT_FALSE(IsViesCountry(S("gr")));
    EXPECT_TRUE(IsViesCountry(S("el")));
    EXPECT_TRUE(IsViesCountry(S("XI")));
    EXPECT_TRUE(IsViesCountry(S("pl")));
    EXPECT_FALSE(IsViesCountry(S("US")));
    EXPECT_FALSE(IsViesCountry(QString()));

    EXPECT_EQ(CountryName(S("EL")), S("Grecja"));
    EXPECT_EQ(CountryName(S("gr")), S("Grecja"));
    EXPECT_EQ(CountryName(S("XI")), S("Irlandia Północna"));
    EXPECT_EQ(CountryName(S("lv")), S("Łotwa"));
    EXPECT_EQ(CountryName(S("ZZ")), QString());

    EXPECT_EQ(CountryDisplayText(QString()), S("(nie podano)"));
    EXPECT_EQ(CountryDisplayText(S("de")), S("DE - Niemcy"));
    EXPECT_EQ(CountryDisplayText(S("zz")), S("ZZ"));
    // The reverse of CountryDisplayText: the code comes back in upper case, the "(nie podano)"
    // entry becomes an empty code, and an unknown code survives the round trip.
    EXPECT_EQ(CountryCodeOfDisplayText(S("de - Niemcy")), S("DE"));
    EXPECT_EQ(CountryCodeOfDisplayText(S(" (nie podano) ")), QString());
    EXPECT_EQ(CountryCodeOfDisplayText(S("")), QString());
    EXPECT_EQ(CountryCodeOfDisplayText(S("zz")), S("ZZ"));

    // The list starts with an old entry to show that filling replaces the content; the same list
    // is then refilled twice without being cleared.
    QStringList list{S("stale")};
    FillCountryList(list, false);
    ASSERT_EQ(list.size(), 50);
    EXPECT_EQ(list.first(), S("PL - Polska"));
    EXPECT_EQ(list[17], S("GR - Grecja"));
    FillCountryList(list, true);
    ASSERT_EQ(list.size(), 28);
    EXPECT_EQ(list[10], S("EL - Grecja"));
    EXPECT_EQ(list[14], S("XI - Irlandia Północna"));
    FillCurrencyList(list);
    EXPECT_EQ(list, CurrencyCodes());
}

TEST(TaxIdentifiers, SplitVatPrefix)
{
    struct TCase {
        const char* Text;
        bool Result;
        const char* Prefix;
        const char* Number;
    };
    const std::vector<TCase> cases{
        {"de 123", true, "DE", "123"},
        {"EL 094 259 216", true, "EL", "094259216"},
        {"xi123456", true, "XI", "123456"},
        {"DE1", false, "", ""},           // three characters
        {"PL1234567890", false, "", ""},  // Polish
        {"US123456", false, "", ""},      // outside VIES
        {"GR123456", false, "", ""},      // Greece is EL in VIES
        {"1DE2345", false, "", ""},       // not a letter first
        {"", false, "", ""},
    };
    for (const TCase& c : cases) {
        // Both outputs start with a marker, so the rows that return false also prove that the
        // arguments are emptied and not left as they were.
        QString prefix = S("x");
        QString number = S("x");
        EXPECT_EQ(SplitVatPrefix(S(c.Text), prefix, number), c.Result) << c.Text;
        EXPECT_EQ(prefix, S(c.Prefix)) << c.Text;
        EXPECT_EQ(number, S(c.Number)) << c.Text;
    }
}

TEST(TaxIdentifiers, ComposeVatId)
{
    struct TCase {
        const char* Country;
        const char* Number;
        bool PrefixPolish;
        const char* Expected;
    };
    // A VIES country gets its prefix joined to the number without spaces, GR becoming EL: "GR" and
    // "123" give "EL123". Other countries keep the number as entered after a space, as in "US
    // 12-345". PrefixPolish matters for an empty or Polish country with ten digits, and an empty
    // number gives an empty result whatever the country.
    const std::vector<TCase> cases{
        {"", "1234567890", true, "PL1234567890"},
        {"", "1234567890", false, "1234567890"},
        {"pl", "123-456-78-90", true, "PL1234567890"},
        {"PL", "123-456-78-90", false, "123-456-78-90"},
        {"", "12345", true, "12345"},             // not ten digits: as entered
        {"DE", "123 456 789", false, "DE123456789"},
        {"de", "de123456789", false, "DE123456789"}, // prefix already there
        {"GR", "123", false, "EL123"},
        {"EL", "EL 123", false, "EL123"},
        {"US", "12-345", false, "US 12-345"},
        {"US", "us 12-345", false, "us 12-345"},  // starts with the country already
        {"DE", "", false, ""},
        {"", "   ", true, ""},
        {"US", "", true, ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ComposeVatId(S(c.Country), S(c.Number), c.PrefixPolish), S(c.Expected))
            << c.Country << " / " << c.Number;
}

TEST(TaxIdentifiers, VatIdTextFollowsTheViesActiveList)
{
    // Four entries become two: each NIP is normalised, the empty one and the duplicate are
    // dropped, and the result is sorted, which is why 1234563218 comes first.
    SetViesActiveNips({S("PL 526-025-09-95"), QString(), S("1234563218"), S("1234563218")});
    EXPECT_EQ(ViesActiveNips(), (QStringList{S("1234563218"), S("5260250995")}));
    EXPECT_TRUE(IsViesActiveNip(S("526-025-09-95")));
    EXPECT_FALSE(IsViesActiveNip(S("1010000002")));

    // The number is on the active list once its spaces are gone, so it gets PL, the same text that
    // ComposeVatId gives with PrefixPolish set.
    EXPECT_EQ(VatIdText(QString(), S("526 025  09 95")), S("PL5260250995"));
    EXPECT_EQ(VatIdText(S("PL"), S("5260250995")), S("PL5260250995"));
    EXPECT_EQ(VatIdText(QString(), S("101  000 00 02")), S("101 000 00 02")); // not active: as entered, collapsed
    EXPECT_EQ(VatIdText(S("DE"), S("1234563218")), S("DE1234563218"));      // foreign: the active list plays no part

    // Emptying the list shows that the prefix goes with it, and keeps these NIPs from reaching
    // tests that run later in the same process.
    SetViesActiveNips({});
    EXPECT_FALSE(IsViesActiveNip(S("5260250995")));
    EXPECT_EQ(VatIdText(QString(), S("5260250995")), S("5260250995"));
}

} // namespace
