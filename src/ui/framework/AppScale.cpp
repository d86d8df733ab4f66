/*
 * Resizes windows, with their fonts, layouts and widget metrics, to one program-wide percentage.
 * InitializeWindowScale picks that percentage and installs an application event filter; when a
 * program window is shown, the filter runs the hooks around ApplyWindowScale and centres a window
 * that has no place yet. ChangeWindowScale takes the same path for windows already open. A marker
 * object in each window records the percentage its contents have now, and dynamic properties on
 * widgets and layouts keep the unscaled values, so repeated changes start from the design and not
 * from rounded results. The SetDesign functions write those properties directly.
 */
#include "ui/framework/AppScale.h"
#include "ui/framework/AppFormFit.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vendaro {

TFormHook OnBeforeFormScale;
TFormHook OnFormScaled;

namespace {

const QString ScaleValueName = QStringLiteral("SkalaOkien");

struct TScaleState {
    int Current = 100;
    // Set by InitializeWindowScale and ChangeWindowScale, so a later initialisation does not
    // overwrite a percentage chosen before it.
    bool Loaded = false;
    // While one window is being handled, show and hide events of all windows pass through the hook
    // unhandled.
    bool InShow = false;
    QObject* Hook = nullptr;
};

TScaleState& State()
{
    static TScaleState state;
    return state;
}

// Per window: the scale its layout has now, whether the show hook handled it
// since it was last hidden, and a guard against re-entry while it is scaled.
class TAppScaleMarker : public QObject {
public:
    // The window owns the marker as a child, so it needs no clean-up. It is found by object name
    // and then cast, which reserves the name for this class.
    explicit TAppScaleMarker(QWidget* form) : QObject(form) { setObjectName(QStringLiteral("AppScaleMarker")); }
    int Percent = 100;
    bool Shown = false;
    bool Scaling = false;
};

TAppScaleMarker* FindMarker(const QWidget* form)
{
    if (!form)
        return nullptr;
    // Only direct children are searched, so the marker of an embedded form is not mistaken for
    // that of the outer window.
    for (QObject* child : form->children())
        if (child->objectName() == QLatin1String("AppScaleMarker"))
            return static_cast<TAppScaleMarker*>(child);
    return nullptr;
}

TAppScaleMarker* EnsureMarker(QWidget* form)
{
    TAppScaleMarker* marker = FindMarker(form);
    return marker ? marker : new TAppScaleMarker(form);
}

// The nearest widget (itself or an ancestor) that carries a scale marker.
const QWidget* ScaledOwner(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (FindMarker(w))
            return w;
    return nullptr;
}

// --- design values -------------------------------------------------------
// A metric keeps its design value (at 100 %) and the value last applied.
// When the widget's value is no longer the applied one, code has changed it
// and the current value, taken at the old scale, becomes the design value.

QByteArray DesignKey(const char* metric) { return QByteArray("_appDesign_") + metric; }
QByteArray AppliedKey(const char* metric) { return QByteArray("_appApplied_") + metric; }

std::optional<int> ScaledMetric(QObject* object, const char* metric, int current, int unset, int oldPercent,
                                int newPercent)
{
    const QVariant design = object->property(DesignKey(metric));
    const QVariant applied = object->property(AppliedKey(metric));
    int designValue = 0;
    // With 8 applied as 10 at 125 %, a current value of 10 is recognised and 150 % gives 12 from
    // the design value 8. If code has set 20 instead, the design value becomes 16 and 150 % gives
    // 24.
    if (design.isValid() && applied.isValid() && applied.toInt() == current) {
        designValue = design.toInt();
    } else {
        // The unset value means the widget has no such metric, for example no maximum width. The
        // empty result tells the caller to leave it alone.
        if (current == unset)
            return std::nullopt;
        designValue = MulDivRound(current, 100, oldPercent);
    }
    const int value = ScaleRounded(designValue, newPercent);
    object->setProperty(DesignKey(metric), designValue);
    object->setProperty(AppliedKey(metric), value);
    return value;
}

void SetDesignMetric(QObject* object, const char* metric, int designValue, int appliedValue)
{
    // Both values are written together: ScaledMetric trusts the design value only while the
    // applied one matches the widget.
    object->setProperty(DesignKey(metric), designValue);
    object->setProperty(AppliedKey(metric), appliedValue);
}

// `sizeBefore` is the widget's point size before its window began scaling, or
// 0 when unknown. A font set only for its style (bold, underline) keeps taking
// its size from the parent: when the parent's scaled font has already changed
// that size, it is scaled and must not be scaled once more.
void ScaleFont(QWidget* widget, bool explicitFont, int oldPercent, int newPercent, double sizeBefore)
{
    if (!explicitFont)
        return;
    const QFont current = widget->font();
    const double size = current.pointSizeF();
    // Qt reports no point size for a font set in pixels, and such a font is left as it is.
    if (size <= 0)
        return;
    // If the parent went from 10 to 12.5 points at 125 % and took a bold child along, only design
    // 10 and applied 12.5 are recorded; the child's font is not set.
    if (sizeBefore > 0 && std::abs(size - sizeBefore) >= 0.01) {
        widget->setProperty(DesignKey("font"), size * 100.0 / newPercent);
        widget->setProperty(AppliedKey("font"), size);
        return;
    }
    const QVariant design = widget->property(DesignKey("font"));
    const QVariant applied = widget->property(AppliedKey("font"));
    double designSize = 0;
    // Point sizes are floating-point numbers, so they are compared with a small tolerance and not
    // for equality.
    if (design.isValid() && applied.isValid() && std::abs(applied.toDouble() - size) < 0.01)
        designSize = design.toDouble();
    else
        designSize = size * 100.0 / oldPercent;
    const double newSize = designSize * newPercent / 100.0;
    widget->setProperty(DesignKey("font"), designSize);
    widget->setProperty(AppliedKey("font"), newSize);
    if (std::abs(newSize - size) < 0.01)
        return;
    QFont font = current;
    font.setPointSizeF(newSize);
    // The mask tells Qt which attributes are the widget's own. A widget without its own font gets
    // only the size fixed, so family and style still follow its parent or the application.
    font.setResolveMask(widget->testAttribute(Qt::WA_SetFont) ? current.resolveMask() | QFont::SizeResolved
                                                                : uint(QFont::SizeResolved));
    widget->setFont(font);
}

void ScaleLayout(QLayout* layout, int oldPercent, int newPercent)
{
    const QMargins m = layout->contentsMargins();
    const auto left = ScaledMetric(layout, "ml", m.left(), -1, oldPercent, newPercent);
    const auto top = ScaledMetric(layout, "mt", m.top(), -1, oldPercent, newPercent);
    const auto right = ScaledMetric(layout, "mr", m.right(), -1, oldPercent, newPercent);
    const auto bottom = ScaledMetric(layout, "mb", m.bottom(), -1, oldPercent, newPercent);
    const QMargins scaled(left.value_or(m.left()), top.value_or(m.top()), right.value_or(m.right()),
                          bottom.value_or(m.bottom()));
    if (scaled != m)
        layout->setContentsMargins(scaled);
    // Form and grid layouts have separate horizontal and vertical spacings; other layouts are
    // handled through their single spacing value.
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        if (const auto h = ScaledMetric(layout, "hs", form->horizontalSpacing(), -1, oldPercent, newPercent))
            form->setHorizontalSpacing(*h);
        if (const auto v = ScaledMetric(layout, "vs", form->verticalSpacing(), -1, oldPercent, newPercent))
            form->setVerticalSpacing(*v);
    } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        if (const auto h = ScaledMetric(layout, "hs", grid->horizontalSpacing(), -1, oldPercent, newPercent))
            grid->setHorizontalSpacing(*h);
        if (const auto v = ScaledMetric(layout, "vs", grid->verticalSpacing(), -1, oldPercent, newPercent))
            grid->setVerticalSpacing(*v);
    } else if (const auto s = ScaledMetric(layout, "sp", layout->spacing(), -1, oldPercent, newPercent)) {
        layout->setSpacing(*s);
    }
}

void ScaleWidget(QWidget* widget, bool isForm, int oldPercent, int newPercent, double sizeBefore = 0)
{
    // The form's font is scaled even if never set explicitly, and children without a font of their
    // own inherit the new size. Only children with one are scaled themselves.
    ScaleFont(widget, isForm || widget->testAttribute(Qt::WA_SetFont), oldPercent, newPercent, sizeBefore);
    const QSize min = widget->minimumSize();
    const QSize max = widget->maximumSize();
    const auto minW = ScaledMetric(widget, "minW", min.width(), 0, oldPercent, newPercent);
    const auto minH = ScaledMetric(widget, "minH", min.height(), 0, oldPercent, newPercent);
    const auto maxW = ScaledMetric(widget, "maxW", max.width(), QWIDGETSIZE_MAX, oldPercent, newPercent);
    const auto maxH = ScaledMetric(widget, "maxH", max.height(), QWIDGETSIZE_MAX, oldPercent, newPercent);
    // Size limits are applied to embedded widgets only; ApplyWindowScale resizes a top-level
    // window itself.
    if (!widget->isWindow()) {
        const QSize newMin(minW.value_or(min.width()), minH.value_or(min.height()));
        const QSize newMax(maxW.value_or(max.width()), maxH.value_or(max.height()));
        if (newMin != min)
            widget->setMinimumSize(newMin);
        if (newMax != max)
            widget->setMaximumSize(newMax);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const QSize icon = button->iconSize();
        // The width alone is scaled and used for both sides, so icon sizes come out square.
        if (const auto size = ScaledMetric(button, "icon", icon.width(), 0, oldPercent, newPercent))
            button->setIconSize(QSize(*size, *size));
    }
    if (auto* table = qobject_cast<QTableView*>(widget)) {
        QHeaderView* rows = table->verticalHeader();
        if (const auto h = ScaledMetric(rows, "row", rows->defaultSectionSize(), 0, oldPercent, newPercent))
            rows->setDefaultSectionSize(*h);
    }
    if (QLayout* layout = widget->layout()) {
        ScaleLayout(layout, oldPercent, newPercent);
        // Nested layouts are children of the outer layout, while the layout of a child widget
        // belongs to that widget. Each is therefore scaled with its own widget and not twice.
        for (QLayout* inner : layout->findChildren<QLayout*>())
            ScaleLayout(inner, oldPercent, newPercent);
    }
}

// Clears the re-entry guard whatever happens. Painting needs no bracket: the
// toolkit paints from the event loop, never while the window is rescaled.
struct TScalingBracket {
    explicit TScalingBracket(TAppScaleMarker* marker) : Marker(marker) { Marker->Scaling = true; }
    ~TScalingBracket()
    {
        if (Marker)
            Marker->Scaling = false;
    }
    // A guarded pointer, because the marker dies with its window and the destructor must not write
    // to it then.
    QPointer<TAppScaleMarker> Marker;
};

QString EnvTestMonitor()
{
    // The variable is read once, at the first call; later changes to it have no effect in the
    // running process.
    static const QString name = qEnvironmentVariable("HALVO_TEST_MONITOR").trimmed();
    return name;
}

QScreen* FindScreenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name().compare(name, Qt::CaseInsensitive) == 0)
            return screen;
    return nullptr;
}

int DefaultScaleOfPrimary()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 100;
    const double ratio = screen->devicePixelRatio();
    // Qt gives the geometry in device-independent units. A 1920 x 1080 screen with ratio 2 becomes
    // 3840 x 2160 pixels at 192 dpi, which DefaultWindowScale reduces to 1920 x 1080 again and
    // answers with 125.
    const QSize pixels(qRound(screen->geometry().width() * ratio), qRound(screen->geometry().height() * ratio));
    return DefaultWindowScale(pixels, qRound(96 * ratio));
}

class TAppScaleHook : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // Spontaneous events come from the window system, for instance when a minimised window is
        // restored; only shows and hides made by the program count.
        if ((type != QEvent::Show && type != QEvent::Hide) || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto* form = static_cast<QWidget*>(watched);
        if (State().InShow || !form->isWindow())
            return false;
        if (type == QEvent::Hide) {
            // Clearing the flag makes the next show run all steps again, so a window hidden during
            // a scale change catches up.
            if (TAppScaleMarker* marker = FindMarker(form))
                marker->Shown = false;
            return false;
        }
        if (!IsScalableForm(form))
            return false;
        if (TAppScaleMarker* marker = FindMarker(form); marker && marker->Shown)
            return false;
        // A hook may delete the window; the remaining steps are then skipped and the marker is not
        // touched.
        QPointer<QWidget> guard(form);
        State().InShow = true;
        // Asked before the steps below, since they move and resize the window themselves.
        const bool placed = IsWindowPlaced(form);
        // Each step has its own try block, so an exception in one neither cancels the later ones
        // nor leaves InShow set.
        const auto run = [&](const std::function<void()>& step) {
            try {
                if (guard)
                    step();
            } catch (...) {
                // A failing service must not keep a window from showing.
            }
        };
        // Moving comes first, so that scaling and centring work with the screen the window ends up
        // on.
        run([&] { MoveToTestMonitor(form); });
        run([&] {
            if (const TFormHook hook = OnBeforeFormScale)
                hook(form);
        });
        run([&] { ApplyWindowScale(form); });
        run([&] {
            if (const TFormHook hook = OnFormScaled)
                hook(form);
        });
        if (!placed)
            run([&] { CenterNewWindow(form); });
        State().InShow = false;
        if (guard)
            EnsureMarker(form)->Shown = true;
        return false;
    }
};

} // namespace

TAppScaleNotifier* WindowScaleNotifier()
{
    static TAppScaleNotifier* notifier = new TAppScaleNotifier;
    return notifier;
}

int DefaultWindowScale(const QSize& pixels, int ppi)
{
    const int dpi = ppi < 1 ? 96 : ppi;
    const int width = MulDivRound(pixels.width(), 96, dpi);
    const int height = MulDivRound(pixels.height(), 96, dpi);
    // Both sides must reach a limit: 2560 x 1440 at 96 dpi gives 150, but 2560 x 1080 gives 125
    // because of its height. At 120 dpi, 2560 x 1440 counts as 2048 x 1152 and also gives 125.
    if (width >= 2400 && height >= 1350)
        return 150;
    if (width < 1800 || height < 1050)
        return 100;
    return 125;
}

int ReadStoredWindowScale(bool* stored)
{
    const bool exists = TAppFormState::ValueExists(QString(), ScaleValueName);
    if (stored)
        *stored = exists;
    // A stored percentage outside the known list is read as 100. The flag lets the caller tell a
    // stored 100 from no entry at all.
    return exists ? NormalizeWindowScale(TAppFormState::ReadInteger(QString(), ScaleValueName, 100)) : 100;
}

void InitializeWindowScale()
{
    TScaleState& state = State();
    // Installing the filter needs the application object and is checked apart from loading, so a
    // later call can still install it after the percentage is known.
    if (!state.Hook && QCoreApplication::instance()) {
        state.Hook = new TAppScaleHook(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(state.Hook);
    }
    if (state.Loaded)
        return;
    state.Loaded = true;
    bool stored = false;
    const int value = ReadStoredWindowScale(&stored);
    state.Current = stored ? value : DefaultScaleOfPrimary();
}

int WindowScale() { return State().Current; }

void ChangeWindowScale(int percent, bool store)
{
    TScaleState& state = State();
    state.Loaded = true;
    state.Current = NormalizeWindowScale(percent);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QWidget* form = *it;
        // A window without a marker has not been scaled yet and gets the new percentage when it is
        // shown.
        if (!FindMarker(form) || IsWindowScaleExcluded(form))
            continue;
        ApplyWindowScale(form);
        // A hidden window is rescaled here, but its hook waits for the next show, where the event
        // filter calls it.
        if (const TFormHook hook = OnFormScaled; hook && form->isVisible())
            hook(form);
    }
    if (store) {
        TAppFormState::WriteInteger(QString(), ScaleValueName, state.Current);
        if (const auto hook = Provider<WindowScaleStoreProvider>())
            hook(state.Current);
    }
    // Sent last, when the marked windows already have the new scale, and also when the percentage
    // stayed the same.
    emit WindowScaleNotifier()->ScaleChanged();
}

void ApplyWindowScale(QWidget* form)
{
    if (!form)
        return;
    TAppScaleMarker* marker = EnsureMarker(form);
    const int target = WindowScale();
    // Besides saving work, this stops re-entry: resizing and font changes below can lead back here
    // while the window is half scaled.
    if (marker->Percent == target || marker->Scaling)
        return;
    const int from = marker->Percent;
    const bool visibleNormal = form->isWindow() && form->isVisible() && form->windowState() == Qt::WindowNoState;
    // Taken before the resize, so that a visible window grows or shrinks around its middle and not
    // from its top left corner.
    const QPoint center = CenterOf(form->geometry());
    {
        TScalingBracket bracket(marker);
        const QList<QWidget*> children = form->findChildren<QWidget*>();
        QList<double> sizesBefore;
        sizesBefore.reserve(children.size());
        // The sizes must be read before the form is scaled, because its new font spreads to the
        // children at once. ScaleFont compares against them to find inherited changes.
        for (QWidget* child : children)
            sizesBefore.append(child->font().pointSizeF());
        ScaleWidget(form, true, from, target);
        for (qsizetype i = 0; i < children.size(); ++i) {
            QWidget* child = children[i];
            const QWidget* owner = ScaledOwner(child->parentWidget());
            // Widgets inside an embedded form may have another scale than the outer window. With
            // the form at 100 and the window at 125, a change to 150 scales them from 100 and the
            // rest from 125.
            const int childFrom = owner ? FindMarker(owner)->Percent : from;
            ScaleWidget(child, false, childFrom, target, sizesBefore[i]);
        }
        // The inner markers change only after the loop, which still reads their old percentages.
        for (QObject* inner : form->findChildren<QObject*>(QStringLiteral("AppScaleMarker")))
            static_cast<TAppScaleMarker*>(inner)->Percent = target;
        if (form->isWindow()) {
            const QSize size = form->size();
            // From 100 to 125 a window of 800 x 600 becomes 1000 x 750.
            form->resize(MulDivRound(size.width(), target, from), MulDivRound(size.height(), target, from));
        }
    }
    marker->Percent = target;
    // The new size is fitted into the usable screen area around the old centre. Hidden, minimised
    // and maximised windows are not repositioned.
    if (visibleNormal)
        form->setGeometry(CenteredIn(center, form->size(), ClientAreaFor(WorkAreaOf(form), FrameMarginsOf(form))));
}

int FormScalePercent(const QWidget* widget)
{
    if (!widget)
        return 100;
    const QWidget* owner = ScaledOwner(widget);
    // A widget in no marked window still has its design metrics, hence 100; this is the usual case
    // while a window is being built.
    return owner ? FindMarker(owner)->Percent : 100;
}

QString WindowScaleText(int percent) { return QString::number(percent) + u'%'; }

void FillWindowScaleItems(QStringList& items)
{
    items.clear();
    for (const int scale : WindowScales)
        items.append(WindowScaleText(scale));
}

int WindowScaleIndex(int percent)
{
    const auto it = std::find(WindowScales.begin(), WindowScales.end(), percent);
    return it == WindowScales.end() ? -1 : int(it - WindowScales.begin());
}

bool IsKnownWindowScale(int percent) { return WindowScaleIndex(percent) >= 0; }

int NormalizeWindowScale(int percent) { return IsKnownWindowScale(percent) ? percent : 100; }

void SetWindowScaleExcluded(QWidget* owner, bool exclude)
{
    if (!owner)
        return;
    // The exclusion is a named child object: it disappears with its owner, and repeated calls add
    // no second one.
    QObject* existing = nullptr;
    for (QObject* child : owner->children())
        if (child->objectName() == QLatin1String("AppScaleExcludeMarker"))
            existing = child;
    if (exclude && !existing) {
        auto* marker = new QObject(owner);
        marker->setObjectName(QStringLiteral("AppScaleExcludeMarker"));
    } else if (!exclude && existing) {
        delete existing;
    }
}

bool IsWindowScaleExcluded(const QWidget* form)
{
    if (!form)
        return false;
    for (const QObject* child : form->children())
        if (child->objectName() == QLatin1String("AppScaleExcludeMarker"))
            return true;
    return false;
}

bool IsWindowScaleHookInstalled() { return State().Hook != nullptr; }

bool IsScalableForm(const QWidget* widget)
{
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    // Popups, tool windows, tooltips and splash screens have other window types and are not
    // scaled.
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    // The toolkit's own stock windows (file and print dialogs, message boxes)
    // keep their own metrics; the program's windows are its own classes.
    const char* name = widget->metaObject()->className();
    // The class name comes from the meta-object, so a program window derived from QDialog but
    // declared without Q_OBJECT reports QDialog and is left out.
    return name[0] != 'Q';
}

QString TestMonitorName() { return EnvTestMonitor(); }

bool MoveToTestMonitor(QWidget* window)
{
    const QString name = TestMonitorName();
    if (name.isEmpty() || !window || !window->isWindow())
        return false;
    if (window->isVisible() && window->isMaximized())
        return false;
    QScreen* target = FindScreenNamed(name);
    QScreen* current = ScreenOf(window);
    if (!target || !current || target == current)
        return false;
    const QRect src = current->availableGeometry();
    const QRect dst = target->availableGeometry();
    const QRect rect = window->geometry();
    const QPoint c = CenterOf(rect);
    // The centre keeps its relative place. On a 1920 wide screen at 0, centre 960 maps to 960 *
    // 1280 / 1920 + 1920 = 2560, the middle of a 1280 wide screen starting at 1920. An empty
    // source area falls back to the target's centre.
    const int x = src.width() > 0 ? (c.x() - src.left()) * dst.width() / src.width() + dst.left() : dst.center().x();
    const int y = src.height() > 0 ? (c.y() - src.top()) * dst.height() / src.height() + dst.top() : dst.center().y();
    window->move(CenteredIn(QPoint(x, y), rect.size(), dst).topLeft());
    return true;
}

void SetDesignFixedWidth(QWidget* widget, int width)
{
    // The width is given for 100 %: 200 in a window at 125 % is set as 250, and a later change to
    // 150 % gives 300. Before the window is scaled it is set unchanged and grows with the first
    // show.
    const int value = ScaleRounded(width, FormScalePercent(widget));
    widget->setFixedWidth(value);
    // A fixed width is an equal minimum and maximum, so both are recorded; with only one, the next
    // scaling could derive the other from the rounded value.
    SetDesignMetric(widget, "minW", width, value);
    SetDesignMetric(widget, "maxW", width, value);
}

void SetDesignFixedHeight(QWidget* widget, int height)
{
    const int value = ScaleRounded(height, FormScalePercent(widget));
    widget->setFixedHeight(value);
    SetDesignMetric(widget, "minH", height, value);
    SetDesignMetric(widget, "maxH", height, value);
}

void SetDesignFixedSize(QWidget* widget, int width, int height)
{
    SetDesignFixedWidth(widget, width);
    SetDesignFixedHeight(widget, height);
}

void SetDesignMinimumWidth(QWidget* widget, int width)
{
    const int value = ScaleRounded(width, FormScalePercent(widget));
    widget->setMinimumWidth(value);
    SetDesignMetric(widget, "minW", width, value);
}

void SetDesignMinimumHeight(QWidget* widget, int height)
{
    const int value = ScaleRounded(height, FormScalePercent(widget));
    widget->setMinimumHeight(value);
    SetDesignMetric(widget, "minH", height, value);
}

void SetDesignMaximumHeight(QWidget* widget, int height)
{
    // QWIDGETSIZE_MAX means no limit and must not be multiplied.
    const int value = height >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : ScaleRounded(height, FormScalePercent(widget));
    widget->setMaximumHeight(value);
    if (height >= QWIDGETSIZE_MAX) {
        // An invalid value removes a dynamic property. Without the old records, ScaledMetric sees
        // the maximum as unset and leaves it unlimited.
        widget->setProperty(DesignKey("maxH"), QVariant());
        widget->setProperty(AppliedKey("maxH"), QVariant());
    } else {
        SetDesignMetric(widget, "maxH", height, value);
    }
}

void SetDesignIconSize(QAbstractButton* button, int size)
{
    const int value = ScaleRounded(size, FormScalePercent(button));
    button->setIconSize(QSize(value, value));
    SetDesignMetric(button, "icon", size, value);
}

void SetDesignFontSize(QWidget* widget, double points)
{
    // Points are not rounded: 10 at 125 % is set as 12.5.
    const double value = points * FormScalePercent(widget) / 100.0;
    QFont font = widget->font();
    font.setPointSizeF(value);
    // Setting the font marks it as the widget's own, so ScaleFont will handle this widget from now
    // on.
    widget->setFont(font);
    widget->setProperty(DesignKey("font"), points);
    widget->setProperty(AppliedKey("font"), value);
}

double DesignFontSize(const QWidget* widget)
{
    const QVariant design = widget->property(DesignKey("font"));
    if (design.isValid())
        return design.toDouble();
    // Without a record the size is calculated back from the current scale: 12.5 points at 125 %
    // give 10.
    return widget->font().pointSizeF() * 100.0 / FormScalePercent(widget);
}

int DesignIconWidth(const QAbstractButton* button)
{
    const QVariant design = button->property(DesignKey("icon"));
    if (design.isValid())
        return design.toInt();
    // The same way back for icons: a width of 20 at 125 % gives 16.
    return MulDivRound(button->iconSize().width(), 100, FormScalePercent(button));
}

} // namespace vendaro
