#pragma once
// The number of things that wait for the user (unread messages from the
// maker's service, new answers to the user's questions), summed over count
// sources that features set, shown on the program's taskbar entry, and told
// to listeners (the notices of the status bar and the start page).
//
// On the Linux desktop there is no overlay icon of a taskbar button: the
// badge is drawn into the corner of the main window's icon, which taskbars
// and window switchers show, and the joined hints become the window's
// accessible description.
#include <QImage>
#include <QList>
#include <QString>

#include <functional>

class QIcon;
class QWidget;

namespace vendaro {

class TAppTaskbarBadge {
public:
    using TProc = std::function<void()>;

    struct TSource {
        QString Key;
        int Count = 0;
        QString Hint;
    };

    // Sets a source's count (negative counts are 0) and hint; recomputes the
    // badge and tells the listeners when something changed.
    static void SetSource(const QString& key, int count, const QString& hint);
    // Registers, replaces or (without an action) removes a source's action.
    static void SetSourceAction(const QString& key, TProc action);
    static TProc FindSourceAction(const QString& key);
    // Some source with a count has an action.
    static bool CanOpen();
    // Runs the action of the first source with a count and an action.
    static bool Open();
    static int TotalCount();
    // The trimmed hints of the sources with a count, joined by one space.
    static QString HintText();
    // A subscription number (also for an empty procedure, which is not kept).
    static int AddListener(TProc proc);
    static void RemoveListener(int id);
    static QList<TSource> Sources();

    // "" for 0 or less, "1" to "9", "9+" above nine.
    static QString BadgeText(int count);
    // The round red badge of the count, size x size pixels with alpha (not
    // premultiplied); a null image for no text or a size below 8.
    static QImage CreateBadgeIcon(int count, int size);
    // The program's main window once it has a native window; null before.
    static QWidget* TaskbarWindow();
    // Puts the current badge and description on the taskbar window.
    static void UpdateOverlay();
    // The icon with the badge of the count in its lower right corner.
    static QIcon BadgedIcon(const QIcon& base, int count);

    // Tests: forgets sources, actions and listeners.
    static void Reset();
};

} // namespace vendaro
