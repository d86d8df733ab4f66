/*
 * Ties a tabbed window to the ribbon item whose click showed it, so that a pin can be stored as an
 * item key and replayed as a click. The manager's click hook notes the item, the window-shown hook
 * files the window under it, and an application event filter notices modal windows that appear in
 * between. These parts share one TPinsState, which Initialize sets up after Finalize has undone an
 * earlier setup. SetUser loads the user's keys through the user settings and queues
 * OpenPinnedWindows, and UpdateButton works out the pin button from the same state.
 */
#include "ui/settings/AppMdiPins.h"

#include "ui/framework/AppDialog.h"
#include "ui/framework/AppIcons.h"
#include "ui/framework/AppMdi.h"
#include "ui/ribbon/AppRibbon.h"
#include "ui/settings/AppUserSettings.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>

namespace vendaro {

namespace {

const QString PinnedHint = QStringLiteral(
    "Okno przypięte pinezką - otwiera się samo po zalogowaniu do programu. Kliknij, żeby je odpiąć.");
const QString UnpinnedHint = QStringLiteral(
    "Przypnij okno pinezką - otworzy się samo po zalogowaniu do programu (dla zalogowanego użytkownika).");

// Watches the application for modal windows and the tabs for page changes.
class TAppMdiPinsLink : public QObject {
public:
    TAppMdiPinsLink() { setObjectName(QStringLiteral("_appMdiPinsLink")); }
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A click is in progress while ClickItem is set: the click hook starts it, and a shown window or
// the latest queued end closes it.
struct TPinsState {
    QPointer<TAppBarManager> Manager;
    QString RootKey;
    QString UserKey;
    QStringList Pinned;
    // Window key to item key. An empty value means that a question came first; a missing key means
    // that no ribbon click is known for the window.
    QHash<QString, QString> WindowItems;
    QHash<QString, QString> Aliases;
    QPointer<TAppBarItem> ClickItem;
    bool ClickAsked = false;
    // The modal level at the moment of the click, so a click made while a modal window is already
    // up does not wait for that window to close.
    int ClickModalLevel = 0;
    int ClickSequence = 0;
    int ModalLevel = 0;
    QPointer<QWidget> LastShown;
    QString OpenedForUser;
    // AppCloseAllCount when pins were last handled for OpenedForUser; the pair keeps a repeated
    // SetUser from opening the windows again.
    int OpenedForGeneration = -1;
    QPointer<QToolButton> Button;
    QPointer<QWidget> ButtonHost;
    QPointer<QWidget> FormerCorner;
    bool ButtonPinned = false;
    // Above zero while OpenPinnedWindows clicks through the items; UpdateButton then leaves the
    // button alone.
    int Suspension = 0;
    TAppMdiPinsLink* Link = nullptr;
    TAppBarManager::TItemClick PreviousClick;
    std::function<void(const QString&, QWidget*)> PreviousShown;
    QMetaObject::Connection PageChanged;
};

TPinsState& State()
{
    static TPinsState state;
    return state;
}

bool IsModalWindow(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->isWindow() && widget->windowModality() != Qt::NonModal;
}

bool TAppMdiPinsLink::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && IsModalWindow(watched))
        TAppMdiPins::ModalBegin();
    else if (event->type() == QEvent::Hide && IsModalWindow(watched))
        TAppMdiPins::ModalEnd();
    // The events are only observed, so they go on to their receivers.
    return false;
}

QWidget* ActiveTabbedWindow()
{
    if (!TAppMdi::IsTabbed())
        return nullptr;
    return TAppMdi::Tabs()->currentWidget();
}

void SavePinned()
{
    // Without a user there is nobody to store the list for, so nothing is written.
    const TPinsState& s = State();
    if (!s.UserKey.isEmpty())
        WriteUserSetting(TAppMdiPins::SettingKey(), s.Pinned.join(QStringLiteral("\r\n")));
}

// Follows renamed keys until one belongs to an existing item. With aliases A to B and B to C and
// no item called A or B, A gives C. An existing item wins over an alias of the same name, and the
// limit of ten steps ends a circle of aliases.
QString ResolveAlias(const QString& key)
{
    const TPinsState& s = State();
    QString current = key;
    for (int step = 0; step < 10 && s.Aliases.contains(current); ++step) {
        bool exists = false;
        if (s.Manager)
            for (TAppBarItem* item : s.Manager->Items())
                if (TAppMdiPins::ItemKey(item) == current)
                    exists = true;
        if (exists)
            break;
        current = s.Aliases.value(current);
    }
    return current;
}

void LoadPinned()
{
    TPinsState& s = State();
    s.Pinned.clear();
    if (s.UserKey.isEmpty())
        return;
    const QString stored = ReadUserSetting(TAppMdiPins::SettingKey(), QString());
    bool changed = false;
    // The list is joined with "\r\n" but split at "\n"; trimming removes the "\r" left at the end
    // of each part.
    for (const QString& part : stored.split(u'\n')) {
        const QString key = part.trimmed();
        if (key.isEmpty())
            continue;
        const QString resolved = ResolveAlias(key);
        if (resolved != key)
            changed = true;
        // Two stored keys can resolve to the same item after a rename; the first position is kept,
        // because the order is the opening order.
        if (!s.Pinned.contains(resolved))
            s.Pinned << resolved;
    }
    // Writes the resolved keys back, so the stored list no longer depends on those aliases.
    if (changed)
        SavePinned();
}

void SetButtonState(bool pinned)
{
    TPinsState& s = State();
    if (!s.Button)
        return;
    // The icon test lets the first call through: Initialize sets ButtonPinned to false and then
    // asks for false, while the button has no icon yet.
    if (s.ButtonPinned == pinned && !s.Button->icon().isNull())
        return;
    s.ButtonPinned = pinned;
    s.Button->setIcon(AppIconIcon(pinned ? aiPinned : aiPin));
    s.Button->setToolTip(pinned ? PinnedHint : UnpinnedHint);
}

void UpdateButton()
{
    TPinsState& s = State();
    if (!s.Button || s.Suspension > 0)
        return;
    QWidget* active = ActiveTabbedWindow();
    bool pinned = false;
    if (active) {
        const QString key = TAppMdi::KeyOf(active);
        // The tab can change before the window-shown hook has filed the new window. Until then the
        // state is taken from the clicked item, and a click that met a question counts as not
        // pinned.
        if (s.ClickItem && !s.WindowItems.contains(key)) {
            const QString itemKey = s.ClickAsked ? QString() : TAppMdiPins::ItemKey(s.ClickItem);
            pinned = !itemKey.isEmpty() && !s.UserKey.isEmpty() && s.Pinned.contains(itemKey);
        } else {
            const QString itemKey = s.WindowItems.value(key);
            pinned = !itemKey.isEmpty() && !s.UserKey.isEmpty() && s.Pinned.contains(itemKey);
        }
    }
    SetButtonState(pinned);
}

bool ReachableOwner(const TAppBarItemLink* link, int depth);

// Decides whether the user could click the item now: it must be visible and enabled, and at least
// one visible link must lead to a reachable place. ReachableOwner calls back here for drop-down
// parents.
bool ReachableItem(const TAppBarItem* item, int depth)
{
    if (!item || !item->IsVisible() || !item->Enabled())
        return false;
    for (const TAppBarItemLink* link : item->Links())
        if (link->Visible() && ReachableOwner(link, depth))
            return true;
    return false;
}

bool ReachableOwner(const TAppBarItemLink* link, int depth)
{
    if (const TAppBar* bar = link->Bar()) {
        if (!bar->IsVisible())
            return false;
        const TAppBarManager* manager = bar->Manager();
        const QList<TAppRibbon*> ribbons = manager ? manager->Ribbons() : QList<TAppRibbon*>();
        // Without a ribbon the visible toolbar is enough; with one, the bar must be special to a
        // ribbon or a group on a visible tab.
        if (!manager || !manager->Owner() || ribbons.isEmpty())
            return true;
        for (const TAppRibbon* ribbon : ribbons) {
            if (ribbon->IsSpecialBar(bar))
                return true;
            for (const TAppRibbonTab* tab : ribbon->TabList())
                if (tab->IsVisible() && tab->GroupIndex(bar) >= 0)
                    return true;
        }
        return false;
    }
    if (const TAppBarSubItem* parent = link->Parent())
        return depth < 5 && ReachableItem(parent, depth + 1);
    return true;
}

void RestoreCorner()
{
    TPinsState& s = State();
    QTabWidget* tabs = TAppMdi::Tabs();
    // The corner is put back only while it still holds this host, so a corner widget set later by
    // other code stays.
    if (tabs && s.ButtonHost && tabs->cornerWidget(Qt::TopRightCorner) == s.ButtonHost) {
        // The former widget is a child of the host and must leave it before the host is deleted,
        // or it would be deleted too. Changing the parent hides a widget, hence the show()
        // afterwards.
        QWidget* former = s.FormerCorner;
        if (former)
            former->setParent(tabs);
        tabs->setCornerWidget(former, Qt::TopRightCorner);
        if (former)
            former->show();
    }
    // Deletes the pin button as well, since it is the host's child.
    delete s.ButtonHost.data();
    s.ButtonHost = nullptr;
    s.Button = nullptr;
    s.FormerCorner = nullptr;
}

} // namespace

QString TAppMdiPins::SettingKey() { return State().RootKey + QStringLiteral("\\Przypiete okna"); }

QString TAppMdiPins::UserKey() { return State().UserKey; }

QStringList TAppMdiPins::PinnedKeys() { return State().Pinned; }

QToolButton* TAppMdiPins::PinButton() { return State().Button; }

bool TAppMdiPins::IsInitialized() { return !State().RootKey.isEmpty(); }

bool TAppMdiPins::WindowItem(const QString& windowKey, QString& itemKey)
{
    const TPinsState& s = State();
    // The key is set in either case, to empty when the window is unknown, so the caller needs the
    // returned value to tell that from a question.
    itemKey = s.WindowItems.value(windowKey);
    return s.WindowItems.contains(windowKey);
}

QString TAppMdiPins::ItemKey(const TAppBarItem* item)
{
    if (!item)
        return QString();
    if (!item->objectName().isEmpty())
        return item->objectName();
    // An unnamed item takes its container from the first link that has a toolbar or parent.
    // "Faktury" on the toolbar "Sprzedaż" gives "Sprzedaż|Faktury", and without a link "|Faktury".
    // A changed caption therefore changes the key and calls for AddItemAlias.
    QString container;
    for (const TAppBarItemLink* link : item->Links()) {
        if (const TAppBar* bar = link->Bar()) {
            container = bar->Caption();
            break;
        }
        if (const TAppBarSubItem* parent = link->Parent()) {
            container = parent->Caption();
            break;
        }
    }
    return container + u'|' + item->Caption();
}

TAppBarItem* TAppMdiPins::FindItem(const QString& key)
{
    const TPinsState& s = State();
    if (!s.Manager)
        return nullptr;
    const auto find = [&s](const QString& k) -> TAppBarItem* {
        for (TAppBarItem* item : s.Manager->Items())
            if (ItemKey(item) == k)
                return item;
        return nullptr;
    };
    // A direct match comes first; the aliases are tried only when no item carries the key itself.
    if (TAppBarItem* item = find(key))
        return item;
    const QString resolved = ResolveAlias(key);
    return resolved != key ? find(resolved) : nullptr;
}

bool TAppMdiPins::IsReachable(const TAppBarItem* item) { return ReachableItem(item, 0); }

void TAppMdiPins::Initialize(TAppBarManager* manager, const QString& rootKey)
{
    // Takes out hooks of an earlier setup first; otherwise the new hooks would keep the old ones
    // as "previous" and call themselves without end.
    Finalize();
    TPinsState& s = State();
    s.Manager = manager;
    s.RootKey = rootKey;
    if (manager) {
        s.Link = new TAppMdiPinsLink;
        qApp->installEventFilter(s.Link);
        s.PreviousClick = manager->OnClickItem;
        // The click is noted before the previous handler runs, because a window or question may
        // already appear inside that call. The end is only queued, so it cannot run before control
        // returns to an event loop.
        manager->OnClickItem = [](TAppBarItem* item) {
            TPinsState& st = State();
            st.ClickItem = item;
            st.ClickAsked = false;
            st.ClickModalLevel = st.ModalLevel;
            QueueClickEnd();
            // A local copy keeps the handler alive even if the command leads to Finalize, which
            // clears PreviousClick.
            if (const auto previous = st.PreviousClick)
                previous(item);
        };
        s.PreviousShown = TAppMdi::OnWindowShown;
        TAppMdi::OnWindowShown = [](const QString& key, QWidget* form) {
            TPinsState& st = State();
            if (const auto previous = st.PreviousShown)
                previous(key, form);
            // A window shown without a click in progress gets no entry, which is how
            // CannotPinReason recognises it.
            if (!st.ClickItem || !form)
                return;
            st.WindowItems.insert(key, st.ClickAsked ? QString() : ItemKey(st.ClickItem));
            // One click files one window; another window shown by the same command is not tied to
            // the item.
            st.ClickItem = nullptr;
            st.LastShown = form;
            UpdateButton();
        };
    }
    if (QTabWidget* tabs = TAppMdi::Tabs()) {
        auto* host = new QWidget(tabs);
        host->setObjectName(QStringLiteral("pnlTabHeaderButtons"));
        auto* box = new QHBoxLayout(host);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        auto* button = new QToolButton(host);
        button->setObjectName(QStringLiteral("AppMdiPinButton"));
        button->setAutoRaise(true);
        button->setIconSize(QSize(16, 16));
        // The button is the context of this connection, so it ends when the button is deleted.
        QObject::connect(button, &QToolButton::clicked, button, [] { TogglePin(); });
        box->addWidget(button);
        s.FormerCorner = tabs->cornerWidget(Qt::TopRightCorner);
        // The existing corner widget moves into the host beside the pin button, because a tab
        // widget has one widget per corner.
        if (s.FormerCorner)
            box->addWidget(s.FormerCorner);
        tabs->setCornerWidget(host, Qt::TopRightCorner);
        if (s.FormerCorner)
            s.FormerCorner->show();
        host->show();
        s.ButtonHost = host;
        s.Button = button;
        s.ButtonPinned = false;
        SetButtonState(false);
        s.PageChanged = QObject::connect(tabs, &QTabWidget::currentChanged, button, [] { UpdateButton(); });
        UpdateButton();
    }
}

void TAppMdiPins::Finalize()
{
    TPinsState& s = State();
    if (s.Manager && s.Link)
        s.Manager->OnClickItem = s.PreviousClick;
    // The link exists only when the hooks were installed, so it tells whether there is anything to
    // put back, even if the manager is gone by now.
    if (s.Link) {
        TAppMdi::OnWindowShown = s.PreviousShown;
        delete s.Link;
        s.Link = nullptr;
    }
    QObject::disconnect(s.PageChanged);
    RestoreCorner();
    s.Manager = nullptr;
    s.PreviousClick = nullptr;
    s.PreviousShown = nullptr;
    s.RootKey.clear();
    s.UserKey.clear();
    s.OpenedForUser.clear();
    s.OpenedForGeneration = -1;
    s.ClickItem = nullptr;
    s.ClickAsked = false;
    s.ClickModalLevel = 0;
    s.Suspension = 0;
    s.LastShown = nullptr;
    s.Pinned.clear();
    s.WindowItems.clear();
    s.Aliases.clear();
}

void TAppMdiPins::ModalBegin()
{
    TPinsState& s = State();
    ++s.ModalLevel;
    // Any modal window during a click marks it as asked, and the window shown afterwards is filed
    // with an empty item key.
    if (s.ClickItem)
        s.ClickAsked = true;
}

void TAppMdiPins::ModalEnd()
{
    TPinsState& s = State();
    // A window that was already open when the filter was installed is hidden without a counted
    // show, so the level must not fall below zero.
    if (s.ModalLevel > 0)
        --s.ModalLevel;
    // The end queued at the click may have run inside the dialog's own event loop and left the
    // click open, so a new one is needed.
    if (s.ClickItem)
        QueueClickEnd();
}

// Ends a click that showed no window. Only the newest request counts. Example: a click at level 0
// queues end 1, a question raises the level to 1, and end 1 leaves the click open; closing the
// question queues end 2, which finds level 0 and clears the click unless a window was filed first.
void TAppMdiPins::QueueClickEnd()
{
    TPinsState& s = State();
    const int sequence = ++s.ClickSequence;
    QMetaObject::invokeMethod(
        qApp,
        [sequence] {
            TPinsState& st = State();
            if (!st.ClickItem || sequence != st.ClickSequence)
                return;
            if (st.ModalLevel <= st.ClickModalLevel) {
                st.ClickItem = nullptr;
                UpdateButton();
            }
        },
        Qt::QueuedConnection);
}

bool TAppMdiPins::SetUser(const QString& userKey)
{
    TPinsState& s = State();
    if (s.RootKey.isEmpty())
        return false;
    // LoadPinned reads for the user held by the user settings, so that user must match first.
    // Without an installed store the settings file is used.
    if (UserSettingsUserKey() != userKey)
        SetUserSettingsStore(userKey, nullptr);
    if (userKey != s.UserKey) {
        s.UserKey = userKey;
        LoadPinned();
    }
    UpdateButton();
    if (userKey.isEmpty() || !s.Manager)
        return false;
    // Logging out does not reset this pair, so the same user coming back gets the windows opened
    // again only after AppCloseAllCount has changed.
    if (s.OpenedForUser == userKey && s.OpenedForGeneration == AppCloseAllCount)
        return false;
    // Noted even when nothing is pinned, so a window pinned later does not set off an opening on
    // the next refresh of the same user.
    s.OpenedForUser = userKey;
    s.OpenedForGeneration = AppCloseAllCount;
    if (s.Pinned.isEmpty())
        return false;
    QMetaObject::invokeMethod(
        qApp,
        [userKey] {
            // The user or the window mode may have changed while the call waited in the queue.
            if (State().UserKey != userKey || !TAppMdi::IsTabbed())
                return;
            OpenPinnedWindows();
        },
        Qt::QueuedConnection);
    return true;
}

void TAppMdiPins::AddItemAlias(const QString& earlierKey, TAppBarItem* item)
{
    TPinsState& s = State();
    const QString earlier = earlierKey.trimmed();
    const QString current = ItemKey(item).trimmed();
    if (earlier.isEmpty() || current.isEmpty() || earlier == current)
        return;
    s.Aliases.insert(earlier, current);
    // Pins loaded before this alias was known may hold the earlier key, so they are read and
    // resolved again.
    if (!s.UserKey.isEmpty())
        LoadPinned();
}

int TAppMdiPins::OpenPinnedWindows()
{
    TPinsState& s = State();
    if (!s.Manager || s.UserKey.isEmpty())
        return 0;
    const int before = int(s.Pinned.size());
    // Pins whose item no longer exists are dropped for good, so aliases must be added before this
    // runs. Items that are merely unreachable are skipped below and keep their pin.
    s.Pinned.removeIf([](const QString& key) { return !FindItem(key); });
    if (s.Pinned.size() != before) {
        SavePinned();
        UpdateButton();
    }
    ++s.Suspension;
    // Shows the pinned state already while the first window is opening, instead of changing the
    // button at each click.
    if (!ActiveTabbedWindow() && !s.Pinned.isEmpty())
        SetButtonState(true);
    int opened = 0;
    QPointer<QWidget> first;
    QString firstKey;
    // A copy, because the clicked commands can change the pinned list during the loop.
    const QStringList pinned = s.Pinned;
    for (const QString& key : pinned) {
        TAppBarItem* item = FindItem(key);
        if (!IsReachable(item))
            continue;
        // Cleared before each click, so LastShown afterwards tells whether this click showed a
        // window. A command that shows one only later is not counted.
        s.LastShown = nullptr;
        item->DirectClick();
        if (QWidget* shown = s.LastShown) {
            ++opened;
            if (!first) {
                first = shown;
                firstKey = TAppMdi::KeyOf(shown);
            }
        }
    }
    s.LastShown = nullptr;
    // Each opened window comes to the front, so the first is shown again at the end, provided it
    // is still registered under its key.
    if (first && !firstKey.isEmpty() && TAppMdi::Find(firstKey) == first)
        TAppMdi::ShowWindow(firstKey, nullptr);
    --s.Suspension;
    UpdateButton();
    return opened;
}

bool TAppMdiPins::IsActivePinned()
{
    // Recomputes first; while the opening is suspended the last state set is returned.
    UpdateButton();
    return State().ButtonPinned;
}

QString TAppMdiPins::CannotPinReason()
{
    const TPinsState& s = State();
    QWidget* active = ActiveTabbedWindow();
    const QString key = active ? TAppMdi::KeyOf(active) : QString();
    if (key.isEmpty())
        return QStringLiteral("Brak otwartego okna do przypięcia.");
    if (s.UserKey.isEmpty())
        return QStringLiteral("Okna przypina zalogowany użytkownik - zaloguj się do programu.");
    // The order matters: a missing entry means no ribbon click, whereas an entry with an empty
    // value means a question, tested next.
    if (!s.WindowItems.contains(key))
        return QStringLiteral("To okno otwarto spoza wstążki (np. z innego okna). Otwórz je przyciskiem na wstążce - "
                              "wtedy jest możliwość przypięcia go pinezką.");
    if (s.WindowItems.value(key).isEmpty())
        return QStringLiteral("To okno otwiera się po pytaniu (np. wyborze albo ostrzeżeniu), więc nie ma możliwości "
                              "otwierania go samoczynnie po zalogowaniu. Jeżeli przy kolejnym otwarciu z wstążki "
                              "pytania nie będzie, jest możliwość przypięcia go pinezką.");
    return QString();
}

void TAppMdiPins::TogglePin()
{
    const QString reason = CannotPinReason();
    if (!reason.isEmpty()) {
        ShowInfo(reason, QStringLiteral("Pinezka"));
        return;
    }
    TPinsState& s = State();
    // Not empty here, since CannotPinReason has ruled out a missing window, user and item key.
    const QString itemKey = s.WindowItems.value(TAppMdi::KeyOf(ActiveTabbedWindow()));
    if (s.Pinned.contains(itemKey))
        s.Pinned.removeAll(itemKey);
    else
        s.Pinned << itemKey;
    SavePinned();
    UpdateButton();
}

} // namespace vendaro
