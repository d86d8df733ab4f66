/*
 * A run gathers waiting invoices and unfinished sends into one plan, opens a gateway, executes the
 * plan and applies the results. Calls on the outbox object stay in Run and Complete, while the
 * work given to the other thread touches just the plan, the channel and the results vector. The
 * shared guard decides whether the completion may still reach the sender. With RunInBackground
 * off, the same steps finish before Run returns.
 */
#include "ksef/background/KsefAutoSend.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <thread>

namespace vendaro {

void RunKsefBackground(bool inBackground, const TKsefAutoGuardPtr& guard, std::function<void()> work,
                       std::function<void()> completed)
{
    if (!inBackground) {
        work();
        completed();
        return;
    }
    std::thread([guard, work = std::move(work), completed = std::move(completed)]() mutable {
        work();
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application object there is no main event loop to queue to, so the completion
        // is dropped.
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [guard, completed = std::move(completed)] {
                // Checked inside the queued call and not on the worker, because the sender can be
                // freed while the event waits. The sender's completion captures a raw this
                // pointer.
                if (guard->Alive)
                    completed();
            },
            Qt::QueuedConnection);
    }).detach();
}

TKsefAutoSender::TKsefAutoSender(TDbConnection* connection, int companyId, const QString& user)
    : FOutbox(std::make_unique<TInvoiceKsefOutbox>(connection, companyId)), FUser(user),
      FGuard(std::make_shared<TKsefAutoGuard>())
{
}

TKsefAutoSender::~TKsefAutoSender() { FGuard->Alive = false; }

// False means nothing was started and onDone will not be called. True means the outcome goes to
// onDone, either before the return or later from the queued completion.
bool TKsefAutoSender::Run(const QString& environmentCode, const QDate& from, const TKsefAutoGatewayFunc& gateway,
                          const TKsefAutoSendDone& onDone)
{
    if (FBusy || !FOutbox->CanUseKsef())
        return false;
    auto plan = std::make_shared<TKsefOutboxPlan>();
    IKsefInvoiceGatewayPtr channel;
    try {
        const QList<int> candidates = FOutbox->AutoSendCandidates(environmentCode, from, MaxInvoicesPerRun);
        TKsefOutboxPlan refresh = FOutbox->PrepareRefresh(environmentCode);
        if (candidates.isEmpty() && refresh.Refresh.empty())
            return false;
        channel = gateway ? gateway() : nullptr;
        if (!channel)
            throw Exception(QStringLiteral("Połączenie z KSeF jest niedostępne - sprawdź ustawienia KSeF firmy."));
        // With refresh rows alone PrepareSend is skipped, so the code is normalised here: " test"
        // becomes "TEST".
        if (candidates.isEmpty())
            plan->EnvironmentCode = environmentCode.trimmed().toUpper();
        else
            *plan = FOutbox->PrepareSend(candidates, environmentCode, FUser);
        plan->Refresh = refresh.Refresh;
    } catch (const Exception& e) {
        if (onDone) {
            TKsefAutoSendResult result;
            result.Error = e.Message();
            onDone(result);
        }
        // The failure has already been reported, so this counts as handled. FBusy was not set yet,
        // and a later Run can try again.
        return true;
    }
    if (plan->IsEmpty())
        return false;

    auto results = std::make_shared<std::vector<TKsefSendResult>>();
    // Set before the thread starts, so that a second Run cannot prepare another plan while this
    // one is in flight.
    if (RunInBackground)
        FBusy = true;
    RunKsefBackground(
        RunInBackground, FGuard, [plan, channel, results] { *results = TInvoiceKsefOutbox::Execute(*plan, *channel); },
        [this, plan, channel, results, onDone] {
            // Cleared before Complete calls onDone, so a callback that starts another Run is not
            // refused.
            FBusy = false;
            Complete(*plan, *results, channel, onDone);
        });
    return true;
}

void TKsefAutoSender::Complete(const TKsefOutboxPlan& plan, const std::vector<TKsefSendResult>& results,
                               const IKsefInvoiceGatewayPtr& gateway, const TKsefAutoSendDone& onDone)
{
    TKsefAutoSendResult result;
    result.Ran = true;
    result.Invoices = int(plan.Invoices.size());
    result.Refreshed = int(plan.Refresh.size());
    try {
        // When Finish throws, Apply is skipped and the result carries both Ran and an error.
        gateway->Finish();
        result.Outcome = FOutbox->Apply(plan, results, FUser);
    } catch (const Exception& e) {
        result.Error = e.Message();
    }
    if (onDone)
        onDone(result);
}

QString KsefAutoSendResultText(const TKsefAutoSendResult& result)
{
    // Error is tested first because a run that failed while completing also has Ran set.
    if (!result.Error.isEmpty())
        return QStringLiteral("Wysyłka do KSeF w tle: ") + result.Error;
    if (result.Ran)
        return QStringLiteral("Wysyłka do KSeF w tle: ") + result.Outcome.Summary();
    return QString();
}

} // namespace vendaro
