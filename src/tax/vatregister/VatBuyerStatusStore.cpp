/*
 * Keeps one registry answer per invoice and delivery day in rejestr_vat_nabywca. Find reads a row
 * through the shared column map, and Store calls Find within its transaction to choose between
 * update and insert.
 */
#include "tax/vatregister/VatBuyerStatusStore.h"

#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

namespace vendaro {

namespace {

const TRowMap<TVatBuyerStatusRow>& Map()
{
    using R = TVatBuyerStatusRow;
    static const TRowMap<R> map = [] {
        TRowMap<R> m;
        m.Key<&R::Id>(QStringLiteral("id"))
            .Integer<&R::InvoiceId>(QStringLiteral("id_faktura"))
            .Day<&R::DeliveryDay>(QStringLiteral("data_dostawy"))
            .Text<&R::Nip>(QStringLiteral("nip"))
            .Boolean<&R::Active>(QStringLiteral("czynny_vat"))
            .DateTime<&R::CheckedAt>(QStringLiteral("data_sprawdzenia"))
            .Text<&R::Source>(QStringLiteral("zrodlo"), cfNullable);
        return m;
    }();
    return map;
}

const QString kTable = QStringLiteral("rejestr_vat_nabywca");

} // namespace

bool TVatBuyerStatusStore::Find(int invoiceId, const QDate& deliveryDay, TVatBuyerStatusRow& row)
{
    // The day is matched as a half-open range, so a time part in data_dostawy would not matter:
    // for 10 March the row must lie at or after 10 March and before 11 March. On no match row
    // stays as the caller left it.
    TDbQuery q(FConnection, QStringLiteral("SELECT ") + Map().ColumnList() + QStringLiteral(" FROM ") + kTable
                                + QStringLiteral(" WHERE id_faktura = :id_faktura AND data_dostawy >= :od AND "
                                                 "data_dostawy < :do"));
    SetParamId(q, u"id_faktura", invoiceId);
    SetParamDate(q, u"od", deliveryDay);
    SetParamDate(q, u"do", deliveryDay.addDays(1));
    q.Open();
    if (q.Eof())
        return false;
    row = Map().Read(q);
    return true;
}

void TVatBuyerStatusStore::Store(TVatBuyerStatusRow row)
{
    RunInTransaction(FConnection, [&] {
        TVatBuyerStatusRow stored;
        if (Find(row.InvoiceId, row.DeliveryDay, stored)) {
            // The update needs the key of the stored row; whatever Id the caller passed in is
            // replaced.
            row.Id = stored.Id;
            Map().Update(FConnection, kTable, row);
        } else {
            Map().Insert(FConnection, kTable, row, false);
        }
    });
}

} // namespace vendaro
