#include "windows/stock/StockArea.h"

#include "core/db/DbDialect.h"
#include "stock/products/ProductRepository.h"
#include "stock/products/ProductSchema.h"
#include "ui/main/AppAreas.h"
#include "ui/main/AppSession.h"

namespace vendaro {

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
}

} // namespace vendaro
