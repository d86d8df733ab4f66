#pragma once
// The link between stocktaking sheets and warehouse stock. The sheet windows
// know nothing of the product module: they call the functions of one record,
// held in a program-wide slot that the main window fills when it is created
// (over the session's product repository) and empties when it closes. Each
// function may be missing; a window then offers no stock action.
#include "core/Providers.h"
#include "ledger/stocktaking/Inventory.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

namespace vendaro {

class TProductRepository;
struct TProduct;

// What a comparison of a sheet with the stock found, or what its booking did.
struct TInventoryStockReconciliation {
    bool HasDifferences = false;
    QString Text;      // the differences for the user
    QString Documents; // numbers of the warehouse documents made, joined by ", "
    int Unlinked = 0;  // lines typed by hand, outside the product catalogue: never booked
};

// The callbacks of the link; any of them may be empty.
struct TInventoryStockSource {
    // The company keeps warehouse stock.
    std::function<bool(int companyId)> Available;
    // The goods in stock at the end of the day, as ready sheet lines.
    std::function<TInventoryItemArray(int companyId, const QDate& day)> Items;
    // The differences between the sheet and the stock at the end of the day; writes nothing.
    std::function<TInventoryStockReconciliation(const TInventory& inventory, const QDate& day)> Preview;
    // Books the differences into the warehouse.
    std::function<TInventoryStockReconciliation(const TInventory& inventory, const QDate& day, const QString& login)>
        Reconcile;
    // Takes back the warehouse documents of an earlier booking of the sheet.
    std::function<void(int companyId, int inventoryId)> Remove;
};

// The program-wide slot; empty while no main window filled it.
using InventoryStockSourceProvider =
    TProviderKey<std::shared_ptr<const TInventoryStockSource>, "InventoryStockSource">;

// The record in the slot, or an empty one (every function missing).
TInventoryStockSource InventoryStockSource();

// Gives the product repository of the moment, or null while there is none
// (no database, no chosen company).
using TInventoryProductsFunc = std::function<TProductRepository*()>;

class TInventoryStock {
public:
    // The link over the product module; `products` is asked at each call.
    static TInventoryStockSource MakeSource(TInventoryProductsFunc products);

    // The stock of one product as a sheet line (goods only; false for any
    // other kind).
    static bool ItemOfProduct(const TProduct& product, TInventoryItem& item);
    // The line's warehouse, named first in its notes.
    static void PlaceInWarehouse(TInventoryItem& item, int warehouseId, const QString& warehouseName);
};

} // namespace vendaro
