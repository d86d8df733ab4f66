#pragma once
// Every grid of every window is prepared the same way without the window
// asking: a group-by box, columns the user can move and group by, and sums
// in the footer and the group footers for the columns that hold amounts or
// counts (decided from the value type and words of the caption, so that
// prices, rates, percentages, balances and limits are never summed). A
// window can switch the sums off for a view or exclude single columns.
//
// RegisterGridServices() plugs the grid services into the window framework:
// the preparation of each window before it is first shown (grids, stored
// layouts, search combos), the preparation of every grid a window adds and
// of every search combo. The program calls it once at start, before the
// first window.
#include <QList>

class QTableView;
class QWidget;

namespace vendaro {

class TAppGridColumn;

void RegisterGridServices();
// Takes the services out again (tests, program end).
void UnregisterGridServices();

struct TAppGridGrouping {
    // Installs the window preparation hook; repeated calls do nothing.
    static void Initialize();
    static void Finalize();
    static bool IsInitialized();
    // The window preparation: grids, stored layouts, search combos.
    static void PrepareWindow(QWidget* window);
    // Prepares every grid view below the control; the number of views.
    static int PrepareGrids(QWidget* control);
    // Group-by box, grouping and moving of columns offered to the user.
    static void PrepareView(QTableView* view);
};

// Lets the control (a grid) and every group above it take the free height of
// the window; true when something changed.
bool StretchLayoutItemVertically(QWidget* control);

// Rebuilds the view's automatic sums (items tagged AutoSummaryTag); the
// window's own items stay as they are.
void RefreshGridSummaries(QTableView* view);
void DisableGridSummary(QTableView* view);
void ExcludeColumnFromSummary(TAppGridColumn* column);
bool IsSummableColumn(const TAppGridColumn* column);

// Columns by creation number, records by index (see AppGridTable.h).
TAppGridColumn* GridColumnByNumber(const QTableView* view, int number);
// The column's position in the view's current order; the number itself when
// there is no such column.
int GridColumnIndexByNumber(const QTableView* view, int number);
int GridFocusedRecordIndex(const QTableView* view);
QList<int> GridSelectedRecordIndexes(const QTableView* view);

} // namespace vendaro
