// The main window's part of the stocktaking link: while a main window lives,
// the sheets reach the stock of the session's product repository.
#include "ledger/links/InventoryStock.h"
#include "stock/products/ProductRepository.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/ledger/LedgerArea.h"

namespace vendaro {

void InstallInventoryStockLink(TMainHost& host)
{
    // The host outlives the slot: the window empties it before it goes. The
    // repository is looked up at each call, so a change of company or
    // database is followed without filling the slot again.
    TMainHost* main = &host;
    auto products = [main]() -> TProductRepository* {
        if (main->IsDestroying() || !main->IsConnected() || !main->HasCompany())
            return nullptr;
        TAppSession* session = main->Session();
        return session ? session->Service<TProductRepository>() : nullptr;
    };
    FillProvider<InventoryStockSourceProvider>(
        std::make_shared<const TInventoryStockSource>(TInventoryStock::MakeSource(std::move(products))));
}

void RegisterInventoryStockLink(TMainRegistry& registry)
{
    registry.Hooks.Add({QStringLiteral("InventoryStockSource"), &InstallInventoryStockLink, {}, {},
                        [] { ClearProvider<InventoryStockSourceProvider>(); }});
}

} // namespace vendaro
