/*
 * Answers where windows are and where they should open, and holds the integer arithmetic for
 * scaled sizes. CenterNewWindow picks a reference window, takes its centre with CenterOf and lets
 * CenteredIn keep the result inside the work area. A dynamic property on the window records that
 * it has been placed; MarkWindowPlaced sets it, and both IsWindowPlaced and CenterNewWindow read
 * it.
 */
#include "ui/framework/AppWindows.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace vendaro {

namespace {
// The QPointer turns null when the main window is destroyed, so AppMainWindow does not return a
// dangling pointer.
QPointer<QWidget>& MainWindowSlot()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

QWidget* AppMainWindow() { return MainWindowSlot().data(); }

void SetAppMainWindow(QWidget* window) { MainWindowSlot() = window; }

QString AppTitle()
{
    // The program leaves the display name empty (see the application object).
    const QString title = QGuiApplication::applicationDisplayName().trimmed();
    return title.isEmpty() ? QCoreApplication::applicationName().trimmed() : title;
}

QScreen* ScreenOf(const QWidget* widget)
{
    QScreen* screen = widget ? widget->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

QRect WorkAreaOf(const QWidget* widget)
{
    QScreen* screen = ScreenOf(widget);
    // A fixed area stands in when there is no screen at all, so callers get a usable rectangle.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

namespace {

const char* const kPlacedProperty = "vendaroWindowPlaced";

} // namespace

// A null window counts as placed, which tells callers to leave it alone. Qt sets WA_Moved itself
// when code moves a widget.
bool IsWindowPlaced(const QWidget* form)
{
    return !form || form->testAttribute(Qt::WA_Moved) || form->property(kPlacedProperty).toBool();
}

void MarkWindowPlaced(QWidget* form)
{
    if (form)
        form->setProperty(kPlacedProperty, true);
}

bool CenterNewWindow(QWidget* form)
{
    if (!form || !form->isWindow())
        return false;
    // Read before MarkWindowPlaced sets it; the other way round no window would be centred.
    const bool placed = form->property(kPlacedProperty).toBool();
    MarkWindowPlaced(form);
    if (placed || form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return false;
    QWidget* owner = form->parentWidget() ? form->parentWidget()->window() : nullptr;
    // Centring on a hidden or minimised owner would put the window at a place the user does not
    // see; the main window is tried next, then the window's own work area.
    if (owner && (!owner->isVisible() || owner->isMinimized()))
        owner = nullptr;
    if (!owner)
        if (QWidget* main = AppMainWindow(); main && main != form && main->isVisible() && !main->isMinimized())
            owner = main;
    const QRect work = owner ? WorkAreaOf(owner) : WorkAreaOf(form);
    const QPoint center = owner ? CenterOf(owner->frameGeometry()) : CenterOf(work);
    // Before the window manager framed the window its frame is not known yet:
    // the client area stands for it.
    const QRect frame = form->frameGeometry();
    const QRect target = CenteredIn(center, frame.size(), work);
    const bool moves = target.topLeft() != frame.topLeft();
    // Moved even when already there, so that the dialog's own placement
    // and the window manager's take this place as the program's.
    form->move(target.topLeft());  // a window's pos() is its frame's corner
    return moves;
}

QScreen* ScreenAtPoint(const QPoint& point)
{
    // Uses the whole screen, not the work area, so a point on a panel still finds its monitor.
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().contains(point))
            return screen;
    return nullptr;
}

// The product is taken in 64 bits, so it cannot overflow. 7 * 150 / 100 leaves 10 with remainder
// 50, and 2 * 50 >= 100 rounds it to 11; -5 * 1 / 2 goes from -2 to -3. A zero denominator gives
// -1.
int MulDivRound(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const long long product = static_cast<long long>(number) * numerator;
    long long quotient = product / denominator;
    const long long remainder = product % denominator;
    if (2 * std::llabs(remainder) >= std::llabs(static_cast<long long>(denominator)))
        quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    return static_cast<int>(quotient);
}

int ScaleRounded(int value, int percent) { return MulDivRound(value, percent, 100); }

// 7 at 150 % gives 10 here and 11 with ScaleRounded.
int ScaleTruncated(int value, int percent) { return value * percent / 100; }

// QRect::center() would give 1 for a width of 4 starting at 0; this gives 2, and CenteredIn takes
// the same half off again.
QPoint CenterOf(const QRect& rect) { return QPoint(rect.left() + rect.width() / 2, rect.top() + rect.height() / 2); }

// The far edge is limited first and the near edge last, so a size larger than the area keeps its
// top left corner visible. With centre 50, width 300 and an area from 0 to 1000 the left edge
// moves from -100 to 0.
QRect CenteredIn(const QPoint& center, const QSize& size, const QRect& area)
{
    const int left = std::max(area.left(), std::min(center.x() - size.width() / 2, area.left() + area.width() - size.width()));
    const int top = std::max(area.top(), std::min(center.y() - size.height() / 2, area.top() + area.height() - size.height()));
    return QRect(QPoint(left, top), size);
}

} // namespace vendaro
