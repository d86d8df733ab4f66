// The invoice list: one statement of the columns the list shows, read row by
// row, so that a window can show the first rows while the rest still come.
#include "base/Money.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceRepository.h"

namespace vendaro {

// Reads many invoices at once for lists and balances, with the sums of payments computed by the
// database instead of loading each invoice. ListSql builds the statement from the filter, ListRows
// binds it and hands over each row as it is read, and List collects those rows. ListSql and
// ListRows must change together, since the columns are read by position and the conditions added
// decide which parameters occur. IssuedBalances and IssuedPaymentDays are narrower queries over
// issued invoices that follow the same rule for an invoice marked paid without listed payments.
QString TInvoiceRepository::ListSql(const TInvoiceListFilter& filter)
{
    // The earliest dated payment term comes with its invoice: the rows are
    // whole as they are read, with no second pass over the company's terms.
    // The order follows the index on company and issue date (the id is the
    // index's last key), so the first rows come before the last are read.
    QString sql = QStringLiteral(
        "SELECT f.id, f.rodzaj_faktury, f.stan, f.numer, f.data_wystawienia, f.suma_netto, f.suma_vat, "
        "f.kwota_naleznosci, f.waluta, f.stan_zaplaty, p.nazwa, p.identyfikator_podatkowy, p.kraj_identyfikatora, "
        "p.rodzaj_identyfikatora, k.stan AS stan_ksef, k.numer_ksef, k.tryb_offline, k.termin_wysylki, "
        "k.przyczyna_offline, f.spoza_programu, f.numer_ksef_spoza_programu, f.id_kontrahent, f.kurs_waluty, "
        "f.faktura_do_paragonu, (SELECT COUNT(*) FROM faktura_poza_ksef z WHERE z.id_faktura = f.id) AS poza_ksef, "
        "(SELECT SUM(w.kwota) FROM faktura_wplata w WHERE w.id_faktura = f.id) AS wplaty, (SELECT SUM(z.kwota) FROM "
        "faktura_zaplata z WHERE z.id_faktura = f.id) AS zaplaty, (SELECT MIN(t.termin) FROM faktura_termin_platnosci "
        "t WHERE t.id_faktura = f.id AND t.termin IS NOT NULL) AS termin FROM faktura f LEFT JOIN faktura_podmiot p "
        "ON p.id_faktura = f.id AND p.rodzaj = 2 AND p.kolejnosc = 0 LEFT JOIN faktura_ksef k ON k.id_faktura = f.id "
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

// Counts every invoice of the company, whatever the filter, so it suits a size estimate or a total
// but not the number of rows a filtered list will show.
QString TInvoiceRepository::ListCountSql() { return QStringLiteral("SELECT COUNT(*) FROM faktura WHERE id_firma = :id_firma"); }

int TInvoiceRepository::ListCount(TDbConnection& connection, int companyId)
{
    TDbQuery count(connection, ListCountSql());
    SetParamInteger(count, u"id_firma", companyId);
    count.Open();
    return count.Field(0).AsInteger();
}

// Connection and company are parameters here, not taken from the repository's members, so a caller
// can read the list over a connection of its own. Rows are passed on one at a time, and the
// callback ends the reading by returning false.
void TInvoiceRepository::ListRows(TDbConnection& connection, int companyId, const TInvoiceListFilter& filter,
                                  const TInvoiceListRowFunc& row)
{
    const QString text = filter.Text.trimmed();
    TDbQuery q(connection, ListSql(filter));
    SetParamInteger(q, u"id_firma", companyId);
    SetParamDate(q, u"data_od", filter.DateFrom);
    // The day after DateTo is bound because the statement tests with less than: a filter up to 31
    // May becomes below 1 June and keeps all of 31 May. An invalid date has no next day to bind,
    // and its condition is absent too.
    if (filter.DateTo.isValid())
        SetParamDate(q, u"data_do", filter.DateTo.addDays(1));
    SetParamInteger(q, u"stan", filter.StateCode);
    // The percent signs make this a search anywhere in the number or the buyer's name: 12 finds
    // both 12/2024 and 3/12.
    SetParamText(q, u"tekst", QStringLiteral("%") + text + QStringLiteral("%"));
    q.Open();
    // Columns by position: the statement above fixes their order, and a list of
    // many thousand rows should not look each name up again.
    for (; !q.Eof(); q.Next()) {
        TInvoiceListItem it;
        it.Id = q.Field(0).AsInteger();
        it.Kind = InvoiceKindFromCode(q.Field(1).AsString());
        it.State = InvoiceStateFromCode(q.Field(2).AsInteger());
        it.Number = q.Field(3).AsString();
        it.IssueDate = ReadDay(q.Field(4));
        it.TotalNet = ReadAmountValue(q.Field(5));
        it.TotalVat = ReadAmountValue(q.Field(6));
        it.AmountDue = ReadAmountValue(q.Field(7));
        it.CurrencyCode = q.Field(8).AsString();
        const int paymentStatus = q.Field(9).AsInteger();
        it.BuyerName = q.Field(10).AsString();
        it.BuyerTaxId = q.Field(11).AsString();
        // For an identifier of kind 1 the country is left empty, even if one is stored.
        if (q.Field(13).AsInteger() != 1)
            it.BuyerTaxIdCountry = q.Field(12).AsString();
        // The KSeF table is joined with LEFT JOIN, so a NULL state means the invoice has no record
        // there. KsefState is then left at its default, and should be read only when HasKsef is
        // true.
        it.HasKsef = !q.Field(14).IsNull();
        if (it.HasKsef)
            it.KsefState = KsefInvoiceStateFromCode(q.Field(14).AsInteger());
        it.KsefNumber = q.Field(15).AsString();
        it.KsefOffline = it.HasKsef && q.Field(16).AsInteger() != 0;
        it.KsefDeadline = ReadDay(q.Field(17));
        it.KsefOfflineReason = KsefOfflineReasonFromCode(q.Field(18).AsInteger());
        it.External = q.Field(19).AsInteger() != 0;
        // An external invoice carries its KSeF number on its own row, and that replaces whatever
        // the joined record gave.
        if (it.External)
            it.KsefNumber = q.Field(20).AsString();
        it.ContractorId = q.Field(21).AsInteger();
        // Zero stands for no rate stored, so check for it before converting with it.
        it.ExchangeRate = q.Field(22).IsNull() ? 0 : q.Field(22).AsFloat();
        it.ReceiptInvoice = q.Field(23).AsInteger() != 0;
        it.KsefOutside = q.Field(24).AsInteger() != 0;
        const Money wplaty = ReadAmountValue(q.Field(25));
        Money zaplaty = ReadAmountValue(q.Field(26));
        // SUM gives NULL when there are no payments at issue, which differs from a sum of zero.
        // Only then does the paid mark count as full payment; if payments are listed, their sum
        // stands, even when it is less than the amount due.
        if (q.Field(26).IsNull() && paymentStatus == 1)
            zaplaty = it.AmountDue;
        it.Paid = wplaty + zaplaty;
        // With 1000 due, 300 paid at issue and 200 registered later, Paid is 500 and Outstanding
        // 500. An overpayment makes it negative. Drafts and cancelled invoices owe nothing, though
        // Paid still shows what is recorded for them.
        it.Outstanding = it.State == isIssued ? it.AmountDue - wplaty - zaplaty : Money();
        it.DueDate = ReadDay(q.Field(27));
        if (!row(std::move(it)))
            return;
    }
}

TInvoiceListItems TInvoiceRepository::List(const TInvoiceListFilter& filter)
{
    TInvoiceListItems items;
    // Reserves for the unfiltered count, which spares growing the list row by row; a narrow filter
    // leaves part of the space unused.
    items.reserve(ListCount(*FConnection, FCompanyId));
    ListRows(*FConnection, FCompanyId, filter, [&items](TInvoiceListItem&& item) {
        items.append(std::move(item));
        // Returning true asks for the next row, so the whole list is read.
        return true;
    });
    return items;
}

// The day limits the issue date only. Paid sums the payments of any date, so for a day in the past
// the result is not the balance as it stood then, and later payments have to be taken off with the
// help of IssuedPaymentDays.
TInvoiceBalanceItems TInvoiceRepository::IssuedBalances(const QDate& upTo)
{
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT f.id, f.data_wystawienia, f.kwota_naleznosci, f.waluta, f.kurs_waluty, "
                              "f.faktura_do_paragonu, f.stan_zaplaty, (SELECT SUM(w.kwota) FROM faktura_wplata w WHERE "
                              "w.id_faktura = f.id) AS wplaty, (SELECT SUM(z.kwota) FROM faktura_zaplata z WHERE "
                              "z.id_faktura = f.id) AS zaplaty FROM faktura f WHERE f.id_firma = :id_firma AND f.stan = 2 "
                              "AND f.data_wystawienia < :data_do"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamDate(q, u"data_do", upTo.addDays(1));
    TInvoiceBalanceItems items;
    for (q.Open(); !q.Eof(); q.Next()) {
        TInvoiceBalanceItem it;
        it.Id = q.Field(0).AsInteger();
        it.IssueDate = ReadDay(q.Field(1));
        it.AmountDue = ReadAmountValue(q.Field(2));
        it.CurrencyCode = q.Field(3).AsString();
        it.ExchangeRate = q.Field(4).IsNull() ? 0 : q.Field(4).AsFloat();
        it.ReceiptInvoice = q.Field(5).AsInteger() != 0;
        // As the list: an invoice marked paid without its payments at issue
        // is paid in full at issue.
        Money atIssue = ReadAmountValue(q.Field(8));
        if (q.Field(8).IsNull() && q.Field(6).AsInteger() == 1)
            atIssue = it.AmountDue;
        // For 500 due, marked paid, with no payments at issue and a registered refund of -100,
        // this gives -100 + 500 = 400.
        it.Paid = ReadAmountValue(q.Field(7)) + atIssue;
        items.append(std::move(it));
    }
    return items;
}

// Returns only invoice, day and amount, in no set order. Both days of the period are included.
TInvoicePaymentDays TInvoiceRepository::IssuedPaymentDays(const QDate& from, const QDate& to)
{
    // The three kinds of GetPaymentsInPeriod, in one statement.
    TDbQuery q(*FConnection,
               QStringLiteral(
                   "SELECT w.id_faktura, w.data_zaplaty, w.kwota FROM faktura_wplata w JOIN faktura f ON f.id = "
                   "w.id_faktura WHERE f.id_firma = :id_firma AND f.stan = 2 AND w.data_zaplaty >= :data_od AND "
                   "w.data_zaplaty < :data_do UNION ALL SELECT z.id_faktura, z.data_zaplaty, z.kwota FROM "
                   "faktura_zaplata z JOIN faktura f ON f.id = z.id_faktura WHERE f.id_firma = :id_firma AND f.stan = "
                   "2 AND z.data_zaplaty >= :data_od AND z.data_zaplaty < :data_do UNION ALL SELECT f.id, "
                   "f.data_zaplaty, f.kwota_naleznosci FROM faktura f WHERE f.id_firma = :id_firma AND f.stan = 2 AND "
                   "f.stan_zaplaty = 1 AND f.data_zaplaty >= :data_od AND f.data_zaplaty < :data_do AND NOT EXISTS "
                   "(SELECT 1 FROM faktura_zaplata z WHERE z.id_faktura = f.id)"));
    // Each parameter name occurs in all three parts of the statement but is set once.
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamDate(q, u"data_od", from);
    SetParamDate(q, u"data_do", to.addDays(1));
    TInvoicePaymentDays days;
    for (q.Open(); !q.Eof(); q.Next())
        days.append({q.Field(0).AsInteger(), ReadDay(q.Field(1)), ReadAmountValue(q.Field(2))});
    return days;
}

} // namespace vendaro
