#pragma once
// An asset under construction (an investment): outlays collected over time
// until they are transferred to new fixed-asset cards or written off; the
// records, their checks and the balance of the movements.
#include "base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

// Stored as ordinal + 1.
enum TConstructionItemKind : unsigned char { cikOutlay, cikTransfer, cikWriteOff };

struct TFixedAssetConstruction {
    int Id = 0;
    int CompanyId = 0;
    QString Number;
    QString Name;
    QDate StartDate;
    QString Notes;
    int Version = 0;
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;
    Money Outlays;     // computed: the outlays
    Money Transferred; // computed: the transfers to cards
    Money WrittenOff;  // computed: the write-offs

    bool operator==(const TFixedAssetConstruction&) const = default;
    QString Caption() const;
};
using TFixedAssetConstructions = QList<TFixedAssetConstruction>;

// One movement; never edited: deleted and added again.
struct TFixedAssetConstructionItem {
    int Id = 0;
    int ConstructionId = 0;
    QDate Date;
    TConstructionItemKind Kind = cikOutlay;
    Money Amount; // always positive; the kind gives the sign
    int AssetId = 0; // the card a transfer created
    int PurchaseInvoiceId = 0;
    QString Document;
    QString Description;
    QString CreatedBy;
    QDateTime CreatedAt;
    int CompanyId = 0;           // read from the investment
    QString ConstructionNumber;  // read from the investment
    QString ConstructionName;    // read from the investment
    QString AssetNumber;         // the inventory number of a transfer's card

    bool operator==(const TFixedAssetConstructionItem&) const = default;
};
using TFixedAssetConstructionItems = QList<TFixedAssetConstructionItem>;

int ConstructionItemKindCode(TConstructionItemKind kind);
// Raises EArgumentOutOfRangeError for a code outside 1..3.
TConstructionItemKind ConstructionItemKindOfCode(int code);

// Amount for an outlay, -Amount for a transfer or a write-off.
Money ConstructionItemSignedAmount(const TFixedAssetConstructionItem& item);
// The signed amounts of the movements dated on or before the day.
Money ConstructionBalanceAt(const TFixedAssetConstructionItems& items, const QDate& day);
// Empty, or the message of the first check that fails.
QString ValidateConstruction(const TFixedAssetConstruction& construction);
QString ValidateConstructionItem(const TFixedAssetConstructionItem& item);

} // namespace vendaro
