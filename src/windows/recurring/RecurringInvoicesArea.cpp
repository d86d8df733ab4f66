#include "windows/recurring/RecurringInvoicesArea.h"

#include "base/Clock.h"
#include "core/Logger.h"
#include "core/users/User.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/AppAreas.h"
#include "ui/main/MainRibbonLayout.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "windows/recurring/RecurringDueForm.h"
#include "windows/recurring/RecurringInvoicesForm.h"
#include "windows/recurring/RecurringTemplateForm.h"
#include "windows/sales/InvoicesCommands.h"

namespace vendaro {

namespace {

const QString kFunction = QStringLiteral("INVOICES");

// "Faktura cykliczna" of the invoice list: a template copying the chosen
// invoice, saved from the editor over the list's own repository.
std::function<bool(int)> TemplateFromInvoiceEditor(TMainHost& host, TInvoiceRepository* invoices)
{
    TMainHost* hostPtr = &host;
    return [hostPtr, invoices](int invoiceId) {
        TRecurringInvoiceRepository recurring(invoices);
        const TRecurringTemplate t = TfrmRecurringTemplate::FromInvoice(&recurring, invoiceId);
        const TUser& user = hostPtr->CurrentUser();
        const bool canEdit = user.HasPermission(kFunction, upAdd) || user.HasPermission(kFunction, upEdit);
        int savedId = 0;
        return TfrmRecurringTemplate::Execute(&recurring, t, canEdit, user.Login, Clock::Today(), savedId);
    };
}

// The company's KSeF outbox when one can be made, the send right and the
// e-mail service, as every invoice window of the main window gets them.
template <class TForm>
void InstallSendHooks(TMainHost& host, TForm& form)
{
    QString environment;
    TInvoicesKsefGatewayFactory gateway;
    if (IInvoicesKsefOutboxPtr outbox = NewKsefOutbox(host, environment, gateway))
        form.EnableKsef(outbox, environment, gateway);
    form.CanSend = host.CurrentUser().HasPermission(kFunction, upSend);
    try {
        form.EnableEmail(NewInvoiceEmailService(host));
    } catch (const std::exception& e) {
        LogWarningFmt(QStringLiteral("Faktury cykliczne: wysyłka e-mailem niedostępna - %s"), ExceptionText(e));
    }
}

// The list of templates over its own invoice repository, which lives as long
// as the window.
QWidget* CreateRecurringInvoicesWindow(TMainCommandContext& context)
{
    TMainHost& host = context.Host;
    TDbConnection* connection = host.Connection();
    if (!connection)
        return nullptr;
    const TCompany company = host.CurrentCompany();
    const TUser& user = host.CurrentUser();
    auto invoices = std::make_shared<TInvoiceRepository>(connection, company.Id);
    invoices->CreateSchema();
    auto form = std::make_unique<TfrmRecurringInvoices>(nullptr, invoices.get(), company, context.CanEdit, user.Login);
    TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(invoices));
    form->LoadTemplates(0);
    InstallSendHooks(host, *form);
    return form.release();
}

// After start and every change of company, for a user who may add invoices:
// the due list when something is due. The hooks are those of every invoice
// window of the main window.
void RemindDue(TMainHost& host)
{
    TDbConnection* connection = host.Connection();
    if (!connection || !TInvoiceRepository::IsSupportedProvider(host.ProviderName()))
        return;
    const TCompany company = host.CurrentCompany();
    const TUser& user = host.CurrentUser();
    // The count needs no migration: a database without the tables has nothing due.
    TInvoiceRepository invoices(connection, company.Id);
    TMainHost* hostPtr = &host;
    TfrmRecurringDue::Remind(&invoices, company, true, user.Login, [hostPtr](TfrmRecurringDue& form) {
        form.Recurring()->CreateSchema();
        InstallSendHooks(*hostPtr, form);
    });
}

void RegisterRecurringCommands(TMainRegistry& registry)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("Recurring"));
    command.Icon = aiOkAll;
    command.Hint = QStringLiteral("Szablony faktur wystawianych co miesiąc, kwartał lub rok na podstawie faktury "
                                  "wzorcowej");
    command.Title = QStringLiteral("Faktury cykliczne");
    command.WindowKey = QStringLiteral("RECURRING_INVOICES");
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - faktury cykliczne dotyczą wybranej firmy.");
    command.SupportsProvider = [](const QString& provider) { return TInvoiceRepository::IsSupportedProvider(provider); };
    command.ProviderMessage = QStringLiteral("Faktury cykliczne są obsługiwane w bazach SQL Server i SQLite.");
    command.CreateWindow = &CreateRecurringInvoicesWindow;
    registry.Commands.Add(command);

    TMainReminder reminder;
    reminder.Slot = QStringLiteral("RecurringInvoices");
    reminder.Name = QStringLiteral("Faktury cykliczne do wystawienia");
    reminder.NeedsCompany = true;
    reminder.FunctionCode = kFunction;
    reminder.Level = upAdd;
    reminder.Run = &RemindDue;
    reminder.LogPrefix = QStringLiteral("Przypomnienie o fakturach cyklicznych: ");
    registry.Reminders.Add(reminder);
}

} // namespace

void RegisterRecurringInvoicesArea(TAppAreas& areas)
{
    FillProvider<RecurringInvoiceEditorProvider>(&TemplateFromInvoiceEditor);
    areas.AddMainWindowParts(&RegisterRecurringCommands);
}

} // namespace vendaro
