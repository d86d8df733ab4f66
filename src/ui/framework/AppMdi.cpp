/*
 * Shows application windows as tabs of the main window, or modally when there is no tab widget,
 * and keeps a registry from key to open window. ShowWindow reuses a registered window or builds
 * one and attaches a TAppMdiLink, a child object whose destructor gives the key back and frees
 * linked objects. Undock and Dock move a window out of the tabs and back while it stays
 * registered. A host object handles tab events and mirrors the current tab's status in the status
 * bar. Initialize has to run before a window can become a tab.
 */
#include "base/Exceptions.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppFormFit.h"
#include "ui/framework/AppIcons.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppStatusBar.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QEventLoop>
#include <QHelpEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace vendaro {

// Goes up only when CloseAll ends without a refusal, even if no window was open.
int AppCloseAllCount = 0;
std::function<void()> TAppMdi::OnWindowsChanged;
std::function<void(const QString&, QWidget*)> TAppMdi::OnWindowShown;

namespace {

// The undock button's tooltip quotes this caption, so the two texts must change together.
const QString DockCaption = QStringLiteral("Przypnij do okna głównego");

// The main window's side: tab hints, the undock button and the panel that
// shows the active tab's status.
class TAppMdiHostLink : public QObject {
public:
    // As a child of the main window the host dies with it, and the connections that use it as
    // context end at the same time.
    explicit TAppMdiHostLink(QWidget* main) : QObject(main) { setObjectName(QStringLiteral("AppMdiHostLink")); }

    void ShowActiveStatus();
    void StatusChanged(TAppCodeForm* form);
    QLabel* Panel();
    // The active tab's result gets the room it needs in the bar; what does
    // not fit even then the tab shows itself, whole.
    void FitActiveStatus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Filled by Panel on first use. QPointer turns null if the label is destroyed, and Panel then
    // adds a new one.
    QPointer<QLabel> FStatusPanel;
};

// Windows holds plain pointers and relies on each window's link to remove its entry; the other
// members turn null by themselves.
struct TRegistry {
    QHash<QString, QWidget*> Windows;
    QPointer<QWidget> Main;
    QPointer<QTabWidget> Tabs;
    QPointer<TAppMdiHostLink> Host;
};

TRegistry& Registry()
{
    static TRegistry registry;
    return registry;
}

// The central widget wins; a tab widget elsewhere is found only under the name AppMdiTabs. A null
// main simply gives null.
QTabWidget* FindTabs(QWidget* main)
{
    if (auto* window = qobject_cast<QMainWindow*>(main))
        if (auto* tabs = qobject_cast<QTabWidget*>(window->centralWidget()))
            return tabs;
    return main ? main->findChild<QTabWidget*>(QStringLiteral("AppMdiTabs")) : nullptr;
}

void HideLogo(QWidget* form)
{
    if (QWidget* logo = form->findChild<QWidget*>(QStringLiteral("liLogo"))) {
        logo->hide();
        return;
    }
    if (auto* code = qobject_cast<TAppCodeForm*>(form))
        code->LogoLabel()->hide();
}

QLabel* FindLabel(const QWidget* form, const char* name)
{
    return form->findChild<QLabel*>(QString::fromLatin1(name));
}

} // namespace

// --- host link -----------------------------------------------------------------

QLabel* TAppMdiHostLink::Panel()
{
    if (FStatusPanel)
        return FStatusPanel;
    QWidget* main = Registry().Main;
    if (!main)
        return nullptr;
    // Without a status bar nothing is remembered, so the next call looks again.
    if (auto* bar = main->findChild<TAppStatusBar*>()) {
        FStatusPanel = bar->AddPanel();
        LayoutTabStatusPanel(FStatusPanel);
        // A wider or narrower bar changes what fits.
        FStatusPanel->parentWidget()->installEventFilter(this);
    }
    return FStatusPanel;
}

void TAppMdiHostLink::ShowActiveStatus()
{
    QWidget* main = Registry().Main;
    QTabWidget* tabs = Registry().Tabs;
    if (!main || !tabs)
        return;
    QLabel* panel = Panel();
    if (!panel)
        return;
    // These defaults clear the panel when there is no current tab or when it is not a
    // TAppCodeForm.
    QString text;
    bool error = false;
    if (auto* form = qobject_cast<TAppCodeForm*>(tabs->currentWidget())) {
        text = form->StatusText();
        error = form->StatusIsError();
    }
    SetStatusPanelText(panel, text);
    panel->setToolTip(text);
    // Resetting the palette drops the error colour left by an earlier status.
    panel->setPalette(QPalette());
    if (error)
        SetTextColor(panel, ThemeErrorColor());
    // Must follow the new text, since the room needed depends on it.
    FitActiveStatus();
}

void TAppMdiHostLink::FitActiveStatus()
{
    QWidget* main = Registry().Main;
    QTabWidget* tabs = Registry().Tabs;
    if (!main || !tabs || !FStatusPanel)
        return;
    const bool fits = GiveStatusPanelRoom(main->findChild<TAppStatusBar*>(), FStatusPanel);
    // Also called with false, so a window stops showing its own status once the bar has room for
    // it.
    if (auto* form = qobject_cast<TAppCodeForm*>(tabs->currentWidget()))
        form->ShowStatusInWindow(!fits && !form->StatusText().isEmpty());
}

// A change in a background tab is not lost: ShowActiveStatus reads the status again when that tab
// becomes current.
void TAppMdiHostLink::StatusChanged(TAppCodeForm* form)
{
    if (Registry().Tabs && form == Registry().Tabs->currentWidget())
        ShowActiveStatus();
}

bool TAppMdiHostLink::eventFilter(QObject* watched, QEvent* event)
{
    if (FStatusPanel && watched == FStatusPanel->parentWidget()) {
        if (event->type() == QEvent::Resize)
            FitActiveStatus();
        return false;
    }
    QTabWidget* tabs = Registry().Tabs;
    if (!tabs || watched != tabs->tabBar())
        return false;
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = tabs->tabBar()->tabAt(help->pos());
        // Beside the tabs the index is -1, which gives an empty hint and hides one that is still
        // showing.
        const QString hint = index >= 0 ? TAppMdi::WindowTitle(tabs->widget(index)) : QString();
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, tabs->tabBar());
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Middle click closes through close(), so the window can still refuse. The release is
        // consumed even when it hits no tab.
        if (mouse->button() == Qt::MiddleButton) {
            const int index = tabs->tabBar()->tabAt(mouse->position().toPoint());
            if (QWidget* form = index >= 0 ? tabs->widget(index) : nullptr)
                form->close();
            return true;
        }
    }
    return false;
}

// --- registry --------------------------------------------------------------------

void TAppMdi::Initialize(QWidget* mainWindow)
{
    TRegistry& r = Registry();
    r.Main = mainWindow;
    r.Tabs = FindTabs(mainWindow);
    // Main stays set without a tab widget, but IsTabbed is then false and ShowWindow opens new
    // windows modally.
    if (!r.Tabs)
        return;
    QTabWidget* tabs = r.Tabs;
    // The main window keeps the size the user gave it: a tab whose content
    // wants more room than the window has gets what there is, instead of
    // pushing the window wider or taller than the screen.
    tabs->setMinimumSize(1, 1);
    tabs->setTabsClosable(true);
    tabs->setMovable(true);
    tabs->setDocumentMode(true);
    tabs->setElideMode(Qt::ElideRight);
    // Created before the connections below, which need it as their context.
    r.Host = new TAppMdiHostLink(mainWindow);
    tabs->tabBar()->installEventFilter(r.Host);
    auto* undock = new QToolButton(tabs);
    undock->setObjectName(QStringLiteral("AppMdiUndockButton"));
    undock->setIcon(AppIconIcon(aiUndock));
    undock->setIconSize(QSize(16, 16));
    undock->setAutoRaise(true);
    // The window of an undocked tab has no system menu here: the way back is
    // the window's own button.
    undock->setToolTip(QStringLiteral("Odepnij okno - pokaż je poza oknem głównym, np. na innym ekranie (powrót: przycisk „Przypnij do okna głównego” w oknie)"));
    QObject::connect(undock, &QToolButton::clicked, r.Host, [] { TAppMdi::UndockActive(); });
    tabs->setCornerWidget(undock, Qt::TopRightCorner);
    // The tab is not removed here: a closed window is deleted and the tab widget drops the page,
    // while a refused close leaves the tab in place.
    QObject::connect(tabs, &QTabWidget::tabCloseRequested, r.Host, [](int index) {
        if (QTabWidget* t = Registry().Tabs)
            if (QWidget* form = t->widget(index))
                form->close();
    });
    QObject::connect(tabs, &QTabWidget::currentChanged, r.Host, [] {
        if (TAppMdiHostLink* host = Registry().Host)
            host->ShowActiveStatus();
    });
    // The host is looked up at each call, so a status change does nothing once the host is gone.
    FillProvider<CodeFormStatusProvider>([](TAppCodeForm* form) {
        if (TAppMdiHostLink* host = Registry().Host)
            host->StatusChanged(form);
    });
}

void TAppMdi::Finalize()
{
    ClearProvider<CodeFormStatusProvider>();
    TRegistry& r = Registry();
    r.Main.clear();
    r.Tabs.clear();
    r.Host.clear();
}

bool TAppMdi::IsTabbed()
{
    const TRegistry& r = Registry();
    return r.Main && r.Tabs;
}

QTabWidget* TAppMdi::Tabs() { return Registry().Tabs; }

QWidget* TAppMdi::MainWindow() { return Registry().Main; }

QWidget* TAppMdi::Find(const QString& key) { return Registry().Windows.value(key, nullptr); }

bool TAppMdi::IsTab(const QWidget* form)
{
    QTabWidget* tabs = Registry().Tabs;
    return tabs && form && tabs->indexOf(const_cast<QWidget*>(form)) >= 0;
}

// A null result does not always mean failure: without tabs, the new window has already been shown,
// closed and destroyed when the call returns.
QWidget* TAppMdi::ShowWindow(const QString& key, const TFactory& factory)
{
    if (QWidget* form = Find(key)) {
        // A registered window may be undocked; it is then restored if minimised and brought to the
        // front, not moved back into the tabs.
        if (IsTab(form)) {
            Tabs()->setCurrentWidget(form);
        } else {
            if (form->isMinimized())
                form->showNormal();
            form->show();
            form->raise();
            form->activateWindow();
        }
        // Calling a copy lets the hook be replaced while it runs without destroying the function
        // being executed.
        if (const auto shown = OnWindowShown)
            shown(key, form);
        return form;
    }
    if (!factory)
        return nullptr;
    QWidget* form = factory();
    if (!form)
        return nullptr;
    if (IsTabbed()) {
        try {
            PrepareForTab(form);
            // Find returns the link that LinkObject may already have made inside the factory, or
            // creates one.
            TAppMdiLink::Find(form)->Attach(key);
            HideLogo(form);
            SetHeaderVisible(form, false);
            QTabWidget* tabs = Tabs();
            const int index = tabs->addTab(form, form->windowTitle());
            tabs->setCurrentIndex(index);
            form->show();
            WindowsChanged();
        } catch (...) {
            delete form;
            throw;
        }
        if (const auto shown = OnWindowShown)
            shown(key, form);
        return form;
    }
    // Neither modal path registers the window or calls OnWindowShown.
    if (auto* dialog = qobject_cast<QDialog*>(form)) {
        RunModal(*dialog);
        delete dialog;
        return nullptr;
    }
    QPointer<QWidget> guard(form);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // The loop waits for destruction, not for a click on close: a refused close leaves the window
    // alive and the loop running. WA_DeleteOnClose is what finally ends it.
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    loop.exec();
    return nullptr;
}

void TAppMdi::Register(const QString& key, QWidget* form)
{
    Registry().Windows.insert(key, form);
    WindowsChanged();
}

void TAppMdi::Unregister(const QString& key, QWidget* form)
{
    TRegistry& r = Registry();
    const auto it = r.Windows.find(key);
    // The key may belong to another window by now: if B was registered under A's key, the end of A
    // must not remove B.
    if (it == r.Windows.end() || it.value() != form)
        return;
    r.Windows.erase(it);
    WindowsChanged();
}

int TAppMdi::Count() { return int(Registry().Windows.size()); }

QStringList TAppMdi::Keys()
{
    QStringList keys = Registry().Windows.keys();
    // QHash has no defined order, so sorting gives callers a stable list.
    keys.sort();
    return keys;
}

QString TAppMdi::KeyOf(const QWidget* form)
{
    if (!form)
        return {};
    const TRegistry& r = Registry();
    for (auto it = r.Windows.begin(); it != r.Windows.end(); ++it)
        if (it.value() == form)
            return it.key();
    return {};
}

// With tabs in use only docked windows count: three tabs and one undocked window give 3, while
// Count gives 4.
int TAppMdi::WindowCount()
{
    if (!IsTabbed())
        return Count();
    int count = 0;
    for (QWidget* form : Registry().Windows)
        count += IsTab(form) ? 1 : 0;
    return count;
}

// Ties the object's life to the window: the link deletes it when the window is destroyed.
void TAppMdi::LinkObject(QWidget* form, QObject* object)
{
    if (!form)
        throw EArgumentNilError(QStringLiteral("Obiekt można powiązać tylko z utworzonym oknem."));
    TAppMdiLink::Find(form)->Add(object);
}

// Here the link holds one reference and releases it with the window; other holders may keep the
// object alive longer.
void TAppMdi::LinkObject(QWidget* form, std::shared_ptr<void> object)
{
    if (!form)
        throw EArgumentNilError(QStringLiteral("Obiekt można powiązać tylko z utworzonym oknem."));
    TAppMdiLink::Find(form)->Add(std::move(object));
}

// A refusal does not stop the loop: with three windows and one refusing, the other two are
// destroyed and the result is false.
bool TAppMdi::CloseAll()
{
    bool refused = false;
    // keys() returns a copy, needed because closing windows changes the hash. Each key is looked
    // up again, since closing one window may have destroyed another.
    for (const QString& key : Registry().Windows.keys()) {
        QPointer<QWidget> form = Find(key);
        if (!form)
            continue;
        // For a delete-on-close window close() only schedules the deletion, so it is done here at
        // once. If the window is already gone, the QPointer is null and delete does nothing.
        if (form->close()) {
            delete form.data();
        } else {
            refused = true;
        }
    }
    if (!refused)
        ++AppCloseAllCount;
    return !refused;
}

// Windows are destroyed without close(), so they are not asked and cannot refuse.
void TAppMdi::FreeAll()
{
    for (const QString& key : Registry().Windows.keys()) {
        QPointer<QWidget> form = Find(key);
        delete form.data();
    }
}

bool TAppMdi::Undock(QWidget* form)
{
    if (!IsTabbed() || !IsTab(form))
        return false;
    QTabWidget* tabs = Tabs();
    // removeTab does not delete the page. setParent then makes it a top-level window and hides it,
    // which is why show() must follow.
    tabs->removeTab(tabs->indexOf(form));
    form->setParent(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                 Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint |
                                 Qt::WindowCloseButtonHint);
    form->setWindowState(Qt::WindowNoState);
    TAppMdiLink* link = TAppMdiLink::Find(form);
    link->Undocked();
    PlaceUndocked(form, MainWindow());
    form->show();
    form->raise();
    form->activateWindow();
    WindowsChanged();
    return true;
}

bool TAppMdi::UndockActive()
{
    QTabWidget* tabs = Tabs();
    return tabs && tabs->currentWidget() && Undock(tabs->currentWidget());
}

bool TAppMdi::CanDock(QWidget* form)
{
    // Only a registered window that is currently outside the tabs can be docked.
    return IsTabbed() && form && !KeyOf(form).isEmpty() && !IsTab(form);
}

bool TAppMdi::Dock(QWidget* form)
{
    if (!CanDock(form))
        return false;
    TAppMdiLink::Find(form)->ShowDockButton(false);
    SetHeaderVisible(form, false);
    QTabWidget* tabs = Tabs();
    // The title is read afresh, so a change made while the window was undocked reaches the new
    // tab.
    const int index = tabs->addTab(form, form->windowTitle());
    tabs->setCurrentIndex(index);
    form->show();
    WindowsChanged();
    return true;
}

QString TAppMdi::WindowTitle(const QWidget* form)
{
    if (!form)
        return {};
    QString title;
    QString subtitle;
    if (const auto* code = qobject_cast<const TAppCodeForm*>(form)) {
        title = code->TitleText();
        // isHidden looks at the label's own flag, so a header hidden for tab mode does not
        // suppress the subtitle here.
        subtitle = code->SubtitleLabel()->isHidden() ? QString() : code->SubtitleText();
    } else {
        if (const QLabel* label = FindLabel(form, "lblTitle"))
            title = label->text();
        if (const QLabel* label = FindLabel(form, "lblSubtitle"))
            subtitle = label->text();
    }
    if (title.isEmpty())
        return subtitle;
    // Title "Orders" and subtitle "Open" give "Orders - Open"; if either is empty, the other
    // stands alone.
    return subtitle.isEmpty() ? title : title + QStringLiteral(" - ") + subtitle;
}

int TAppMdi::PrepareForTab(QWidget* form)
{
    int hidden = 0;
    auto* code = qobject_cast<TAppCodeForm*>(form);
    for (QPushButton* button : form->findChildren<QPushButton*>()) {
        const int result = TAppCodeForm::ButtonModalResult(button);
        // Only buttons that do nothing but cancel or close are hidden; one with an action of its
        // own stays.
        if ((result == mrCancel || result == mrClose) && !TAppCodeForm::ButtonHasAction(button)) {
            if (code)
                code->SetControlVisible(button, false);
            else
                button->hide();
            ++hidden;
        }
    }
    return hidden;
}

void TAppMdi::SetHeaderVisible(QWidget* form, bool visible)
{
    if (auto* code = qobject_cast<TAppCodeForm*>(form)) {
        if (code->Header()->isHidden() == visible)
            code->Header()->setVisible(visible);
        // Runs even if the header was already in the wanted state, so the footer always follows
        // the requested mode.
        code->CompactFooter(!visible);
        return;
    }
    if (QWidget* header = form->findChild<QWidget*>(QStringLiteral("grpHeader")); header && header->isHidden() == visible)
        header->setVisible(visible);
}

void TAppMdi::PlaceUndocked(QWidget* form, QWidget* mainWindow)
{
    QScreen* own = mainWindow ? ScreenOf(mainWindow) : QGuiApplication::primaryScreen();
    QScreen* target = own;
    // Takes the first screen other than the main window's; with a single screen the target stays
    // the same.
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != own) {
            target = screen;
            break;
        }
    const QRect work = ClientAreaFor(target ? target->availableGeometry() : WorkAreaOf(form), FrameMarginsOf(form));
    // A window of 1200 by 900 in an area of 1000 by 800 is cut to 1000 by 800.
    const QSize size(std::min(form->width(), work.width()), std::min(form->height(), work.height()));
    QPoint center = work.center();
    // On the main window's own screen the centre moves 40 pixels right and down from the middle.
    if (target == own)
        center += QPoint(40, 40);
    form->setGeometry(CenteredIn(center, size, work));
    // Comes last so that a configured test monitor overrides the place chosen above.
    if (!TestMonitorName().isEmpty())
        MoveToTestMonitor(form);
}

QLabel* TAppMdi::StatusPanel()
{
    TAppMdiHostLink* host = Registry().Host;
    return host ? host->Panel() : nullptr;
}

void TAppMdi::WindowsChanged()
{
    if (const auto changed = OnWindowsChanged)
        changed();
}

// --- link --------------------------------------------------------------------------

TAppMdiLink::TAppMdiLink(QWidget* form) : QObject(form), FForm(form)
{
    setObjectName(QStringLiteral("AppMdiLink"));
}

TAppMdiLink* TAppMdiLink::Find(QWidget* form)
{
    if (!form)
        return nullptr;
    // Keeps one link per window; looking at direct children only avoids picking up the link of a
    // nested form.
    if (auto* link = form->findChild<TAppMdiLink*>(QStringLiteral("AppMdiLink"), Qt::FindDirectChildrenOnly))
        return link;
    return new TAppMdiLink(form);
}

TAppMdiLink::~TAppMdiLink()
{
    // A link created only to hold objects was never attached and has no key to give back.
    if (FRegistered)
        TAppMdi::Unregister(FKey, FForm);
    // The object added last goes first, so it can still use those linked before it. Entries
    // already deleted elsewhere are null, and deleting null does nothing.
    for (auto it = FObjects.rbegin(); it != FObjects.rend(); ++it)
        delete it->data();
    // Shared references are released after the QObjects, again from the newest to the oldest.
    while (!FShared.isEmpty())
        FShared.removeLast();
}

void TAppMdiLink::Add(QObject* object)
{
    if (!object)
        return;
    // Adding an object again keeps its first place in the destruction order.
    for (const QPointer<QObject>& existing : FObjects)
        if (existing == object)
            return;
    FObjects.append(object);
}

void TAppMdiLink::Add(std::shared_ptr<void> object)
{
    if (object)
        FShared.append(std::move(object));
}

void TAppMdiLink::Attach(const QString& key)
{
    FKey = key;
    // A registered window is destroyed when it closes, unless its own close
    // handling refused.
    FForm->setAttribute(Qt::WA_DeleteOnClose);
    FForm->installEventFilter(this);
    TAppMdi::Register(key, FForm);
    FRegistered = true;
}

void TAppMdiLink::Undocked()
{
    TAppMdi::SetHeaderVisible(FForm, true);
    ShowDockButton(true);
}

void TAppMdiLink::QueueDock()
{
    // The change of parent rebuilds the window: never inside the click.
    QPointer<QWidget> form(FForm);
    // Two quick clicks may queue two calls; the second finds the window already in a tab, and Dock
    // returns false.
    QTimer::singleShot(0, this, [form] {
        if (form)
            TAppMdi::Dock(form);
    });
}

// The result tells whether the footer can take the button, not whether it is visible. Hiding a
// button that was never created succeeds without creating it.
bool TAppMdiLink::ShowDockButton(bool visible)
{
    auto* code = qobject_cast<TAppCodeForm*>(FForm);
    QWidget* footer = code ? code->Footer() : FForm->findChild<QWidget*>(QStringLiteral("grpFooter"));
    if (!footer)
        return false;
    if (!FDockButton) {
        if (!visible)
            return true;
        if (code) {
            FDockButton = code->AddButton(nullptr, DockCaption, aiDock, [this] { QueueDock(); });
            // A code form places the button through its own footer; other forms need a box layout
            // in grpFooter, and without one no button is made.
            code->Footer()->AddControl(FDockButton, nullptr, ahRight, true);
        } else if (auto* layout = qobject_cast<QBoxLayout*>(footer->layout())) {
            FDockButton = new QPushButton(AppIconIcon(aiDock), DockCaption, footer);
            SetDesignFixedHeight(FDockButton, 32);
            layout->addWidget(FDockButton, 0, Qt::AlignRight | Qt::AlignVCenter);
            connect(FDockButton, &QPushButton::clicked, this, &TAppMdiLink::QueueDock);
        } else {
            return false;
        }
        FDockButton->setObjectName(QStringLiteral("btnDock"));
        FDockButton->setToolTip(QStringLiteral("Przypnij okno z powrotem jako zakładkę okna głównego"));
    }
    if (code)
        code->SetControlVisible(FDockButton, visible);
    else
        FDockButton->setVisible(visible);
    return true;
}

bool TAppMdiLink::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FForm && event->type() == QEvent::WindowTitleChange) {
        if (QTabWidget* tabs = TAppMdi::Tabs())
            if (const int index = tabs->indexOf(FForm); index >= 0)
                tabs->setTabText(index, FForm->windowTitle());
    }
    return false;
}

} // namespace vendaro
