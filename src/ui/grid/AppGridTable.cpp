// The grid table: its construction, columns, records, options, search,
// sorting, grouping, summaries and rows.
// The column objects are in AppGridTableColumns.cpp; the placement, column
// widths and events in AppGridTableEvents.cpp.
#include "ui/grid/AppGridTable.h"

#include "base/PolishText.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridFormat.h"
#include "ui/grid/AppGridModel.h"
#include "ui/grid/AppGridWidgets.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <numeric>

namespace vendaro {

// ---------------------------------------------------------------------------
// Internal state of a table

namespace {

// Find looks for a direct child of the view with this name, so the constructor has to set the same
// one.
const char* const TableName = "_appGridTable";

} // namespace

// ---------------------------------------------------------------------------
// Table

std::function<void(QTableView*)> TAppGridTable::OnViewShown;

TAppGridTable* TAppGridTable::Find(const QAbstractItemView* view)
{
    if (!view)
        return nullptr;
    auto* table = view->findChild<TAppGridTable*>(QLatin1String(TableName), Qt::FindDirectChildrenOnly);
    // A window that gave the view a model of its own shows that model.
    return table && table->IsAttached() ? table : nullptr;
}

// Creates a table when the view has no model yet. A view that already has one gets its attached
// table, or null when the model is the window's own; a null view gives null too. Callers therefore
// have to test the result.
TAppGridTable* TAppGridTable::Ensure(QTableView* view)
{
    if (!view || view->model())
        return Find(view);
    return new TAppGridTable(view);
}

bool TAppGridTable::IsAttached() const { return FView->model() == FModel; }

// Takes over the view: gives it the model, the delegate and a new header, then follows the header,
// the scroll bar, the theme and the window scale. The table is a child of the view, so the view
// owns it. The slots for clicks and resizing test IsAttached, because a window may later set
// another model on the same view while this table still exists.
TAppGridTable::TAppGridTable(QTableView* view) : QObject(view), FView(view)
{
    setObjectName(QLatin1String(TableName));
    FModel = new TAppGridModel(this);
    view->setModel(FModel);
    view->setItemDelegate(new TAppGridDelegate(this));
    view->setShowGrid(false);
    view->setWordWrap(false);
    // Read before setHorizontalHeader, which deletes the old header together with its settings.
    const bool stretchLast = view->horizontalHeader()->stretchLastSection();
    view->setHorizontalHeader(new TAppGridHeader(view));
    QHeaderView* header = view->horizontalHeader();
    header->setStretchLastSection(stretchLast);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setTextElideMode(Qt::ElideRight);
    header->setMinimumSectionSize(20);
    connect(header, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (!IsAttached())
            return;
        // Ctrl with a click removes the sort, whichever column was clicked.
        if (QApplication::keyboardModifiers().testFlag(Qt::ControlModifier)) {
            SortBy(nullptr, Qt::AscendingOrder);
            return;
        }
        // The header flips its indicator before it emits sectionClicked, so the indicator already
        // holds the order wanted: a second click on a column sorted ascending asks for descending.
        SortBy(Column(logical), FView->horizontalHeader()->sortIndicatorOrder());
    });
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int oldSize, int newSize) {
        // FFitting marks resizing done by the table. Without this test the change to the neighbour
        // below would come back here and be handled as another drag by the user.
        if (FFitting || oldSize == newSize || !FView->horizontalHeader()->isVisible() || !IsAttached())
            return;
        TAppGridColumn* column = Column(logical);
        if (!column || !IsColumnShown(column))
            return;
        const int percent = ScalePercent();
        if (!FAutoWidth) {
            // Widths are stored for a scale of 100 percent: 150 px on a window at 150 percent is
            // kept as 100.
            column->FWidth = MulDivRound(newSize, 100, percent);
        } else {
            // The neighbour on the right (or on the left for the last column)
            // gives or takes the difference, so the columns still fill the view.
            QHeaderView* h = FView->horizontalHeader();
            QList<TAppGridColumn*> shown;
            for (TAppGridColumn* c : ColumnsInViewOrder())
                if (IsColumnShown(c))
                    shown << c;
            std::vector<TGridWidthColumn> widths;
            for (TAppGridColumn* c : shown)
                widths.push_back({c->Width(), c->MinWidth(), c->Resizable()});
            const int at = GridResizeNeighbour(widths, int(shown.indexOf(column)));
            if (at >= 0) {
                TAppGridColumn* neighbour = shown[at];
                const int minimum = std::max(h->minimumSectionSize(), ScaleRounded(neighbour->MinWidth(), percent));
                // Dragging a column from 100 to 130 px takes 30 px from the neighbour: 200 becomes
                // 170. A neighbour of 60 would be left with 30, so a minimum of 40 holds it there
                // and the widths no longer add up to the same sum.
                const int size = std::max(minimum, h->sectionSize(neighbour->Number()) - (newSize - oldSize));
                FFitting = true;
                h->resizeSection(neighbour->Number(), size);
                FFitting = false;
            }
            // All shown columns are read back from the header, not just the two that changed, so
            // the stored widths have the proportions seen on screen. They are kept at 1 or more.
            for (TAppGridColumn* c : shown)
                c->FWidth = std::max(1, MulDivRound(h->sectionSize(c->Number()), 100, percent));
        }
        if (FFooter)
            FFooter->update();
    });
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        if (FFooter)
            FFooter->update();
        emit ColumnsChanged();
    });
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (FFooter)
            FFooter->update();
    });
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    header->viewport()->installEventFilter(this);

    auto* empty = new QLabel(view->viewport());
    empty->setObjectName(QStringLiteral("lblGridEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    empty->setTextFormat(Qt::PlainText);
    empty->hide();
    FEmptyLabel = empty;

    connect(ThemeNotifier(), &TAppThemeNotifier::ThemeChanged, this, [this] {
        UpdateEmptyText();
        FView->viewport()->update();
        if (FFooter)
            FFooter->update();
        if (FGroupPanel)
            FGroupPanel->update();
    });
    connect(WindowScaleNotifier(), &TAppScaleNotifier::ScaleChanged, this, [this] { FitColumns(); });
}

TAppGridTable::~TAppGridTable() = default;

int TAppGridTable::ScalePercent() const { return FormScalePercent(FView); }

// --- columns -------------------------------------------------------------------

TAppGridColumn* TAppGridTable::AddColumn(const QString& caption, TAppGridValueType type)
{
    // Numbers run from 0 in the order of adding. One number serves as the index in FColumns, as
    // the engine's column and as the header's logical section, so all of them have to grow between
    // beginInsertColumns and endInsertColumns.
    const int number = int(FColumns.size());
    FModel->beginInsertColumns(QModelIndex(), number, number);
    TGridColumnSpec spec;
    spec.Caption = caption;
    spec.ValueType = type;
    FEngine.AddColumn(spec);
    auto* column = new TAppGridColumn(this, number);
    FColumns.push_back(column);
    FModel->endInsertColumns();
    // The header has this section only after endInsertColumns, so the calls that address it come
    // after that.
    FView->horizontalHeader()->setSectionResizeMode(number, QHeaderView::Interactive);
    ApplyColumnState(column);
    FitColumns();
    emit ColumnsChanged();
    return column;
}

void TAppGridTable::RemoveAllColumns()
{
    if (FColumns.empty())
        return;
    FModel->beginRemoveColumns(QModelIndex(), 0, int(FColumns.size()) - 1);
    const std::vector<TAppGridColumn*> columns = std::move(FColumns);
    FColumns.clear();
    FEngine.RemoveAllColumns();
    FModel->endRemoveColumns();
    FGroupColumns.clear();
    FSortColumn = nullptr;
    FView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // The objects are deleted after FColumns, the engine, the groups and the sort have dropped
    // them, and before the rebuild. Pointers that callers took from Column or Columns are dangling
    // from here on.
    for (TAppGridColumn* column : columns)
        delete column;
    Invalidate();
    emit ColumnsChanged();
    emit GroupingChanged();
}

TAppGridColumn* TAppGridTable::Column(int number) const
{
    return number >= 0 && number < int(FColumns.size()) ? FColumns[size_t(number)] : nullptr;
}

QList<TAppGridColumn*> TAppGridTable::Columns() const { return QList<TAppGridColumn*>(FColumns.begin(), FColumns.end()); }

// Columns from left to right as the user has arranged them, hidden ones included. The header may
// for a time have a different number of sections than the table has columns; columns it does not
// list follow at the end, so the result holds all of them.
QList<TAppGridColumn*> TAppGridTable::ColumnsInViewOrder() const
{
    QList<TAppGridColumn*> result;
    const QHeaderView* header = FView->horizontalHeader();
    const int count = std::min(header->count(), int(FColumns.size()));
    for (int visual = 0; visual < count; ++visual)
        if (TAppGridColumn* column = Column(header->logicalIndex(visual)))
            result << column;
    for (TAppGridColumn* column : FColumns)
        if (!result.contains(column))
            result << column;
    return result;
}

// The position in the header, which changes as columns are moved, unlike Number, which stays.
// Gives -1 for null or for a column of another table.
int TAppGridTable::ViewIndex(const TAppGridColumn* column) const
{
    if (!column || column->Table() != this)
        return -1;
    return FView->horizontalHeader()->visualIndex(column->Number());
}

void TAppGridTable::MoveColumn(TAppGridColumn* column, int viewIndex)
{
    const int from = ViewIndex(column);
    if (from < 0 || viewIndex < 0 || viewIndex >= ColumnCount() || from == viewIndex)
        return;
    // The header emits sectionMoved, and the slot connected in the constructor then repaints the
    // footer and emits ColumnsChanged.
    FView->horizontalHeader()->moveSection(from, viewIndex);
}

// A column the table is grouped by is not shown, even if it is marked visible, so its section is
// hidden until the grouping is removed.
bool TAppGridTable::IsColumnShown(const TAppGridColumn* column) const
{
    if (!column || !column->Visible())
        return false;
    for (const QPointer<TAppGridColumn>& grouped : FGroupColumns)
        if (grouped == column)
            return false;
    return true;
}

// Must run again whenever the column's visibility or its part in the grouping changes, because the
// header does not look at either by itself.
void TAppGridTable::ApplyColumnState(TAppGridColumn* column)
{
    const int number = column->Number();
    if (number < 0)
        return;
    QHeaderView* header = FView->horizontalHeader();
    const bool hidden = !IsColumnShown(column);
    if (header->isSectionHidden(number) != hidden)
        header->setSectionHidden(number, hidden);
}

// Called after a property of the column has changed. With headerOnly the rows and widths are left
// alone; otherwise the columns are fitted and the rows rebuilt, since search, sort or sums may
// depend on the change.
void TAppGridTable::ColumnChanged(TAppGridColumn* column, bool headerOnly)
{
    const int number = column->Number();
    if (number < 0)
        return;
    emit FModel->headerDataChanged(Qt::Horizontal, number, number);
    if (!headerOnly) {
        FitColumns();
        Invalidate();
    }
    FView->viewport()->update();
    emit ColumnsChanged();
}

// --- records -------------------------------------------------------------------

void TAppGridTable::BeginUpdate() { ++FUpdateCount; }

// Calls nest, and the rebuild waits for the outermost one: after two BeginUpdate calls the first
// EndUpdate does nothing but count down. A surplus call leaves the count at 0.
void TAppGridTable::EndUpdate()
{
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (FUpdateCount == 0 && FDirty)
        Rebuild();
}

void TAppGridTable::SetRecordCount(int count)
{
    FEngine.SetRecordCount(count);
    Invalidate();
}

QVariant TAppGridTable::Value(int record, int column) const { return FEngine.Value(record, column); }

void TAppGridTable::SetValue(int record, int column, const QVariant& value)
{
    // A rebuild is asked for only if the engine reports a change.
    if (FEngine.SetValue(record, column, value))
        RecordsChanged();
}

// Unlike Invalidate, this leaves the rebuild to the event loop, so a loop of 100 SetValue calls
// costs one rebuild and not 100. Until it runs, FDirty is set, and methods that call EnsureCurrent
// bring the rows up to date earlier. During an update EndUpdate does the work.
void TAppGridTable::RecordsChanged()
{
    FDirty = true;
    if (IsUpdating() || FRebuildQueued)
        return;
    FView->viewport()->update();
    ScheduleRebuild();
}

QString TAppGridTable::DisplayText(int record, int column) const { return FEngine.DisplayText(record, column); }

// --- options -------------------------------------------------------------------

void TAppGridTable::SetGroupByBoxVisible(bool visible)
{
    FGroupByBox = visible;
    if (FGroupPanel)
        FGroupPanel->setVisible(visible);
}

void TAppGridTable::SetAllowColumnMoving(bool allow)
{
    FAllowMoving = allow;
    FView->horizontalHeader()->setSectionsMovable(allow);
}

void TAppGridTable::SetColumnAutoWidth(bool fit)
{
    FAutoWidth = fit;
    // A stretched last section would compete with the widths FitColumns shares out, so it is
    // switched off. Turning the fit off again does not bring it back.
    if (fit) {
        FView->horizontalHeader()->setStretchLastSection(false);
        FView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    FitColumns();
}

void TAppGridTable::SetEmptyText(const QString& text)
{
    FEmptyText = text;
    UpdateEmptyText();
}

// Shows the text when the grid has no rows at all, which includes a search that finds nothing, and
// hides it when the view shows another model. Colour, place and margin are set afresh each time,
// so it also serves after a change of theme.
void TAppGridTable::UpdateEmptyText()
{
    auto* label = static_cast<QLabel*>(FEmptyLabel);
    const bool show = !FEmptyText.isEmpty() && FEngine.Rows().empty() && IsAttached();
    label->setText(FEmptyText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, FView->palette().color(QPalette::PlaceholderText));
    label->setPalette(palette);
    label->setGeometry(FView->viewport()->rect().adjusted(4, 4, -4, -4));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setContentsMargins(0, ScaleRounded(10, ScalePercent()), 0, 0);
    label->setVisible(show);
}

// --- search --------------------------------------------------------------------

void TAppGridTable::SetFindText(const QString& text)
{
    // An unchanged text returns early; a rebuild would go through all the rows for nothing.
    if (text == FEngine.FindText())
        return;
    FEngine.SetFindText(text);
    Invalidate();
    FView->viewport()->update();
}

int TAppGridTable::FindMatch(const QString& text) const { return FEngine.FindMatch(text); }

// --- sorting -------------------------------------------------------------------

void TAppGridTable::SortBy(TAppGridColumn* column, Qt::SortOrder order)
{
    // A null column is allowed and removes the sort; a column of another table changes nothing.
    if (column && column->Table() != this)
        return;
    FSortColumn = column;
    FSortOrder = order;
    QHeaderView* header = FView->horizontalHeader();
    // Moving the indicator would otherwise emit sortIndicatorChanged; the new order goes to the
    // engine through Invalidate instead.
    const QSignalBlocker block(header);
    header->setSortIndicator(column ? column->Number() : -1, order);
    Invalidate();
}

// --- grouping ------------------------------------------------------------------

QList<TAppGridColumn*> TAppGridTable::GroupColumns() const
{
    QList<TAppGridColumn*> result;
    for (const QPointer<TAppGridColumn>& column : FGroupColumns)
        if (column)
            result << column.data();
    return result;
}

// Replaces the whole grouping, outermost level first. Nulls, columns of other tables and repeats
// are dropped, so A, B, A groups by A and then B. GroupBy, Ungroup and ClearGrouping all end here,
// so widths, rows, group panel and signal are handled in one place.
void TAppGridTable::SetGroupColumns(const QList<TAppGridColumn*>& columns)
{
    const QList<TAppGridColumn*> before = GroupColumns();
    FGroupColumns.clear();
    for (TAppGridColumn* column : columns)
        if (column && column->Table() == this && !GroupColumns().contains(column))
            FGroupColumns << column;
    // Columns that leave the grouping must show again and those that enter it must hide, so both
    // the old list and the new one are applied.
    for (TAppGridColumn* column : before)
        ApplyColumnState(column);
    for (TAppGridColumn* column : GroupColumns())
        ApplyColumnState(column);
    FitColumns();
    Invalidate();
    if (FGroupPanel) {
        FGroupPanel->updateGeometry();
        FGroupPanel->update();
    }
    emit GroupingChanged();
}

void TAppGridTable::GroupBy(TAppGridColumn* column, int level)
{
    if (!column || column->Table() != this)
        return;
    QList<TAppGridColumn*> columns = GroupColumns();
    // The column is taken out first, so the level counts positions among the others: with A, B, C
    // grouped, moving A to level 1 gives B, A, C. A negative level, or one past the end, puts it
    // last.
    columns.removeAll(column);
    if (level < 0 || level > columns.size())
        columns << column;
    else
        columns.insert(level, column);
    SetGroupColumns(columns);
}

void TAppGridTable::Ungroup(TAppGridColumn* column)
{
    QList<TAppGridColumn*> columns = GroupColumns();
    // A column that is not grouped changes nothing and sends no signal.
    if (columns.removeAll(column) > 0)
        SetGroupColumns(columns);
}

void TAppGridTable::ClearGrouping()
{
    if (!FGroupColumns.isEmpty())
        SetGroupColumns({});
}

void TAppGridTable::FullExpand()
{
    FEngine.ExpandAll();
    Invalidate();
}

void TAppGridTable::FullCollapse()
{
    // Brings the rows up to date first, so that the engine collapses the groups of the present
    // records and grouping, not those of the last build.
    EnsureCurrent();
    FEngine.CollapseAll();
    Invalidate();
}

// True only if the state changed, so a row without a group, or one already in that state, causes
// no rebuild. The state is set by the group's path, not by its row, because the rebuild moves
// rows. A group footer row leads to its group as well.
bool TAppGridTable::SetGroupExpanded(int row, bool expanded)
{
    const TGridGroup* group = FEngine.GroupOfRow(row);
    if (!group || group->Expanded == expanded)
        return false;
    FEngine.SetGroupExpanded(group->Path, expanded);
    Invalidate();
    return true;
}

bool TAppGridTable::IsGroupExpanded(int row) const
{
    const TGridGroup* group = FEngine.GroupOfRow(row);
    return group && group->Expanded;
}

// --- summaries -----------------------------------------------------------------

void TAppGridTable::SummariesChanged() { Invalidate(); }

void TAppGridTable::SetFooterVisible(bool visible)
{
    FFooterVisible = visible;
    if (FFooter)
        FFooter->setVisible(visible);
}

void TAppGridTable::SetGroupFootersVisible(bool visible)
{
    // Group footers are rows of the grid, so a change needs a rebuild, whereas the footer in
    // SetFooterVisible is a widget that is simply shown or hidden.
    if (visible == FGroupFooters)
        return;
    FGroupFooters = visible;
    Invalidate();
}

TAppGridSummaryValue TAppGridTable::FooterValue(const TAppGridColumn* column) const
{
    // Rows and sums are built on demand even in const methods; without this a sum read right after
    // SetValue would be the old one. During an update the last built values are returned.
    const_cast<TAppGridTable*>(this)->EnsureCurrent();
    if (!column || column->Table() != this)
        return {};
    return FEngine.FooterValue(column->Number());
}

QString TAppGridTable::FooterText(const TAppGridColumn* column) const
{
    // While the records are marked partial the totals have no text, and FooterTextWidth then asks
    // for no width. FooterValue still returns the value.
    return FRecordsPartial ? QString() : FooterValue(column).Text;
}

void TAppGridTable::SetRecordsPartial(bool partial)
{
    if (FRecordsPartial == partial)
        return;
    FRecordsPartial = partial;
    if (FFooter)
        FFooter->update();
}

// The width in pixels the column needs to show its total whole, or 0 when there is nothing to
// show, which makes FooterFits accept the column.
int TAppGridTable::FooterTextWidth(const TAppGridColumn* column) const
{
    if (!FFooterVisible || !FFooter || !IsColumnShown(column))
        return 0;
    const QString text = FooterText(column);
    if (text.isEmpty())
        return 0;
    // As the footer paints it: bold, in a box 2 px in from the cell, the text
    // 4 px in from the box.
    QFont bold = FFooter->font();
    bold.setBold(true);
    // The scaled 12 covers 6 px on either side, and 2 px are spare: at 150 percent a text of 80 px
    // needs 80 + 18 + 2 = 100.
    return QFontMetrics(bold).horizontalAdvance(text) + ScaleRounded(12, ScalePercent()) + 2;
}

// Also true for hidden and grouped columns, since they need a width of 0. Rebuild uses it to leave
// the widths alone as long as the totals fit.
bool TAppGridTable::FooterFits() const
{
    const QHeaderView* header = FView->horizontalHeader();
    for (TAppGridColumn* column : FColumns)
        if (header->sectionSize(column->Number()) < FooterTextWidth(column))
            return false;
    return true;
}

TAppGridSummaryValue TAppGridTable::GroupFooterValue(int row, const TAppGridColumn* column) const
{
    if (!column || column->Table() != this)
        return {};
    return FEngine.GroupFooterValue(row, column->Number());
}

// --- rows ----------------------------------------------------------------------

void TAppGridTable::Invalidate()
{
    // Rebuilds at once, so a caller can read the new rows on the next line. Between BeginUpdate
    // and EndUpdate only the flag is set.
    FDirty = true;
    if (!IsUpdating())
        Rebuild();
}

void TAppGridTable::ScheduleRebuild()
{
    // One queued call is enough, however many changes come before it runs.
    if (FRebuildQueued)
        return;
    FRebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FRebuildQueued = false;
            // Does nothing if the rows were brought up to date in the meantime or an update is
            // open; in the second case FDirty stays set for EndUpdate.
            EnsureCurrent();
        },
        Qt::QueuedConnection);
}

void TAppGridTable::EnsureCurrent()
{
    if (FDirty && !IsUpdating())
        Rebuild();
}

namespace {

// Turns summary items into engine specs that know columns by number. An item without a column, or
// with one of another table, gets -1 but keeps its place, so the results stay in the order of the
// items.
std::vector<TGridSummarySpec> SummarySpecs(const std::vector<TAppGridSummaryItem>& items, const TAppGridTable* table)
{
    std::vector<TGridSummarySpec> result;
    result.reserve(items.size());
    for (const TAppGridSummaryItem& item : items) {
        TGridSummarySpec spec;
        spec.Column = item.Column && item.Column->Table() == table ? item.Column->Number() : -1;
        spec.Kind = item.Kind;
        spec.Format = item.Format;
        spec.InGroupFooter = item.InGroupFooter;
        result.push_back(spec);
    }
    return result;
}

} // namespace

// The user's order, groups and summaries as the engine needs them.
void TAppGridTable::SyncEngine()
{
    // Runs at the start of each rebuild, so the setters need only change the table's own members
    // and call Invalidate. A number of -1 stands for no sort.
    FEngine.SetSort(FSortColumn ? FSortColumn->Number() : -1, FSortOrder == Qt::AscendingOrder);
    std::vector<int> groups;
    for (TAppGridColumn* column : GroupColumns())
        groups.push_back(column->Number());
    FEngine.SetGroupColumns(groups);
    FEngine.FooterItems = SummarySpecs(FFooterItems, this);
    FEngine.GroupItems = SummarySpecs(FGroupItems, this);
    FEngine.GroupFooters = FGroupFooters;
}

// Builds the rows again from sort, grouping, search and summaries. It notes what the persistent
// indexes stand for in the old rows, lets the engine build the new ones and points the indexes at
// the same records and groups. The order of the steps matters: identities can only be read before
// FEngine.Rebuild, and the new positions only after it.
void TAppGridTable::Rebuild()
{
    // Cleared first, so that a change made by a slot during the rebuild sets it again and is not
    // lost.
    FDirty = false;
    SyncEngine();

    // The rows are swapped in one step; persistent indexes (current row,
    // selection) follow their record or group.
    emit FModel->layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the signal above, because the selection model turns its ranges into persistent
    // indexes when it receives that signal; read earlier, the list would miss them.
    const QModelIndexList persistent = FModel->persistentIndexList();
    struct TIdentity {
        TAppGridRowKind Kind = grkNone;
        int Record = -1;
        QString Path;
    };
    std::vector<TIdentity> identities;
    identities.reserve(size_t(persistent.size()));
    for (const QModelIndex& index : persistent) {
        TIdentity id;
        // A data row is known by its record, a group row or group footer by the path of its group,
        // since row numbers do not survive the rebuild.
        id.Kind = FEngine.RowKind(index.row());
        if (id.Kind == grkData)
            id.Record = FEngine.RecordOfRow(index.row());
        else if (const TGridGroup* group = FEngine.GroupOfRow(index.row()))
            id.Path = group->Path;
        identities.push_back(id);
    }
    FEngine.Rebuild();
    if (!persistent.isEmpty()) {
        // A group row and its footer share one path, so each kind has its own map; in a single map
        // one would replace the other.
        QHash<QString, int> groupRows;
        QHash<QString, int> footerRows;
        for (int row = 0; row < FEngine.RowCount(); ++row) {
            const TAppGridRowKind kind = FEngine.RowKind(row);
            if (kind == grkGroup)
                groupRows.insert(FEngine.GroupOfRow(row)->Path, row);
            else if (kind == grkGroupFooter)
                footerRows.insert(FEngine.GroupOfRow(row)->Path, row);
        }
        QModelIndexList to;
        to.reserve(persistent.size());
        for (qsizetype i = 0; i < persistent.size(); ++i) {
            const TIdentity& id = identities[size_t(i)];
            // Stays -1 for a record the search now hides or a group that is gone. If record 7 was
            // in row 3 and two group rows now come before it, its indexes move to row 5.
            int row = -1;
            if (id.Kind == grkData)
                row = FEngine.RowOfRecord(id.Record);
            else if (id.Kind == grkGroup)
                row = groupRows.value(id.Path, -1);
            else if (id.Kind == grkGroupFooter)
                row = footerRows.value(id.Path, -1);
            const int column = persistent[i].column();
            // An invalid index drops the entry, so a hidden record loses its selection instead of
            // passing it to whatever row took its place.
            to << (row >= 0 && column < FModel->columnCount() ? FModel->index(row, column) : QModelIndex());
        }
        FModel->changePersistentIndexList(persistent, to);
    }
    emit FModel->layoutChanged({}, QAbstractItemModel::VerticalSortHint);

    UpdateEmptyText();
    if (FFooter) {
        // Totals are shown whole: a column too narrow for its total widens.
        if (!FooterFits())
            FitColumns();
        FFooter->update();
    }
    if (FGroupPanel)
        FGroupPanel->update();
    // Emitted last, when model, empty text, widths and footer agree, so slots can read all of
    // them.
    emit RowsRebuilt();
}

// Brings the rows up to date first. RowKind, RecordOfRow and the other lookups by row do not, so
// their row numbers belong to the rows as last built.
int TAppGridTable::RowCount() const
{
    const_cast<TAppGridTable*>(this)->EnsureCurrent();
    return FEngine.RowCount();
}

TAppGridRowKind TAppGridTable::RowKind(int row) const { return FEngine.RowKind(row); }

int TAppGridTable::RecordOfRow(int row) const { return FEngine.RecordOfRow(row); }

int TAppGridTable::RowOfRecord(int record) const { return FEngine.RowOfRecord(record); }

QString TAppGridTable::GroupRowText(int row) const { return FEngine.GroupRowText(row); }

int TAppGridTable::GroupLevel(int row) const { return FEngine.GroupLevel(row); }

QList<int> TAppGridTable::GroupRecords(int row) const
{
    const std::vector<int> records = FEngine.GroupRecords(row);
    return QList<int>(records.begin(), records.end());
}

// Records in the order shown, after search and sort, including those inside collapsed groups,
// which have no row. The reference is passed on from the engine, so copy the list before making
// changes that rebuild the rows.
const std::vector<int>& TAppGridTable::FilteredRecords() const
{
    const_cast<TAppGridTable*>(this)->EnsureCurrent();
    return FEngine.Order();
}

int TAppGridTable::FocusedRecordIndex() const
{
    const QModelIndex current = FView->currentIndex();
    return current.isValid() ? RecordOfRow(current.row()) : -1;
}

QList<int> TAppGridTable::SelectedRecordIndexes() const
{
    QList<int> result;
    const QItemSelectionModel* selection = FView->selectionModel();
    if (!selection)
        return result;
    for (const QItemSelectionRange& range : selection->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const int record = RecordOfRow(row);
            // Group rows and group footers have no record and are skipped. One row can be in
            // several ranges when single cells are selected, hence the test for repeats.
            if (record >= 0 && !result.contains(record))
                result << record;
        }
    }
    return result;
}

// Makes the record's row current, selects it and scrolls to it, opening collapsed groups on the
// way. False if the search has filtered the record out or it has no row.
bool TAppGridTable::FocusRecord(int record)
{
    EnsureCurrent();
    const std::vector<int>& order = FEngine.Order();
    const auto it = std::find(order.begin(), order.end(), record);
    if (it == order.end())
        return false;
    // Groups hold First and Last as positions in this order, not as rows or record numbers. A
    // group with First 10 and Last 14 holds the record at position 12.
    const int position = int(it - order.begin());
    bool expanded = false;
    for (const TGridGroup& group : FEngine.Groups())
        if (!group.Expanded && group.First <= position && position <= group.Last) {
            FEngine.SetGroupExpanded(group.Path, true);
            expanded = true;
        }
    // Run directly and not through Invalidate, because the record's row is needed on the next line
    // even while an update is open.
    if (expanded)
        Rebuild();
    const int row = RowOfRecord(record);
    if (row < 0)
        return false;
    // The leftmost shown column becomes current, since column 0 may be hidden, grouped or moved.
    // If no column is shown, 0 is kept.
    int column = 0;
    for (TAppGridColumn* c : ColumnsInViewOrder())
        if (IsColumnShown(c)) {
            column = c->Number();
            break;
        }
    const QModelIndex index = FModel->index(row, column);
    QItemSelectionModel* selection = FView->selectionModel();
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FView->scrollTo(index);
    return true;
}

} // namespace vendaro
