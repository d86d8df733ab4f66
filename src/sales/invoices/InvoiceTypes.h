#pragma once
// Enumerations of a sales invoice, their stored codes and shown texts, the VAT
// rate and summary category lists, and the small records the model passes around.
#include "base/Exceptions.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace vendaro {

// A code that maps to no enumeration value, or a VAT rate outside the list.
VENDARO_EXCEPTION(EInvoiceType, Exception);

enum TInvoiceKind : unsigned char {
    ikVat, ikCorrection, ikAdvance, ikSettlement, ikSimplified, ikAdvanceCorrection, ikSettlementCorrection
};
enum TInvoiceState : unsigned char { isDraft, isIssued, isCancelled };
enum TInvoiceCalculation : unsigned char { icNet, icGross };
enum TCorrectionType : unsigned char { ctNone, ctOriginalDate, ctCorrectionDate, ctOtherDate };
enum TInvoicePartyKind : unsigned char {
    ipkSeller, ipkBuyer, ipkThirdParty, ipkAuthorized, ipkSellerBefore, ipkBuyerBefore
};
enum TVatSummaryCategory : unsigned char {
    vsc1, vsc2, vsc3, vsc4, vsc5, vsc6_1, vsc6_2, vsc6_3, vsc7, vsc8, vsc9, vsc10, vsc11
};
enum TPaymentForm : unsigned char { pfNone, pfCash, pfCard, pfVoucher, pfCheque, pfCredit, pfTransfer, pfMobile };
enum TPaymentStatus : unsigned char { psUnpaid, psPaid, psPartiallyPaid };
enum TExemptionBasis : unsigned char { ebNone, ebAct, ebDirective, ebOther };
enum TMarginProcedure : unsigned char { mpNone, mpTourism, mpUsedGoods, mpArt, mpAntiques };
enum TInvoiceDocumentKind : unsigned char { idkDeliveryNote, idkContract, idkOrder, idkBatch };
enum TSettlementEntryKind : unsigned char { sekCharge, sekDeduction };
enum TKsefInvoiceState : unsigned char { kisPending, kisProcessing, kisAccepted, kisRejected };
enum TKsefOfflineReason : unsigned char { korOffline24, korUnavailability, korFailure, korTotalFailure };

// The seller's VAT defaults for new invoices.
struct TInvoiceVatDefaults {
    bool SellerExempt = false;
    TExemptionBasis Exemption = ebNone;
    QString ExemptionText;
};

// An exchange rate proposed for an invoice.
struct TInvoiceRate {
    double Rate = 0;
    QDate RateDate;
    QString TableNo;
    QString Warning;

    QString Describe(const QString& currencyCode, const QDate& referenceDate) const;
};

// Asks for the rate of a currency on a reference day: true and the rate when found,
// else false and an error text.
using TInvoiceRateLookup =
    std::function<bool(const QString& currencyCode, const QDate& referenceDate, TInvoiceRate& rate, QString& error)>;

// Kinds and states.
QString InvoiceKindCode(TInvoiceKind kind);
QString InvoiceKindName(TInvoiceKind kind);
bool TryInvoiceKindFromCode(const QString& text, TInvoiceKind& kind);
TInvoiceKind InvoiceKindFromCode(const QString& text);
bool IsCorrectionKind(TInvoiceKind kind);
bool IsAdvanceKind(TInvoiceKind kind);
TInvoiceKind CorrectionKindFor(TInvoiceKind correctedKind);
int InvoiceStateCode(TInvoiceState state);
QString InvoiceStateName(TInvoiceState state);
TInvoiceState InvoiceStateFromCode(int code);
int InvoiceCalculationCode(TInvoiceCalculation calculation);
TInvoiceCalculation InvoiceCalculationFromCode(int code);
int CorrectionTypeCode(TCorrectionType type);
QString CorrectionTypeText(TCorrectionType type);
TCorrectionType CorrectionTypeFromCode(int code);
int PartyKindCode(TInvoicePartyKind kind);
TInvoicePartyKind PartyKindFromCode(int code);
int DocumentKindCode(TInvoiceDocumentKind kind);
int SettlementEntryKindCode(TSettlementEntryKind kind);
int ExemptionBasisCode(TExemptionBasis basis);
int MarginProcedureCode(TMarginProcedure procedure);
int PaymentFormCode(TPaymentForm form);
QString ExemptionFieldName(TExemptionBasis basis);
QString MarginFieldName(TMarginProcedure procedure);
QString PaymentFormName(TPaymentForm form);
TPaymentForm PaymentFormFromCode(int code);

// VAT codes and summary categories.
QStringList VatRateCodes();
bool IsValidVatRate(const QString& text);
bool TryVatRatePercent(const QString& text, int& percent);
TVatSummaryCategory VatSummaryCategory(const QString& rateCode, bool oss, bool margin);
bool IsTaxedSummaryCategory(TVatSummaryCategory category);
QString SummaryCategoryCode(TVatSummaryCategory category);
QString SummaryNetFieldName(TVatSummaryCategory category);
QString SummaryVatFieldName(TVatSummaryCategory category);
bool TrySummaryCategoryFromCode(const QString& text, TVatSummaryCategory& category);
// "GTU_01" .. "GTU_13": the one list of products and invoices, kept with the product catalogue.
QStringList GtuCodes();
bool IsValidGtuCode(const QString& text);
QStringList ProcedureCodes();
bool IsValidProcedureCode(const QString& text);

// KSeF.
int KsefInvoiceStateCode(TKsefInvoiceState state);
QString KsefInvoiceStateName(TKsefInvoiceState state);
TKsefInvoiceState KsefInvoiceStateFromCode(int code);
int KsefOfflineReasonCode(TKsefOfflineReason reason);
QString KsefOfflineReasonName(TKsefOfflineReason reason);
TKsefOfflineReason KsefOfflineReasonFromCode(int code);
bool KsefOfflineReasonNeedsEndDate(TKsefOfflineReason reason);
bool IsKsefTotalFailure(TKsefOfflineReason reason);
// The last day for sending an offline invoice; a null date when there is none.
QDate KsefOfflineDeadline(TKsefOfflineReason reason, const QDate& issueDate, const QDate& endDate);
// The shape of a KSeF invoice number (no checksum, no date).
bool IsValidKsefNumber(const QString& text);

} // namespace vendaro
