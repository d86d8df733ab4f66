#pragma once
// Pinned windows: a user pins a feature window with the pin button in the
// tab header of the main window, and pinned windows open by themselves after
// that user logs in, in pinning order, the first in front. A window is
// remembered by the ribbon item that opened it, so reopening it is a click
// on that item and runs all of the command's checks (database, company,
// rights). Windows opened from elsewhere, or only after a question, cannot
// be pinned, and the pin button says why.
#include <QHash>
#include <QObject>
#include <QStringList>

class QToolButton;
class QWidget;

namespace vendaro {

class TAppBarItem;
class TAppBarManager;

class TAppMdiPins {
public:
    // The workspace at the main window's creation.
    static void Initialize(TAppBarManager* manager, const QString& rootKey);
    static void Finalize();
    static bool IsInitialized();
    // Loads the user's pins and queues their opening; true when queued.
    static bool SetUser(const QString& userKey);
    // The earlier key of an item whose key changed between program versions.
    static void AddItemAlias(const QString& earlierKey, TAppBarItem* item);
    static void QueueClickEnd();

    // The item's name, or the caption of its toolbar (or drop-down item),
    // "|" and its own caption.
    static QString ItemKey(const TAppBarItem* item);
    // The item of a key (through the aliases when needed), or null.
    static TAppBarItem* FindItem(const QString& key);
    static bool IsReachable(const TAppBarItem* item);
    static QStringList PinnedKeys();
    // "Vendaro\Przypiete okna".
    static QString SettingKey();
    static QString UserKey();
    // The item key a tabbed window was shown by (empty: after a question);
    // false when it was not shown by a ribbon click.
    static bool WindowItem(const QString& windowKey, QString& itemKey);

    // The pin button and its state for the active tabbed window.
    static QToolButton* PinButton();
    static bool IsActivePinned();
    // Why the active window cannot be pinned; empty when it can.
    static QString CannotPinReason();
    // The pin button's click: pins or unpins the active window, or tells why not.
    static void TogglePin();
    // Opens the user's pinned windows now; the number opened.
    static int OpenPinnedWindows();

    // Modal windows while a ribbon click is in progress (a question before
    // the window): called by the pins' watcher of the application.
    static void ModalBegin();
    static void ModalEnd();
};

} // namespace vendaro
