/*
 * Defines the main window's command for the VAT register and JPK files and builds the window
 * behind it. The command's condition and preconditions decide whether it is offered and whether it
 * may go ahead for the current company; CreateJpkVatWindow then joins a form with a service over
 * the host's connection.
 */
#include "windows/vatregister/JpkVatCommand.h"

#include "base/Format.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "tax/jpkvat/JpkVatService.h"
#include "tax/vatregister/VatBuyerStatus.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainCommands.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/vatregister/JpkVatForm.h"
#include "windows/vatregister/VatRegisterCommands.h"

namespace vendaro {

namespace {

// Serves both as the permission name and as the window key, so changing it affects both.
const QString kJpkVatKey = QStringLiteral("JPK_VAT");
const QString kTitle = QStringLiteral("Ewidencja VAT i JPK");

} // namespace

// Returns null without a connection. Otherwise the caller takes over the form; until the release
// at the end, an exception on the way deletes it.
QWidget* CreateJpkVatWindow(TMainCommandContext& context)
{
    TMainHost& host = context.Host;
    TDbConnection* connection = host.Connection();
    if (!connection)
        return nullptr;
    auto form = std::make_unique<TfrmJpkVat>();
    auto service = std::make_shared<TJpkVatService>(connection);
    // Initialize receives only a bare pointer, so the service is tied to the form here and
    // outlives this function.
    TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(service));
    // The schema is made ready before the form is given the service.
    service->CreateSchema();
    // The buyer's VAT status of cash-method invoices comes from the program's
    // registry service; without it the status stays unknown.
    const TAppSession* session = host.Session();
    if (session && session->Service<TOnlineRegistryService>())
        service->VatRegister().FBuyerStatusChecker =
            std::make_shared<TRegistryVatBuyerStatusChecker>(session->Service<TOnlineRegistryService>());
    const TUser& user = host.CurrentUser();
    form->Initialize(service.get(), host.CurrentCompany(), user, QDate());
    // Sending has its own right; the window opens without it.
    form->SetCanSend(user.HasPermission(kJpkVatKey, upSend));
    return form.release();
}

TMainCommand JpkVatCommand()
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("JpkVat"));
    command.Icon = aiVerify;
    command.Hint = QStringLiteral("Ewidencja VAT miesiąca i pliki JPK_VAT (JPK_V7M, JPK_V7K): utworzenie, wysyłka, "
                                  "stan i UPO");
    command.Title = kTitle;
    command.WindowKey = kJpkVatKey;
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - ewidencja VAT i JPK_VAT dotyczą wybranej firmy.");
    command.Condition = [](TMainHost& host) { return VatMainState(host).ShowsRegisters; };
    command.Preconditions = [](TMainCommandContext& context) {
        const TCompany& company = context.Host.CurrentCompany();
        // Any other kind of company gets an explanation in place of the window, and false stops
        // the command.
        if (company.Kind == ckBusiness)
            return true;
        ShowInfo(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - ewidencja VAT i "
                        "JPK_VAT jej nie dotyczą.",
                        company.ShortName),
                 kTitle);
        return false;
    };
    command.CreateWindow = &CreateJpkVatWindow;
    return command;
}

} // namespace vendaro
