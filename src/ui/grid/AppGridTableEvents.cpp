// The grid table's placement in its container, the fitting of column widths,
// and the events of its view, keys and header.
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

namespace {

// A mouse event at another place, sent to a widget directly.
void SendMouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons)
{
    // The global position is derived from the local one, so a handler that reads either sees the
    // same place. sendEvent delivers before it returns, which is why the event can live on the
    // stack.
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

// --- placement -------------------------------------------------------------------

namespace {

// The layout (of the widget's parent, or any inside it) that holds the widget.
QLayout* LayoutHolding(QWidget* widget)
{
    QWidget* parent = widget->parentWidget();
    if (!parent)
        return nullptr;
    // Starts with the parent's own layout and its direct child layouts, then grows while it is
    // searched.
    QList<QLayout*> layouts;
    if (parent->layout())
        layouts << parent->layout();
    layouts << parent->findChildren<QLayout*>(QString(), Qt::FindDirectChildrenOnly);
    // The loop goes by index because layouts are appended during it. The contains check keeps each
    // layout from being queued twice, so the search ends.
    for (int i = 0; i < layouts.size(); ++i) {
        QLayout* layout = layouts[i];
        // indexOf sees only a layout's direct items, so a widget in a nested layout is found only
        // when that inner layout has its turn.
        if (layout->indexOf(widget) >= 0)
            return layout;
        for (QLayout* inner : layout->findChildren<QLayout*>())
            if (!layouts.contains(inner))
                layouts << inner;
    }
    return nullptr;
}

} // namespace

// Wraps the view in a frame, with the group-by box above it and the footer below, and puts that
// frame where the view was in its splitter or layout. Once placed, further calls return true and
// do nothing. Without a parent, or when neither a splitter nor a layout holds the view, it returns
// false and changes nothing, so it can be called again later.
bool TAppGridTable::PlaceInContainer()
{
    if (FContainer)
        return true;
    QWidget* parent = FView->parentWidget();
    if (!parent)
        return false;
    auto* splitter = qobject_cast<QSplitter*>(parent);
    QLayout* layout = splitter ? nullptr : LayoutHolding(FView);
    if (!splitter && !layout)
        return false;

    // Read before the view is moved, because changing a widget's parent hides it and the earlier
    // state would be lost.
    const bool wasHidden = FView->isHidden();
    auto* container = new QFrame(parent);
    container->setObjectName(FView->objectName().isEmpty() ? QStringLiteral("grdContainer")
                                                           : FView->objectName() + QStringLiteral("Container"));
    container->setFrameShape(QFrame::StyledPanel);
    container->setFrameShadow(QFrame::Sunken);
    container->setSizePolicy(FView->sizePolicy());
    auto* box = new QVBoxLayout(container);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (splitter) {
        splitter->replaceWidget(splitter->indexOf(FView), container);
    } else {
        // The layout gives up the item that held the view, and the caller owns it from then on.
        // Deleting the item does not delete the view, which is added to the new box below.
        QLayoutItem* old = layout->replaceWidget(FView, container);
        delete old;
    }
    FGroupPanel = new TAppGridGroupPanel(this, container);
    FFooter = new TAppGridFooter(this, container);
    box->addWidget(FGroupPanel);
    // The stretch of 1 gives the view all spare height; the box and the footer keep their own.
    box->addWidget(FView, 1);
    box->addWidget(FFooter);
    // The container draws the border now, so the view's own would make a double frame.
    FView->setFrameShape(QFrame::NoFrame);
    FGroupPanel->setVisible(FGroupByBox);
    FFooter->setVisible(FFooterVisible);
    FContainer = container;
    // Restores the state read at the start. The container is shown at once only if the parent is
    // already on screen; otherwise it appears together with the parent.
    FView->setVisible(!wasHidden);
    if (parent->isVisible() && !wasHidden)
        container->show();
    else if (wasHidden)
        container->hide();
    // A control's caption and visibility in the window's layout now follow
    // the frame: the window hides and shows the grid through it.
    connect(FView, &QObject::destroyed, container, [container] { container->deleteLater(); });
    return true;
}

// --- column widths -------------------------------------------------------------------

void TAppGridTable::FitColumns()
{
    // Resizing sections can show or hide a scroll bar, which resizes the viewport and leads back
    // here through eventFilter. The flag makes that nested call return at once.
    if (FFitting || FColumns.empty())
        return;
    QHeaderView* header = FView->horizontalHeader();
    const int percent = ScalePercent();
    // Remembers the scale these widths are worked out for, even when no column turns out to be
    // shown.
    FAppliedPercent = percent;
    const QList<TAppGridColumn*> ordered = ColumnsInViewOrder();
    QList<TAppGridColumn*> shown;
    for (TAppGridColumn* column : ordered)
        if (IsColumnShown(column))
            shown << column;
    if (shown.isEmpty())
        return;
    std::vector<TGridWidthColumn> columns;
    columns.reserve(size_t(shown.size()));
    for (TAppGridColumn* c : shown) {
        // The footer's total counts as the column's least width.
        const int text = FooterTextWidth(c);
        // The total's width is in screen pixels and is brought back to 100 percent units, with 1
        // added so that rounding cannot cut it. At 150 percent a total 150 pixels wide gives 100 +
        // 1 = 101. An empty total sets no lower limit.
        const int footer = text > 0 ? MulDivRound(text, 100, percent) + 1 : 0;
        columns.push_back({c->Width(), std::max(c->MinWidth(), footer), c->Resizable()});
    }
    // The result has one size for each entry of the shown list, in the same order, so both are
    // read with one index below.
    const std::vector<int> sizes = GridColumnWidths(columns, FView->viewport()->width(), percent, FAutoWidth,
                                                    header->minimumSectionSize());
    FFitting = true;
    // The list is in view order but the header is addressed by column number, so moved columns
    // still get their own width. Sections that already fit are left alone, which spares the header
    // needless resize signals.
    for (int i = 0; i < shown.size(); ++i)
        if (header->sectionSize(shown[i]->Number()) != sizes[size_t(i)])
            header->resizeSection(shown[i]->Number(), sizes[size_t(i)]);
    FFitting = false;
    if (FFooter)
        FFooter->update();
}

void TAppGridTable::ApplyColumnWidths() { FitColumns(); }

void TAppGridTable::BestFitColumns()
{
    // The engine's row order is read below, so pending changes have to be worked in first.
    EnsureCurrent();
    QHeaderView* header = FView->horizontalHeader();
    const QFontMetrics metrics(FView->font());
    const int percent = ScalePercent();
    const std::vector<int>& order = FEngine.Order();
    // Only the first 2000 rows are measured to bound the cost. Of 50000 rows, a longer text in row
    // 3000 does not widen its column.
    const int sample = std::min(int(order.size()), 2000);
    const int padding = ScaleRounded(16, percent);
    for (TAppGridColumn* column : FColumns) {
        if (!IsColumnShown(column))
            continue;
        int width = header->sectionSizeHint(column->Number());
        // A check box has the same size in each row, so no cell text is measured; the header's
        // hint can still make the column wider.
        if (column->ShowsCheckBox()) {
            width = std::max(width, ScaleRounded(28, percent));
        } else {
            for (int i = 0; i < sample; ++i) {
                const QString text = DisplayText(order[size_t(i)], column->Number());
                width = std::max(width, metrics.horizontalAdvance(text) + padding);
            }
        }
        // Stored back in 100 percent units: 240 pixels at 150 percent become 160. The field is
        // written directly because SetWidth would refit the whole table for each column; one fit
        // follows the loop.
        column->FWidth = std::max(1, MulDivRound(width, 100, percent));
    }
    FitColumns();
}

// --- events ----------------------------------------------------------------------

bool TAppGridTable::eventFilter(QObject* watched, QEvent* event)
{
    // While the table is not attached, the filter only hides a leftover empty-table label and lets
    // the event through.
    if (!IsAttached()) {
        if (FEmptyLabel->isVisible())
            FEmptyLabel->hide();
        return false;
    }
    if (watched == FView->viewport()) {
        switch (event->type()) {
        case QEvent::Resize:
            // A resize changes the widths only when columns share the available space, but the
            // empty-table text is updated in both cases.
            if (FAutoWidth)
                FitColumns();
            UpdateEmptyText();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return HandleViewportMouse(event);
        default:
            break;
        }
        return false;
    }
    if (watched == FView) {
        if (event->type() == QEvent::KeyPress)
            return HandleKey(event);
        // The work is queued so that it runs after the show event has been fully handled. Bound to
        // this object, the call is dropped if the table is destroyed first.
        if (event->type() == QEvent::Show)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // A copy is called, so the callback may replace or clear OnViewShown while it
                    // runs.
                    if (const auto shown = OnViewShown)
                        shown(FView);
                    FitColumns();
                },
                Qt::QueuedConnection);
        return false;
    }
    if (watched == FView->horizontalHeader()->viewport())
        return HandleHeaderMouse(event);
    return false;
}

// Opens and closes groups by mouse. A single press counts only on the expander, a double-click
// anywhere on the group row. Returning true keeps the event from the view; other rows and buttons
// get the view's usual handling.
bool TAppGridTable::HandleViewportMouse(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint pos = mouse->position().toPoint();
    const QModelIndex index = FView->indexAt(pos);
    if (!index.isValid() || RowKind(index.row()) != grkGroup)
        return false;
    const int row = index.row();
    const bool expanded = IsGroupExpanded(row);
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* delegate = static_cast<const TAppGridDelegate*>(FView->itemDelegate());
        // The expander takes one indent at the row's own level. With a left edge of 4, an indent
        // of 18 and level 2, it covers x from 40 to 57.
        const int left = delegate->RowLeft() + GroupLevel(row) * delegate->IndentWidth();
        if (pos.x() < left || pos.x() >= left + delegate->IndentWidth())
            return false;
    }
    // The index is used before the toggle, because opening or closing a group changes the rows and
    // the index would no longer be reliable.
    FView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    SetGroupExpanded(row, !expanded);
    return true;
}

// Acts only when the current row is a group row. The arrow and sign keys return what
// SetGroupExpanded reports, so on false the view still handles the key; Enter is consumed either
// way.
bool TAppGridTable::HandleKey(QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    const QModelIndex current = FView->currentIndex();
    if (!current.isValid() || RowKind(current.row()) != grkGroup)
        return false;
    const int row = current.row();
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Minus:
        return SetGroupExpanded(row, false);
    case Qt::Key_Right:
    case Qt::Key_Plus:
        return SetGroupExpanded(row, true);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        SetGroupExpanded(row, !IsGroupExpanded(row));
        return true;
    default:
        return false;
    }
}

// Dragging a column header onto the group-by box groups by that column. The
// header's own moving of sections is neutralised when the drop lands there.
bool TAppGridTable::HandleHeaderMouse(QEvent* event)
{
    // The mouse events sent on release pass through this same filter. The flag lets them reach the
    // header instead of being taken for a new drag.
    static bool sending = false;
    if (sending)
        return false;
    QHeaderView* header = FView->horizontalHeader();
    QWidget* viewport = header->viewport();
    // During a drag the events still arrive in the header's viewport, so the test uses global
    // coordinates. A hidden box accepts no drop.
    const auto overPanel = [this](const QPointF& global) {
        return FGroupPanel && FGroupPanel->isVisible() &&
               FGroupPanel->rect().contains(FGroupPanel->mapFromGlobal(global.toPoint()));
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int section = mouse->button() == Qt::LeftButton ? header->logicalIndexAt(mouse->position().toPoint())
                                                              : -1;
        TAppGridColumn* column = Column(section);
        // The press is only noted, as properties on the viewport, and is still passed on, so the
        // header begins its own click or move alongside. A column that may not be grouped is noted
        // as -1.
        const bool groupable = FAllowGrouping && column && column->Groupable() && column->VisibleForCustomization();
        viewport->setProperty("_appDragSection", groupable ? section : -1);
        viewport->setProperty("_appDragPress", mouse->position().toPoint());
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int section = viewport->property("_appDragSection").toInt();
        // A property that was never set or was cleared reads as 0, which is a real section, so its
        // validity is checked as well.
        if (section < 0 || !(mouse->buttons() & Qt::LeftButton) || !viewport->property("_appDragSection").isValid())
            return false;
        const bool over = overPanel(mouse->globalPosition());
        if (FGroupPanel)
            FGroupPanel->SetDropHighlight(over);
        // Over the box the move is withheld from the header; elsewhere the header goes on moving
        // the section itself.
        return over;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QVariant sectionValue = viewport->property("_appDragSection");
        // Cleared before any test, so the drag ends whether or not the release lands on the box.
        viewport->setProperty("_appDragSection", QVariant());
        if (FGroupPanel)
            FGroupPanel->SetDropHighlight(false);
        const int section = sectionValue.isValid() ? sectionValue.toInt() : -1;
        if (section < 0 || mouse->button() != Qt::LeftButton || !overPanel(mouse->globalPosition()))
            return false;
        const QPoint press = viewport->property("_appDragPress").toPoint();
        sending = true;
        // The header is still in the middle of its own drag. Moving back to the press point first
        // takes the section back to where it started.
        SendMouse(viewport, QEvent::MouseMove, press, Qt::LeftButton);
        // The release lands one pixel before the start of the header's content, over no section,
        // so it does not count as a click on a column. With the header scrolled by 120, x is -121,
        // which is content position -1.
        SendMouse(viewport, QEvent::MouseButtonRelease, QPoint(-header->offset() - 1, press.y()), Qt::NoButton);
        sending = false;
        // Grouping is queued so that it starts after the mouse handling has finished. The guarded
        // pointer turns null if the column is deleted in the meantime, and then nothing is
        // grouped.
        QPointer<TAppGridColumn> column = Column(section);
        QMetaObject::invokeMethod(
            this,
            [this, column] {
                if (column)
                    GroupBy(column);
            },
            Qt::QueuedConnection);
        // The header has already had its substitute release, so the real one is withheld.
        return true;
    }
    default:
        return false;
    }
}

} // namespace vendaro
