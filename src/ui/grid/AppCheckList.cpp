/*
 * Turns a table view into a list of texts with check boxes. Configure builds the two columns and
 * attaches a handler to the view; the handler filters mouse and key events and passes them to
 * Toggle, which flips the value in the grid table and calls the change callback. The check states
 * live in column 0 of the TAppGridTable and nowhere else. Configure has to come before
 * SetOnChange, since the callback is kept in the handler.
 */
#include "ui/grid/AppCheckList.h"

#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>

namespace vendaro {

// The view is the parent, which is how Find gets at the handler and why it is deleted with the
// view. Two filters are needed: key presses arrive at the view, mouse events at its viewport.
TAppCheckListHandler::TAppCheckListHandler(QTableView* view) : QObject(view), FView(view)
{
    setObjectName(QStringLiteral("_appCheckListHandler"));
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

TAppCheckListHandler* TAppCheckListHandler::Find(const QTableView* view)
{
    return view ? view->findChild<TAppCheckListHandler*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool TAppCheckListHandler::eventFilter(QObject* watched, QEvent* event)
{
    TAppGridTable* table = TAppGridTable::Find(FView);
    // Without a grid table there is nothing to toggle, and the view handles its events as usual.
    if (!table)
        return false;
    if (watched == FView->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QModelIndex index = FView->indexAt(mouse->position().toPoint());
        // Rows that are not data rows and the empty area below them are left to the view.
        if (!index.isValid() || table->RowKind(index.row()) != grkData)
            return false;
        const bool checkCell = index.column() == 0;
        // A single press on the text just selects. A double-click there arrives as a press and
        // then a double-click, so it toggles once; on the check cell both toggle, like two quick
        // clicks, and the state ends as it began.
        if (event->type() == QEvent::MouseButtonPress && !checkCell)
            return false;
        // The event is consumed below, so the view would not move the current row by itself.
        FView->selectionModel()->setCurrentIndex(index,
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Translates the displayed row into the record number, so the right item is toggled under
        // any sorting.
        TAppCheckList::Toggle(FView, table->RecordOfRow(index.row()));
        return true;
    }
    if (watched == FView && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Space together with Shift, Ctrl or Alt keeps its usual meaning in the view.
        if (key->key() != Qt::Key_Space ||
            (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
            return false;
        const int record = table->FocusedRecordIndex();
        if (record < 0)
            return false;
        TAppCheckList::Toggle(FView, record);
        return true;
    }
    return false;
}

void TAppCheckList::Configure(QTableView* view, const QString& caption)
{
    // A second call changes nothing: the caption, the rows and the callback stay as they are.
    if (!view || TAppCheckListHandler::Find(view))
        return;
    TAppGridTable* table = TAppGridTable::Ensure(view);
    if (!table)
        return;
    table->BeginUpdate();
    table->RemoveAllColumns();
    GridPrepareView(view);
    view->horizontalHeader()->show();
    table->SetEmptyText(QStringLiteral("<Brak pozycji>"));
    // The order of the two GridAddColumn calls fixes the column numbers: the other methods use 0
    // for the check state and 1 for the text.
    TAppGridColumn* check = GridAddColumn(view, QString(), gvtBoolean, 28, false);
    check->SetMinWidth(28);
    check->SetResizable(false);
    check->SetHeaderHint(QStringLiteral("Zaznaczenie (kliknięcie, dwuklik wiersza albo Spacja)"));
    check->SetEditor(geCheckBox);
    check->SetAlignment(Qt::AlignCenter);
    GridAddColumn(view, caption, gvtString, 0, false);
    table->EndUpdate();
    // Created last, because its presence marks the view as configured; the view owns it.
    new TAppCheckListHandler(view);
}

void TAppCheckList::SetItems(QTableView* view, const QStringList& items)
{
    TAppGridTable* table = TAppGridTable::Find(view);
    if (!table)
        return;
    table->BeginUpdate();
    // The record number equals the position in items, which is what callers later pass as the row.
    // Earlier check states are overwritten with false.
    table->SetRecordCount(int(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        table->SetValue(i, 0, false);
        table->SetValue(i, 1, items[i]);
    }
    table->EndUpdate();
}

bool TAppCheckList::Checked(const QTableView* view, int row)
{
    const TAppGridTable* table = TAppGridTable::Find(view);
    if (!table)
        return false;
    // A missing or null value counts as unchecked.
    const QVariant value = table->Value(row, 0);
    return value.isValid() && !value.isNull() && value.toBool();
}

void TAppCheckList::SetChecked(QTableView* view, int row, bool checked)
{
    if (TAppGridTable* table = TAppGridTable::Find(view))
        table->SetValue(row, 0, checked);
}

bool TAppCheckList::Toggle(QTableView* view, int row)
{
    TAppGridTable* table = TAppGridTable::Find(view);
    // The handler relies on these checks too: a click that reaches a disabled list changes
    // nothing.
    if (!table || row < 0 || row >= table->RecordCount() || !view->isEnabled())
        return false;
    const bool checked = !Checked(view, row);
    // Stored before the callback runs, so a callback that asks Checked sees the new state.
    table->SetValue(row, 0, checked);
    if (TAppCheckListHandler* handler = TAppCheckListHandler::Find(view))
        if (const TAppCheckListChange change = handler->FOnChange)
            change(row, checked);
    return true;
}

void TAppCheckList::SetOnChange(QTableView* view, TAppCheckListChange change)
{
    TAppCheckListHandler* handler = TAppCheckListHandler::Find(view);
    if (!handler)
        throw EAppInvalidOperation(QStringLiteral("Lista do zaznaczania bez TAppCheckList.Configure."));
    handler->FOnChange = std::move(change);
}

void TAppCheckList::SetEnabled(QTableView* view, bool enabled)
{
    if (!view)
        return;
    view->setEnabled(enabled);
    // The container around the view, when there is one, follows the view's state.
    if (TAppGridTable* table = TAppGridTable::Find(view); table && table->Container())
        table->Container()->setEnabled(enabled);
}

} // namespace vendaro
