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
    if (!session || !session->Products || !host.IsConnected() || !host.HasCompany()) {
        ContractorPriceLists.reset();
        return;
    }
    const bool mayEdit = host.CurrentUser().EffectivePermissions(QStringLiteral("STOCK")).Contains(upEdit);
    ContractorPriceLists =
        std::make_shared<TContractorPriceLists>(session->Products.get(), host.CurrentCompany().Id, mayEdit);
}

void RegisterStockMainWindowParts(TMainRegistry& registry)
{
    registry.Hooks.Add({QStringLiteral("ContractorPriceLists"), {}, {}, &RefreshContractorPriceLists,
                        [] { ContractorPriceLists.reset(); }});
}

void RegisterStockArea(TAppAreas& areas)
{
    RegisterProductMigrations(); // "Towary", after "Firmy"

    areas.Session.AddPreparation({QStringLiteral("Products"), QStringLiteral("Nie można przygotować kartoteki towarów: "),
                                  true, [](TSessionPrepareContext& context) {
                                      TAppSession& session = context.Session;
                                      if (session.Products
                                          || !TProductRepository::IsSupportedProvider(
                                              ConnectionProviderName(context.Connection)))
                                          return;
                                      auto products = std::make_shared<TProductRepository>(context.Connection);
                                      products->CreateSchema();
                                      session.Products = std::move(products);
                                  }});
    areas.Session.AddRelease({QStringLiteral("Products"), [](TAppSession& session) { session.Products.reset(); }});
    areas.AddMainWindowParts(&RegisterStockMainWindowParts);
}

} // namespace vendaro
