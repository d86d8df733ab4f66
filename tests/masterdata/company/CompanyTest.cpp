/*
 * Checks how company records are coded, cleaned, listed and validated. Two builders give minimal
 * valid records, one of the business kind known by its tax number and one of the revenue records
 * kind known by its e-mail, and the tests change single fields of these. Validation runs as a
 * table: each case gets a fresh business record, a lambda alters or replaces it, and the reported
 * field and Polish message are compared. That table compares dates with the current day, so it
 * uses a fixture that fixes the shared clock before the test and releases it afterwards.
 */
#include "base/Clock.h"
#include "masterdata/company/Company.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

// Decodes the literal as UTF-8, so Polish letters in expected messages compare as characters
// rather than as raw bytes.
QString S(const char* text) { return QString::fromUtf8(text); }

// The smallest business record that passes validation; it has no e-mail because this kind doesn't
// need one. Table cases start from it, so an added required field must be filled here too, or
// unrelated cases will fail.
TCompany Business()
{
    TCompany c;
    c.Clear(ckBusiness);
    c.ShortName = S("Piekarnia");
    c.Name = S("Piekarnia Jan Kowalski");
    // The last digit is a checksum. The weights 6, 5, 7, 2, 3, 4, 5, 6, 7 over 123456321 give 118,
    // and 118 mod 11 is 8. The same number ending in 7 therefore serves as the wrong NIP below.
    c.Nip = S("1234563218");
    return c;
}

// Valid without a NIP, since this kind is recognised by its e-mail; clearing the e-mail is what
// makes it invalid.
TCompany RevenueRecords()
{
    TCompany c;
    c.Clear(ckRevenueRecords);
    c.ShortName = S("Najem");
    c.Name = S("Najem mieszkania");
    c.Email = S("jan@example.pl");
    return c;
}

class CompanyModel : public ::testing::Test {
protected:
    // Fixes the day at 15 March 2026, so the limits for birth and start dates don't move with the
    // day of the run.
    void SetUp() override { Clock::SetFixed(QDateTime(QDate(2026, 3, 15), QTime(12, 0))); }
    // Runs even after a failed test, so the fixed time doesn't leak into tests that run later in
    // the same process.
    void TearDown() override { Clock::Reset(); }
};

TEST(CompanyKind, CodesAndCaptions)
{
    EXPECT_EQ(CompanyKindCode(ckBusiness), 1);
    EXPECT_EQ(CompanyKindCode(ckRevenueRecords), 2);
    EXPECT_EQ(CompanyKindOfCode(1), ckBusiness);
    EXPECT_EQ(CompanyKindOfCode(2), ckRevenueRecords);
    for (int code : {0, 3, -1}) {
        try {
            CompanyKindOfCode(code);
            // Reached only when the conversion returns instead of raising; without it a silently
            // accepted code would pass the test.
            ADD_FAILURE() << code;
        } catch (const EArgumentOutOfRangeError& e) {
            EXPECT_EQ(e.Message(), S("Nieznany rodzaj firmy: %1.").arg(code));
        }
    }
    EXPECT_EQ(CompanyKindCaption(ckBusiness), S("Działalność gospodarcza"));
    EXPECT_EQ(CompanyKindCaption(ckRevenueRecords), S("Ewidencja przychodów (bez rozliczeń z US)"));
    // A caption for a value outside the enumeration is empty, while converting an unknown code
    // raises.
    EXPECT_EQ(CompanyKindCaption(TCompanyKind(5)), QString());
    EXPECT_TRUE(IsBusinessKind(ckBusiness));
    EXPECT_FALSE(IsBusinessKind(ckRevenueRecords));
}

TEST(CompanyRecord, NormalisedAndShown)
{
    TCompany c = Business();
    c.Id = 4;
    c.Version = 3;
    c.ShortName = S("  Piekarnia \t");
    // Cleaning drops the country prefix, spaces and dashes, which leaves the ten digits
    // 1234563218.
    c.Nip = S("PL 123-456-32-18");
    c.Regon = S(" 123-456 785 ");
    c.Bdo = S("000 012-345");
    c.Email = S("  Jan.Kowalski@Example.PL ");
    c.Phone = S(" +48 600 100 200 ");
    c.Commune = S(" Łódź ");
    const TCompany n = c.Normalized();
    EXPECT_EQ(n.Id, 4);
    EXPECT_EQ(n.Version, 3);
    EXPECT_EQ(n.ShortName, S("Piekarnia"));
    EXPECT_EQ(n.Nip, S("1234563218"));
    EXPECT_EQ(n.Regon, S("123456785"));
    EXPECT_EQ(n.Bdo, S("000012345"));
    EXPECT_EQ(n.Email, S("jan.kowalski@example.pl"));
    EXPECT_EQ(n.Phone, S("+48600100200"));
    EXPECT_EQ(n.Commune, S("Łódź"));

    // The record still holds the raw "PL 123-456-32-18", because Normalized returned a changed
    // copy. The formatter therefore has to clean the number itself before it places the dashes.
    EXPECT_EQ(c.FormattedNip(), S("123-456-32-18"));
    c.Nip = S("123456321");
    EXPECT_EQ(c.FormattedNip(), S("123456321")); // nine digits stay without dashes
    EXPECT_EQ(c.IdentityKey(), S("123456321"));
    // The identity key depends on the kind: the NIP for a business, the trimmed lower-case e-mail
    // for revenue records.
    TCompany r = RevenueRecords();
    r.Email = S(" JAN@Example.pl");
    EXPECT_EQ(r.IdentityKey(), S("jan@example.pl"));

    // With no ZUS name set, the result falls back to the short name, trimmed even though the
    // stored one still has blanks and a tab.
    EXPECT_EQ(c.ZusShortNameOrName(), S("Piekarnia"));
    c.ZusShortName = S(" PIEKARNIA JK ");
    EXPECT_EQ(c.ZusShortNameOrName(), S("PIEKARNIA JK"));

    EXPECT_TRUE(c.IsAssigned());
    // Clearing sets the kind to the argument and drops the rest, so the record no longer counts as
    // assigned.
    c.Clear(ckRevenueRecords);
    EXPECT_FALSE(c.IsAssigned());
    EXPECT_EQ(c.Kind, ckRevenueRecords);
    EXPECT_EQ(c.ShortName, QString());
}

TEST(CompanyRecord, ListHelpers)
{
    TCompanies list;
    TCompany a = Business();
    a.Id = 3;
    // Adding returns the index of the new entry. Both entries carry the same NIP and both are
    // accepted, so the list itself doesn't keep companies unique; lookup goes by Id and gives -1
    // when nothing matches.
    EXPECT_EQ(AddCompany(list, a), 0);
    a.Id = 8;
    EXPECT_EQ(AddCompany(list, a), 1);
    EXPECT_EQ(CompanyCount(list), 2);
    EXPECT_EQ(IndexOfCompany(list, 8), 1);
    EXPECT_EQ(IndexOfCompany(list, 5), -1);
}

TEST_F(CompanyModel, ValidationTable)
{
    // Read from the fixed clock and captured by value in the date cases. A start date may lie 366
    // days ahead, here 16 March 2027, and is refused at 367.
    const QDate today = Clock::Today();
    struct TCase {
        const char* Name;
        std::function<void(TCompany&)> Change;
        TCompanyField Field;
        QString Message;
    };
    const std::vector<TCase> cases{
        {"valid business without e-mail", [](TCompany&) {}, cpfNone, QString()},
        {"valid revenue records without NIP", [](TCompany& c) { c = RevenueRecords(); }, cpfNone, QString()},
        {"blank short name", [](TCompany& c) { c.ShortName = S("   "); }, cpfShortName,
         S("Podaj skróconą nazwę firmy - pokazywana na liście firm.")},
        {"short name of 101", [](TCompany& c) { c.ShortName = QString(101, u'x'); }, cpfShortName,
         S("Skrócona nazwa może mieć najwyżej 100 znaków.")},
        {"short name of 100 padded", [](TCompany& c) { c.ShortName = QString(100, u'x') + S("  "); }, cpfNone, QString()},
        {"no name", [](TCompany& c) { c.Name.clear(); }, cpfName, S("Podaj pełną nazwę firmy.")},
        {"name of 513", [](TCompany& c) { c.Name = QString(513, u'x'); }, cpfName,
         S("Nazwa może mieć najwyżej 512 znaków.")},
        {"business without NIP", [](TCompany& c) { c.Nip = S(" - "); }, cpfNip,
         S("Podaj NIP firmy - działalność gospodarcza jest rozpoznawana po numerze NIP.")},
        {"wrong NIP", [](TCompany& c) { c.Nip = S("123-456-32-17"); }, cpfNip,
         S("NIP 123-456-32-17 jest niepoprawny - sprawdź cyfry.")},
        {"revenue records with a wrong NIP", [](TCompany& c) { c = RevenueRecords(); c.Nip = S("1234563217"); },
         cpfNip, S("NIP 123-456-32-17 jest niepoprawny - sprawdź cyfry.")},
        {"wrong REGON", [](TCompany& c) { c.Regon = S("123-456-786"); }, cpfRegon,
         S("REGON 123456786 jest niepoprawny - ma 9 albo 14 cyfr z sumą kontrolną, sprawdź cyfry.")},
        {"REGON of 14", [](TCompany& c) { c.Regon = S("12345678512347"); }, cpfNone, QString()},
        {"wrong BDO", [](TCompany& c) { c.Bdo = S("12345"); }, cpfBdo,
         S("Numer rejestrowy BDO 12345 jest niepoprawny - ma 9 cyfr (np. 000012345).")},
        {"ZUS short name of 32", [](TCompany& c) { c.ZusShortName = QString(32, u'x'); }, cpfZusShortName,
         S("Nazwa skrócona w ZUS może mieć najwyżej 31 znaków - wpisz ją tak jak w ZUS (PUE/eZUS, dane płatnika).")},
        {"revenue records without e-mail", [](TCompany& c) { c = RevenueRecords(); c.Email.clear(); }, cpfEmail,
         S("Podaj adres e-mail - rodzaj \"Ewidencja przychodów (bez rozliczeń z US)\" jest rozpoznawany po adresie "
           "e-mail.")},
        {"wrong e-mail", [](TCompany& c) { c.Email = S("jan@firma"); }, cpfEmail, S("Adres e-mail jest niepoprawny.")},
        {"first name of 101", [](TCompany& c) { c.FirstName = QString(101, u'x'); }, cpfFirstName,
         S("Imię może mieć najwyżej 100 znaków.")},
        {"last name of 101", [](TCompany& c) { c.LastName = QString(101, u'x'); }, cpfLastName,
         S("Nazwisko może mieć najwyżej 100 znaków.")},
        {"birth date today", [today](TCompany& c) { c.BirthDate = today; }, cpfNone, QString()},
        {"birth date tomorrow", [today](TCompany& c) { c.BirthDate = today.addDays(1); }, cpfBirthDate,
         S("Data urodzenia jest niepoprawna.")},
        {"birth date in 1899", [](TCompany& c) { c.BirthDate = QDate(1899, 12, 31); }, cpfBirthDate,
         S("Data urodzenia jest niepoprawna.")},
        {"phone of 17 without spaces", [](TCompany& c) { c.Phone = S("+48 123 456 789 012 34"); }, cpfPhone,
         S("Telefon bez spacji może mieć najwyżej 16 znaków.")},
        {"phone of 16 with spaces", [](TCompany& c) { c.Phone = S("+48 123 456 789 012 3"); }, cpfNone, QString()},
        {"address line 1 of 513", [](TCompany& c) { c.AddressLine1 = QString(513, u'x'); }, cpfAddressLine1,
         S("Linia adresu może mieć najwyżej 512 znaków.")},
        {"address line 2 of 513", [](TCompany& c) { c.AddressLine2 = QString(513, u'x'); }, cpfAddressLine2,
         S("Linia adresu może mieć najwyżej 512 znaków.")},
        {"letters line 1 of 513", [](TCompany& c) { c.CorrAddressLine1 = QString(513, u'x'); }, cpfCorrAddressLine1,
         S("Linia adresu do korespondencji może mieć najwyżej 512 znaków.")},
        {"letters line 2 of 513",
         [](TCompany& c) {
             // The first line is filled so that the excess length of the second is the only
             // failure; a second line standing alone breaks a different rule, reported on the
             // first line.
             c.CorrAddressLine1 = S("ul. Długa 1");
             c.CorrAddressLine2 = QString(513, u'x');
         },
         cpfCorrAddressLine2, S("Linia adresu do korespondencji może mieć najwyżej 512 znaków.")},
        {"letters address with its second line only", [](TCompany& c) { c.CorrAddressLine2 = S("00-001 Warszawa"); },
         cpfCorrAddressLine1,
         S("Uzupełnij pierwszą linię adresu do korespondencji (ulica i numer) albo usuń drugą.")},
        {"voivodeship of 37", [](TCompany& c) { c.Voivodeship = QString(37, u'x'); }, cpfVoivodeship,
         S("Województwo może mieć najwyżej 36 znaków.")},
        {"county of 37", [](TCompany& c) { c.County = QString(37, u'x'); }, cpfCounty,
         S("Powiat może mieć najwyżej 36 znaków.")},
        {"commune of 37", [](TCompany& c) { c.Commune = QString(37, u'x'); }, cpfCommune,
         S("Gmina może mieć najwyżej 36 znaków.")},
        {"start 366 days ahead", [today](TCompany& c) { c.StartDate = today.addDays(366); }, cpfNone, QString()},
        {"start 367 days ahead", [today](TCompany& c) { c.StartDate = today.addDays(367); }, cpfStartDate,
         S("Data rozpoczęcia działalności jest niepoprawna (od 1900 roku do roku naprzód).")},
        {"start in 1899", [](TCompany& c) { c.StartDate = QDate(1899, 1, 1); }, cpfStartDate,
         S("Data rozpoczęcia działalności jest niepoprawna (od 1900 roku do roku naprzód).")},
        {"first failure wins", [](TCompany& c) {
             // Both fields are invalid, yet only the name is reported: validation stops at one
             // failure, and the name is checked before the NIP.
             c.Name.clear();
             c.Nip.clear();
         },
         cpfName, S("Podaj pełną nazwę firmy.")},
    };
    for (const TCase& c : cases) {
        // A new record per case keeps one change from affecting the next. The case name is
        // streamed into each check, because a failing line number alone wouldn't tell which row
        // broke.
        TCompany company = Business();
        c.Change(company);
        const TCompanyValidationResult r = ValidateCompany(company);
        EXPECT_EQ(r.Field, c.Field) << c.Name;
        EXPECT_EQ(r.Message, c.Message) << c.Name;
        EXPECT_EQ(r.IsInvalid(), !c.Message.isEmpty()) << c.Name;
    }
}

} // namespace
