/*
 * Adds up counts reported under text keys and draws the total as a red disc on the main window's
 * icon. A change enters through SetSource, which stores it, redraws through UpdateOverlay and then
 * calls the listeners; Open runs the action registered for the first key that has both a count and
 * an action. Everything is kept in one static state without a lock, so the calls belong on the GUI
 * thread. An event filter on the window repeats the drawing when it is shown or gets a new native
 * handle.
 */
#include "ui/widgets/AppTaskbarBadge.h"

#include "base/Exceptions.h"
#include "core/Logger.h"
#include "core/db/DbParams.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace vendaro {

namespace {

// Kept apart from the counts, so an action can be registered before its key has a count and stays
// when the count drops to 0.
struct TSourceAction {
    QString Key;
    TAppTaskbarBadge::TProc Action;
};

struct TListener {
    int Id = 0;
    TAppTaskbarBadge::TProc Proc;
};

// Watches the taskbar window: a new native window (the desktop's entry
// recreated) gets the badge again.
class TBadgeWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

struct TBadgeState {
    QList<TAppTaskbarBadge::TSource> Sources;
    QList<TSourceAction> Actions;
    QList<TListener> Listeners;
    int LastListenerId = 0;
    QPointer<QWidget> Watched;
    TBadgeWatcher* Watcher = nullptr;
};

TBadgeState& State()
{
    static TBadgeState state;
    return state;
}

// Case of the letters A to Z ignored, nothing else.
bool SameKey(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    // For example 'a' (97) becomes 'A' (65), while 'ą' and 'Ą' stay different.
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

const char* const BaseIconProperty = "_appBadgeBaseIcon";

void NotifyListeners()
{
    // Runs over a copy, because a listener may add or remove listeners. One removed during the
    // round is still called in it. Catching inside the loop lets the rest run after one throws.
    const QList<TListener> listeners = State().Listeners;
    for (const TListener& listener : listeners) {
        try {
            if (listener.Proc)
                listener.Proc();
        } catch (const std::exception& e) {
            LogWarning(QStringLiteral("Informacja o nowych wiadomościach: ") + ExceptionText(e));
        }
    }
}

void WatchTaskbarWindow(QWidget* window)
{
    TBadgeState& state = State();
    if (!window || window == state.Watched)
        return;
    if (!state.Watcher)
        state.Watcher = new TBadgeWatcher;
    if (state.Watched)
        state.Watched->removeEventFilter(state.Watcher);
    state.Watched = window;
    window->installEventFilter(state.Watcher);
}

bool TBadgeWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // Queued, so that the icon is changed after the window has finished handling the event, not in
    // the middle of it.
    if (watched == State().Watched && (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show))
        QMetaObject::invokeMethod(qApp, [] { TAppTaskbarBadge::UpdateOverlay(); }, Qt::QueuedConnection);
    return false;
}

} // namespace

void TAppTaskbarBadge::SetSource(const QString& key, int count, const QString& hint)
{
    TBadgeState& state = State();
    const QString trimmed = TrimControl(key);
    const int effective = count > 0 ? count : 0;
    TSource* found = nullptr;
    for (TSource& source : state.Sources)
        if (SameKey(source.Key, trimmed))
            found = &source;
    // A new key with no count leaves no entry. Known keys stay in the list at 0, so the order of
    // first appearance decides which action Open runs and how HintText is joined.
    if (!found) {
        if (effective == 0)
            return;
        state.Sources.append(TSource{trimmed, 0, QString()});
        found = &state.Sources.last();
    } else if (found->Count == effective && found->Hint == hint) {
        return;
    }
    found->Count = effective;
    found->Hint = hint;
    UpdateOverlay();
    NotifyListeners();
}

void TAppTaskbarBadge::SetSourceAction(const QString& key, TProc action)
{
    TBadgeState& state = State();
    const QString trimmed = TrimControl(key);
    for (qsizetype i = 0; i < state.Actions.size(); ++i) {
        if (!SameKey(state.Actions[i].Key, trimmed))
            continue;
        if (action)
            state.Actions[i].Action = std::move(action);
        else
            state.Actions.removeAt(i);
        return;
    }
    if (action)
        state.Actions.append(TSourceAction{trimmed, std::move(action)});
}

TAppTaskbarBadge::TProc TAppTaskbarBadge::FindSourceAction(const QString& key)
{
    for (const TSourceAction& entry : State().Actions)
        if (SameKey(entry.Key, key))
            return entry.Action;
    return nullptr;
}

bool TAppTaskbarBadge::CanOpen()
{
    for (const TSource& source : State().Sources)
        if (source.Count > 0 && FindSourceAction(source.Key))
            return true;
    return false;
}

bool TAppTaskbarBadge::Open()
{
    // The list and the action are copies, so the action may call SetSource or SetSourceAction,
    // even for its own key, while it runs.
    const QList<TSource> sources = State().Sources;
    for (const TSource& source : sources) {
        if (source.Count <= 0)
            continue;
        if (const TProc action = FindSourceAction(source.Key)) {
            action();
            return true;
        }
    }
    return false;
}

int TAppTaskbarBadge::TotalCount()
{
    int total = 0;
    for (const TSource& source : State().Sources)
        total += source.Count;
    return total;
}

QString TAppTaskbarBadge::HintText()
{
    QStringList hints;
    for (const TSource& source : State().Sources) {
        const QString hint = source.Hint.trimmed();
        if (source.Count > 0 && !hint.isEmpty())
            hints << hint;
    }
    return hints.join(u' ');
}

int TAppTaskbarBadge::AddListener(TProc proc)
{
    TBadgeState& state = State();
    // Numbers start at 1 and are not reused before Reset; an empty procedure uses one up, and
    // removing that number later does nothing.
    const int id = ++state.LastListenerId;
    if (proc)
        state.Listeners.append(TListener{id, std::move(proc)});
    return id;
}

void TAppTaskbarBadge::RemoveListener(int id)
{
    State().Listeners.removeIf([id](const TListener& l) { return l.Id == id; });
}

QList<TAppTaskbarBadge::TSource> TAppTaskbarBadge::Sources() { return State().Sources; }

QString TAppTaskbarBadge::BadgeText(int count)
{
    if (count <= 0)
        return QString();
    return count <= 9 ? QString::number(count) : QStringLiteral("9+");
}

QImage TAppTaskbarBadge::CreateBadgeIcon(int count, int size)
{
    const QString text = BadgeText(count);
    if (text.isEmpty() || size < 8)
        return QImage();
    // The digits, white on black: their grey level is the share of white.
    QImage glyphs(size, size, QImage::Format_RGB32);
    glyphs.fill(Qt::black);
    {
        QPainter painter(&glyphs);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        // Without subpixel smoothing the red, green and blue of a pixel are equal, so the green
        // value alone serves below as the digit's coverage.
        font.setStyleStrategy(QFont::StyleStrategy(QFont::NoSubpixelAntialias | QFont::PreferAntialias));
        // Two characters need a smaller font: at size 19 a "5" gets 14 pixels (14.25 rounded) and
        // "9+" gets 10 (10.45 rounded).
        const double share = text.size() == 1 ? 0.75 : 0.55;
        font.setPixelSize(std::max(1, int(std::nearbyint(size * share))));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    // A red disc with a soft edge of one pixel, blended towards white by the digits.
    QImage badge(size, size, QImage::Format_ARGB32);
    const double r = size / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The distance runs from the pixel's centre to the disc's centre. At size 16, r is 8:
            // pixel (0, 8) has d of about 7.52 and alpha 251, while the corner (0, 0) with d of
            // about 10.61 is clamped to 0.
            const double d = std::sqrt((x + 0.5 - r) * (x + 0.5 - r) + (y + 0.5 - r) * (y + 0.5 - r));
            const int alpha = std::clamp(int(std::nearbyint((r - d + 0.5) * 255)), 0, 255);
            const int g = qGreen(glyphs.pixel(x, y));
            // Mixes the disc colour (209, 52, 56) with white by g: 0 keeps the colour, 255 gives
            // white, 128 gives (232, 153, 155).
            const int red = ((255 - g) * 209 + g * 255) / 255;
            const int green = ((255 - g) * 52 + g * 255) / 255;
            const int blue = ((255 - g) * 56 + g * 255) / 255;
            badge.setPixel(x, y, qRgba(red, green, blue, alpha));
        }
    }
    return badge;
}

QWidget* TAppTaskbarBadge::TaskbarWindow()
{
    QWidget* main = AppMainWindow();
    return main && main->testAttribute(Qt::WA_WState_Created) ? main : nullptr;
}

QIcon TAppTaskbarBadge::BadgedIcon(const QIcon& base, int count)
{
    QIcon result;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (!base.isNull())
            base.paint(&painter, QRect(0, 0, size, size));
        else
            painter.drawImage(QRect(0, 0, size, size), LoadAppLogo());
        // At size 16 the badge is 9 pixels wide (9.6 cut off) and is drawn at (7, 7), flush with
        // the right and lower edges.
        const int badgeSize = std::max(8, int(size * 0.6));
        const QImage badge = CreateBadgeIcon(count, badgeSize);
        if (!badge.isNull())
            painter.drawImage(QPoint(size - badgeSize, size - badgeSize), badge);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

// A standard exception is logged and goes no further, so SetSource still reaches its listeners.
// Without a native window nothing is drawn.
void TAppTaskbarBadge::UpdateOverlay()
{
    const int total = TotalCount();
    const QString description = HintText();
    QWidget* window = TaskbarWindow();
    if (!window)
        return;
    try {
        WatchTaskbarWindow(window);
        // The icon without a badge is saved once on the window. Reading windowIcon() anew each
        // time would draw the next badge over the last and leave nothing to return to at total 0.
        if (!window->property(BaseIconProperty).isValid())
            window->setProperty(BaseIconProperty, QVariant::fromValue(window->windowIcon()));
        const QIcon base = window->property(BaseIconProperty).value<QIcon>();
        window->setWindowIcon(total > 0 ? BadgedIcon(base, total) : base);
        window->setAccessibleDescription(description);
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Znaczek na pasku zadań: ") + ExceptionText(e));
    }
}

// The watched window keeps its filter, and the badge stays as drawn until the next UpdateOverlay.
void TAppTaskbarBadge::Reset()
{
    TBadgeState& state = State();
    state.Sources.clear();
    state.Actions.clear();
    state.Listeners.clear();
    state.LastListenerId = 0;
}

} // namespace vendaro
