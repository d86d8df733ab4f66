#pragma once
// The main window: the ribbon shell of the program. It builds the ribbon
// from what the modules registered, binds every item to its right, opens the
// feature windows as tabs through the command road, shows the user, the
// database and the company on its status bar and welcome panel, runs the
// background timers and the reminders after its first showing, changes
// company and user while the program runs, and closes the program in order.
#include "app/AppModules.h"
#include "app/mainwindow/MainRibbon.h"
#include "core/db/DbConnectionConfig.h"
#include "core/users/MenuPermissions.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "windows/admin/AdminArea.h"

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <functional>
#include <memory>

class QLabel;
class QTabWidget;
class QTimer;

namespace vendaro {

struct TAppSession;
class TAppRibbonSettings;
class TAppStatusBar;
class TMainNoticeQueue;
class TProgramParameters;

class TfrmMain : public QMainWindow, public TMainHost {
    Q_OBJECT
public:
    // The login window over the session's users, database and user lock:
    // 1 logged in, 3 too many attempts, anything else cancelled.
    using TMainLoginFunc = std::function<int(TUser& user)>;
    // The change of the user's password: 1 changed, 3 too many attempts, else cancelled.
    using TMainChangePasswordFunc = std::function<int(const TUser& user)>;
    // The company choice on the session, always asking; true when one was chosen.
    using TMainSelectCompanyFunc = std::function<bool(TAppSession& session)>;
    // The program settings window; true when the settings were saved.
    using TMainSettingsFunc = std::function<bool(const TMainSettingsRequest& request)>;
    // The books mode of the chosen company for today (may raise).
    using TMainBooksModeFunc = std::function<TMainBooksMode(TMainHost& host)>;
    // The backup window for the connection settings (tests put their own).
    using TMainBackupFunc = std::function<bool(const TDbConnectionParams& params, std::function<bool()> release)>;

    // Creates the window with the program's registration list (or another).
    explicit TfrmMain(const TMainRegistration& registration = RegisterMainWindowParts, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Binds the window to the started session (which it borrows).
    void Initialize(TAppSession& session);
    // Refreshes the session view: texts, books mode, rights of the ribbon.
    void RefreshMenu();
    QString CompanyText() const;
    QString AboutText() const;
    bool ChangeCompany() override;
    void SwitchUser() override;
    void ChangePassword() override;
    bool CheckSessionTakeover();
    // Runs a command of the ribbon by its id.
    TMainCommandResult RunCommand(const QString& id);

    // Administration.
    void ShowBackup() override;
    bool PrepareForRestore();
    void ShowProgramSettings() override;
    void ShowAbout() override;
    void CloseProgram() override { close(); }

    // TMainHost.
    bool IsConnected() const override;
    bool HasCompany() const override;
    bool IsLoggedIn() const override;
    QString ProviderName() const override;
    const TUser& CurrentUser() const override;
    const TCompany& CurrentCompany() const override;
    const TMainBooksMode& BooksMode() const override { return FBooksMode; }
    QWidget* HostWindow() override { return this; }
    bool IsDestroying() const override { return FDestroying; }
    TAppSession* Session() const override { return FSession; }

    TMainRegistry& Registry() { return FRegistry; }
    TAppRibbon* Ribbon() const { return FRibbon; }
    TAppBarManager* BarManager() const { return FBarManager; }
    TAppBarItem* RibbonItem(const QString& id) const { return FRibbonParts.Items.value(id); }
    TAppBar* RibbonGroup(const QString& id) const { return FRibbonParts.Groups.value(id); }
    TAppRibbonTab* RibbonTab(const QString& id) const { return FRibbonParts.Tabs.value(id); }
    TAppRibbonSettings* WindowSettings() const { return FWindowSettings; }
    TMenuPermissions& MenuPermissions() { return FMenuPermissions; }
    TAppStatusBar* StatusPanels() const { return FStatusBar; }
    QString StatusPanelText(int index) const;
    QTabWidget* Tabs() const { return FTabs; }
    QWidget* WelcomePanel() const { return FWelcome; }
    QLabel* WelcomeLabel() const { return FLblWelcome; }
    QLabel* UserInfoLabel() const { return FLblUserInfo; }
    QLabel* DatabaseInfoLabel() const { return FLblDatabaseInfo; }
    QLabel* HintLabel() const { return FLblHint; }
    QTimer* SessionTimer() const { return FSessionTimer; }
    QTimer* JobTimer(const QString& id) const { return FJobTimers.value(id); }
    TMainNoticeQueue* FiscalNotices() const { return FFiscalNotices; }
    QDateTime PreviousLoginAt() const { return FPreviousLoginAt; }
    bool AutoBackupDone() const { return FAutoBackupDone; }
    bool FirstShowPosted() const { return FPendingDraftsChecked; }
    bool SessionTakenOver() const { return FSessionTakenOver; }

    // The window's callbacks; the program fills them when the window is
    // created, tests replace them.
    TMainLoginFunc FExecuteLogin;
    TMainChangePasswordFunc FExecuteChangePassword;
    TMainSelectCompanyFunc FExecuteSelectCompany;
    std::function<void()> FTerminateProgram;
    std::function<void()> FRestartProgram;
    TMainSettingsFunc FExecuteSettings;
    std::function<void()> FAutoBackup;
    TMainBackupFunc FExecuteBackup;
    TMainBooksModeFunc FReadBooksMode;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildStatusBar();
    void BuildWelcomePanel();
    void BuildRibbon();
    void BindPermissions();
    void AttachWindowSettings();
    void CreateTimers();
    void InstallExitOption();
    void RefreshSessionView();
    void ReadBooksMode();
    void ApplyRights();
    void UpdateWelcomeVisibility();
    void FirstShow();
    void ThemeChanged();
    void StopBackgroundWork();
    bool CloseFeatureWindows(const QString& title);
    void WriteCompanyPanel();

    TMainRegistry FRegistry;
    TAppSession* FSession = nullptr;
    TUser FNoUser;
    TCompany FNoCompany;
    TMenuPermissions FMenuPermissions;
    TAppBarManager* FBarManager = nullptr;
    TAppRibbon* FRibbon = nullptr;
    TMainRibbonParts FRibbonParts;
    TAppRibbonSettings* FWindowSettings = nullptr;
    TAppStatusBar* FStatusBar = nullptr;
    QTabWidget* FTabs = nullptr;
    QWidget* FWelcome = nullptr;
    QLabel* FImgLogo = nullptr;
    QLabel* FLblWelcome = nullptr;
    QLabel* FLblUserInfo = nullptr;
    QLabel* FLblDatabaseInfo = nullptr;
    QLabel* FLblHint = nullptr;
    QTimer* FSessionTimer = nullptr;
    QHash<QString, QTimer*> FJobTimers;
    TMainNoticeQueue* FFiscalNotices = nullptr;
    TMainBooksMode FBooksMode;
    QDateTime FPreviousLoginAt;
    bool FAutoBackupDone = false;
    bool FPendingDraftsChecked = false;
    bool FSessionTakenOver = false;
    bool FSessionCheckFailed = false;
    bool FDestroying = false;
};

// Starts a program file detached (tests put their own).
using TMainProcessStarter =
    std::function<bool(const QString& program, const QStringList& arguments, const QString& folder)>;
extern TMainProcessStarter MainProcessStarter;
// Starts this program again with the same arguments; false when it could not.
bool RestartThisProgram();

} // namespace vendaro
