/*
 * Table-driven tests of the rules that judge a contractor before it is saved. The format checks of
 * single texts come first, then the validation of a whole contractor, of one bank account against
 * its siblings and of one link against its siblings. A row holds an input and the expected kind,
 * field and message, and a loop at the end of each test runs the rows. Messages are compared as
 * whole texts, so rewording one in the validator means changing its row here. The rows share no
 * changing state and can be reordered or extended freely.
 */
#include "masterdata/contractors/ContractorValidation.h"
#include "ContractorTestSupport.h"

#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::S;
using vendaro::test::ValidNrb;

namespace {

// This number leaves remainder 1 when divided by 97, as the first test asserts. Raising its last
// digit from 4 to 5 breaks that, which is how the rows below get a number that looks right and
// still fails.
const QString kIban = S("PL61109010140000071219812874");

// The id matters to the duplicate check: an account with the same number and the same id as a
// listed one is taken for that very account. Id 0 serves for accounts that should match no stored
// id. The account is not a default one, because Account leaves that flag false.
TContractorBankAccount Acc(int id, const QString& number, const char* currency, const char* swift = "")
{
    TContractorBankAccount a = vendaro::test::Account(number, currency);
    a.Id = id;
    a.Swift = S(swift);
    return a;
}

// Both sides of a limit are tested where a length decides: 12 against 13 characters for the GLN, 8
// and 11 against 9 for SWIFT, 17 at most for the EORI number.
TEST(ContractorFormatChecks, Table)
{
    // Check is a label for the failure text, since one checker appears in several rows. Test holds
    // the checker itself, so a single loop can run functions of different rules.
    struct TCase {
        const char* Check;
        std::function<bool(const QString&)> Test;
        const char* Text;
        bool Valid;
    };
    // The NIP inside an internal id is verified too. For 1234563218 the weights 6, 5, 7, 2, 3, 4,
    // 5, 6, 7 give the sum 118, which leaves 8 when divided by 11 and matches the last digit, so
    // the same id with 9 fails. An account passes with or without the PL prefix, and a foreign
    // IBAN gets the same remainder test. A number that does not have the shape of an IBAN, such as
    // ABC123DEF456, passes without check digits.
    const std::vector<TCase> cases{
        {"EU VAT", IsValidEuVatNumber, "123456789", true},
        {"EU VAT", IsValidEuVatNumber, "AB+*12", true},
        {"EU VAT", IsValidEuVatNumber, "1234567890123", false},
        {"EU VAT", IsValidEuVatNumber, "ab12", false},
        {"internal", IsValidInternalId, "1234563218-00001", true},
        {"internal", IsValidInternalId, "1234563219-00001", false}, // NIP check digit wrong
        {"internal", IsValidInternalId, "1234563218-0001", false},
        {"EORI", IsValidEori, "DE472183900001", true},
        {"EORI", IsValidEori, "DE1234567890123456", false}, // 18 characters
        {"EORI", IsValidEori, "D1234", false},
        {"GLN", IsValidGln, "5901234123457", true},
        {"GLN", IsValidGln, "590123412345", false},
        {"currency", IsValidCurrencyCode, "PLN", true},
        {"currency", IsValidCurrencyCode, "pln", false},
        {"SWIFT", IsValidSwift, "WBKPPLPP", true},
        {"SWIFT", IsValidSwift, "WBKPPLPPXXX", true},
        {"SWIFT", IsValidSwift, "WBKPPLPPX", false},
        {"account", IsValidAccountNumber, "PL61109010140000071219812874", true},
        {"account", IsValidAccountNumber, "61109010140000071219812874", true},
        {"account", IsValidAccountNumber, "PL61109010140000071219812875", false},
        {"account", IsValidAccountNumber, "61109010140000071219812875", false},
        {"account", IsValidAccountNumber, "DE89370400440532013000", true},
        {"account", IsValidAccountNumber, "DE89370400440532013001", false},
        {"account", IsValidAccountNumber, "ABC123DEF456", true}, // another scheme
        {"account", IsValidAccountNumber, "123456789", false},   // too short
        {"account", IsValidAccountNumber, "PL6110901014 000", false},
    };
    // EXPECT lets the loop go on after a wrong row, so one run shows every failing case with its
    // label and text.
    for (const TCase& c : cases)
        EXPECT_EQ(c.Test(S(c.Text)), c.Valid) << c.Check << ' ' << c.Text;
    // ValidNrb rests on this function as well. With check digits 00 the same account leaves 37,
    // and 98 - 37 = 61 gives the digits that kIban carries.
    EXPECT_EQ(IbanMod97(kIban), 1);
}

// The starting point of the contractor table: it passes every rule, as the first row proves, so a
// failure in another row comes from that row's change. The tax id type is not set here, and the
// NIP rows depend on InitNew leaving a type that is checked as a NIP.
TContractor Valid()
{
    TContractor c;
    c.InitNew();
    c.ShortName = S("Alfa");
    c.Name = S("Alfa sp. z o.o.");
    c.TaxId = S("1234563218");
    c.Address.Line1 = S("ul. Polna 1");
    return c;
}

// The default name Beta shows up in the message about a repeated link, so changing it breaks the
// expected texts. The link's own id is not set; tests that need to recognise a stored link set it
// themselves.
TContractorLink Link(int relatedId, TPartyRole role, const char* name = "Beta")
{
    TContractorLink l;
    l.Related.Id = relatedId;
    l.Related.Name = S(name);
    l.Role = role;
    return l;
}

// The validator reports one result for the whole record, so a row also fixes which rule speaks
// when several could. Errors, warnings and plain information come back through the same result and
// differ in Kind.
TEST(ValidateContractor, FirstFailureOfEachRule)
{
    struct TCase {
        const char* Name;
        std::function<void(TContractor&)> Change;
        TStatusKind Kind;
        TContractorField Field;
        const char* Message;
        // Position of the offending bank account or link, counted from 0, while the message counts
        // from 1: index 1 belongs to "nr 2". Rows about a single field or a sum leave it out and
        // expect -1.
        int Index = -1;
    };
    // Length limits appear in pairs, 100 and 101 or 512 and 513, to pin the last accepted value.
    // NIP 1234567890 has the weighted sum 230, which leaves 10 when divided by 11; no single digit
    // can match that, so it must fail although it ends in 0. The EU country is given as "us" and
    // reported as US. In the consumer row the NIP of the base contractor stays filled in, and the
    // type tiNone alone decides the result.
    const std::vector<TCase> cases{
        {"valid", [](TContractor&) {}, skSuccess, cfNoField, "Dane kompletne dla KSeF (FA(3))."},
        {"no short name", [](TContractor& c) { c.ShortName = S("  "); }, skError, cfShortName,
         "Podaj skrót kontrahenta - służy do wyszukiwania na liście."},
        {"short name 100", [](TContractor& c) { c.ShortName = QString(100, u'a'); }, skSuccess, cfNoField,
         "Dane kompletne dla KSeF (FA(3))."},
        {"short name 101", [](TContractor& c) { c.ShortName = QString(101, u'a'); }, skError, cfShortName,
         "Skrót może mieć najwyżej 100 znaków (jest 101)."},
        {"name 512", [](TContractor& c) { c.Name = QString(512, u'a'); }, skSuccess, cfNoField,
         "Dane kompletne dla KSeF (FA(3))."},
        {"name 513", [](TContractor& c) { c.Name = QString(513, u'a'); }, skError, cfName,
         "Nazwa może mieć najwyżej 512 znaków (jest 513)."},
        {"no NIP", [](TContractor& c) { c.TaxId.clear(); }, skError, cfTaxId,
         "Wpisz NIP albo zmień rodzaj identyfikatora."},
        {"short NIP", [](TContractor& c) { c.TaxId = S("123"); }, skError, cfTaxId, "NIP musi mieć 10 cyfr (wpisano 3)."},
        {"NIP check digit", [](TContractor& c) { c.TaxId = S("1234563219"); }, skError, cfTaxId,
         "NIP 123-456-32-19 ma nieprawidłową sumę kontrolną - sprawdź cyfry."},
        {"NIP remainder 10", [](TContractor& c) { c.TaxId = S("1234567890"); }, skError, cfTaxId,
         "NIP 123-456-78-90 ma nieprawidłową sumę kontrolną - sprawdź cyfry."},
        {"EU VAT without country", [](TContractor& c) { c.TaxIdType = tiEuVat; c.TaxIdCountry.clear(); c.TaxId = S("123"); },
         skError, cfTaxIdCountry, "Wybierz kraj UE numeru VAT."},
        {"EU VAT outside EU", [](TContractor& c) { c.TaxIdType = tiEuVat; c.TaxIdCountry = S("us"); c.TaxId = S("123"); },
         skError, cfTaxIdCountry, "Kod US nie należy do listy krajów UE - wybierz inny rodzaj identyfikatora."},
        {"EU VAT bad number", [](TContractor& c) { c.TaxIdType = tiEuVat; c.TaxIdCountry = S("DE"); c.TaxId = S("1234567890123"); },
         skError, cfTaxId, "Numer VAT UE może mieć do 12 znaków: cyfry, wielkie litery, \"+\" i \"*\"."},
        {"other without number", [](TContractor& c) { c.TaxIdType = tiOther; c.TaxId.clear(); }, skError, cfTaxId,
         "Wpisz numer identyfikacji podatkowej."},
        {"internal without parent", [](TContractor& c) { c.TaxIdType = tiInternal; c.TaxId = S("1234563218-00001"); },
         skError, cfTaxIdType, "Identyfikator wewnętrzny wymaga kontrahenta nadrzędnego (zakładka Powiązania)."},
        {"internal malformed", [](TContractor& c) { c.TaxIdType = tiInternal; c.TaxId = S("1234563218"); }, skError,
         cfTaxId, "Identyfikator wewnętrzny ma postać NIP-12345, np. 1112223332-00001."},
        {"EORI", [](TContractor& c) { c.Eori = S("12"); }, skError, cfEori,
         "Numer EORI zaczyna się kodem kraju i ma najwyżej 17 znaków, np. DE472183900001."},
        {"REGON", [](TContractor& c) { c.Regon = S("123456789"); }, skError, cfRegon,
         "REGON 123456789 jest niepoprawny - ma 9 albo 14 cyfr z sumą kontrolną, sprawdź cyfry."},
        {"no address", [](TContractor& c) { c.Address.Line1.clear(); }, skError, cfAddressLine1,
         "Uzupełnij pierwszą linię adresu - adres nabywcy jest wymagany na fakturze."},
        {"GLN", [](TContractor& c) { c.Address.Gln = S("12"); }, skError, cfGln, "GLN to 13 cyfr."},
        {"document e-mails with an empty part",
         [](TContractor& c) { c.DocumentEmail = S("a@b.pl;; c@d.pl"); }, skSuccess, cfNoField,
         "Dane kompletne dla KSeF (FA(3))."},
        {"document e-mail without a dot", [](TContractor& c) { c.DocumentEmail = S("a@b.pl; c@dpl"); }, skError,
         cfDocumentEmail, "Adres e-mail do wysyłki dokumentów „c@dpl” jest niepoprawny (kilka adresów oddziel średnikiem)."},
        {"phone", [](TContractor& c) { c.Phone = QString(17, u'1'); }, skError, cfPhone,
         "Telefon bez spacji może mieć najwyżej 16 znaków (jest 17)."},
        {"correspondence without line", [](TContractor& c) { c.HasCorrespondenceAddress = true; }, skError,
         cfCorrespondenceLine1, "Uzupełnij adres korespondencyjny albo odznacz \"Inny niż adres główny\"."},
        {"relation without parent", [](TContractor& c) { c.Relation = crJstUnit; }, skError, cfParent,
         "Wybierz kontrahenta nadrzędnego albo ustaw relację \"Brak\"."},
        {"own parent", [](TContractor& c) { c.Id = 7; c.Relation = crRecipient; c.Parent.Id = 7; }, skError, cfParent,
         "Kontrahent nie może być nadrzędny sam dla siebie."},
        {"99 links and a parent",
         [](TContractor& c) {
             // The parent becomes the buyer and pushes this contractor into Podmiot3, which uses
             // up one of the 100 third-party places. With 99 links the total is exactly 100 and
             // still passes. The ids 1 to 99 differ, so the repeated link rule stays quiet.
             c.Relation = crRecipient;
             c.Parent.Id = 500;
             c.Parent.Name = S("Centrala");
             for (int i = 1; i <= 99; ++i)
                 c.Links.append(Link(i, rlPayer));
         },
         skSuccess, cfNoField,
         "Dane kompletne. Na fakturze nabywcą będzie Centrala, a ten kontrahent trafi do Podmiot3 jako odbiorca (rola 2)."},
        {"100 links and a parent",
         [](TContractor& c) {
             // 100 links and the place taken by the relation make 101. The result points at index
             // 99, the last link, as the first one that no longer fits.
             c.Relation = crRecipient;
             c.Parent.Id = 500;
             for (int i = 1; i <= 100; ++i)
                 c.Links.append(Link(i, rlPayer));
         },
         skError, cfLinks, "Faktura może mieć najwyżej 100 podmiotów trzecich - usuń część powiązań.", 99},
        {"link role 8", [](TContractor& c) { c.Links.append(Link(3, rlJstRecipient)); }, skError, cfLinks,
         "Powiązanie nr 1: rola \"JST - odbiorca (rola 8)\" nie może być ustawieniem kontrahenta - role 8 i 10 wybiera "
         "się przez kontrahenta nadrzędnego, a role 3, 5, 7, 9 dotyczą sprzedawcy.",
         0},
        {"link twice",
         [](TContractor& c) {
             // Both the related contractor and the role have to repeat. The second entry is
             // blamed, hence index 1 and "nr 2" in the text.
             c.Links.append(Link(3, rlPayer));
             c.Links.append(Link(3, rlPayer));
         },
         skError, cfLinks, "Powiązanie nr 2: Beta występuje już w tej roli.", 1},
        {"shares over 100",
         [](TContractor& c) {
             // 60 + 50.5 = 110.5, printed with a decimal comma. Different related ids keep the
             // repeated link rule out of the way, and no index is expected because the sum belongs
             // to no single link.
             TContractorLink a = Link(3, rlAdditionalBuyer);
             a.HasShare = true;
             a.Share = 60;
             TContractorLink b = Link(4, rlAdditionalBuyer);
             b.HasShare = true;
             b.Share = 50.5;
             c.Links << a << b;
         },
         skError, cfLinks,
         "Suma udziałów dodatkowych nabywców (110,5%) przekracza 100% - resztę do 100% ma nabywca z faktury."},
        {"payment days", [](TContractor& c) { c.PaymentDays = 366; }, skError, cfPaymentDays,
         "Termin płatności musi mieścić się w zakresie 0-365 dni."},
        {"bad account",
         [](TContractor& c) { c.BankAccounts.append(Acc(0, S("PL61109010140000071219812875"), "PLN")); }, skError,
         cfBankAccounts, "Rachunek nr 1: numer PL61 1090 1014 0000 0712 1981 2875 jest niepoprawny - sprawdź cyfry.", 0},
        {"account twice",
         [](TContractor& c) {
             // The currency does not tell accounts apart: the same number in PLN and in EUR is
             // still a repeat, reported at the second entry.
             c.BankAccounts.append(Acc(0, kIban, "PLN"));
             c.BankAccounts.append(Acc(0, kIban, "EUR"));
         },
         skError, cfBankAccounts, "Rachunek PL61 1090 1014 0000 0712 1981 2874 występuje na liście dwa razy.", 1},
        {"two defaults, currency case",
         [](TContractor& c) {
             // Default accounts are counted per currency without regard to case, so "eur" and
             // "EUR" collide. The second number has to be valid and different, or an earlier rule
             // would answer instead; ValidNrb works out 34 as its check digits.
             TContractorBankAccount a = Acc(0, kIban, "eur");
             a.IsDefault = true;
             TContractorBankAccount b = Acc(0, ValidNrb(S("109010140000071219812875")), "EUR");
             b.IsDefault = true;
             c.BankAccounts << a << b;
         },
         skError, cfBankAccounts, "Waluta EUR ma więcej niż jeden rachunek domyślny.", 1},
        {"unlisted account and unregistered: the account wins",
         [](TContractor& c) {
             // Two warnings apply at once and one result can be returned. The row fixes the order:
             // the account comes before the VAT status, although both are warnings.
             TContractorBankAccount a = Acc(0, kIban, "PLN");
             a.WhiteListStatus = wlNotListed;
             c.BankAccounts << a;
             c.VatStatus = vsNotRegistered;
         },
         skWarning, cfBankAccounts,
         "Rachunek PL61 1090 1014 0000 0712 1981 2874 nie figuruje na białej liście. Przy płatności powyżej 15 000 zł "
         "grozi utrata kosztu podatkowego.",
         0},
        {"unregistered",
         [](TContractor& c) {
             // The date is set because the message prints it, as 01.03.2026 without the time of
             // day.
             c.VatStatus = vsNotRegistered;
             c.VatStatusDate = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
         },
         skWarning, cfTaxId,
         "Status VAT: Niezarejestrowany w VAT (sprawdzono 01.03.2026). Sprawdź dane przed wystawieniem faktury."},
        {"consumer", [](TContractor& c) { c.TaxIdType = tiNone; }, skInfo, cfNoField,
         "Konsument: faktura trafi do KSeF z BrakID=1, a nabywca dostanie ją poza KSeF (np. PDF z kodem QR)."},
    };
    // A fresh contractor per row keeps one row's change from leaking into the next.
    for (const TCase& c : cases) {
        TContractor contractor = Valid();
        c.Change(contractor);
        const TValidationResult r = ValidateContractor(contractor);
        EXPECT_EQ(r.Kind, c.Kind) << c.Name;
        EXPECT_EQ(r.Field, c.Field) << c.Name;
        EXPECT_EQ(r.Message, S(c.Message)) << c.Name;
        EXPECT_EQ(r.AccountIndex, c.Index) << c.Name;
        // A warning or an information must not count as an error, so IsError is compared with the
        // kind for those rows too.
        EXPECT_EQ(r.IsError(), c.Kind == skError) << c.Name;
    }
}

// This check sees one account and the list it would join, unlike the contractor check, which walks
// its own list. Its results therefore name the fields cfAccountNumber, cfAccountCurrency and
// cfAccountSwift instead of the list as a whole.
TEST(ValidateBankAccount, Table)
{
    // Id 5 is what separates the two rows that use it: a candidate with id 0 and the same number
    // is a duplicate, while one with id 5 is the stored account being edited and may change its
    // currency.
    TContractorBankAccount stored = Acc(5, kIban, "PLN");
    struct TCase {
        const char* Name;
        TContractorBankAccount Account;
        TContractorBankAccounts Others;
        TStatusKind Kind;
        TContractorField Field;
        const char* Message;
    };
    // The number must be valid, since the white list warning is expected only when no error comes
    // first.
    TContractorBankAccount unlisted = Acc(0, ValidNrb(S("109010140000071219812875")), "PLN");
    unlisted.WhiteListStatus = wlNotListed;
    // Spaces and lower case are accepted in both number and currency. A number in a message is
    // grouped in fours after its first two digits or its country prefix, and the white list text
    // leaves the number out, unlike the one for a whole contractor.
    const std::vector<TCase> cases{
        {"valid, spaces and lower case", Acc(0, S("pl61 1090 1014 0000 0712 1981 2874"), "pln"), {}, skSuccess, cfNoField,
         "Dane rachunku są poprawne."},
        {"empty", Acc(0, S(" "), "PLN"), {}, skError, cfAccountNumber, "Wpisz numer rachunku."},
        {"check digits", Acc(0, S("61109010140000071219812875"), "PLN"), {}, skError, cfAccountNumber,
         "Numer 61 1090 1014 0000 0712 1981 2875 jest niepoprawny - sprawdź cyfry (suma kontrolna IBAN / NRB)."},
        {"currency", Acc(0, kIban, "PL"), {}, skError, cfAccountCurrency,
         "Wybierz walutę rachunku (kod ISO, np. PLN, EUR)."},
        {"SWIFT", Acc(0, kIban, "PLN", "WBKPPLPPX"), {}, skError, cfAccountSwift,
         "Kod SWIFT ma 8 lub 11 znaków, np. WBKPPLPP."},
        {"duplicate of another", Acc(0, kIban, "EUR"), {stored}, skError, cfAccountNumber,
         "Rachunek PL61 1090 1014 0000 0712 1981 2874 jest już na liście rachunków kontrahenta."},
        {"itself is no duplicate", Acc(5, kIban, "EUR"), {stored}, skSuccess, cfNoField, "Dane rachunku są poprawne."},
        {"not listed", unlisted, {}, skWarning, cfAccountNumber,
         "Rachunek nie figuruje na białej liście. Przy płatności powyżej 15 000 zł grozi utrata kosztu podatkowego."},
    };
    for (const TCase& c : cases) {
        const TValidationResult r = ValidateBankAccount(c.Account, c.Others);
        EXPECT_EQ(r.Kind, c.Kind) << c.Name;
        EXPECT_EQ(r.Field, c.Field) << c.Name;
        EXPECT_EQ(r.Message, S(c.Message)) << c.Name;
        // A single account has no position in a list, so the index stays -1 in every row, errors
        // included.
        EXPECT_EQ(r.AccountIndex, -1) << c.Name;
    }
}

// The link is checked together with its siblings, because repeats, the limit of third parties and
// the sum of shares depend on them.
TEST(ValidateContractorLink, Table)
{
    // The id 11 lets the validator recognise this link in the list of others. The row "the link
    // itself" passes it on both sides and expects no repeat.
    TContractorLink stored = Link(3, rlPayer);
    stored.Id = 11;
    TContractorLink share60 = Link(4, rlAdditionalBuyer, "Gamma");
    share60.Id = 12;
    share60.HasShare = true;
    share60.Share = 60;
    // 99 links with ids 101 to 199, so none equals the contractor under test or the candidate
    // link. With the candidate they make 100, the limit; a parent count of 1 makes 101 and turns
    // the same input into an error.
    TContractorLinks many;
    for (int i = 1; i <= 99; ++i)
        many.append(Link(100 + i, rlFactor));

    // ContractorId is the owner of the link and catches a link to itself. ParentCount is the
    // number of third-party places the parent relation takes, 0 or 1 here. The member Link hides
    // the helper function of that name inside this struct only, so the rows below can still call
    // the helper.
    struct TCase {
        const char* Name;
        TContractorLink Link;
        int ContractorId;
        int ParentCount;
        TContractorLinks Others;
        TStatusKind Kind;
        TContractorField Field;
        const char* Message;
    };
    // For the free role the description is part of what identifies a link. Padding and case do not
    // count: "  agent  " and "AGENT" describe the same role, and with the same related contractor
    // that is a repeat.
    TContractorLink other = Link(5, rlOther);
    TContractorLink otherDescribed = Link(5, rlOther);
    otherDescribed.OtherRoleDescription = S("  agent  ");
    TContractorLink otherSame = otherDescribed;
    otherSame.OtherRoleDescription = S("AGENT");
    // On its own this share is fine; with the 60 of the stored link it gives 110 and exceeds 100.
    TContractorLink share50 = Link(6, rlAdditionalBuyer);
    share50.HasShare = true;
    share50.Share = 50;
    // The 150 would break the limit if it were counted, so success shows that shares matter for
    // additional buyers and not for a factor.
    TContractorLink factorShare = Link(6, rlFactor);
    factorShare.HasShare = true;
    factorShare.Share = 150; // dropped for a factor
    const std::vector<TCase> cases{
        {"no contractor", Link(0, rlPayer), 1, 0, {}, skError, cfLinkRelated, "Wybierz kontrahenta powiązanego."},
        {"itself", Link(1, rlPayer), 1, 0, {}, skError, cfLinkRelated, "Kontrahent nie może być powiązany sam ze sobą."},
        {"role 10", Link(3, rlVatGroupRecipient), 1, 0, {}, skError, cfLinkRole,
         "Rola \"Członek grupy VAT - odbiorca (rola 10)\" nie może być ustawieniem kontrahenta - role 8 i 10 wybiera "
         "się przez kontrahenta nadrzędnego, a role 3, 5, 7, 9 dotyczą sprzedawcy."},
        {"other without description", other, 1, 0, {}, skError, cfLinkDescription, "Opisz rolę podmiotu (OpisRoli)."},
        {"same contractor and role", Link(3, rlPayer), 1, 0, {stored}, skError, cfLinkRelated,
         "Beta występuje już w powiązaniach w tej roli."},
        {"same description ignoring case", otherSame, 1, 0, {otherDescribed}, skError, cfLinkRelated,
         "Beta występuje już w powiązaniach w tej roli."},
        {"the link itself", stored, 1, 0, {stored}, skSuccess, cfNoField, "Dane powiązania są poprawne."},
        {"99 others and a parent", Link(3, rlPayer), 1, 1, many, skError, cfLinkRelated,
         "Faktura może mieć najwyżej 100 podmiotów trzecich - usuń część powiązań."},
        {"99 others without parent", Link(3, rlPayer), 1, 0, many, skSuccess, cfNoField, "Dane powiązania są poprawne."},
        {"shares 110", share50, 1, 0, {share60}, skError, cfLinkShare,
         "Suma udziałów dodatkowych nabywców (110%) przekracza 100% - resztę do 100% ma nabywca z faktury."},
        {"factor's share dropped", factorShare, 1, 0, {}, skSuccess, cfNoField, "Dane powiązania są poprawne."},
    };
    // No index is compared here, as the caller already knows which link it asked about.
    for (const TCase& c : cases) {
        const TValidationResult r = ValidateContractorLink(c.Link, c.ContractorId, c.ParentCount, c.Others);
        EXPECT_EQ(r.Kind, c.Kind) << c.Name;
        EXPECT_EQ(r.Field, c.Field) << c.Name;
        EXPECT_EQ(r.Message, S(c.Message)) << c.Name;
    }
}

} // namespace
