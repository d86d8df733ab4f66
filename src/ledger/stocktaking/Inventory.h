#pragma once
// The stocktaking sheet (spis z natury) of a business that keeps the KPiR: its
// counted lines, their valuation, the checks before a save, the texts printed
// with it, and the lookups that tell which sheet opens a year and which one
// closes a month. Nothing here touches the database.
#include "base/Exceptions.h"
#include "base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vendaro {

// A refusal of the stocktaking model (a code read back that is not in its list).
VENDARO_EXCEPTION(EInventoryError, Exception);

// Why the sheet was made; stored as ordinal + 1.
enum TInventoryReason : int {
    irYearStart,
    irYearEnd,
    irActivityStart,
    irPartnerChange,
    irShareChange,
    irLumpSumLoss,
    irLiquidation,
    irMonthly,
    irTaxOffice,
};

// What a counted item is; stored as ordinal + 1.
enum TInventoryItemKind : int {
    iikGoods,
    iikMaterials,
    iikSemiFinished,
    iikInProgress,
    iikFinished,
    iikDefects,
    iikWaste,
};

// How the items are priced; stored as ordinal + 1.
enum TInventoryValuation : int { ivPurchasePrice, ivAcquisitionPrice };

int InventoryReasonCode(TInventoryReason reason);
int InventoryItemKindCode(TInventoryItemKind kind);
int InventoryValuationCode(TInventoryValuation valuation);
// 1..9; any other code raises EInventoryError.
TInventoryReason InventoryReasonOfCode(int code);
// 1..7; any other code raises EInventoryError.
TInventoryItemKind InventoryItemKindOfCode(int code);
// 2 is the acquisition price, every other value the purchase price.
TInventoryValuation InventoryValuationOfCode(int code);
QString InventoryReasonText(TInventoryReason reason);
QString InventoryItemKindText(TInventoryItemKind kind);
QString InventoryValuationText(TInventoryValuation valuation);
// Goods and materials take the incidental-costs index.
bool InventoryKindUsesIndex(TInventoryItemKind kind);

// One counted item, a line of the sheet.
struct TInventoryItem {
    int Id = 0;
    int No = 0;                  // 1-based place on the sheet
    TInventoryItemKind Kind = iikGoods;
    QString Name;
    QString UnitName;
    Money Quantity;              // four decimals
    Money UnitPrice;             // 0 for items owned by others
    Money PurchasePrice;         // given only when the item is valued below it
    bool Foreign = false;        // listed, never valued
    QString ForeignOwner;
    QString Notes;
    int ProductId = 0;           // the stock module's product, 0 for none
    int WarehouseId = 0;         // the stock module's warehouse, 0 for none

    // The unit price the line is valued at: 0 for a foreign item; with the
    // acquisition price and a kind that takes it, raised by the index and
    // rounded to the grosz.
    Money ValuationPrice(TInventoryValuation valuation, Money index) const;
    // Quantity × valuation price, rounded to the grosz; 0 for a foreign item.
    Money Value(TInventoryValuation valuation, Money index) const;
};
using TInventoryItemArray = QList<TInventoryItem>;

// One stocktaking sheet.
struct TInventory {
    int Id = 0;
    int CompanyId = 0;
    QDate Date;                  // the day the sheet is made for
    TInventoryReason Reason = irYearStart;
    TInventoryValuation Valuation = ivPurchasePrice;
    Money IncidentalIndex;       // percent, 0..1000
    QDate ValuationDate;         // null when not given
    Money Reduction22p;
    Money ReductionUnpaid;
    QString CompiledBy;
    QString Notes;
    QDateTime CountStart;        // null when not given
    QDateTime CountEnd;          // null when not given
    TInventoryItemArray Items;
    int Version = 0;             // 1 after the first save
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;

    // A cleared sheet of the company for the day, valued at purchase prices.
    void InitNew(int companyId, const QDate& date, TInventoryReason reason);
    int ItemCount() const { return int(Items.size()); }
    void AppendItem(const TInventoryItem& item) { Items.append(item); }
    // Raises ERangeError for an index outside the lines.
    void RemoveItemAt(int index);
    // Numbers the lines by their place; the count.
    int Renumber();
    // The sum of the lines' values, each rounded by itself.
    Money ItemsValue() const;
    // The items' value less both reductions, never below 0: the sheet's value
    // wherever it is used outside the sheet.
    Money NetValue() const;
    // "Spis z natury na <date> (<reason>)": the date "yyyy-mm-dd" when `iso`,
    // else "dd.mm.yyyy".
    QString Caption(bool iso) const;
    // The closing formula printed under the sheet.
    QString ClosingText() const;
    // 1 January of the year, 31 December of the year before, or the start of
    // the activity in the year.
    bool IsOpeningOf(int year) const;
};
using TInventoryArray = QList<TInventory>;

// Empty when the sheet may be saved, else its first problem.
QString ValidateInventory(const TInventory& inventory);
// The line rules of ValidateInventory for one line alone: empty, or its
// first problem without the line's place ("podaj nazwę składnika.").
QString ValidateInventoryItem(const TInventoryItem& item);
// Empty, or what is wrong with the times of the count (null times are not given).
QString ValidateCountTimes(const QDateTime& countStart, const QDateTime& countEnd);
// Remarks that do not stop a save.
QStringList InventoryWarnings(const TInventory& inventory);

int InventoryCount(const TInventoryArray& inventories);
void AppendInventory(TInventoryArray& inventories, const TInventory& inventory);
// The first sheet with the id, -1 when none.
int IndexOfInventory(const TInventoryArray& inventories, int id);
// The sheet that opens the year: one of 1 January, else one of 31 December of
// the year before, else one made at the start of the activity in the year,
// each searched in list order. False with a cleared record when none.
bool FindOpeningInventory(const TInventoryArray& inventories, int year, TInventory& inventory);
// The last sheet of the list dated on the day; false with a cleared record when none.
bool FindInventoryOn(const TInventoryArray& inventories, const QDate& day, TInventory& inventory);
// Incidental costs in percent of the purchases, to four places with halves to
// even; 0 without purchases.
Money IncidentalCostIndex(Money purchases, Money incidentalCosts);

} // namespace vendaro

Q_DECLARE_TYPEINFO(vendaro::TInventoryItem, Q_RELOCATABLE_TYPE);
