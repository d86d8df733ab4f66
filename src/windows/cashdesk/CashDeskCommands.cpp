/*
 * Adds three cash desk commands to the main window's registry, plus a hook that registers the
 * source of people for cash documents and removes it again. Each command carries its own
 * conditions for connection, provider and company. A window is built only when its command runs,
 * around a repository made for that window alone and tied to its lifetime.
 */
#include "windows/cashdesk/CashDeskCommands.h"

#include "base/Clock.h"
#include "finance/cashdesk/CashDeskRepository.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/MainRegistry.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/cashdesk/JdgCashDesk.h"
#include "windows/contractors/ContractorMainObjects.h"
#include "windows/sales/InvoicePaymentHooks.h"

#include <memory>

namespace vendaro {

namespace {

const QString kCompanyMessage = QStringLiteral("Wybierz firmę - kasa gotówkowa dotyczy wybranej firmy.");

// Company and user rights are read from the host at the moment of opening and handed to the window
// as they are then.
QWidget* CreateCashWindow(TMainHost& host, TJdgCashWindow window)
{
    const TCompany company = host.CurrentCompany();
    const TCashDeskAccess access = TCashDeskAccess::ForUser(host.CurrentUser());
    std::shared_ptr<TCashDeskRepository> repository = CreateJdgCashDeskRepository(host.Connection(), company.Id);
    // The VAT cash method guards and follows the sales payments that settlements
    // record, with the hooks it gives the invoice list (on the same connection).
    TInvoicePaymentHooks hooks;
    // With no factory registered, the repository simply gets no payment hooks.
    if (const TInvoicePaymentHooksFactory& factory = Provider<InvoicePaymentHooksProvider>()) {
        hooks = factory(host);
        repository->SetSalePaymentCheck(hooks.Check);
        repository->SetOnSalePaymentsChanged(hooks.Changed);
    }
    TContractorMainObjects* objects = TContractorMainObjects::Current();
    std::unique_ptr<QWidget> form(CreateJdgCashWindow(window, repository.get(),
                                                      objects ? &objects->ContractorRepository() : nullptr, company,
                                                      access, Clock::Today()));
    // The form receives only a raw repository pointer and the local shared_ptr ends with this
    // function, so without this link the form would be left with a dangling pointer.
    TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(repository));
    // The two callbacks now sit in the repository, so whatever owns their state has to last as
    // long as the window.
    if (hooks.Owner)
        TAppMdi::LinkObject(form.get(), hooks.Owner);
    return form.release();
}

void AddCashCommand(TMainRegistry& registry, const QString& id, TJdgCashWindow window, TAppIcon icon,
                    const QString& hint)
{
    TMainCommand command = MainCommandTemplate(id);
    command.Icon = icon;
    command.Hint = hint;
    // The enum value indexes both arrays, so their order must follow TJdgCashWindow.
    command.Title = JdgCashWindowCaptions[size_t(window)];
    command.WindowKey = JdgCashWindowKeys[size_t(window)];
    command.BringOpenWindowFirst = true;
    command.NeedsCompany = true;
    command.CompanyMessage = kCompanyMessage;
    // The connection test comes first, so the provider name is asked for only when connected.
    command.Condition = [](TMainHost& host) { return host.IsConnected() && JdgCashDeskSupported(host.ProviderName()); };
    command.SupportsProvider = [](const QString& provider) { return JdgCashDeskSupported(provider); };
    command.ProviderMessage = QStringLiteral("Kasa gotówkowa jest obsługiwana w bazach SQL Server i SQLite.");
    // The window kind is captured by value because the command runs after this function has
    // returned.
    command.CreateWindow = [window](TMainCommandContext& context) { return CreateCashWindow(context.Host, window); };
    registry.Commands.Add(command);
}

} // namespace

void RegisterCashDeskCommands(TMainRegistry& registry)
{
    AddCashCommand(registry, QStringLiteral("CashDocuments"), jcwDocuments, aiCashDesk,
                   QStringLiteral("Dowody KP i KW kas gotówkowych firmy: wpłaty i wypłaty gotówki, rozliczenie faktur "
                                  "sprzedaży i zakupu (zapłata gotówką), wydruk dowodu"));
    AddCashCommand(registry, QStringLiteral("CashReports"), jcwReports, aiBilling,
                   QStringLiteral("Raporty kasowe: zamknięcie okresu kasy, wydruk raportu"));
    AddCashCommand(registry, QStringLiteral("CashDesks"), jcwDesks, aiSettings,
                   QStringLiteral("Kasy gotówkowe firmy: waluta, stan początkowy, numeracja dowodów i raportów"));
    // The owners (and contract persons) offered as the employee of a cash document.
    registry.Hooks.Add({QStringLiteral("CashDeskPeople"),
                        [](TMainHost&) {
                            // Each call makes a new object around the caller's connection, which
                            // must outlive that object.
                            RegisterCashDeskPeople([](TDbConnection& connection) {
                                return std::make_shared<TJdgCashDeskPeople>(&connection);
                            });
                        },
                        nullptr, nullptr, [] { UnregisterCashDeskPeople(); }});
}

} // namespace vendaro
