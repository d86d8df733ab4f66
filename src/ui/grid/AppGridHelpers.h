#pragma once
// Helpers of code-built windows for their lists: the window fills the rows
// itself from the records its repository returned, and addresses cells by
// record index and column number (the order of creation), whatever order
// the user moved the columns into, grouped or sorted.
//
//     GridPrepareView(grid);
//     GridAddColumn(grid, "Numer", gvtString, 120, false);
//     GridAddColumn(grid, "Kwota", gvtCurrency, 100, false);
//     GridAddColumn(grid, "Id", gvtInteger, 0, true);      // technical
//     GridSetRowCount(grid, int(invoices.size()));
//     for (int i = 0; i < int(invoices.size()); ++i) { ... GridSetValue(grid, i, 1, invoices[i].Gross) ... }
#include "ui/framework/AppIcons.h"
#include "ui/grid/AppGridTable.h"

#include <QDate>
#include <QPoint>
#include <QStringList>
#include <QVariant>

class QTableView;

namespace vendaro {

// A read-only list: whole rows selected, columns fitting the width, no row
// indicator, the empty text "<Brak danych>", grouping and moving of columns.
void GridPrepareView(QTableView* view);
TAppGridColumn* GridAddColumn(QTableView* view, const QString& caption, TAppGridValueType type, int width,
                              bool hidden);
void GridSetColumnFormat(TAppGridColumn* column, const QString& displayFormat);
TAppGridColumn* GridAddDateColumn(QTableView* view, const QString& caption, int width);
TAppGridColumn* GridAddDateTimeColumn(QTableView* view, const QString& caption, int width);
TAppGridColumn* GridAddMonthColumn(QTableView* view, const QString& caption, int width);
// Two columns "Rodzaj" and "Opis" (wrapped), rows as high as their text.
void GridSetupRemarks(QTableView* view, int kindWidth);
void GridSetColumnHeaderIcon(QTableView* view, int column, TAppIcon icon, const QString& hint, bool show);

void GridSetRowCount(QTableView* view, int count);
int GridRowCount(const QTableView* view);
void GridSetValue(QTableView* view, int row, int column, const QVariant& value);
QVariant GridGetValue(const QTableView* view, int row, int column);
// A zero (invalid) date stores NULL.
void GridSetDate(QTableView* view, int row, int column, const QDate& date);
// The first day of the month; a year below 1 or a month outside 1..12 stores NULL.
void GridSetMonth(QTableView* view, int row, int column, int year, int month);
void GridFillRemarks(QTableView* view, const QStringList& kinds, const QStringList& texts);
// "kind: text" lines (the text alone for an empty kind), joined by CR LF.
QString GridRemarksText(const QTableView* view);
// The record of the focused data row, or -1.
int GridFocusedRow(const QTableView* view);
// The focused record of a list filled from `records` in their order; false (and an empty
// record) when nothing is focused.
template <typename TRecord, typename TList>
bool GridFocusedItem(const QTableView* view, const TList& records, TRecord& record)
{
    record = TRecord{};
    const int index = GridFocusedRow(view);
    if (index < 0 || index >= int(records.size()))
        return false;
    record = records[index];
    return true;
}
// Focuses the record of that index; false when there is none.
bool GridFocusRecord(QTableView* view, int index);
// The focused data row's value as an integer; 0 for none, NULL or empty.
int GridFocusedInteger(const QTableView* view, int column);
// Focuses and selects alone the first row whose value equals the integer.
bool GridLocateInteger(QTableView* view, qint64 value, int column);
// The column number of the data cell at a point of the view; -1 for none.
int GridColumnAtPoint(const QTableView* view, const QPoint& point);
int GridColumnUnderMouse(const QTableView* view);

} // namespace vendaro
