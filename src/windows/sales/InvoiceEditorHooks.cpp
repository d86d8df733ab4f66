#include "windows/sales/InvoiceEditorHooks.h"

#include "core/users/User.h"
#include "finance/transfers/TransferService.h"
#include "masterdata/company/Company.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "sales/invoices/ProjectRevenues.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/contractors/ContractorEditorSetup.h"
#include "windows/sales/InvoiceForm.h"
#include "windows/transfers/CompanyAccountsForm.h"

namespace vendaro {

namespace {

void ClearInvoiceEditorHooks()
{
    ClearProvider<InvoiceRateLookupProvider>();
    ClearProvider<ContractorCreateHookProvider>();
    ClearProvider<CompanyAccountsEditProvider>();
}

// Run at every refresh of the session view: the hooks follow the session,
// the user and the chosen company.
void RefreshInvoiceEditorHooks(TMainHost& host)
{
    ClearInvoiceEditorHooks();
    // The rate service is looked up at each call through the host, never kept:
    // the session may be freed and prepared again while the window lives.
    if (TAppSession* session = host.Session(); session && session->Service<TExchangeRateService>()) {
        TMainHost* hostPtr = &host;
        FillProvider<InvoiceRateLookupProvider>(
            [hostPtr](const QString& currency, const QDate& reference, TInvoiceRate& rate, QString& error) {
                TAppSession* current = hostPtr->Session();
                const TInvoiceRateLookup lookup =
                    MakeInvoiceRateLookup(current ? current->Service<TExchangeRateService>() : nullptr);
                if (!lookup) {
                    rate = TInvoiceRate();
                    error.clear();
                    return false;
                }
                return lookup(currency, reference, rate, error);
            });
    }
    if (host.HasCompany() && host.IsLoggedIn() && host.CurrentUser().HasPermission(QStringLiteral("CONTRACTORS"), upAdd))
        // The contractor card itself comes through the contractor windows' slot,
        // read when the user asks for it (it may be filled later than this hook).
        FillProvider<ContractorCreateHookProvider>([](TContractor& contractor) {
            return Provider<ContractorCreatorProvider>() && Provider<ContractorCreatorProvider>()(contractor);
        });
    // "Rachunki firmy": the company's accounts are shared with transfers, so
    // the editor opens the same window, editable for those who issue invoices.
    TAppSession* session = host.Session();
    TTransferService* transfers = session ? session->Service<TTransferService>() : nullptr;
    if (transfers && host.HasCompany() && host.IsLoggedIn()) {
        const TUser& user = host.CurrentUser();
        const bool canEdit = user.HasPermission(QStringLiteral("INVOICES"), upAdd)
                             || user.HasPermission(QStringLiteral("INVOICES"), upEdit)
                             || user.HasPermission(QStringLiteral("TRANSFERS"), upAdd)
                             || user.HasPermission(QStringLiteral("TRANSFERS"), upEdit);
        const QString login = user.Login;
        const QString nip = host.CurrentCompany().FormattedNip();
        // The transfer service is looked up at each call through the host: the
        // session may have been freed and prepared again since this refresh.
        TMainHost* hostPtr = &host;
        FillProvider<CompanyAccountsEditProvider>(
            [hostPtr, login, nip, canEdit](int companyId, const QString& companyName) {
                TAppSession* current = hostPtr->Session();
                TTransferService* service = current ? current->Service<TTransferService>() : nullptr;
                if (!service)
                    return;
                service->SetCurrentUser(login);
                QString text = QStringLiteral("Firma: ") + companyName;
                if (!nip.isEmpty())
                    text += QStringLiteral(" (NIP ") + nip + u')';
                TfrmCompanyAccounts::Execute(service->Repository(), companyId, text, canEdit);
            });
    }
}

void RegisterInvoiceEditorHooks(TMainRegistry& registry)
{
    registry.Hooks.Add({QStringLiteral("InvoiceEditor"), [](TMainHost&) {}, &RefreshInvoiceEditorHooks,
                        &RefreshInvoiceEditorHooks, &ClearInvoiceEditorHooks});
}

} // namespace

TInvoiceRateLookup MakeInvoiceRateLookup(TExchangeRateService* service)
{
    if (!service)
        return {};
    return [service](const QString& currency, const QDate& reference, TInvoiceRate& rate, QString& error) {
        rate = TInvoiceRate();
        error.clear();
        TExchangeRate found;
        if (!service->TryGetPreviousDayRate(currency, reference, found, error))
            return false;
        rate.Rate = found.Rate;
        rate.RateDate = found.RateDate;
        rate.TableNo = found.TableNo;
        rate.Warning = TExchangeRateService::RateDateWarning(found, reference);
        return rate.Rate > 0;
    };
}

void RegisterInvoiceEditorParts(TAppAreas& areas)
{
    RegisterInvoiceProjectMigration();
    areas.AddMainWindowParts(&RegisterInvoiceEditorHooks);
}

} // namespace vendaro
