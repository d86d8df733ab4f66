// The ledger repository: the list of invoices settled by the cash method —
// sales and purchases of the listed year and the two before it, with their
// payments up to the year's end and what their cash postings put into the ledger.
#include "ledger/repository/LedgerRepository.h"

#include "base/MulDiv.h"
#include "base/PolishText.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "ledger/posting/LedgerSources.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "purchases/invoices/PurchaseRowMaps.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/invoices/InvoiceRowMaps.h"
#include "sales/invoices/InvoiceSchema.h"

#include <QHash>
#include <algorithm>

namespace vendaro {

namespace {

// The cash postings are asked for every day up to the year's end.
const QDate kLedgerBeginning(1900, 1, 1);

struct TCashYear {
    QDate Start;
    QDate End;
    QDate WindowStart;
};

// What the payments up to the year's end add up to.
struct TPaidUpToYearEnd {
    Money Paid;
    Money PaidBefore;  // before the year
    bool PaidInYear = false;
    // The payments counted, written out only for an invoice that is listed.
    QList<std::pair<QDate, Money>> Items;

    void Add(const QDate& day, Money amount, const TCashYear& year)
    {
        if (day > year.End)
            return;
        Paid += amount;
        if (day < year.Start)
            PaidBefore += amount;
        else
            PaidInYear = true;
        Items.append({day, amount});
    }
    QString ItemsText() const
    {
        QStringList items;
        items.reserve(Items.size());
        for (const auto& [day, amount] : Items)
            items << FormatDatePl(day) + QStringLiteral(": ") + FormatLedgerMoney(amount);
        return items.join(QStringLiteral("; "));
    }
    // An invoice of an earlier year nothing was paid of this year, settled in full before it.
    bool SettledBefore(const QDate& issued, Money due, const TCashYear& year) const
    {
        return issued < year.Start && !PaidInYear && !due.IsZero() && PaidBefore >= due;
    }
};

QString ContractorText(const QString& name, const QString& taxId)
{
    return (taxId.isEmpty() ? name : name + QStringLiteral(" (") + taxId + u')').trimmed();
}

// Each invoice's payments by day, then as recorded; sorting the few of each
// invoice here spares the database a sort of the whole window.
template <class TPayment>
void SortPaymentsByDay(QList<TPayment>& payments)
{
    std::sort(payments.begin(), payments.end(), [](const TPayment& a, const TPayment& b) {
        return a.PaymentDate != b.PaymentDate ? a.PaymentDate < b.PaymentDate : a.Id < b.Id;
    });
}

// The payments of the company's invoices issued in the window, by invoice,
// read by one statement whose rows the invoice's row map reads.
template <class TPayment, class TMap, class TInvoiceOf>
QHash<int, QList<TPayment>> PaymentsOfWindow(TDbConnection& connection, int companyId, const TCashYear& year,
                                             const QString& sql, const TMap& map, TInvoiceOf invoiceOf)
{
    QHash<int, QList<TPayment>> byInvoice;
    TDbQuery q(connection, sql);
    q.ParamByName(u"id_firma").SetAsInteger(companyId);
    SetParamDate(q, u"od", year.WindowStart);
    SetParamDate(q, u"do", year.End.addDays(1));
    q.Open();
    const auto reader = map.Reader(q);
    for (; !q.Eof(); q.Next()) {
        const TPayment payment = reader.Read();
        byInvoice[invoiceOf(payment)].append(payment);
    }
    for (QList<TPayment>& payments : byInvoice)
        SortPaymentsByDay(payments);
    return byInvoice;
}

// The bank payments of the issued sales invoices of the window (those just
// read), by invoice, with what the books use of them. They are read by the range of the invoices' ids, which
// the payments' index walks directly, and those of other invoices in the range
// are dropped by id: the invoices' own conditions, joined, would look up the
// invoice of every payment once more.
QHash<int, TInvoiceReceivedPayments> SalePaymentsOf(TDbConnection& connection, const QList<TInvoice>& issued)
{
    QHash<int, TInvoiceReceivedPayments> byInvoice;
    if (issued.isEmpty())
        return byInvoice;
    byInvoice.reserve(issued.size());
    int lowest = issued.first().Id;
    int highest = lowest;
    for (const TInvoice& invoice : issued) {
        byInvoice.insert(invoice.Id, {});
        lowest = std::min(lowest, invoice.Id);
        highest = std::max(highest, invoice.Id);
    }
    // Of a payment the cash postings and the list look at its day, amount and rate.
    TDbQuery q(connection, QStringLiteral("SELECT id, id_faktura, data_zaplaty, kwota, kurs_waluty FROM faktura_wplata "
                                          "WHERE id_faktura BETWEEN :od AND :do"));
    q.ParamByName(u"od").SetAsInteger(lowest);
    q.ParamByName(u"do").SetAsInteger(highest);
    q.Open();
    const auto reader = invoicemaps::ReceivedPayment().Reader(q);
    const int invoiceColumn = q.FieldIndex(u"id_faktura");
    for (; !q.Eof(); q.Next()) {
        const auto found = byInvoice.find(q.Field(invoiceColumn).AsInteger());
        if (found != byInvoice.end())
            found->append(reader.Read());
    }
    for (TInvoiceReceivedPayments& payments : byInvoice)
        SortPaymentsByDay(payments);
    return byInvoice;
}

QHash<int, TPurchasePayments> PurchasePaymentsOfWindow(TDbConnection& connection, int companyId,
                                                       const TCashYear& year)
{
    return PaymentsOfWindow<TPurchasePayment>(
        connection, companyId, year,
        QStringLiteral("SELECT z.* FROM faktura_zakupu_zaplata z JOIN faktura_zakupu f ON f.id = "
                       "z.id_faktura_zakupu WHERE f.id_firma = :id_firma AND f.data_wystawienia >= :od AND "
                       "f.data_wystawienia < :do"),
        purchasemaps::Payment(), [](const TPurchasePayment& p) { return p.PurchaseId; });
}

void AddCashSales(TDbConnection& connection, int companyId, const TCashYear& year,
                  const TLedgerPostingContext& context, TLedgerCashInvoiceArray& list)
{
    if (!InvoiceTablesExist(connection))
        return;
    TInvoiceRepository invoices(&connection, companyId);
    const QList<TInvoice> issued = invoices.GetIssuedInvoices(year.WindowStart, year.End, TInvoiceRepository::TIssuedRead::ForBooks);
    const QHash<int, TInvoiceReceivedPayments> bankPayments = SalePaymentsOf(connection, issued);
    for (const TInvoice& invoice : issued) {
        if (!IsCashMethodSale(invoice, context))
            continue;
        const Money due = CashSaleAmountDue(invoice);
        TInvoice loaded;
        const QDate deadline = context.RootOf(invoice, loaded).IssueDate.addMonths(24);
        // In the order the invoice's own payments are read: those at issue, then the bank's by day.
        TInvoiceReceivedPayments payments = InvoicePaymentsAtIssue(invoice);
        payments += bankPayments.value(invoice.Id);
        TPaidUpToYearEnd paid;
        for (const TInvoiceReceivedPayment& p : payments)
            paid.Add(p.PaymentDate, p.Amount, year);
        if (invoice.IssueDate < year.Start && !paid.PaidInYear && deadline < year.Start)
            continue;
        if (paid.SettledBefore(invoice.IssueDate, due, year))
            continue;

        TLedgerCashInvoice item;
        item.Sale = true;
        item.DocumentId = invoice.Id;
        item.DocumentNo = invoice.Number;
        item.IssueDate = invoice.IssueDate;
        const TInvoiceParty buyer = invoice.PartyOf(ipkBuyer);
        item.Contractor = ContractorText(buyer.Name, buyer.TaxId.trimmed());
        item.CurrencyCode = invoice.IsForeignCurrency() ? invoice.CurrencyCode : QStringLiteral("PLN");
        item.Due = due;
        item.Paid = paid.Paid;
        item.Payments = paid.ItemsText();
        item.Amount = CashSaleRevenue(invoice, context);
        if (invoice.IsForeignCurrency() && invoice.ExchangeRate > 0)
            item.Amount = MulDivToGrosz(item.Amount, Money::FromDouble(invoice.ExchangeRate), Money::FromInt(1),
                                        TRoundingMode::HalfEven);
        for (const TLedgerPosting& posting : SalesCashPostings(invoice, payments, kLedgerBeginning, year.End, context))
            item.InLedger += posting.Entry.Revenue();
        item.Deadline = deadline;
        list << item;
    }
}

void AddCashPurchases(TDbConnection& connection, int companyId, const TCashYear& year,
                      const TLedgerPostingContext& context, TLedgerCashInvoiceArray& list)
{
    TPurchaseRepository purchases(&connection, companyId);
    if (!purchases.SchemaExists())
        return;
    const TPurchaseInvoices approved = purchases.GetApproved(year.WindowStart, year.End, false);
    const QHash<int, TPurchasePayments> allPayments = PurchasePaymentsOfWindow(connection, companyId, year);
    for (const TPurchaseInvoice& purchase : approved) {
        if (!IsCashMethodPurchase(purchase, context))
            continue;
        const TLedgerPosting cost = PurchaseCostPosting(purchase, context);
        if (!cost.Built)
            continue;
        TPurchaseInvoice normalized = purchase;
        NormalizePurchaseInvoice(normalized);
        const Money due = normalized.TotalGross;
        const TPurchasePayments payments = allPayments.value(purchase.Id);
        TPaidUpToYearEnd paid;
        for (const TPurchasePayment& p : payments)
            paid.Add(p.PaymentDate, p.Amount, year);
        if (paid.SettledBefore(purchase.IssueDate, due, year))
            continue;

        TLedgerCashInvoice item;
        item.DocumentId = purchase.Id;
        item.DocumentNo = purchase.Number;
        item.IssueDate = purchase.IssueDate;
        item.Contractor = ContractorText(purchase.SupplierName, purchase.SupplierTaxId);
        item.CurrencyCode = purchase.IsForeignCurrency() ? purchase.CurrencyCode : QStringLiteral("PLN");
        item.Due = due;
        item.Paid = paid.Paid;
        item.Payments = paid.ItemsText();
        item.Amount = cost.Entry.PurchaseCosts() + cost.Entry.Expenses();
        for (const TLedgerPosting& posting :
             PurchaseCashPostings(purchase, payments, kLedgerBeginning, year.End, context))
            item.InLedger += posting.Entry.PurchaseCosts() + posting.Entry.Expenses();
        list << item;
    }
}

} // namespace

TLedgerCashInvoiceArray TLedgerRepository::CashInvoices(int companyId, int year)
{
    TLedgerCashInvoiceArray list;
    if (!CashMethodIn(companyId, year) && !CashMethodIn(companyId, year - 1) && !CashMethodIn(companyId, year - 2))
        return list;
    TLedgerKind kind = lkBook;
    QString message;
    if (!LedgerKindFor(companyId, year, kind, message))
        throw ELedgerError(message);
    QStringList warnings;
    const TLedgerPostingContext context = Context(companyId, year, kind, warnings, true);
    TCashYear cashYear;
    cashYear.Start = QDate(year, 1, 1);
    cashYear.End = QDate(year, 12, 31);
    cashYear.WindowStart = cashYear.Start.addMonths(-24);

    AddCashSales(*FConnection, companyId, cashYear, context, list);
    if (kind == lkBook)
        AddCashPurchases(*FConnection, companyId, cashYear, context, list);

    std::stable_sort(list.begin(), list.end(), [](const TLedgerCashInvoice& a, const TLedgerCashInvoice& b) {
        if (a.IssueDate != b.IssueDate)
            return a.IssueDate < b.IssueDate;
        if (a.Sale != b.Sale)
            return a.Sale;
        return a.DocumentNo.compare(b.DocumentNo, Qt::CaseInsensitive) < 0;
    });
    return list;
}

} // namespace vendaro
