#pragma once
// Sends the company's due invoices to KSeF and re-checks unfinished sends
// without the user: one Run takes up to 100 waiting invoices, prepares them
// through the outbox (main thread), sends them on a worker thread and applies
// the results on the main thread, then reports through a callback.
//
// The sender may be freed while its worker still talks to KSeF: the worker
// holds a shared liveness guard, and its queued completion does nothing once
// the guard is dead (no write, no callback). The rows then stay prepared
// (state 1) and a later run sends them again.
#include "ksef/outbox/KsefOutbox.h"

#include <atomic>
#include <functional>
#include <memory>

namespace vendaro {

struct TKsefAutoGuard {
    std::atomic<bool> Alive{true};
};
using TKsefAutoGuardPtr = std::shared_ptr<TKsefAutoGuard>;

// Runs work on a new worker thread and queues the completion to the main
// thread, which runs it only while the guard is alive. Without a background
// both run at once on the calling thread.
void RunKsefBackground(bool inBackground, const TKsefAutoGuardPtr& guard, std::function<void()> work,
                       std::function<void()> completed);

struct TKsefAutoSendResult {
    bool Ran = false;
    int Invoices = 0;
    int Refreshed = 0;
    TKsefOutboxResult Outcome;
    QString Error;
};

using TKsefAutoGatewayFunc = std::function<IKsefInvoiceGatewayPtr()>;
using TKsefAutoSendDone = std::function<void(const TKsefAutoSendResult&)>;

class TKsefAutoSender {
public:
    TKsefAutoSender(TDbConnection* connection, int companyId, const QString& user);
    ~TKsefAutoSender();
    TKsefAutoSender(const TKsefAutoSender&) = delete;
    TKsefAutoSender& operator=(const TKsefAutoSender&) = delete;

    TInvoiceKsefOutbox& Outbox() { return *FOutbox; }
    bool Busy() const { return FBusy; }
    bool RunInBackground = true;
    // Invoices taken by one run.
    static constexpr int MaxInvoicesPerRun = 100;

    bool Run(const QString& environmentCode, const QDate& from, const TKsefAutoGatewayFunc& gateway,
             const TKsefAutoSendDone& onDone);

private:
    void Complete(const TKsefOutboxPlan& plan, const std::vector<TKsefSendResult>& results,
                  const IKsefInvoiceGatewayPtr& gateway, const TKsefAutoSendDone& onDone);

    std::unique_ptr<TInvoiceKsefOutbox> FOutbox;
    QString FUser;
    bool FBusy = false;
    TKsefAutoGuardPtr FGuard;
};

QString KsefAutoSendResultText(const TKsefAutoSendResult& result);

} // namespace vendaro
