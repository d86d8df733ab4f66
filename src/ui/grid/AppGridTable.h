#pragma once
// The grid of every list window. A grid is a table view of the toolkit on
// top of one TAppGridTable: the table holds the columns and the records that
// the window filled (an unbound grid: the window puts values in by record and
// column number, or through typed column bindings), and shows them through
// its own model. Narrowing the records to a search text, sorting, grouping
// into group rows and group footers and the summaries are the work of its
// TGridEngine, which knows no widget; the table passes the user's actions to
// it and shows the rows it builds. Nothing is a widget per cell, so a list of
// 100,000 records loads and scrolls at once.
//
// Columns are addressed by their number (the order of creation, from 0),
// records by their index (the order in which the window filled them), both
// independent of how the user moved columns, grouped or sorted.
#include "base/Money.h"
#include "ui/grid/AppGridWidgets.h"
#include "ui/grid/GridEngine.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class QAbstractItemView;
class QFrame;
class QTableView;
class QWidget;

namespace vendaro {

class TAppGridTable;
class TAppGridModel;

// Colours a window gives one cell (for example a negative amount).
struct TAppGridCellStyle {
    QColor TextColor;   // invalid: unchanged
    QColor Background;  // invalid: unchanged
};

class TAppGridColumn : public QObject {
    Q_OBJECT
public:
    // Tells whether a window's colours apply to the cell of a record.
    using TContentStyle = std::function<bool(int record, TAppGridCellStyle& style)>;

    TAppGridTable* Table() const { return FTable; }
    int Id() const { return Spec().Id; }
    // The position in creation order, from 0; it is also the model column.
    int Number() const { return FNumber; }
    // What the engine knows of the column.
    const TGridColumnSpec& Spec() const;

    QString Caption() const { return Spec().Caption; }
    void SetCaption(const QString& caption);
    TAppGridValueType ValueType() const { return Spec().ValueType; }
    void SetValueType(TAppGridValueType type);
    TAppGridEditor Editor() const { return Spec().Editor; }
    void SetEditor(TAppGridEditor editor);
    // The display format of numbers ("," thousands, "0" digits, "#" optional
    // digits, ";" a negative section); empty: by the value type.
    QString DisplayFormat() const { return Spec().DisplayFormat; }
    void SetDisplayFormat(const QString& format);
    // The texts of an integer column's values 0, 1, ... (see TGridColumnSpec).
    QStringList ValueTexts() const { return Spec().ValueTexts; }
    void SetValueTexts(const QStringList& texts);

    // Shown in the view (the user may hide and show columns).
    bool Visible() const { return Spec().Visible; }
    void SetVisible(bool visible);
    // Offered to the user (listed, groupable, movable); technical columns are not.
    bool VisibleForCustomization() const { return FVisibleForCustomization; }
    void SetVisibleForCustomization(bool offered);
    bool Groupable() const { return FGroupable; }
    void SetGroupable(bool groupable) { FGroupable = groupable; }
    bool Movable() const { return FMovable; }
    void SetMovable(bool movable) { FMovable = movable; }
    // Design width at 100 %; 0: the default.
    int Width() const { return FWidth; }
    void SetWidth(int width);
    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int width);
    // Fixed columns keep their width when the view fits its columns.
    bool Resizable() const { return FResizable; }
    void SetResizable(bool resizable);
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment alignment);

    QString HeaderHint() const { return FHeaderHint; }
    void SetHeaderHint(const QString& hint);
    QIcon HeaderIcon() const { return FHeaderIcon; }
    void SetHeaderIcon(const QIcon& icon);

    // No automatic sum for this column.
    bool SummaryExcluded() const { return FSummaryExcluded; }
    void SetSummaryExcluded(bool excluded) { FSummaryExcluded = excluded; }
    // Never searched (check boxes and Boolean values are never searched anyway).
    bool FindExcluded() const { return Spec().FindExcluded; }
    void SetFindExcluded(bool excluded);
    // Boolean values or a check box: never part of the search.
    bool ShowsCheckBox() const { return Spec().ShowsCheckBox(); }

    void SetContentStyle(TContentStyle style);
    const TContentStyle& ContentStyle() const { return FContentStyle; }

    // The text a cell of this column shows for a value.
    QString DisplayText(const QVariant& value) const;

private:
    friend class TAppGridTable;
    TAppGridColumn(TAppGridTable* table, int number);
    void Changed(bool headerOnly);
    void Update(const std::function<void(TGridColumnSpec&)>& change, bool headerOnly);

    TAppGridTable* FTable;
    int FNumber;
    bool FVisibleForCustomization = true;
    bool FGroupable = true;
    bool FMovable = true;
    int FWidth = 0;
    int FMinWidth = 0;
    bool FResizable = true;
    Qt::Alignment FAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    QString FHeaderHint;
    QIcon FHeaderIcon;
    bool FSummaryExcluded = false;
    TContentStyle FContentStyle;
};

// One summary item of the footer or of the groups.
struct TAppGridSummaryItem {
    int Tag = 0;
    QPointer<TAppGridColumn> Column;
    TAppGridSummaryKind Kind = skSum;
    // The display format; empty: by the kind and the column.
    QString Format;
    // Items of the groups: in the group footer, otherwise in the group row.
    bool InGroupFooter = false;
};

// The tag of the summaries that the grid adds by itself ("SUM").
inline constexpr int AutoSummaryTag = 5461325;

class TAppGridTable : public QObject {
    Q_OBJECT
public:
    // The table of a view, or null (a view that shows a model of its own).
    static TAppGridTable* Find(const QAbstractItemView* view);
    // The table of a table view, made when the view has none and shows no
    // model of its own; null for a view that shows another model.
    static TAppGridTable* Ensure(QTableView* view);
    ~TAppGridTable() override;

    // Told (after the event) each time a grid's view is shown; the grid
    // services prepare the view's window when it is a tab of the main window.
    static std::function<void(QTableView*)> OnViewShown;

    QTableView* View() const { return FView; }
    TAppGridModel* Model() const { return FModel; }
    // The filter, order, groups and summaries behind the rows of the view.
    const TGridEngine& Engine() const { return FEngine; }
    // The view still shows this table (a window may have set a model of its own).
    bool IsAttached() const;

    // --- columns ------------------------------------------------------------
    TAppGridColumn* AddColumn(const QString& caption, TAppGridValueType type);
    void RemoveAllColumns();
    int ColumnCount() const { return int(FColumns.size()); }
    // By number; null outside the columns.
    TAppGridColumn* Column(int number) const;
    QList<TAppGridColumn*> Columns() const;
    // The columns in the order the user sees them (hidden ones included).
    QList<TAppGridColumn*> ColumnsInViewOrder() const;
    // The column's position in the view's order; -1 for none.
    int ViewIndex(const TAppGridColumn* column) const;
    void MoveColumn(TAppGridColumn* column, int viewIndex);
    // Shown now: visible and not grouped.
    bool IsColumnShown(const TAppGridColumn* column) const;

    // --- records ------------------------------------------------------------
    // Inside an update the view is rebuilt once, at the end.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FUpdateCount > 0; }
    int RecordCount() const { return FEngine.RecordCount(); }
    // New records are empty; the rows of the view are rebuilt.
    void SetRecordCount(int count);
    QVariant Value(int record, int column) const;
    void SetValue(int record, int column, const QVariant& value);
    // The cells of a column written directly by a fill between BeginUpdate and
    // EndUpdate (after SetRecordCount); null outside the columns.
    TGridCells* CellsToWrite(int column) { return FEngine.CellsToWrite(column); }
    QString DisplayText(int record, int column) const;
    // Cells of records already in the view change in these columns only:
    // `write` sets them (SetValue). When the rows were current and none of
    // the columns orders, groups or narrows them, the rows and the focus
    // stay as they are and only the sums over these columns follow (a long
    // list whose amounts change shows them at once); otherwise the rows are
    // rebuilt as after any SetValue.
    void UpdateColumnValues(const std::vector<int>& columns, const std::function<void()>& write);

    // --- options ------------------------------------------------------------
    bool GroupByBoxVisible() const { return FGroupByBox; }
    void SetGroupByBoxVisible(bool visible);
    bool AllowGrouping() const { return FAllowGrouping; }
    void SetAllowGrouping(bool allow) { FAllowGrouping = allow; }
    bool AllowColumnMoving() const { return FAllowMoving; }
    void SetAllowColumnMoving(bool allow);
    // Columns share the view's width instead of scrolling sideways.
    bool ColumnAutoWidth() const { return FAutoWidth; }
    void SetColumnAutoWidth(bool fit);
    // The text of an empty list; a list that names none shows the program's
    // common "<Brak danych>", an empty text shows nothing.
    QString EmptyText() const { return FEmptyText; }
    void SetEmptyText(const QString& text);
    // Markers of the automatic summaries and of the prepared order.
    bool SummaryOff() const { return FSummaryOff; }
    void SetSummaryOff(bool off) { FSummaryOff = off; }
    bool OrderKept() const { return FOrderKept; }
    void SetOrderKept(bool kept) { FOrderKept = kept; }

    // --- search ---------------------------------------------------------------
    // Only records in which some shown, searched column contains the text
    // (letter case ignored) stay in the view; an empty text shows all.
    QString FindText() const { return FEngine.FindText(); }
    void SetFindText(const QString& text);
    // The position of the find text in a cell's text, or -1.
    int FindMatch(const QString& text) const;

    // --- sorting --------------------------------------------------------------
    TAppGridColumn* SortColumn() const { return FSortColumn; }
    Qt::SortOrder SortOrder() const { return FSortOrder; }
    void SortBy(TAppGridColumn* column, Qt::SortOrder order);

    // --- grouping -------------------------------------------------------------
    QList<TAppGridColumn*> GroupColumns() const;
    // Groups by the column at the level (at the end for a negative level).
    void GroupBy(TAppGridColumn* column, int level = -1);
    void Ungroup(TAppGridColumn* column);
    void SetGroupColumns(const QList<TAppGridColumn*>& columns);
    void ClearGrouping();
    void FullExpand();
    void FullCollapse();
    // Expands or collapses the group of a row of the view.
    bool SetGroupExpanded(int row, bool expanded);
    bool IsGroupExpanded(int row) const;

    // --- summaries ------------------------------------------------------------
    std::vector<TAppGridSummaryItem>& FooterSummary() { return FFooterItems; }
    std::vector<TAppGridSummaryItem>& GroupSummary() { return FGroupItems; }
    // After changing the items: recompute the values and show or hide the
    // footer and the group footers.
    void SummariesChanged();
    bool FooterVisible() const { return FFooterVisible; }
    void SetFooterVisible(bool visible);
    bool GroupFootersVisible() const { return FGroupFooters; }
    void SetGroupFootersVisible(bool visible);
    // The footer's value of a column (its first footer item), over the
    // records in the view.
    TAppGridSummaryValue FooterValue(const TAppGridColumn* column) const;
    QString FooterText(const TAppGridColumn* column) const;
    // Only part of the records are in (a list still loading): the footer
    // shows no totals until the window fills them all.
    bool RecordsPartial() const { return FRecordsPartial; }
    void SetRecordsPartial(bool partial);
    // The group footer's value of a column for the group of a row.
    TAppGridSummaryValue GroupFooterValue(int row, const TAppGridColumn* column) const;

    // --- rows of the view -------------------------------------------------------
    // Brings the rows up to date with the records, search, order and groups.
    void EnsureCurrent();
    // The number of rows, brought up to date first. The other row queries
    // answer for the rows the view shows now.
    int RowCount() const;
    TAppGridRowKind RowKind(int row) const;
    // The record of a data row; -1 for other rows.
    int RecordOfRow(int row) const;
    // The row of a record; -1 when it is not in the view (filtered out or in
    // a collapsed group).
    int RowOfRecord(int record) const;
    // The text of a group row ("Kontrahent: ABC (3)") and its level from 0.
    QString GroupRowText(int row) const;
    int GroupLevel(int row) const;
    // The records of the group of a group or group footer row.
    QList<int> GroupRecords(int row) const;
    // The records in the view's order (search applied), groups ignored.
    const std::vector<int>& FilteredRecords() const;

    int FocusedRecordIndex() const;
    QList<int> SelectedRecordIndexes() const;
    // Focuses the row of the record (expanding its groups); false when the
    // record is not in the view.
    bool FocusRecord(int record);

    // The widgets around the view: the group-by box, the footer and the
    // frame that holds them with the view (null until the view is placed).
    TAppGridGroupPanel* GroupPanel() const { return FGroupPanel; }
    TAppGridFooter* Footer() const { return FFooter; }
    QFrame* Container() const { return FContainer; }
    // Puts the view in a frame with the group-by box and the footer, in its
    // place in the window's layout; true when it is (or was) done.
    bool PlaceInContainer();

    // Fits the columns to the view's width (auto width) and the scale.
    void FitColumns();
    // Column widths after the user's or the program's change, at 100 %.
    void ApplyColumnWidths();
    // The best width of each shown column from its caption and texts.
    void BestFitColumns();

signals:
    void ColumnsChanged();
    void RowsRebuilt();
    void GroupingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TAppGridColumn;
    friend class TAppGridModel;
    friend class TAppGridDelegate;
    explicit TAppGridTable(QTableView* view);
    void ColumnChanged(TAppGridColumn* column, bool headerOnly);
    void ApplyColumnState(TAppGridColumn* column);
    void Invalidate();
    void Rebuild();
    void ScheduleRebuild();
    void ApplyHeaderOptions();
    bool HandleViewportMouse(QEvent* event);
    bool HandleKey(QEvent* event);
    bool HandleHeaderMouse(QEvent* event);
    void UpdateEmptyText();
    int ScalePercent() const;
    // The width (pixels) the footer's text of the column needs; 0 for none.
    int FooterTextWidth(const TAppGridColumn* column) const;
    bool FooterFits() const;
    void RecordsChanged();
    void SyncEngine();

    QTableView* FView;
    TAppGridModel* FModel;
    TGridEngine FEngine;
    std::vector<TAppGridColumn*> FColumns;
    int FUpdateCount = 0;
    bool FDirty = false;
    bool FRebuildQueued = false;

    bool FGroupByBox = false;
    bool FAllowGrouping = false;
    bool FAllowMoving = false;
    bool FAutoWidth = false;
    QString FEmptyText = QStringLiteral("<Brak danych>");
    bool FSummaryOff = false;
    bool FOrderKept = false;
    QPointer<TAppGridColumn> FSortColumn;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    QList<QPointer<TAppGridColumn>> FGroupColumns;

    std::vector<TAppGridSummaryItem> FFooterItems;
    std::vector<TAppGridSummaryItem> FGroupItems;
    bool FFooterVisible = false;
    bool FGroupFooters = false;
    bool FRecordsPartial = false;

    QPointer<TAppGridGroupPanel> FGroupPanel;
    QPointer<TAppGridFooter> FFooter;
    QPointer<QFrame> FContainer;
    QWidget* FEmptyLabel = nullptr;
    bool FFitting = false;
    int FAppliedPercent = 100;
};

// The format of a column's sums: its currency display format when it has
// one, else ",0.00" for currency, ",0.####" for the other floating types and
// ",0" for all others.
QString GridSumFormat(const TAppGridColumn* column);

// The table of a view (null when it has none).
inline TAppGridTable* GridTableOf(const QAbstractItemView* view) { return TAppGridTable::Find(view); }

} // namespace vendaro
