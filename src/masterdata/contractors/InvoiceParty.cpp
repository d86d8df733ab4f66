/*
 * Turns contractors into the buyer and third parties of an invoice, checks them and writes them as
 * the Podmiot2 and Podmiot3 elements. Data runs one way: a contractor with its parent and links is
 * copied into plain party values, normalised, and then validated or written out. Validation and
 * writing each normalise their own copy, so neither relies on the caller having done it, and
 * writing does not run the validation. Nothing is shared between calls; the one stateful object is
 * the local writer that collects the text. The reverse path builds a new contractor from a
 * received party.
 */
#include "masterdata/contractors/InvoiceParty.h"
#include "base/Format.h"
#include "base/XmlText.h"
#include "masterdata/contractors/ContractorValidation.h"


namespace vendaro {

namespace {

// For codes such as EORI and country: "pl 123" becomes "PL123", so inner spaces go as well as
// outer ones.
QString UpperNoWhitespace(const QString& text) { return RemoveWhitespace(text).toUpper(); }

QString EscapeXml(const QString& text)
{
    QString out;
    out.reserve(text.size());
    AppendXmlText(out, text);
    return out;
}

// Writes the parties' text line by line: indentation, text, CR LF.
class TPartyXmlWriter {
public:
    // Open and Close do not track nesting; the caller passes the level and must pair the calls
    // itself.
    void Open(int level, const char* name) { Line(level, QStringLiteral("<%1>").arg(QLatin1String(name))); }
    void Close(int level, const char* name) { Line(level, QStringLiteral("</%1>").arg(QLatin1String(name))); }
    void Element(int level, const char* name, const QString& value)
    {
        // The value is joined on after arg() has filled the tag, so a "%1" inside a party's name
        // is written as it stands and is not taken for a placeholder.
        const QLatin1String n(name);
        Line(level, QStringLiteral("<%1>").arg(n) + EscapeXml(value) + QStringLiteral("</%1>").arg(n));
    }
    void ElementIfSet(int level, const char* name, const QString& value)
    {
        if (!value.isEmpty())
            Element(level, name, value);
    }
    QString Text() const
    {
        // Works on a copy, so the writer can still be added to after its text is read. The
        // trimming removes the CR LF that Line puts after the last tag.
        QString text = FText;
        qsizetype end = text.size();
        while (end > 0 && text[end - 1].isSpace())
            --end;
        text.truncate(end);
        return text;
    }

private:
    void Line(int level, const QString& text) { FText += QString(level * 2, u' ') + text + QStringLiteral("\r\n"); }

    QString FText;
};

// The buyer (Podmiot2) has no internal identifier in the structure: an
// internal-id party is written there without an identifier (BrakID).
void WriteIdentification(TPartyXmlWriter& w, int level, const TInvoiceParty& p, bool thirdParty)
{
    w.Open(level, "DaneIdentyfikacyjne");
    const int in = level + 1;
    switch (p.TaxIdType) {
    case tiNip: w.Element(in, "NIP", p.TaxId); break;
    case tiEuVat:
        w.Element(in, "KodUE", p.TaxIdCountry);
        w.Element(in, "NrVatUE", p.TaxId);
        break;
    case tiOther:
        // The country is optional for this type, while the EU VAT case writes KodUE even when it
        // is empty, because the number there has no meaning without its prefix.
        w.ElementIfSet(in, "KodKraju", p.TaxIdCountry);
        w.Element(in, "NrID", p.TaxId);
        break;
    case tiNone: w.Element(in, "BrakID", QStringLiteral("1")); break;
    case tiInternal:
        // ValidateInvoiceParties refuses an internal id on the buyer, but the preview writes
        // without validating, so the buyer can still get here.
        if (thirdParty)
            w.Element(in, "IDWew", p.TaxId);
        else
            w.Element(in, "BrakID", QStringLiteral("1"));
        break;
    }
    w.ElementIfSet(in, "Nazwa", p.Name);
    w.Close(level, "DaneIdentyfikacyjne");
}

void WriteAddress(TPartyXmlWriter& w, int level, const char* name, const TContractorAddress& a)
{
    w.Open(level, name);
    // The structure requires a country; an address without one is Polish.
    w.Element(level + 1, "KodKraju", a.CountryCode.isEmpty() ? QStringLiteral("PL") : a.CountryCode);
    // Written even when empty; WriteAddressesAndContacts calls this only when the first line is
    // filled.
    w.Element(level + 1, "AdresL1", a.Line1);
    w.ElementIfSet(level + 1, "AdresL2", a.Line2);
    w.ElementIfSet(level + 1, "GLN", a.Gln);
    w.Close(level, name);
}

void WriteAddressesAndContacts(TPartyXmlWriter& w, int level, const TInvoiceParty& p)
{
    // The first line decides whether an address exists: one with just a country or a GLN is left
    // out.
    if (!p.Address.Line1.isEmpty())
        WriteAddress(w, level, "Adres", p.Address);
    if (p.HasCorrespondenceAddress && !p.CorrespondenceAddress.Line1.isEmpty())
        WriteAddress(w, level, "AdresKoresp", p.CorrespondenceAddress);
    int written = 0;
    for (const TPartyContact& c : p.Contacts) {
        if (c.IsEmpty())
            continue;
        // Counts only blocks that hold something, so with one empty block and four filled ones the
        // first three filled are written and the last is dropped. ValidateInvoiceParty reports
        // that case as an error.
        if (++written > 3) // the structure's limit
            break;
        w.Open(level, "DaneKontaktowe");
        w.ElementIfSet(level + 1, "Email", c.Email);
        w.ElementIfSet(level + 1, "Telefon", c.Phone);
        w.Close(level, "DaneKontaktowe");
    }
}

// The share as "0.######" with a decimal point, whatever the user's settings.
QString ShareXmlText(double share) { return ShareText(RoundShare(share)).replace(u',', u'.'); }

} // namespace

bool TPartyContact::IsEmpty() const { return RemoveWhitespace(Email).isEmpty() && RemoveWhitespace(Phone).isEmpty(); }

TInvoiceParty TInvoiceParty::Normalized() const
{
    // Starts from a full copy, so the contractor id, the tax id type and the role pass through
    // unchanged and the steps below touch only the texts and the fields that depend on them.
    TInvoiceParty n = *this;
    n.BuyerKey = CollapseWhitespace(BuyerKey);
    n.Name = CollapseWhitespace(Name);
    n.CustomerNo = CollapseWhitespace(CustomerNo);
    n.Eori = UpperNoWhitespace(Eori);
    n.TaxIdCountry = UpperNoWhitespace(TaxIdCountry);
    n.TaxId = NormalizeTaxIdOfType(TaxIdType, TaxId);
    // A country left over from an earlier choice of type would otherwise stay in the data, so it
    // is dropped for types that carry none.
    if (!TaxIdTypeHasCountry(TaxIdType))
        n.TaxIdCountry.clear();
    n.Address = Address.Normalized();
    n.CorrespondenceAddress = HasCorrespondenceAddress ? CorrespondenceAddress.Normalized() : TContractorAddress();
    n.Contacts.clear();
    for (const TPartyContact& c : Contacts)
        if (!c.IsEmpty())
            n.Contacts.append({RemoveWhitespace(c.Email), RemoveWhitespace(c.Phone)});
    n.OtherRoleDescription = Role == rlOther ? CollapseWhitespace(OtherRoleDescription) : QString();
    // The flag is settled before the share: the next line reads the new flag, so a share on any
    // role but the additional buyer becomes 0.
    n.HasShare = HasShare && Role == rlAdditionalBuyer;
    n.Share = n.HasShare ? RoundShare(Share) : 0.0;
    return n;
}

QString TInvoiceParty::RoleCaption() const
{
    // Borrows a link's caption through a temporary link, so that the role reads the same on a
    // document as in the contractor's list of links.
    TContractorLink link;
    link.Role = Role;
    link.OtherRoleDescription = OtherRoleDescription;
    link.HasShare = HasShare;
    link.Share = Share;
    return link.Caption();
}

TInvoiceParties TInvoiceParties::Normalized() const
{
    TInvoiceParties n;
    n.Buyer = Buyer.Normalized();
    n.ThirdParties.reserve(ThirdParties.size());
    for (const TInvoiceParty& p : ThirdParties)
        n.ThirdParties.append(p.Normalized());
    return n;
}

int PartyContactCount(const TPartyContacts& contacts) { return int(contacts.size()); }

int AddPartyContact(TPartyContacts& contacts, const TPartyContact& contact)
{
    contacts.append(contact);
    return int(contacts.size()) - 1;
}

int InvoicePartyCount(const TInvoicePartyList& parties) { return int(parties.size()); }

int AddInvoiceParty(TInvoicePartyList& parties, const TInvoiceParty& party)
{
    parties.append(party);
    return int(parties.size()) - 1;
}

int IndexOfPartyRole(const TInvoicePartyList& parties, TPartyRole role)
{
    // With several parties of the same role the lowest index wins.
    for (qsizetype i = 0; i < parties.size(); ++i)
        if (parties[i].Role == role)
            return int(i);
    return -1;
}

bool HasPartyRole(const TInvoicePartyList& parties, TPartyRole role) { return IndexOfPartyRole(parties, role) != -1; }

double AdditionalBuyersShareTotal(const TInvoicePartyList& parties)
{
    double total = 0;
    // The role is tested as well as the flag, so the sum is right for a list that has not been
    // normalised. Shares of 30 and 25 give 55; a list without any gives 0.
    for (const TInvoiceParty& p : parties)
        if (p.HasShare && p.Role == rlAdditionalBuyer)
            total += p.Share;
    return total;
}

int BuyerJstMark(const TInvoiceParties& parties) { return HasPartyRole(parties.ThirdParties, rlJstRecipient) ? 1 : 2; }

int BuyerVatGroupMark(const TInvoiceParties& parties)
{
    return HasPartyRole(parties.ThirdParties, rlVatGroupRecipient) ? 1 : 2;
}

TInvoiceParty PartyFromContractor(const TContractor& contractor, TPartyRole role)
{
    // Normalised first, so that the test for an e-mail or phone below does not create a contact
    // block out of spaces.
    const TContractor c = contractor.Normalized();
    TInvoiceParty p;
    p.ContractorId = c.Id;
    p.Eori = c.Eori;
    p.TaxIdType = c.TaxIdType;
    p.TaxIdCountry = c.TaxIdCountry;
    p.TaxId = c.TaxId;
    p.Name = c.Name;
    p.Address = c.Address;
    p.HasCorrespondenceAddress = c.HasCorrespondenceAddress;
    p.CorrespondenceAddress = c.CorrespondenceAddress;
    p.CustomerNo = c.CustomerNo;
    if (!c.Email.isEmpty() || !c.Phone.isEmpty())
        p.Contacts.append({c.Email, c.Phone});
    p.Role = role;
    return p;
}

TInvoiceParty PartyFromParentSummary(const TContractorParent& parent, TPartyRole role)
{
    // A summary carries no EORI, correspondence address, contacts or customer number, so these
    // keep their defaults in the party.
    TInvoiceParty p;
    p.ContractorId = parent.Id;
    p.TaxIdType = parent.TaxIdType;
    p.TaxIdCountry = parent.TaxIdCountry;
    p.TaxId = parent.TaxId;
    p.Name = parent.Name;
    p.Address = parent.Address;
    p.Role = role;
    return p.Normalized();
}

TInvoiceParty PartyFromParent(const TContractorParent& parent, TPartyRole role, const TPartyContractorLookup& lookup)
{
    // An empty std::function tests false, so calling without a lookup is allowed and goes straight
    // to the summary. The same fallback serves an id that the lookup does not find.
    if (lookup && parent.IsAssigned()) {
        TContractor found;
        if (lookup(parent.Id, found))
            return PartyFromContractor(found, role);
    }
    return PartyFromParentSummary(parent, role);
}

TInvoiceParties InvoicePartiesFromContractor(const TContractor& contractor, const TPartyContractorLookup& lookup)
{
    const TContractor c = contractor.Normalized();
    TInvoiceParties result;
    // With a parent the roles turn round: the parent becomes the buyer and the contractor the
    // first third party, ahead of its links. A contractor with a parent and two assigned links
    // thus gives three third parties. The buyer's rlOther is only a filler, as Podmiot2 writes no
    // role.
    if (c.HasParent()) {
        result.Buyer = PartyFromParent(c.Parent, rlOther, lookup);
        result.ThirdParties.append(PartyFromContractor(c, ContractorRelationRole(c.Relation).value_or(rlOther)));
    } else {
        result.Buyer = PartyFromContractor(c, rlOther);
    }
    for (const TContractorLink& link : c.Links) {
        if (!link.Related.IsAssigned())
            continue;
        // PartyFromParent sets just the role, so the description and the share have to be copied
        // from the link afterwards. Normalising at the end clears them again where the role does
        // not use them.
        TInvoiceParty p = PartyFromParent(link.Related, link.Role, lookup);
        p.OtherRoleDescription = link.OtherRoleDescription;
        p.HasShare = link.HasShare;
        p.Share = link.Share;
        result.ThirdParties.append(p);
    }
    return result.Normalized();
}

TContractor ContractorFromParty(const TInvoiceParty& party)
{
    const TInvoiceParty p = party.Normalized();
    TContractor c;
    // Comes before the assignments, which then replace the defaults of a new contractor.
    c.InitNew();
    c.Name = p.Name;
    c.ShortName = p.Name.left(100);
    c.TaxIdType = p.TaxIdType;
    c.TaxIdCountry = p.TaxIdCountry;
    c.TaxId = p.TaxId;
    c.Eori = p.Eori;
    // An empty address leaves the one set by InitNew in place.
    if (!p.Address.IsEmpty())
        c.Address = p.Address;
    c.HasCorrespondenceAddress = p.HasCorrespondenceAddress;
    if (p.HasCorrespondenceAddress)
        c.CorrespondenceAddress = p.CorrespondenceAddress;
    if (!p.Contacts.isEmpty()) {
        // A contractor has a single e-mail and phone, so further contact blocks are lost.
        // Normalising has dropped empty blocks, so the first one holds something.
        c.Email = p.Contacts.first().Email;
        c.Phone = p.Contacts.first().Phone;
    }
    c.Source = csKsef;
    return c.Normalized();
}

QString ValidateInvoiceParty(const TInvoiceParty& p, const QString& label)
{
    // Expects a normalised party, as the lengths and formats are checked on the texts as they
    // stand. The first failure ends the check, so the order here decides which message the user
    // sees.
    if (p.BuyerKey.size() > 32)
        return Format("%s: IDNabywcy może mieć najwyżej %d znaków.", label, 32);
    if (p.Name.size() > 512)
        return Format("%s: nazwa może mieć najwyżej %d znaków.", label, 512);
    if (!p.Eori.isEmpty() && !IsValidEori(p.Eori))
        return Format("%s: numer EORI jest niepoprawny.", label);
    switch (p.TaxIdType) {
    case tiNip:
        if (!IsValidNip(p.TaxId))
            return Format("%s: NIP %s jest niepoprawny.", label, FormatTaxIdWithDashes(p.TaxId));
        break;
    case tiEuVat:
        if (!IsViesCountry(p.TaxIdCountry) || !IsValidEuVatNumber(p.TaxId))
            return Format("%s: numer VAT UE jest niepoprawny.", label);
        break;
    case tiOther:
        if (p.TaxId.isEmpty())
            return Format("%s: podaj numer identyfikacji podatkowej.", label);
        break;
    case tiInternal:
        if (!IsValidInternalId(p.TaxId))
            return Format("%s: identyfikator wewnętrzny ma postać NIP-12345.", label);
        break;
    case tiNone: break;
    }
    // Both addresses pass the same test; a correspondence address that is switched off was emptied
    // by normalising and passes.
    for (const TContractorAddress* a : {&p.Address, &p.CorrespondenceAddress})
        if (a->Line1.size() > 512 || a->Line2.size() > 512)
            return Format("%s: linia adresu może mieć najwyżej %d znaków.", label, 512);
    if (p.Contacts.size() > 3)
        return Format("%s: najwyżej %d bloki danych kontaktowych.", label, 3);
    for (const TPartyContact& c : p.Contacts)
        if (!c.Email.isEmpty() && !IsValidEmail(c.Email))
            return Format("%s: adres e-mail %s jest niepoprawny.", label, c.Email);
    for (const TPartyContact& c : p.Contacts)
        if (c.Phone.size() > 16)
            return Format("%s: telefon może mieć najwyżej %d znaków.", label, 16);
    if (p.CustomerNo.size() > 256)
        return Format("%s: numer klienta może mieć najwyżej %d znaków.", label, 256);
    return {};
}

bool ValidateInvoiceParties(const TInvoiceParties& parties, QString& message)
{
    message.clear();
    const TInvoiceParties n = parties.Normalized();
    // Sets the message and gives false in one step, so each check below can leave with a single
    // return.
    const auto fail = [&message](const QString& text) {
        message = text;
        return false;
    };
    if (n.Buyer.Name.isEmpty())
        return fail(QStringLiteral("Nabywca: podaj nazwę."));
    if (n.Buyer.TaxIdType == tiInternal)
        return fail(QStringLiteral("Nabywca: identyfikator wewnętrzny (IDWew) jest dopuszczalny tylko w Podmiot3 - "
                                   "nabywcą musi być kontrahent nadrzędny."));
    QString text = ValidateInvoiceParty(n.Buyer, QStringLiteral("Nabywca"));
    if (!text.isEmpty())
        return fail(text);
    if (n.ThirdParties.size() > kMaxThirdParties)
        return fail(Format("Faktura może mieć najwyżej %d podmiotów trzecich (jest %d).", kMaxThirdParties,
                           int(n.ThirdParties.size())));
    // Numbers in the labels start at 1 and count after normalising, which keeps each third party
    // in its place.
    for (qsizetype i = 0; i < n.ThirdParties.size(); ++i) {
        const TInvoiceParty& p = n.ThirdParties[i];
        const QString label = Format("Podmiot trzeci nr %d (%s)", int(i) + 1, p.RoleCaption());
        text = ValidateInvoiceParty(p, label);
        if (!text.isEmpty())
            return fail(text);
        if (p.Role == rlOther && p.OtherRoleDescription.isEmpty())
            return fail(label + QStringLiteral(": opisz rolę podmiotu (OpisRoli)."));
        if (p.OtherRoleDescription.size() > 256)
            return fail(Format("%s: opis roli może mieć najwyżej %d znaków.", label, 256));
        if (p.HasShare && (p.Share < 0 || p.Share > 100))
            return fail(label + QStringLiteral(": udział musi mieścić się w zakresie 0-100%."));
        if (PartyRoleNeedsTaxId(p.Role) && p.TaxIdType != tiNip && p.TaxIdType != tiInternal)
            return fail(label + QStringLiteral(": rola wymaga identyfikatora NIP lub IDWew."));
    }
    // Each share may be within 0-100 while the sum is not: 60 and 50 pass the loop and fail here
    // with 110. Exactly 100 is accepted.
    const double total = AdditionalBuyersShareTotal(n.ThirdParties);
    if (total > 100)
        return fail(Format("Suma udziałów dodatkowych nabywców (%s%%) przekracza 100%%.", ShareText(total)));
    return true;
}

QString InvoicePartiesXml(const TInvoiceParties& parties)
{
    const TInvoiceParties n = parties.Normalized();
    TPartyXmlWriter w;

    const TInvoiceParty& b = n.Buyer;
    // The order of the elements matters and differs between the two parts: IDNabywcy stands near
    // the end of Podmiot2 but opens Podmiot3.
    w.Open(0, "Podmiot2");
    w.ElementIfSet(1, "NrEORI", b.Eori);
    WriteIdentification(w, 1, b, false);
    WriteAddressesAndContacts(w, 1, b);
    w.ElementIfSet(1, "NrKlienta", b.CustomerNo);
    w.ElementIfSet(1, "IDNabywcy", b.BuyerKey);
    // Both marks are worked out from the third parties, so they agree with the Podmiot3 elements
    // that follow.
    w.Element(1, "JST", QString::number(BuyerJstMark(n)));
    w.Element(1, "GV", QString::number(BuyerVatGroupMark(n)));
    w.Close(0, "Podmiot2");

    for (const TInvoiceParty& p : n.ThirdParties) {
        w.Open(0, "Podmiot3");
        w.ElementIfSet(1, "IDNabywcy", p.BuyerKey);
        w.ElementIfSet(1, "NrEORI", p.Eori);
        WriteIdentification(w, 1, p, true);
        WriteAddressesAndContacts(w, 1, p);
        // A role is written either as a code or, for rlOther, as RolaInna with its description,
        // never as both.
        if (p.Role != rlOther) {
            w.Element(1, "Rola", QString::number(PartyRoleCode(p.Role)));
        } else {
            w.Element(1, "RolaInna", QStringLiteral("1"));
            w.Element(1, "OpisRoli", p.OtherRoleDescription);
        }
        if (p.HasShare)
            w.Element(1, "Udzial", ShareXmlText(p.Share));
        w.ElementIfSet(1, "NrKlienta", p.CustomerNo);
        w.Close(0, "Podmiot3");
    }
    return w.Text();
}

QString ContractorPartiesPreviewXml(const TContractor& contractor)
{
    // No lookup is passed, so the parent and linked contractors come from their summaries and the
    // preview lacks their EORI and contacts.
    return InvoicePartiesXml(InvoicePartiesFromContractor(contractor));
}

} // namespace vendaro
