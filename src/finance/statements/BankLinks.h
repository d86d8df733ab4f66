#pragma once
// What the bank statements need of the KPiR ledger and of the owners' ZUS
// payments, which come later in the engine: two small interfaces and the
// records that cross them. The books that keep those registers implement them
// and hand them to the settlement when the user may change that register.
#include "base/Exceptions.h"
#include "base/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace vendaro {

// A cost entry of the KPiR ledger as the bank statements see it.
struct TBankLedgerCost {
    int Id = 0;           // 0 before the entry is stored
    QDate Date;           // the event day
    QString DocumentNo;
    QString DocumentText; // read only: the KSeF number, or the document number without one
    QString ContractorName;
    QString ContractorAddress;
    QString Description;
    Money Amount; // positive
    QString Notes;
};

using TBankLedgerCosts = QList<TBankLedgerCost>;

// A ZUS contribution payment of one owner.
struct TBankZusPayment {
    int Id = 0; // 0 before it is stored
    int OwnerId = 0;
    int Year = 0;
    int Month = 0; // 1 to 12
    QDate PaymentDate;
    Money Amount; // positive
    QString Notes;
};

using TBankZusPayments = QList<TBankZusPayment>;

// The one failure of IBankZusLink::DeletePayment that a caller may ignore: the
// payment is not there (any more). Other failures, whatever their wording,
// are of other classes.
VENDARO_EXCEPTION(EBankZusPaymentMissing, Exception);

class IBankLedgerLink {
public:
    virtual ~IBankLedgerLink() = default;
    // True when the company keeps a KPiR book or a revenue register in the
    // year; `hasCosts` only for the KPiR book; `message` the ledger's
    // explanation when the answer is false.
    virtual bool LedgerKind(int companyId, int year, bool& hasCosts, QString& message) = 0;
    // Stores a manual KPiR entry for the cost and rewrites the cost from it.
    virtual void AddCost(int companyId, TBankLedgerCost& cost, const QString& user) = 0;
    virtual bool CostExists(int id) = 0;
    virtual void DeleteCost(int id) = 0;
    // The manual cost entries dated within the days, both ends included.
    virtual TBankLedgerCosts KnownCosts(int companyId, const QDate& from, const QDate& to) = 0;
};

class IBankZusLink {
public:
    virtual ~IBankZusLink() = default;
    virtual QList<int> OwnerIds(int companyId) = 0;
    // "first last", trimmed, in the order of OwnerIds.
    virtual QStringList OwnerNames(int companyId) = 0;
    virtual TBankZusPayments PaymentsPaidBetween(int ownerId, const QDate& from, const QDate& to) = 0;
    // Stores the payment and rewrites it from the stored row.
    virtual void AddPayment(TBankZusPayment& payment, const QString& user) = 0;
    // With `ignoreMissing` a payment that is not there is no failure; an
    // implementation raises EBankZusPaymentMissing for it and nothing else.
    virtual void DeletePayment(int id, bool ignoreMissing) = 0;
};

using IBankLedgerLinkPtr = std::shared_ptr<IBankLedgerLink>;
using IBankZusLinkPtr = std::shared_ptr<IBankZusLink>;

} // namespace vendaro
