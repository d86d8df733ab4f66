#pragma once
// The store of a database's product catalogue and stock: the schema of
// "Towary" and the FIFO valuation of each product's stock documents.
#include "stock/products/StockDocument.h"
#include "stock/products/StockFifo.h"

#include "masterdata/company/Company.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;
class TCompanyRepository;

class TProductRepository {
public:
    // Refuses a database other than SQL Server and SQLite.
    explicit TProductRepository(TDbConnection& connection);
    ~TProductRepository();
    TProductRepository(const TProductRepository&) = delete;
    TProductRepository& operator=(const TProductRepository&) = delete;

    static bool IsSupportedProvider(const QString& provider);

    // Where other modules use a product ("ma lokalizacje albo ruchy w magazynie
    // WMS"); empty when not. Registered by those modules, none until they come.
    using TProductUsageCheck = std::function<QString(TDbConnection&, int productId)>;
    // Whether a warehouse of a company takes delivery receipts without an
    // invoice; none installed until warehouse management comes, and without it
    // no warehouse does.
    using TDeliveryReceiptCheck = std::function<bool(TDbConnection&, int companyId, int warehouseId)>;
    static void RegisterUsageCheck(const QString& name, TProductUsageCheck check);
    static void UnregisterUsageCheck(const QString& name);
    static void RegisterDeliveryCheck(TDeliveryReceiptCheck check);
    // The phrases of every registered check, in registration order.
    QStringList ProductUsageOfModules(int productId);

    TDbConnection& Connection() const { return FConnection; }
    bool IsSqlServer() const { return FIsSqlServer; }

    // The time stamp of a save (the program clock; tests may set their own).
    QDateTime CurrentTime() const;
    void SetClock(std::function<QDateTime()> clock) { FClock = std::move(clock); }

    bool SchemaExists();
    // The company, or EProductError "Nie znaleziono firmy (id %d).".
    TCompany RequireCompany(int companyId);

    // Brings "Towary" up to date (at once when nothing is pending); a failed
    // migration raises EProductError with the migrator's text.
    void CreateSchema();

    // Values the product's whole history again: the costs go into the prices
    // of its outgoing lines, the open layers into magazyn_partia and the
    // allocations into magazyn_rozchod_partii. Joins the caller's transaction.
    // Products reached through assembly and disassembly documents follow, up
    // to kFifoCascadeLimit rebuilds; the rest is logged as left stale.
    void RebuildFifo(int productId);
    // The same for many products, in one transaction; returns how many were rebuilt.
    int RebuildFifo(const QList<int>& productIds);
    static constexpr int kFifoCascadeLimit = 10000;

    // ---- warehouses ----
    bool UsesWarehouses(int companyId);
    TWarehouseArray GetWarehouses(int companyId, bool includeInactive);
    bool FindWarehouse(int id, TWarehouse& warehouse);
    void SaveWarehouse(TWarehouse& warehouse, const QString& user);
    void DeleteWarehouse(int id);
    // Empty for the main warehouse (0) and a missing one.
    QString WarehouseName(int warehouseId);
    // Nothing for 0; else the warehouse of the company (and active when asked).
    void CheckWarehouse(int companyId, int warehouseId, bool requireActive);

    // ---- products ----
    // The product with its components and units (and, for a set, how many
    // can be made of the stock); false and a cleared record when missing.
    bool FindProduct(int id, TProduct& product);
    // The product or EProductError "Nie znaleziono pozycji kartoteki ...".
    TProduct LoadProduct(int id);
    // Inactive products are found too; codes compare ignoring case.
    bool FindByCode(int companyId, const QString& code, TProduct& product);
    // The product's own GTIN (spaces ignored); units are not searched.
    bool FindByGtin(int companyId, const QString& gtin, TProduct& product);
    // What a scanned code stands for: a product GTIN, a unit's GTIN, a product
    // code, in that order; active products only. `unitName` is the unit meant.
    bool FindByBarcode(int companyId, const QString& code, TProduct& product, QString& unitName);
    // A free code of the kind's prefix: TOW-0001, TOW-0013, TOW-10000.
    QString NextCode(int companyId, TProductKind kind);
    // The company's products matching the filter, with their units and, for
    // sets, how many can be made; by name, then code, case ignored.
    TProductArray GetProducts(int companyId, const TProductFilter& filter);
    // Stores the product row only (units and components go one by one).
    void SaveProduct(TProduct& product, const QString& user);
    // Where the product is used, joined by "; "; empty when nowhere.
    QString ProductUsage(int id);
    void DeleteProduct(int id);
    TProductComponentArray GetComponents(int productId);
    TProductUnitArray GetUnits(int productId);
    void SaveComponent(TProductComponent& component);
    void DeleteComponent(int id);
    // Swaps the component with the one `delta` places away; nothing outside the list.
    void MoveComponent(int id, int delta);
    void SaveUnit(TProductUnit& unit);
    void DeleteUnit(int id);
    // The distinct groups of the company's products, case ignored, sorted.
    QStringList GetGroups(int companyId);
    // The items with quantities and prices in base units and no unit name.
    TStockSourceItemArray BaseItems(const TStockSourceItemArray& items);
    // The products having this one among their components.
    TProductArray GetParents(int productId);

    // ---- stock documents ----
    // The product's stock in base units: without one document's lines (0: none
    // left out), in one warehouse (below 0: all).
    Money StockOf(int productId, int exceptDocumentId, int warehouseId);
    bool FindDocument(int id, TStockDocument& document);
    TStockDocument RequireDocument(int id);
    // `document` becomes the stored document with its lines.
    void SaveDocument(TStockDocument& document, const QString& user);
    // The quantity is typed positive; the kind gives the sign.
    void SaveLine(int documentId, TStockLine& line, const QString& user);
    void DeleteLine(int id, const QString& user);
    void DeleteDocument(int id);
    // A new KPL (or DKP) of the product's recipe; returns the stored document.
    TStockDocument SaveAssembly(int companyId, int productId, Money quantity, const QDate& date,
                                const QString& description, bool disassembly, const QString& user, int warehouseId);
    // The newest receipt price (PW, PZ, KPL; not from a stock count) into the
    // product's purchase price; nothing without one.
    void UpdateLastPurchasePrice(int productId);

    // ---- hand-made sale issues (WZ) settled by a sales invoice ----
    std::vector<TStockDocument> GetExternalIssues(int companyId, bool uninvoicedOnly, int partyId);
    // "wz 3 / 2026" finds WZ 3/2026.
    bool FindExternalIssue(int companyId, const QString& number, TStockDocument& document);
    std::vector<TStockDocument> GetInvoiceIssues(int companyId, int invoiceId);
    // The invoice is settled by exactly the issues named; unknown numbers and
    // issues of other invoices become warnings. Returns the linked issues.
    std::vector<TStockDocument> LinkInvoice(int companyId, const QStringList& numbers, int invoiceId,
                                            const QString& invoiceNumber, QStringList& warnings);
    int UnlinkInvoice(int companyId, int invoiceId);

    // ---- delivery receipts (PZ without an invoice yet) ----
    // Oldest first, with lines: of one invoice (0: any), or only those still
    // without one.
    std::vector<TStockDocument> GetDeliveryReceipts(int companyId, bool withoutInvoiceOnly, int invoiceId);
    // Links the receipt to its purchase invoice and prices its lines at the
    // invoice's average price per base unit of each product.
    void LinkPurchaseInvoice(int documentId, int invoiceId, const QString& invoiceNumber,
                             const TStockSourceItemArray& items, const QString& user);
    // Returns how many receipts were linked; their prices stay.
    int UnlinkPurchaseInvoice(int companyId, int invoiceId);

    // ---- mirrors of sales (WZ) and purchase (PZ) invoices ----
    struct TStockSyncResult {
        int DocumentId = 0;              // 0: no mirror any more
        QString Number;
        TStockShortageArray Shortages;   // reported, never refused
        QStringList Warnings;
    };
    TStockSyncResult SyncSourceDocument(int companyId, TStockDocumentKind kind, TStockSource source, int sourceId,
                                        const QString& sourceNumber, const QDate& date, const TStockSourceItemArray& items,
                                        const QString& user);
    void RemoveSourceDocument(int companyId, TStockSource source, int sourceId);
    std::vector<TStockDocument> GetSourceDocuments(int companyId, TStockSource source, int sourceId);

    // ---- stock counts: one PW of the surpluses and one RW of the shortages ----
    TStockCountPlan StockCountPlan(int companyId, int sourceId, const QDate& date, const TStockCountItemArray& items,
                                   TStockSource source, bool onlyCounted);
    TStockCountResult SyncStockCount(int companyId, int sourceId, const QString& sourceNumber, const QDate& date,
                                     const TStockCountItemArray& items, const QString& user, TStockSource source,
                                     bool onlyCounted);
    void RemoveStockCount(int companyId, int sourceId, TStockSource source);

    // ---- batches ----
    // The open layers of the company: of one product (0: all), of one
    // warehouse (below 0: all); by product name, warehouse and sequence.
    TStockBatchArray GetBatches(int companyId, int productId, int warehouseId);
    // What the issue lines of a document were drawn from, in stored order.
    TStockBatchUseArray GetLineBatches(int documentId);
    // A receipt line gets its batch and expiry; an issue line the receipt
    // line it is to draw from (0: by FIFO). A transfer keeps both on its
    // outgoing half.
    void SetLineBatch(int lineId, const QString& batch, const QDate& expiry, int batchLineId, const QString& user);
    // Splits a receipt line into parts of their own batch; the first part keeps the line.
    void SplitLineBatches(int lineId, const TStockLineBatchSplitArray& splits, const QString& user);

    // ---- stock at a date ----
    // Goods with stock other than 0 at the end of the day, in one warehouse
    // (below 0: all), valued by FIFO; the purchase price becomes the average
    // cost of what is in stock.
    TProductArray GetStockAt(int companyId, const QDate& date, int warehouseId);
    // The same per warehouse: the main one first, then the company's by code.
    // The FIFO valuation runs once per product for all warehouses.
    TWarehouseStockArray GetWarehouseStockAt(int companyId, const QDate& date);
    // Every line of the company's documents up to a day (null: all), of one
    // warehouse (below 0: all), by date, document and position.
    TStockTurnoverMovementArray GetTurnoverMovements(int companyId, const QDate& dateTo, int warehouseId);
    // Headers without lines, newest first, with their line counts and values;
    // year 0 and no kinds: all.
    std::vector<TStockDocument> GetDocuments(int companyId, int year, TStockDocumentKinds kinds);
    QList<int> GetDocumentYears(int companyId);
    bool FindSourceDocument(int companyId, TStockSource source, int sourceId, TStockDocument& document);
    // Every line of the product in date order, with the running balance.
    TStockMovementArray GetMovements(int productId);

    // What the FIFO valuation gives for one product up to a day (null: all).
    TFifoResult FifoOf(int productId, const QDate& dateLimit = QDate());

private:
    // The products (without components and units) matching a condition on `t`.
    TProductArray QueryProducts(const QString& condition, const QString& paramName, int paramValue);
    TProductArray CompanyProducts(int companyId);
    void FillSetAvailability(TProductArray& products, int companyId);
    // The FIFO results at the end of a day of the given products that have moves.
    QHash<int, TFifoResult> FifoResultsAt(int companyId, const QDate& date, const TProductArray& products);
    // The goods of the company with stock other than 0 at the end of a day, in
    // one warehouse (below 0: all), from per-warehouse sums.
    TProductArray StockedGoods(const TProductArray& goods, const QHash<QPair<int, int>, Money>& sums, int warehouseId);
    QHash<QPair<int, int>, Money> StockSumsAt(int companyId, const QDate& date);
    // Whether the recipe of `startId` reaches `targetId` at any depth.
    bool ContainsProduct(int startId, int targetId);
    // The owner (or product) of a component or unit row; 0 when the row is missing.
    int OwnerOf(const QString& table, int id);
    // Positions 1, 2, 3 ... in stored order, writing only those that differ.
    void Renumber(const QString& table, int ownerId);
    // The products to rebuild next (sets and parts revalued through it).
    std::vector<int> RebuildOne(int productId);
    int RevalueAssembly(int documentId);
    std::vector<int> RevalueDisassembly(int documentId);
    TStockShortageArray Shortages(const TStockLineArray& changes, int exceptDocumentId);
    void RequireNoShortages(const TStockShortageArray& shortages);
    int InsertDocument(const TStockDocument& document, const QString& user, const QDateTime& stamp);
    void TouchDocument(int id, const QString& user);
    // Records again what an issue with an order realised of that order's lines.
    void SyncIssueRealizations(int documentId);
    // The document of a line, for the company of the session; refuses a line that is gone.
    TStockDocument RequireLineDocument(int lineId);
    std::vector<int> SourceDocumentIds(int companyId, TStockSource source, int sourceId);
    // The documents of the ids a query with the parameters firma and `extra` returns.
    std::vector<TStockDocument> LoadDocuments(const QString& sql, int companyId, const char16_t* extraName, int extra);
    void InsertLines(int documentId, const TStockLineArray& lines);
    // Carries batch data and drawn-from choices of replaced lines over to the new ones.
    void RestoreLineBatches(const TStockLineArray& oldLines, int documentId);
    TDbConnection& FConnection;
    bool FIsSqlServer = false;
    std::unique_ptr<TCompanyRepository> FCompanies;
    std::function<QDateTime()> FClock;
};

} // namespace vendaro
