#pragma once
// The window scale: every window of the program can be shown at 100 %, 125 %
// or 150 %. The scale is one value for the whole program, chosen from the
// primary monitor the first time, remembered per user ("SkalaOkien") and
// changeable at any time; a change applies at once to all open windows.
//
// Windows are designed at 100 %: sizes given through the SetDesign... helpers
// (and fonts, fixed sizes, icon sizes and layout spacing found on a window the
// first time it is scaled) are remembered as design values and shown as
// design value x scale / 100, so scaling back and forth never drifts.
#include "core/Providers.h"
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QAbstractButton;
class QWidget;

namespace vendaro {

// The supported scales in the order that scale choices show them.
inline constexpr std::array<int, 3> WindowScales{100, 125, 150};

// Installs the show hook once and takes the stored or default scale once.
void InitializeWindowScale();
int WindowScale();
// Sets the scale and rescales open windows; with store also remembers it.
void ChangeWindowScale(int percent, bool store);
// Brings one window (and everything in it) to the current scale.
void ApplyWindowScale(QWidget* form);
// The scale the widget's window has now; 100 for a window never scaled.
int FormScalePercent(const QWidget* widget);

QString WindowScaleText(int percent);   // "125%"
void FillWindowScaleItems(QStringList& items);
int WindowScaleIndex(int percent);      // -1 when unknown
bool IsKnownWindowScale(int percent);
int NormalizeWindowScale(int percent);  // unknown scales give 100
// The scale for a monitor of `pixels` physical pixels at `ppi` pixels per inch.
int DefaultWindowScale(const QSize& pixels, int ppi);
// The stored scale; 100 and `stored` false when none is stored.
int ReadStoredWindowScale(bool* stored = nullptr);

// A window that keeps its size when the scale changes while it is open.
void SetWindowScaleExcluded(QWidget* owner, bool exclude);
bool IsWindowScaleExcluded(const QWidget* form);

bool IsWindowScaleHookInstalled();
// A top-level window of the program (not a popup, tooltip or one of the
// toolkit's own stock dialogs).
bool IsScalableForm(const QWidget* widget);

// When HALVO_TEST_MONITOR names a monitor, windows are placed on it.
QString TestMonitorName();
bool MoveToTestMonitor(QWidget* window);

// Single-slot hooks. A unit that attaches where another already did keeps the
// previous value and calls it first.
using TFormHook = std::function<void(QWidget*)>;
extern TFormHook OnBeforeFormScale;  // a window about to be scaled when first shown
extern TFormHook OnFormScaled;       // a window scaled when shown, or rescaled while visible
using TWindowScaleStoreFunc = std::function<void(int)>;
struct WindowScaleStoreProvider {
    using Type = TWindowScaleStoreFunc;
    static constexpr const char* Name = "WindowScaleStore";
};

// Told after every scale change.
class TAppScaleNotifier : public QObject {
    Q_OBJECT
signals:
    void ScaleChanged();
};
TAppScaleNotifier* WindowScaleNotifier();

template <typename T>
void AddWindowScaleListener(T* receiver, void (T::*slot)())
{
    QObject::connect(WindowScaleNotifier(), &TAppScaleNotifier::ScaleChanged, receiver, slot, Qt::UniqueConnection);
}
template <typename T>
void RemoveWindowScaleListener(T* receiver, void (T::*slot)())
{
    QObject::disconnect(WindowScaleNotifier(), &TAppScaleNotifier::ScaleChanged, receiver, slot);
}

// Design sizes (at 100 %) that follow the scale of the widget's window.
void SetDesignFixedWidth(QWidget* widget, int width);
void SetDesignFixedHeight(QWidget* widget, int height);
void SetDesignFixedSize(QWidget* widget, int width, int height);
void SetDesignMinimumWidth(QWidget* widget, int width);
void SetDesignMinimumHeight(QWidget* widget, int height);
void SetDesignMaximumHeight(QWidget* widget, int height);
void SetDesignIconSize(QAbstractButton* button, int size);
void SetDesignFontSize(QWidget* widget, double points);
// The design (100 %) value of a widget's font size and icon width.
double DesignFontSize(const QWidget* widget);
int DesignIconWidth(const QAbstractButton* button);

} // namespace vendaro
