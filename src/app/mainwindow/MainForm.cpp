// The main window's life: what it builds when it is created, its first
// showing, its closing and the order in which it lets go of everything.
#include "app/mainwindow/MainForm.h"

#include "app/AppStartup.h"
#include "app/mainwindow/MainSessionTexts.h"
#include "app/VendaroApp.h"
#include "base/Format.h"
#include "core/db/Database.h"
#include "core/Logger.h"
#include "ui/framework/AppExitGuard.h"
#include "ui/framework/AppFormHeader.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppStatusBar.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "ui/main/AppSession.h"
#include "ui/ribbon/AppRibbonSettings.h"
#include "ui/settings/AppMdiPins.h"
#include "ui/settings/UserWorkspace.h"
#include "windows/admin/DbAutoBackupForm.h"
#include "windows/admin/DbBackupForm.h"
#include "windows/login/LoginForm.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProcess>
#include <QTabWidget>
#include <QTimer>

namespace vendaro {

namespace {

// 3000 ms, so a takeover of the session is looked for every three seconds while the timer runs.
constexpr int SessionCheckIntervalMs = 3000;
const QString ProgramTitle = QStringLiteral("Vendaro");
const QString ProgramKey = QStringLiteral("Vendaro");

} // namespace

// While this is empty, RestartThisProgram uses QProcess::startDetached.
TMainProcessStarter MainProcessStarter;

// Only starts the second process; the running one goes on until the caller ends it, as
// FRestartProgram does.
bool RestartThisProgram()
{
    // Argument 0 is the program itself and is dropped by mid(1): from "program", "-a", "b c" the
    // new process gets "-a" and "b c". The path comes from applicationFilePath instead.
    const QString program = QCoreApplication::applicationFilePath();
    // Each argument stays one argument, blanks and all.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // The new process works in the program's own folder, whatever the current directory is now.
    const QString folder = QCoreApplication::applicationDirPath();
    LogInfo(QStringLiteral("Ponowne uruchomienie programu ") + ProgramTitle + QStringLiteral("."));
    const bool started = MainProcessStarter ? MainProcessStarter(program, arguments, folder)
                                            : QProcess::startDetached(program, arguments, folder);
    if (!started)
        LogError(QStringLiteral("Nie udało się ponownie uruchomić programu ") + program + QStringLiteral("."));
    return started;
}

// --- creation -------------------------------------------------------------------

TfrmMain::TfrmMain(const TMainRegistration& registration, QWidget* parent) : QMainWindow(parent)
{
    FNoUser.IsActive = false; // nobody logged in sees no bound item
    setObjectName(QStringLiteral("frmMain"));
    InitializeAppTheme();
    AddThemeListener(this, &TfrmMain::ThemeChanged);

    // The callbacks read FSession when they are called, because the session arrives only with
    // Initialize, after the constructor. The 0 returned without a session counts as cancelled.
    FExecuteLogin = [this](TUser& user) {
        if (!FSession)
            return 0;
        return TAppStartup::LoginDialog(FSession->Users.get(), FSession->Database.get(), ProgramTitle, ProgramKey,
                                        FSession->UserLock.get(), false, user);
    };
    FExecuteChangePassword = [this](const TUser& user) {
        if (!FSession || !FSession->Users)
            return 0;
        return TfrmLogin::ExecuteChangePassword(FSession->Users.get(), user, ProgramTitle);
    };
    FExecuteSelectCompany = [](TAppSession& session) { return TVendaroApp::SelectCompany(session, true); };
    FTerminateProgram = [] { QCoreApplication::exit(0); };
    // Ends the program through the FTerminateProgram member, so a replaced terminator is used here
    // as well.
    FRestartProgram = [this] {
        RestartThisProgram();
        FTerminateProgram();
    };
    FAutoBackup = [this] {
        if (FSession)
            TVendaroApp::RunAutoBackup(*FSession);
    };

    // Must come before the timers, the ribbon and the hooks, since all of them are built from what
    // the registration puts into FRegistry. An empty registration function leaves the registry as
    // it is.
    if (registration)
        registration(FRegistry);

    CreateTimers();
    InstallExitOption();
    setWindowTitle(ProgramTitle);

    FBarManager = new TAppBarManager(this);
    FBarManager->setObjectName(QStringLiteral("bmMain"));
    FRibbon = new TAppRibbon(FBarManager, this);
    FRibbon->setObjectName(QStringLiteral("rbMain"));
    setMenuWidget(FRibbon);
    BuildRibbon();

    // The tabs have to exist before the welcome panel, which is created as their child.
    FTabs = new QTabWidget(this);
    FTabs->setObjectName(QStringLiteral("AppMdiTabs"));
    setCentralWidget(FTabs);
    BuildWelcomePanel();

    FRegistry.Hooks.InstallAll(*this);
    // A changed session view changes the status text of that name too.
    FollowSessionView(this, [this](const QString& what) {
        // The status bar is built further down, so a change reported before then updates the
        // status text but writes no panel.
        if (!FDestroying && FRegistry.Status.HasProvider(what)) {
            FRegistry.Status.Read(*this, what);
            if (FStatusBar)
                WriteCompanyPanel();
        }
    });
    // Needs the items, groups and tabs that BuildRibbon stored in FRibbonParts.
    BindPermissions();
    BuildStatusBar();
    AttachWindowSettings();

    RefreshSessionView();
    TAppMdi::Initialize(this);
    SetAppMainWindow(this);
    // This global callback holds a pointer to the window; the destructor clears it before the
    // feature windows are freed.
    TAppMdi::OnWindowsChanged = [this] { UpdateWelcomeVisibility(); };
    UpdateWelcomeVisibility();
    InitializeUserWorkspace(FBarManager, FRibbon, &FMenuPermissions, ProgramTitle);
    // Pins may be known by other names of a command; each alias is tied to the ribbon item of that
    // command. Ids without a registered command are passed over.
    for (const QString& id : FRibbonParts.ItemOrder)
        if (const TMainCommand* command = FRegistry.Commands.Find(id))
            for (const QString& alias : command->PinAliases)
                TAppMdiPins::AddItemAlias(alias, FRibbonParts.Items.value(id));
    // No session is bound yet, so CurrentUser() gives FNoUser here.
    SetWorkspaceUser(nullptr, CurrentUser());
    resize(1280, 800);
    ApplyWindowScale(this);
}

// Without a "Help" tab FWindowSettings stays null, so users of WindowSettings() must allow for
// that.
void TfrmMain::AttachWindowSettings()
{
    TAppRibbonTab* help = FRibbonParts.Tabs.value(QStringLiteral("Help"));
    if (!help)
        return;
    FWindowSettings = TAppRibbonSettings::Attach(FBarManager, help);
    FWindowSettings->OnChanged = [](const QString& text) {
        // Only texts that begin with "Wygląd" reach the log; other changes of the window settings
        // pass silently.
        if (text.startsWith(QStringLiteral("Wygląd")))
            LogInfoFmt(QStringLiteral("Zmieniono wygląd programu (%s)."), text);
    };
}

// The session timer is only prepared here and not started. A job timer starts at once only when
// its spec has EnabledAtCreation; the others wait to be started through JobTimer.
void TfrmMain::CreateTimers()
{
    FSessionTimer = new QTimer(this);
    FSessionTimer->setObjectName(QStringLiteral("FSessionTimer"));
    FSessionTimer->setInterval(SessionCheckIntervalMs);
    connect(FSessionTimer, &QTimer::timeout, this, [this] { CheckSessionTakeover(); });
    for (const TMainTimerSpec& spec : FRegistry.Jobs.Timers()) {
        auto* timer = new QTimer(this);
        timer->setObjectName(spec.Id);
        timer->setInterval(spec.IntervalMs);
        // The id is copied because the handler runs long after the loop's reference to the spec is
        // gone.
        const QString id = spec.Id;
        connect(timer, &QTimer::timeout, this, [this, id] { FRegistry.Jobs.RunTimer(*this, id); });
        if (spec.EnabledAtCreation)
            timer->start();
        FJobTimers.insert(spec.Id, timer);
    }
    FFiscalNotices = new TMainNoticeQueue(QStringLiteral("Obowiązek kasy"), this);
}

void TfrmMain::InstallExitOption()
{
    // While no closing copy was made and an administrator works, the exit
    // question offers a copy of the database before closing.
    FillProvider<AppExitCloseOptionProvider>(
        TDbAutoBackupUI::CloseOption([this](TDbConnectionParams& params, TProgramParameters*& parameters) {
            // False means that no copy is offered. FSession is tested before it is used, and
            // FAutoBackupDone ends the offer once a copy has been run at closing or a restore has
            // been prepared.
            if (FAutoBackupDone || !FSession || !FSession->IsConnected() || !FSession->HasUser()
                || !FSession->User.IsAdmin)
                return false;
            // The connection settings are copied out, while the parameters stay owned by the
            // session and are only lent. With no parameters the answer is false even though params
            // has been filled.
            params = FSession->ConnectionParams;
            parameters = FSession->Parameters.get();
            return parameters != nullptr;
        }));
}

// A command that the layout has no place for is only logged: it stays registered but gets no
// ribbon item. Every item reports its id to RunCommand, so clicks and calls from code take the
// same way.
void TfrmMain::BuildRibbon()
{
    const TMainPlacedRibbon placed = PlaceMainRibbon(MainRibbonLayout(), FRegistry.Commands, {QStringLiteral("Help")});
    for (const QString& id : placed.Unplaced)
        LogWarningFmt(QStringLiteral("Polecenie „%s” nie ma miejsca na wstążce okna głównego."), id);
    FRibbonParts = BuildMainRibbon(FRibbon, placed, FRegistry.Commands, [this](const QString& id) { RunCommand(id); });
}

void TfrmMain::BindPermissions()
{
    for (const QString& id : FRibbonParts.ItemOrder) {
        const TMainCommand* command = FRegistry.Commands.Find(id);
        TMenuComponent* item = FRibbonParts.Items.value(id);
        if (!command || !item)
            continue;
        // Stays empty when the command has no condition of its own. The check is copied into the
        // closure, so the binding does not depend on the command record.
        std::function<bool()> condition;
        if (command->Condition) {
            const auto check = command->Condition;
            condition = [this, check] { return check(*this); };
        }
        // The condition counts only for caKey, together with the function code and level, and for
        // caAnyUser. For caAdminOnly it is not passed on, so a condition set on such a command has
        // no effect here.
        switch (command->Access) {
        case caKey:
            FMenuPermissions.Bind(item, command->FunctionCode, command->Level, condition);
            break;
        case caAdminOnly:
            FMenuPermissions.BindAdminOnly(item);
            break;
        case caAnyUser:
            // A missing condition is replaced by one that is always true, so the item is still
            // bound and the binding always has a function to call.
            FMenuPermissions.BindCondition(item, condition ? condition : [] { return true; });
            break;
        case caNotBound:
            break;
        }
    }
    for (TAppBar* group : FRibbonParts.GroupList)
        FMenuPermissions.AddContainer(group);
    for (TAppRibbonTab* tab : FRibbonParts.TabList)
        FMenuPermissions.AddContainer(tab);
}

void TfrmMain::BuildStatusBar()
{
    FStatusBar = new TAppStatusBar(this);
    FStatusBar->setObjectName(QStringLiteral("sbMain"));
    setStatusBar(FStatusBar);
    // Four panels, with indexes 0 to 3. Panel 2 gets the version here; code that writes or reads a
    // panel relies on these positions.
    for (int i = 0; i < 4; ++i)
        FStatusBar->AddPanel();
    LayoutMainStatusBar(FStatusBar);
    FStatusBar->Panel(2)->setText(MainVersionPanelText(TAppStartup::ProgramVersion()));
}

// The panel is a child of the tab widget but not one of its pages, so no layout sizes it;
// eventFilter and UpdateWelcomeVisibility set its geometry.
void TfrmMain::BuildWelcomePanel()
{
    FWelcome = new QWidget(FTabs);
    FWelcome->setObjectName(QStringLiteral("lcMain"));
    FWelcome->setAutoFillBackground(true);
    FWelcome->setBackgroundRole(QPalette::Base);
    auto* outer = new QVBoxLayout(FWelcome);
    // The spare height is shared 2 to 3 with the stretch at the end: of 500 spare pixels 200 go
    // above the content and 300 below, which puts it a little above the middle.
    outer->addStretch(2);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    FImgLogo = new QLabel(FWelcome);
    FImgLogo->setObjectName(QStringLiteral("imgLogo"));
    FImgLogo->setPixmap(QPixmap::fromImage(LoadAppLogo()));
    FImgLogo->setFocusPolicy(Qt::NoFocus);
    row->addWidget(FImgLogo, 0, Qt::AlignVCenter);
    row->addSpacing(24);
    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    FLblWelcome = new QLabel(QStringLiteral("Witaj"), FWelcome);
    FLblWelcome->setObjectName(QStringLiteral("lblWelcome"));
    SetDesignFontSize(FLblWelcome, 20);
    // The font is read after the design size has been set, so the bold copy keeps that size.
    QFont bold = FLblWelcome->font();
    bold.setBold(true);
    FLblWelcome->setFont(bold);
    FLblUserInfo = new QLabel(FWelcome);
    FLblUserInfo->setObjectName(QStringLiteral("lblUserInfo"));
    FLblDatabaseInfo = new QLabel(FWelcome);
    FLblDatabaseInfo->setObjectName(QStringLiteral("lblDatabaseInfo"));
    FLblHint = new QLabel(QStringLiteral("Wybierz funkcję programu na wstążce u góry okna."), FWelcome);
    FLblHint->setObjectName(QStringLiteral("lblHint"));
    text->addWidget(FLblWelcome);
    text->addWidget(FLblUserInfo);
    text->addWidget(FLblDatabaseInfo);
    text->addSpacing(12);
    text->addWidget(FLblHint);
    row->addLayout(text);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(3);
    FTabs->installEventFilter(this);
}

// Keeps the welcome panel as large as the tab widget. The event is only watched and still goes on
// to its receiver.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FTabs && FWelcome && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        FWelcome->setGeometry(FTabs->rect());
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::UpdateWelcomeVisibility()
{
    if (!FWelcome || FDestroying)
        return;
    // Called also while a closing window leaves the registry, before its tab goes.
    const bool none = TAppMdi::WindowCount() == 0;
    FWelcome->setVisible(none);
    if (none) {
        // The panel takes the present size and is raised, since it shares the tab widget with the
        // pages and could otherwise lie beneath them.
        FWelcome->setGeometry(FTabs->rect());
        FWelcome->raise();
    }
}

void TfrmMain::ThemeChanged()
{
    // The listener is registered before the labels are built, so a theme change may arrive while
    // the label is still null.
    if (FLblHint)
        SetTextColor(FLblHint, ThemeTextColor());
}

// --- showing and closing --------------------------------------------------------

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events come again whenever the window is hidden and shown, but the reminders belong to
    // the first showing only. The flag is set before the call is queued, so a second event cannot
    // queue another.
    if (FPendingDraftsChecked)
        return;
    FPendingDraftsChecked = true;
    // The series runs once the showing itself has finished.
    QMetaObject::invokeMethod(this, [this] { FirstShow(); }, Qt::QueuedConnection);
}

void TfrmMain::FirstShow()
{
    if (FDestroying)
        return;
    FRegistry.Reminders.Run(*this, rmFirstShow);
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // The exit question has been answered (the exit guard asks before this).
    if (!FAutoBackupDone && FAutoBackup) {
        // Set before the copy starts, so a close that comes again does not start a second one. It
        // stays set when a feature window then refuses to close: the next attempt makes no new
        // copy.
        FAutoBackupDone = true;
        FAutoBackup();
    }
    // A feature window that keeps unsaved work may refuse; the program then
    // stays open rather than lose it.
    if (!TAppMdi::CloseAll()) {
        event->ignore();
        return;
    }
    event->accept();
}

// The order matters: first everything that could call back into the window is cut off, then the
// feature windows go, then the background work stops. The session is borrowed and must still be
// alive here, because it is read for the log near the end.
TfrmMain::~TfrmMain()
{
    // Set first, because the session view handler, UpdateWelcomeVisibility and FirstShow test it
    // and do nothing during the teardown.
    FDestroying = true;
    FSessionTimer->stop();
    FRegistry.Hooks.ClearAll();
    ClearProvider<AppExitCloseOptionProvider>();
    FinalizeUserWorkspace();
    // Cleared before FreeAll, so that windows being freed no longer report to this one.
    TAppMdi::OnWindowsChanged = nullptr;
    TAppMdi::FreeAll();
    TAppMdi::Finalize();
    RemoveThemeListener(this, &TfrmMain::ThemeChanged);
    FormHeaderCompanyText.clear();
    StopBackgroundWork();
    for (QTimer* timer : FJobTimers)
        timer->stop();
    if (FSession && FSession->HasUser())
        LogInfoFmt(QStringLiteral("Zamknięto program (użytkownik %s)."), FSession->User.Login);
    // The scale store holds the session's user repository, which goes next.
    ClearProvider<WindowScaleStoreProvider>();
    // Another window may have been registered as the main one since, and its entry must not be
    // cleared.
    if (AppMainWindow() == this)
        SetAppMainWindow(nullptr);
}

// Runs both from PrepareForRestore and again from the destructor, so jobs must stand being stopped
// twice.
void TfrmMain::StopBackgroundWork() { FRegistry.Jobs.StopAll(*this); }

// --- the host -------------------------------------------------------------------

bool TfrmMain::IsConnected() const { return FSession && FSession->IsConnected(); }

bool TfrmMain::HasCompany() const { return FSession && FSession->HasCompany(); }

// A user id of 0 stands for nobody logged in.
bool TfrmMain::IsLoggedIn() const { return FSession && FSession->User.Id != 0; }

QString TfrmMain::ProviderName() const { return IsConnected() ? FSession->ConnectionParams.Provider : QString(); }

// Always returns a real object: while nobody is logged in it is the inactive FNoUser, so callers
// need no null test.
const TUser& TfrmMain::CurrentUser() const { return IsLoggedIn() ? FSession->User : FNoUser; }

// FNoCompany is used only without a session. A session with no chosen company gives its own
// Company record, so ask HasCompany() first.
const TCompany& TfrmMain::CurrentCompany() const { return FSession ? FSession->Company : FNoCompany; }

// A missing status bar or panel reads as an empty text.
QString TfrmMain::StatusPanelText(int index) const
{
    const QLabel* panel = FStatusBar ? FStatusBar->Panel(index) : nullptr;
    return panel ? panel->text() : QString();
}

TMainCommandResult TfrmMain::RunCommand(const QString& id)
{
    return TMainCommandRoad::Run(*this, FRegistry.Commands, id);
}

} // namespace vendaro
