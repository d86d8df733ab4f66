#pragma once
// FIFO valuation of one product's stock, per warehouse: the receipt layers
// still in stock, how every outgoing line used them up, and each outgoing
// line's unit cost. Within a day receipts come before transfers and
// transfers before issues. An issue beyond stock is valued at a fallback
// price and owed by the warehouse; the next receipts there pay the debt off
// and re-price the issue.
#include "stock/products/StockKinds.h"

#include "base/Money.h"

#include <QDate>
#include <QString>
#include <vector>

namespace vendaro {

// One stock line as the valuation sees it.
struct TFifoMove {
    int LineId = 0;
    int DocumentId = 0;
    TStockDocumentKind Kind = sdkReceipt;
    QDate Date;
    int Position = 0;
    TStockLineRole Role = slrItem;
    int WarehouseId = 0;       // 0: the main warehouse
    Money Quantity;            // signed, base units
    Money Price;               // per base unit
    QString Batch;
    QDate Expiry;              // null: none
    int RequestedLineId = 0;   // receipt line an issue asks to draw from first
    bool Opening = false;      // stock from before FIFO valuation began
};

// What is left of one receipt in one warehouse.
struct TFifoSlice {
    int SourceLineId = 0;      // 0: opening stock, or the shortage part of a transfer
    int SourceDocumentId = 0;
    QDate SourceDate;
    int WarehouseId = 0;
    QString Batch;
    QDate Expiry;
    Money Price;
    Money Quantity;
    int Sequence = 0;          // arrival number within one run
};

// The part of one outgoing line taken from one layer.
struct TFifoAllocation {
    int LineId = 0;
    int SourceLineId = 0;
    int WarehouseId = 0;
    QString Batch;
    QDate Expiry;
    Money Quantity;
    Money Price;
    bool Shortage = false;     // no stock covered it
};

struct TFifoLineCost {
    int LineId = 0;
    Money Price;
};

// A quantity issued beyond the stock of a warehouse, waiting for receipts.
struct TFifoDebt {
    int WarehouseId = 0;
    int Allocation = -1;       // index of the shortage allocation re-priced by receipts; -1: none
    Money Quantity;
};

struct TFifoResult {
    std::vector<TFifoSlice> Slices;
    std::vector<TFifoAllocation> Allocations;
    std::vector<TFifoLineCost> Costs;

    // Of every warehouse when the id is below 0.
    Money Quantity(int warehouseId) const;
    Money Value(int warehouseId) const;
    bool CostOf(int lineId, Money& price) const;
};

class TStockFifo {
public:
    // Pure: the moves are every line of one product, in any order. A null date
    // limit means none; otherwise later days are left out.
    static TFifoResult Run(const std::vector<TFifoMove>& moves, bool batchOrder, Money openingPrice,
                           Money shortagePrice, const QDate& dateLimit);
};

// One open layer as the batch lists show it.
struct TStockBatch {
    int ProductId = 0;
    QString Code;
    QString Name;
    QString UnitName;
    QString Group;
    bool TrackBatches = false;
    int WarehouseId = 0;
    QString WarehouseName;
    int SourceLineId = 0;
    int DocumentId = 0;
    QString DocumentNumber;
    QDate Date;
    QString Batch;
    QDate Expiry;
    Money Quantity;
    Money Price;

    Money Value() const;
    QString ProductText() const;
    int DaysLeft(const QDate& today) const;
    bool IsExpired(const QDate& today) const;
    QString Caption() const;
};
using TStockBatchArray = std::vector<TStockBatch>;

int StockBatchCount(const TStockBatchArray& batches);
void AddStockBatch(TStockBatchArray& batches, const TStockBatch& batch);
Money StockBatchesValue(const TStockBatchArray& batches);

// One stored allocation of an outgoing line.
struct TStockBatchUse {
    int LineId = 0;
    int SourceLineId = 0;
    QString Batch;
    QDate Expiry;
    Money Quantity;
    Money Price;
    bool Shortage = false;
};
using TStockBatchUseArray = std::vector<TStockBatchUse>;

TStockBatchUseArray BatchUsesOfLine(const TStockBatchUseArray& uses, int lineId);
QString BatchUsesText(const TStockBatchUseArray& uses);
QDate EarliestExpiry(const TStockBatchUseArray& uses);
// Empty, or the first problem of a batch number and expiry day.
QString ValidateBatch(const QString& batch, const QDate& expiry);

} // namespace vendaro
