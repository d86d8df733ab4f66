/*
 * Declares the plain records of stock documents, stock counts, warehouses and movements, with the
 * free functions that build lines, look for shortages and check input. The records hold their
 * strings, dates and vectors by value and refer to one another through int ids, which start at 0.
 * A document carries its own lines, while source items, issue items and batch splits are lighter
 * inputs described apart from any document. FindShortages gets stock levels and warehouse names
 * through callbacks, so the caller decides where those come from. Checks return their outcome as a
 * value, either a bare text or a text paired with the field concerned.
 */
#pragma once
// Stock documents, their lines, warehouses and the shortages a change would
// cause: the records, their texts and the checks of what a user enters.
#include "stock/products/Product.h"
#include "stock/products/StockKinds.h"

#include <QDate>
#include <functional>

namespace vendaro {

// The enumerators have implicit values 0 to 7, so one inserted in the middle shifts those after
// it. The two functions below convert to and from an int code.
enum TStockSource { ssNone, ssSalesInvoice, ssPurchaseInvoice, ssStockCount, ssFiscalReceipt, ssFiscalReport, ssInventory,
                    ssDelivery };

int StockSourceCode(TStockSource source);
TStockSource StockSourceFromCode(int code);
QString StockSourceName(TStockSource source);
bool HasManualLines(TStockDocumentKind kind);
bool IsAssemblyKind(TStockDocumentKind kind);
bool IsReceiptKind(TStockDocumentKind kind);

enum TStockField { sfNone, sfDate, sfDescription, sfSourceNumber, sfProduct, sfQuantity, sfPrice, sfWarehouse,
                   sfTargetWarehouse, sfParty };

// Validity depends on Message alone: a result with a Field but no text still counts as valid, and
// a default-constructed one means success. A failing check therefore has to supply a text.
struct TStockValidationResult {
    TStockField Field = sfNone;
    QString Message;
    bool IsValid() const { return Message.isEmpty(); }
    static TStockValidationResult Make(TStockField field, const QString& message) { return {field, message}; }
};

struct TStockParty {
    int Id = 0;
    QString Name;
    QString TaxId;
    static TStockParty Make(int id, const QString& name, const QString& taxId);
    QString Caption() const;
};

// Role separates ordinary items from the other kinds of line in the same array, so code that walks
// Lines cannot assume that each entry is an item; ItemLines exists for that selection.
struct TStockLine {
    int Id = 0;
    int DocumentId = 0;
    int Position = 0;
    int ProductId = 0;
    Money Quantity;
    Money Price;
    TStockLineRole Role = slrItem;
    int SetId = 0;
    int WarehouseId = 0;
    QString LineUnit;
    Money Factor;
    QString Batch;
    QDate Expiry;
    int BatchLineId = 0;
    QString Code;
    QString Name;
    QString UnitName;
    QString SetName;
    QString WarehouseName;

    static TStockLine Make(int productId, Money quantity, Money price, TStockLineRole role);
    // Computed on call from the current fields, so changing Quantity or Price leaves no stored
    // total to refresh.
    Money Value() const;
    Money EffectiveFactor() const;
};
using TStockLineArray = std::vector<TStockLine>;

// The party is embedded as a copy of its id, name and tax id, and linked documents are kept as an
// id with a number beside it. Changing an id does not change the text next to it; both have to be
// set together.
struct TStockDocument {
    int Id = 0;
    int CompanyId = 0;
    TStockDocumentKind Kind = sdkReceipt;
    int Year = 0;
    int Sequence = 0;
    QDate Date;
    QString Description;
    TStockSource Source = ssNone;
    int SourceId = 0;
    QString SourceNumber;
    int WarehouseId = 0;
    int TargetWarehouseId = 0;
    TStockParty Party;
    int InvoiceId = 0;
    QString InvoiceNumber;
    int OrderId = 0;
    QString OrderNumber;
    int PurchaseInvoiceId = 0;
    QString PurchaseInvoiceNumber;
    TStockLineArray Lines;
    QString WarehouseName;
    QString TargetWarehouseName;
    // This and the two values below are independent fields, not views of Lines: adding a line to
    // the array does not update them.
    int LineCount = 0;     // filled by lists
    Money IncomeValue;     // filled by lists
    Money OutcomeValue;    // filled by lists, positive
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;
    int Version = 0;

    // Changes this object in place, unlike Normalized, which is const and hands back a separate
    // document; a caller that drops that result has changed nothing.
    void InitNew(int companyId, TStockDocumentKind kind, const QDate& date);
    QString Number() const;
    TStockDocument Normalized() const;
    bool IsExternalIssue() const;
    bool IsRetailIssue() const;
    bool IsInvoicedExternalIssue() const;
    bool IsInvoiceReceipt() const;
    bool IsDeliveryReceipt() const;
    bool IsSourceManaged() const;
    QString KindCaption() const;
};

QString StockDocumentOriginText(const TStockDocument& document);
QString StockIssueLinkText(const TStockDocument& document);
QString PurchaseReceiptText(const TStockDocument& document);
// Takes the document as const, so it can report a problem but not tidy the input. The result names
// one field along with the message, which lets a form point at the place to correct.
TStockValidationResult ValidateStockDocument(const TStockDocument& document);
TStockValidationResult ValidateStockLine(const TStockDocument& document, const TProduct& product, Money quantity,
                                         Money price);

struct TStockSourceItem {
    int ProductId = 0;
    Money Quantity;   // in the item's unit, signed as on the source document
    Money Price;      // per item unit
    QString UnitName; // empty: the base unit
    static TStockSourceItem Make(int productId, Money quantity, Money price, const QString& unitName)
    {
        // Trimming makes a unit of blanks count as empty, which means the base unit. The values
        // are matched to members by position, so Quantity and Price, both Money, would swap
        // silently if their declarations were reordered.
        return {productId, quantity, price, unitName.trimmed()};
    }
};
using TStockSourceItemArray = std::vector<TStockSourceItem>;

// An item to issue (from an order or warehouse work); BatchLineId 0 lets FIFO choose.
struct TStockIssueItem {
    int ProductId = 0;
    Money Quantity;
    int BatchLineId = 0;
    QString UnitName;
    static TStockIssueItem Make(int productId, Money quantity, int batchLineId, const QString& unitName)
    {
        // The unit text is stored exactly as given, without the trimming that
        // TStockSourceItem::Make applies.
        return {productId, quantity, batchLineId, unitName};
    }
};
using TStockIssueItemArray = std::vector<TStockIssueItem>;

// One part of a receipt line split by batch.
struct TStockLineBatchSplit {
    Money Quantity;
    QString Batch;
    QDate Expiry;
    static TStockLineBatchSplit Make(Money quantity, const QString& batch, const QDate& expiry)
    {
        return {quantity, batch, expiry};
    }
};
using TStockLineBatchSplitArray = std::vector<TStockLineBatchSplit>;

// The lines that mirror the items of a sales (WZ) or purchase (PZ) document.
TStockLineArray LinesFromSourceItems(TStockDocumentKind kind, const TStockSourceItemArray& items,
                                     const TProductArray& products);

// Empty, or why the product cannot be assembled in that quantity.
QString ValidateAssembly(const TProduct& product, Money quantity);
// The product's line and one line per goods component of its recipe, the
// signs reversed for a disassembly.
TStockLineArray AssemblyLines(const TProduct& product, Money quantity, bool disassembly);

Money ProductWarehouseQuantityOfLines(const TStockLineArray& lines, int productId, int warehouseId);
TStockLineArray ItemLines(const TStockLineArray& lines);
std::vector<int> LineProductIds(const TStockLineArray& lines);
// Works on the caller's array through a non-const reference, while ItemLines above returns a new
// one and leaves its input alone.
void RenumberLines(TStockLineArray& lines);

struct TStockShortage {
    int ProductId = 0;
    QString Code;
    QString Name;
    QString UnitName;
    Money Stock;
    Money Required;
    int WarehouseId = 0;
    QString WarehouseName;
    QString Text() const;
};
using TStockShortageArray = std::vector<TStockShortage>;

// The stock available outside the document (product, warehouse).
using TStockFunction = std::function<Money(int productId, int warehouseId)>;
using TWarehouseNameFunction = std::function<QString(int warehouseId)>;
// The stock callback receives the product id first and the warehouse id second. Both are plain
// ints, so a lambda with the two swapped still compiles and asks about the wrong stock.
TStockShortageArray FindShortages(const TStockLineArray& lines, const TStockFunction& stock,
                                  const TWarehouseNameFunction& warehouseName);
QString ShortagesText(const TStockShortageArray& shortages);

struct TStockCountItem {
    int ProductId = 0;
    Money Quantity;
    Money Price;
    int WarehouseId = 0;
    static TStockCountItem Make(int productId, Money quantity, Money price, int warehouseId)
    {
        return {productId, quantity, price, warehouseId};
    }
};
using TStockCountItemArray = std::vector<TStockCountItem>;

// Stock is the recorded quantity and Counted the one found. With 10 recorded and 7 counted at
// 4.00, Difference is -3 and DifferenceValue is 12.00: the sign tells a shortage from a surplus,
// and the value drops it.
struct TStockCountDifference {
    int ProductId = 0;
    QString Code;
    QString Name;
    QString UnitName;
    Money Stock;
    Money Counted;
    bool InCount = false;
    Money Price;
    int WarehouseId = 0;
    QString WarehouseName;
    Money Difference() const { return Counted - Stock; }
    Money DifferenceValue() const { return MultiplyRounded(Difference().Abs(), Price, 2); }
};

struct TStockCountPlan {
    QDate Date;
    std::vector<TStockCountDifference> Differences;
    // Surpluses (true) as a PW's lines, or shortages (false) as an RW's.
    TStockLineArray Lines(bool surplus) const;
    int SurplusCount() const;
    int ShortageCount() const;
    int OutsideCount() const;
    Money SurplusValue() const;
    Money ShortageValue() const;
};

// "stan zgodny ze spisem", or the counts and values of surpluses and shortages.
QString StockCountSummaryText(const TStockCountPlan& plan);

// One count can lead to two documents, a receipt for surpluses and an issue for shortages, hence
// two numbers. Each starts empty.
struct TStockCountResult {
    TStockCountPlan Plan;
    QString ReceiptNumber;
    QString IssueNumber;
};

struct TWarehouse {
    int Id = 0;
    int CompanyId = 0;
    QString Code;
    QString Name;
    QString Description;
    // A default-constructed warehouse is inactive until something sets this flag.
    bool Active = false;
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;
    int Version = 0;

    void InitNew(int companyId);
    static TWarehouse MainWarehouse(int companyId);
    QString Caption() const;
};
using TWarehouseArray = std::vector<TWarehouse>;

// A QString built at run time, so initializers of globals in other source files must not rely on
// it: C++ does not fix the order between source files.
extern const QString kMainWarehouseName; // "Magazyn główny"
QString WarehouseNameOf(const TWarehouseArray& warehouses, int id);
QString ValidateWarehouse(const TWarehouse& warehouse);

// A product with its stock (and FIFO value) in one warehouse.
struct TWarehouseStock {
    TProduct Product;
    int WarehouseId = 0;
    QString WarehouseName;
};
using TWarehouseStockArray = std::vector<TWarehouseStock>;

// One line as the turnover report reads it.
struct TStockTurnoverMovement {
    int ProductId = 0;
    int DocumentId = 0;
    TStockDocumentKind Kind = sdkReceipt;
    QDate Date;
    Money Quantity;
    Money Price;
    int WarehouseId = 0;

    static TStockTurnoverMovement Make(int productId, int documentId, TStockDocumentKind kind, const QDate& date,
                                       Money quantity, Money price, int warehouseId)
    {
        return {productId, documentId, kind, date, quantity, price, warehouseId};
    }
    // Keeps the sign of the quantity, unlike DifferenceValue above: -3 at 2.50 gives -7.50, so
    // summing movements nets issues against receipts.
    Money Value() const { return MultiplyRounded(Quantity, Price, 2); }
};
using TStockTurnoverMovementArray = std::vector<TStockTurnoverMovement>;

// One line of a product's movement history.
struct TStockMovement {
    int DocumentId = 0;
    TStockDocumentKind Kind = sdkReceipt;
    QString Number;
    QDate Date;
    Money Quantity;
    Money Price;
    // A stored running figure, not recomputed: after sorting or filtering the array, each balance
    // still refers to the original sequence of movements.
    Money Balance; // the stock after this movement, over all warehouses
    QString SourceNumber;
    QString Description;
    int WarehouseId = 0;
    QString WarehouseName;
};
using TStockMovementArray = std::vector<TStockMovement>;

// Counts, appends and searches by id of the arrays above (-1: not found).
int StockLineCount(const TStockLineArray& lines);
void AddStockLine(TStockLineArray& lines, const TStockLine& line);
int IndexOfStockLine(const TStockLineArray& lines, int id);
int StockDocumentCount(const std::vector<TStockDocument>& documents);
void AddStockDocument(std::vector<TStockDocument>& documents, const TStockDocument& document);
int IndexOfStockDocument(const std::vector<TStockDocument>& documents, int id);
int WarehouseCount(const TWarehouseArray& warehouses);
void AddWarehouse(TWarehouseArray& warehouses, const TWarehouse& warehouse);
int IndexOfWarehouse(const TWarehouseArray& warehouses, int id);
int StockSourceItemCount(const TStockSourceItemArray& items);
void AddStockSourceItem(TStockSourceItemArray& items, const TStockSourceItem& item);
int StockIssueItemCount(const TStockIssueItemArray& items);
void AddStockIssueItem(TStockIssueItemArray& items, const TStockIssueItem& item);
Money StockIssueQuantityOf(const TStockIssueItemArray& items, int productId);
int BatchSplitCount(const TStockLineBatchSplitArray& splits);
void AddBatchSplit(TStockLineBatchSplitArray& splits, const TStockLineBatchSplit& split);
Money BatchSplitQuantity(const TStockLineBatchSplitArray& splits);
int StockShortageCount(const TStockShortageArray& shortages);
void AddStockShortage(TStockShortageArray& shortages, const TStockShortage& shortage);
int StockMovementCount(const TStockMovementArray& movements);
void AddStockMovement(TStockMovementArray& movements, const TStockMovement& movement);

} // namespace vendaro
