/*
 * Turns what the user does in a QTableView into callbacks for the window: a changed focus, a
 * double click or Enter on a row, and Space. TUsersGrid keeps the view and looks up its
 * TAppGridTable when needed; the row numbers it hands to the window are records, in fill order,
 * not positions on screen. TUsersPlainList strips grouping, column moving and, on request,
 * sorting, and does so again when the view is shown or gets new columns. TUsersCheckList gives a
 * check list the same plain behaviour, and LimitMemoLength separately caps the text of a memo.
 */
#include "windows/users/UsersGrid.h"
#include "ui/grid/AppCheckList.h"
#include "ui/grid/GridBinding.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>

namespace vendaro {

namespace {

// Only Shift, Ctrl and Alt count. Qt reports Enter on the numeric keypad with KeypadModifier,
// which is not tested here, so that key still passes as plain.
bool PlainKey(const QKeyEvent* key)
{
    return (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

} // namespace

// --- TUsersPlainList ------------------------------------------------------------

TUsersPlainList::TUsersPlainList(QTableView* view, bool sortingOff) : QObject(view), FView(view), FSortingOff(sortingOff)
{
    FView->installEventFilter(this);
    Apply();
}

// Apply has a branch for switching sorting off but none for switching it on, so passing false
// leaves the header as it is.
void TUsersPlainList::SetSortingOff(bool off)
{
    FSortingOff = off;
    Apply();
}

// May run any number of times. It reaches only the columns that exist at the moment, which is why
// TUsersGrid::Bind calls it again after creating its own.
void TUsersPlainList::Apply()
{
    TAppGridTable* table = TAppGridTable::Find(FView);
    if (!table)
        return;
    table->ClearGrouping();
    table->SetGroupByBoxVisible(false);
    table->SetAllowGrouping(false);
    table->SetAllowColumnMoving(false);
    for (TAppGridColumn* column : table->Columns())
        column->SetGroupable(false);
    if (FSortingOff) {
        // A null column means no sort column, so the records return to the order in which the
        // window filled them before header clicks are turned off.
        table->SortBy(nullptr, Qt::AscendingOrder);
        FView->horizontalHeader()->setSectionsClickable(false);
        FView->horizontalHeader()->setSortIndicatorShown(false);
    }
}

bool TUsersPlainList::eventFilter(QObject* watched, QEvent* event)
{
    // The Show event is filtered before the view and its window have finished handling it. The
    // zero timer runs Apply once control is back in the event loop, after grouping was turned on;
    // with this object as context the call is dropped if the list is destroyed first.
    if (watched == FView && event->type() == QEvent::Show)
        QTimer::singleShot(0, this, [this] { Apply(); });
    return QObject::eventFilter(watched, event);
}

// --- TUsersGrid ----------------------------------------------------------------

TUsersGrid::TUsersGrid(QTableView* view, const QString& emptyText, bool plainList) : QObject(view), FView(view)
{
    GridPrepareView(FView);
    TAppGridTable* table = Table();
    if (!emptyText.isEmpty())
        table->SetEmptyText(emptyText);
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    FView->setTabKeyNavigation(false);
    if (plainList)
        FPlainList = new TUsersPlainList(FView, false);
    FView->installEventFilter(this);

    // The connection belongs to the selection model the view has now. QTableView creates another
    // one in setModel, so a model set later would leave OnFocusChanged silent for plain row moves.
    connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (OnFocusChanged)
            OnFocusChanged();
    });
    connect(table, &TAppGridTable::RowsRebuilt, this, [this] {
        // A row the search left out takes the focus with it: the first row shown gets it.
        TAppGridTable* grid = Table();
        // Rows without a record give a negative number and are skipped. With rows giving -1, 4, 7
        // the focus goes to record 4; with no record shown at all, nothing is focused.
        if (FocusedRow() < 0)
            for (int row = 0; row < grid->RowCount(); ++row)
                if (const int record = grid->RecordOfRow(row); record >= 0) {
                    grid->FocusRecord(record);
                    break;
                }
        // Told after every rebuild, even when the same row kept the focus, so a handler must cope
        // with calls that bring no change.
        if (OnFocusChanged)
            OnFocusChanged();
    });
    connect(FView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // The index counts rows on screen while OnActivate expects a record, hence the
        // translation. A row with no record behind it is ignored.
        const int record = Table()->RecordOfRow(index.row());
        if (OnActivate && record >= 0)
            OnActivate(record);
    });
}

TAppGridTable* TUsersGrid::Table() const { return TAppGridTable::Find(FView); }

// A grid built without a plain list gets one here, so it loses grouping and column moving along
// with sorting.
void TUsersGrid::DisableSorting()
{
    if (!FPlainList)
        FPlainList = new TUsersPlainList(FView, true);
    else
        FPlainList->SetSortingOff(true);
}

void TUsersGrid::Bind(TGridBindingBase* columns)
{
    // Only the pointer is kept and SetValue uses it later, so the bindings must live as long as
    // this grid is filled.
    FColumns = columns;
    columns->CreateColumns(FView);
    // A column says nothing without its whole caption: fitting the columns to
    // the width never makes one narrower than its caption.
    for (int bound = 0; bound < int(columns->Columns().size()); ++bound)
        if (TAppGridColumn* column = Table()->Column(columns->Number(bound)))
            column->SetMinWidth(FView->horizontalHeader()->fontMetrics().horizontalAdvance(column->Caption()) + 16);
    // The new columns have not been through the plain list yet and could still be grouped.
    if (FPlainList)
        FPlainList->Apply();
}

void TUsersGrid::SetColumnVisible(int column, bool visible)
{
    if (TAppGridColumn* c = Table()->Column(column))
        c->SetVisible(visible);
}

bool TUsersGrid::IsColumnVisible(int column) const
{
    const TAppGridColumn* c = Table()->Column(column);
    return c && c->Visible();
}

void TUsersGrid::BeginUpdate() { Table()->BeginUpdate(); }

void TUsersGrid::EndUpdate() { Table()->EndUpdate(); }

int TUsersGrid::RowCount() const { return GridRowCount(FView); }

void TUsersGrid::SetValue(int row, int column, const QVariant& value)
{
    // Bound columns supply their own text for an empty value; without a Bind the raw value goes to
    // the cell.
    if (FColumns)
        FColumns->SetValue(FView, row, column, value);
    else
        GridSetValue(FView, row, column, value);
}

QVariant TUsersGrid::Value(int row, int column) const { return GridGetValue(FView, row, column); }

QString TUsersGrid::DisplayText(int row, int column) const { return Table()->DisplayText(row, column); }

int TUsersGrid::FocusedRow() const { return GridFocusedRecordIndex(FView); }

void TUsersGrid::FocusRow(int row)
{
    // A record out of range leaves the focus where it was.
    if (row >= 0 && row < RowCount())
        Table()->FocusRecord(row);
}

int TUsersGrid::FocusedInteger(int column) const { return GridFocusedInteger(FView, column); }

bool TUsersGrid::LocateInteger(int value, int column) { return GridLocateInteger(FView, value, column); }

// The range is tested first; a record the search left out then has no row on screen and
// RowOfRecord gives a negative number.
bool TUsersGrid::IsRowShown(int row) const { return row >= 0 && row < RowCount() && Table()->RowOfRecord(row) >= 0; }

QString TUsersGrid::EmptyText() const { return Table()->EmptyText(); }

bool TUsersGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int record = FocusedRow();
        // Enter is consumed only when there is both a handler and a focused record; otherwise it
        // goes on to the view as usual.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && PlainKey(key) && OnActivate && record >= 0) {
            OnActivate(record);
            return true;
        }
        // Unlike Enter, Space is passed on without a focused record too, so OnSpace can receive -1
        // and must check for it.
        if (key->key() == Qt::Key_Space && PlainKey(key) && OnSpace)
            return OnSpace(record);
    }
    return QObject::eventFilter(watched, event);
}

// --- TUsersCheckList -------------------------------------------------------------

TUsersCheckList::TUsersCheckList(QTableView* view, const QString& textCaption) : QObject(view), FView(view)
{
    TAppCheckList::Configure(FView, textCaption);
    // No pointer is kept: the view is the parent and deletes the plain list with itself.
    new TUsersPlainList(FView, false);
    // OnChange is read at the moment of the change, so the window may assign it after
    // construction.
    TAppCheckList::SetOnChange(FView, [this](int row, bool checked) {
        if (OnChange)
            OnChange(row, checked);
    });
}

void TUsersCheckList::SetItems(const QStringList& items) { TAppCheckList::SetItems(FView, items); }

int TUsersCheckList::Count() const { return GridRowCount(FView); }

// Column 1 holds the text, after the column of the check box.
QString TUsersCheckList::Text(int row) const { return GridGetValue(FView, row, 1).toString(); }

bool TUsersCheckList::Checked(int row) const { return TAppCheckList::Checked(FView, row); }

void TUsersCheckList::SetChecked(int row, bool checked)
{
    if (row >= 0 && row < Count())
        TAppCheckList::SetChecked(FView, row, checked);
}

bool TUsersCheckList::Toggle(int row) { return TAppCheckList::Toggle(FView, row); }

void TUsersCheckList::SetEnabled(bool enabled) { TAppCheckList::SetEnabled(FView, enabled); }

bool TUsersCheckList::IsEnabled() const { return FView->isEnabled(); }

// --- memo --------------------------------------------------------------------------

void LimitMemoLength(QPlainTextEdit* memo, int maxLength)
{
    // A limit below 1 means no limit, not an empty memo.
    if (!memo || maxLength < 1)
        return;
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, maxLength] {
        const QString text = memo->toPlainText();
        if (text.size() <= maxLength)
            return;
        // Typed or pasted text beyond the limit is dropped where it went in.
        QTextCursor cursor = memo->textCursor();
        // The excess is cut just before the cursor, where new text ends. With a limit of 5,
        // pasting XY into abcde after abc gives abcXYde with the cursor at 5: excess is 2, from is
        // 3, and abcde remains with the cursor back at 3.
        const int position = std::min(cursor.position(), int(text.size()));
        const int excess = int(text.size()) - maxLength;
        const int from = std::max(0, position - excess);
        QString kept = text;
        kept.remove(from, excess);
        {
            // Signals stay blocked so this handler is not entered again before the cursor is
            // restored. The emit afterwards tells listeners of the final text, and this handler
            // then returns at the length test.
            const QSignalBlocker blocker(memo);
            memo->setPlainText(kept);
            cursor = memo->textCursor();
            cursor.setPosition(std::min(from, int(kept.size())));
            memo->setTextCursor(cursor);
        }
        emit memo->textChanged();
    });
}

} // namespace vendaro
