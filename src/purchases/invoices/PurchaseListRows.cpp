// The purchase list: the headers of a filter, newest issue date first, and
// the narrow rows of the list window read one by one.
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "purchases/invoices/PurchaseRowMaps.h"

namespace vendaro {

namespace {

// The statement of a filter from a select without condition. The order
// follows the index on company and issue date (the id is its last key), so
// the first rows come before the last are read.
QString ListStatement(const QString& select, const TPurchaseListFilter& filter)
{
    QString sql = select + QStringLiteral(" WHERE f.id_firma = :id_firma");
    if (filter.DateFrom.isValid())
        sql += QStringLiteral(" AND f.data_wystawienia >= :od");
    if (filter.DateTo.isValid())
        sql += QStringLiteral(" AND f.data_wystawienia < :do_nastepnego_dnia");
    if (filter.StateCode != 0)
        sql += QStringLiteral(" AND f.stan = :stan");
    if (!filter.IncludeRejected)
        sql += QStringLiteral(" AND COALESCE(f.odrzucona, 0) = 0");
    if (!filter.Text.trimmed().isEmpty())
        sql += QStringLiteral(" AND (f.numer LIKE :tekst OR f.dostawca_nazwa LIKE :tekst OR f.dostawca_nip LIKE :tekst)");
    sql += QStringLiteral(" ORDER BY f.data_wystawienia DESC, f.id DESC");
    return sql;
}

// Reads the headers of the statement, each handed to `row` until it says stop.
void ReadList(TDbConnection& connection, const QString& select, int companyId, const TPurchaseListFilter& filter,
              const TPurchaseRowFunc& row)
{
    TDbQuery q(connection, ListStatement(select, filter));
    SetParamInteger(q, u"id_firma", companyId);
    SetParamDate(q, u"od", filter.DateFrom);
    SetParamDate(q, u"do_nastepnego_dnia", filter.DateTo.isValid() ? filter.DateTo.addDays(1) : QDate());
    SetParamInteger(q, u"stan", filter.StateCode);
    SetParamText(q, u"tekst", u'%' + filter.Text.trimmed() + u'%');
    q.Open();
    const auto reader = purchasemaps::Header().Reader(q);
    for (; !q.Eof(); q.Next())
        if (!row(reader.Read()))
            return;
}

// The columns of the list window; the header's other members stay as a new record has them.
QString ListWindowSelect(bool sqlServer)
{
    const QString paid = QStringLiteral("(SELECT SUM(z.kwota) FROM faktura_zakupu_zaplata z WHERE z.id_faktura_zakupu = f.id)");
    return QStringLiteral("SELECT f.id, f.id_firma, f.stan, f.odrzucona, f.poprzedni_program, f.rodzaj_faktury, "
                          "f.numer, f.dostawca_nazwa, f.dostawca_nip, f.data_wystawienia, f.oznaczenie_ksef, "
                          "f.numer_ksef, f.dokument, f.rodzaj_transakcji, f.waluta, f.suma_netto, f.suma_vat, "
                          "f.suma_brutto, f.forma_platnosci, f.kolumna_kpir, ")
         + (sqlServer ? paid : QStringLiteral("CAST(COALESCE(") + paid + QStringLiteral(", 0) AS REAL)"))
         + QStringLiteral(" AS zaplacono FROM faktura_zakupu f");
}

} // namespace

TPurchaseInvoices TPurchaseRepository::List(const TPurchaseListFilter& filter)
{
    TPurchaseInvoices list;
    ReadList(FConnection, HeaderSelect(FIsSqlServer), FCompanyId, filter, [&list](TPurchaseInvoice&& invoice) {
        list << std::move(invoice);
        return true;
    });
    return list;
}

QString TPurchaseRepository::ListRowsSql(const TPurchaseListFilter& filter, bool sqlServer)
{
    return ListStatement(ListWindowSelect(sqlServer), filter);
}

void TPurchaseRepository::ListRows(TDbConnection& connection, int companyId, const TPurchaseListFilter& filter,
                                   const TPurchaseRowFunc& row)
{
    ReadList(connection, ListWindowSelect(IsSqlServerConnection(connection)), companyId, filter, row);
}

} // namespace vendaro
