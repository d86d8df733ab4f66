#pragma once
// Two behaviours every window gets:
// 1. The wheel over a grid moves its focused row, one row per notch (120
//    units of rotation), instead of scrolling, whether or not the grid has
//    the keyboard focus.
// 2. A window's reaction to the focused row of a grid is held back while the
//    user moves through the grid quickly (wheel, navigation keys, clicks) and
//    runs once, 250 ms after the last step or at once on any other input; it
//    then sees only the row where the user stopped. A change made by the
//    program reaches the window at once.
#include <QAbstractItemView>
#include <QObject>
#include <QPointer>
#include <functional>

class QTimer;

namespace vendaro {

// Starts the program-wide watcher once (the window set-up calls it).
void InitializeMouseWheel();

// The window's reaction to the focused row of the view; it replaces an
// earlier one. Call it after the view got its model.
void SetFocusedRowHandler(QAbstractItemView* view, std::function<void()> handler);

// The deferral of the focused-row reaction of one view at a time.
class TAppWheelFocusDefer : public QObject {
    Q_OBJECT
public:
    static TAppWheelFocusDefer& Instance();
    static constexpr int DelayMs = 250;

    // Starts or prolongs the deferral for the view.
    void Start(QAbstractItemView* view);
    // Ends the deferral and runs the held-back reaction once when needed.
    void Flush();
    bool Pending() const { return !FView.isNull(); }
    QAbstractItemView* View() const { return FView; }
    QTimer* Timer() const { return FTimer; }

    // Called by a view's handler object when its focused row changed.
    void FocusedRowChanged(QAbstractItemView* view);

private:
    TAppWheelFocusDefer();
    void End();

    QPointer<QAbstractItemView> FView;
    bool FChanged = false;
    QTimer* FTimer = nullptr;
};

// Moves the focused row of a grid by the wheel rotation; false when the
// rotation does not apply to it (no grid, editing, horizontal wheel).
bool WheelMoveGrid(QAbstractItemView* view, int rotation);

} // namespace vendaro
