/*
 * Connects the invoice list to the program's KSeF outbox without showing the list the outbox's own
 * types. NewKsefOutbox checks the host and the settings, then hands out the outbox adapter, the
 * environment code and a factory of gateways. The list gets a plan from the adapter, has it
 * carried out by ExchangeKsef, at once or on a pool thread, and gives the results back to Apply.
 * Plan and results travel as untyped shared pointers that the adapter alone can read, so they have
 * to come from the adapter itself.
 */
#include "windows/sales/InvoicesKsef.h"

#include "base/Exceptions.h"
#include "core/Logger.h"
#include "ksef/inbox/KsefServiceInvoiceGateway.h"
#include "ksef/outbox/KsefOutbox.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "masterdata/company/Company.h"
#include "ui/main/MainHost.h"
#include "windows/ksef/KsefArea.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

namespace vendaro {

namespace {

class TOutboxGateway : public IInvoicesKsefGateway {
public:
    explicit TOutboxGateway(IKsefInvoiceGatewayPtr inner) : Inner(std::move(inner)) {}
    void Finish() override { Inner->Finish(); }

    // Public because TListOutbox::Execute has to pass the wrapped gateway on to the outbox.
    IKsefInvoiceGatewayPtr Inner;
};

// The program's outbox seen through what the list needs of it.
class TListOutbox : public IInvoicesKsefOutbox {
public:
    TListOutbox(TDbConnection* connection, int companyId)
        : FOutbox(std::make_unique<TInvoiceKsefOutbox>(connection, companyId))
    {
    }

    TInvoicesKsefPlan PrepareSend(const QList<int>& ids, const QString& environment, const QString& user) override
    {
        return Wrap(FOutbox->PrepareSend(ids, environment, user));
    }
    TInvoicesKsefPlan PrepareRefresh(const QString& environment) override
    {
        return Wrap(FOutbox->PrepareRefresh(environment));
    }
    std::shared_ptr<const void> Execute(const TInvoicesKsefPlan& plan, IInvoicesKsefGateway& gateway) override
    {
        // Works only with a gateway made by WrapKsefGateway. Another kind makes the cast throw,
        // and ExchangeKsef turns that into an error text.
        auto& outboxGateway = dynamic_cast<TOutboxGateway&>(gateway);
        // The cast of plan.Data is not checked, so the plan must come from Wrap. The call is
        // static and leaves FOutbox alone, which keeps the connection behind it out of the worker
        // thread.
        return std::make_shared<std::vector<TKsefSendResult>>(
            TInvoiceKsefOutbox::Execute(*std::static_pointer_cast<const TKsefOutboxPlan>(plan.Data),
                                        *outboxGateway.Inner));
    }
    TInvoicesKsefResult Apply(const TInvoicesKsefPlan& plan, const std::shared_ptr<const void>& results,
                              const QString& user) override
    {
        // Both pointers are dereferenced without a test. The results are null after a failed
        // exchange, so the caller must look at the error first, as ApplyKsefResults does.
        const TKsefOutboxResult applied =
            FOutbox->Apply(*std::static_pointer_cast<const TKsefOutboxPlan>(plan.Data),
                           *std::static_pointer_cast<const std::vector<TKsefSendResult>>(results), user);
        TInvoicesKsefResult result;
        result.Accepted = applied.Accepted;
        result.Rejected = applied.Rejected;
        result.NotSent = applied.NotSent;
        result.NotSaved = applied.NotSaved;
        result.Summary = applied.Summary();
        return result;
    }
    void MarkOutsideKsef(int invoiceId, const QString& user) override { FOutbox->MarkOutsideKsef(invoiceId, user); }
    void UnmarkOutsideKsef(int invoiceId) override { FOutbox->UnmarkOutsideKsef(invoiceId); }
    QDate PrepareOffline(int invoiceId, const QString& environment, const QString& user, TKsefOfflineReason reason,
                         const QDate& endDate) override
    {
        return FOutbox->PrepareOffline(invoiceId, environment, user, reason, endDate);
    }
    int SetOfflineEnd(const QString& environment, TKsefOfflineReason reason, const QDate& endDate,
                      const QString& user) override
    {
        return FOutbox->SetOfflineEnd(environment, reason, endDate, user);
    }
    QString Upo(int invoiceId) override { return FOutbox->Upo(invoiceId); }
    QStringList SessionUpo(int invoiceId) override { return FOutbox->SessionUpo(invoiceId); }

private:
    static TInvoicesKsefPlan Wrap(TKsefOutboxPlan plan)
    {
        TInvoicesKsefPlan wrapped;
        wrapped.EnvironmentCode = plan.EnvironmentCode;
        wrapped.InvoiceCount = int(plan.Invoices.size());
        wrapped.RefreshCount = int(plan.Refresh.size());
        wrapped.Skipped = plan.Skipped;
        // The move comes last: the counts and the skipped list above are read from the plan while
        // it is still whole.
        wrapped.Data = std::make_shared<const TKsefOutboxPlan>(std::move(plan));
        return wrapped;
    }

    std::unique_ptr<TInvoiceKsefOutbox> FOutbox;
};

} // namespace

TInvoicesKsefExchange ExchangeKsef(IInvoicesKsefOutbox& outbox, const TInvoicesKsefPlan& plan,
                                   IInvoicesKsefGateway& gateway)
{
    // Either Results or Error gets filled: if Execute throws, Results stays null and the text
    // tells why.
    TInvoicesKsefExchange exchange;
    try {
        exchange.Results = outbox.Execute(plan, gateway);
    } catch (const std::exception& e) {
        exchange.Error = ExceptionText(e);
    }
    return exchange;
}

void ExchangeKsefInBackground(const IInvoicesKsefOutboxPtr& outbox, const TInvoicesKsefPlan& plan,
                              const IInvoicesKsefGatewayPtr& gateway,
                              std::function<void(const TInvoicesKsefExchange&)> done)
{
    // The lambda owns copies of the shared pointers and of the plan, so closing the window during
    // the exchange does not pull them away from the worker.
    QThreadPool::globalInstance()->start([outbox, plan, gateway, done = std::move(done)] {
        TInvoicesKsefExchange exchange;
        try {
            exchange = ExchangeKsef(*outbox, plan, *gateway);
        } catch (...) {
            // ExchangeKsef catches only standard exceptions. Others are stopped here, since an
            // exception leaving a pool thread would end the program.
            exchange.Error = QStringLiteral("Nieznany błąd komunikacji z KSeF.");
        }
        // Queued to the application object, so done runs in the main thread, where it may touch
        // windows and the database.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [outbox, gateway, done, exchange] { done(exchange); }, Qt::QueuedConnection);
    });
}

IInvoicesKsefOutboxPtr NewKsefOutboxAdapter(TDbConnection* connection, int companyId)
{
    return std::make_shared<TListOutbox>(connection, companyId);
}

IInvoicesKsefGatewayPtr WrapKsefGateway(std::shared_ptr<IKsefInvoiceGateway> gateway)
{
    return std::make_shared<TOutboxGateway>(std::move(gateway));
}

IInvoicesKsefOutboxPtr NewKsefOutbox(TMainHost& host, QString& environmentCode, TInvoicesKsefGatewayFactory& gateway)
{
    // Both outputs are cleared first, so that an early return leaves no code or factory from a
    // previous call.
    environmentCode.clear();
    gateway = nullptr;
    if (!host.IsConnected() || !host.HasCompany() || !host.Connection() ||
        host.CurrentCompany().Nip.trimmed().isEmpty() ||
        !TKsefSettingsRepository::IsSupportedProvider(host.ProviderName()))
        return nullptr;
    try {
        std::shared_ptr<TKsefService> service = KsefService(host);
        TKsefSettingsRepository settings(host.Connection());
        TKsefEnvironment environment = keTest;
        const int companyId = host.CurrentCompany().Id;
        // No environment stored for the company means that KSeF is not set up: the list simply
        // gets no outbox, and nothing is logged.
        if (!settings.TryGetEnvironment(companyId, environment))
            return nullptr;
        environmentCode = KsefEnvironmentCode(environment);
        TMainHost* hostPtr = &host;
        // The sign-in happens each time the factory is called, not when the list opens. The
        // service is shared, but the host is held by a bare pointer and must outlive the factory.
        gateway = [hostPtr, service, companyId]() -> IInvoicesKsefGatewayPtr {
            EnsureKsefSignIn(*hostPtr);
            return WrapKsefGateway(TKsefServiceInvoiceGateway::Create(service, companyId));
        };
        return NewKsefOutboxAdapter(host.Connection(), companyId);
    } catch (const std::exception& e) {
        // The factory may already be set when creating the adapter fails, and it must not remain
        // without an outbox. The failure is only logged, so the list still opens.
        gateway = nullptr;
        LogWarningFmt(QStringLiteral("Faktury: wysyłka do KSeF niedostępna - %s"), ExceptionText(e));
        return nullptr;
    }
}

} // namespace vendaro
