#include "app/AppModules.h"

#include "app/login/LoginFeatures.h"
#include "ui/grid/AppGridGrouping.h"
#include "windows/admin/AdminArea.h"
#include "windows/assets/FixedAssetsArea.h"
#include "windows/cashdesk/CashDeskArea.h"
#include "windows/company/CompanyArea.h"
#include "windows/contractors/ContractorsArea.h"
#include "windows/drafts/DraftsArea.h"
#include "windows/gateways/GatewaysArea.h"
#include "windows/indicators/IndicatorsArea.h"
#include "windows/jpkvat/JpkVatArea.h"
#include "windows/ksef/KsefArea.h"
#include "windows/ksef/KsefInboxArea.h"
#include "windows/ledger/LedgerArea.h"
#include "windows/masterdata/WhiteListArea.h"
#include "windows/opening/OpeningBalanceArea.h"
#include "windows/owners/OwnersArea.h"
#include "windows/pit/PitArea.h"
#include "windows/purchases/PurchasesArea.h"
#include "windows/sales/SalesArea.h"
#include "windows/schemas/SchemasArea.h"
#include "windows/settings/SettingsArea.h"
#include "windows/settlements/SettlementsArea.h"
#include "windows/statements/BankStatementsArea.h"
#include "windows/proformas/ProformasArea.h"
#include "windows/recurring/RecurringInvoicesArea.h"
#include "windows/stock/StockArea.h"
#include "windows/taxsettings/TaxSettingsArea.h"
#include "windows/transfers/TransfersArea.h"
#include "windows/users/UsersArea.h"
#include "windows/vatregister/VatRegisterArea.h"

namespace vendaro {

namespace {

TAppAreas& Areas()
{
    static TAppAreas areas;
    return areas;
}

bool gRegistered = false;

} // namespace

const QList<TAppAreaRegistration>& AppAreaList()
{
    static const QList<TAppAreaRegistration> list{
        &RegisterAdministrationArea, // "ParametryProgramu"; the tab "Administracja" and the session's own commands
        &RegisterUsersArea,          // "Uzytkownicy", "UzytkownicySesje"
        &RegisterCompanyArea,        // "Firmy", "ZawieszenieDzialalnosci", "Kontrahenci", "HistoriaKontrahentow"
        &RegisterContractorsArea,    // the command "Kontrahenci" and the contractor objects of the main window
        &RegisterStockArea,          // "Towary"; the session's product repository
        &RegisterOwnersArea,         // "Wlasciciele"; the tax-office dictionary
        &RegisterProgramSettingsArea, // "Kursy"; the program settings window, the exchange rates
        &RegisterIndicatorsArea,     // "Wskazniki"; the command "Wskaźniki" and the session's indicator service
        &RegisterTaxSettingsArea,    // "Podatki"
        &RegisterOpeningBalanceArea, // "DanePoczatkowe"; transition day, earlier turnovers, the KPiR opening state
        &RegisterPitArea,            // "ZaliczkiPIT", "ZeznaniaPIT", "DaninaSolidarnosciowa"; the owners' PIT and levy
        &RegisterWhiteListArea,      // "BialaLista"; the command "Biała lista" and the session's white-list service
        &RegisterTransfersArea,      // "Przelewy"; "Rachunki firmy" and the session's transfer service
        &RegisterDraftsArea,         // "DokumentyRobocze"
        &RegisterSalesArea,          // "Faktury"; the sales invoice tables
        &RegisterRecurringInvoicesArea, // "Faktury cykliczne", the due list and its reminder; the invoice list's template editor
        &RegisterProformasArea,      // "Pro forma"; the pro forma drafts among the unfinished documents
        &RegisterGatewaysArea,       // the schema of the authorisation data, before the store takes the built-in ones
        &RegisterSchemasArea,        // "Schematy"
        &RegisterKsefArea,           // "KSeF"
        &RegisterPurchasesArea,      // "Pojazdy", "Zakupy", "ZakupyKsiegi"
        &RegisterKsefInboxArea,      // "KSeFFaktury"; the command "Faktury z KSeF" and the automatic download's inbox
        &RegisterVatRegisterArea,    // "EwidencjaVAT"; the company VAT data
        &RegisterJpkVatArea,         // the JPK_V7M and JPK_V7K schemas
        &RegisterLedgerArea,         // "Ksiega"; the KPiR and the revenue record
        &RegisterBankStatementsArea, // "WyciagiBankowe"
        &RegisterSettlementsArea,    // "StopyNbp"; receivables and payables
        &RegisterCashDeskArea,       // "KasaGotowkowa", run on first use
        &RegisterFixedAssetsArea,    // "SrodkiTrwale" (deferred); the KŚT classification and the rate list among the built-in store entries
        // The login features: remembered login, password reset, two-factor step.
        [](TAppAreas&) { InstallLoginFeatures(); },
        // Search, grouping, sums and stored layouts of every list window's grid.
        [](TAppAreas&) { RegisterGridServices(); },
    };
    return list;
}

void RegisterAppAreas(const QList<TAppAreaRegistration>& areas)
{
    TAppAreas fresh;
    for (const TAppAreaRegistration& area : areas)
        area(fresh);
    Areas() = std::move(fresh);
    gRegistered = true;
}

void RegisterAppModules() { RegisterAppAreas(AppAreaList()); }

const TAppAreas& AppAreas()
{
    if (!gRegistered)
        RegisterAppModules();
    return Areas();
}

void RegisterMainWindowParts(TMainRegistry& registry) { AppAreas().RegisterMainWindowParts(registry); }

} // namespace vendaro
