#pragma once
// Customer (ZK) and supplier (ZD) orders in memory: records, codes, texts,
// validation, derived quantities of a line and how realised quantities are
// shared out over the open lines. No SQL here.
#include "stock/products/Product.h"
#include "stock/products/StockDocument.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

namespace vendaro {

enum TStockOrderKind : quint8 { sokCustomer, sokSupplier };
int StockOrderKindCode(TStockOrderKind kind);
TStockOrderKind StockOrderKindFromCode(int code);
QString StockOrderKindSymbol(TStockOrderKind kind);
QString StockOrderKindName(TStockOrderKind kind);
QString StockOrderSideText(TStockOrderKind kind);

enum TStockOrderSource : quint8 { osrIssue, osrInvoice, osrReceipt };
int StockOrderSourceCode(TStockOrderSource source);
TStockOrderSource StockOrderSourceFromCode(int code);
QString StockOrderSourceName(TStockOrderSource source);

enum TStockOrderField : quint8 {
    sofNone,
    sofDate,
    sofDueDate,
    sofParty,
    sofReference,
    sofNotes,
    sofLines,
    sofProduct,
    sofQuantity,
    sofPrice
};

// 0 new, 1 partly realised, 2 realised, 3 cancelled.
QString StockOrderStateName(int state);

struct TStockOrderLine {
    int Id = 0;
    int OrderId = 0;
    int Position = 0;
    int ProductId = 0;
    Money Quantity;
    Money Price;
    QString LineUnit;
    Money Factor = Money::FromInt(1);
    Money Realized; // base units
    QString Code;
    QString Name;
    QString UnitName;
    TProductKind ProductKind = pkGoods;

    static TStockOrderLine Make(int productId, Money quantity, Money price, const QString& unit, Money factor);
    Money EffectiveFactor() const;
    QString UnitCaption() const;
    Money BaseQuantity() const;
    Money Outstanding() const;
    Money OutstandingInUnit() const;
    Money RealizedInUnit() const;
    bool IsRealized() const { return Outstanding() == Money(); }
    Money NetValue() const;
    QString ProductText() const;
};
using TStockOrderLineArray = std::vector<TStockOrderLine>;

struct TStockOrderRealization {
    int Id = 0;
    int LineId = 0;
    TStockOrderSource Source = osrIssue;
    int DocumentId = 0;
    QString DocumentNumber;
    QDate Date;
    Money Quantity;
    int ProductId = 0;
    QString ProductText;
};
using TStockOrderRealizationArray = std::vector<TStockOrderRealization>;

struct TStockOrder {
    int Id = 0;
    int CompanyId = 0;
    TStockOrderKind Kind = sokCustomer;
    int Year = 0;
    int Sequence = 0;
    QDate Date;
    QDate DueDate;
    TStockParty Party;
    QString PartyReference;
    QString Notes;
    bool Cancelled = false;
    TStockOrderLineArray Lines;
    TStockOrderRealizationArray Realizations;
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;
    int Version = 0;

    static TStockOrder Make(int companyId, TStockOrderKind kind, const QDate& date);
    QString Number() const;
    int RealizationState() const;
    bool IsOpen() const;
    Money Value() const;
    bool HasRealization() const;
};
using TStockOrderArray = std::vector<TStockOrder>;

struct TStockOrderValidationResult {
    TStockOrderField Field = sofNone;
    QString Message;
    bool IsValid() const { return Message.isEmpty(); }
    static TStockOrderValidationResult Make(TStockOrderField field, const QString& message) { return {field, message}; }
};

struct TStockOrderAllocationItem {
    int LineId = 0;
    Money Quantity;
};
using TStockOrderAllocation = std::vector<TStockOrderAllocationItem>;

TStockOrder NormalizeStockOrder(const TStockOrder& order);
TStockOrderValidationResult ValidateStockOrder(const TStockOrder& order);
// Whether the product may stand on a line of an order of that kind.
TStockOrderValidationResult StockOrderLineRuleViolation(TStockOrderKind kind, const TProduct& product, Money quantity,
                                                        Money price);

int StockOrderCount(const TStockOrderArray& orders);
void AddStockOrder(TStockOrderArray& orders, const TStockOrder& order);
int IndexOfStockOrder(const TStockOrderArray& orders, int id);
int StockOrderLineCount(const TStockOrderLineArray& lines);
void AddStockOrderLine(TStockOrderLineArray& lines, const TStockOrderLine& line);
int IndexOfStockOrderLine(const TStockOrderLineArray& lines, int id);
// Raises ERangeError for an index outside the array.
void DeleteStockOrderLine(TStockOrderLineArray& lines, int index);
void RenumberOrderLines(TStockOrderLineArray& lines);
Money StockOrderLinesValue(const TStockOrderLineArray& lines);
Money OutstandingOfProduct(const TStockOrderLineArray& lines, int productId);
int OpenLineCount(const TStockOrderLineArray& lines);
int StockOrderRealizationCount(const TStockOrderRealizationArray& realizations);
void AddStockOrderRealization(TStockOrderRealizationArray& realizations, const TStockOrderRealization& realization);
// Shares a realised quantity of a product (base units) over the open lines in
// order and adds it to their Realized; what no line takes stays unallocated.
TStockOrderAllocation AllocateOrderQuantity(TStockOrderLineArray& lines, int productId, Money quantity);
// Empty, or the warning for an issue reaching into goods held for other customers.
QString ReservationWarning(const TProduct& product, Money stock, Money reserved, Money issue);

} // namespace vendaro
