/*
 * Puts a window back where it stood once it has been scaled, and records its state when it is
 * hidden. Initialize chains RestoreWindowState onto OnFormScaled and installs an application-wide
 * event filter that calls SaveWindowState. The two meet in a marker object owned by the window:
 * restoring sets its flag, and saving does nothing until the flag is set, so a window that skipped
 * the restore step cannot overwrite stored values. Placement and splitter sizes share one key;
 * splitter sizes are kept at 100 % scale.
 */
#include "ui/framework/AppWindowState.h"
#include "ui/framework/AppFormFit.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QWidget>

#include <algorithm>

namespace vendaro {

namespace {

std::function<bool()>& CtrlShiftProbe()
{
    static std::function<bool()> probe;
    return probe;
}

// A child of the window, so it goes away with it and a new window of the same class is restored
// afresh.
class TAppWindowStateMarker : public QObject {
public:
    explicit TAppWindowStateMarker(QWidget* form) : QObject(form)
    {
        setObjectName(QStringLiteral("AppWindowStateMarker"));
    }
    bool Restored = false;
};

// The cast relies on the object name: no other direct child of a window may carry it.
TAppWindowStateMarker* FindStateMarker(const QWidget* form)
{
    // The marker class has no meta-object of its own: it is found by name.
    QObject* marker =
        form ? form->findChild<QObject*>(QStringLiteral("AppWindowStateMarker"), Qt::FindDirectChildrenOnly) : nullptr;
    return static_cast<TAppWindowStateMarker*>(marker);
}

TAppWindowStateMarker* EnsureStateMarker(QWidget* form)
{
    TAppWindowStateMarker* marker = FindStateMarker(form);
    return marker ? marker : new TAppWindowStateMarker(form);
}

// The pane a splitter handle sizes and its counterpart: the pane before the
// handle, unless it is the one that takes the free room.
struct TSplitterPane {
    QSplitter* Splitter = nullptr;
    int Sized = -1;
    int Other = -1;
};

// The position in this list becomes the number in the stored name, so saving and restoring must
// walk the splitters in the same order. A splitter with three panes gives two entries.
QList<TSplitterPane> SplitterPanes(QWidget* form)
{
    QList<TSplitterPane> panes;
    for (QSplitter* splitter : form->findChildren<QSplitter*>()) {
        // findChildren also reaches into child windows, whose splitters belong to their own state.
        if (splitter->window() != form)
            continue;
        const bool horizontal = splitter->orientation() == Qt::Horizontal;
        // Handle n lies between panes n - 1 and n; handle 0 is the hidden one that QSplitter keeps
        // before the first pane.
        for (int handle = 1; handle < splitter->count(); ++handle) {
            TSplitterPane pane;
            pane.Splitter = splitter;
            const auto stretch = [&](int index) {
                const QSizePolicy policy = splitter->widget(index)->sizePolicy();
                return horizontal ? policy.horizontalStretch() : policy.verticalStretch();
            };
            // With stretches 1 and 0 the pane after the handle is remembered, because the one
            // before it absorbs changes of the window's size. In the other cases it is the pane
            // before the handle.
            const bool nearFills = stretch(handle - 1) > 0 && stretch(handle) == 0;
            pane.Sized = nearFills ? handle : handle - 1;
            pane.Other = nearFills ? handle - 1 : handle;
            panes.append(pane);
        }
    }
    return panes;
}

void SaveSplitters(QWidget* form, const QString& key)
{
    // At least 1, because the scale is the divisor when sizes are converted to 100 %.
    const int scale = std::max(1, FormScalePercent(form));
    const QList<TSplitterPane> panes = SplitterPanes(form);
    for (int n = 0; n < panes.size(); ++n) {
        const TSplitterPane& pane = panes[n];
        // A pane of 300 at 150 % is stored as 200 and comes back as 250 at 125 %. A collapsed pane
        // is stored as 0, which the restore skips.
        const int size = pane.Splitter->sizes().value(pane.Sized);
        TAppFormState::WriteInteger(key, QStringLiteral("Rozdzielacz%1").arg(n + 1),
                                    size < 1 ? 0 : MulDivRound(size, 100, scale));
    }
}

void RestoreSplitters(QWidget* form, const QString& key)
{
    const int scale = std::max(1, FormScalePercent(form));
    const QList<TSplitterPane> panes = SplitterPanes(form);
    for (int n = 0; n < panes.size(); ++n) {
        const TSplitterPane& pane = panes[n];
        const int stored = TAppFormState::ReadInteger(key, QStringLiteral("Rozdzielacz%1").arg(n + 1), 0);
        if (stored <= 0)
            continue;
        const bool horizontal = pane.Splitter->orientation() == Qt::Horizontal;
        QWidget* other = pane.Splitter->widget(pane.Other);
        const int otherMinimum = horizontal ? other->minimumSizeHint().width() : other->minimumSizeHint().height();
        // Leaves the other pane its minimum plus a scaled reserve of 60. With a width of 800, a
        // minimum of 200 and 150 % the room is 800 - 200 - 90 = 510, so a stored 400, scaled to
        // 600, is cut to 510.
        const int room = (horizontal ? form->width() : form->height()) - otherMinimum - ScaleRounded(60, scale);
        const int size = std::min(ScaleRounded(stored, scale), room);
        if (size <= 0)
            continue;
        QList<int> sizes = pane.Splitter->sizes();
        const int total = sizes[pane.Sized] + sizes[pane.Other];
        sizes[pane.Sized] = size;
        // The counterpart pays for the change, so the sum of the two stays the same while it can
        // and the other panes keep their sizes.
        sizes[pane.Other] = std::max(0, total - size);
        pane.Splitter->setSizes(sizes);
    }
}

// True means a stored placement was found, even where the branches for maximised and minimised
// windows leave the geometry alone.
bool ApplyStoredPlacement(QWidget* form, const QString& key)
{
    QRect rect;
    bool maximized = false;
    if (!TAppFormState::LoadPlacement(form, key, rect, maximized))
        return false;
    // Makes CenterNewWindow, which runs after the restore, keep this place.
    MarkWindowPlaced(form);
    if (form->isMaximized()) {
        if (!maximized)
            QMetaObject::invokeMethod(form, [form, rect] {
                form->showNormal();
                form->setGeometry(rect);
            }, Qt::QueuedConnection);
        return true;
    }
    if (form->isMinimized())
        return true;
    // Without a main layout the empty QSize is -1 by -1, so the stored size passes the lower limit
    // unchanged.
    const QSize minimum = FindMainLayout(form) ? MinWindowSizeOf(form) : QSize();
    // The monitor is chosen by the centre of the stored rectangle; when that point is on no
    // monitor now, the window's present monitor is used.
    QScreen* screen = ScreenAtPoint(CenterOf(rect));
    const QRect work = ClientAreaFor(screen ? screen->availableGeometry() : WorkAreaOf(form), FrameMarginsOf(form));
    // The work area is applied last and so wins over the minimum size on a small screen.
    const int width = std::min(std::max(minimum.width(), rect.width()), work.width());
    // A window with a main layout but no elastic content keeps its fitted height: a stored one
    // would only add or cut empty room.
    const int height = !FindMainLayout(form) || HasElasticContent(form)
                           ? std::min(std::max(minimum.height(), rect.height()), work.height())
                           : form->height();
    form->setGeometry(CenteredIn(CenterOf(rect), QSize(width, height), work));
    if (maximized)
        TAppFormState::PostMaximize(form);
    return true;
}

// Saves a window's state when it is hidden by the program or the user.
class TAppWindowStateHook : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A spontaneous hide comes from the window system, for example on minimising, and is not a
        // close.
        if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            try {
                SaveWindowState(static_cast<QWidget*>(watched));
            } catch (...) {
                // Closing a window never fails because of its remembered state.
            }
        }
        // The filter just watches; the event goes on to its receiver.
        return false;
    }
};

bool gInitialized = false;

} // namespace

void TAppWindowState::Initialize()
{
    // Without an application object the flag stays unset, so a later call can still do the work.
    if (gInitialized || !QCoreApplication::instance())
        return;
    gInitialized = true;
    // The earlier hook is kept and runs first, so its work on the window is done before the stored
    // geometry is applied.
    const TFormHook previous = OnFormScaled;
    OnFormScaled = [previous](QWidget* form) {
        if (previous)
            previous(form);
        RestoreWindowState(form);
    };
    QCoreApplication::instance()->installEventFilter(new TAppWindowStateHook(QCoreApplication::instance()));
}

QString WindowStateKey(const QWidget* form)
{
    // Cuts just the last suffix: "shop.pos.exe" gives "shop.pos".
    QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (program.isEmpty())
        program = QStringLiteral("vendaro");
    // "vendaro::TOrders" gives "TOrders". Windows of one class share a key, and a class without
    // Q_OBJECT reports its base's name, so it shares the base's key.
    QString className = QString::fromLatin1(form->metaObject()->className());
    const int colon = className.lastIndexOf(u':');
    if (colon >= 0)
        className = className.mid(colon + 1);
    return QStringLiteral("Okna\\") + program + u'\\' + className;
}

bool CanRememberWindow(const QWidget* form)
{
    return form && form->isWindow() && IsScalableForm(form) && !IsAppDialog(form) && IsSizeableForm(form);
}

bool CtrlShiftHeld()
{
    if (const auto probe = CtrlShiftProbe())
        return probe();
    // Asks for the present state of the keys instead of the one known from the last input event.
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    return held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::ShiftModifier);
}

void SetCtrlShiftProbe(std::function<bool()> probe) { CtrlShiftProbe() = std::move(probe); }

bool RestoreWindowState(QWidget* form)
{
    if (!CanRememberWindow(form))
        return false;
    TAppWindowStateMarker* marker = EnsureStateMarker(form);
    if (marker->Restored)
        return false;
    // Set before the Ctrl+Shift check: a window whose restore was skipped must still be saved when
    // it is hidden.
    marker->Restored = true;
    if (CtrlShiftHeld())
        return false;
    const QString key = WindowStateKey(form);
    bool applied = false;
    // A failure while placing the window must not keep the splitters from being restored.
    try {
        applied = ApplyStoredPlacement(form, key);
    } catch (...) {
        applied = false;
    }
    // After the placement, because the room for each pane is worked out from the window's size.
    RestoreSplitters(form, key);
    return applied;
}

void SaveWindowState(QWidget* form)
{
    // A minimised window keeps the values stored earlier.
    if (!form || !form->isWindow() || form->isMinimized())
        return;
    TAppWindowStateMarker* marker = FindStateMarker(form);
    if (!marker || !marker->Restored)
        return;
    const QString key = WindowStateKey(form);
    TAppFormState::SavePlacement(form, key);
    SaveSplitters(form, key);
}

} // namespace vendaro
