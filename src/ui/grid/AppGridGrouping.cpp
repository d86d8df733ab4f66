/*
 * Gives grids a group-by box, movable columns and automatic sums, and plugs this preparation into
 * the window framework. RegisterGridServices fills the providers and calls Initialize, which
 * chains a hook onto OnBeforeFormScale; from that hook PrepareWindow prepares the grids, restores
 * their stored layouts and attaches the search combos, in that order. The sums are worked out
 * again on each RefreshGridSummaries from value types and words of the captions, and the items
 * tagged AutoSummaryTag are the only ones it adds, changes or removes. The installed hook and its
 * predecessor are kept in one shared state, which Finalize undoes.
 */
#include "ui/grid/AppGridGrouping.h"

#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWidgetTree.h"
#include "ui/grid/AppGridLayout.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"

#include <QFormLayout>
#include <QLayout>
#include <QRegularExpression>
#include <QTableView>

#include <array>

namespace vendaro {

namespace {

// What Initialize changed, so that Finalize can put it back. Previous is meaningful only while
// Initialized is true and may be empty when no hook was set before.
struct TGroupingState {
    bool Initialized = false;
    TFormHook Previous;
};

TGroupingState& State()
{
    // A function-local static is built on first use, so the state does not depend on the order in
    // which other source files initialize their globals.
    static TGroupingState state;
    return state;
}

// Parts of captions that keep a column out of the sums whatever its type. They are compared with
// the lowercased caption, so entries must be lowercase, and some are stems that cover several
// endings: "stawk" matches both "stawka" and "stawki".
const std::array<const char16_t*, 21> ExcludingWords{
    u"cena", u"ceny", u"kurs", u"stawk", u"stopa", u"procent", u"saldo", u"narastająco", u"licznik", u"przelicznik",
    u"limit", u"próg", u"poziom", u"wymagany", u"osiągnięty", u"marża", u"narzut", u"udział", u"wskaźnik", u"nexus",
    u"stan min"};

// Parts of captions that let an integer column be summed. Integers need such a word because a
// whole number may as well be an identifier; floating types do without it.
const std::array<const char16_t*, 19> CountWords{
    u"szt", u"liczba", u"ilość", u"osób", u"pracowni", u"dokument", u"pozycji", u"pozycje", u"towarów", u"kontrahen",
    u"zadań", u"zadania", u"spisanych", u"z różnicą", u"do przyjęcia", u"do realizacji", u"przypisane", u"składniki",
    u"wydane"};

bool ContainsAny(const QString& caption, const auto& words)
{
    // A plain substring test: a word also counts inside a longer one, so a short new entry can
    // match more captions than intended.
    for (const char16_t* word : words)
        if (caption.contains(QString::fromUtf16(word)))
            return true;
    return false;
}

void RunPreparation(QWidget* window)
{
    TAppGridGrouping::PrepareWindow(window);
}

} // namespace

// ---------------------------------------------------------------------------
// Registration

void RegisterGridServices()
{
    FillProvider<GridServicesStartProvider>([] { TAppGridGrouping::Initialize(); });
    FillProvider<GridPrepareProvider>([](QTableView* view) { TAppGridGrouping::PrepareView(view); });
    FillProvider<SearchComboProvider>([](QComboBox* combo) { TAppSearchCombo::Attach(combo); });
    TAppGridTable::OnViewShown = [](QTableView* view) {
        // Windows are prepared before they are shown; a window that is a tab
        // of the main window is prepared when its grid first shows.
        if (QWidget* form = GridOwnerForm(view); form && !form->isWindow())
            TAppGridGrouping::PrepareWindow(form);
    };
    // The start provider filled above calls Initialize as well; its guard makes the later call do
    // nothing, so the hook is not chained to itself.
    TAppGridGrouping::Initialize();
}

void UnregisterGridServices()
{
    // The providers go first and the hook last; afterwards RegisterGridServices can be called
    // again from a clean state.
    ClearProvider<GridServicesStartProvider>();
    ClearProvider<GridPrepareProvider>();
    ClearProvider<SearchComboProvider>();
    TAppGridTable::OnViewShown = nullptr;
    TAppGridGrouping::Finalize();
}

void TAppGridGrouping::Initialize()
{
    TGroupingState& state = State();
    // Without this guard a second call would store our own hook as Previous, and the hook would
    // then call itself without end.
    if (state.Initialized)
        return;
    state.Initialized = true;
    state.Previous = OnBeforeFormScale;
    OnBeforeFormScale = [](QWidget* window) {
        // The earlier hook is read from the state at call time and runs first, so the grids are
        // prepared after whatever it does to the window.
        if (const TFormHook previous = State().Previous)
            previous(window);
        RunPreparation(window);
    };
}

void TAppGridGrouping::Finalize()
{
    TGroupingState& state = State();
    if (!state.Initialized)
        return;
    // Puts back the hook found by Initialize; clearing the flag lets a later Initialize install
    // ours anew.
    OnBeforeFormScale = state.Previous;
    state.Previous = nullptr;
    state.Initialized = false;
}

bool TAppGridGrouping::IsInitialized() { return State().Initialized; }

void TAppGridGrouping::PrepareWindow(QWidget* window)
{
    if (!window)
        return;
    // The order matters: PrepareView creates the tables that Restore looks up and marks columns as
    // groupable, and a stored group by a column that is not groupable is dropped when the layout
    // is applied.
    PrepareGrids(window);
    TAppGridLayout::Restore(window);
    TAppSearchCombo::AttachAll(window);
}

int TAppGridGrouping::PrepareGrids(QWidget* control)
{
    if (!control)
        return 0;
    int count = 0;
    QList<QTableView*> views;
    // findChildren returns descendants only, so a control that is itself a grid has to be added by
    // hand.
    if (auto* own = qobject_cast<QTableView*>(control))
        views << own;
    views << control->findChildren<QTableView*>();
    for (QTableView* view : views) {
        StretchLayoutItemVertically(view);
        PrepareView(view);
        RefreshGridSummaries(view);
        ++count;
    }
    return count;
}

void TAppGridGrouping::PrepareView(QTableView* view)
{
    TAppGridTable* table = TAppGridTable::Ensure(view);
    if (!table)
        return;
    table->SetGroupByBoxVisible(true);
    table->SetAllowGrouping(true);
    table->SetAllowColumnMoving(true);
    // Technical columns, those not offered for customization, are passed over and keep their own
    // grouping and moving settings.
    for (TAppGridColumn* column : table->Columns())
        if (column->VisibleForCustomization()) {
            column->SetGroupable(true);
            column->SetMovable(true);
        }
    table->SetOrderKept(true);
    table->PlaceInContainer();
}

// ---------------------------------------------------------------------------
// Layout

bool StretchLayoutItemVertically(QWidget* control)
{
    if (!control || !InAppGroup(control))
        return false;
    // A grid already placed in a container is represented by it: the container is the item held by
    // the layout, so stretching the inner view would not help.
    QWidget* widget = control;
    if (auto* view = qobject_cast<QTableView*>(control))
        if (TAppGridTable* table = TAppGridTable::Find(view); table && table->Container())
            widget = table->Container();
    bool changed = false;
    // Climbs from the control to the window, which is left out. A single ancestor that does not
    // expand would hold back the height of all below it, so each level is adjusted.
    while (widget && !widget->isWindow()) {
        QSizePolicy policy = widget->sizePolicy();
        if (policy.verticalPolicy() != QSizePolicy::Expanding || policy.verticalStretch() == 0) {
            policy.setVerticalPolicy(QSizePolicy::Expanding);
            // A stretch factor the window chose itself is kept; only a missing one becomes 1.
            if (policy.verticalStretch() == 0)
                policy.setVerticalStretch(1);
            widget->setSizePolicy(policy);
            changed = true;
        }
        if (QLayout* layout = HoldingLayout(widget)) {
            const int index = layout->indexOf(widget);
            if (QLayoutItem* item = index >= 0 ? layout->itemAt(index) : nullptr;
                item && (item->alignment() & Qt::AlignVertical_Mask)) {
                // A layout gives an item with a vertical alignment only its preferred height
                // instead of the whole cell, so the vertical bits are removed and the horizontal
                // ones kept.
                layout->setAlignment(widget, item->alignment() & Qt::AlignHorizontal_Mask);
                changed = true;
            }
            // Only vertical boxes get a stretch: in a horizontal box the factor would share out
            // width, not height.
            if (auto* box = qobject_cast<QBoxLayout*>(layout); box && index >= 0 &&
                box->direction() != QBoxLayout::LeftToRight && box->direction() != QBoxLayout::RightToLeft &&
                box->stretch(index) == 0) {
                box->setStretch(index, 1);
                changed = true;
            }
        }
        widget = widget->parentWidget();
    }
    return changed;
}

// ---------------------------------------------------------------------------
// Summaries

bool IsSummableColumn(const TAppGridColumn* column)
{
    if (!column || !column->VisibleForCustomization() || column->SummaryExcluded())
        return false;
    const QString caption = column->Caption().toLower();
    // Matches a percent sign with no digit directly before it. "Rabat %" holds percentages and is
    // left out, while "VAT 23%" names a rate within an amount's caption and may still be summed.
    static const QRegularExpression percent(QStringLiteral("(?<!\\d)%"));
    if (percent.match(caption).hasMatch())
        return false;
    if (ContainsAny(caption, ExcludingWords))
        return false;
    // The excluding words were tested first, so a floating column "Cena netto" has already been
    // refused, whereas "Wartość netto" is accepted here without needing a counting word.
    if (IsFloatValueType(column->ValueType()))
        return true;
    if (IsIntegerValueType(column->ValueType()))
        return caption == QStringLiteral("dni") || ContainsAny(caption, CountWords);
    return false;
}

namespace {

void EnsureAutoItem(std::vector<TAppGridSummaryItem>& items, TAppGridColumn* column, bool group)
{
    for (TAppGridSummaryItem& item : items) {
        // One item per column is enough. If the window has its own item for the column, nothing is
        // added and its format stays; an automatic item only gets its format renewed, since the
        // column's display format may have changed since.
        if (item.Column != column)
            continue;
        if (item.Tag == AutoSummaryTag)
            item.Format = GridSumFormat(column);
        return;
    }
    TAppGridSummaryItem item;
    item.Tag = AutoSummaryTag;
    item.Column = column;
    item.Kind = skSum;
    item.InGroupFooter = group;
    item.Format = GridSumFormat(column);
    items.push_back(item);
}

void PruneAutoItems(std::vector<TAppGridSummaryItem>& items, bool active)
{
    // Runs from the end so that erasing an item does not shift those still to be visited.
    for (int i = int(items.size()) - 1; i >= 0; --i) {
        const TAppGridSummaryItem& item = items[size_t(i)];
        if (item.Tag != AutoSummaryTag)
            continue;
        bool keep = active && item.Column && IsSummableColumn(item.Column);
        // A window's own item for the same column replaces the automatic one, also when it was
        // added after the automatic sum already existed.
        if (keep)
            for (const TAppGridSummaryItem& other : items)
                if (other.Tag != AutoSummaryTag && other.Column == item.Column)
                    keep = false;
        if (!keep)
            items.erase(items.begin() + i);
    }
}

} // namespace

void RefreshGridSummaries(QTableView* view)
{
    TAppGridTable* table = TAppGridTable::Find(view);
    if (!table)
        return;
    bool active = !table->SummaryOff();
    // A text column captioned "Pozycja", in any letter case, switches the automatic sums off for
    // the whole view, not just for that column.
    for (TAppGridColumn* column : table->Columns())
        if (column->ValueType() == gvtString &&
            column->Caption().compare(QStringLiteral("Pozycja"), Qt::CaseInsensitive) == 0)
            active = false;
    std::vector<TAppGridSummaryItem>& footer = table->FooterSummary();
    std::vector<TAppGridSummaryItem>& groups = table->GroupSummary();
    // Pruning runs even when the sums are off: that is how DisableGridSummary removes the
    // automatic items that earlier calls added.
    PruneAutoItems(footer, active);
    PruneAutoItems(groups, active);
    if (active) {
        for (TAppGridColumn* column : table->ColumnsInViewOrder()) {
            if (!IsSummableColumn(column))
                continue;
            EnsureAutoItem(footer, column, false);
            EnsureAutoItem(groups, column, true);
        }
    }
    // Decided after pruning and adding, so a window's own items keep the footer visible although
    // the automatic sums are off.
    table->SetFooterVisible(!footer.empty());
    const bool groupFooters =
        std::any_of(groups.begin(), groups.end(), [](const TAppGridSummaryItem& i) { return i.InGroupFooter; });
    table->SetGroupFootersVisible(groupFooters);
    table->SummariesChanged();
}

void DisableGridSummary(QTableView* view)
{
    TAppGridTable* table = TAppGridTable::Find(view);
    if (!table)
        return;
    // The flag stays on the table, so later refreshes, such as those after adding a column, do not
    // bring the sums back.
    table->SetSummaryOff(true);
    RefreshGridSummaries(view);
}

void ExcludeColumnFromSummary(TAppGridColumn* column)
{
    if (!column)
        return;
    column->SetSummaryExcluded(true);
    if (TAppGridTable* table = column->Table())
        RefreshGridSummaries(table->View());
}

// ---------------------------------------------------------------------------
// Columns and records

TAppGridColumn* GridColumnByNumber(const QTableView* view, int number)
{
    const TAppGridTable* table = TAppGridTable::Find(view);
    return table ? table->Column(number) : nullptr;
}

int GridColumnIndexByNumber(const QTableView* view, int number)
{
    const TAppGridTable* table = TAppGridTable::Find(view);
    const TAppGridColumn* column = table ? table->Column(number) : nullptr;
    return column ? table->ViewIndex(column) : number;
}

int GridFocusedRecordIndex(const QTableView* view)
{
    if (!view)
        return -1;
    if (const TAppGridTable* table = TAppGridTable::Find(view))
        return table->FocusedRecordIndex();
    const QModelIndex current = view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

QList<int> GridSelectedRecordIndexes(const QTableView* view)
{
    if (!view)
        return {};
    if (const TAppGridTable* table = TAppGridTable::Find(view))
        return table->SelectedRecordIndexes();
    // Without a table the view's rows are taken as record indexes. Several ranges can cover the
    // same row, for example cells picked in separate columns, so each row is listed once.
    QList<int> rows;
    if (const QItemSelectionModel* selection = view->selectionModel())
        for (const QItemSelectionRange& range : selection->selection())
            for (int row = range.top(); row <= range.bottom(); ++row)
                if (!rows.contains(row))
                    rows << row;
    return rows;
}

} // namespace vendaro
