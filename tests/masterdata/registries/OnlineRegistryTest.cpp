/*
 * Checks the text helpers and record types that registry lookups rest on, using values built by
 * hand, with no client, server or log. The first group covers cleaning and checking of tax
 * numbers, XML entities, dates and status texts; the second covers what the records derive from
 * their fields, such as address lines, the main entity and the summary. The tests share no state,
 * so their order does not matter. The last one fixes the exception hierarchy that lets a caller
 * catch client failures by the base type.
 */
#include "masterdata/registries/OnlineRegistry.h"
#include "masterdata/company/TaxIdentifiers.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

TEST(OnlineRegistryText, NipDigitsValidityAndDashes)
{
    // Digits and Valid are separate because cleaning does not judge: a number of the wrong length
    // still comes back as digits, and only the second step rejects it.
    struct TCase {
        const char* Input;
        const char* Digits;
        bool Valid;
    };
    // For 1234563218 the weights 6, 5, 7, 2, 3, 4, 5, 6, 7 give 118, and 118 mod 11 = 8 equals the
    // last digit. For 1234567890 the sum is 230 with remainder 10, which no digit can match.
    const TCase cases[] = {
        {"PL 123-456-32-18", "1234563218", true},
        {"  pl1234563218 ", "1234563218", true},
        {"P L1234563218", "1234563218", true},  // not a PL prefix, but letters are dropped anyway
        {"brak", "", false},
        {"123456321", "123456321", false},      // nine digits
        {"12345632180", "12345632180", false},  // eleven digits
        {"1234567890", "1234567890", false},    // check digit does not hold
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Input);
        const QString digits = RegistryNipDigits(S(c.Input));
        EXPECT_EQ(digits, S(c.Digits));
        EXPECT_EQ(IsValidRegistryNip(digits), c.Valid);
    }
    // 020000000x: the weighted sum is 10, so no tenth digit can make it valid.
    for (char last = '0'; last <= '9'; ++last)
        EXPECT_FALSE(IsValidRegistryNip(S("020000000") + QChar(last))) << last;
    // QChar::isDigit accepts the full-width digit, so the check has to compare with '0' to '9';
    // with an ASCII 1 in its place this number would be valid.
    EXPECT_FALSE(IsValidRegistryNip(S("12345632１8")));  // a full-width digit is not an ASCII digit

    EXPECT_EQ(FormatNipWithDashes(S("1234563218")), S("123-456-32-18"));
    // Only a ten-digit number is split; other text comes back unchanged.
    EXPECT_EQ(FormatNipWithDashes(S("123456321")), S("123456321"));
}

TEST(OnlineRegistryText, ViesNumbersAndCountries)
{
    // For Greece both EL and GR are dropped as prefixes, whichever of the two codes the caller
    // passes.
    EXPECT_EQ(ViesVatNumber(S("gr"), S("EL 123.456.789")), S("123456789"));
    EXPECT_EQ(ViesVatNumber(S("EL"), S("GR123456789")), S("123456789"));
    EXPECT_EQ(ViesVatNumber(S("DE"), S("de 123 456 789")), S("123456789"));
    // Only the country prefix goes; other letters belong to the number and are kept in upper case.
    EXPECT_EQ(ViesVatNumber(S("FR"), S("fr xx 123")), S("XX123"));
    EXPECT_FALSE(IsViesCountry(S("GB")));
    EXPECT_TRUE(IsViesCountry(S("XI")));
    // The test accepts VIES codes only, so a country typed by a user has to pass through
    // ViesCountryCode first.
    EXPECT_FALSE(IsViesCountry(S("GR")));  // Greece is EL in VIES
    EXPECT_EQ(ViesCountryCode(S(" gr ")), S("EL"));
    TViesResult result;
    result.CountryCode = S("DE");
    result.VatNumber = S("123456789");
    EXPECT_EQ(result.FullNumber(), S("DE123456789"));
}

TEST(OnlineRegistryText, XmlEscapeAndDecode)
{
    // The ampersands that the replacements bring in are not escaped again: "<" gives "&lt;", not
    // "&amp;lt;".
    EXPECT_EQ(XmlEscapeText(S("a&<b>\"c'")), S("a&amp;&lt;b&gt;&quot;c&apos;"));
    struct TCase {
        const char* Input;
        const char* Expected;
    };
    // Whatever cannot be decoded stays as it was written, so no text is lost. Numeric forms work
    // in hexadecimal and decimal: &#x41; is A and &#66; is B. In "&&amp;" the first ampersand
    // stays and the scan still finds the entity right after it.
    const TCase cases[] = {
        {"bez encji", "bez encji"},
        {"&amp;&#x41;&#66;", "&AB"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&AMP;", "&AMP;"},                    // names are case-sensitive
        {"&nbsp;", "&nbsp;"},                  // not in the list
        {"&#0;", "&#0;"},                      // code point 0
        {"&#xD800;", "&#xD800;"},              // a surrogate
        {"&#x110000;", "&#x110000;"},          // beyond Unicode
        {"&#99999999999999;", "&#99999999999999;"},  // too far for the 10-character window
        {"a & b; c", "a & b; c"},
        {"&#x1F600;", "\U0001F600"},           // above the BMP: a surrogate pair
        {"&&amp;", "&&"},
        {"&#;&#x;", "&#;&#x;"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Input);
        EXPECT_EQ(XmlDecodeEntities(S(c.Input)), S(c.Expected));
    }
}

TEST(OnlineRegistryText, DatesStatusesAndJoining)
{
    // A time after the date is ignored. The failures below return an invalid QDate and do not
    // throw: wrong order, a day that does not exist, a month of one digit and no text.
    EXPECT_EQ(ParseRegistryDate(S("2019-05-20T10:11:12")), QDate(2019, 5, 20));
    EXPECT_EQ(ParseRegistryDate(S(" 2019-05-20 ")), QDate(2019, 5, 20));
    EXPECT_FALSE(ParseRegistryDate(S("20.05.2019")).isValid());
    EXPECT_FALSE(ParseRegistryDate(S("2019-02-30")).isValid());
    EXPECT_FALSE(ParseRegistryDate(S("2019-5-20")).isValid());
    EXPECT_FALSE(ParseRegistryDate(QString()).isValid());

    EXPECT_EQ(ParseVatStatus(S(" Czynny ")), vlsActive);
    EXPECT_EQ(ParseVatStatus(S("zwolniony")), vlsExempt);
    // An empty status means not registered, which is kept apart from vlsNotFound, where the list
    // has no such subject; each has its own text.
    EXPECT_EQ(ParseVatStatus(QString()), vlsNotRegistered);
    EXPECT_EQ(VatPayerStatusText(vlsNotFound), S("brak podmiotu w wykazie podatników VAT"));
    EXPECT_EQ(VatPayerStatusText(vlsNotRegistered), S("podmiot niezarejestrowany jako podatnik VAT"));

    TCeidgEntry entry;
    entry.Status = S("wykreslony");
    EXPECT_EQ(CeidgStatusText(entry), S("wykreślona"));
    // An unknown code is shown in lower case, so a new status still appears in some form.
    entry.Status = S("INNY_KOD");
    EXPECT_EQ(CeidgStatusText(entry), S("inny_kod"));
    EXPECT_FALSE(entry.IsActive());  // not found
    entry.Found = true;
    entry.Status = S("aktywny");
    EXPECT_TRUE(entry.IsActive());
    EXPECT_FALSE(entry.HasRisk());
    // One ban is enough for a risk, even though the entry is active.
    entry.Bans.append({S("zakaz"), S("opis"), S("3 lata"), QDate(2020, 1, 1)});
    EXPECT_TRUE(entry.HasRisk());

    // Blank parts are dropped together with their separators, and the others are trimmed.
    EXPECT_EQ(JoinNonEmpty({S(" a "), S(""), S("  "), S("b")}, S(", ")), S("a, b"));
}

TEST(OnlineRegistryRecords, AddressLines)
{
    // Without a street the town takes its place before the building number, and without a post
    // office it also closes the second line.
    TRegistryAddress village;
    village.City = S("Wólka");
    village.BuildingNo = S("12");
    village.PostalCode = S("21-100");
    EXPECT_EQ(village.Line1(), S("Wólka 12"));
    EXPECT_EQ(village.Line2(), S("21-100 Wólka"));

    TRegistryAddress street;
    street.Street = S("Długa");
    street.ApartmentNo = S("4");  // an apartment without a building number is left out
    EXPECT_EQ(street.Line1(), S("Długa"));
    street.BuildingNo = S(" 7 ");
    street.City = S("Lublin");
    street.PostOffice = S("Lublin 1");
    EXPECT_EQ(street.Line1(), S("Długa 7/4"));
    // The post office wins over the town, and with no postal code the line does not begin with a
    // space.
    EXPECT_EQ(street.Line2(), S("Lublin 1"));
    EXPECT_FALSE(street.IsEmpty());
    EXPECT_TRUE(TRegistryAddress{}.IsEmpty());
}

TEST(OnlineRegistryRecords, WhiteListEntryAccountsAndAddress)
{
    TVatWhiteListEntry entry;
    entry.AccountNumbers = {S("61109010140000071219812874")};
    // Accounts are compared without the PL prefix, spaces and dashes, in either letter case.
    EXPECT_TRUE(entry.HasAccount(S("PL 61 1090 1014 0000 0712 1981 2874")));
    EXPECT_TRUE(entry.HasAccount(S("pl61-1090-1014-0000-0712-1981-2874")));
    EXPECT_FALSE(entry.HasAccount(S("61 1090 1014 0000 0712 1981 2875")));
    // Nothing remains of "PL" after cleaning, and an empty number must not match.
    EXPECT_FALSE(entry.HasAccount(S("PL")));
    // A residence address of spaces counts as missing, so the working address is used; once
    // filled, the residence address comes first.
    entry.ResidenceAddress = S("  ");
    entry.WorkingAddress = S(" Długa 1, 00-001 Warszawa ");
    EXPECT_EQ(entry.Address(), S("Długa 1, 00-001 Warszawa"));
    entry.ResidenceAddress = S(" Krótka 2 ");
    EXPECT_EQ(entry.Address(), S("Krótka 2"));
}

TEST(OnlineRegistryRecords, LookupMainEntitySummaryAndSearch)
{
    TNipLookup lookup;
    lookup.Nip = S("1234563218");
    // With no entities the result is an empty record, so callers need not check the list first.
    EXPECT_TRUE(lookup.MainRegonEntity().Name.isEmpty());

    TRegonEntity first, second;
    first.Name = S("Pierwsza");
    first.EndDate = QDate(2020, 1, 31);
    second.Name = S("Druga");
    second.EndDate = QDate(2021, 1, 31);
    lookup.RegonEntities = {first, second};
    // The choice follows list order, not the end date: the second entity ended a year later and
    // still loses.
    EXPECT_EQ(lookup.MainRegonEntity().Name, S("Pierwsza"));  // none active: the first
    second.EndDate = QDate();
    // The list holds copies, so it has to be filled again after the end date of second is cleared.
    lookup.RegonEntities = {first, second};
    EXPECT_EQ(lookup.MainRegonEntity().Name, S("Druga"));     // the first active one

    TNipLookup vatOnly;
    vatOnly.Registries = {nrVat};
    vatOnly.VatChecked = true;
    vatOnly.Vat.Found = true;
    vatOnly.Vat.Status = vlsActive;
    vatOnly.Vat.RequestId = S("abc-123");
    EXPECT_EQ(vatOnly.Summary(), S("Wykaz VAT: czynny podatnik VAT (identyfikator zapytania abc-123)."));

    TNipLookup regonEmpty;
    regonEmpty.Registries = {nrRegon};
    regonEmpty.RegonChecked = true;
    EXPECT_EQ(regonEmpty.Summary(), S("REGON: nie znaleziono podmiotu."));

    TNipLookup both;
    both.Registries = {nrRegon, nrVat};
    // One registry has an answer and the other an error; the summary gives both, in the order of
    // Registries.
    both.RegonEntities = {first};
    both.RegonChecked = true;
    both.VatError = S("Usługa nie odpowiada.");
    EXPECT_TRUE(both.HasError());
    EXPECT_EQ(both.Summary(), S("REGON: Pierwsza - działalność zakończona 31.01.2020. Wykaz VAT: Usługa nie odpowiada."));

    QList<TNipLookup> lookups{regonEmpty, lookup};
    // The argument is cleaned to digits before the comparison, so the prefixed and dashed form
    // finds the second lookup.
    EXPECT_EQ(IndexOfNipLookup(lookups, S("PL 123-456-32-18")), 1);
    EXPECT_EQ(IndexOfNipLookup(lookups, S("999")), -1);
    TVatWhiteListEntry dashed;
    dashed.Nip = S("123-456-32-18");
    // Here the stored NIP has the dashes, so the entry's side is cleaned too.
    EXPECT_EQ(IndexOfWhiteListEntry({TVatWhiteListEntry{}, dashed}, S("1234563218")), 1);
    EXPECT_TRUE(ContainsRegistryText({S("a"), S("b")}, S("b")));
    EXPECT_FALSE(ContainsRegistryText({S("a")}, S("A")));
}

TEST(OnlineRegistryErrors, ServiceErrorIsCaughtAsRegistryError)
{
    // If the service error stopped deriving from the registry error, the exception would leave the
    // test body and GoogleTest would report a failure.
    try {
        throw ERegistryServiceError(S("Rejestr REGON nie odpowiada."));
    } catch (const EOnlineRegistryError& e) {
        EXPECT_EQ(e.Message(), S("Rejestr REGON nie odpowiada."));
    }
}

}  // namespace
