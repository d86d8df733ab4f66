#pragma once
// The answers of the VAT list about cash-method buyers, kept per invoice and
// delivery day (rejestr_vat_nabywca), so that a month is computed alike every
// time and the registry is asked once.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace vendaro {

class TDbConnection;

struct TVatBuyerStatusRow {
    int Id = 0;
    int InvoiceId = 0;
    QDate DeliveryDay;
    QString Nip;
    bool Active = false;
    QDateTime CheckedAt;
    QString Source;
};

class TVatBuyerStatusStore {
public:
    explicit TVatBuyerStatusStore(TDbConnection& connection) : FConnection(connection) {}
    bool Find(int invoiceId, const QDate& deliveryDay, TVatBuyerStatusRow& row);
    // Inserts or replaces the answer of the invoice and day.
    void Store(TVatBuyerStatusRow row);

private:
    TDbConnection& FConnection;
};

} // namespace vendaro
