// The invoice list and the payments received for invoices.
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

QString TInvoiceRepository::ListSql(const TInvoiceListFilter& filter)
{
    QString sql = QStringLiteral(
        "SELECT f.id, f.rodzaj_faktury, f.stan, f.numer, f.data_wystawienia, f.suma_netto, f.suma_vat, "
        "f.kwota_naleznosci, f.waluta, f.stan_zaplaty, p.nazwa, p.identyfikator_podatkowy, p.kraj_identyfikatora, "
        "p.rodzaj_identyfikatora, k.stan AS stan_ksef, k.numer_ksef, k.tryb_offline, k.termin_wysylki, "
        "k.przyczyna_offline, f.spoza_programu, f.numer_ksef_spoza_programu, f.id_kontrahent, f.kurs_waluty, "
        "f.faktura_do_paragonu, (SELECT COUNT(*) FROM faktura_poza_ksef z WHERE z.id_faktura = f.id) AS poza_ksef, "
        "(SELECT SUM(w.kwota) FROM faktura_wplata w WHERE w.id_faktura = f.id) AS wplaty, (SELECT SUM(z.kwota) FROM "
        "faktura_zaplata z WHERE z.id_faktura = f.id) AS zaplaty FROM faktura f LEFT JOIN faktura_podmiot p ON "
        "p.id_faktura = f.id AND p.rodzaj = 2 AND p.kolejnosc = 0 LEFT JOIN faktura_ksef k ON k.id_faktura = f.id "
        "WHERE f.id_firma = :id_firma");
    if (filter.DateFrom.isValid())
        sql += QStringLiteral(" AND f.data_wystawienia >= :data_od");
    if (filter.DateTo.isValid())
        sql += QStringLiteral(" AND f.data_wystawienia < :data_do");
    if (filter.StateCode != 0)
        sql += QStringLiteral(" AND f.stan = :stan");
    if (!filter.Text.trimmed().isEmpty())
        sql += QStringLiteral(" AND (f.numer LIKE :tekst OR p.nazwa LIKE :tekst)");
    sql += QStringLiteral(" ORDER BY f.data_wystawienia DESC, f.id DESC");
    return sql;
}

QString TInvoiceRepository::ListCountSql() { return QStringLiteral("SELECT COUNT(*) FROM faktura WHERE id_firma = :id_firma"); }

QString TInvoiceRepository::ListDueDatesSql()
{
    return QStringLiteral("SELECT t.id_faktura, t.termin FROM faktura_termin_platnosci t JOIN faktura f ON "
                          "f.id = t.id_faktura WHERE f.id_firma = :id_firma AND t.termin IS NOT NULL");
}

TInvoiceListItems TInvoiceRepository::List(const TInvoiceListFilter& filter)
{
    const QString text = filter.Text.trimmed();
    TDbQuery q(*FConnection, ListSql(filter));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamDate(q, u"data_od", filter.DateFrom);
    if (filter.DateTo.isValid())
        SetParamDate(q, u"data_do", filter.DateTo.addDays(1));
    SetParamInteger(q, u"stan", filter.StateCode);
    SetParamText(q, u"tekst", QStringLiteral("%") + text + QStringLiteral("%"));

    TInvoiceListItems items;
    QHash<int, int> indexById;
    {
        TDbQuery count(*FConnection, ListCountSql());
        SetParamInteger(count, u"id_firma", FCompanyId);
        count.Open();
        const int expected = count.Field(0).AsInteger();
        items.reserve(expected);
        indexById.reserve(expected);
    }
    q.Open();
    // Columns by position: the statement above fixes their order, and a list of
    // many thousand rows should not look each name up again.
    for (; !q.Eof(); q.Next()) {
        TInvoiceListItem it;
        it.Id = q.Field(0).AsInteger();
        it.Kind = InvoiceKindFromCode(q.Field(1).AsString());
        it.State = InvoiceStateFromCode(q.Field(2).AsInteger());
        it.Number = q.Field(3).AsString();
        it.IssueDate = DateOf(q.Field(4));
        it.TotalNet = CurrencyOf(q.Field(5));
        it.TotalVat = CurrencyOf(q.Field(6));
        it.AmountDue = CurrencyOf(q.Field(7));
        it.CurrencyCode = q.Field(8).AsString();
        const int paymentStatus = q.Field(9).AsInteger();
        it.BuyerName = q.Field(10).AsString();
        it.BuyerTaxId = q.Field(11).AsString();
        if (q.Field(13).AsInteger() != 1)
            it.BuyerTaxIdCountry = q.Field(12).AsString();
        it.HasKsef = !q.Field(14).IsNull();
        if (it.HasKsef)
            it.KsefState = KsefInvoiceStateFromCode(q.Field(14).AsInteger());
        it.KsefNumber = q.Field(15).AsString();
        it.KsefOffline = it.HasKsef && q.Field(16).AsInteger() != 0;
        it.KsefDeadline = DateOf(q.Field(17));
        it.KsefOfflineReason = KsefOfflineReasonFromCode(q.Field(18).AsInteger());
        it.External = q.Field(19).AsInteger() != 0;
        if (it.External)
            it.KsefNumber = q.Field(20).AsString();
        it.ContractorId = q.Field(21).AsInteger();
        it.ExchangeRate = q.Field(22).IsNull() ? 0 : q.Field(22).AsFloat();
        it.ReceiptInvoice = q.Field(23).AsInteger() != 0;
        it.KsefOutside = q.Field(24).AsInteger() != 0;
        const Money wplaty = CurrencyOf(q.Field(25));
        Money zaplaty = CurrencyOf(q.Field(26));
        if (q.Field(26).IsNull() && paymentStatus == 1)
            zaplaty = it.AmountDue;
        it.Paid = wplaty + zaplaty;
        it.Outstanding = it.State == isIssued ? it.AmountDue - wplaty - zaplaty : Money();
        indexById.insert(it.Id, int(items.size()));
        items.append(it);
    }
    q.Close();
    if (items.isEmpty())
        return items;
    // The earliest dated term of each invoice, found through a map by id rather
    // than a scan of the whole list for every term.
    TDbQuery terms(*FConnection, ListDueDatesSql());
    SetParamInteger(terms, u"id_firma", FCompanyId);
    for (terms.Open(); !terms.Eof(); terms.Next()) {
        const auto found = indexById.constFind(terms.Field(0).AsInteger());
        if (found == indexById.constEnd())
            continue;
        TInvoiceListItem& it = items[found.value()];
        const QDate due = DateOf(terms.Field(1));
        if (!it.DueDate.isValid() || it.DueDate > due)
            it.DueDate = due;
    }
    return items;
}

TInvoiceReceivedPayments TInvoiceRepository::GetPayments(int invoiceId)
{
    TInvoice invoice;
    if (!FindById(invoiceId, invoice))
        throw EInvoiceError(
            Format(QStringLiteral("Faktura o identyfikatorze %d nie istnieje w tej firmie."), invoiceId));
    TInvoiceReceivedPayments result;
    if (invoice.State != isIssued)
        return result;
    if (!invoice.Payments.isEmpty()) {
        for (const TInvoicePayment& p : invoice.Payments) {
            TInvoiceReceivedPayment r;
            r.InvoiceId = invoiceId;
            r.PaymentDate = p.PaymentDate;
            r.Amount = p.Amount;
            r.Form = p.Form;
            r.Description = p.OtherDescription;
            r.AtIssue = true;
            result.append(r);
        }
    } else if (invoice.PaymentStatus == psPaid) {
        TInvoiceReceivedPayment r;
        r.InvoiceId = invoiceId;
        r.PaymentDate = invoice.PaymentDate;
        r.Amount = invoice.AmountDue;
        r.Form = invoice.PaymentForm;
        r.AtIssue = true;
        result.append(r);
    }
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

Money TInvoiceRepository::PaidAmount(int invoiceId) { return ReceivedPaymentsTotal(GetPayments(invoiceId)); }

void TInvoiceRepository::RegisterPayment(TInvoiceReceivedPayment& payment, const QString& user)
{
    if (payment.Id != 0)
        throw EInvoiceError(
            QStringLiteral("Zarejestrowanej zapłaty nie można zmienić - usuń ją i zarejestruj ponownie."));
    if (GetState(payment.InvoiceId) != isIssued)
        throw EInvoiceError(QStringLiteral("Zapłatę można zarejestrować tylko dla wystawionej faktury."));
    if (payment.Amount.IsZero())
        throw EInvoiceError(QStringLiteral("Podaj kwotę zapłaty (kwota ujemna - zwrot dla nabywcy)."));
    if (!payment.PaymentDate.isValid())
        throw EInvoiceError(QStringLiteral("Podaj datę zapłaty."));
    if (payment.Description.size() > 256)
        throw EInvoiceError(QStringLiteral("Opis zapłaty może mieć najwyżej 256 znaków."));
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
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM faktura_wplata WHERE id = :id AND id_faktura IN (SELECT id "
                                            "FROM faktura WHERE id_firma = :id_firma)"));
    SetParamInteger(q, u"id", paymentId);
    SetParamInteger(q, u"id_firma", FCompanyId);
    if (q.ExecSQL() == 0)
        throw EInvoiceError(Format(QStringLiteral("Zapłata o identyfikatorze %d nie istnieje w tej firmie."), paymentId));
}

TInvoiceReceivedPayments TInvoiceRepository::GetPaymentsInPeriod(const QDate& from, const QDate& to)
{
    TInvoiceReceivedPayments result;
    const QString company = QStringLiteral("f.id_firma = :id_firma AND f.stan = 2");
    auto run = [&](const QString& sql, bool registered) {
        TDbQuery q(*FConnection, sql);
        SetParamInteger(q, u"id_firma", FCompanyId);
        SetParamDate(q, u"data_od", from);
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
    run(QStringLiteral("SELECT f.id AS id_faktura, f.data_zaplaty, f.kwota_naleznosci AS kwota, f.forma_platnosci, "
                       "f.opis_innej_platnosci AS opis FROM faktura f WHERE ") +
            company + QStringLiteral(" AND f.stan_zaplaty = 1 AND f.data_zaplaty >= :data_od AND f.data_zaplaty < "
                                     ":data_do AND NOT EXISTS (SELECT 1 FROM faktura_zaplata z WHERE z.id_faktura = "
                                     "f.id)"),
        false);
    std::stable_sort(result.begin(), result.end(), [](const TInvoiceReceivedPayment& a, const TInvoiceReceivedPayment& b) {
        if (a.PaymentDate != b.PaymentDate)
            return a.PaymentDate < b.PaymentDate;
        if (a.InvoiceId != b.InvoiceId)
            return a.InvoiceId < b.InvoiceId;
        return a.Id < b.Id;
    });
    return result;
}

QList<TInvoice> TInvoiceRepository::GetIssuedInvoices(const QDate& from, const QDate& to)
{
    QList<int> ids;
    {
        TDbQuery q(*FConnection, QStringLiteral("SELECT id FROM faktura WHERE id_firma = :id_firma AND stan = 2 AND "
                                                "data_wystawienia >= :data_od AND data_wystawienia < :data_do ORDER "
                                                "BY data_wystawienia, id"));
        SetParamInteger(q, u"id_firma", FCompanyId);
        SetParamDate(q, u"data_od", from);
        SetParamDate(q, u"data_do", to.addDays(1));
        for (q.Open(); !q.Eof(); q.Next())
            ids << q.Field(0).AsInteger();
    }
    QList<TInvoice> result;
    for (int id : ids)
        AddInvoiceRecord(result, Load(id));
    return result;
}

} // namespace vendaro
