#pragma once
// What a list grid does with its records, apart from any widget: the cell
// store, the search that narrows the records, the order, the groups with
// their group rows and group footers, the sums and counts, and the sharing
// of the view's width among the columns. The grid widget (TAppGridTable) only
// shows the rows this engine builds and passes the user's actions on to it,
// so everything here runs and is tested without a display.
//
// Columns are addressed by their number (the order of creation, from 0),
// records by their index (the order in which the window filled them).
#include "base/Money.h"
#include "ui/grid/GridCells.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace vendaro {

// The value type of a column, as the data binding of a grid column declares it.
enum TAppGridValueType {
    gvtString,
    gvtInteger,
    gvtSmallInt,
    gvtWord,
    gvtLargeInt,
    gvtFloat,
    gvtSingle,
    gvtCurrency,
    gvtBCD,
    gvtDate,
    gvtDateTime,
    gvtBoolean,
    gvtVariant,
};

// Currency, float, single and BCD.
bool IsFloatValueType(TAppGridValueType type);
// Integer, small integer, word and large integer.
bool IsIntegerValueType(TAppGridValueType type);
bool IsNumericValueType(TAppGridValueType type);

// How a column shows its values.
enum TAppGridEditor {
    geDefault,   // by the value type
    geCurrency,  // numbers through a display format
    geCheckBox,  // a check box, an empty value unchecked
    geMemo,      // text that wraps its words; rows grow with it
    geDate,      // a date without time
    geDateTime,  // date and time
    geMonth,     // the first day of a month, shown as month and year
};

enum TAppGridSummaryKind { skSum, skCount, skMin, skMax, skAverage };

// The value of a summary over some records.
struct TAppGridSummaryValue {
    bool Valid = false;
    Money Value;
    QString Text;
};

enum TAppGridRowKind { grkData, grkGroup, grkGroupFooter, grkNone };

// A column as the engine sees it: how its values show, order and are found.
struct TGridColumnSpec {
    int Id = 0;          // stays with the column (group paths use it)
    QString Caption;
    TAppGridValueType ValueType = gvtString;
    TAppGridEditor Editor = geDefault;
    // The display format of numbers; empty: by the value type.
    QString DisplayFormat;
    bool Visible = true;
    bool FindExcluded = false;
    // The texts of an integer column's values 0, 1, ... (a fixed list such
    // as sections): shown, searched and grouped by, ordered by the value.
    QStringList ValueTexts;

    // Boolean values or a check box: shown as a box, never searched.
    bool ShowsCheckBox() const { return Editor == geCheckBox || ValueType == gvtBoolean; }
};

// The text a cell of the column shows for a value.
QString GridDisplayText(const TGridColumnSpec& column, const QVariant& value);

// The format of a column's sums: its currency display format when it has
// one, else ",0.00" for currency, ",0.####" for the other floating types and
// ",0" for all others (also for no column).
QString GridSumFormat(const TGridColumnSpec* column);

// One summary item of the footer or of the groups.
struct TGridSummarySpec {
    int Column = -1;  // number; -1: no column (the item shows nothing)
    TAppGridSummaryKind Kind = skSum;
    QString Format;   // empty: by the kind and the column
    bool InGroupFooter = false;
};

// The value of a summary item over some records of the column's cells.
TAppGridSummaryValue GridSummarize(const TGridColumnSpec& column, const TGridCells& cells,
                                   const TGridSummarySpec& item, const int* records, size_t count);

// One row the view shows.
struct TGridRow {
    TAppGridRowKind Kind = grkNone;
    int Index = -1;  // the record of a data row, the group of the others
};

// One group: the records from First to Last of the ordered records.
struct TGridGroup {
    int Level = 0;
    int Parent = -1;
    int First = 0;
    int Last = -1;
    int Column = -1;
    QString Text;  // the value as shown; "tak"/"nie" for check boxes
    QString Path;  // names the group across rebuilds (its column ids and texts)
    bool Expanded = true;
    std::vector<int> Children;
    std::vector<TAppGridSummaryValue> Sums;  // one per group summary item
    int Count() const { return Last - First + 1; }
};

class TGridEngine {
public:
    TGridEngine();
    ~TGridEngine();
    TGridEngine(const TGridEngine&) = delete;
    TGridEngine& operator=(const TGridEngine&) = delete;

    // --- columns ------------------------------------------------------------
    // Adds a column (its id is given by the engine) and returns its number.
    int AddColumn(TGridColumnSpec spec);
    void RemoveAllColumns();
    int ColumnCount() const { return int(FColumns.size()); }
    const TGridColumnSpec& Column(int number) const;
    // Replaces the description of a column; its cells keep their values.
    void SetColumn(int number, const TGridColumnSpec& spec);

    // --- records ------------------------------------------------------------
    int RecordCount() const { return FRecordCount; }
    // New records are empty; all values are cleared.
    void SetRecordCount(int count);
    QVariant Value(int record, int column) const;
    // False outside the records or columns.
    bool SetValue(int record, int column, const QVariant& value);
    QString DisplayText(int record, int column) const;
    const TGridCells& Cells(int column) const;
    // The cells of a column to be written directly (a fill of many records);
    // null outside the columns.
    TGridCells* CellsToWrite(int column);

    // --- what the view shows ---------------------------------------------------
    // Only records in which some shown, searched column contains the text
    // (letter case ignored) are shown; an empty text shows all. Numbers and
    // dates are searched only for a text without letters, unless their
    // format shows letters.
    const QString& FindText() const { return FFindText; }
    void SetFindText(const QString& text) { FFindText = text; }
    // The position of the find text in a cell's text, or -1.
    int FindMatch(const QString& text) const;

    int SortColumn() const { return FSortColumn; }
    bool SortAscending() const { return FSortAscending; }
    // -1: the order of filling.
    void SetSort(int column, bool ascending);

    const std::vector<int>& GroupColumns() const { return FGroupColumns; }
    void SetGroupColumns(std::vector<int> columns);

    std::vector<TGridSummarySpec> FooterItems;
    std::vector<TGridSummarySpec> GroupItems;
    // Group footer rows for the group items that ask for them.
    bool GroupFooters = false;

    // Groups are named by their path; a collapsed group stays collapsed
    // across rebuilds.
    void SetGroupExpanded(const QString& path, bool expanded);
    void ExpandAll() { FCollapsed.clear(); }
    void CollapseAll();

    // Builds the rows from the records, search, order, groups and summaries.
    void Rebuild();
    // After Rebuild only cells of these columns changed: when none of them
    // orders or groups the rows and no search narrows them, the rows stay
    // and only the summaries over these columns are computed again (true);
    // otherwise nothing is done and the rows need a Rebuild (false).
    bool RefreshSummaries(const std::vector<int>& columns);

    // --- the rows last built ----------------------------------------------------
    // The shown records in the view's order, groups ignored.
    const std::vector<int>& Order() const { return FOrder; }
    const std::vector<TGridRow>& Rows() const { return FRows; }
    int RowCount() const { return int(FRows.size()); }
    const std::vector<TGridGroup>& Groups() const { return FGroups; }
    // One value per footer item.
    const std::vector<TAppGridSummaryValue>& Footer() const { return FFooter; }

    TAppGridRowKind RowKind(int row) const;
    // The record of a data row; -1 for other rows.
    int RecordOfRow(int row) const;
    // The group of a group or group footer row; null for others.
    const TGridGroup* GroupOfRow(int row) const;
    // The row of a record; -1 when it is not shown (filtered out, collapsed).
    int RowOfRecord(int record) const;
    // "Kontrahent: ABC (3)" and the sums that the group row shows.
    QString GroupRowText(int row) const;
    int GroupLevel(int row) const;
    // The records of the group of a group or group footer row.
    std::vector<int> GroupRecords(int row) const;
    // The value of the group footer of a row's group for a column.
    TAppGridSummaryValue GroupFooterValue(int row, int column) const;
    // The footer's value for a column (its first footer item).
    TAppGridSummaryValue FooterValue(int column) const;

private:
    struct TColumnData;
    std::vector<bool> Matches(const QString& needle) const;
    // The steps of Rebuild, each handing its lists to the next one.
    std::vector<int> FoundRecords() const;
    void SortRecords(std::vector<int>& order) const;
    void BuildGroups(std::vector<int>& order, std::vector<TGridGroup>& groups, std::vector<int>& roots) const;
    std::vector<TAppGridSummaryValue> Summaries(const std::vector<int>& order, std::vector<TGridGroup>& groups) const;
    std::vector<TGridRow> ViewRows(const std::vector<int>& order, const std::vector<TGridGroup>& groups,
                                   const std::vector<int>& roots) const;

    std::vector<std::unique_ptr<TColumnData>> FColumns;
    std::vector<TGridColumnSpec> FSpecs;
    int FNextId = 0;
    int FRecordCount = 0;
    QString FFindText;
    int FSortColumn = -1;
    bool FSortAscending = true;
    std::vector<int> FGroupColumns;
    QSet<QString> FCollapsed;

    std::vector<int> FOrder;
    std::vector<TGridGroup> FGroups;
    std::vector<int> FRoots;
    std::vector<TGridRow> FRows;
    std::vector<TAppGridSummaryValue> FFooter;
    mutable std::vector<int> FRecordRow;
    mutable bool FRecordRowValid = false;
};

// --- column widths ---------------------------------------------------------------

// A shown column, for sharing the view's width.
struct TGridWidthColumn {
    int Design = 0;    // width at 100 %; 0: the default width
    int Minimum = 0;   // at 100 %
    bool Resizable = true;
};

inline constexpr int GridDefaultColumnWidth = 100;

// The widths of the shown columns (in the view's order) at the scale. With
// `fit`, the resizable columns share what the fixed ones leave of `available`
// in proportion to their design widths; a column whose share would fall below
// its minimum keeps its minimum and the others share the rest. `smallest` is
// the view's own smallest section.
std::vector<int> GridColumnWidths(const std::vector<TGridWidthColumn>& columns, int available, int percent,
                                  bool fit, int smallest);

// When the user resizes column `at` of fitted columns, the neighbour that
// gives or takes the difference: the nearest resizable one on the right,
// else on the left; -1 for none.
int GridResizeNeighbour(const std::vector<TGridWidthColumn>& columns, int at);

} // namespace vendaro
