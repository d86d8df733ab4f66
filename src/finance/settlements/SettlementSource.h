#pragma once
// Open settlement items that come from somewhere other than the invoice
// tables: the settlement accounts of full accounting books. The books fill
// the slot with a factory of their source when they start and empty it when
// they end; while it is empty the settlements work on invoices alone.
#include "base/Money.h"
#include "core/Providers.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;

struct TSettlementSourcePayment {
    QDate PaymentDate;
    Money Amount;

    static TSettlementSourcePayment Make(const QDate& paymentDate, Money amount);
};
using TSettlementSourcePayments = QList<TSettlementSourcePayment>;

struct TSettlementSourceItem {
    bool Receivable = true;
    int SettlementId = 0;
    int InvoiceId = 0;
    QString Number;
    QString Counterparty;
    QString TaxId;
    int ContractorId = 0;
    QDate IssueDate;
    QDate DueDate; // null when none
    Money Gross;
    Money Paid;
    QString CurrencyCode;
    QString Account;
    TSettlementSourcePayments Payments;

    Money Outstanding() const { return Gross - Paid; }
    // Trimmed, upper case, "PLN" when empty.
    QString Currency() const;
};
using TSettlementSourceItems = QList<TSettlementSourceItem>;

// Trimmed, upper case, "PLN" when empty: the currency of a source item or surplus.
QString SettlementCurrency(const QString& code);

class ISettlementSource {
public:
    virtual ~ISettlementSource() = default;
    virtual QString Caption() = 0;
    virtual bool Handles(int companyId, const QDate& asOf) = 0;
    // With openOnly the items whose outstanding amount is 0 are left out.
    virtual TSettlementSourceItems GetItems(int companyId, const QDate& asOf, bool openOnly) = 0;
};
using ISettlementSourcePtr = std::shared_ptr<ISettlementSource>;

using TSettlementSourceFactory = std::function<ISettlementSourcePtr(TDbConnection& connection)>;
using SettlementSourceProvider = TProviderKey<TSettlementSourceFactory, "SettlementSource">;

void AddSourcePayment(TSettlementSourcePayments& payments, const TSettlementSourcePayment& payment);
void AddSourceItem(TSettlementSourceItems& items, const TSettlementSourceItem& item);

// The slot: filled and emptied by the books' link.
void RegisterSettlementSource(TSettlementSourceFactory factory);
void UnregisterSettlementSource();
// The factory's source for the connection; nullptr while the slot is empty.
ISettlementSourcePtr CreateSettlementSource(TDbConnection& connection);
// The source only when it answers for the company on the day, else nullptr.
ISettlementSourcePtr SettlementSourceFor(TDbConnection& connection, int companyId, const QDate& asOf);

} // namespace vendaro
