/*
 * An application-wide event filter turns wheel rotation over a table into moves of its current row
 * and tells user input from row changes made by the program. Input that may move the row opens a
 * deferral for that view before the view handles the event. The selection model's signal then
 * reaches FocusedRowChanged, which either marks the change as held back or runs the view's handler
 * at once; two file-level flags decide which. Flush delivers a held-back change and is called by
 * the timer, by other input or when another view starts a deferral.
 */
#include "ui/framework/AppMouseWheel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>
#include <QWheelEvent>

namespace vendaro {

namespace {

bool gWheel = false;       // the wheel code itself moves the focused row
bool gNavigation = false;  // an input event that may move the focus is being handled
QPointer<QAbstractItemView> gWheelView;
// Rotation not yet turned into a row step; it belongs to gWheelView and is dropped when another
// view is turned.
int gRemainder = 0;

// Holds a view's reaction to its focused row.
class TFocusedRowHandler : public QObject {
public:
    TFocusedRowHandler(QAbstractItemView* view, std::function<void()> handler)
        : QObject(view), Handler(std::move(handler))
    {
        setObjectName(QStringLiteral("AppFocusedRowHandler"));
        // The connection is made to the selection model present now. A view that later gets
        // another one needs its handler set again.
        if (QItemSelectionModel* selection = view->selectionModel())
            connect(selection, &QItemSelectionModel::currentRowChanged, this,
                    [view] { TAppWheelFocusDefer::Instance().FocusedRowChanged(view); });
    }
    std::function<void()> Handler;
};

TFocusedRowHandler* HandlerOf(const QAbstractItemView* view)
{
    // The handler class has no meta-object of its own: it is found by name.
    QObject* handler =
        view ? view->findChild<QObject*>(QStringLiteral("AppFocusedRowHandler"), Qt::FindDirectChildrenOnly) : nullptr;
    return static_cast<TFocusedRowHandler*>(handler);
}

void RunHandler(QAbstractItemView* view)
{
    // The function is copied before the call, so it may replace or remove the view's handler while
    // it runs.
    if (TFocusedRowHandler* handler = HandlerOf(view))
        if (const auto run = handler->Handler)
            run();
}

// The grid whose row a wheel or input over the object acts on.
QAbstractItemView* GridAt(QObject* object)
{
    // The first item view found decides: a list or tree gives null even inside a table. The climb
    // ends at the window, so a dialog never acts on a grid of its parent window.
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* view = qobject_cast<QAbstractItemView*>(o))
            return qobject_cast<QTableView*>(view) ? view : nullptr;
        if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
            break;
    }
    return nullptr;
}

// An open cell editor is a child of the view's viewport that has the focus.
bool IsEditing(const QAbstractItemView* view)
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus != view->viewport() && view->viewport()->isAncestorOf(focus);
}

void SetNavigation()
{
    // The filter sees the event before its receiver does, so the flag must outlast this call for
    // the coming row change to count as user input.
    gNavigation = true;
    // Cleared once the event that set it has been handled.
    QTimer::singleShot(0, qApp, [] { gNavigation = false; });
}

void TrackInput(QObject* receiver, QEvent* event)
{
    QAbstractItemView* view = GridAt(receiver);
    const bool tracked = view && !IsEditing(view);
    TAppWheelFocusDefer& defer = TAppWheelFocusDefer::Instance();
    bool applies = tracked;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        applies = tracked && (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End ||
                              key == Qt::Key_Home || key == Qt::Key_Left || key == Qt::Key_Up ||
                              key == Qt::Key_Right || key == Qt::Key_Down);
        break;
    }
    case QEvent::MouseButtonPress:
        applies = tracked && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        break;
    case QEvent::MouseButtonRelease:
        // A release neither starts nor flushes a deferral; it only lets a row change made on
        // release join the one already pending.
        if (tracked && defer.Pending() && defer.View() == view)
            SetNavigation();
        return;
    default:
        applies = false;
        break;
    }
    if (applies) {
        // Start must precede the row change, because FocusedRowChanged holds back changes of the
        // pending view only.
        defer.Start(view);
        SetNavigation();
    } else if (defer.Pending()) {
        defer.Flush();
    }
}

class TAppMouseWheelEvents : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
            if (TAppWheelFocusDefer::Instance().Pending() && GridAt(watched) != TAppWheelFocusDefer::Instance().View())
                TAppWheelFocusDefer::Instance().Flush();
            return false;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
            TrackInput(watched, event);
            return false;
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->angleDelta().y() == 0 || wheel->angleDelta().x() != 0)
                return false;
            QAbstractItemView* view = GridAt(watched);
            // True consumes the event, so the table does not scroll as well.
            return view && WheelMoveGrid(view, wheel->angleDelta().y());
        }
        default:
            return false;
        }
    }
};

} // namespace

void InitializeMouseWheel()
{
    static bool initialized = false;
    if (initialized || !QCoreApplication::instance())
        return;
    initialized = true;
    QCoreApplication::instance()->installEventFilter(new TAppMouseWheelEvents(QCoreApplication::instance()));
}

void SetFocusedRowHandler(QAbstractItemView* view, std::function<void()> handler)
{
    if (!view)
        return;
    // The old handler goes first, since lookup by name could otherwise still find it. An empty
    // function just removes it.
    delete HandlerOf(view);
    if (handler)
        new TFocusedRowHandler(view, std::move(handler));
}

TAppWheelFocusDefer& TAppWheelFocusDefer::Instance()
{
    static TAppWheelFocusDefer* instance = new TAppWheelFocusDefer;
    return *instance;
}

TAppWheelFocusDefer::TAppWheelFocusDefer()
{
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    FTimer->setInterval(DelayMs);
    connect(FTimer, &QTimer::timeout, this, &TAppWheelFocusDefer::Flush);
}

void TAppWheelFocusDefer::Start(QAbstractItemView* view)
{
    if (FView && FView != view)
        Flush();
    if (!FView) {
        // Without a handler there is nothing to hold back, so no deferral begins.
        if (!HandlerOf(view))
            return;
        FView = view;
        FChanged = false;
    }
    FTimer->start();
}

void TAppWheelFocusDefer::End()
{
    FTimer->stop();
    FView.clear();
    FChanged = false;
}

void TAppWheelFocusDefer::Flush()
{
    QPointer<QAbstractItemView> view = FView;
    const bool changed = FChanged;
    // The state is cleared before the handler runs, so a row change made inside the handler is not
    // taken for part of this deferral.
    End();
    if (view && changed)
        RunHandler(view);
}

void TAppWheelFocusDefer::FocusedRowChanged(QAbstractItemView* view)
{
    if (FView == view && (gWheel || gNavigation)) {
        FChanged = true;
        FTimer->start();
        return;
    }
    // The immediate run below also covers a held-back change; ending the deferral keeps the timer
    // from running the handler a second time.
    if (FView == view)
        End();
    RunHandler(view);
}

bool WheelMoveGrid(QAbstractItemView* view, int rotation)
{
    if (!view || !qobject_cast<QTableView*>(view) || IsEditing(view) || !view->model())
        return false;
    if (gWheelView != view) {
        gWheelView = view;
        gRemainder = 0;
    }
    // Fine-grained wheels send parts of a notch: three turns of 40 give 40, 80 and then one step
    // with remainder 0. A turn of -150 gives step -1 and keeps -30.
    gRemainder += rotation;
    const int steps = gRemainder / 120;
    gRemainder -= steps * 120;
    const int rows = view->model()->rowCount(view->rootIndex());
    if (steps == 0 || rows == 0)
        return true;
    const QModelIndex current = view->currentIndex();
    // Positive rotation moves up: from row 5 one step leads to row 4. Without a current row,
    // counting starts just above the first one, so -3 steps give row 2 and any upward turn gives
    // row 0.
    int target = current.isValid() ? current.row() - steps : std::max(0, -1 - steps);
    target = std::clamp(target, 0, rows - 1);
    // At the first or last row nothing changes, so no deferral is started for it.
    if (!current.isValid() || target != current.row()) {
        TAppWheelFocusDefer::Instance().Start(view);
        const QModelIndex index = view->model()->index(target, current.isValid() ? current.column() : 0, view->rootIndex());
        gWheel = true;
        try {
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
        } catch (...) {
            gWheel = false;
            throw;
        }
        gWheel = false;
    }
    view->scrollTo(view->currentIndex());
    view->viewport()->update();
    return true;
}

} // namespace vendaro
