/*
 * Translates both ways between product stock and stocktaking sheets: stock becomes ready sheet
 * lines, and a sheet's counted lines become items that the product repository compares or books.
 * MakeSource packs this into closures that each hold a copy of `products` and ask it again at
 * every call, so a repository that changes or goes away is noticed at once. Without a repository,
 * the reading and removing functions quietly give nothing, while Preview and Reconcile raise
 * EInventoryError. Preview and Reconcile prepare their items in the same way, so both work from
 * the same view of a sheet.
 */
#include "ledger/links/InventoryStock.h"

#include "stock/products/ProductRepository.h"

namespace vendaro {

namespace {

// Longer texts are cut to these numbers of characters, not refused.
constexpr int kMaxName = 200;
constexpr int kMaxUnit = 20;
constexpr int kMaxNotes = 500;

// An empty function and one that returns null are refused alike, so callers can use the result
// without a test.
TProductRepository* RequireProducts(const TInventoryProductsFunc& products)
{
    TProductRepository* repository = products ? products() : nullptr;
    if (!repository)
        throw EInventoryError(QStringLiteral("Magazyn nie jest dostępny w tej bazie danych."));
    return repository;
}

// The counted lines the warehouse books: goods of others are not its business,
// lines without a product are only counted.
TStockCountItemArray CountedItems(const TInventory& inventory, int& unlinked)
{
    TStockCountItemArray items;
    unlinked = 0;
    for (const TInventoryItem& line : inventory.Items) {
        // Skipped before the product test, so goods of others are not counted as unlinked either.
        // A sheet with product 7, a line without a product and a foreign line gives one item and
        // one unlinked.
        if (line.Foreign)
            continue;
        if (line.ProductId > 0)
            items.push_back(TStockCountItem::Make(line.ProductId, line.Quantity, line.UnitPrice, line.WarehouseId));
        else
            ++unlinked;
    }
    return items;
}

// Documents stays empty here, which is right for a comparison; Reconcile adds the numbers after
// booking.
TInventoryStockReconciliation ReconciliationOf(const TStockCountPlan& plan, int unlinked)
{
    TInventoryStockReconciliation result;
    result.HasDifferences = !plan.Differences.empty();
    result.Text = StockCountSummaryText(plan);
    result.Unlinked = unlinked;
    return result;
}

} // namespace

// Returns a copy, so a caller's record stays usable when the slot is emptied meanwhile.
TInventoryStockSource InventoryStockSource()
{
    const auto& source = Provider<InventoryStockSourceProvider>();
    return source ? *source : TInventoryStockSource();
}

// On false the item is left untouched, so it must not be used then.
bool TInventoryStock::ItemOfProduct(const TProduct& product, TInventoryItem& item)
{
    if (product.Kind != pkGoods)
        return false;
    // A full reset, because Items reuses one variable for all products: otherwise a product
    // without a code would keep the notes of the one before it.
    item = TInventoryItem();
    item.Kind = iikGoods;
    item.Name = product.Name.trimmed().left(kMaxName);
    item.UnitName = product.UnitName.trimmed().left(kMaxUnit);
    if (item.UnitName.isEmpty())
        item.UnitName = QStringLiteral("szt.");
    item.Quantity = product.Stock;
    // The sheet's price is the purchase price in whole grosze: 12.346 becomes 12.35.
    item.UnitPrice = RoundToGrosz(product.PurchasePrice);
    const QString code = product.Code.trimmed();
    if (!code.isEmpty())
        item.Notes = QStringLiteral("Indeks: ") + code;
    item.ProductId = product.Id;
    return true;
}

// Notes of "Indeks: A1" become "Magazyn: Main; Indeks: A1". With the warehouse in front, the cut
// at the end shortens the older notes first. Call it once per line, as a second call would put
// another name in front.
void TInventoryStock::PlaceInWarehouse(TInventoryItem& item, int warehouseId, const QString& warehouseName)
{
    item.WarehouseId = warehouseId;
    QString notes = QStringLiteral("Magazyn: ") + warehouseName;
    if (!item.Notes.isEmpty())
        notes += QStringLiteral("; ") + item.Notes;
    item.Notes = notes.left(kMaxNotes);
}

TInventoryStockSource TInventoryStock::MakeSource(TInventoryProductsFunc products)
{
    TInventoryStockSource source;
    // The company id is not used: the answer is whether a repository exists at that moment.
    source.Available = [products](int) { return products && products() != nullptr; };
    source.Items = [products](int companyId, const QDate& day) {
        TInventoryItemArray lines;
        TProductRepository* repository = products ? products() : nullptr;
        if (!repository)
            return lines;
        TInventoryItem item;
        // With warehouses, a line is made per stock record and carries its warehouse, which
        // CountedItems later hands back to the repository; otherwise WarehouseId keeps its
        // default.
        if (repository->UsesWarehouses(companyId)) {
            for (const TWarehouseStock& stock : repository->GetWarehouseStockAt(companyId, day))
                if (ItemOfProduct(stock.Product, item)) {
                    PlaceInWarehouse(item, stock.WarehouseId, stock.WarehouseName);
                    lines.append(item);
                }
        } else {
            for (const TProduct& product : repository->GetStockAt(companyId, day, -1))
                if (ItemOfProduct(product, item))
                    lines.append(item);
        }
        return lines;
    };
    source.Preview = [products](const TInventory& inventory, const QDate& day) {
        TProductRepository* repository = RequireProducts(products);
        int unlinked = 0;
        const TStockCountItemArray items = CountedItems(inventory, unlinked);
        // Every product of the company counts: one in stock that the sheet
        // does not list was not found, so it is a shortage.
        return ReconciliationOf(
            repository->StockCountPlan(inventory.CompanyId, inventory.Id, day, items, ssStockCount, false), unlinked);
    };
    source.Reconcile = [products](const TInventory& inventory, const QDate& day, const QString& login) {
        TProductRepository* repository = RequireProducts(products);
        int unlinked = 0;
        const TStockCountItemArray items = CountedItems(inventory, unlinked);
        const TStockCountResult booked = repository->SyncStockCount(
            inventory.CompanyId, inventory.Id, inventory.Caption(false), day, items, login, ssStockCount, false);
        // The text comes from the plan the booking itself returned, so it describes what was
        // booked and not an earlier preview.
        TInventoryStockReconciliation result = ReconciliationOf(booked.Plan, unlinked);
        QStringList numbers;
        // Either number may be empty; skipping it keeps a stray comma out of the joined text.
        for (const QString& number : {booked.ReceiptNumber, booked.IssueNumber})
            if (!number.isEmpty())
                numbers << number;
        result.Documents = numbers.join(QStringLiteral(", "));
        return result;
    };
    // Uses the same ssStockCount and sheet id as Reconcile, so that the removal addresses that
    // sheet's own booking; keep the two in step.
    source.Remove = [products](int companyId, int inventoryId) {
        if (TProductRepository* repository = products ? products() : nullptr)
            repository->RemoveStockCount(companyId, inventoryId, ssStockCount);
    };
    return source;
}

} // namespace vendaro
