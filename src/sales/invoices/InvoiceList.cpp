// The payments received for invoices (the list itself: InvoiceListRows.cpp).
#include "base/Clock.h"
#include "base/Money.h"
#include "base/Format.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/invoices/InvoiceCalculator.h"
#include "sales/invoices/InvoiceRepositoryInternal.h"
#include "sales/invoices/InvoiceRowMaps.h"

#include <algorithm>

namespace vendaro {

using namespace invoicesql;

// Gathers the payments of invoices from two sources: those stated on the invoice when it was
// issued, and those registered later in faktura_wplata. The first kind is either a list of its own
// or, when that list is empty and the invoice is marked paid, one payment of the whole amount due.
// The same rule is applied here to a loaded invoice and in SQL by the queries over many invoices,
// so a change to one must be made in the others. AtIssue tells the two sources apart in the
// results, and RegisterPayment and DeletePayment touch only the later ones.
TInvoiceReceivedPayments InvoicePaymentsAtIssue(const TInvoice& invoice)
{
    TInvoiceReceivedPayments result;
    if (!invoice.Payments.isEmpty()) {
        for (const TInvoicePayment& p : invoice.Payments) {
            TInvoiceReceivedPayment r;
            r.InvoiceId = invoice.Id;
            r.PaymentDate = p.PaymentDate;
            r.Amount = p.Amount;
            r.Form = p.Form;
            r.Description = p.OtherDescription;
            r.AtIssue = true;
            result.append(r);
        }
    } else if (invoice.PaymentStatus == psPaid) {
        TInvoiceReceivedPayment r;
        r.InvoiceId = invoice.Id;
        r.PaymentDate = invoice.PaymentDate;
        r.Amount = invoice.AmountDue;
        r.Form = invoice.PaymentForm;
        r.AtIssue = true;
        result.append(r);
    }
    return result;
}

// Payments at issue come first, then the registered ones by day and id. An unknown invoice is an
// error, but a draft or cancelled one gives an empty list, even if it is marked paid.
TInvoiceReceivedPayments TInvoiceRepository::GetPayments(int invoiceId)
{
    TInvoice invoice;
    if (!FindById(invoiceId, invoice))
        throw EInvoiceError(
            Format(QStringLiteral("Faktura o identyfikatorze %d nie istnieje w tej firmie."), invoiceId));
    TInvoiceReceivedPayments result;
    if (invoice.State != isIssued)
        return result;
    result = InvoicePaymentsAtIssue(invoice);
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT * FROM faktura_wplata WHERE id_faktura = :id_faktura ORDER BY data_zaplaty, id"));
    SetParamInteger(q, u"id_faktura", invoiceId);
    q.Open();
    const auto reader = invoicemaps::ReceivedPayment().Reader(q);
    for (; !q.Eof(); q.Next()) {
        TInvoiceReceivedPayment r = reader.Read();
        r.InvoiceId = invoiceId;
        result.append(r);
    }
    return result;
}

// Adds up both sources, and loads the whole invoice on every call; for many invoices the sums in
// IssuedBalances are cheaper.
Money TInvoiceRepository::PaidAmount(int invoiceId) { return ReceivedPaymentsTotal(GetPayments(invoiceId)); }

void TInvoiceRepository::RegisterPayment(TInvoiceReceivedPayment& payment, const QString& user)
{
    // A payment is never updated in place: a nonzero id means it is already stored and has to be
    // deleted and entered again.
    if (payment.Id != 0)
        throw EInvoiceError(
            QStringLiteral("Zarejestrowanej zapłaty nie można zmienić - usuń ją i zarejestruj ponownie."));
    if (GetState(payment.InvoiceId) != isIssued)
        throw EInvoiceError(QStringLiteral("Zapłatę można zarejestrować tylko dla wystawionej faktury."));
    // Only zero is refused. A negative amount is a refund to the buyer, and the amount is not
    // compared with what is still due, so overpayments are accepted.
    if (payment.Amount.IsZero())
        throw EInvoiceError(QStringLiteral("Podaj kwotę zapłaty (kwota ujemna - zwrot dla nabywcy)."));
    if (!payment.PaymentDate.isValid())
        throw EInvoiceError(QStringLiteral("Podaj datę zapłaty."));
    // QString counts UTF-16 units, so a character outside the basic plane, such as an emoji, takes
    // two of the 256.
    if (payment.Description.size() > 256)
        throw EInvoiceError(QStringLiteral("Opis zapłaty może mieć najwyżej 256 znaków."));
    // The work is done on a copy, so the caller's payment keeps its zero id if the insert throws
    // and can be tried again.
    TInvoiceReceivedPayment stored = payment;
    stored.AtIssue = false;
    stored.CreatedBy = user.trimmed();
    stored.CreatedAt = Clock::Now();
    stored.Id = InsertReturningId(QStringLiteral("faktura_wplata"), invoicemaps::ReceivedPayment().InsertColumns(),
                                  [&](TDbQuery& q) { invoicemaps::ReceivedPayment().Bind(q, stored); });
    payment = stored;
}

void TInvoiceRepository::DeletePayment(int paymentId)
{
    // The payment row is tied to the company only through its invoice, hence the subquery. Another
    // company's payment deletes no row and is reported as not existing.
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM faktura_wplata WHERE id = :id AND id_faktura IN (SELECT id "
                                            "FROM faktura WHERE id_firma = :id_firma)"));
    SetParamInteger(q, u"id", paymentId);
    SetParamInteger(q, u"id_firma", FCompanyId);
    if (q.ExecSQL() == 0)
        throw EInvoiceError(Format(QStringLiteral("Zapłata o identyfikatorze %d nie istnieje w tej firmie."), paymentId));
}

// Both days are included. The same three queries as in IssuedPaymentDays are run one by one here,
// because the full payment is wanted and not just its day and amount.
TInvoiceReceivedPayments TInvoiceRepository::GetPaymentsInPeriod(const QDate& from, const QDate& to)
{
    TInvoiceReceivedPayments result;
    const QString company = QStringLiteral("f.id_firma = :id_firma AND f.stan = 2");
    auto run = [&](const QString& sql, bool registered) {
        TDbQuery q(*FConnection, sql);
        SetParamInteger(q, u"id_firma", FCompanyId);
        SetParamDate(q, u"data_od", from);
        // The upper bound is the start of the next day: for a period ending 31 March the test is
        // below 1 April, so a payment stored with a time on 31 March is still found.
        SetParamDate(q, u"data_do", to.addDays(1));
        q.Open();
        const auto reader = invoicemaps::ReceivedPayment().Reader(q);
        for (; !q.Eof(); q.Next()) {
            // The payments at issue have no id and no rate of their own.
            TInvoiceReceivedPayment r = reader.Read();
            r.AtIssue = !registered;
            result.append(r);
        }
    };
    run(QStringLiteral("SELECT w.id, w.id_faktura, w.data_zaplaty, w.kwota, w.forma_platnosci, w.opis, w.kurs_waluty "
                       "FROM faktura_wplata w JOIN faktura f ON f.id = w.id_faktura WHERE ") +
            company + QStringLiteral(" AND w.data_zaplaty >= :data_od AND w.data_zaplaty < :data_do"),
        true);
    run(QStringLiteral("SELECT z.id_faktura, z.data_zaplaty, z.kwota, z.forma_platnosci, z.opis_innej_platnosci AS "
                       "opis FROM faktura_zaplata z JOIN faktura f ON f.id = z.id_faktura WHERE ") +
            company + QStringLiteral(" AND z.data_zaplaty >= :data_od AND z.data_zaplaty < :data_do"),
        false);
    // An invoice marked paid without listed payments counts as one payment of the amount due. NOT
    // EXISTS keeps out invoices the query above has already covered, which would otherwise be
    // counted twice.
    run(QStringLiteral("SELECT f.id AS id_faktura, f.data_zaplaty, f.kwota_naleznosci AS kwota, f.forma_platnosci, "
                       "f.opis_innej_platnosci AS opis FROM faktura f WHERE ") +
            company + QStringLiteral(" AND f.stan_zaplaty = 1 AND f.data_zaplaty >= :data_od AND f.data_zaplaty < "
                                     ":data_do AND NOT EXISTS (SELECT 1 FROM faktura_zaplata z WHERE z.id_faktura = "
                                     "f.id)"),
        false);
    // The queries deliver one source after another, so the dates have to be merged here. Invoice
    // and id settle equal days, and the stable sort keeps the query order for payments at issue,
    // which have no id to compare.
    std::stable_sort(result.begin(), result.end(), [](const TInvoiceReceivedPayment& a, const TInvoiceReceivedPayment& b) {
        if (a.PaymentDate != b.PaymentDate)
            return a.PaymentDate < b.PaymentDate;
        if (a.InvoiceId != b.InvoiceId)
            return a.InvoiceId < b.InvoiceId;
        return a.Id < b.Id;
    });
    return result;
}

// Gives for all issued invoices of the company what GetPayments gives for one, in three queries
// instead of several per invoice. An invoice without payments has no entry in the map, so look it
// up with find.
std::map<int, TInvoiceReceivedPayments> TInvoiceRepository::GetPaymentsByInvoice()
{
    // Two maps keep the sources apart until both are complete.
    std::map<int, TInvoiceReceivedPayments> atIssue, registered;
    auto run = [&](const QString& sql, std::map<int, TInvoiceReceivedPayments>& into, bool isRegistered) {
        TDbQuery q(*FConnection, sql);
        SetParamInteger(q, u"id_firma", FCompanyId);
        q.Open();
        const auto reader = invoicemaps::ReceivedPayment().Reader(q);
        for (; !q.Eof(); q.Next()) {
            TInvoiceReceivedPayment r = reader.Read();
            r.AtIssue = !isRegistered;
            into[r.InvoiceId].append(r);
        }
    };
    const QString company = QStringLiteral("f.id_firma = :id_firma AND f.stan = 2");
    // In GetPayments' order: the payments at issue first, then those registered later by day.
    run(QStringLiteral("SELECT z.id_faktura, z.data_zaplaty, z.kwota, z.forma_platnosci, z.opis_innej_platnosci AS "
                       "opis FROM faktura_zaplata z JOIN faktura f ON f.id = z.id_faktura WHERE ")
            + company + QStringLiteral(" ORDER BY z.id_faktura, z.kolejnosc"),
        atIssue, false);
    run(QStringLiteral("SELECT f.id AS id_faktura, f.data_zaplaty, f.kwota_naleznosci AS kwota, f.forma_platnosci "
                       "FROM faktura f WHERE ")
            + company
            + QStringLiteral(" AND f.stan_zaplaty = 1 AND NOT EXISTS (SELECT 1 FROM faktura_zaplata z WHERE "
                             "z.id_faktura = f.id)"),
        atIssue, false);
    run(QStringLiteral("SELECT w.* FROM faktura_wplata w JOIN faktura f ON f.id = w.id_faktura WHERE ") + company
            + QStringLiteral(" ORDER BY w.id_faktura, w.data_zaplaty, w.id"),
        registered, true);
    // Appending puts registered payments behind those at issue. For an invoice with registered
    // payments only, the index operator creates the entry.
    for (auto& [invoiceId, payments] : registered)
        atIssue[invoiceId].append(payments);
    return atIssue;
}

} // namespace vendaro
