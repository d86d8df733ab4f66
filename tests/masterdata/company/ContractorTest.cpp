/*
 * Checks contractor data: conversions between stored codes and enumerations, clean-up of typed
 * values, and the captions built from them. Enumeration tests go through tables of codes,
 * including unknown ones that must raise. The contractor tests mostly fill a record with untidy
 * input, take a normalised copy and compare it, then change the untouched source for the next
 * case. Links, bank accounts and parents are also put into lists and looked up by index, with -1
 * for no match. Identifier texts depend on the kind of tax identifier and on the VIES flag, so the
 * order of assignments within a test matters.
 */
#include "masterdata/company/Contractor.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Runs the conversion and returns the message of the range error. Exceptions of another type
// aren't caught here, so they fail the test instead of being mistaken for the expected one.
QString OutOfRange(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EArgumentOutOfRangeError& e) {
        return e.Message();
    }
    // A marker that equals none of the expected messages, so a conversion that doesn't raise shows
    // up as a mismatch.
    return S("(nic)");
}

TEST(ContractorEnumerations, CodesRoundTripAndUnknownCodesRaise)
{
    // Tax identifier codes start at 1, while roles, VAT statuses, white list statuses and payment
    // methods start at 0.
    for (int code = 1; code <= 5; ++code)
        EXPECT_EQ(TaxIdTypeCode(TaxIdTypeOfCode(code)), code);
    // A round trip alone would still pass if two codes were swapped in both directions, so the end
    // values are pinned to their names.
    EXPECT_EQ(TaxIdTypeCode(tiNip), 1);
    EXPECT_EQ(TaxIdTypeCode(tiInternal), 5);
    for (int code = 0; code <= 11; ++code)
        EXPECT_EQ(PartyRoleCode(PartyRoleOfCode(code)), code);
    for (int code = 0; code <= 4; ++code)
        EXPECT_EQ(VatStatusCode(VatStatusOfCode(code)), code);
    for (int code = 0; code <= 3; ++code)
        EXPECT_EQ(WhiteListStatusCode(WhiteListStatusOfCode(code)), code);
    for (int code = 0; code <= 7; ++code)
        EXPECT_EQ(PaymentMethodCode(PaymentMethodOfCode(code)), code);
    for (int code = 1; code <= 3; ++code)
        EXPECT_EQ(ContractorSourceCode(ContractorSourceOfCode(code)), code);
    EXPECT_EQ(ContractorSourceCode(csManual), 1);

    struct TCase {
        std::function<void()> Convert;
        const char* Message;
    };
    // The rows sit just outside the valid ranges, except for relations: their codes are 0, 2, 8
    // and 10, so 1 and 3 are gaps inside the range and must raise too.
    const std::vector<TCase> unknown{
        {[] { TaxIdTypeOfCode(0); }, "Nieznany rodzaj identyfikatora podatkowego: 0."},
        {[] { TaxIdTypeOfCode(6); }, "Nieznany rodzaj identyfikatora podatkowego: 6."},
        {[] { PartyRoleOfCode(12); }, "Nieznana rola podmiotu trzeciego: 12."},
        {[] { PartyRoleOfCode(-1); }, "Nieznana rola podmiotu trzeciego: -1."},
        {[] { ContractorRelationOfCode(1); }, "Nieznana relacja z kontrahentem nadrzędnym: 1."},
        {[] { ContractorRelationOfCode(3); }, "Nieznana relacja z kontrahentem nadrzędnym: 3."},
        {[] { VatStatusOfCode(5); }, "Nieznany status VAT: 5."},
        {[] { WhiteListStatusOfCode(4); }, "Nieznany status białej listy: 4."},
        {[] { PaymentMethodOfCode(8); }, "Nieznana forma płatności: 8."},
        {[] { ContractorSourceOfCode(0); }, "Nieznane źródło danych kontrahenta: 0."},
    };
    for (const TCase& c : unknown)
        EXPECT_EQ(OutOfRange(c.Convert), S(c.Message));
}

TEST(ContractorEnumerations, RelationsMapToRolesAndMarks)
{
    struct TCase {
        TContractorRelation Relation;
        int Code;
        std::optional<TPartyRole> Role;
        int Jst;
        int Gv;
        const char* Caption;
    };
    // A relation's code equals the role number shown in its caption, and a standalone contractor
    // has code 0 and no role. The two marks are 1 for yes and 2 for no, so a JST unit gives 1 and
    // 2, and a VAT group member gives 2 and 1.
    const std::vector<TCase> cases{
        {crNone, 0, std::nullopt, 2, 2, "Brak - kontrahent samodzielny"},
        {crRecipient, 2, rlRecipient, 2, 2, "Odbiorca / oddział (rola 2)"},
        {crJstUnit, 8, rlJstRecipient, 1, 2, "Jednostka podrzędna JST (rola 8)"},
        {crVatGroupMember, 10, rlVatGroupRecipient, 2, 1, "Członek grupy VAT (rola 10)"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ContractorRelationCode(c.Relation), c.Code);
        EXPECT_EQ(ContractorRelationOfCode(c.Code), c.Relation);
        EXPECT_EQ(ContractorRelationRole(c.Relation), c.Role);
        EXPECT_EQ(ContractorRelationJstMark(c.Relation), c.Jst);
        EXPECT_EQ(ContractorRelationVatGroupMark(c.Relation), c.Gv);
        EXPECT_EQ(ContractorRelationCaption(c.Relation), S(c.Caption));
    }
    // A relation with a role shares that role's hint, so the two texts can't drift apart; a
    // standalone contractor has its own text.
    EXPECT_EQ(ContractorRelationHint(crJstUnit), PartyRoleHint(rlJstRecipient));
    EXPECT_TRUE(ContractorRelationHint(crNone).startsWith(S("Kontrahent samodzielny jest nabywcą na fakturze (Podmiot2)")));
}

TEST(ContractorEnumerations, CaptionsAndHints)
{
    EXPECT_EQ(TaxIdTypeCaption(tiInternal), S("Identyfikator wewnętrzny (IDWew)"));
    EXPECT_EQ(TaxIdTypeCaption(TTaxIdType(9)), QString());
    EXPECT_EQ(PartyRoleCaption(rlOther), S("Inna rola (z opisem)"));
    EXPECT_EQ(PartyRoleCaption(rlEmployee), S("Pracownik (rola 11)"));
    EXPECT_EQ(PartyRoleCaption(TPartyRole(12)), QString());
    EXPECT_EQ(PartyRoleHint(rlFactor),
              S("Faktor - podmiot, któremu sprzedawca przekazał wierzytelność z faktury (faktoring); zapłata trafia do "
                "faktora."));
    // An unknown role still gets a hint, the one for the other role, although its caption is
    // empty.
    EXPECT_EQ(PartyRoleHint(TPartyRole(40)), PartyRoleHint(rlOther));
    EXPECT_TRUE(PartyRoleAllowsShare(rlAdditionalBuyer));
    EXPECT_FALSE(PartyRoleAllowsShare(rlFactor));
    EXPECT_TRUE(PartyRoleNeedsTaxId(rlJstRecipient));
    EXPECT_TRUE(PartyRoleNeedsTaxId(rlVatGroupRecipient));
    EXPECT_FALSE(PartyRoleNeedsTaxId(rlRecipient));

    EXPECT_EQ(ContractorVatStatusCaption(vsActive, false), S("Czynny podatnik VAT"));
    // The second argument switches to VIES wording for the active and not registered statuses,
    // while the exempt caption shown below stays the ordinary one.
    EXPECT_EQ(ContractorVatStatusCaption(vsActive, true), S("Numer ważny w VIES"));
    EXPECT_EQ(ContractorVatStatusCaption(vsNotRegistered, true), S("Numer nieważny w VIES"));
    EXPECT_EQ(ContractorVatStatusCaption(vsExempt, true), S("Podatnik zwolniony z VAT"));
    EXPECT_EQ(ContractorVatStatusCaption(TVatStatus(7), false), QString());
    EXPECT_EQ(WhiteListStatusCaption(wlNotListed), S("Brak na liście"));
    EXPECT_EQ(PaymentMethodCaption(pmNone), S("(nie ustawiono)"));
    EXPECT_EQ(PaymentMethodCaption(pmMobile), S("Płatność mobilna"));
    EXPECT_EQ(ContractorSourceCaption(csRegistry), S("Rejestr GUS / biała lista"));
}

TEST(Contractor, NormalizedEuVatNumbers)
{
    TContractor c;
    c.InitNew();
    c.TaxIdType = tiEuVat;
    c.TaxIdCountry = S(" de ");
    // The upper-cased country is compared with the start of the number, so "de 123 456 789"
    // becomes DE123456789 and then loses its prefix. The VIES flag and date are dropped for this
    // kind of identifier; a NIP keeps them.
    c.TaxId = S("de 123 456 789");
    c.ViesActive = true;
    c.ViesDate = QDateTime(QDate(2025, 1, 2), QTime(10, 0));
    TContractor n = c.Normalized();
    EXPECT_EQ(n.TaxIdCountry, S("DE"));
    EXPECT_EQ(n.TaxId, S("123456789"));
    EXPECT_FALSE(n.ViesActive);
    EXPECT_FALSE(n.ViesDate.isValid());

    // Greek VAT numbers carry the prefix EL although the country code is GR. The prefix is
    // stripped and the country stays GR.
    c.TaxIdCountry = S("GR");
    c.TaxId = S("EL123");
    n = c.Normalized();
    EXPECT_EQ(n.TaxId, S("123"));
    EXPECT_EQ(n.TaxIdCountry, S("GR"));

    c.TaxIdCountry = S("DE");
    c.TaxId = S("DE"); // no longer than the prefix: kept
    EXPECT_EQ(c.Normalized().TaxId, S("DE"));
}

TEST(Contractor, NormalizedNipAndOtherKinds)
{
    TContractor c;
    c.InitNew();
    // Clean-up isn't validation: 1234567890 fails the NIP checksum (the weighted sum is 230, which
    // leaves 10, not a digit) and is still returned. The country is emptied, as a NIP doesn't need
    // one.
    c.TaxId = S("PL 123-456-78-90");
    c.TaxIdCountry = S("PL");
    c.ViesActive = true;
    c.ViesDate = QDateTime(QDate(2025, 1, 2), QTime(10, 0));
    TContractor n = c.Normalized();
    EXPECT_EQ(n.TaxId, S("1234567890"));
    EXPECT_EQ(n.TaxIdCountry, QString());
    EXPECT_TRUE(n.ViesActive);
    EXPECT_TRUE(n.ViesDate.isValid());

    // The source still holds the number and the VIES data, because Normalized works on a copy.
    // Choosing no identifier must clear all of them in the result.
    c.TaxIdType = tiNone;
    n = c.Normalized();
    EXPECT_EQ(n.TaxId, QString());
    EXPECT_FALSE(n.ViesActive);
    EXPECT_FALSE(n.ViesDate.isValid());

    c.TaxIdType = tiOther;
    c.TaxIdCountry = S("us");
    // A foreign identifier may contain spaces, so runs shrink to one instead of vanishing, and its
    // country is kept in upper case.
    c.TaxId = S("  12   345 ");
    n = c.Normalized();
    EXPECT_EQ(n.TaxId, S("12 345"));
    EXPECT_EQ(n.TaxIdCountry, S("US"));

    c.TaxIdType = tiInternal;
    // An internal identifier loses its spaces entirely and is upper-cased; the country left from
    // the previous case is dropped.
    c.TaxId = S("ab 12");
    n = c.Normalized();
    EXPECT_EQ(n.TaxId, S("AB12"));
    EXPECT_EQ(n.TaxIdCountry, QString());
}

TEST(Contractor, NormalizedOtherFields)
{
    TContractor c;
    c.InitNew();
    // Names, address lines and other free text are trimmed and keep single inner spaces. Codes
    // such as the EORI, GLN, SWIFT and account number lose every space, and those with letters are
    // upper-cased.
    c.ShortName = S("  Firma   ABC ");
    c.Eori = S("pl 123");
    c.Regon = S("123-456 785");
    c.Address.CountryCode = S(" pl ");
    c.Address.Line1 = S(" ul.  Długa 1 ");
    c.Address.Gln = S("590 123");
    c.CorrespondenceAddress.Line2 = S("  00-001   Warszawa ");
    c.Email = S(" Jan.Kowalski@Firma.pl ");
    c.Phone = S("+48 600 100 200");
    // Several addresses may be typed in one field; the comma becomes a semicolon and a space.
    c.DocumentEmail = S("a@b.pl,c@d.pl");
    c.CustomerNo = S(" K  12 ");
    c.VatRequestId = S("  abc ");
    c.Relation = crNone;
    // A parent has meaning only together with a relation. With none it is dropped from the copy,
    // and the source keeps Id 7, which the last check reads back once a relation is set.
    c.Parent.Id = 7;
    TContractorBankAccount account;
    account.AccountNumber = S("pl61 1090 1014 0000 0712 1981 2874");
    account.Currency = S(" eur");
    account.Swift = S("wbk plppp");
    account.BankName = S(" Santander   Bank ");
    account.WhiteListRequestId = S(" Plik płaski 2025 ");
    c.BankAccounts << account;

    const TContractor n = c.Normalized();
    EXPECT_EQ(n.ShortName, S("Firma ABC"));
    EXPECT_EQ(n.Eori, S("PL123"));
    EXPECT_EQ(n.Regon, S("123456785"));
    EXPECT_EQ(n.Address.CountryCode, S("PL"));
    EXPECT_EQ(n.Address.Line1, S("ul. Długa 1"));
    EXPECT_EQ(n.Address.Gln, S("590123"));
    EXPECT_EQ(n.CorrespondenceAddress.Line2, S("00-001 Warszawa")); // normalised even when unused
    EXPECT_EQ(n.Email, S("Jan.Kowalski@Firma.pl"));                // letter case kept
    EXPECT_EQ(n.Phone, S("+48600100200"));
    EXPECT_EQ(n.DocumentEmail, S("a@b.pl; c@d.pl"));
    EXPECT_EQ(n.CustomerNo, S("K 12"));
    EXPECT_EQ(n.VatRequestId, S("abc"));
    EXPECT_EQ(n.Parent.Id, 0); // no relation: no parent
    ASSERT_EQ(n.BankAccounts.size(), 1);
    EXPECT_EQ(n.BankAccounts[0].AccountNumber, S("PL61109010140000071219812874"));
    EXPECT_EQ(n.BankAccounts[0].Currency, S("EUR"));
    EXPECT_EQ(n.BankAccounts[0].Swift, S("WBKPLPPP"));
    EXPECT_EQ(n.BankAccounts[0].BankName, S("Santander Bank"));
    EXPECT_EQ(n.BankAccounts[0].WhiteListRequestId, S("Plik płaski 2025"));

    c.Relation = crRecipient;
    EXPECT_EQ(c.Normalized().Parent.Id, 7);
}

TEST(Contractor, InitNewAndAddress)
{
    TContractor c;
    c.Name = S("x");
    // Starts by wiping earlier data, so the name set above is gone, then applies the defaults for
    // a new contractor.
    c.InitNew();
    EXPECT_EQ(c.Name, QString());
    EXPECT_EQ(c.TaxIdType, tiNip);
    EXPECT_EQ(c.Address.CountryCode, S("PL"));
    EXPECT_EQ(c.CorrespondenceAddress.CountryCode, S("PL"));
    EXPECT_EQ(c.Source, csManual);
    EXPECT_TRUE(c.IsActive);

    TContractorAddress a;
    a.CountryCode = S("PL");
    // Country and GLN alone don't make an address filled; only a line does. Otherwise the default
    // country PL would make each new address count as filled.
    a.Gln = S("123");
    EXPECT_TRUE(a.IsEmpty());
    a.Line2 = S("  00-001  Warszawa");
    EXPECT_FALSE(a.IsEmpty());
    EXPECT_EQ(a.Text(), S("00-001 Warszawa"));
    a.Line1 = S("ul. Długa  1");
    EXPECT_EQ(a.Text(), S("ul. Długa 1, 00-001 Warszawa"));
    a.Clear();
    EXPECT_EQ(a.CountryCode, QString());
}

TEST(Contractor, LinksNormalisedAndCaptioned)
{
    // A factor can't have a share and its role needs no description, so normalising removes both,
    // even though they were set.
    TContractorLink factor;
    factor.Role = rlFactor;
    factor.HasShare = true;
    factor.Share = 50;
    factor.OtherRoleDescription = S("opis");
    TContractorLink n = factor.Normalized();
    EXPECT_FALSE(n.HasShare);
    EXPECT_EQ(n.Share, 0.0);
    EXPECT_EQ(n.OtherRoleDescription, QString());
    EXPECT_EQ(n.Caption(), S("Faktor (rola 1)"));

    TContractorLink buyer;
    buyer.Role = rlAdditionalBuyer;
    buyer.HasShare = true;
    // Shares are rounded to six decimal places. The caption uses a decimal comma and drops
    // trailing zeros, so 50 is shown as 50%.
    buyer.Share = 33.33333333;
    n = buyer.Normalized();
    EXPECT_DOUBLE_EQ(n.Share, 33.333333);
    EXPECT_EQ(n.Caption(), S("Dodatkowy nabywca (rola 4), udział 33,333333%"));
    buyer.Share = 50;
    EXPECT_EQ(buyer.Caption(), S("Dodatkowy nabywca (rola 4), udział 50%"));

    TContractorLink other;
    other.Role = rlOther;
    EXPECT_EQ(other.Caption(), S("Inna: (bez opisu)"));
    other.OtherRoleDescription = S("  agent   celny ");
    EXPECT_EQ(other.Normalized().OtherRoleDescription, S("agent celny"));
    EXPECT_EQ(other.Caption(), S("Inna: agent celny"));

    TContractorLinks links;
    // Both links point to contractor 5 and differ only by role, so a lookup by Id alone couldn't
    // tell them apart.
    other.Related.Id = 5;
    buyer.Related.Id = 5;
    AddContractorLink(links, other);
    AddContractorLink(links, buyer);
    TContractorLink second = buyer;
    second.Related.Id = 6;
    second.Share = 20;
    AddContractorLink(links, second);
    EXPECT_EQ(ContractorLinkCount(links), 3);
    // For the other role the description is part of the key, compared without regard to letter
    // case or repeated spaces: "AGENT  celny" finds "  agent   celny ". For the additional buyer
    // the description is ignored.
    EXPECT_EQ(IndexOfContractorLink(links, 5, rlOther, S("AGENT  celny")), 0);
    EXPECT_EQ(IndexOfContractorLink(links, 5, rlOther, S("spedytor")), -1);
    EXPECT_EQ(IndexOfContractorLink(links, 5, rlAdditionalBuyer, S("cokolwiek")), 1);
    EXPECT_EQ(IndexOfContractorLink(links, 6, rlFactor, QString()), -1);
    // The shares 50 and 20 add up to 70, and the link without a share adds nothing.
    EXPECT_DOUBLE_EQ(ContractorLinkSharesTotal(links), 70.0);
}

TEST(Contractor, BankAccountFormatting)
{
    struct TCase {
        const char* Number;
        const char* Formatted;
        bool Domestic;
    };
    // A bare 26-digit number starts with a group of two check digits, then groups of four. With a
    // country prefix the first group is four characters, such as PL61, and a shorter last group is
    // allowed, as in "1234 5". Both Polish forms count as domestic, in either letter case.
    const std::vector<TCase> cases{
        {"61109010140000071219812874", "61 1090 1014 0000 0712 1981 2874", true},
        {"PL61109010140000071219812874", "PL61 1090 1014 0000 0712 1981 2874", true},
        {"pl61 1090 1014 0000 0712 1981 2874", "PL61 1090 1014 0000 0712 1981 2874", true},
        {"DE89370400440532013000", "DE89 3704 0044 0532 0130 00", false},
        {"12345", "1234 5", false},
        {"", "", false},
    };
    for (const TCase& c : cases) {
        TContractorBankAccount a;
        a.AccountNumber = S(c.Number);
        EXPECT_EQ(a.FormattedNumber(), S(c.Formatted)) << c.Number;
        EXPECT_EQ(a.IsDomestic(), c.Domestic) << c.Number;
    }

    TContractorBankAccounts accounts;
    TContractorBankAccount a;
    a.Currency = S("PLN");
    AddContractorBankAccount(accounts, a);
    // The first PLN account was added before this flag was set, so it isn't a default. The search
    // for PLN skips index 0 and returns 2, and a currency with no default account gives -1 rather
    // than some other account.
    a.IsDefault = true;
    a.Currency = S("eur");
    AddContractorBankAccount(accounts, a);
    a.Currency = S("PLN");
    AddContractorBankAccount(accounts, a);
    EXPECT_EQ(BankAccountCount(accounts), 3);
    EXPECT_EQ(DefaultBankAccountIndex(accounts, S("EUR")), 1);
    EXPECT_EQ(DefaultBankAccountIndex(accounts, S("pln")), 2);
    EXPECT_EQ(DefaultBankAccountIndex(accounts, S("USD")), -1);
}

TEST(Contractor, IdentifierTextsAndCaptions)
{
    // This list lives outside the contractor, so it is emptied first; entries set elsewhere could
    // otherwise affect the identifier texts checked here.
    SetViesActiveNips({});
    TContractor c;
    c.InitNew();
    c.Name = S("  Firma ABC  ");
    c.TaxId = S("1234563218");
    EXPECT_EQ(c.TaxIdText(), S("NIP 123-456-32-18"));
    EXPECT_EQ(c.Caption(), S("Firma ABC (NIP 1234563218)"));
    // A NIP active in VIES is written with the PL prefix and without dashes.
    c.ViesActive = true;
    EXPECT_EQ(c.TaxIdText(), S("NIP PL1234563218"));

    c.TaxIdType = tiEuVat;
    // The text converts the country GR back into the prefix EL, the reverse of what normalising
    // strips.
    c.TaxIdCountry = S("GR");
    c.TaxId = S("123456789");
    EXPECT_EQ(c.TaxIdText(), S("VAT UE EL123456789"));
    EXPECT_EQ(c.Caption(), S("Firma ABC (VAT UE EL123456789)"));
    // The contractor picks the caption wording from its identifier kind: VIES wording for an EU
    // VAT number, the ordinary one after the switch to another kind below.
    c.VatStatus = vsActive;
    EXPECT_EQ(c.VatStatusCaption(), S("Numer ważny w VIES"));

    c.TaxIdType = tiOther;
    c.TaxIdCountry = S("US");
    c.TaxId = S("12-345");
    EXPECT_EQ(c.TaxIdText(), S("US 12-345"));
    EXPECT_EQ(c.VatStatusCaption(), S("Czynny podatnik VAT"));

    c.TaxIdType = tiInternal;
    c.TaxId = S("W-1");
    EXPECT_EQ(c.TaxIdText(), S("IDWew W-1"));

    c.TaxIdType = tiNone;
    c.TaxId.clear();
    EXPECT_EQ(c.TaxIdText(), S("bez identyfikatora"));
    EXPECT_EQ(c.Caption(), S("Firma ABC"));
}

TEST(Contractor, ParentsAndLists)
{
    TContractor c;
    c.InitNew();
    c.Id = 12;
    c.ShortName = S(" ABC ");
    c.Name = S("Firma  ABC sp. z o.o.");
    c.TaxId = S("PL 1234563218");
    c.Address.Line1 = S(" ul. Długa 1 ");
    // The parent is a cleaned snapshot: "PL 1234563218" arrives as ten digits and the address line
    // is trimmed. Its captions show the NIP with dashes, unlike the contractor's own caption.
    const TContractorParent p = c.AsParent();
    EXPECT_EQ(p.Id, 12);
    EXPECT_TRUE(p.IsAssigned());
    EXPECT_EQ(p.TaxId, S("1234563218"));
    EXPECT_EQ(p.Address.Line1, S("ul. Długa 1"));
    EXPECT_EQ(p.Caption(), S("Firma ABC sp. z o.o. (NIP 123-456-32-18)"));
    EXPECT_EQ(p.ShortCaption(), S("ABC (NIP 123-456-32-18)"));

    TContractorParent eu;
    eu.Name = S("Müller GmbH");
    eu.TaxIdType = tiEuVat;
    eu.TaxIdCountry = S("DE");
    eu.TaxId = S("123456789");
    EXPECT_EQ(eu.Caption(), S("Müller GmbH (VAT UE DE123456789)"));
    // With no short name set, the short caption falls back to the full name.
    EXPECT_EQ(eu.ShortCaption(), S("Müller GmbH (VAT UE DE123456789)"));
    eu.TaxIdType = tiInternal;
    EXPECT_EQ(eu.Caption(), S("Müller GmbH (123456789)"));
    // The number is still stored, but the caption leaves it out, since the kind and not the text
    // decides whether it is shown.
    eu.TaxIdType = tiNone;
    EXPECT_EQ(eu.Caption(), S("Müller GmbH"));
    eu.Clear();
    EXPECT_FALSE(eu.IsAssigned());

    TContractorParents parents;
    EXPECT_EQ(AddContractorParent(parents, p), 0);
    EXPECT_EQ(IndexOfContractorParent(parents, 12), 0);
    EXPECT_EQ(IndexOfContractorParent(parents, 13), -1);

    TContractors list;
    AddContractor(list, c);
    // The list holds its own copy, so changing the Id here leaves the first entry at 12 and the
    // search for 13 finds the second one.
    c.Id = 13;
    AddContractor(list, c);
    EXPECT_EQ(ContractorCount(list), 2);
    EXPECT_EQ(IndexOfContractor(list, 13), 1);
    EXPECT_EQ(IndexOfContractor(list, 99), -1);
    EXPECT_FALSE(list[0].HasParent());
    // Both the relation and the parent are set before the contractor counts as having a parent,
    // matching the rule that normalising drops a parent without a relation.
    list[0].Relation = crRecipient;
    list[0].Parent = p;
    EXPECT_TRUE(list[0].HasParent());
}

} // namespace
