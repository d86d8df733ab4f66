#pragma once
// The cells of one grid column. A column nearly always holds values of one
// type: texts, or numbers, amounts, dates or flags that fit in 64 bits. Those
// are kept as such, a text or a number per cell, instead of a QVariant per
// cell: a list of 100,000 records fills, sums and searches them without the
// cost of a QVariant's type dispatch for each. A column that gets values of
// several types (or of another type) keeps QVariants from then on, so every
// value reads back exactly as it was set.
#include "base/Money.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace vendaro {

class TGridCells {
public:
    enum TKind : std::uint8_t {
        ckEmpty,    // no value set yet
        ckText,     // QString values
        ckNumber,   // values of NumberType(), as 64 bits
        ckVariant,  // any values
    };

    size_t size() const { return FState.size(); }
    TKind Kind() const { return FKind; }
    // The meta type of a number column's values (Int, LongLong, Bool,
    // Double, QDate or Money).
    int NumberType() const { return FType; }

    // `count` cells, all without a value (an invalid QVariant).
    void Reset(size_t count);

    QVariant Get(size_t i) const;
    void Set(size_t i, const QVariant& value);
    void Set(size_t i, QVariant&& value);
    // The same as Set(i, QVariant(value)), without the QVariant.
    void SetText(size_t i, const QString& value);
    void SetMoney(size_t i, Money value) { SetNumber(i, MoneyType(), value.Raw()); }
    void SetInteger(size_t i, int value) { SetNumber(i, QMetaType::Int, value); }
    void SetLargeInt(size_t i, qint64 value) { SetNumber(i, QMetaType::LongLong, value); }
    void SetBool(size_t i, bool value) { SetNumber(i, QMetaType::Bool, value ? 1 : 0); }
    void SetDouble(size_t i, double value);
    void SetDate(size_t i, const QDate& value) { SetNumber(i, QMetaType::QDate, value.toJulianDay()); }
    // Clears the cell's value (an invalid QVariant).
    void SetEmpty(size_t i);

    // Get(i) holds a value: valid and not null.
    bool HasValue(size_t i) const;
    // For a text column: the cell's text (a cell with a value).
    const QString& Text(size_t i) const { return FTexts[i]; }
    // For a number column: the cell's 64 bits (a cell with a value).
    qint64 Number(size_t i) const { return FNumbers[i]; }
    // The amount of a cell of a Money column, of another number, or false.
    bool ToMoney(size_t i, Money& amount) const;
    // Two cells hold numbers, dates or amounts of one type with the same value.
    bool SameSimpleValue(size_t a, size_t b) const;

    static int MoneyType();

private:
    // A cell of a typed column: no value, a value, or a typed null QVariant.
    enum TState : std::uint8_t { csNone, csValue, csNull };

    void SetNumber(size_t i, int type, qint64 bits);
    bool SetTyped(size_t i, const QVariant& value);
    // Every cell as a QVariant from now on.
    void ToVariants();

    TKind FKind = ckEmpty;
    int FType = 0;
    std::vector<TState> FState;
    std::vector<QString> FTexts;
    std::vector<qint64> FNumbers;
    std::vector<QVariant> FVariants;
};

} // namespace vendaro
