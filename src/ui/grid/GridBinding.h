#pragma once
// Typed column bindings: a list window names, once, which member of its
// record each column shows, with the column's kind, format and width, and
// then fills the grid from its records instead of cell by cell.
//
//     TGridBinding<TInvoice> columns;
//     columns.Add(QStringLiteral("Numer"), &TInvoice::Number, 110);
//     columns.Add(QStringLiteral("Brutto"), &TInvoice::Gross, 95);        // an amount: currency
//     columns.Add(QStringLiteral("Id"), &TInvoice::Id, 0).Hidden = true;  // technical
//     columns.CreateColumns(grid);
//     columns.Fill(grid, invoices);
#include "base/Money.h"
#include "ui/grid/GridEngine.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <type_traits>
#include <vector>

class QTableView;

namespace vendaro {

class TAppGridColumn;

// The value a grid cell stores for a member; a zero (invalid) date stores NULL.
inline QVariant GridCellValue(const QString& value) { return value; }
inline QVariant GridCellValue(Money value) { return QVariant::fromValue(value); }
inline QVariant GridCellValue(const QDate& value) { return value.isValid() ? QVariant(value) : QVariant(); }
inline QVariant GridCellValue(const QDateTime& value) { return value.isValid() ? QVariant(value) : QVariant(); }
inline QVariant GridCellValue(bool value) { return value; }
inline QVariant GridCellValue(int value) { return value; }
inline QVariant GridCellValue(qint64 value) { return value; }
inline QVariant GridCellValue(double value) { return value; }

// The same value written straight into a grid cell, without a QVariant.
inline void GridCellWrite(TGridCells& cells, size_t i, const QString& value) { cells.SetText(i, value); }
inline void GridCellWrite(TGridCells& cells, size_t i, Money value) { cells.SetMoney(i, value); }
inline void GridCellWrite(TGridCells& cells, size_t i, const QDate& value)
{
    if (value.isValid())
        cells.SetDate(i, value);
    else
        cells.SetEmpty(i);
}
inline void GridCellWrite(TGridCells& cells, size_t i, const QDateTime& value) { cells.Set(i, GridCellValue(value)); }
inline void GridCellWrite(TGridCells& cells, size_t i, bool value) { cells.SetBool(i, value); }
inline void GridCellWrite(TGridCells& cells, size_t i, int value) { cells.SetInteger(i, value); }
inline void GridCellWrite(TGridCells& cells, size_t i, qint64 value) { cells.SetLargeInt(i, value); }
inline void GridCellWrite(TGridCells& cells, size_t i, double value) { cells.SetDouble(i, value); }

// The value type a member of this type gets when the binding names none.
template <class T>
constexpr TAppGridValueType GridValueTypeOf()
{
    if constexpr (std::is_same_v<T, Money>)
        return gvtCurrency;
    else if constexpr (std::is_same_v<T, QDate>)
        return gvtDate;
    else if constexpr (std::is_same_v<T, QDateTime>)
        return gvtDateTime;
    else if constexpr (std::is_same_v<T, bool>)
        return gvtBoolean;
    else if constexpr (std::is_same_v<T, double>)
        return gvtFloat;
    else if constexpr (std::is_same_v<T, qint64>)
        return gvtLargeInt;
    else if constexpr (std::is_integral_v<T>)
        return gvtInteger;
    else
        return gvtString;
}

// One bound column.
struct TGridBoundColumn {
    QString Caption;
    TAppGridValueType ValueType = gvtString;
    // geDefault: by the value type (dates without time, check boxes for Boolean values).
    TAppGridEditor Editor = geDefault;
    // A display format of numbers (",0.00"); empty: by the value type.
    QString Format;
    int Width = 0;        // at 100 %; 0: the default
    bool Hidden = false;  // technical: never shown nor offered to the user
    // What the column shows for an empty value; empty: the grid's own blank.
    QString NullText;
    // A check box column shows an empty value as a box that cannot be ticked
    // (an option the record does not offer) instead of an unticked one.
    bool UntickableWhenEmpty = false;
    std::function<QVariant(const void* record)> Value;
    // A member's column: Value written straight into a cell (for a fill).
    std::function<void(const void* record, TGridCells& cells, size_t i)> Write;
};

// The columns of a list, apart from the type of its record.
class TGridBindingBase {
public:
    // Adds the columns to the grid, numbered from its present column count.
    void CreateColumns(QTableView* view);
    const std::vector<TGridBoundColumn>& Columns() const { return FColumns; }
    // The number of the bound column in the grid; -1 before CreateColumns.
    int Number(int bound) const { return FFirst < 0 ? -1 : FFirst + bound; }
    // Sets one cell of a bound column (by its grid number) after a fill,
    // with the column's text for an empty value.
    void SetValue(QTableView* view, int row, int column, const QVariant& value) const;

protected:
    TGridBoundColumn& AddBound(TGridBoundColumn column);
    // Replaces the grid's records by `count` records, one at a time from `record`.
    void FillRecords(QTableView* view, int count, const std::function<const void*(int)>& record) const;

private:
    QVariant Shown(size_t bound, const QVariant& value) const;

    std::vector<TGridBoundColumn> FColumns;
    int FFirst = -1;
};

template <class TRecord>
class TGridBinding : public TGridBindingBase {
public:
    // A column showing a member; its value type follows the member's type.
    template <class T>
    TGridBoundColumn& Add(const QString& caption, T TRecord::*member, int width)
    {
        return Add(caption, member, GridValueTypeOf<T>(), width);
    }

    template <class T>
    TGridBoundColumn& Add(const QString& caption, T TRecord::*member, TAppGridValueType type, int width)
    {
        TGridBoundColumn column;
        column.Caption = caption;
        column.ValueType = type;
        column.Width = width;
        column.Value = [member](const void* record) {
            return GridCellValue(static_cast<const TRecord*>(record)->*member);
        };
        column.Write = [member](const void* record, TGridCells& cells, size_t i) {
            GridCellWrite(cells, i, static_cast<const TRecord*>(record)->*member);
        };
        return AddBound(std::move(column));
    }

    // A column computed from the record.
    TGridBoundColumn& Add(const QString& caption, TAppGridValueType type, int width,
                          std::function<QVariant(const TRecord&)> value)
    {
        TGridBoundColumn column;
        column.Caption = caption;
        column.ValueType = type;
        column.Width = width;
        column.Value = [value = std::move(value)](const void* record) {
            return value(*static_cast<const TRecord*>(record));
        };
        return AddBound(std::move(column));
    }

    // One grid record per record, in their order.
    void Fill(QTableView* view, const std::vector<TRecord>& records) const
    {
        FillRecords(view, int(records.size()), [&records](int i) -> const void* { return &records[size_t(i)]; });
    }
    // The same from a QList (its records stay shared with the caller's list).
    void FillList(QTableView* view, const QList<TRecord>& records) const
    {
        FillRecords(view, int(records.size()), [&records](int i) -> const void* { return &records.at(i); });
    }
};

} // namespace vendaro
