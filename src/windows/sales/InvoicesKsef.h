#pragma once
// What the sales invoice list needs of the KSeF outbox: prepare a send or a
// refresh on the main thread, run it against KSeF on a worker (no database,
// no window), apply the results on the main thread, and the offline, outside-
// KSeF and UPO operations. The program's outbox is adapted to it where the
// main window opens the list; tests give a fake.
#include "sales/invoices/InvoiceTypes.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace vendaro {

// A prepared send or refresh. Data is the outbox's own plan.
struct TInvoicesKsefPlan {
    QString EnvironmentCode;
    int InvoiceCount = 0;     // invoices to send
    int RefreshCount = 0;     // states and session receipts to ask for
    QStringList Skipped;      // invoices left out, and why
    std::shared_ptr<const void> Data;

    bool IsEmpty() const { return InvoiceCount == 0 && RefreshCount == 0; }
};

// The outcome of applying a send.
struct TInvoicesKsefResult {
    int Accepted = 0;
    int Rejected = 0;
    int NotSent = 0;
    int NotSaved = 0;
    QString Summary;  // "KSeF: przyjęte %d ..." as the outbox writes it
};

// One KSeF session of one send; made on the main thread, finished on it.
class IInvoicesKsefGateway {
public:
    virtual ~IInvoicesKsefGateway() = default;
    virtual void Finish() = 0;
};
using IInvoicesKsefGatewayPtr = std::shared_ptr<IInvoicesKsefGateway>;
using TInvoicesKsefGatewayFactory = std::function<IInvoicesKsefGatewayPtr()>;

class IInvoicesKsefOutbox {
public:
    virtual ~IInvoicesKsefOutbox() = default;
    virtual TInvoicesKsefPlan PrepareSend(const QList<int>& invoiceIds, const QString& environmentCode,
                                          const QString& user) = 0;
    virtual TInvoicesKsefPlan PrepareRefresh(const QString& environmentCode) = 0;
    // Worker thread: talks to KSeF through the gateway only. The results are
    // the outbox's own, handed back to Apply.
    virtual std::shared_ptr<const void> Execute(const TInvoicesKsefPlan& plan, IInvoicesKsefGateway& gateway) = 0;
    virtual TInvoicesKsefResult Apply(const TInvoicesKsefPlan& plan, const std::shared_ptr<const void>& results,
                                      const QString& user) = 0;
    virtual void MarkOutsideKsef(int invoiceId, const QString& user) = 0;
    virtual void UnmarkOutsideKsef(int invoiceId) = 0;
    // The send deadline; null when it waits for the announced end of a failure.
    virtual QDate PrepareOffline(int invoiceId, const QString& environmentCode, const QString& user,
                                 TKsefOfflineReason reason, const QDate& endDate) = 0;
    virtual int SetOfflineEnd(const QString& environmentCode, TKsefOfflineReason reason, const QDate& endDate,
                              const QString& user) = 0;
    virtual QString Upo(int invoiceId) = 0;
    virtual QStringList SessionUpo(int invoiceId) = 0;
};
using IInvoicesKsefOutboxPtr = std::shared_ptr<IInvoicesKsefOutbox>;

// What the outbox's exchange with KSeF answered: its results, or the text of
// its failure.
struct TInvoicesKsefExchange {
    std::shared_ptr<const void> Results;
    QString Error;
};
// The exchange of a plan, a failure caught as its text.
TInvoicesKsefExchange ExchangeKsef(IInvoicesKsefOutbox& outbox, const TInvoicesKsefPlan& plan,
                                   IInvoicesKsefGateway& gateway);
// The same on a worker, which touches no connection and no window; `done`
// runs on the main thread, while the outbox and the gateway are still held
// there, so that they are released on the thread whose connection they use.
void ExchangeKsefInBackground(const IInvoicesKsefOutboxPtr& outbox, const TInvoicesKsefPlan& plan,
                              const IInvoicesKsefGatewayPtr& gateway,
                              std::function<void(const TInvoicesKsefExchange&)> done);

} // namespace vendaro

namespace vendaro {

class IKsefInvoiceGateway;
class TDbConnection;
class TMainHost;

// The program's KSeF outbox of a company seen through the list's interface,
// and one KSeF session of the outbox wrapped for it.
IInvoicesKsefOutboxPtr NewKsefOutboxAdapter(TDbConnection* connection, int companyId);
IInvoicesKsefGatewayPtr WrapKsefGateway(std::shared_ptr<IKsefInvoiceGateway> gateway);

// The company's KSeF outbox for the invoice list, with its environment code and
// a gateway factory that signs in when the company needs it; nothing (and no
// message) without a company NIP, on another kind of database or without a
// chosen KSeF environment. A failure is one warning line in the program log.
IInvoicesKsefOutboxPtr NewKsefOutbox(TMainHost& host, QString& environmentCode, TInvoicesKsefGatewayFactory& gateway);

} // namespace vendaro
