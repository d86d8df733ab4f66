// The owner record: its normalised form, the check of its data in order, the
// PESEL decoding and the small helpers other modules call.
#include "OwnerTestSupport.h"

#include "core/schemas/BuiltInSchemas.h"
#include "masterdata/owners/Owner.h"
#include "masterdata/owners/OwnersModule.h"
#include "masterdata/owners/TaxOffices.h"

namespace vendaro::test {

namespace {

// A valid owner with a PESEL and a known tax office, to be spoiled by each case.
TOwner Valid()
{
    // The PESEL and the known office code matter here: without either of them validation returns a
    // warning, and a case could no longer show that its own change caused the result.
    TOwner o = Person(1, "Jan", "Kowalski", "50");
    o.Pesel = U(kPesel1985);
    o.TaxOfficeCode = U("1471");
    return o;
}

// One row of the table: Spoil changes a fresh valid owner, and the other fields say which kind of
// result, which field and which exact message must come back. Name only labels a failure.
struct TValidateCase {
    const char* Name;
    std::function<void(TOwner&)> Spoil;
    TStatusKind Kind;
    // The field the problem is reported against; ofNone goes with success.
    TOwnerField Field;
    const char* Message;
};

class OwnerValidation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "Today" is frozen at 10 March 2025, because the birth-date cases use that day and the
        // next one as the edge of what is allowed.
        Clock::SetFixed(QDateTime(QDate(2025, 3, 10), QTime(12, 0)));
        RegisterOwnersModule();
        ResetTaxOffices();
    }
    // The fixed time is held in the shared clock, so leaving it set would freeze the date for
    // later tests as well.
    void TearDown() override { Clock::Reset(); }
};

TEST_F(OwnerValidation, ChecksInOrderAndStopsAtTheFirstProblem)
{
    // Errors outrank warnings: "born tomorrow" also lacks a PESEL, yet the birth date is reported.
    // Data is judged in its normalised form, so outer spaces, hyphens in PESEL and NIP, and spaces
    // in the phone number do no harm. "+48 123 456 789 0123" counts as 16 characters and passes;
    // one more digit fails. Month 13 and 30 February carry correct check digits (weighted sums 86
    // and 84 give 4 and 6), so only the date part can refuse them. AB1234567 passes as a passport
    // but not as an identity card, which needs three letters.
    const std::vector<TValidateCase> cases{
        {"valid", [](TOwner&) {}, skSuccess, ofNone, "Dane właściciela poprawne."},
        {"names trimmed", [](TOwner& o) { o.FirstName = U("  Jan "); o.LastName = U(" Kowalski  "); }, skSuccess, ofNone, "Dane właściciela poprawne."},
        {"first name of spaces", [](TOwner& o) { o.FirstName = U("   "); }, skError, ofFirstName, "Podaj imię właściciela."},
        {"first name too long", [](TOwner& o) { o.FirstName = QString(101, u'a'); }, skError, ofFirstName, "Imię może mieć najwyżej 100 znaków."},
        {"no last name", [](TOwner& o) { o.LastName.clear(); }, skError, ofLastName, "Podaj nazwisko właściciela."},
        {"last name too long", [](TOwner& o) { o.LastName = QString(101, u'b'); }, skError, ofLastName, "Nazwisko może mieć najwyżej 100 znaków."},
        {"PESEL with spaces and hyphens", [](TOwner& o) { o.Pesel = U(" 850101-123 45 "); }, skSuccess, ofNone, "Dane właściciela poprawne."},
        {"PESEL check digit", [](TOwner& o) { o.Pesel = U("85010112346"); }, skError, ofPesel, "Numer PESEL jest niepoprawny - sprawdź cyfry."},
        {"PESEL month 13", [](TOwner& o) { o.Pesel = U("90130112344"); }, skError, ofPesel, "Numer PESEL jest niepoprawny - sprawdź cyfry."},
        {"PESEL 30 February", [](TOwner& o) { o.Pesel = U("85023012346"); }, skError, ofPesel, "Numer PESEL jest niepoprawny - sprawdź cyfry."},
        {"NIP", [](TOwner& o) { o.Nip = U("123-456-32-19"); }, skError, ofNip, "NIP właściciela jest niepoprawny - sprawdź cyfry."},
        {"NIP with hyphens", [](TOwner& o) { o.Nip = U("123-456-32-18"); }, skSuccess, ofNone, "Dane właściciela poprawne."},
        {"born tomorrow", [](TOwner& o) { o.Pesel.clear(); o.BirthDate = D(2025, 3, 11); }, skError, ofBirthDate, "Data urodzenia jest niepoprawna."},
        {"born before 1900", [](TOwner& o) { o.Pesel.clear(); o.BirthDate = D(1899, 12, 31); }, skError, ofBirthDate, "Data urodzenia jest niepoprawna."},
        {"born today", [](TOwner& o) { o.Pesel.clear(); o.BirthDate = D(2025, 3, 10); }, skWarning, ofPesel, "Uzupełnij PESEL - jest wymagany w deklaracjach ZUS i zeznaniu PIT."},
        {"birth date against PESEL", [](TOwner& o) { o.BirthDate = D(1985, 1, 2); }, skError, ofBirthDate, "Data urodzenia nie zgadza się z numerem PESEL (01.01.1985)."},
        {"share 0", [](TOwner& o) { o.Share = Money(); }, skError, ofShare, "Udział w firmie musi być większy od 0%."},
        {"share 100", [](TOwner& o) { o.Share = M("100"); }, skSuccess, ofNone, "Dane właściciela poprawne."},
        {"share 100.0001", [](TOwner& o) { o.Share = M("100.0001"); }, skError, ofShare, "Udział w firmie może wynosić najwyżej 100%."},
        {"joined 1989", [](TOwner& o) { o.JoinDate = D(1989, 12, 31); }, skError, ofJoinDate, "Data przystąpienia do spółki jest niepoprawna."},
        {"exit before join", [](TOwner& o) { o.JoinDate = D(2024, 3, 1); o.ExitDate = D(2024, 2, 29); }, skError, ofJoinDate, "Data wystąpienia ze spółki nie może być wcześniejsza niż data przystąpienia."},
        {"exit on the join day", [](TOwner& o) { o.JoinDate = D(2024, 3, 1); o.ExitDate = D(2024, 3, 1); }, skSuccess, ofNone, "Dane właściciela poprawne."},
        {"e-mail trimmed and lowered", [](TOwner& o) { o.Email = U("Jan.Kowalski@Example.PL "); }, skSuccess, ofNone, "Dane właściciela poprawne."},
        {"e-mail without a dot", [](TOwner& o) { o.Email = U("jan@example"); }, skError, ofEmail, "Adres e-mail jest niepoprawny."},
        {"phone of 16", [](TOwner& o) { o.Phone = U("+48 123 456 789 0123"); }, skSuccess, ofNone, "Dane właściciela poprawne."},
        {"phone of 17", [](TOwner& o) { o.Phone = U("+48 123 456 789 01234"); }, skError, ofPhone, "Telefon bez spacji może mieć najwyżej 16 znaków."},
        {"address line 1", [](TOwner& o) { o.AddressLine1 = QString(513, u'x'); }, skError, ofAddressLine1, "Linia adresu może mieć najwyżej 512 znaków."},
        {"address line 2", [](TOwner& o) { o.AddressLine2 = QString(513, u'x'); }, skError, ofAddressLine2, "Linia adresu może mieć najwyżej 512 znaków."},
        {"office code shape", [](TOwner& o) { o.TaxOfficeCode = U("14A1"); }, skError, ofTaxOfficeCode, "Kod urzędu skarbowego to 4 cyfry, np. 3021."},
        {"document kind 3", [](TOwner& o) { o.IdDocumentType = 3; }, skError, ofIdDocument, "Wybierz rodzaj dokumentu tożsamości."},
        {"document without number", [](TOwner& o) { o.IdDocumentType = 2; }, skError, ofIdDocument, "Podaj serię i numer dokumentu tożsamości."},
        {"number without kind", [](TOwner& o) { o.IdDocumentNumber = U("ABC123456"); }, skError, ofIdDocument, "Wybierz rodzaj dokumentu tożsamości (dowód osobisty albo paszport lub inny dokument)."},
        {"number of 10", [](TOwner& o) { o.IdDocumentType = 2; o.IdDocumentNumber = U("AB12345678"); }, skError, ofIdDocument, "Seria i numer dokumentu tożsamości mają najwyżej 9 znaków."},
        {"number with a slash", [](TOwner& o) { o.IdDocumentType = 2; o.IdDocumentNumber = U("AB/123"); }, skError, ofIdDocument, "Seria i numer dokumentu tożsamości - tylko litery i cyfry."},
        {"identity card normalised", [](TOwner& o) { o.IdDocumentType = 1; o.IdDocumentNumber = U("abc 123-456"); }, skSuccess, ofNone, "Dane właściciela poprawne."},
        {"identity card of 2 letters", [](TOwner& o) { o.IdDocumentType = 1; o.IdDocumentNumber = U("AB1234567"); }, skError, ofIdDocument, "Seria i numer dowodu osobistego - 3 litery i 6 cyfr (np. ABC123456)."},
        {"passport of 2 letters", [](TOwner& o) { o.IdDocumentType = 2; o.IdDocumentNumber = U("AB1234567"); }, skSuccess, ofNone, "Dane właściciela poprawne."},
        {"no PESEL", [](TOwner& o) { o.Pesel.clear(); }, skWarning, ofPesel, "Uzupełnij PESEL - jest wymagany w deklaracjach ZUS i zeznaniu PIT."},
    };
    for (const TValidateCase& c : cases) {
        // A new record for each case keeps one change from affecting the next.
        TOwner o = Valid();
        c.Spoil(o);
        // The raw owner goes in without a call to Normalized, so validation itself has to cope
        // with untidy input.
        const TOwnerValidationResult r = ValidateOwner(o);
        EXPECT_EQ(r.Kind, c.Kind) << c.Name;
        EXPECT_EQ(r.Field, c.Field) << c.Name;
        // The whole message is compared, so any change of wording has to be repeated in the table.
        EXPECT_EQ(r.Message, U(c.Message)) << c.Name;
    }
}

TEST_F(OwnerValidation, AnUnknownOfficeWarnsBeforeTheMissingPesel)
{
    // Both problems are only warnings, and one result can carry just one of them; the office code
    // takes precedence. 9999 has the right shape of four digits, so it is not an error, merely
    // absent from the dictionary.
    TOwner o = Valid();
    o.Pesel.clear();
    o.TaxOfficeCode = U("9999");
    const TOwnerValidationResult r = ValidateOwner(o);
    EXPECT_EQ(r.Kind, skWarning);
    EXPECT_EQ(r.Field, ofTaxOfficeCode);
    // Only the beginning is compared, which leaves the rest of the message free to change. It does
    // include the name of the schema the dictionary was read from, so replacing that schema means
    // updating this text.
    EXPECT_TRUE(r.Message.startsWith(U("Kodu urzędu skarbowego 9999 nie ma w słowniku urzędów MF (KodyUrzedowSkarbowych_v8-0E.xsd (schemat wbudowany w program))")))
        << r.Message.toStdString();
}

TEST(OwnerModel, PeselDecodesTheCentury)
{
    // PESEL stores the century in its month digits: nothing is added for the 1900s, 20 for the
    // 2000s and 80 for the 1800s. March 2005 is therefore written as month 23 and November 1850 as
    // 91. The refused numbers have an impossible month, ten digits, and a letter in the last
    // place.
    struct TCase {
        const char* Pesel;
        bool Valid;
        QDate Date;
    } cases[]{
        {kPesel1985, true, D(1985, 1, 1)},
        {kPesel2005, true, D(2005, 3, 15)},
        {kPesel1850, true, D(1850, 11, 1)},
        {"90130112344", false, {}},
        {"8501011234", false, {}},
        {"8501011234a", false, {}},
    };
    for (const TCase& c : cases) {
        // Starts from a real date on purpose: the refused numbers expect a null date, which proves
        // that a failed decoding clears the output and doesn't leave the old value.
        QDate date(2000, 1, 1);
        EXPECT_EQ(PeselBirthDate(U(c.Pesel), date), c.Valid) << c.Pesel;
        EXPECT_EQ(date, c.Date) << c.Pesel;
    }
}

TEST(OwnerModel, NormalisedFormAndHelpers)
{
    // The fields are deliberately untidy, so that every check on the normalised copy below shows a
    // real change.
    TOwner o = Person(3, " Jan ", " Kowalski ", "12.5");
    o.Email = U(" JAN@Example.pl ");
    o.Phone = U(" +48 600 100 200 ");
    o.Nip = U("123-456-32-18");
    o.IdDocumentNumber = U(" abc-123 456 ");
    const TOwner n = o.Normalized();
    EXPECT_EQ(n.FirstName, U("Jan"));
    EXPECT_EQ(n.Email, U("jan@example.pl"));
    // Inner spaces go as well, while the leading plus stays.
    EXPECT_EQ(n.Phone, U("+48600100200"));
    EXPECT_EQ(n.Nip, U("1234563218"));
    // Spaces and hyphens are dropped and letters raised to upper case, the form in which the
    // length and pattern of the number are judged.
    EXPECT_EQ(n.IdDocumentNumber, U("ABC123456"));
    // Called on the untidy original, so the name is trimmed here too. The last name comes first,
    // and an empty first name leaves no stray space behind it.
    EXPECT_EQ(o.DisplayName(), U("Kowalski Jan"));
    EXPECT_EQ(Person(1, "", "Nowak").DisplayName(), U("Nowak"));

    // Trailing zeros are dropped and the decimal comma is used; up to four decimals survive.
    EXPECT_EQ(Person(1, "a", "b", "50").ShareText(), U("50%"));
    EXPECT_EQ(Person(1, "a", "b", "12.5").ShareText(), U("12,5%"));
    EXPECT_EQ(Person(1, "a", "b", "33.3333").ShareText(), U("33,3333%"));

    TOwner p = Person(1, "a", "b");
    // An owner with neither date has no limits to show, so the text is empty.
    EXPECT_EQ(p.PeriodText(), QString());
    p.JoinDate = D(2024, 3, 1);
    EXPECT_EQ(p.PeriodText(), U("od 01.03.2024"));
    p.ExitDate = D(2024, 6, 30);
    EXPECT_EQ(p.PeriodText(), U("od 01.03.2024 do 30.06.2024"));
    // Both ends of the period count as active days; the day before joining and the day after
    // leaving do not.
    EXPECT_TRUE(p.IsActiveOn(D(2024, 3, 1)));
    EXPECT_TRUE(p.IsActiveOn(D(2024, 6, 30)));
    EXPECT_FALSE(p.IsActiveOn(D(2024, 2, 29)));
    EXPECT_FALSE(p.IsActiveOn(D(2024, 7, 1)));
    // A month counts when the period touches it. February 2024 ends the day before the owner
    // joined, whereas June contains the day of leaving.
    EXPECT_FALSE(p.IsActiveInMonth(2024, 2));
    EXPECT_TRUE(p.IsActiveInMonth(2024, 6));
    // With the start removed, only the end is mentioned.
    p.JoinDate = QDate();
    EXPECT_EQ(p.PeriodText(), U("do 30.06.2024"));

    EXPECT_EQ(IdDocumentTypeText(1), U("dowód osobisty"));
    EXPECT_EQ(IdDocumentTypeText(2), U("paszport lub inny dokument"));
    // An unknown kind reads as no document instead of raising an error.
    EXPECT_EQ(IdDocumentTypeText(7), U("brak"));
}

TEST(OwnerModel, ArraysAndIdentities)
{
    // The ids 5 and 7 differ from the positions 0 and 1, so a mix-up of id and index would show.
    TOwners owners;
    TOwner a = Person(1, "Jan", "Kowalski", "60");
    a.Id = 5;
    TOwner b = Person(1, "Anna", "Nowak", "40");
    b.Id = 7;
    AddOwner(owners, a);
    AddOwner(owners, b);
    EXPECT_EQ(OwnerCount(owners), 2);
    // Takes an id and returns a position, or -1 when no owner has that id.
    EXPECT_EQ(IndexOfOwner(owners, 7), 1);
    EXPECT_EQ(IndexOfOwner(owners, 8), -1);
    EXPECT_EQ(TotalShare(owners), M("100"));
    // The optional id leaves that owner out of the sum: 100 less the 60 of owner 5 is 40.
    EXPECT_EQ(TotalShare(owners, 5), M("40"));
    // Index 2 is the first one past the end of a two-element list. The call must throw and leave
    // the list as it was, which the count below confirms.
    EXPECT_EQ(Raised<ERangeError>([&] { DeleteOwner(owners, 2); }), U("Indeks 2 poza zakresem tablicy (0..1)."));
    EXPECT_EQ(OwnerCount(owners), 2);
    DeleteOwner(owners, 0);
    // Removing the first owner moves the second to the front.
    EXPECT_EQ(owners.first().Id, 7);

    // The space shows that FromOwner stores the cleaned number, not the text as typed.
    a.Pesel = U("850101 12345");
    a.BirthDate = D(1985, 1, 1);
    const TOwnerIdentity x = TOwnerIdentity::FromOwner(a);
    EXPECT_EQ(x.OwnerId, 5);
    EXPECT_EQ(x.Pesel, U(kPesel1985));
    TOwner renamed = a;
    // Identity ignores letter case and outer spaces, so retyping a name differently doesn't make
    // another person. A different surname does, even with the same id, PESEL and birth date.
    renamed.LastName = U("KOWALSKI ");
    EXPECT_TRUE(x.SameAs(TOwnerIdentity::FromOwner(renamed)));
    renamed.LastName = U("Kowalska");
    EXPECT_FALSE(x.SameAs(TOwnerIdentity::FromOwner(renamed)));
    EXPECT_EQ(x.Description(), U("Kowalski Jan, PESEL 85010112345, ur. 01.01.1985"));
}

} // namespace

} // namespace vendaro::test
