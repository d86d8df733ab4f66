#pragma once
// The posting sources: each takes one document of another module (or of the
// ledger's own register of other revenues) with the posting context and
// answers with at most one entry, or the reason why there is none. The
// cash-method sources split one invoice into an entry per payment. No source
// raises of its own; what the context's callbacks raise passes to the caller.
#include "base/Money.h"
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/otherrevenue/OtherRevenue.h"
#include "ledger/posting/LedgerPosting.h"
#include "purchases/invoices/Purchase.h"
#include "sales/invoices/Invoice.h"

#include <QDate>
#include <QList>
#include <QString>

namespace vendaro {

using TLedgerPostingArray = QList<TLedgerPosting>;

// ---- revenue ----

TLedgerPosting SalesInvoicePosting(const TInvoice& invoice, const TLedgerPostingContext& context);
TLedgerPosting FiscalReportPosting(const TLedgerFiscalReport& report, const TLedgerPostingContext& context);
TLedgerPosting OtherRevenuePosting(const TOtherRevenue& revenue, const TLedgerPostingContext& context);

// ---- purchases ----

// The regular posting of a purchase: refusals, the KSeF purchases from before
// the transition day, the cash method, else the cost entry.
TLedgerPosting PurchasePosting(const TPurchaseInvoice& purchase, const TLedgerPostingContext& context);
// A KSeF purchase issued before the transition day: its cost on the
// transition day when both days lie in one year.
TLedgerPosting TransitionPurchasePosting(const TPurchaseInvoice& purchase, const TLedgerPostingContext& context);
// The cost entry of a purchase on its issue day: the columns by cost kind,
// fixed assets noted, the excluded parts of vehicle leasing and insurance and
// the private share of a car's running costs taken out, a foreign currency noted.
TLedgerPosting PurchaseCostPosting(const TPurchaseInvoice& purchase, const TLedgerPostingContext& context);

// ---- other costs ----

TLedgerPosting DepreciationPosting(int year, int month, Money deductible, Money nonDeductible, int recordCount,
                                   const TLedgerPostingContext& context);
TLedgerPosting AssetDisposalPosting(const TLedgerAssetDisposal& disposal, const TLedgerPostingContext& context);
// An owner's ZUS payment split over its parts; ownerId 0 for a company of one owner.
TLedgerPosting ZusPaymentPosting(const TLedgerZusPayment& payment, const TZusPaymentSplit& split, bool socialAsCost,
                                 const QString& ownerName, const TLedgerPostingContext& context, int ownerId);
TLedgerPosting ContractBillPosting(const TContractLedgerBill& bill, const TLedgerPostingContext& context);
// The payer's contributions of a bill on the cost day its ZUS payment decides,
// with the note that says why that day.
TLedgerPosting ContractBillContributionsPosting(const TContractLedgerBill& bill, const QDate& costDay,
                                                const QString& note, const TLedgerPostingContext& context);

// ---- the cash method ----

// One entry per payment whose day lies in [from, to] (both whole days), up to
// two years after the root invoice's issue, then the rest of the revenue on
// that day. The cumulative paid amount never counts above the amount due.
TLedgerPostingArray SalesCashPostings(const TInvoice& invoice, const TInvoiceReceivedPayments& payments,
                                      const QDate& from, const QDate& to, const TLedgerPostingContext& context);

// The five cost columns of a purchase entry.
struct TPurchaseEntryCosts {
    Money GoodsPurchase;
    Money IncidentalCosts;
    Money Salaries;
    Money OtherCosts;
    Money ResearchAmount;

    bool IsZero() const;
};
TPurchaseEntryCosts PurchaseEntryCosts(const TLedgerEntry& entry);

// One entry per payment whose day lies in [from, to]: the cost entry's
// columns in the share of the cumulative paid amount, never above the total.
TLedgerPostingArray PurchaseCashPostings(const TPurchaseInvoice& purchase, const TPurchasePayments& payments,
                                         const QDate& from, const QDate& to, const TLedgerPostingContext& context);

} // namespace vendaro
