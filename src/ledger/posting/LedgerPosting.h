#pragma once
// What every posting source of the ledger shares: the posting context (what a
// source needs to know of the company, the year and the kind of records), the
// posting a source returns with the fingerprint of its entry, the small
// operations every source uses, and the tests that decide whether a sale or a
// purchase is settled by the cash method. Nothing here touches the database
// except through the context's callbacks.
#include "base/Money.h"
#include "ledger/model/LedgerModel.h"
#include "purchases/invoices/PurchaseLineParts.h"
#include "sales/invoices/Invoice.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

namespace vendaro {

struct TLedgerPostingContext {
    int CompanyId = 0;
    TLedgerKind Kind = lkBook;
    Money LumpSumRate;     // revenue record only: percent under which revenue is recorded
    QDate TransitionDate;  // the day the company started its books here; null when none

    // Any of them may be empty; the methods below answer for that case.
    std::function<bool(const QDate& day)> IsVatPayer;
    std::function<Money(int invoiceId)> AdvanceNetPln;
    std::function<int(int vehicleId)> VehiclePitPercent;
    std::function<TPurchaseVehicleCostRule(int vehicleId, const QDate& day)> VehicleCostRule;
    std::function<bool(int year)> CashMethodYear;
    std::function<bool(int contractorId)> RelatedContractor;
    std::function<TInvoice(const TInvoice& invoice)> SalesRoot;
    std::function<bool(const TInvoice& invoice)> AssetSaleInvoice;

    // True when nobody can say otherwise.
    bool VatPayerAt(const QDate& day) const;
    bool CashMethodIn(int year) const;
    // Whether the context can tell cash-method years at all.
    bool KnowsCashMethod() const { return static_cast<bool>(CashMethodYear); }
    // The invoice at the start of a correction chain; the invoice itself
    // when it is no correction or nobody can follow the chain.
    TInvoice RootOf(const TInvoice& invoice) const;
    // The same without copying an invoice that is its own root: a correction's
    // root is loaded into `loaded`, which the answer then refers to.
    const TInvoice& RootOf(const TInvoice& invoice, TInvoice& loaded) const;
    bool IsRelated(int contractorId) const;
};

// At most one entry of one document, or the reason why none.
struct TLedgerPosting {
    bool Built = false;
    TLedgerEntry Entry;
    QString SkipReason;            // empty: skipped silently
    QDate IssuedBeforeTransition;  // a KSeF purchase issued before the transition day: its issue day

    static TLedgerPosting Skip(const QString& reason);
    // The entry cleaned as it is stored, with its fingerprint. A source that
    // changes a built entry afterwards makes it again.
    static TLedgerPosting Make(const TLedgerEntry& entry);
};

// The fingerprint of an entry's document columns, by which the month posting
// tells changed documents from unchanged ones: 32 lower-case hex digits. The
// ordinal number, the entry date, the free column, the source and the audit
// fields do not enter it; nothing in it depends on locale or settings.
QString LedgerSourceHash(const TLedgerEntry& entry);
// The text the fingerprint is taken of (shown when a test needs to see it).
QString LedgerSourceHashText(const TLedgerEntry& entry);

// One payment of a cash-method sale.
struct TCashPayment {
    int Key = 0;        // the payment's id; negative for one taken at the invoice's issue
    QDate Date;
    Money Amount;       // in the invoice's currency
    double Rate = 0;    // exchange rate of the payment, 0 when none
    bool AtIssue = false;
};
using TCashPaymentArray = QList<TCashPayment>;

// A new entry of the context's company and kind on the day, from the source.
TLedgerEntry NewPostingEntry(const TLedgerPostingContext& context, TLedgerSource source, int sourceId,
                             const QDate& day);
// Revenue record: the one rate amount at the context's rate; book: other
// revenue with the flag, else sales revenue.
void SetEntryRevenue(TLedgerEntry& entry, Money amount, bool otherRevenue, const TLedgerPostingContext& context);
// The text, or its first length - 1 characters and "…" when longer.
QString ShortenText(const QString& text, int length);
// The contractor's tax id as the ledger stores it: with its country prefix
// (PL when none), spaces and dashes removed; empty for an empty id.
QString PrefixedTaxId(const QString& countryCode, const QString& taxId);
// "4,3215": an exchange rate in the notes, four places with a decimal comma,
// whatever the station's settings (notes enter the fingerprint).
QString LedgerRateText(double rate);
// Halves away from zero; the 1e-9 absorbs the error of the product before it.
Money RoundLedgerAmount(double value);
// amount × rate to the grosz when the rate is above 0, else the amount.
Money ToPln(Money amount, double rate);
bool IsBeforeTransition(const QDate& day, const TLedgerPostingContext& context);
int MonthKey(int year, int month);
// The day on which a sale is revenue: a correction's issue day; else the end
// of the service period, the sale day or the issue day, never after the issue day.
QDate SalesRevenueDate(const TInvoice& invoice);
// The entry of a sales invoice without amounts: numbers, buyer, description
// and, in a foreign currency, the rate in the notes.
TLedgerEntry SalesInvoiceEntry(const TLedgerPostingContext& context, TLedgerSource source, int sourceId,
                               const QDate& day, const TInvoice& invoice);
bool IsKsefPurchaseBeforeTransition(const TPurchaseInvoice& purchase, const TLedgerPostingContext& context);

// By day; on one day the payments taken at issue first; then by |Key|.
void SortCashPayments(TCashPaymentArray& payments);
// -(64 × invoice id + n), n kept within 0..63.
int CashPaymentKeyAtIssue(int invoiceId, int n);
// The invoice of a key made by CashPaymentKeyAtIssue; 0 for any other key.
int CashPaymentInvoiceOfKey(int key);

// ---- the cash method ----
// Whether a sale (or a correction, judged by the invoice its chain starts
// with) falls under the cash method.
bool IsCashMethodSale(const TInvoice& invoice, const TLedgerPostingContext& context);
// The revenue of a cash-method sale: the net of its summary, with the VAT
// when the company is not a VAT payer on the revenue day.
Money CashSaleRevenue(const TInvoice& invoice, const TLedgerPostingContext& context);
// The amount the buyer owes: AmountDue, else the gross total.
Money CashSaleAmountDue(const TInvoice& invoice);
bool IsCashMethodPurchase(const TPurchaseInvoice& purchase, const TLedgerPostingContext& context);

} // namespace vendaro
