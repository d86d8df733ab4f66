#include "windows/sales/InvoiceEditorHooks.h"

#include "core/users/User.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "sales/invoices/ProjectRevenues.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/contractors/ContractorEditorSetup.h"
#include "windows/sales/InvoiceForm.h"

namespace vendaro {

namespace {

void ClearInvoiceEditorHooks()
{
    InvoiceRateLookup = nullptr;
    ContractorCreateHook = nullptr;
}

// Run at every refresh of the session view: the hooks follow the session,
// the user and the chosen company.
void RefreshInvoiceEditorHooks(TMainHost& host)
{
    ClearInvoiceEditorHooks();
    if (TAppSession* session = host.Session())
        if (session->ExchangeRates)
            InvoiceRateLookup = MakeInvoiceRateLookup(session->ExchangeRates.get());
    if (host.HasCompany() && host.IsLoggedIn() && host.CurrentUser().HasPermission(QStringLiteral("CONTRACTORS"), upAdd))
        // The contractor card itself comes through the contractor windows' slot,
        // read when the user asks for it (it may be filled later than this hook).
        ContractorCreateHook = [](TContractor& contractor) { return ContractorCreator && ContractorCreator(contractor); };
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
