#pragma once
// The look of all windows: the style, the light or dark palette with the
// program's text colours, and the program-wide window set-up that every
// window and dialog runs when it is created (cheap after the first call).
#include "core/Providers.h"
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPalette>
#include <QStringList>

#include <functional>

class QWidget;

namespace vendaro {

// The colour mode chosen by the user; stored per user ("TrybWygladu").
enum TAppThemeMode { tmSystem, tmLight, tmDark };

// The program-wide window set-up: window scaling, label copy, grid services,
// mouse-wheel routing, window-state memory, the exit guard, then style,
// Polish texts and palette. Safe and cheap to call any number of times.
void InitializeAppTheme();

TAppThemeMode AppThemeMode();
bool IsAppThemeDark();
// Changes the mode; with store also remembers it (silently skipped when the
// settings cannot be written).
void SetAppThemeMode(TAppThemeMode mode, bool store);
QString AppThemeModeCaption(TAppThemeMode mode);
void FillAppThemeModeCaptions(QStringList& items);
// The stored mode; a missing or out-of-range value means tmSystem.
TAppThemeMode ReadAppThemeMode();
bool AppThemeModeIsDark(TAppThemeMode mode);
// Whether the desktop uses a dark colour scheme (its palette at start).
bool IsSystemDarkTheme();
// Tests: the answer of IsSystemDarkTheme; empty restores the desktop's.
void SetSystemDarkThemeProbe(std::function<bool()> probe);

// Colours of the applied palette.
QColor ThemeErrorColor();
QColor ThemeSuccessColor();
QColor ThemeWarningColor();
QColor ThemeTextColor();
QColor ThemeHintTextColor();
QColor ThemeHintBackColor();
// The whole palette of the light or the dark look.
QPalette AppThemePalette(bool dark);
// Gives a label (or any widget) its text colour.
void SetTextColor(QWidget* widget, const QColor& color);

// Told after every change of palette or mode.
class TAppThemeNotifier : public QObject {
    Q_OBJECT
signals:
    void ThemeChanged();
};
TAppThemeNotifier* ThemeNotifier();

template <typename T>
void AddThemeListener(T* receiver, void (T::*slot)())
{
    QObject::connect(ThemeNotifier(), &TAppThemeNotifier::ThemeChanged, receiver, slot, Qt::UniqueConnection);
}
template <typename T>
void RemoveThemeListener(T* receiver, void (T::*slot)())
{
    QObject::disconnect(ThemeNotifier(), &TAppThemeNotifier::ThemeChanged, receiver, slot);
}

// The program logo, 128 x 128 with transparency.
QImage LoadAppLogo();

// Slot of the grid services (preparation and grouping of grids): set by the
// grid unit, run by InitializeAppTheme; empty until that unit is there.
using TGridServicesStartFunc = std::function<void()>;
struct GridServicesStartProvider {
    using Type = TGridServicesStartFunc;
    static constexpr const char* Name = "GridServicesStart";
};

} // namespace vendaro
