// The cash method: a sale's revenue counts as the buyer pays (at the latest
// two years after issue), a purchase's cost as the company pays. Shares are
// taken of the cumulative paid amount, so the parts never drift from the whole.
#include "ledger/posting/LedgerSources.h"

#include "base/Format.h"
#include "base/MulDiv.h"
#include "ledger/model/LedgerModel.h"

#include <array>

namespace vendaro {

namespace {

// Both ends belong to the range.
bool InRange(const QDate& day, const QDate& from, const QDate& to) { return day >= from && day <= to; }

// Paid beyond what is owed counts as the amount owed; a refund brings the
// cumulative amount back under it. A negative amount owed (a correction) is
// capped the same way from below.
Money CountedPaid(Money paid, Money owed)
{
    // With 100 owed, 120 paid counts as 100; with -100 owed, -120 counts as -100.
    if (owed >= Money())
        return std::min(paid, owed);
    return std::max(paid, owed);
}

// whole × paid / owed to the grosz; 0 when nothing is owed.
Money PaidShare(Money whole, Money paid, Money owed)
{
    // Guards the division below.
    if (owed.IsZero())
        return {};
    return MulDivToGrosz(whole, CountedPaid(paid, owed), owed);
}

TCashPaymentArray SalePayments(const TInvoice& invoice, const TInvoiceReceivedPayments& payments)
{
    TCashPaymentArray result;
    result.reserve(payments.size());
    int atIssue = 0;
    for (const TInvoiceReceivedPayment& p : payments) {
        TCashPayment cash;
        // Payments made at issue get a key from the invoice id and a running number instead of
        // their own id. The number is given before sorting, so it follows the order of the input,
        // and the same order has to come in again to give the same keys.
        cash.Key = p.AtIssue ? CashPaymentKeyAtIssue(invoice.Id, atIssue++) : p.Id;
        cash.Date = p.PaymentDate;
        cash.Amount = p.Amount;
        cash.Rate = p.ExchangeRate;
        cash.AtIssue = p.AtIssue;
        result.append(cash);
    }
    // The callers add payments up as they go, so they need them in date order.
    SortCashPayments(result);
    return result;
}

using TCostColumns = std::array<Money, 5>;

TCostColumns ColumnsOf(const TPurchaseEntryCosts& costs)
{
    // The positions are a contract with SetColumns, which writes the same five columns back by
    // index.
    return {costs.GoodsPurchase, costs.IncidentalCosts, costs.Salaries, costs.OtherCosts, costs.ResearchAmount};
}

void SetColumns(TLedgerEntry& entry, const TCostColumns& columns)
{
    entry.GoodsPurchase = columns[0];
    entry.IncidentalCosts = columns[1];
    entry.Salaries = columns[2];
    entry.OtherCosts = columns[3];
    entry.ResearchAmount = columns[4];
    // A research description makes no sense without a research amount, so a part that has none
    // drops it.
    if (columns[4].IsZero())
        entry.ResearchDescription.clear();
}

} // namespace

TLedgerPostingArray SalesCashPostings(const TInvoice& invoice, const TInvoiceReceivedPayments& payments,
                                      const QDate& from, const QDate& to, const TLedgerPostingContext& context)
{
    TLedgerPostingArray result;
    if (!IsCashMethodSale(invoice, context))
        return result;
    TInvoice loaded;
    // The two years run from the issue date of the invoice RootOf returns, which need not be this
    // one. addMonths stops at the end of a shorter month: 29.02.2024 gives 28.02.2026.
    const QDate deadline = context.RootOf(invoice, loaded).IssueDate.addMonths(24);
    const Money revenue = CashSaleRevenue(invoice, context);
    const Money due = CashSaleAmountDue(invoice);
    const bool foreign = invoice.IsForeignCurrency();
    const QString currency = foreign ? invoice.CurrencyCode : QStringLiteral("zł");

    Money paid;
    Money previous;
    for (const TCashPayment& payment : SalePayments(invoice, payments)) {
        // Payments are sorted, so later ones are past the deadline too. A payment on the deadline
        // day itself still counts.
        if (payment.Date > deadline)
            break;
        // Every payment up to the deadline has to be added, also those before `from`, or the parts
        // would be wrong; the caller must therefore pass the full history. With revenue 1000 and
        // 1230 due, payments of 615, 615 and -615 give shares of 500, 1000 and 500, hence parts of
        // 500, 500 and -500.
        paid += payment.Amount;
        const Money share = PaidShare(revenue, paid, due);
        const Money part = share - previous;
        previous = share;
        // Tested only after the running totals are updated. A part is zero, for example, when an
        // invoice already paid in full is overpaid.
        if (!InRange(payment.Date, from, to) || part.IsZero())
            continue;
        // The payment's own rate comes first, the invoice's rate is the fallback, and 0 is passed
        // for an invoice in złoty.
        const double rate = !foreign ? 0 : (payment.Rate > 0 ? payment.Rate : invoice.ExchangeRate);
        TLedgerEntry entry = SalesInvoiceEntry(context, lsSalesCash, payment.Key, payment.Date, invoice);
        QString notes = Format(QStringLiteral("Metoda kasowa (art. 14c): zapłata %s %s z należności %s %s."),
                               FormatLedgerMoney(payment.Amount), currency, FormatLedgerMoney(due), currency);
        if (foreign)
            notes += Format(QStringLiteral(" %s × kurs %s."), invoice.CurrencyCode, LedgerRateText(rate));
        entry.Notes = ShortenText(notes, 500);
        // The split is done in the invoice currency and converted afterwards, so each part can use
        // its own rate.
        SetEntryRevenue(entry, ToPln(part, rate), false, context);
        result.append(TLedgerPosting::Make(entry));
    }

    // What the payments did not bring in by the deadline: with revenue 1000 and half the amount
    // due paid, 500 is posted on that day. With nothing due, each share is 0 and the whole revenue
    // lands here. A fully paid invoice leaves zero and gets no entry.
    const Money rest = revenue - previous;
    if (InRange(deadline, from, to) && !rest.IsZero()) {
        const double rate = foreign ? invoice.ExchangeRate : 0;
        // The key is the invoice id, under a separate source from the payment entries.
        TLedgerEntry entry = SalesInvoiceEntry(context, lsSalesCashDeadline, invoice.Id, deadline, invoice);
        QString notes = Format(QStringLiteral("Metoda kasowa (art. 14c ust. 1): 2 lata od wystawienia faktury - reszta "
                                              "przychodu (zapłacono %s z %s %s)."),
                               FormatLedgerMoney(paid), FormatLedgerMoney(due), currency);
        if (foreign)
            notes += Format(QStringLiteral(" %s × kurs faktury %s."), invoice.CurrencyCode, LedgerRateText(rate));
        entry.Notes = ShortenText(notes, 500);
        SetEntryRevenue(entry, ToPln(rest, rate), false, context);
        result.append(TLedgerPosting::Make(entry));
    }
    return result;
}

bool TPurchaseEntryCosts::IsZero() const
{
    // Each column is tested by itself, so amounts that would cancel out in a sum still count as a
    // cost.
    return GoodsPurchase.IsZero() && IncidentalCosts.IsZero() && Salaries.IsZero() && OtherCosts.IsZero() &&
           ResearchAmount.IsZero();
}

TPurchaseEntryCosts PurchaseEntryCosts(const TLedgerEntry& entry)
{
    return {entry.GoodsPurchase, entry.IncidentalCosts, entry.Salaries, entry.OtherCosts, entry.ResearchAmount};
}

TLedgerPostingArray PurchaseCashPostings(const TPurchaseInvoice& purchase, const TPurchasePayments& payments,
                                         const QDate& from, const QDate& to, const TLedgerPostingContext& context)
{
    TLedgerPostingArray result;
    if (!IsCashMethodPurchase(purchase, context))
        return result;
    // The cost entry is built once for the whole purchase and then serves as the pattern for each
    // payment. If it was not built, there is nothing to split.
    const TLedgerPosting cost = PurchaseCostPosting(purchase, context);
    if (!cost.Built)
        return result;
    // The gross total is taken from a normalized copy; the caller's purchase is left as it is.
    TPurchaseInvoice normalized = purchase;
    NormalizePurchaseInvoice(normalized);
    const Money total = normalized.TotalGross;
    const QString currency = purchase.IsForeignCurrency() ? purchase.CurrencyCode : QStringLiteral("zł");

    TCashPaymentArray cashPayments;
    cashPayments.reserve(payments.size());
    // The rate is 0 because the parts are cut from the cost entry's amounts as they stand, with no
    // conversion per payment.
    for (const TPurchasePayment& p : payments)
        cashPayments.append({p.Id, p.PaymentDate, p.Amount, 0, false});
    SortCashPayments(cashPayments);

    const TCostColumns costs = ColumnsOf(PurchaseEntryCosts(cost.Entry));
    Money paid;
    TCostColumns previous{};
    // Unlike a sale, a purchase has no deadline here: the part not yet paid gets no entry.
    for (const TCashPayment& payment : cashPayments) {
        paid += payment.Amount;
        TCostColumns parts{};
        bool any = false;
        // Each column is split separately against the same gross total. With 800 of goods and 200
        // of other costs on a gross of 1230, a payment of 615 gives 400 and 100. The shares are
        // remembered even for payments outside the range, so the next part starts from the right
        // point.
        for (std::size_t c = 0; c < costs.size(); ++c) {
            const Money share = PaidShare(costs[c], paid, total);
            parts[c] = share - previous[c];
            previous[c] = share;
            any = any || !parts[c].IsZero();
        }
        if (!InRange(payment.Date, from, to) || !any)
            continue;
        // The copy keeps the description of the purchase, while the id, source, key, date and
        // amounts become those of the payment.
        TLedgerEntry entry = cost.Entry;
        entry.Id = 0;
        entry.Source = lsPurchaseCash;
        entry.SourceId = payment.Key;
        entry.EventDate = payment.Date;
        SetColumns(entry, parts);
        const QString notes = Format(QStringLiteral("Metoda kasowa (art. 22 ust. 4a): zapłata %s z %s %s. "),
                                     FormatLedgerMoney(payment.Amount), FormatLedgerMoney(total), currency) +
                              cost.Entry.Notes;
        // Trimming removes the space left at the end when the cost entry has no notes.
        entry.Notes = ShortenText(notes.trimmed(), 500);
        result.append(TLedgerPosting::Make(entry));
    }
    return result;
}

} // namespace vendaro
