#pragma once
#include "masterdata/company/Contractor.h"

#include <QList>
#include <QString>
#include <functional>

namespace vendaro {

// A buyer or third party copied into a document (sales invoice, pro forma,
// purchase, KSeF document, e-invoice): a frozen set of identification, address
// and contact data that no longer follows later changes of the contractor. The
// seller is the company itself. Plain functions on values; none raises.

// One contact block (FA(3) DaneKontaktowe).
struct TPartyContact {
    QString Email;
    QString Phone;

    // Both empty once white space is removed.
    bool IsEmpty() const;
};

using TPartyContacts = QList<TPartyContact>;

struct TInvoiceParty {
    int ContractorId = 0;             // 0: entered on the document only
    QString BuyerKey;                 // FA(3) IDNabywcy, at most 32 characters
    QString Eori;
    TTaxIdType TaxIdType = tiNip;
    QString TaxIdCountry;             // KodUE of an EU VAT number, KodKraju of another
    QString TaxId;
    QString Name;
    TContractorAddress Address;
    bool HasCorrespondenceAddress = false;
    TContractorAddress CorrespondenceAddress;
    TPartyContacts Contacts;          // at most 3, none empty
    TPartyRole Role = rlOther;        // third parties only; rlOther writes RolaInna
    QString OtherRoleDescription;     // only with rlOther
    bool HasShare = false;            // only with rlAdditionalBuyer
    double Share = 0;                 // percent, six decimals
    QString CustomerNo;               // FA(3) NrKlienta

    TInvoiceParty Normalized() const;
    // The role caption as a link shows it ("Inna: ...", ", udział ...%").
    QString RoleCaption() const;
};

using TInvoicePartyList = QList<TInvoiceParty>;

// The buyer (Podmiot2) and the third parties (Podmiot3) of one document.
struct TInvoiceParties {
    TInvoiceParty Buyer;
    TInvoicePartyList ThirdParties;   // in document order, at most 100

    TInvoiceParties Normalized() const;
};

// Gives the full contractor of an id; false when there is none.
using TPartyContractorLookup = std::function<bool(int id, TContractor& contractor)>;

int PartyContactCount(const TPartyContacts& contacts);
int AddPartyContact(TPartyContacts& contacts, const TPartyContact& contact);
int InvoicePartyCount(const TInvoicePartyList& parties);
int AddInvoiceParty(TInvoicePartyList& parties, const TInvoiceParty& party);
// The first party with that role; -1 when none.
int IndexOfPartyRole(const TInvoicePartyList& parties, TPartyRole role);
bool HasPartyRole(const TInvoicePartyList& parties, TPartyRole role);
double AdditionalBuyersShareTotal(const TInvoicePartyList& parties);
// The buyer's FA(3) marks: 1 when a third party is a JST unit (VAT-group member), else 2.
int BuyerJstMark(const TInvoiceParties& parties);
int BuyerVatGroupMark(const TInvoiceParties& parties);

TInvoiceParty PartyFromContractor(const TContractor& contractor, TPartyRole role);
TInvoiceParty PartyFromParentSummary(const TContractorParent& parent, TPartyRole role);
// The looked-up contractor when the lookup finds it, else the summary.
TInvoiceParty PartyFromParent(const TContractorParent& parent, TPartyRole role, const TPartyContractorLookup& lookup);
// The parties of a new document for this contractor: the parent as buyer and
// the contractor as recipient when it has a parent, then its links.
TInvoiceParties InvoicePartiesFromContractor(const TContractor& contractor, const TPartyContractorLookup& lookup = {});
// A new contractor (id 0, source KSeF) from a party of a received document.
TContractor ContractorFromParty(const TInvoiceParty& party);

// The first failure text of one party (texts begin with `label`); empty when valid.
QString ValidateInvoiceParty(const TInvoiceParty& party, const QString& label);
bool ValidateInvoiceParties(const TInvoiceParties& parties, QString& message);

// The Podmiot2 element and one Podmiot3 per third party, indented by two
// spaces per level, lines ending CR LF, no line break after the last tag.
QString InvoicePartiesXml(const TInvoiceParties& parties);
QString ContractorPartiesPreviewXml(const TContractor& contractor);

} // namespace vendaro
