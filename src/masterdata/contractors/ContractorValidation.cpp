/*
 * Checks a whole contractor card, or a single bank account or link being edited, and returns one
 * result with a severity, a field and, for list rows, an index. The three Validate functions work
 * on a normalized copy and stop at the first error, so the order of the tests decides which
 * message the user sees. Warnings, the consumer notice and success are considered only after the
 * error tests have passed. The Check helpers cover one part of the card each and return nullopt
 * when they find nothing. Most format tests go through Matches, which keeps its compiled
 * expressions per thread.
 */
#include "masterdata/contractors/ContractorValidation.h"
#include "base/Format.h"
#include "base/PolishText.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

// Tests the whole text, not a part of it: anchoredPattern makes "[A-Z]{3}" accept PLN and refuse
// PLNX. Without Unicode options \d matches just the digits 0-9.
bool Matches(const QString& text, const char* pattern)
{
    // One compiled expression per pattern; the patterns are fixed texts.
    thread_local QHash<const char*, QRegularExpression> cache;
    // The key is the address of the pattern, not its characters. Patterns must therefore be string
    // literals; a buffer reused for another pattern would find the expression compiled for the old
    // one. Being thread_local, the cache needs no lock.
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.insert(pattern, QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern))));
    return it->match(text).hasMatch();
}

// Upper case only, so lower case letters count as no letter here.
bool IsAsciiLetter(QChar c) { return c >= u'A' && c <= u'Z'; }

// The index is the zero-based row of a list such as the links or accounts, and -1 means that the
// error concerns no row. Messages count rows from 1, so callers keep both numbers.
TValidationResult Error(TContractorField field, const QString& message, int index = -1)
{
    return TValidationResult::Make(skError, field, message, index);
}

bool AllowedLinkRole(TPartyRole role)
{
    // Lists the roles that are accepted, so a role added to the enum later is refused until it is
    // named here. Roles that follow from a parent contractor or belong to the seller are turned
    // down, as the error messages explain.
    return role == rlOther || role == rlFactor || role == rlRecipient || role == rlAdditionalBuyer || role == rlPayer
        || role == rlEmployee;
}

// The tests run from the plainest fault to the finest, so that an empty number is not reported as
// a wrong checksum. A kind without tests of its own ends in nullopt, which means accepted.
std::optional<TValidationResult> CheckTaxId(const TContractor& c)
{
    switch (c.TaxIdType) {
    case tiNip:
        if (c.TaxId.isEmpty())
            return Error(cfTaxId, QStringLiteral("Wpisz NIP albo zmień rodzaj identyfikatora."));
        // The length is tested before the checksum to give the more useful message: nine digits
        // are reported as nine, not as a failed sum.
        if (c.TaxId.size() != 10)
            return Error(cfTaxId, Format("NIP musi mieć 10 cyfr (wpisano %d).", int(c.TaxId.size())));
        if (!IsValidNip(c.TaxId))
            return Error(cfTaxId, Format("NIP %s ma nieprawidłową sumę kontrolną - sprawdź cyfry.",
                                         FormatTaxIdWithDashes(c.TaxId)));
        break;
    case tiEuVat:
        if (c.TaxIdCountry.isEmpty())
            return Error(cfTaxIdCountry, QStringLiteral("Wybierz kraj UE numeru VAT."));
        // The country has to be known as an EU one before the number is looked at, since this kind
        // of identifier consists of both.
        if (!IsViesCountry(c.TaxIdCountry))
            return Error(cfTaxIdCountry,
                         Format("Kod %s nie należy do listy krajów UE - wybierz inny rodzaj identyfikatora.",
                                c.TaxIdCountry));
        if (c.TaxId.isEmpty())
            return Error(cfTaxId, QStringLiteral("Wpisz numer VAT UE."));
        if (!IsValidEuVatNumber(c.TaxId))
            return Error(cfTaxId,
                         QStringLiteral("Numer VAT UE może mieć do 12 znaków: cyfry, wielkie litery, \"+\" i \"*\"."));
        break;
    case tiOther:
        if (c.TaxId.isEmpty())
            return Error(cfTaxId, QStringLiteral("Wpisz numer identyfikacji podatkowej."));
        if (c.TaxId.size() > 50)
            return Error(cfTaxId, Format("Numer identyfikacji podatkowej może mieć najwyżej %d znaków.", 50));
        break;
    // Nothing is required, and text left in TaxId is not looked at. ValidateContractor later
    // answers such a card with an info result.
    case tiNone: break;
    case tiInternal:
        // No separate test for an empty text is needed, because the pattern already refuses it.
        // The parent is asked for last, once the identifier itself is well formed.
        if (!IsValidInternalId(c.TaxId))
            return Error(cfTaxId, QStringLiteral("Identyfikator wewnętrzny ma postać NIP-12345, np. 1112223332-00001."));
        if (!c.HasParent())
            return Error(cfTaxIdType,
                         QStringLiteral("Identyfikator wewnętrzny wymaga kontrahenta nadrzędnego (zakładka Powiązania)."));
        break;
    }
    return std::nullopt;
}

// Called only when the card has a separate correspondence address. Country and first line are then
// required, while the second line and the GLN may stay empty.
std::optional<TValidationResult> CheckCorrespondence(const TContractorAddress& a)
{
    if (a.CountryCode.isEmpty())
        return Error(cfCorrespondenceCountry, QStringLiteral("Wybierz kraj adresu korespondencyjnego."));
    if (a.Line1.isEmpty())
        return Error(cfCorrespondenceLine1,
                     QStringLiteral("Uzupełnij adres korespondencyjny albo odznacz \"Inny niż adres główny\"."));
    if (a.Line1.size() > 512)
        return Error(cfCorrespondenceLine1, Format("Linia adresu może mieć najwyżej %d znaków.", 512));
    if (a.Line2.size() > 512)
        return Error(cfCorrespondenceLine2, Format("Linia adresu może mieć najwyżej %d znaków.", 512));
    if (!a.Gln.isEmpty() && !IsValidGln(a.Gln))
        return Error(cfCorrespondenceGln, QStringLiteral("GLN to 13 cyfr."));
    return std::nullopt;
}

std::optional<TValidationResult> CheckLinks(const TContractor& c)
{
    // Each link is checked completely before the next one, so the first bad row is the one
    // reported.
    for (qsizetype i = 0; i < c.Links.size(); ++i) {
        const TContractorLink& l = c.Links[i];
        const int n = int(i) + 1;
        const auto fail = [&](const QString& message) { return Error(cfLinks, message, int(i)); };
        if (l.Related.Id <= 0)
            return fail(Format("Powiązanie nr %d: wybierz kontrahenta.", n));
        // A card not saved yet has no positive Id, so there is nothing to compare the linked
        // contractor with.
        if (c.Id > 0 && c.Id == l.Related.Id)
            return fail(Format("Powiązanie nr %d: kontrahent nie może być powiązany sam ze sobą.", n));
        if (!AllowedLinkRole(l.Role))
            return fail(Format("Powiązanie nr %d: rola \"%s\" nie może być ustawieniem kontrahenta - role 8 i 10 "
                               "wybiera się przez kontrahenta nadrzędnego, a role 3, 5, 7, 9 dotyczą sprzedawcy.",
                               n, PartyRoleCaption(l.Role)));
        if (l.Role == rlOther && l.OtherRoleDescription.isEmpty())
            return fail(Format("Powiązanie nr %d: opisz rolę podmiotu (OpisRoli).", n));
        if (l.OtherRoleDescription.size() > 256)
            return fail(Format("Powiązanie nr %d: opis roli może mieć najwyżej %d znaków.", n, 256));
        // Both ends are allowed. The doubled percent sign in the message is how Format writes a
        // single one.
        if (l.HasShare && (l.Share < 0 || l.Share > 100))
            return fail(Format("Powiązanie nr %d: udział musi mieścić się w zakresie 0-100%%.", n));
        // Only the links before this one are searched, so a link never matches itself, and of two
        // equal links the later one is reported. The description is part of the search along with
        // the contractor and the role.
        const int earlier = IndexOfContractorLink(c.Links.first(i), l.Related.Id, l.Role, l.OtherRoleDescription);
        if (earlier >= 0)
            return fail(Format("Powiązanie nr %d: %s występuje już w tej roli.", n, l.Related.Name));
    }
    return std::nullopt;
}

std::optional<TValidationResult> CheckAccounts(const TContractor& c)
{
    for (qsizetype i = 0; i < c.BankAccounts.size(); ++i) {
        const TContractorBankAccount& a = c.BankAccounts[i];
        const int n = int(i) + 1;
        const auto fail = [&](const QString& message) { return Error(cfBankAccounts, message, int(i)); };
        if (a.AccountNumber.isEmpty())
            return fail(Format("Rachunek nr %d: wpisz numer rachunku.", n));
        if (!IsValidAccountNumber(a.AccountNumber))
            return fail(Format("Rachunek nr %d: numer %s jest niepoprawny - sprawdź cyfry.", n, a.FormattedNumber()));
        if (!IsValidCurrencyCode(a.Currency))
            return fail(Format("Rachunek nr %d: waluta musi być kodem ISO, np. PLN, EUR.", n));
        if (!a.Swift.isEmpty() && !IsValidSwift(a.Swift))
            return fail(Format("Rachunek nr %d: kod SWIFT ma 8 lub 11 znaków, np. WBKPPLPP.", n));
        // Looking only at earlier rows puts the error on the later of two equal accounts, and the
        // same list serves the test for defaults below.
        const TContractorBankAccounts earlier = c.BankAccounts.first(i);
        for (const TContractorBankAccount& e : earlier)
            if (e.AccountNumber == a.AccountNumber)
                return fail(Format("Rachunek %s występuje na liście dwa razy.", a.FormattedNumber()));
        // One default account is allowed per currency. With defaults in PLN, EUR and PLN again,
        // the third row is reported with index 2.
        if (a.IsDefault && DefaultBankAccountIndex(earlier, a.Currency) >= 0)
            return fail(Format("Waluta %s ma więcej niż jeden rachunek domyślny.", a.Currency));
    }
    return std::nullopt;
}

} // namespace

bool IsValidEuVatNumber(const QString& text) { return Matches(text, "[0-9A-Z+*]{1,12}"); }

bool IsValidInternalId(const QString& text)
{
    // The pattern runs first, so left(10) is known to be ten digits. In 1112223332-00001 the part
    // 1112223332 must pass as a NIP by itself.
    return Matches(text, "\\d{10}-\\d{5}") && IsValidNip(text.left(10));
}

// Two letters and 1 to 15 further characters give 3 to 17 in total, the limit quoted in the error
// message.
bool IsValidEori(const QString& text) { return Matches(text, "[A-Z]{2}[0-9A-Z]{1,15}"); }

bool IsValidGln(const QString& text) { return Matches(text, "\\d{13}"); }

// Tests the shape only: any three capital letters pass, whether or not such a currency exists.
bool IsValidCurrencyCode(const QString& text) { return Matches(text, "[A-Z]{3}"); }

// The last three characters are optional as a group, so 8 or 11 characters pass, but 9 or 10 do
// not.
bool IsValidSwift(const QString& text) { return Matches(text, "[A-Z]{6}[A-Z0-9]{2}([A-Z0-9]{3})?"); }

// Computes the IBAN remainder, which is 1 for a correct number. The country code and check digits
// move to the end, and letters count as A = 10 up to Z = 35. Reducing at each step keeps the value
// within an int, though the full number has dozens of digits. For PL04: P gives 25, L gives 2521 %
// 97 = 96, 0 gives 960 % 97 = 87, and 4 gives 874 % 97 = 1.
int IbanMod97(const QString& text)
{
    const QString rotated = text.mid(4) + text.left(4);
    int r = 0;
    for (const QChar c : rotated) {
        if (c >= u'0' && c <= u'9')
            r = (10 * r + (c.unicode() - u'0')) % 97;
        else
            r = (100 * r + int(c.unicode()) - 55) % 97;
    }
    // A character below '7' would give a negative step; such texts never pass
    // the pattern checks, but the remainder stays in 0..96 for them too.
    return (r % 97 + 97) % 97;
}

bool IsValidAccountNumber(const QString& text)
{
    // This also guarantees at least ten characters, which the access to text[0] up to text[3]
    // below relies on.
    if (!Matches(text, "[0-9A-Z]{10,34}"))
        return false;
    // Two letters followed by two digits mark an IBAN, and its checksum then decides alone. The
    // bound of 128 is there because isDigit also accepts digits of other scripts.
    if (IsAsciiLetter(text[0]) && IsAsciiLetter(text[1]) && text[2].isDigit() && text[3].isDigit()
        && text[2].unicode() < 128 && text[3].unicode() < 128)
        return IbanMod97(text) == 1;
    // Twenty-six digits are a Polish account number written without its country code. With PL in
    // front it becomes a 28-character IBAN and takes the same checksum.
    if (Matches(text, "\\d{26}"))
        return IbanMod97(QStringLiteral("PL") + text) == 1;
    // Any other shape is a foreign account in a local format, for which no checksum is applied;
    // length and characters are all that is tested.
    return true;
}

// Returns a single result for the whole card. Tests of the card's own fields come first, then the
// parent, the links, payment days and accounts, so a card with several faults shows them one after
// another as they are corrected.
TValidationResult ValidateContractor(const TContractor& contractor)
{
    // All tests, and the lengths quoted in messages, refer to this copy; the caller's record is
    // not changed. Whoever saves the card has to normalize it as well, or the stored text may
    // differ from what was checked.
    const TContractor c = contractor.Normalized();
    if (c.ShortName.isEmpty())
        return Error(cfShortName, QStringLiteral("Podaj skrót kontrahenta - służy do wyszukiwania na liście."));
    if (c.ShortName.size() > 100)
        return Error(cfShortName, Format("Skrót może mieć najwyżej %d znaków (jest %d).", 100, int(c.ShortName.size())));
    if (c.Name.isEmpty())
        return Error(cfName, QStringLiteral("Podaj nazwę kontrahenta - jest wymagana na fakturze."));
    if (c.Name.size() > 512)
        return Error(cfName, Format("Nazwa może mieć najwyżej %d znaków (jest %d).", 512, int(c.Name.size())));
    if (auto r = CheckTaxId(c))
        return *r;
    if (!c.Eori.isEmpty() && !IsValidEori(c.Eori))
        return Error(cfEori,
                     QStringLiteral("Numer EORI zaczyna się kodem kraju i ma najwyżej 17 znaków, np. DE472183900001."));
    if (!c.Regon.isEmpty() && !IsValidRegon(c.Regon))
        return Error(cfRegon,
                     Format("REGON %s jest niepoprawny - ma 9 albo 14 cyfr z sumą kontrolną, sprawdź cyfry.", c.Regon));
    if (c.Address.CountryCode.isEmpty())
        return Error(cfCountry, QStringLiteral("Wybierz kraj adresu."));
    if (c.Address.Line1.isEmpty())
        return Error(cfAddressLine1,
                     QStringLiteral("Uzupełnij pierwszą linię adresu - adres nabywcy jest wymagany na fakturze."));
    if (c.Address.Line1.size() > 512)
        return Error(cfAddressLine1, Format("Linia adresu może mieć najwyżej %d znaków.", 512));
    if (c.Address.Line2.size() > 512)
        return Error(cfAddressLine2, Format("Linia adresu może mieć najwyżej %d znaków.", 512));
    if (!c.Address.Gln.isEmpty() && !IsValidGln(c.Address.Gln))
        return Error(cfGln, QStringLiteral("GLN to 13 cyfr."));
    if (!c.Email.isEmpty() && !IsValidEmail(c.Email))
        return Error(cfEmail, QStringLiteral("Adres e-mail jest niepoprawny."));
    if (c.DocumentEmail.size() > 1000)
        return Error(cfDocumentEmail, Format("Adresy do wysyłki dokumentów mogą mieć razem najwyżej %d znaków.", 1000));
    // Several addresses may be given, separated by semicolons. Blank pieces are skipped, so a
    // trailing semicolon or spaces between two of them are no error; each remaining piece must be
    // valid by itself.
    for (const QString& part : c.DocumentEmail.split(u';', Qt::SkipEmptyParts)) {
        const QString address = part.trimmed();
        if (address.isEmpty())
            continue;
        if (!IsValidEmail(address))
            return Error(cfDocumentEmail,
                         Format("Adres e-mail do wysyłki dokumentów „%s” jest niepoprawny (kilka adresów oddziel "
                                "średnikiem).",
                                address));
    }
    if (c.Phone.size() > 16)
        return Error(cfPhone, Format("Telefon bez spacji może mieć najwyżej %d znaków (jest %d).", 16, int(c.Phone.size())));
    if (c.CustomerNo.size() > 256)
        return Error(cfCustomerNo, Format("Numer klienta może mieć najwyżej %d znaków.", 256));
    if (c.HasCorrespondenceAddress)
        if (auto r = CheckCorrespondence(c.CorrespondenceAddress))
            return *r;
    // A relation without a chosen parent is an error here, whereas the row map would store it as 0
    // and lose the user's choice.
    if (c.Relation != crNone && c.Parent.Id <= 0)
        return Error(cfParent, QStringLiteral("Wybierz kontrahenta nadrzędnego albo ustaw relację \"Brak\"."));
    if (c.HasParent() && c.Id > 0 && c.Parent.Id == c.Id)
        return Error(cfParent, QStringLiteral("Kontrahent nie może być nadrzędny sam dla siebie."));
    // With a parent this contractor itself goes on the invoice as a third party, which uses up one
    // of the kMaxThirdParties places. The error index is the first link that no longer fits: with
    // a parent that is kMaxThirdParties - 1, the row after the last allowed one.
    const int parentPlace = c.HasParent() ? 1 : 0;
    if (c.Links.size() + parentPlace > kMaxThirdParties)
        return Error(cfLinks,
                     Format("Faktura może mieć najwyżej %d podmiotów trzecich - usuń część powiązań.", kMaxThirdParties),
                     kMaxThirdParties - parentPlace);
    if (auto r = CheckLinks(c))
        return *r;
    // Has to follow CheckLinks, which has already refused shares outside 0-100. Otherwise 120 and
    // -30 would add up to 90 and pass. A total of exactly 100 is accepted.
    const double shares = ContractorLinkSharesTotal(c.Links);
    if (shares > 100)
        return Error(cfLinks, Format("Suma udziałów dodatkowych nabywców (%s%%) przekracza 100%% - resztę do 100%% ma "
                                     "nabywca z faktury.",
                                     ShareText(shares)));
    if (c.PaymentDays < 0 || c.PaymentDays > 365)
        return Error(cfPaymentDays, Format("Termin płatności musi mieścić się w zakresie 0-%d dni.", 365));
    if (auto r = CheckAccounts(c))
        return *r;

    // From here on the card has no errors left. Only the first account that is not on the white
    // list is reported, and it hides the VAT status warning below.
    for (qsizetype i = 0; i < c.BankAccounts.size(); ++i)
        if (c.BankAccounts[i].WhiteListStatus == wlNotListed)
            return TValidationResult::Make(
                skWarning, cfBankAccounts,
                Format("Rachunek %s nie figuruje na białej liście. Przy płatności powyżej 15 000 zł grozi utrata "
                       "kosztu podatkowego.",
                       c.BankAccounts[i].FormattedNumber()),
                int(i));
    if (c.VatStatus == vsNotRegistered)
        return TValidationResult::Make(skWarning, cfTaxId,
                                       Format("Status VAT: %s (sprawdzono %s). Sprawdź dane przed wystawieniem faktury.",
                                              c.VatStatusCaption(), FormatDatePl(c.VatStatusDate.date())));
    // Returned before the relation is looked at, so a consumer card gets this notice and not one
    // of the success texts about a parent.
    if (c.TaxIdType == tiNone)
        return TValidationResult::Make(
            skInfo, cfNoField,
            QStringLiteral("Konsument: faktura trafi do KSeF z BrakID=1, a nabywca dostanie ją poza KSeF (np. PDF z "
                           "kodem QR)."));
    // A relation is taken into account only with a parent, since the texts below name that parent
    // as the buyer. Without one the card gets the general success message at the end.
    switch (c.HasParent() ? c.Relation : crNone) {
    case crRecipient:
        return TValidationResult::Make(skSuccess, cfNoField,
                                       Format("Dane kompletne. Na fakturze nabywcą będzie %s, a ten kontrahent trafi "
                                              "do Podmiot3 jako odbiorca (rola 2).",
                                              c.Parent.Name));
    case crJstUnit:
        return TValidationResult::Make(skSuccess, cfNoField,
                                       Format("Dane kompletne. Na fakturze nabywcą będzie %s (JST=1), a ten kontrahent "
                                              "trafi do Podmiot3 z rolą 8.",
                                              c.Parent.Name));
    case crVatGroupMember:
        return TValidationResult::Make(skSuccess, cfNoField,
                                       Format("Dane kompletne. Na fakturze nabywcą będzie %s (GV=1), a ten kontrahent "
                                              "trafi do Podmiot3 z rolą 10.",
                                              c.Parent.Name));
    case crNone: break;
    }
    return TValidationResult::Make(skSuccess, cfNoField, QStringLiteral("Dane kompletne dla KSeF (FA(3))."));
}

// Checks one account as edited in its own form, so errors point at the form's fields and carry no
// row index. Whether a currency has two default accounts is not tested here; CheckAccounts does
// that for the whole card.
TValidationResult ValidateBankAccount(const TContractorBankAccount& account, const TContractorBankAccounts& others)
{
    const TContractorBankAccount a = NormalizeContractorBankAccount(account);
    if (a.AccountNumber.isEmpty())
        return Error(cfAccountNumber, QStringLiteral("Wpisz numer rachunku."));
    if (!IsValidAccountNumber(a.AccountNumber))
        return Error(cfAccountNumber, Format("Numer %s jest niepoprawny - sprawdź cyfry (suma kontrolna IBAN / NRB).",
                                             a.FormattedNumber()));
    if (!IsValidCurrencyCode(a.Currency))
        return Error(cfAccountCurrency, QStringLiteral("Wybierz walutę rachunku (kod ISO, np. PLN, EUR)."));
    if (!a.Swift.isEmpty() && !IsValidSwift(a.Swift))
        return Error(cfAccountSwift, QStringLiteral("Kod SWIFT ma 8 lub 11 znaków, np. WBKPPLPP."));
    if (a.BankName.size() > 256)
        return Error(cfAccountBankName, Format("Nazwa banku może mieć najwyżej %d znaków.", 256));
    if (a.Description.size() > 256)
        return Error(cfAccountDescription, Format("Opis rachunku może mieć najwyżej %d znaków.", 256));
    for (const TContractorBankAccount& other : others) {
        // A saved account may appear in others in its old state and is skipped by its Id. An
        // account with Id 0 is compared with every entry, so the caller must leave it out of the
        // list, or it would be reported as its own duplicate.
        if (a.Id != 0 && other.Id == a.Id)
            continue;
        // The other numbers are normalized as well, so that a difference in notation does not hide
        // a duplicate.
        if (NormalizeContractorBankAccount(other).AccountNumber == a.AccountNumber)
            return Error(cfAccountNumber,
                         Format("Rachunek %s jest już na liście rachunków kontrahenta.", a.FormattedNumber()));
    }
    if (a.WhiteListStatus == wlNotListed)
        return TValidationResult::Make(skWarning, cfAccountNumber,
                                       QStringLiteral("Rachunek nie figuruje na białej liście. Przy płatności powyżej "
                                                      "15 000 zł grozi utrata kosztu podatkowego."));
    return TValidationResult::Make(skSuccess, cfNoField, QStringLiteral("Dane rachunku są poprawne."));
}

// The counterpart of CheckLinks for one link being edited. The link is judged together with the
// others as if it were already saved; parentCount is the number of places taken by a parent.
TValidationResult ValidateContractorLink(const TContractorLink& link, int contractorId, int parentCount,
                                         const TContractorLinks& others)
{
    const TContractorLink l = link.Normalized();
    // Collects the other links without the stored state of the edited one, which would otherwise
    // count as a duplicate and be added twice to the number and the shares. A new link has Id 0
    // and excludes nothing.
    TContractorLinks rest;
    for (const TContractorLink& other : others)
        if (l.Id == 0 || other.Id != l.Id)
            rest.append(other.Normalized());

    if (l.Related.Id <= 0)
        return Error(cfLinkRelated, QStringLiteral("Wybierz kontrahenta powiązanego."));
    if (contractorId > 0 && contractorId == l.Related.Id)
        return Error(cfLinkRelated, QStringLiteral("Kontrahent nie może być powiązany sam ze sobą."));
    if (!AllowedLinkRole(l.Role))
        return Error(cfLinkRole, Format("Rola \"%s\" nie może być ustawieniem kontrahenta - role 8 i 10 wybiera się "
                                        "przez kontrahenta nadrzędnego, a role 3, 5, 7, 9 dotyczą sprzedawcy.",
                                        PartyRoleCaption(l.Role)));
    if (l.Role == rlOther && l.OtherRoleDescription.isEmpty())
        return Error(cfLinkDescription, QStringLiteral("Opisz rolę podmiotu (OpisRoli)."));
    if (l.OtherRoleDescription.size() > 256)
        return Error(cfLinkDescription, Format("Opis roli może mieć najwyżej %d znaków.", 256));
    if (l.HasShare && (l.Share < 0 || l.Share > 100))
        return Error(cfLinkShare, QStringLiteral("Udział musi mieścić się w zakresie 0-100%."));
    if (IndexOfContractorLink(rest, l.Related.Id, l.Role, l.OtherRoleDescription) >= 0)
        return Error(cfLinkRelated, Format("%s występuje już w powiązaniach w tej roli.", l.Related.Name));
    // The 1 stands for the edited link itself, which is not in rest.
    if (rest.size() + parentCount + 1 > kMaxThirdParties)
        return Error(cfLinkRelated,
                     Format("Faktura może mieć najwyżej %d podmiotów trzecich - usuń część powiązań.", kMaxThirdParties));
    // Adds the share being entered to those of the other links. With 60 already given, 40 makes
    // 100 and passes, while 50 makes 110 and is refused.
    const double total = ContractorLinkSharesTotal(rest) + (l.HasShare ? l.Share : 0.0);
    if (total > 100)
        return Error(cfLinkShare, Format("Suma udziałów dodatkowych nabywców (%s%%) przekracza 100%% - resztę do 100%% "
                                         "ma nabywca z faktury.",
                                         ShareText(total)));
    return TValidationResult::Make(skSuccess, cfNoField, QStringLiteral("Dane powiązania są poprawne."));
}

} // namespace vendaro
