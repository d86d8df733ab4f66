#include "windows/assets/FixedAssetsArea.h"
#include "windows/assets/FixedAssetDisposalForm.h"

#include "assets/DeMinimisRepository.h"
#include "assets/FixedAssetLinks.h"
#include "assets/FixedAssetRepository.h"
#include "assets/FixedAssetSchema.h"
#include "assets/KstCatalog.h"
#include "base/Exceptions.h"
#include "core/Logger.h"
#include "core/schemas/BuiltInSchemas.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "masterdata/rates/ExchangeRateRepository.h"
#include "ui/main/AppSession.h"
#include "windows/assets/DeMinimisCommand.h"
#include "windows/assets/DeMinimisForm.h"
#include "windows/assets/FixedAssetsCommand.h"
#include "windows/assets/FixedAssetsForm.h"
#include "windows/assets/VehiclesCommand.h"
#include "windows/purchases/PurchaseWindows.h"

namespace vendaro {

void RegisterFixedAssetsArea(TAppAreas& areas)
{
    // The company data of the simplified books (transition day, owners) comes
    // through this slot; until that module fills it, plans have no transition.
    areas.UsesProviders<FixedAssetCompanyDataProvider>();
    // The invoicing of asset sales for the disposal window; until that module
    // fills it the window asks the user to invoice in the invoice module.
    areas.UsesProviders<FixedAssetSaleInvoicingProvider>();
    areas.AddMainWindowParts(&RegisterVehiclesMainWindowParts);
    // The de minimis register, its status text and reminder; the owners'
    // contribution holidays come into it through this slot, filled by the
    // ZUS declarations module.
    areas.UsesProviders<DeMinimisHolidayImportProvider>();
    areas.AddMainWindowParts(&RegisterDeMinimisMainWindowParts);
    areas.AddMainWindowParts(&RegisterFixedAssetsMainWindowParts);
    // The register window opens the de minimis register through this slot.
    FillProvider<DeMinimisRegisterWindowProvider>(
        [](TDeMinimisRepository& aids, TFixedAssetRepository& assets, const TCompany& company, const QString& login,
           bool canEdit, const TEuroRateFunc& euroRate, const QString& taxOffice) {
            TfrmDeMinimis::Execute(&aids, &assets, company, login, canEdit, euroRate, taxOffice);
        });
    FillProvider<PurchaseAssetCardProvider>(&CreateAssetCardFromPurchase);
    // "SrodkiTrwale", deferred: the register's tables are made on its first use.
    RegisterFixedAssetMigrations();
    // "PomocDeMinimis", deferred likewise; the start refreshes its base rates
    // through this slot.
    RegisterDeMinimisMigrations();
    FillProvider<DeMinimisRatesStartProvider>(
        [](TDbConnection& connection, const TDeMinimisAliveFunc& isAlive, const QDate& today) {
            TDeMinimisRepository::StartRatesUpdate(connection, isAlive, today);
        });
    // The classification and the rate list join the built-in store entries,
    // so that the start stores them and a newer list can replace them
    // through the store's update.
    const TXmlSchemaFiles files = KstBuiltInSchemaFiles();
    if (files.size() < 2)
        LogWarning(QStringLiteral("Program nie zawiera klasyfikacji KŚT lub wykazu stawek amortyzacyjnych."));
    try {
        RegisterBuiltInSchemaFiles(files);
    } catch (const Exception& e) {
        LogWarning(QStringLiteral("Nie można dodać klasyfikacji KŚT do schematów programu: ") + e.Message());
    }
}

void ConfigureFixedAssetRepository(const TAppSession& session, TFixedAssetRepository& repository)
{
    repository.SetSchemas(session.Service<TXmlSchemaRepository>());
    // The session's repository outlives the store the windows make from it.
    TExchangeRateRepository* rates = session.Service<TExchangeRateRepository>();
    repository.SetDeMinimisLimitFunc([rates](int year) { return FixedAssetDeMinimisLimit(rates, year); });
}

} // namespace vendaro
