#include "windows/recurring/RecurringInvoicesArea.h"

#include "base/Clock.h"
#include "core/users/User.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/AppAreas.h"
#include "ui/main/MainRibbonLayout.h"
#include "ui/main/MainHost.h"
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
    form->CanSend = user.HasPermission(kFunction, upSend);
    form->LoadTemplates(0);
    return form.release();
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
}

} // namespace

void RegisterRecurringInvoicesArea(TAppAreas& areas)
{
    FillProvider<RecurringInvoiceEditorProvider>(&TemplateFromInvoiceEditor);
    areas.AddMainWindowParts(&RegisterRecurringCommands);
}

} // namespace vendaro
