/*
 * Connects the pro forma windows to the main program. RegisterProformasArea hands the draft
 * functions to a provider and adds the ribbon command; the command in turn creates the list window
 * when it is opened. The window gets an invoice repository of its own, linked to it so that both
 * live equally long.
 */
#include "windows/proformas/ProformasArea.h"

#include "core/Logger.h"
#include "core/users/User.h"
#include "sales/invoices/InvoiceRepository.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/AppAreas.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/contractors/ContractorMainObjects.h"
#include "windows/proformas/ProformaDrafts.h"
#include "windows/proformas/ProformasForm.h"
#include "windows/sales/InvoicesCommands.h"

namespace vendaro {

namespace {

const QString kFunction = QStringLiteral("INVOICES");

// The list over its own invoice repository, which lives as long as the window;
// the e-mail hook as the invoice list gets it.
QWidget* CreateProformasWindow(TMainCommandContext& context)
{
    TMainHost& host = context.Host;
    std::shared_ptr<TInvoiceRepository> repository = OpenInvoiceRepository(host, true);
    // Without a repository no window is created, and the null result tells the caller so.
    if (!repository)
        return nullptr;
    TContractorMainObjects* objects = TContractorMainObjects::Current();
    // The form is held by a unique_ptr until the end, so an exception from LoadProformas destroys
    // it. The repository was declared earlier and is therefore released after the form that points
    // to it.
    auto form = std::make_unique<TfrmProformas>(nullptr, repository.get(),
                                                objects ? &objects->ContractorRepository() : nullptr,
                                                InvoiceDraftOwner(host), host.CurrentCompany(), context.CanEdit);
    TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(repository));
    form->LoadProformas(0);
    // E-mail is an extra: a failure while setting it up is logged, and the list opens without it.
    try {
        if (IInvoiceEmailPtr email = NewInvoiceEmailService(host))
            form->EnableEmail(email);
    } catch (const std::exception& e) {
        LogWarningFmt(QStringLiteral("Pro formy: wysyłka e-mailem niedostępna - %s"), ExceptionText(e));
    }
    return form.release();
}

void RegisterProformasCommands(TMainRegistry& registry)
{
    // Starts from the shared template for this command name; the fields not set below keep the
    // template's values.
    TMainCommand command = MainCommandTemplate(QStringLiteral("Proformas"));
    command.Icon = aiCopy;
    command.Hint = QStringLiteral("Faktury pro forma wybranej firmy: osobna numeracja, faktura VAT na podstawie pro "
                                  "formy, wydruk, PDF i e-mail");
    command.Title = QStringLiteral("Faktury pro forma");
    command.WindowKey = QStringLiteral("PROFORMAS");
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - pro formy dotyczą wybranej firmy.");
    command.SupportsProvider = [](const QString& provider) { return TInvoiceRepository::IsSupportedProvider(provider); };
    command.ProviderMessage = QStringLiteral("Pro formy są obsługiwane w bazach SQL Server i SQLite.");
    command.CreateWindow = &CreateProformasWindow;
    registry.Commands.Add(command);
}

} // namespace

void RegisterProformasArea(TAppAreas& areas)
{
    // The handlers are static functions that take the repository and the owner as arguments, so
    // drafts can be resumed or discarded without an open list window.
    TProformaDraftHandlers handlers;
    handlers.IsProformaDraft = &TfrmProformas::IsProformaDraft;
    handlers.ResumeDraft = &TfrmProformas::ResumeDraft;
    handlers.DiscardDraft = &TfrmProformas::DiscardDraft;
    handlers.DiscardUnchanged = &TProformaDraftsOps::DiscardUnchanged;
    FillProvider<ProformaDraftsProvider>(std::move(handlers));
    areas.AddMainWindowParts(&RegisterProformasCommands);
}

} // namespace vendaro
