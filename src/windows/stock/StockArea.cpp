/*
 * Connects the product store to the session and to the contractor window. The session step creates
 * the product repository and puts it among the session's services; at a refresh
 * RefreshContractorPriceLists looks it up there and fills the price-list provider for the current
 * company. Without a repository, a connection or a company the provider is emptied instead.
 */
#include "windows/stock/StockArea.h"

#include "core/db/DbDialect.h"
#include "stock/pricelists/ContractorPriceLists.h"
#include "stock/products/ProductRepository.h"
#include "stock/products/ProductSchema.h"
#include "ui/main/AppAreas.h"
#include "ui/main/AppSession.h"
#include "windows/contractors/ContractorFormHooks.h"

namespace vendaro {

void RefreshContractorPriceLists(TMainHost& host)
{
    TAppSession* session = host.Session();
    TProductRepository* products = session ? session->Service<TProductRepository>() : nullptr;
    // Emptying matters here: otherwise the contractor window would go on offering the price lists
    // of the company chosen before.
    if (!products || !host.IsConnected() || !host.HasCompany()) {
        ClearProvider<ContractorPriceListsProvider>();
        return;
    }
    // The edit right is fixed at this moment, like the company's id below; a change of user or
    // company takes effect with the next refresh.
    const bool mayEdit = host.CurrentUser().EffectivePermissions(QStringLiteral("STOCK")).Contains(upEdit);
    FillProvider<ContractorPriceListsProvider>(
        std::make_shared<TContractorPriceLists>(products, host.CurrentCompany().Id, mayEdit));
}

void RegisterStockMainWindowParts(TMainRegistry& registry)
{
    // The fields go by position: the name, two callbacks left empty, the refresh and the clearing.
    registry.Hooks.Add({QStringLiteral("ContractorPriceLists"), {}, {}, &RefreshContractorPriceLists, [] {
                            ClearProvider<ContractorPriceListsProvider>();
                        }});
}

void RegisterStockArea(TAppAreas& areas)
{
    RegisterProductMigrations(); // "Towary", after "Firmy"

    areas.Session.Add({QStringLiteral("Products"), SessionPlace::Products,
                       QStringLiteral("Nie można przygotować kartoteki towarów: "), true,
                       [](TSessionPrepareContext& context) {
                           TAppSession& session = context.Session;
                           // A second run keeps the repository that is already there. An
                           // unsupported database ends without one, which
                           // RefreshContractorPriceLists treats as no price lists.
                           if (session.Service<TProductRepository>()
                               || !TProductRepository::IsSupportedProvider(ConnectionProviderName(context.Connection)))
                               return;
                           auto products = std::make_shared<TProductRepository>(context.Connection);
                           // The schema comes before Put, so if it throws, the session does not
                           // get a repository without its tables.
                           products->CreateSchema();
                           session.Services.Put(QStringLiteral("Products"), std::move(products));
                       }});
    areas.AddMainWindowParts(&RegisterStockMainWindowParts);
}

} // namespace vendaro
