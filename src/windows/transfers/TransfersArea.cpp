/*
 * Connects the transfers to the program: it registers the migrations, the main-window commands and
 * the session's transfer repository and service. The session part creates the repository first,
 * then the service on top of it; the commands later fetch the service from the session, tell it
 * the current user and open their windows. The functions between them give other windows
 * ready-made pieces: recipients, the creditor's account, a new transfer and its editor. Where the
 * service, the company or the right is missing these return an empty value or an empty function,
 * so callers have to test for that.
 */
#include "windows/transfers/TransfersArea.h"

#include "core/Logger.h"
#include "finance/transfers/TransferRepository.h"
#include "finance/transfers/TransferService.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRibbonLayout.h"
#include "finance/transfers/TransferRecipients.h"
#include "masterdata/whitelist/WhiteList.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "windows/contractors/ContractorMainObjects.h"
#include "windows/transfers/CompanyAccountsForm.h"
#include "windows/transfers/TransferForm.h"

namespace vendaro {

namespace {

const QString kAccountsTitle = QStringLiteral("Rachunki firmy");
const QString kTransfersTitle = QStringLiteral("Przelewy");
// Serves both as the name of the permission and as the key of the transfers window.
const QString kTransfersFunction = QStringLiteral("TRANSFERS");

// The company as the main window's status bar names it.
QString CompanyText(const TCompany& company)
{
    // Gives "Firma: ABC" for a company without a NIP, and adds the formatted NIP in brackets when
    // there is one.
    QString text = QStringLiteral("Firma: ") + company.ShortName;
    if (!company.Nip.isEmpty())
        text += QStringLiteral(" (NIP ") + company.FormattedNip() + u')';
    return text;
}

void RegisterCompanyAccounts(TMainRegistry& registry)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("CompanyAccounts"));
    command.Icon = aiEdit;
    command.Hint = QStringLiteral("Rachunki bankowe firmy - wspólne dla faktur (rachunek sprzedawcy) i przelewów; "
                                  "rachunek domyślny dla każdej waluty");
    command.Title = kAccountsTitle;
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - rachunki bankowe dotyczą wybranej firmy.");
    // Execute below dereferences the session and its service without a test of its own, so it
    // relies on this check having passed.
    command.Preconditions = [](TMainCommandContext& context) {
        const TAppSession* session = context.Host.Session();
        if (session && session->Service<TTransferService>())
            return true;
        ShowError(context.Command.CompanyMessage, kAccountsTitle);
        return false;
    };
    command.Execute = [](TMainCommandContext& context) {
        TTransferService& transfers = *context.Host.Session()->Service<TTransferService>();
        const TUser& user = context.Host.CurrentUser();
        // Sales invoices offer these accounts too, so their editors may keep them.
        const bool canEdit = user.HasPermission(QStringLiteral("TRANSFERS"), upAdd)
            || user.HasPermission(QStringLiteral("TRANSFERS"), upEdit)
            || user.HasPermission(QStringLiteral("INVOICES"), upAdd)
            || user.HasPermission(QStringLiteral("INVOICES"), upEdit);
        // The service is told the user before the window opens, because the window works straight
        // on the repository and has no user of its own.
        transfers.SetCurrentUser(user.Login);
        const TCompany& company = context.Host.CurrentCompany();
        TfrmCompanyAccounts::Execute(transfers.Repository(), company.Id, CompanyText(company), canEdit);
    };
    registry.Commands.Add(command);
}

} // namespace

TContractors MainWindowActiveContractors(TMainHost& host)
{
    Q_UNUSED(host);
    // The company's shared contractor repository that the main window lends.
    TContractorMainObjects* objects = TContractorMainObjects::Current();
    // Without the main window's objects the list is empty, not an error; the recipient window then
    // simply has nothing to offer.
    if (!objects)
        return {};
    return objects->ContractorRepository().GetContractors(true);
}

TTransferRecipientsFunc TransferRecipients(TMainHost& host, const TTransferContractorSource& contractors)
{
    // An empty function travels on to the transfers window, whose SelectRecipientFunc then gives
    // the editor no recipient choice at all.
    if (!contractors)
        return {};
    // The contractors are read at each call, so a contractor added while the transfers window is
    // open appears at the next choice. The host is captured by reference and must outlive the
    // returned function; the source is copied.
    return [&host, contractors] { return TransferRecipientsFromContractors(contractors(host)); };
}

QString TransferCreditorAccount(TMainHost& host, const QString& currency)
{
    const TAppSession* session = host.Session();
    TTransferRepository* transfers = session ? session->Service<TTransferRepository>() : nullptr;
    // HasCompany is tested before CurrentCompany is read below. An empty text therefore stands for
    // no session, no repository, no company or no default account in this currency alike.
    if (!transfers || !host.HasCompany())
        return {};
    TCompanyBankAccount account;
    if (!transfers->DefaultAccount(host.CurrentCompany().Id, currency, account))
        return {};
    return FormatNrb(account.AccountNumber);
}

namespace {

// The transfer service when the user may add transfers; else null.
TTransferService* AddingTransferService(TMainHost& host)
{
    TAppSession* session = host.Session();
    TTransferService* transfers = session ? session->Service<TTransferService>() : nullptr;
    if (!transfers || !host.CurrentUser().HasPermission(kTransfersFunction, upAdd))
        return nullptr;
    // The user is set when the function is asked for, not when it is run later.
    transfers->SetCurrentUser(host.CurrentUser().Login);
    return transfers;
}

} // namespace

std::function<TTransfer()> TransferNewFunc(TMainHost& host)
{
    TTransferService* service = AddingTransferService(host);
    if (!service)
        return {};
    // The company is fixed here: a function kept while the user switches companies still makes
    // transfers for the first one. It also holds a plain pointer to the service, so it must not
    // outlive the session's service.
    const int companyId = host.CurrentCompany().Id;
    return [service, companyId] { return service->NewTransfer(companyId); };
}

std::function<bool(TTransfer& transfer)> TransferEditProc(TMainHost& host)
{
    TTransferService* service = AddingTransferService(host);
    if (!service)
        return {};
    return [service](TTransfer& transfer) { return TfrmTransfer::Execute(service, transfer, false, {}); };
}

TMainCommand MakeTransfersCommand(TTransferContractorSource contractors)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("Transfers"));
    command.Icon = aiBilling;
    command.Hint = QStringLiteral("Przelewy bankowe firmy: przelewy zwykłe, podzielona płatność i podatkowe, "
                                  "biała lista, eksport do pliku dla banku");
    command.WindowKey = kTransfersFunction;
    command.Title = kTransfersTitle;
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - przelewy dotyczą wybranej firmy.");
    // CreateWindow uses the session and the service without testing them and depends on this
    // check.
    command.Preconditions = [](TMainCommandContext& context) {
        const TAppSession* session = context.Host.Session();
        if (session && session->Service<TTransferService>())
            return true;
        ShowError(context.Command.CompanyMessage, kTransfersTitle);
        return false;
    };
    command.CreateWindow = [contractors](TMainCommandContext& context) -> QWidget* {
        TAppSession* session = context.Host.Session();
        const TUser& user = context.Host.CurrentUser();
        TTransferService* transfers = session->Service<TTransferService>();
        transfers->SetCurrentUser(user.Login);
        // The white-list service is optional, so it gets the user only when the session has one.
        if (TWhiteListService* whiteList = session->Service<TWhiteListService>())
            whiteList->SetCurrentUser(user.Login);
        // The right to add or to edit is enough here. Unlike in the accounts window, rights to
        // invoices do not count.
        const bool canEdit = user.HasPermission(kTransfersFunction, upAdd)
                          || user.HasPermission(kTransfersFunction, upEdit);
        const TCompany& company = context.Host.CurrentCompany();
        auto* form = new TfrmTransfers(context.Host.HostWindow());
        // Initialize loads the list at once, so the form goes back to the caller already filled.
        form->Initialize(transfers, company.Id, CompanyText(company), canEdit,
                         TransferRecipients(context.Host, contractors));
        return form;
    };
    return command;
}

void RegisterTransferCommands(TMainRegistry& registry)
{
    registry.Commands.Add(MakeTransfersCommand(&MainWindowActiveContractors));
    RegisterCompanyAccounts(registry);
}

void RegisterTransfersArea(TAppAreas& areas)
{
    RegisterTransferMigrations(); // "Przelewy", after "Firmy"
    areas.AddMainWindowParts(&RegisterTransferCommands);

    // The white-list service is the session's when it has one; the transfers
    // work without it and every caller of the service tests for it.
    areas.Session.Add({QStringLiteral("Transfers"), SessionPlace::Transfers,
                       QStringLiteral("Nie można przygotować przelewów: "), true, [](TSessionPrepareContext& context) {
                           TAppSession& session = context.Session;
                           const QString owner = QStringLiteral("Transfers");
                           // A repository or service already in the session is kept, not replaced.
                           // The order matters: the built-in formats are written through the
                           // repository, and the service is built on it.
                           if (!session.Service<TTransferRepository>())
                               session.Services.Put(owner, std::make_shared<TTransferRepository>(context.Connection));
                           // The delivered formats follow the program version; a
                           // failure must not stop the start (the next one completes it).
                           try {
                               session.Service<TTransferRepository>()->EnsureBuiltInFormats();
                           } catch (const std::exception& e) {
                               LogError(QStringLiteral("Nie można zapisać formatów plików przelewów "
                                                       "wbudowanych w program: ")
                                        + ExceptionText(e));
                           }
                           // The service is handed whatever white-list service the session holds
                           // at this moment, so that one has to be in place earlier to be used.
                           if (!session.Service<TTransferService>())
                               session.Services.Put(
                                   owner, std::make_shared<TTransferService>(session.Service<TTransferRepository>(),
                                                                             session.Service<TWhiteListService>()));
                       }});
}

} // namespace vendaro
