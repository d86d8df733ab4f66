/*
 * Declares the records a sales invoice is made of, together with the lookups, totals and list
 * edits that work on them. TInvoice holds its child lists by value, so copying an invoice carries
 * its lines, parties and KSeF data along. Received payments and numbering series stand apart: a
 * payment names its invoice by id, and an invoice names its series by id. NewInvoice gives a draft
 * to fill, and amounts per VAT category are gathered into a summary with Accumulate and then Sort.
 * Fields start as zero ids, empty texts and invalid dates, so readers must expect those values.
 */
#pragma once
// A sales invoice as the program exchanges it: the header record, its fourteen
// child arrays, its KSeF send state, the numbering series and the received
// payments. Plain values: the repository, calculator and validator work on them.
#include "base/Money.h"
#include "masterdata/contractors/InvoiceParty.h"
#include "sales/invoices/InvoiceTypes.h"

#include <QDateTime>
#include <QList>

namespace vendaro {

// An invoice rule is broken.
VENDARO_EXCEPTION(EInvoiceError, Exception);
// The invoice was changed by another user since it was read.
VENDARO_EXCEPTION(EInvoiceConflict, EInvoiceError);

// Order matters: the code of a period is its position plus 1, and NumberingPeriodFromCode casts
// back on that basis. A fifth period would need the upper bound there and the switch in
// NumberingPeriodName extended.
enum TNumberingPeriod : unsigned char { npMonthly, npYearly, npContinuous, npDaily };

// One row, used for both Lines and OrderLines. Quantity and prices are double while values are
// Money, and nothing in the record keeps them in step: changing Quantity leaves NetValue as it
// was.
struct TInvoiceLine {
    int Id = 0;
    int LineNo = 0;
    // Lines of both settings share one list; LinesByBeforeFlag separates them.
    bool Before = false;
    int CorrectedLineId = 0;
    QString UuId;
    QDate SaleDate;
    QString Name;
    QString Index;
    QString Gtin;
    QString Pkwiu;
    QString Cn;
    QString Pkob;
    QString UnitName;
    double Quantity = 0;
    double NetPrice = 0;
    double GrossPrice = 0;
    double Discount = 0;
    Money NetValue;
    Money GrossValue;
    Money VatAmount;
    QString VatRate;
    // 0 means no OSS rate; any other value makes SummaryCategory pass the line on as an OSS one.
    double OssRate = 0;
    bool Annex15 = false;
    Money ExciseAmount;
    QString Gtu;
    QString ProcedureCode;
    double ExchangeRate = 0;
    int ProductId = 0;

    // The caller supplies margin, since the margin procedure is held on the invoice and not on the
    // line.
    TVatSummaryCategory SummaryCategory(bool margin) const;
};

// VatPln is a sum of its own, not derived from Vat: Accumulate adds both as given, so any
// conversion is done before the call.
struct TInvoiceSummaryItem {
    TVatSummaryCategory Category = vsc1;
    Money Net;
    Money Vat;
    Money VatPln;
};

using TInvoiceSummaryArray = QList<TInvoiceSummaryItem>;

// Operations on a summary array: one item per category, in category order.
struct TInvoiceSummaryArrayHelper {
    // Gives the first match, or -1 when the category has no item yet.
    static int IndexOfCategory(const TInvoiceSummaryArray& items, TVatSummaryCategory category);
    static void Accumulate(TInvoiceSummaryArray& items, TVatSummaryCategory category, Money net, Money vat, Money vatPln);
    static Money NetTotal(const TInvoiceSummaryArray& items);
    static Money VatTotal(const TInvoiceSummaryArray& items);
    static Money VatPlnTotal(const TInvoiceSummaryArray& items);
    static void Sort(TInvoiceSummaryArray& items);
};

// Ties a party to the kind it has on the invoice. MakePartyEntry leaves the last three fields at
// their defaults, so they are to be filled in after it, and again after SetParty, which replaces
// the whole entry.
struct TInvoicePartyEntry {
    TInvoicePartyKind Kind = ipkSeller;
    TInvoiceParty Party;
    QString TaxpayerPrefix;
    int TaxpayerStatus = 0;
    int AuthorizedRole = 0;
};

struct TInvoiceCorrectedRef {
    int InvoiceId = 0;
    QString Number;
    QDate IssueDate;
    QString KsefNumber;
};

struct TInvoiceAdvanceRef {
    int InvoiceId = 0;
    QString Number;
    QString KsefNumber;
};

struct TInvoiceAdvancePayment {
    QDate PaymentDate;
    Money Amount;
    double ExchangeRate = 0;
};

struct TInvoiceDocumentRef {
    TInvoiceDocumentKind Kind = idkDeliveryNote;
    QString Number;
    QDate DocumentDate;
};

struct TInvoiceDescription {
    int LineNo = 0;
    QString Key;
    QString Value;
};

struct TInvoiceSettlementItem {
    TSettlementEntryKind Kind = sekCharge;
    Money Amount;
    QString Reason;
};

struct TInvoicePaymentTerm {
    QDate DueDate;
    int Quantity = 0;
    QString UnitName;
    QString StartEvent;
};

// A payment held inside the invoice, with no id of its own, unlike TInvoiceReceivedPayment.
struct TInvoicePayment {
    Money Amount;
    QDate PaymentDate;
    TPaymentForm Form = pfNone;
    QString OtherDescription;
};

struct TInvoiceBankAccount {
    // True keeps the account from being picked as the main one, even when it comes first in the
    // list.
    bool Factor = false;
    QString Number;
    QString Swift;
    int OwnBankType = 0;
    QString BankName;
    QString Description;
};

struct TInvoiceNewVehicle {
    int LineNo = 0;
    QDate ApprovalDate;
    int Kind = 0; // 1 land vehicle, 2 vessel, 3 aircraft
    QString MileageOrHours;
    QString Make;
    QString Model;
    QString Color;
    QString RegistrationNo;
    QString ProductionYear;
    QString Vin;
    QString BodyNo;
    QString ChassisNo;
    QString FrameNo;
    QString VehicleType;
    QString HullNo;
    QString SerialNo;
};

// When Exists is false there is no KSeF record and the other fields may be bare defaults: State
// then reads kisPending although nothing was sent. Test Exists before relying on them, as
// IsOfflinePending and EffectiveKsefNumber do.
struct TInvoiceKsefInfo {
    bool Exists = false;
    QString EnvironmentCode;
    TKsefInvoiceState State = kisPending;
    QString KsefNumber;
    QDateTime AcceptedAt;
    QString FileHash;
    bool Offline = false;
    QString OfflineQrUrl;
    QDate SendDeadline;
    TKsefOfflineReason OfflineReason = korOffline24;
    QDate OfflineEndDate;
    bool OutsideKsef = false;

    // True for an existing offline record until it is accepted; every state other than kisAccepted
    // counts as pending.
    bool IsOfflinePending() const;
};

using TInvoiceLines = QList<TInvoiceLine>;
using TInvoicePartyEntries = QList<TInvoicePartyEntry>;
using TInvoiceSettlementItems = QList<TInvoiceSettlementItem>;
using TInvoicePayments = QList<TInvoicePayment>;
using TInvoiceBankAccounts = QList<TInvoiceBankAccount>;

struct TInvoice {
    int Id = 0;
    int CompanyId = 0;
    TInvoiceKind Kind = ikVat;
    TInvoiceState State = isDraft;
    int SeriesId = 0;
    QString Number;
    int NumberInSeries = 0;
    int ContractorId = 0;
    QDate IssueDate;
    QString IssuePlace;
    QDate SaleDate;
    QDate PeriodFrom;
    QDate PeriodTo;
    // Empty by default, which IsForeignCurrency treats as not foreign; NewInvoice fills in PLN.
    QString CurrencyCode;
    double ExchangeRate = 0;
    QDate ExchangeRateDate;
    QString ExchangeTableNo;
    TInvoiceCalculation Calculation = icNet;
    Money TotalNet;
    Money TotalVat;
    Money TotalGross;
    Money TotalVatPln;
    Money AmountDue;
    bool CashMethod = false;
    bool SelfBilling = false;
    bool ReverseCharge = false;
    bool SplitPayment = false;
    TExemptionBasis Exemption = ebNone;
    QString ExemptionText;
    bool NewVehiclesFlag = false;
    bool Art42Section5 = false;
    bool TriangularProcedure = false;
    TMarginProcedure Margin = mpNone;
    QString CorrectionReason;
    TCorrectionType CorrectionType = ctNone;
    QString CorrectionPeriod;
    QString CorrectedNumber;
    Money AmountBeforeCorrection;
    double RateBeforeCorrection = 0;
    Money OrderValue;
    bool ReceiptInvoice = false;
    bool RelatedParties = false;
    bool ExciseRefund = false;
    QString DeliveryTerms;
    double ContractRate = 0;
    QString ContractCurrency;
    bool Intermediary = false;
    TPaymentStatus PaymentStatus = psUnpaid;
    QDate PaymentDate;
    TPaymentForm PaymentForm = pfNone;
    QString OtherPaymentDescription;
    QString DiscountTerms;
    QString DiscountAmount;
    QString PaymentLink;
    QString Ipksef;
    Money ToPay;
    Money ToSettle;
    QString Footer;
    QString Footer2;
    QString RegistryFullName;
    QString Krs;
    QString Regon;
    QString Bdo;
    QString Notes;
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;
    QString IssuedBy;
    QDateTime IssuedAt;
    int Version = 0;
    bool External = false;
    QString ExternalKsefNumber;
    bool ExternalFromKsef = false;
    TInvoiceLines Lines;
    TInvoiceLines OrderLines;
    TInvoiceSummaryArray Summary;
    // Can hold several entries of one kind. Lookups of a single party take the first, so the order
    // of entries matters.
    TInvoicePartyEntries Parties;
    QList<TInvoiceCorrectedRef> Corrected;
    QList<TInvoiceAdvanceRef> Advances;
    QList<TInvoiceAdvancePayment> AdvancePayments;
    QList<TInvoiceDocumentRef> Documents;
    QList<TInvoiceDescription> Descriptions;
    TInvoiceSettlementItems Settlements;
    QList<TInvoicePaymentTerm> PaymentTerms;
    TInvoicePayments Payments;
    TInvoiceBankAccounts BankAccounts;
    QList<TInvoiceNewVehicle> NewVehicles;
    TInvoiceKsefInfo Ksef;

    // An accepted KSeF record wins over the external number, which is trimmed and used only when
    // External is set. With neither the result is empty, even if Ksef holds a number under another
    // state.
    QString EffectiveKsefNumber() const;
    // Letter case is ignored: "pln" is not foreign, "EUR" is.
    bool IsForeignCurrency() const;
    QDate RateReferenceDate() const;
    bool HasParty(TInvoicePartyKind kind) const;
    // Returns a copy, so edits to it reach the invoice only through SetParty. A missing party
    // comes back as a default record; HasParty tells it from a blank one.
    TInvoiceParty PartyOf(TInvoicePartyKind kind) const;
    void SetParty(TInvoicePartyKind kind, const TInvoiceParty& party);
    // Combines the first buyer with the third parties; other kinds, such as the seller, are left
    // out. Without a buyer, Buyer is a default record.
    TInvoiceParties BuyerParties() const;
};

// Kept outside TInvoice and linked to it by InvoiceId, so a caller needs this list as well as the
// invoice to know what was received.
struct TInvoiceReceivedPayment {
    int Id = 0;
    int InvoiceId = 0;
    QDate PaymentDate;
    Money Amount;
    TPaymentForm Form = pfNone;
    QString Description;
    double ExchangeRate = 0;
    bool AtIssue = false;
    QString CreatedBy;
    QDateTime CreatedAt;
};

using TInvoiceReceivedPayments = QList<TInvoiceReceivedPayment>;

// Kind is the main kind the series numbers, though AcceptsKind admits related ones. Active and
// IsDefault play no part in that answer, so a caller choosing a series tests them itself.
struct TInvoiceSeries {
    int Id = 0;
    int CompanyId = 0;
    TInvoiceKind Kind = ikVat;
    QString Symbol;
    QString Name;
    QString Pattern;
    TNumberingPeriod Period = npMonthly;
    bool IsDefault = false;
    bool Active = true;

    bool AcceptsKind(TInvoiceKind invoiceKind) const;
    QString DisplayText() const;
};

using TInvoiceSeriesArray = QList<TInvoiceSeries>;

// npMonthly gives 1, npYearly 2, npContinuous 3 and npDaily 4.
int NumberingPeriodCode(TNumberingPeriod period);
// Polish display name; empty for a value outside the enum.
QString NumberingPeriodName(TNumberingPeriod period);
// Raises EInvoiceError for a code outside 1..4.
TNumberingPeriod NumberingPeriodFromCode(int code);

TInvoice NewInvoice(int companyId, TInvoiceKind kind, const QDate& issueDate);
// A copy made into a new document keeps nobody's names, times or version.
void ClearInvoiceStamps(TInvoice& invoice);
TInvoicePartyEntry MakePartyEntry(TInvoicePartyKind kind, const TInvoiceParty& party);
// Gives the first entry of the kind, or -1 when there is none.
int IndexOfPartyKind(const TInvoicePartyEntries& entries, TInvoicePartyKind kind);
TInvoicePartyEntries PartiesOfKind(const TInvoicePartyEntries& entries, TInvoicePartyKind kind);
TInvoiceLines LinesByBeforeFlag(const TInvoiceLines& lines, bool before);
int MainBankAccountIndex(const TInvoiceBankAccounts& accounts);
bool HasMainBankAccount(const TInvoiceBankAccounts& accounts);
// Sums one kind at a time, so charges and the other entries are never mixed; a balance takes one
// call per kind.
Money SettlementTotal(const TInvoiceSettlementItems& items, TSettlementEntryKind kind);
Money PaymentsTotal(const TInvoicePayments& payments);
// Adds the amounts as they stand, without applying ExchangeRate or checking that the payments
// belong to the same invoice.
Money ReceivedPaymentsTotal(const TInvoiceReceivedPayments& payments);
// Gives -1 when no series has the id.
int IndexOfSeriesId(const TInvoiceSeriesArray& series, int id);

// Counts and appends of the child arrays; deletes raise ERangeError out of range.
int InvoiceLineCount(const TInvoiceLines& a);
// Each Add function returns the zero-based position of the new element, which holds until an
// earlier element is deleted.
int AddInvoiceLine(TInvoiceLines& a, const TInvoiceLine& v);
void DeleteInvoiceLine(TInvoiceLines& a, int index);
int AddSummaryItem(TInvoiceSummaryArray& a, const TInvoiceSummaryItem& v);
void DeleteSummaryItem(TInvoiceSummaryArray& a, int index);
int PartyEntryCount(const TInvoicePartyEntries& a);
int AddPartyEntry(TInvoicePartyEntries& a, const TInvoicePartyEntry& v);
void DeletePartyEntry(TInvoicePartyEntries& a, int index);
int ReceivedPaymentCount(const TInvoiceReceivedPayments& a);
int AddReceivedPayment(TInvoiceReceivedPayments& a, const TInvoiceReceivedPayment& v);
int CorrectedRefCount(const QList<TInvoiceCorrectedRef>& a);
int AddCorrectedRef(QList<TInvoiceCorrectedRef>& a, const TInvoiceCorrectedRef& v);
int AdvanceRefCount(const QList<TInvoiceAdvanceRef>& a);
int AddAdvanceRef(QList<TInvoiceAdvanceRef>& a, const TInvoiceAdvanceRef& v);
int AdvancePaymentCount(const QList<TInvoiceAdvancePayment>& a);
int AddAdvancePayment(QList<TInvoiceAdvancePayment>& a, const TInvoiceAdvancePayment& v);
int AddDocumentRef(QList<TInvoiceDocumentRef>& a, const TInvoiceDocumentRef& v);
int AddInvoiceDescription(QList<TInvoiceDescription>& a, const TInvoiceDescription& v);
int SettlementItemCount(const TInvoiceSettlementItems& a);
int AddSettlementItem(TInvoiceSettlementItems& a, const TInvoiceSettlementItem& v);
int PaymentTermCount(const QList<TInvoicePaymentTerm>& a);
int AddPaymentTerm(QList<TInvoicePaymentTerm>& a, const TInvoicePaymentTerm& v);
int InvoicePaymentCount(const TInvoicePayments& a);
int AddInvoicePayment(TInvoicePayments& a, const TInvoicePayment& v);
int InvoiceBankAccountCount(const TInvoiceBankAccounts& a);
int AddBankAccount(TInvoiceBankAccounts& a, const TInvoiceBankAccount& v);
int NewVehicleCount(const QList<TInvoiceNewVehicle>& a);
int AddNewVehicle(QList<TInvoiceNewVehicle>& a, const TInvoiceNewVehicle& v);
int SeriesCount(const TInvoiceSeriesArray& a);
int AddInvoiceSeries(TInvoiceSeriesArray& a, const TInvoiceSeries& v);

} // namespace vendaro
