// The purchase list: the headers of a filter, newest issue date first, and
// the narrow rows of the list window read one by one.
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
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

// Opens the statement with the filter's parameters.
void OpenList(TDbQuery& q, int companyId, const TPurchaseListFilter& filter)
{
    SetParamInteger(q, u"id_firma", companyId);
    SetParamDate(q, u"od", filter.DateFrom);
    SetParamDate(q, u"do_nastepnego_dnia", filter.DateTo.isValid() ? filter.DateTo.addDays(1) : QDate());
    SetParamInteger(q, u"stan", filter.StateCode);
    SetParamText(q, u"tekst", u'%' + filter.Text.trimmed() + u'%');
    q.Open();
}

// The columns of the list window, in the order ListRows reads them.
QString ListWindowSelect(bool sqlServer)
{
    const QString paid = QStringLiteral("(SELECT SUM(z.kwota) FROM faktura_zakupu_zaplata z WHERE z.id_faktura_zakupu = f.id)");
    return QStringLiteral("SELECT f.id, f.stan, f.odrzucona, f.poprzedni_program, f.numer, f.dostawca_nazwa, "
                          "f.dostawca_nip, f.data_wystawienia, CASE WHEN f.numer_ksef IS NULL OR f.numer_ksef = '' "
                          "THEN 0 ELSE 1 END AS ma_numer_ksef, f.waluta, f.suma_netto, f.suma_vat, f.suma_brutto, ")
         + (sqlServer ? paid : QStringLiteral("CAST(COALESCE(") + paid + QStringLiteral(", 0) AS REAL)"))
         + QStringLiteral(" AS zaplacono FROM faktura_zakupu f");
}

} // namespace

QString TPurchaseListItem::StatusCaption() const { return PurchaseStatusCaption(State, Rejected, PreviousProgram); }

TPurchaseInvoices TPurchaseRepository::List(const TPurchaseListFilter& filter)
{
    TPurchaseInvoices list;
    TDbQuery q(FConnection, ListStatement(HeaderSelect(FIsSqlServer), filter));
    OpenList(q, FCompanyId, filter);
    const auto reader = purchasemaps::Header().Reader(q);
    for (; !q.Eof(); q.Next())
        list << reader.Read();
    return list;
}

QString TPurchaseRepository::ListRowsSql(const TPurchaseListFilter& filter, bool sqlServer)
{
    return ListStatement(ListWindowSelect(sqlServer), filter);
}

void TPurchaseRepository::ListRows(TDbConnection& connection, int companyId, const TPurchaseListFilter& filter,
                                   const TPurchaseRowFunc& row)
{
    TDbQuery q(connection, ListRowsSql(filter, IsSqlServerConnection(connection)));
    OpenList(q, companyId, filter);
    // Columns by position: the select above fixes their order, and a list of
    // many thousand rows should not look each name up again. Each is read as
    // the header's row map reads it.
    for (; !q.Eof(); q.Next()) {
        TPurchaseListItem it;
        it.Id = q.Field(0).AsInteger();
        it.State = PurchaseStateFromCode(q.Field(1).AsInteger());
        it.Rejected = q.Field(2).AsBoolean();
        it.PreviousProgram = q.Field(3).AsBoolean();
        it.Number = q.Field(4).AsString();
        it.SupplierName = q.Field(5).AsString();
        it.SupplierTaxId = q.Field(6).AsString();
        const TDbField issue = q.Field(7);
        it.IssueDate = issue.IsNull() ? QDate() : ReadDay(issue);
        it.HasKsefNumber = q.Field(8).AsInteger() != 0;
        it.CurrencyCode = q.Field(9).AsString();
        it.TotalNet = q.Field(10).AsMoney();
        it.TotalVat = q.Field(11).AsMoney();
        it.TotalGross = q.Field(12).AsMoney();
        it.PaidAmount = q.Field(13).AsMoney();
        if (!row(std::move(it)))
            return;
    }
}

} // namespace vendaro
