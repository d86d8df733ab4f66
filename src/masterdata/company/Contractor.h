#pragma once
#include "base/Exceptions.h"
#include "masterdata/company/TaxIdentifiers.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace vendaro {

// The record of a contractor of the chosen company, with its addresses, bank
// accounts and links, and the coded enumerations that go with it. Every
// enumeration has its stored code, the value of a code (other codes raise
// EArgumentOutOfRangeError naming the kind of value and the code) and a caption
// (empty for a value outside the list).

// ---- enumerations ----------------------------------------------------------------------

// Kind of tax identifier; stored as the ordinal plus one.
enum TTaxIdType : int { tiNip, tiEuVat, tiOther, tiNone, tiInternal };

int TaxIdTypeCode(TTaxIdType value);
// The identifier as a record of that kind keeps it: a NIP as ten digits, another
// number with white space collapsed, none empty, an EU VAT number or internal id
// without white space and upper-case.
QString NormalizeTaxIdOfType(TTaxIdType type, const QString& taxId);
// Only EU VAT numbers and other foreign identifiers keep a country.
bool TaxIdTypeHasCountry(TTaxIdType type);
TTaxIdType TaxIdTypeOfCode(int code);
QString TaxIdTypeCaption(TTaxIdType value);

// Role of a third party on a document; the stored code is the ordinal, which
// for 1 to 11 is the role number of the FA(3) e-invoice.
enum TPartyRole : int {
    rlOther,
    rlFactor,
    rlRecipient,
    rlOriginalEntity,
    rlAdditionalBuyer,
    rlIssuer,
    rlPayer,
    rlJstIssuer,
    rlJstRecipient,
    rlVatGroupIssuer,
    rlVatGroupRecipient,
    rlEmployee,
};

int PartyRoleCode(TPartyRole value);
TPartyRole PartyRoleOfCode(int code);
QString PartyRoleCaption(TPartyRole value);
// The hint of a value outside the list is the hint of rlOther.
QString PartyRoleHint(TPartyRole value);
// Only an additional buyer may carry a share.
bool PartyRoleAllowsShare(TPartyRole value);
// A JST unit or VAT-group member as recipient must have a NIP or an internal id.
bool PartyRoleNeedsTaxId(TPartyRole value);

// Relation of a contractor to a superior contractor that is the buyer on its
// documents; the stored code is the role number the relation gives it (0, 2, 8, 10).
enum TContractorRelation : int { crNone, crRecipient, crJstUnit, crVatGroupMember };

int ContractorRelationCode(TContractorRelation value);
TContractorRelation ContractorRelationOfCode(int code);
QString ContractorRelationCaption(TContractorRelation value);
QString ContractorRelationHint(TContractorRelation value);
// The role the relation gives the contractor on a document; none for crNone.
std::optional<TPartyRole> ContractorRelationRole(TContractorRelation value);
// The buyer's JST and GV marks of an FA(3) invoice: 1 yes, 2 no.
int ContractorRelationJstMark(TContractorRelation value);
int ContractorRelationVatGroupMark(TContractorRelation value);

// Result of the last VAT status check; code = ordinal.
enum TVatStatus : int { vsNotChecked, vsActive, vsExempt, vsNotRegistered, vsNotApplicable };

int VatStatusCode(TVatStatus value);
TVatStatus VatStatusOfCode(int code);
// The caption for a check of the VAT register, or of VIES when `vies` is set.
QString ContractorVatStatusCaption(TVatStatus value, bool vies);

// Result of the white-list check of a bank account; code = ordinal.
enum TWhiteListStatus : int { wlNotChecked, wlListed, wlNotListed, wlNotApplicable };

int WhiteListStatusCode(TWhiteListStatus value);
TWhiteListStatus WhiteListStatusOfCode(int code);
QString WhiteListStatusCaption(TWhiteListStatus value);

// Default payment method; code = ordinal, equal to the FA(3) payment forms 1 to 7.
enum TPaymentMethod : int { pmNone, pmCash, pmCard, pmVoucher, pmCheque, pmCredit, pmTransfer, pmMobile };

int PaymentMethodCode(TPaymentMethod value);
TPaymentMethod PaymentMethodOfCode(int code);
QString PaymentMethodCaption(TPaymentMethod value);

// Where a contractor's data came from; stored as the ordinal plus one.
enum TContractorSource : int { csManual, csKsef, csRegistry };

int ContractorSourceCode(TContractorSource value);
TContractorSource ContractorSourceOfCode(int code);
QString ContractorSourceCaption(TContractorSource value);

// ---- records ---------------------------------------------------------------------------

struct TContractorAddress {
    QString CountryCode; // two letters; a new contractor gets PL
    QString Line1;
    QString Line2;
    QString Gln;         // global location number

    void Clear() { *this = TContractorAddress(); }
    // Both lines empty; country and GLN do not count.
    bool IsEmpty() const;
    TContractorAddress Normalized() const;
    // The collapsed lines joined with ", ".
    QString Text() const;
};

struct TContractorBankAccount {
    int Id = 0;                       // 0 for a new account
    QString AccountNumber;            // without spaces, upper-case
    QString Currency;
    QString Swift;
    QString BankName;
    QString Description;
    bool IsDefault = false;           // the default account for its currency
    TWhiteListStatus WhiteListStatus = wlNotChecked;
    QDateTime WhiteListDate;
    QString WhiteListRequestId;       // or a text beginning "Plik płaski"

    // A 26-digit NRB as 2 digits and six groups of 4; anything else in groups of 4.
    QString FormattedNumber() const;
    // Starts with PL, or is exactly 26 digits.
    bool IsDomestic() const;
};

using TContractorBankAccounts = QList<TContractorBankAccount>;

TContractorBankAccount NormalizeContractorBankAccount(const TContractorBankAccount& account);
// The first default account in that currency (letter case ignored); -1 when none.
int DefaultBankAccountIndex(const TContractorBankAccounts& accounts, const QString& currency);

// A short copy of another contractor.
struct TContractorParent {
    int Id = 0; // 0: none
    QString ShortName;
    QString Name;
    TTaxIdType TaxIdType = tiNip;
    QString TaxIdCountry;
    QString TaxId;
    TContractorAddress Address;

    void Clear() { *this = TContractorParent(); }
    bool IsAssigned() const { return Id > 0; }
    // "Name (NIP 123-456-78-90)"; the short caption starts from the short name.
    QString Caption() const;
    QString ShortCaption() const;
};

using TContractorParents = QList<TContractorParent>;

// A link to another contractor that plays a role on this contractor's documents.
struct TContractorLink {
    int Id = 0;
    TContractorParent Related;
    TPartyRole Role = rlOther;
    QString OtherRoleDescription; // only for rlOther
    bool HasShare = false;
    double Share = 0;             // a percentage, only for an additional buyer

    TContractorLink Normalized() const;
    QString Caption() const;
};

using TContractorLinks = QList<TContractorLink>;

// The first link to that contractor in that role (for rlOther, with an equal
// description); -1 when none.
int IndexOfContractorLink(const TContractorLinks& links, int relatedId, TPartyRole role, const QString& description);
// A share rounded to six decimal places, halves to even.
double RoundShare(double share);
// A share in percent as "0.######": up to six decimals, trailing zeros dropped,
// a decimal comma.
QString ShareText(double share);
// The sum of the shares of the additional buyers that have one.
double ContractorLinkSharesTotal(const TContractorLinks& links);

struct TContractor {
    int Id = 0; // 0: new
    QString ShortName;
    QString Name;
    TTaxIdType TaxIdType = tiNip;
    QString TaxIdCountry;            // EU VAT and other foreign identifiers only
    QString TaxId;                   // an EU VAT number without its prefix
    QString Eori;
    QString Regon;
    TContractorAddress Address;
    bool HasCorrespondenceAddress = false;
    TContractorAddress CorrespondenceAddress;
    QString Email;
    QString DocumentEmail;           // joined with "; "
    QString Phone;
    QString CustomerNo;              // the company's customer number at this contractor
    TContractorRelation Relation = crNone;
    TContractorParent Parent;
    TPaymentMethod PaymentMethod = pmNone;
    int PaymentDays = 0;
    TVatStatus VatStatus = vsNotChecked;
    QDateTime VatStatusDate;
    QString VatRequestId;            // or a flat-file marker beginning "Plik płaski"
    bool ViesActive = false;         // the Polish NIP is active for intra-EU trade
    QDateTime ViesDate;
    TContractorSource Source = csManual;
    bool IsActive = false;
    QString Notes;
    bool RelatedParty = false;
    QDateTime CreatedAt;
    QDateTime ModifiedAt;
    TContractorBankAccounts BankAccounts;
    TContractorLinks Links;

    // Everything cleared; then NIP kind, both countries PL, entered by hand, active.
    void InitNew();
    TContractor Normalized() const;
    QString TaxIdText() const;
    QString Caption() const;
    bool HasParent() const { return Relation != crNone && Parent.Id > 0; }
    bool IsEuVat() const { return TaxIdType == tiEuVat; }
    QString VatStatusCaption() const;
    TContractorParent AsParent() const;
};

using TContractors = QList<TContractor>;

// ---- list helpers ------------------------------------------------------------------------

int ContractorCount(const TContractors& list);
int AddContractor(TContractors& list, const TContractor& item);
int IndexOfContractor(const TContractors& list, int id);
int BankAccountCount(const TContractorBankAccounts& list);
int AddContractorBankAccount(TContractorBankAccounts& list, const TContractorBankAccount& item);
int AddContractorParent(TContractorParents& list, const TContractorParent& item);
int IndexOfContractorParent(const TContractorParents& list, int id);
int ContractorLinkCount(const TContractorLinks& list);
int AddContractorLink(TContractorLinks& list, const TContractorLink& item);

} // namespace vendaro
