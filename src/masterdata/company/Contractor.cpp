/*
 * Turns the coded enumerations of a contractor into stored codes, values and Polish captions, and
 * brings contractor records into one normal form. The conversions from a code check its range
 * before any cast, and the caption lookups check the ordinal, because the caption tables are plain
 * arrays in enumeration order. TContractor::Normalized works on a copy and hands the nested
 * addresses, bank accounts and links to their own normalising functions. The caption methods build
 * display text on top of those rules, and small templates at the end serve the list helpers. There
 * is no mutable shared state, so a result depends on the arguments and the record alone.
 */
#include "masterdata/company/Contractor.h"
#include "base/Format.h"

#include <array>
#include <cmath>

namespace vendaro {

namespace {

// Both pointers refer to UTF-16 string literals, which live as long as the program, so nothing
// here is owned or freed.
struct TRoleText {
    const char16_t* Caption;
    const char16_t* Hint;
};

// Indexed by the ordinal of TPartyRole, so the entries must stay in the order of that enumeration;
// a swapped pair would compile and show the wrong role. The number written in a caption equals the
// index, for example "Faktor (rola 1)" at index 1.
constexpr std::array<TRoleText, 12> kRoles{{
    {u"Inna rola (z opisem)",
     u"Inna rola - spoza listy FA(3), np. agent lub pełnomocnik; opisz ją (RolaInna + OpisRoli)."},
    {u"Faktor (rola 1)",
     u"Faktor - podmiot, któremu sprzedawca przekazał wierzytelność z faktury (faktoring); zapłata trafia do faktora."},
    {u"Odbiorca (rola 2)",
     u"Oddział, jednostka wewnętrzna nabywcy albo inne miejsce odbioru, które samo nie jest nabywcą w rozumieniu ustawy o VAT - dotyczy każdej firmy. Znacznik JST u nabywcy: 2. Odbiorca może nie mieć identyfikatora (BrakID)."},
    {u"Podmiot pierwotny (rola 3)",
     u"Podmiot pierwotny - podmiot przejęty lub przekształcony, który dokonał dostawy albo wykonał usługę (strona sprzedawcy)."},
    {u"Dodatkowy nabywca (rola 4)",
     u"Kolejny nabywca tej samej dostawy lub usługi oprócz nabywcy z Podmiot2, np. współwłaściciel albo małżonek; udział w procentach jest opcjonalny."},
    {u"Wystawca faktury (rola 5)",
     u"Wystawca faktury - podmiot wystawiający fakturę w imieniu sprzedawcy, np. biuro rachunkowe (strona sprzedawcy; nie dotyczy samofakturowania przez nabywcę)."},
    {u"Dokonujący płatności (rola 6)",
     u"Dokonujący płatności - podmiot, który reguluje należność zamiast nabywcy, np. jednostka centralna albo sponsor."},
    {u"JST - wystawca (rola 7)",
     u"Jednostka podrzędna samorządu jako sprzedawca - fakturę wystawia gmina, powiat lub województwo za swoją jednostkę, która wykonała dostawę lub usługę (strona sprzedawcy)."},
    {u"JST - odbiorca (rola 8)",
     u"Jednostka podrzędna samorządu (szkoła, przedszkole, urząd), gdy nabywcą jest gmina, powiat lub województwo - samorząd rozlicza VAT centralnie. Znacznik JST u nabywcy: 1. Jednostka musi mieć NIP albo identyfikator wewnętrzny (IDWew)."},
    {u"Członek grupy VAT - wystawca (rola 9)",
     u"Członek grupy VAT jako sprzedawca - fakturę wystawia grupa VAT za członka, który wykonał dostawę lub usługę (strona sprzedawcy)."},
    {u"Członek grupy VAT - odbiorca (rola 10)",
     u"Członek grupy VAT, gdy nabywcą jest grupa VAT (podatnikiem jest grupa). Znacznik GV u nabywcy: 1. Członek musi mieć NIP albo identyfikator wewnętrzny (IDWew)."},
    {u"Pracownik (rola 11)",
     u"Pracownik nabywcy, którego dotyczy faktura, np. nocleg lub przejazd w podróży służbowej."},
}};

// Guards the indexing of kRoles. It relies on rlOther being the first enumerator and rlEmployee
// the last, so a role added after rlEmployee needs this bound, the table and PartyRoleOfCode
// changed together.
bool IsKnownRole(TPartyRole value) { return int(value) >= rlOther && int(value) <= rlEmployee; }

// The caption of a value in a table indexed by the ordinal; empty outside it.
template <size_t N>
QString CaptionOf(const std::array<const char16_t*, N>& table, int ordinal)
{
    // The negative test has to come before the cast: -1 converted to size_t would become a huge
    // number. With five captions, ordinals 0 to 4 pass and 5 gives an empty string.
    if (ordinal < 0 || size_t(ordinal) >= N)
        return {};
    return QString::fromUtf16(table[size_t(ordinal)]);
}

// In the order of TTaxIdType. The stored code is one higher than the index, so the internal
// identifier is at index 4 here but has code 5.
constexpr std::array<const char16_t*, 5> kTaxIdTypeCaptions{
    u"NIP", u"Numer VAT UE", u"Inny identyfikator podatkowy", u"Brak identyfikatora (konsument)",
    u"Identyfikator wewnętrzny (IDWew)"};

// The index is the ordinal of TContractorRelation, not its stored code: the JST unit is at index 2
// although its code, and the role number in its caption, is 8.
constexpr std::array<const char16_t*, 4> kRelationCaptions{
    u"Brak - kontrahent samodzielny", u"Odbiorca / oddział (rola 2)", u"Jednostka podrzędna JST (rola 8)",
    u"Członek grupy VAT (rola 10)"};

// The wording for a check of the VAT register; ContractorVatStatusCaption replaces two of these
// entries when the check was made in VIES.
constexpr std::array<const char16_t*, 5> kVatStatusCaptions{
    u"Nie sprawdzono", u"Czynny podatnik VAT", u"Podatnik zwolniony z VAT", u"Niezarejestrowany w VAT", u"Nie dotyczy"};

constexpr std::array<const char16_t*, 4> kWhiteListCaptions{u"Nie sprawdzono", u"Na liście", u"Brak na liście",
                                                            u"Nie dotyczy"};

constexpr std::array<const char16_t*, 8> kPaymentCaptions{
    u"(nie ustawiono)", u"Gotówka", u"Karta", u"Bon", u"Czek", u"Kredyt", u"Przelew", u"Płatność mobilna"};

constexpr std::array<const char16_t*, 3> kSourceCaptions{u"Wprowadzony ręcznie", u"Import z KSeF",
                                                         u"Rejestr GUS / biała lista"};

// The message is UTF-8 text with one %d for the rejected code. Being noreturn, it lets a caller
// such as ContractorRelationOfCode end its default branch here without a return value.
[[noreturn]] void RaiseUnknownCode(const char* message, int code)
{
    throw EArgumentOutOfRangeError(Format(QString::fromUtf8(message), code));
}

// Removes white space inside the text as well as around it, so "pl 12 34" becomes "PL1234".
QString UpperNoWhitespace(const QString& text) { return RemoveWhitespace(text).toUpper(); }

} // namespace

// "0.######": up to six decimals, trailing zeros dropped, a decimal comma.
QString ShareText(double share)
{
    // QString::number writes a decimal point whatever the locale, which the trimming below relies
    // on. 12.5 goes through "12.500000" and "12.5" to "12,5".
    QString text = QString::number(share, 'f', 6);
    if (text.contains(u'.')) {
        // Zeros are cut only when there is a point, and the cutting stops at the point, so zeros
        // of the whole part survive: "100.000000" becomes "100." and then "100".
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // A negative value too small for six decimals could otherwise show as minus zero.
    if (text == u"-0")
        text = QStringLiteral("0");
    return text.replace(u'.', u',');
}

// Works in millionths: 33.33333333 is scaled up, rounded to the whole number 33333333 and scaled
// back to 33.333333. Scaled values of 0.5 and 1.5 go to 0 and 2.
double RoundShare(double share)
{
    // Halves to even: the default rounding mode of rint.
    return std::rint(share * 1e6) / 1e6;
}

QString NormalizeTaxIdOfType(TTaxIdType type, const QString& taxId)
{
    // There is no default branch, so a compiler with the usual warnings can point out a kind added
    // to the enumeration but not handled here.
    switch (type) {
    case tiNip: return NormalizeNip(taxId);
    case tiOther: return CollapseWhitespace(taxId);
    case tiNone: return {};
    case tiEuVat:
    case tiInternal: return UpperNoWhitespace(taxId);
    }
    // Reached only by a value outside the enumeration; the text then comes back unchanged.
    return taxId;
}

bool TaxIdTypeHasCountry(TTaxIdType type) { return type == tiEuVat || type == tiOther; }

// ---- enumerations ----------------------------------------------------------------------

int TaxIdTypeCode(TTaxIdType value) { return int(value) + 1; }

TTaxIdType TaxIdTypeOfCode(int code)
{
    // Codes start at 1, so a 0 raises instead of being read as a NIP. Code 5 gives tiInternal,
    // whose ordinal is 4.
    if (code < 1 || code > 5)
        RaiseUnknownCode("Nieznany rodzaj identyfikatora podatkowego: %d.", code);
    return TTaxIdType(code - 1);
}

QString TaxIdTypeCaption(TTaxIdType value) { return CaptionOf(kTaxIdTypeCaptions, int(value)); }

int PartyRoleCode(TPartyRole value) { return int(value); }

TPartyRole PartyRoleOfCode(int code)
{
    // Unlike the codes of tax identifier kinds, 0 is valid here and means rlOther.
    if (code < 0 || code > 11)
        RaiseUnknownCode("Nieznana rola podmiotu trzeciego: %d.", code);
    return TPartyRole(code);
}

QString PartyRoleCaption(TPartyRole value)
{
    return IsKnownRole(value) ? QString::fromUtf16(kRoles[size_t(value)].Caption) : QString();
}

QString PartyRoleHint(TPartyRole value)
{
    // The fallback to rlOther keeps the index inside the table for any value, so this never
    // returns an empty hint, whereas PartyRoleCaption does return an empty caption.
    return QString::fromUtf16(kRoles[IsKnownRole(value) ? size_t(value) : size_t(rlOther)].Hint);
}

bool PartyRoleAllowsShare(TPartyRole value) { return value == rlAdditionalBuyer; }

bool PartyRoleNeedsTaxId(TPartyRole value) { return value == rlJstRecipient || value == rlVatGroupRecipient; }

// Takes the codes from the party roles, so they differ from the ordinals: crJstUnit is the third
// enumerator but is stored as 8. A value outside the enumeration gives 0, the same as crNone.
int ContractorRelationCode(TContractorRelation value)
{
    switch (value) {
    case crNone: return 0;
    case crRecipient: return PartyRoleCode(rlRecipient);
    case crJstUnit: return PartyRoleCode(rlJstRecipient);
    case crVatGroupMember: return PartyRoleCode(rlVatGroupRecipient);
    }
    return 0;
}

// The inverse of ContractorRelationCode. The valid codes have gaps, so each is listed and a plain
// range check would not do: 1, 3 or 9 raise.
TContractorRelation ContractorRelationOfCode(int code)
{
    switch (code) {
    case 0: return crNone;
    case 2: return crRecipient;
    case 8: return crJstUnit;
    case 10: return crVatGroupMember;
    default: RaiseUnknownCode("Nieznana relacja z kontrahentem nadrzędnym: %d.", code);
    }
}

QString ContractorRelationCaption(TContractorRelation value) { return CaptionOf(kRelationCaptions, int(value)); }

// Gives a role only to the three relations with a superior contractor. An empty result covers both
// crNone and a value outside the enumeration, and ContractorRelationHint has to tell those two
// apart.
std::optional<TPartyRole> ContractorRelationRole(TContractorRelation value)
{
    switch (value) {
    case crRecipient: return rlRecipient;
    case crJstUnit: return rlJstRecipient;
    case crVatGroupMember: return rlVatGroupRecipient;
    case crNone: break;
    }
    return std::nullopt;
}

QString ContractorRelationHint(TContractorRelation value)
{
    // A relation that gives a role borrows that role's hint, so the two texts cannot drift apart.
    if (const auto role = ContractorRelationRole(value))
        return PartyRoleHint(*role);
    // No role was found, so the value is either crNone, which has its own hint below, or outside
    // the enumeration, which gets none.
    if (value != crNone)
        return {};
    return QStringLiteral("Kontrahent samodzielny jest nabywcą na fakturze (Podmiot2), znaczniki JST i GV: 2. Relację wybierz, gdy nabywcą ma być kontrahent nadrzędny, a ten kontrahent tylko odbiorcą (Podmiot3).");
}

// Every relation other than crJstUnit gives 2, including a VAT group member, whose mark comes from
// ContractorRelationVatGroupMark. At most one of the two marks is therefore 1.
int ContractorRelationJstMark(TContractorRelation value) { return value == crJstUnit ? 1 : 2; }

int ContractorRelationVatGroupMark(TContractorRelation value) { return value == crVatGroupMember ? 1 : 2; }

int VatStatusCode(TVatStatus value) { return int(value); }

TVatStatus VatStatusOfCode(int code)
{
    if (code < 0 || code > 4)
        RaiseUnknownCode("Nieznany status VAT: %d.", code);
    return TVatStatus(code);
}

QString ContractorVatStatusCaption(TVatStatus value, bool vies)
{
    // VIES only changes the wording for active and not registered; the remaining statuses fall
    // through to the common table.
    if (vies && value == vsActive)
        return QStringLiteral("Numer ważny w VIES");
    if (vies && value == vsNotRegistered)
        return QStringLiteral("Numer nieważny w VIES");
    return CaptionOf(kVatStatusCaptions, int(value));
}

int WhiteListStatusCode(TWhiteListStatus value) { return int(value); }

TWhiteListStatus WhiteListStatusOfCode(int code)
{
    if (code < 0 || code > 3)
        RaiseUnknownCode("Nieznany status białej listy: %d.", code);
    return TWhiteListStatus(code);
}

QString WhiteListStatusCaption(TWhiteListStatus value) { return CaptionOf(kWhiteListCaptions, int(value)); }

int PaymentMethodCode(TPaymentMethod value) { return int(value); }

TPaymentMethod PaymentMethodOfCode(int code)
{
    if (code < 0 || code > 7)
        RaiseUnknownCode("Nieznana forma płatności: %d.", code);
    return TPaymentMethod(code);
}

QString PaymentMethodCaption(TPaymentMethod value) { return CaptionOf(kPaymentCaptions, int(value)); }

int ContractorSourceCode(TContractorSource value) { return int(value) + 1; }

TContractorSource ContractorSourceOfCode(int code)
{
    // Codes start at 1 as for tax identifier kinds, so 0 raises and 3 gives csRegistry.
    if (code < 1 || code > 3)
        RaiseUnknownCode("Nieznane źródło danych kontrahenta: %d.", code);
    return TContractorSource(code - 1);
}

QString ContractorSourceCaption(TContractorSource value) { return CaptionOf(kSourceCaptions, int(value)); }

// ---- addresses and bank accounts ------------------------------------------------------------

bool TContractorAddress::IsEmpty() const
{
    // Tests the lines in the collapsed form that Normalized would keep.
    return CollapseWhitespace(Line1).isEmpty() && CollapseWhitespace(Line2).isEmpty();
}

// Builds a fresh record field by field instead of copying, so a field added to the address must be
// added here too or it is lost whenever a contractor is normalised.
TContractorAddress TContractorAddress::Normalized() const
{
    TContractorAddress n;
    n.CountryCode = UpperNoWhitespace(CountryCode);
    n.Line1 = CollapseWhitespace(Line1);
    n.Line2 = CollapseWhitespace(Line2);
    n.Gln = RemoveWhitespace(Gln);
    return n;
}

QString TContractorAddress::Text() const
{
    const QString l1 = CollapseWhitespace(Line1);
    const QString l2 = CollapseWhitespace(Line2);
    // The separator appears only between two filled lines; with one line filled, that line is
    // returned alone, and with none the result is empty.
    if (!l1.isEmpty() && !l2.isEmpty())
        return l1 + QStringLiteral(", ") + l2;
    return l1.isEmpty() ? l2 : l1;
}

// Starts from a full copy so that the id, the default flag, the white-list status and its date
// pass through untouched.
TContractorBankAccount NormalizeContractorBankAccount(const TContractorBankAccount& account)
{
    TContractorBankAccount n = account;
    n.AccountNumber = UpperNoWhitespace(account.AccountNumber);
    n.Currency = UpperNoWhitespace(account.Currency);
    n.Swift = UpperNoWhitespace(account.Swift);
    n.BankName = CollapseWhitespace(account.BankName);
    n.Description = CollapseWhitespace(account.Description);
    // Only trimmed at the ends, since this field may hold a text beginning "Plik płaski" whose
    // inner spaces must stay.
    n.WhiteListRequestId = TrimWhitespace(account.WhiteListRequestId);
    return n;
}

// Normalises the number itself, so it also works on an account that still has spaces or lower-case
// letters.
QString TContractorBankAccount::FormattedNumber() const
{
    const QString t = UpperNoWhitespace(AccountNumber);
    QString result;
    qsizetype pos = 0;
    // The length is compared before and after keeping only the digits, so 26 characters with a
    // letter among them do not count as an NRB. The two leading digits are split off first, which
    // leaves 24 for six groups of four.
    if (t.size() == 26 && DigitsOnly(t).size() == 26) {
        result = t.left(2);
        pos = 2;
    }
    // The last group may be shorter, because mid stops at the end of the text: "ABCDEF" gives
    // "ABCD EF". A number of 28 characters starting with PL gives seven full groups.
    for (; pos < t.size(); pos += 4) {
        if (!result.isEmpty())
            result += u' ';
        result += t.mid(pos, 4);
    }
    return result;
}

bool TContractorBankAccount::IsDomestic() const
{
    const QString t = UpperNoWhitespace(AccountNumber);
    // The PL prefix is enough by itself, whatever the length; without it the number must be 26
    // digits.
    return t.startsWith(QStringLiteral("PL")) || (t.size() == 26 && DigitsOnly(t).size() == 26);
}

int DefaultBankAccountIndex(const TContractorBankAccounts& accounts, const QString& currency)
{
    // Nothing here enforces one default per currency; with two of them the earlier in the list
    // wins. The currency is compared without removing spaces, so the accounts should already be
    // normalised.
    for (qsizetype i = 0; i < accounts.size(); ++i)
        if (accounts[i].IsDefault && accounts[i].Currency.compare(currency, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// ---- parents and links ---------------------------------------------------------------------

namespace {

// Returns an empty text when there is nothing to show, which ParentCaptionFrom reads as a sign to
// leave out the brackets. That covers a blank number, and also the kind tiNone even if a number is
// filled in.
QString ParentIdentifier(const TContractorParent& p)
{
    const QString id = TrimWhitespace(p.TaxId);
    if (id.isEmpty())
        return {};
    switch (p.TaxIdType) {
    case tiNip: return QStringLiteral("NIP ") + FormatTaxIdWithDashes(id);
    // Country and number are joined without a gap: DE and 123456789 give "VAT UE DE123456789".
    case tiEuVat: return QStringLiteral("VAT UE ") + TrimWhitespace(p.TaxIdCountry) + id;
    case tiOther:
    case tiInternal: return id;
    case tiNone: break;
    }
    return {};
}

QString ParentCaptionFrom(const QString& name, const TContractorParent& p)
{
    const QString id = ParentIdentifier(p);
    return id.isEmpty() ? name : Format("%s (%s)", name, id);
}

} // namespace

QString TContractorParent::Caption() const { return ParentCaptionFrom(TrimWhitespace(Name), *this); }

// Falls back to the full name when the short one is blank, so a parent with only a full name is
// still recognisable.
QString TContractorParent::ShortCaption() const
{
    const QString shortName = TrimWhitespace(ShortName);
    return ParentCaptionFrom(shortName.isEmpty() ? TrimWhitespace(Name) : shortName, *this);
}

TContractorLink TContractorLink::Normalized() const
{
    TContractorLink n = *this;
    // A description is kept only for rlOther, so changing a link to another role drops the old
    // text.
    n.OtherRoleDescription = Role == rlOther ? CollapseWhitespace(OtherRoleDescription) : QString();
    // The flag has to be settled before the next line, which reads it: a share entered for a role
    // other than additional buyer is first unflagged and then reset to 0.
    n.HasShare = HasShare && Role == rlAdditionalBuyer;
    n.Share = n.HasShare ? RoundShare(Share) : 0.0;
    return n;
}

// Builds the text from the normalised link, so a leftover description or a share that the role
// does not allow is not shown. An additional buyer with 33.5 gives "Dodatkowy nabywca (rola 4),
// udział 33,5%".
QString TContractorLink::Caption() const
{
    const TContractorLink n = Normalized();
    QString text;
    if (n.Role == rlOther)
        text = QStringLiteral("Inna: ")
            + (n.OtherRoleDescription.isEmpty() ? QStringLiteral("(bez opisu)") : n.OtherRoleDescription);
    else
        text = PartyRoleCaption(n.Role);
    if (n.HasShare)
        text += QStringLiteral(", udział ") + ShareText(n.Share) + u'%';
    return text;
}

// Contractor and role identify a link, except for rlOther, where one contractor may have several
// links told apart by description. For other roles the description argument has no effect.
int IndexOfContractorLink(const TContractorLinks& links, int relatedId, TPartyRole role, const QString& description)
{
    const QString wanted = CollapseWhitespace(description);
    for (qsizetype i = 0; i < links.size(); ++i) {
        const TContractorLink& l = links[i];
        if (l.Related.Id != relatedId || l.Role != role)
            continue;
        // Both descriptions are compared collapsed and without regard to letter case, so
        // differences in spacing or capitals do not make a second link.
        if (role == rlOther && CollapseWhitespace(l.OtherRoleDescription).compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        return int(i);
    }
    return -1;
}

// Adds the shares as they stand, without rounding. The role is tested as well as the flag, because
// a link that has not been normalised may still carry a share under a role that does not allow
// one.
double ContractorLinkSharesTotal(const TContractorLinks& links)
{
    double total = 0;
    for (const TContractorLink& l : links)
        if (l.HasShare && l.Role == rlAdditionalBuyer)
            total += l.Share;
    return total;
}

// ---- contractor ----------------------------------------------------------------------------

void TContractor::InitNew()
{
    *this = TContractor();
    // The assignment above has cleared everything, including the id, so these values must be set
    // after it. A default record is inactive and has empty country codes.
    TaxIdType = tiNip;
    Address.CountryCode = QStringLiteral("PL");
    CorrespondenceAddress.CountryCode = QStringLiteral("PL");
    Source = csManual;
    IsActive = true;
}

// Returns a cleaned copy and leaves this record as it was. Fields not assigned below, such as the
// notes, dates, payment terms and VAT status, are carried over unchanged. Nothing is validated or
// refused here.
TContractor TContractor::Normalized() const
{
    TContractor n = *this;
    n.ShortName = CollapseWhitespace(ShortName);
    n.Name = CollapseWhitespace(Name);
    n.TaxIdCountry = UpperNoWhitespace(TaxIdCountry);

    // Must precede the prefix test below, which needs the number in upper case and without spaces;
    // the country was brought to the same form just above.
    n.TaxId = NormalizeTaxIdOfType(TaxIdType, TaxId);
    if (TaxIdType == tiEuVat) {
        // A number typed with its prefix loses it; the country keeps GR.
        const QString prefix = n.TaxIdCountry == u"GR" ? QStringLiteral("EL") : n.TaxIdCountry;
        // Greek numbers carry EL although the country may be GR, so GR with "EL123456789" gives
        // "123456789". The size test keeps a text that is nothing but the prefix from becoming
        // empty.
        if (!prefix.isEmpty() && n.TaxId.startsWith(prefix) && n.TaxId.size() > prefix.size())
            n.TaxId.remove(0, prefix.size());
    }
    // A country left over from an earlier choice of kind is dropped for a NIP, an internal id or
    // no identifier.
    if (!TaxIdTypeHasCountry(TaxIdType))
        n.TaxIdCountry.clear();
    // The VIES fields describe a Polish NIP, so they are reset for any other kind of identifier.
    if (TaxIdType != tiNip) {
        n.ViesActive = false;
        n.ViesDate = QDateTime();
    }

    n.Eori = UpperNoWhitespace(Eori);
    n.Regon = RemoveWhitespace(Regon).remove(u'-');
    n.Address = Address.Normalized();
    // Done even when HasCorrespondenceAddress is false; the unused address is tidied, not cleared.
    n.CorrespondenceAddress = CorrespondenceAddress.Normalized();
    n.Email = RemoveWhitespace(Email);
    n.Phone = RemoveWhitespace(Phone);
    n.DocumentEmail = NormalizeDocumentEmails(DocumentEmail);
    n.CustomerNo = CollapseWhitespace(CustomerNo);
    n.VatRequestId = TrimWhitespace(VatRequestId);
    // Without a relation no parent may remain. With one, the parent copy is kept exactly as it
    // was, not normalised.
    if (Relation == crNone)
        n.Parent.Clear();
    // The loops change the elements in place. The lists belong to the copy, and QList detaches on
    // write, so this record's own lists stay as they were.
    for (TContractorBankAccount& a : n.BankAccounts)
        a = NormalizeContractorBankAccount(a);
    for (TContractorLink& l : n.Links)
        l = l.Normalized();
    return n;
}

QString TContractor::TaxIdText() const
{
    switch (TaxIdType) {
    case tiNip:
        // A NIP active for intra-EU trade is shown as a VAT number with the country PL; otherwise
        // it is shown with dashes.
        if (ViesActive)
            return QStringLiteral("NIP ") + ComposeVatId(QStringLiteral("PL"), TaxId, true);
        return QStringLiteral("NIP ") + FormatTaxIdWithDashes(TaxId);
    case tiEuVat: return QStringLiteral("VAT UE ") + ComposeVatId(TaxIdCountry, TaxId, false);
    case tiOther: return ComposeVatId(TaxIdCountry, TaxId, false);
    case tiInternal: return QStringLiteral("IDWew ") + TaxId;
    case tiNone: return QStringLiteral("bez identyfikatora");
    }
    return {};
}

// Leaves out the brackets when there is no number, so the result is then just the name.
QString TContractor::Caption() const
{
    const QString name = TrimWhitespace(Name);
    if (TrimWhitespace(TaxId).isEmpty())
        return name;
    // A NIP is written here as plain digits whether or not it is active in VIES, for example "Name
    // (NIP 1234567890)"; the other kinds take the wording of TaxIdText.
    const QString id = TaxIdType == tiNip ? QStringLiteral("NIP ") + NormalizeNip(TaxId) : TaxIdText();
    return name + QStringLiteral(" (") + id + u')';
}

// EU VAT numbers are checked in VIES, so that kind selects the VIES wording.
QString TContractor::VatStatusCaption() const { return ContractorVatStatusCaption(VatStatus, TaxIdType == tiEuVat); }

// Copies from the normalised record, so the parent copy has clean names and address even if this
// record was just typed in. A new contractor has id 0, and IsAssigned is then false for the copy.
TContractorParent TContractor::AsParent() const
{
    const TContractor n = Normalized();
    TContractorParent p;
    p.Id = n.Id;
    p.ShortName = n.ShortName;
    p.Name = n.Name;
    p.TaxIdType = n.TaxIdType;
    p.TaxIdCountry = n.TaxIdCountry;
    p.TaxId = n.TaxId;
    p.Address = n.Address;
    return p;
}

// ---- list helpers ------------------------------------------------------------------------

namespace {

// Returns the index of the appended item, 0 for the first one, so a caller can select it at once.
template <typename TList, typename TItem>
int AppendTo(TList& list, const TItem& item)
{
    list.append(item);
    return int(list.size()) - 1;
}

// A linear search that returns the first match. New items share the id 0, so looking for 0 finds
// only the first of them.
template <typename TList>
int IndexOfId(const TList& list, int id)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].Id == id)
            return int(i);
    return -1;
}

} // namespace

int ContractorCount(const TContractors& list) { return int(list.size()); }
int AddContractor(TContractors& list, const TContractor& item) { return AppendTo(list, item); }
int IndexOfContractor(const TContractors& list, int id) { return IndexOfId(list, id); }
int BankAccountCount(const TContractorBankAccounts& list) { return int(list.size()); }
int AddContractorBankAccount(TContractorBankAccounts& list, const TContractorBankAccount& item)
{
    return AppendTo(list, item);
}
int AddContractorParent(TContractorParents& list, const TContractorParent& item) { return AppendTo(list, item); }
// Expects the id of the contractor the parent copy was made from, as AsParent stores it; -1 when
// it is not in the list.
int IndexOfContractorParent(const TContractorParents& list, int id) { return IndexOfId(list, id); }
int ContractorLinkCount(const TContractorLinks& list) { return int(list.size()); }
int AddContractorLink(TContractorLinks& list, const TContractorLink& item) { return AppendTo(list, item); }

} // namespace vendaro
