#pragma once
// A purchase invoice received from a supplier, as plain records: the header,
// its amounts by VAT rate, its lines with their parts, its payments and
// attachments, the coded enumerations, and the rules that work on one invoice
// (normalisation and line editing, VAT periods and JPK amounts, costs).
#include "base/Exceptions.h"
#include "base/Money.h"
#include "masterdata/taxsettings/JpkTypes.h"
#include "sales/invoices/InvoiceTypes.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>

namespace vendaro {

struct TContractor;

VENDARO_EXCEPTION(EPurchaseError, Exception);

// ---- enumerations ---------------------------------------------------------------------

enum TPurchaseState : unsigned char { pstToCheck, pstApproved };

// The KPiR cost column; stored as the column number of the layout used before
// 2024, shown with the current one (stored + 2).
enum TPurchaseCostKind : unsigned char { pckNotCost, pckGoods, pckIncidental, pckSalaries, pckOther, pckResearch };
inline constexpr int PurchaseCostKindCount = int(pckResearch) + 1;

enum TPurchaseTransaction : unsigned char {
    ptrDomestic,
    ptrIntraEuGoods,
    ptrServicesImport,
    ptrServicesImportEu,
    ptrBuyerLiable,
    ptrGoodsImport33a,
    ptrGoodsImport,
};

enum TPurchaseLineUse : unsigned char {
    pluGoods, pluFixedAsset, pluIntangible, pluShipping, pluInsurance, pluCost, pluNotCost
};

enum TPurchaseLinePartKind : unsigned char {
    plpCapital, plpInterest, plpFee, plpOc, plpAc, plpGap, plpNnw, plpAssistance, plpGlass, plpOtherInsurance,
    plpGreenCard,
};

// ---- records -------------------------------------------------------------------------------

// A part of a line: a lease instalment's capital or interest, an insurance policy by kind.
struct TPurchaseLinePart {
    TPurchaseLinePartKind Kind = plpCapital;
    Money Net;          // invoice currency
    Money InsuredValue; // AC and GAP only; 0 when not given

    // The insured value is kept only for AC and GAP.
    static TPurchaseLinePart Make(TPurchaseLinePartKind kind, Money net, Money insuredValue = {});
    bool operator==(const TPurchaseLinePart&) const = default;
};
using TPurchaseLineParts = QList<TPurchaseLinePart>;

// One amount of the invoice per VAT rate and fixed-asset flag.
struct TPurchaseAmount {
    int Id = 0;
    QString Rate; // "23", "8", "zw", "np I" ...
    Money Net;    // invoice currency
    Money Vat;    // invoice currency
    Money VatPln;
    bool FixedAsset = false; // K_40/K_41 instead of K_42/K_43

    bool HasPositiveRate() const;
    bool operator==(const TPurchaseAmount&) const = default;
};
using TPurchaseAmounts = QList<TPurchaseAmount>;

struct TPurchaseLine {
    int Id = 0;
    int Position = 0;   // 1-based; 0 = not numbered yet
    int SourceLine = 0; // line number of the source e-invoice
    QString Name;
    QString ProductCode;
    QString UnitName;
    double Quantity = 0;
    double UnitNetPrice = 0;
    Money Net; // invoice currency
    QString Rate;
    Money Vat; // invoice currency
    Money VatPln;
    TPurchaseLineUse Use = pluGoods;
    TPurchaseCostKind CostKind = pckNotCost;
    bool Capitalize = false; // shipping or insurance added to the assets' value
    int AssetPosition = 0;   // Position of that asset line; 0 = every asset line
    int FixedAssetId = 0;
    bool FromAmounts = false; // generated from the amounts; never stored
    bool OwnSettlement = false;
    int VatDeductionPercent = 0; // 100, 50, 0; with VatProportion the proportion 0..100
    int VehicleId = 0;
    bool VatProportion = false;
    int ProjectId = 0; // -1 none even when the invoice has one, 0 the invoice's, > 0 this one
    int ProductId = 0;
    TPurchaseLineParts Parts;
    QString AccountNumber;

    bool AddsToAssetValue() const;
    bool HasPositiveRate() const;
    bool operator==(const TPurchaseLine&) const = default;
};
using TPurchaseLines = QList<TPurchaseLine>;

struct TPurchasePayment {
    int Id = 0;
    int PurchaseId = 0;
    QDate PaymentDate;
    Money Amount; // signed: a negative amount is a refund
    TPaymentForm PaymentForm = pfNone;
    QString Notes;
    QString CreatedBy;
    QDateTime CreatedAt;

    bool operator==(const TPurchasePayment&) const = default;
};
using TPurchasePayments = QList<TPurchasePayment>;

// A file attached to a purchase, without its contents.
struct TPurchaseAttachment {
    int Id = 0;
    int PurchaseId = 0;
    QString FileName; // without its folder, at most 260 characters
    QString Description;
    qint64 Size = 0; // bytes
    QString CreatedBy;
    QDateTime CreatedAt;

    bool operator==(const TPurchaseAttachment&) const = default;
};
using TPurchaseAttachments = QList<TPurchaseAttachment>;

// The company's VAT settings that the period rules need.
struct TPurchaseVatRules {
    bool Quarterly = false;
    bool CashMethod = false;
    QDate FirstPaymentDate; // null when unpaid
};

// A VAT period; compared as the first day of its month.
struct TPurchaseVatPeriod {
    int Year = 0;
    int Month = 0;

    QDate FirstDay() const { return QDate(Year, Month, 1); }
    bool operator==(const TPurchaseVatPeriod&) const = default;
};

// The first days of the earliest and the latest allowed deduction period.
struct TPurchaseDeductionWindow {
    QDate Earliest;
    QDate Latest;
};

struct TPurchaseTotalsPln {
    Money Net;
    Money Vat;
    Money Gross;
};

using TPurchaseCostsByKind = std::array<Money, PurchaseCostKindCount>;

struct TPurchaseInvoice {
    int Id = 0;
    int CompanyId = 0;
    TPurchaseState State = pstToCheck;
    bool Rejected = false;
    QString RejectReason;
    bool PreviousProgram = false;
    TInvoiceKind Kind = ikVat;
    QString Number;
    QString CorrectedNumber;
    int ContractorId = 0;
    QString SupplierName;
    QString SupplierCountry;
    QString SupplierTaxId;
    QDate IssueDate;
    QDate PurchaseDate; // null when it is the issue date
    QDate ReceiptDate;
    TJpkKsefMarker KsefMarker = jkmKsefNumber;
    QString KsefNumber;
    TJpkPurchaseDocument Document = jpdNone;
    bool Import = false;
    TPurchaseTransaction Transaction = ptrDomestic;
    bool SplitPayment = false;
    QString CurrencyCode;
    double ExchangeRate = 0; // PLN per unit; 0 when not set
    QDate ExchangeRateDate;
    Money TotalNet;
    Money TotalVat;
    Money TotalGross;
    Money TotalVatPln;
    QDate DueDate;
    TPaymentForm PaymentForm = pfNone;
    int VatDeductionPercent = 0; // 100, 50 or 0
    int VatYear = 0;             // 0 = the default period
    int VatMonth = 0;
    TPurchaseCostKind CostKind = pckNotCost;
    int VehicleId = 0;
    QString Description;
    QString Notes;
    int ProjectId = 0;
    bool HasProjectMarkup = false;
    Money ProjectMarkup; // percent, 0 to 1000
    bool HasXml = false;
    Money PaidAmount;
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;
    int Version = 0;
    TPurchaseAmounts Amounts;
    TPurchaseLines Lines;

    bool operator==(const TPurchaseInvoice&) const = default;

    // -- model
    bool IsForeignCurrency() const;
    Money Outstanding() const;
    QDate EventDate() const;
    QString StatusCaption() const;
    bool IsOtherDocument() const;
    QString DocumentCaption() const;
    TContractor SupplierContractor() const;
    // The date at which books accounts are read: the purchase date, else the issue date.
    QDate AccountsDate() const;

    // -- normalisation and line editing
    Money LineNetPln(int index) const;
    bool HasOwnLines() const;
    void RebuildLinesFromAmounts();
    void ConvertAmountsToLines();
    void InsertLine(int index, const TPurchaseLine& line);
    void DeleteLine(int index);
    void SplitLine(int index, const TPurchaseLine& part);
    QList<int> CapitalizationTargets(int index) const;
    bool LineCountsAsFixedAsset(int index) const;
    QDate ExchangeRateBaseDate() const;

    // -- VAT periods and JPK amounts
    QDate OutputTaxDate() const;
    TPurchaseVatPeriod OutputTaxPeriod() const;
    TPurchaseVatPeriod DefaultVatPeriod() const;
    TPurchaseVatPeriod GetVatPeriod() const;
    bool CashMethodApplies(bool companyCashMethod) const;
    TPurchaseDeductionWindow DeductionWindow(const TPurchaseVatRules& rules) const;
    QString DeductionHint(const TPurchaseVatRules& rules) const;
    TJpkAmounts JpkPurchaseAmounts() const;
    TJpkAmounts JpkOutputTaxAmounts() const;
    TPurchaseTransaction SuggestedTransaction() const;
    QString ForeignSupplierHint() const;

    // -- costs
    int LineVatDeductionPercent(int index) const;
    int LineVehicleId(int index) const;
    bool LineVatProportion(int index) const;
    int LineProjectId(int index) const;
    bool HasLineSettlementOverrides() const;
    QList<int> ProjectIds() const;
    QString ProjectLinkSignature() const;
    QList<Money> NonDeductibleVatPerLine() const;
    Money AssetLineValue(int index) const;
    Money NonDeductibleVatTotal() const;
    TPurchaseTotalsPln TotalsPln() const;

    // The line at an index; ERangeError "Indeks %d poza zakresem tablicy (0..%d)." outside.
    const TPurchaseLine& LineAt(int index) const;
};
using TPurchaseInvoices = QList<TPurchaseInvoice>;

// ---- constructors and predicates ---------------------------------------------------------

// An approved VAT invoice of the company dated `date`, outside KSeF, in PLN,
// 100 % deduction, other costs, paid by transfer.
TPurchaseInvoice NewPurchaseInvoice(int companyId, const QDate& date);
TPurchaseLine NewPurchaseLine(const QString& name, const QString& rate, Money net, Money vat, TPurchaseLineUse use);
TPurchaseAmount NewPurchaseAmount(const QString& rate, Money net, Money vat, bool fixedAsset);
TPurchaseCostKind DefaultCostKind(TPurchaseLineUse use, TPurchaseCostKind givenKind);
bool IsSelfAssessedTransaction(TPurchaseTransaction transaction);
bool IsGoodsImportTransaction(TPurchaseTransaction transaction);
bool IsAssetLineUse(TPurchaseLineUse use);
bool IsCapitalizableLineUse(TPurchaseLineUse use);
bool IsInsurancePart(TPurchaseLinePartKind kind);
bool IsValueLimitedPart(TPurchaseLinePartKind kind);

// ---- codes and captions (a stored code outside its table raises EPurchaseError) -------------

int PurchaseStateCode(TPurchaseState state);
TPurchaseState PurchaseStateFromCode(int code);
QString PurchaseStateCaption(TPurchaseState state);
// "odrzucona", "z poprzedniego programu" or the state's caption, in that order.
QString PurchaseStatusCaption(TPurchaseState state, bool rejected, bool previousProgram);
int PurchaseCostKindColumnCode(TPurchaseCostKind kind);
TPurchaseCostKind PurchaseCostKindFromColumnCode(int code);
// The column of the current KPiR layout; 0 for none.
int PurchaseCostKindColumn(TPurchaseCostKind kind);
QString PurchaseCostKindCaption(TPurchaseCostKind kind);
int PurchaseTransactionCode(TPurchaseTransaction transaction);
TPurchaseTransaction PurchaseTransactionFromCode(int code);
QString PurchaseTransactionCaption(TPurchaseTransaction transaction);
// The JPK_V7 fields of the output net and VAT; false for a transaction without them.
bool SelfAssessedOutputFields(TPurchaseTransaction transaction, TJpkField& netField, TJpkField& vatField);
// "2, 3, 4, 5, 6": for a SQL list.
QString SelfAssessedTransactionCodes();
int PurchaseLineUseCode(TPurchaseLineUse use);
TPurchaseLineUse PurchaseLineUseFromCode(int code);
QString PurchaseLineUseCaption(TPurchaseLineUse use);
int PurchaseLinePartKindCode(TPurchaseLinePartKind kind);
TPurchaseLinePartKind PurchaseLinePartKindFromCode(int code);
QString PurchaseLinePartKindCaption(TPurchaseLinePartKind kind);

// ---- array helpers ---------------------------------------------------------------------------

int PurchaseInvoiceCount(const TPurchaseInvoices& list);
int AddPurchaseInvoice(TPurchaseInvoices& list, const TPurchaseInvoice& item);
int IndexOfPurchaseInvoice(const TPurchaseInvoices& list, int id);
int PurchaseAmountCount(const TPurchaseAmounts& list);
int AddPurchaseAmount(TPurchaseAmounts& list, const TPurchaseAmount& item);
int PurchaseLineCount(const TPurchaseLines& list);
int AddPurchaseLine(TPurchaseLines& list, const TPurchaseLine& item);
int PurchaseLinePartCount(const TPurchaseLineParts& list);
int PurchasePaymentCount(const TPurchasePayments& list);
int AddPurchasePayment(TPurchasePayments& list, const TPurchasePayment& item);
Money SumPurchasePayments(const TPurchasePayments& list);

// ---- money and lines --------------------------------------------------------------------------

// amount x percent / 100 to the grosz, halves away from zero.
Money PurchasePercentOf(Money amount, int percent);
// PurchasePercentOf of the rate's percent; 0 for a rate that is not a whole percent.
Money PurchaseVatOf(Money net, const QString& rateCode);
// Entries that are whole grosze and add up to the total, in proportion to the weights.
QList<Money> AllocateProportionally(Money total, const QList<Money>& weights);
// An amount in the invoice currency converted with a rate, to the grosz.
Money PurchaseToPln(Money amount, double exchangeRate);
void NormalizePurchaseInvoice(TPurchaseInvoice& invoice);
int NextPurchaseLinePosition(const TPurchaseLines& lines);
int IndexOfPurchaseLinePosition(const TPurchaseLines& lines, int position);
QList<int> AssetLineIndexes(const TPurchaseLines& lines);
void DeletePurchaseLineAt(TPurchaseLines& lines, int index);
// previousPositions[i]: the Position line i had before the change, -1 for a new line.
void RenumberPurchaseLines(TPurchaseLines& lines, const QList<int>& previousPositions);

// ---- VAT ---------------------------------------------------------------------------------------

TPurchaseTransaction SuggestPurchaseTransaction(const QString& countryCode, bool goods);
// "MM.yyyy" of a VAT period, as the messages show it.
QString PurchasePeriodText(int year, int month);

// ---- costs ------------------------------------------------------------------------------------

QList<Money> PurchaseLineCostAmounts(const TPurchaseInvoice& invoice, bool vatPayer);
TPurchaseCostsByKind PurchaseCostsByKind(const TPurchaseInvoice& invoice, bool vatPayer);

} // namespace vendaro
