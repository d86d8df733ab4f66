#include "ui/framework/AppWindows.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace vendaro {

namespace {
QPointer<QWidget>& MainWindowSlot()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

QWidget* AppMainWindow() { return MainWindowSlot().data(); }

void SetAppMainWindow(QWidget* window) { MainWindowSlot() = window; }

QString AppTitle() { return QGuiApplication::applicationDisplayName().trimmed(); }

QScreen* ScreenOf(const QWidget* widget)
{
    QScreen* screen = widget ? widget->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

QRect WorkAreaOf(const QWidget* widget)
{
    QScreen* screen = ScreenOf(widget);
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QScreen* ScreenAtPoint(const QPoint& point)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().contains(point))
            return screen;
    return nullptr;
}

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

int ScaleTruncated(int value, int percent) { return value * percent / 100; }

QPoint CenterOf(const QRect& rect) { return QPoint(rect.left() + rect.width() / 2, rect.top() + rect.height() / 2); }

QRect CenteredIn(const QPoint& center, const QSize& size, const QRect& area)
{
    const int left = std::max(area.left(), std::min(center.x() - size.width() / 2, area.left() + area.width() - size.width()));
    const int top = std::max(area.top(), std::min(center.y() - size.height() / 2, area.top() + area.height() - size.height()));
    return QRect(QPoint(left, top), size);
}

} // namespace vendaro
