// The main window on a real session: a SQLite database prepared by the start,
// the administrator and another user, two companies, and the user lock.
#include "MainTestSupport.h"

#include "app/AppModules.h"
#include "app/AppTestSupport.h"
#include "app/VendaroApp.h"
#include "app/mainwindow/MainForm.h"
#include "app/mainwindow/MainRibbon.h"
#include "core/admin/DbAutoBackup.h"
#include "core/db/Database.h"
#include "core/db/ProgramParameters.h"
#include "core/users/UserRepository.h"
#include "core/users/UserSessionLock.h"
#include "masterdata/company/CompanyRepository.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppExitGuard.h"
#include "ui/framework/AppFormHeader.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppStatusBar.h"
#include "ui/framework/AppTheme.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRibbonLayout.h"
#include "ui/ribbon/AppRibbonLayout.h"
#include "ui/ribbon/AppRibbonSettings.h"
#include "ui/settings/UserWorkspace.h"
#include "windows/admin/DbAutoBackupForm.h"
#include "windows/users/UsersForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

namespace vendaro::test {

namespace {

// A feature window that may keep its unsaved work.
class TStubbornWindow : public QWidget {
public:
    // Windows refuse by default. Setting this to false on an open window lets its next close
    // succeed.
    bool Refuse = true;

protected:
    // An ignored close event makes QWidget::close() return false and leaves the window open, which
    // is the signal that its work is being kept.
    void closeEvent(QCloseEvent* event) override
    {
        if (Refuse)
            event->ignore();
        else
            event->accept();
    }
};

// The factory copies this value when it creates a window, so a later change does not reach a
// window that is already open; tests then use the window's own Refuse. SetUp resets it because a
// global outlives the test.
bool gRefuseClose = false;

// The program's commands and a sales command (on the item "JPK_FA", which no module
// registers yet) whose window may refuse to close.
void TestRegistration(TMainRegistry& registry)
{
    RegisterMainWindowParts(registry);
    // The template fills in more than the id: the window is later found under the key INVOICES,
    // which is not set in this function.
    TMainCommand invoices = MainCommandTemplate(QStringLiteral("JpkFa"));
    invoices.Title = QStringLiteral("Faktury sprzedaży");
    invoices.NeedsCompany = true;
    invoices.CompanyMessage = TMainCommandRoad::SelectCompanyMessage(QStringLiteral("faktury"), true);
    invoices.SupportsProvider = IsSupportedProgramProvider;
    invoices.ProviderMessage = TMainCommandRoad::ProviderMessage(QStringLiteral("Faktury"), true);
    invoices.CreateWindow = [](TMainCommandContext&) -> QWidget* {
        auto* window = new TStubbornWindow;
        window->Refuse = gRefuseClose;
        window->setWindowTitle(QStringLiteral("Faktury sprzedaży"));
        return window;
    };
    registry.Commands.Add(invoices);
}

// Starts each test with a fresh SQLite database, two companies and the administrator logged in to
// Alfa. The main window is not opened here, so a test can still change the user, the lock or the
// settings that the window reads in Initialize.
class TMainFormTest : public TAppTest {
protected:
    void SetUp() override
    {
        TAppTest::SetUp();
        gRefuseClose = false;
        Params.Name = QStringLiteral("Biuro");
        Params.Provider = QStringLiteral("SQLite");
        Params.Database = ProgramDir.File(QStringLiteral("firma.db"));
        MakeDatabaseFile(Params.Database);
        Session.Database = std::make_unique<TdmDatabase>();
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests can
        // rely on a connected and prepared session.
        ASSERT_TRUE(Session.Database->Connect(Params));
        TVendaroApp::SetConnection(Session, Params);
        bool adminCreated = false;
        QString error;
        ASSERT_TRUE(TVendaroApp::PrepareDatabase(Session, adminCreated, error)) << error.toStdString();
        // The repositories in the session are used only after the database has been prepared. Alfa
        // gets a NIP and Beta none, which later shows both forms of the company text.
        Alfa = SaveCompany(QStringLiteral("Alfa"), QStringLiteral("5260250274"));
        Beta = SaveCompany(QStringLiteral("Beta"), QString());
        // The fixture never saves this account; it is expected to exist once the database is
        // prepared.
        ASSERT_TRUE(Session.Users->FindByLogin(QStringLiteral("Admin"), Admin));
        // The company is set before LogIn, because the rights applied there depend on the
        // session's company.
        Session.Company = Alfa;
        LogIn(Admin);
    }

    void TearDown() override
    {
        // The window works directly on Session, so it is destroyed before the session is freed;
        // otherwise its timers and destructor could reach objects that are gone.
        Main.reset();
        TVendaroApp::FreeSession(Session);
        TAppTest::TearDown();
    }

    TCompany SaveCompany(const QString& name, const QString& nip)
    {
        TCompany company;
        // The kind follows from the NIP: a company with one is ckBusiness, and one without is
        // ckRevenueRecords and gets an e-mail instead. Alfa takes the first path and Beta the
        // second.
        company.Kind = nip.isEmpty() ? ckRevenueRecords : ckBusiness;
        company.Email = nip.isEmpty() ? QStringLiteral("biuro@beta.pl") : QString();
        company.ShortName = name;
        company.Name = name + QStringLiteral(" sp. z o.o.");
        company.Nip = nip;
        Session.Companies->Save(company);
        // The company is returned after Save because the tests need its Id for access lists and
        // per-company rights.
        return company;
    }

    // Replaces the user without the login window. An open main window does not show the change
    // until RefreshMenu is called.
    void LogIn(const TUser& user)
    {
        Session.User = user;
        TVendaroApp::ApplyCompanyRights(Session);
    }

    // A user of the database with rights of his own.
    TUser SaveUser(const QString& login, std::initializer_list<std::pair<QString, TUserPermissions>> rights = {})
    {
        TUser user;
        user.Login = login;
        user.FullName = QStringLiteral("Ewa Nowak");
        user.IsActive = true;
        user.SetPassword(QStringLiteral("haslo-Ewy-1"));
        for (const auto& [key, set] : rights)
            user.Permissions.SetPermissions(key, set);
        Session.Users->Save(user);
        // Reading the user back gives the copy what the database stored, with the rights then
        // applied for Alfa. The check is EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(Session.Users->FindByLogin(login, user));
        Session.Users->ApplyCompany(user, Alfa.Id);
        return user;
    }

    void OpenMain()
    {
        Main = std::make_unique<TfrmMain>(TestRegistration);
        // The counters are installed before Initialize, so a restart or an end of the program is
        // counted and the test process keeps running.
        Main->FRestartProgram = [this] { ++Restarts; };
        Main->FTerminateProgram = [this] { ++Terminations; };
        Main->Initialize(Session);
    }

    // An item that does not exist counts as not visible, the same as a hidden one.
    bool Visible(const QString& id) const
    {
        const TAppBarItem* item = Main->RibbonItem(id);
        return item && item->IsVisible();
    }

    TAppSession Session;
    TDbConnectionParams Params;
    TCompany Alfa;
    TCompany Beta;
    TUser Admin;
    // Held by pointer so that a test can destroy the window early and check what it leaves behind.
    std::unique_ptr<TfrmMain> Main;
    int Restarts = 0;
    int Terminations = 0;
};

} // namespace

TEST_F(TMainFormTest, AUserWithoutTheRightDoesNotSeeTheCommandAndAForcedCallIsRefused)
{
    // The user has a right, but on TRANSFERS, so the test covers more than an empty permission
    // set: a right on one key must not reveal items bound to others.
    LogIn(SaveUser(QStringLiteral("ewa"), {{QStringLiteral("TRANSFERS"), {upView}}}));
    OpenMain();
    TModalScript script;

    EXPECT_FALSE(Visible(QStringLiteral("JpkFa")));
    // Visibility rises from the items: a group without visible items is hidden, and then so is a
    // tab without visible groups.
    EXPECT_FALSE(Main->RibbonGroup(QStringLiteral("Sales"))->IsVisible());
    EXPECT_FALSE(Main->RibbonTab(QStringLiteral("Home"))->IsVisible()) << "a tab without visible groups";
    for (const char* id : {"Users", "DbConnections", "Backup"})
        EXPECT_FALSE(Visible(QString::fromLatin1(id))) << id;
    EXPECT_FALSE(Main->RibbonTab(QStringLiteral("Admin"))->IsVisible());
    for (const char* id : {"ChangeCompany", "ChangePassword", "SwitchUser", "About", "Exit"})
        EXPECT_TRUE(Visible(QString::fromLatin1(id))) << id;

    // Hiding an item is not the only barrier. RunCommand makes the checks again, and since
    // connection, company and provider are fine here, the missing right is what stops it.
    EXPECT_EQ(Main->RunCommand(QStringLiteral("JpkFa")), crNoRight);
    ASSERT_EQ(script.Dialogs.size(), 1);
    EXPECT_EQ(script.Dialogs[0].Title, QStringLiteral("Faktury sprzedaży"));
    EXPECT_EQ(script.Dialogs[0].Message, QStringLiteral("Brak uprawnienia „Podgląd” do tej funkcji - nadaje je "
                                                        "administrator w oknie użytkownika (zakładka „Uprawnienia”) "
                                                        "albo w roli."));
    EXPECT_EQ(TAppMdi::Count(), 0);
    EXPECT_EQ(Main->RunCommand(QStringLiteral("Users")), crNoRight);
    EXPECT_EQ(script.Dialogs.last().Message,
              QStringLiteral("Funkcja „Użytkownicy” jest dostępna tylko dla administratora."));

    // The administrator sees it all and opens the window as a tab.
    LogIn(Admin);
    // LogIn changed only the session, so the ribbon has to be worked out again.
    Main->RefreshMenu();
    for (const char* id : {"JpkFa", "Users", "DbConnections", "Backup"})
        EXPECT_TRUE(Visible(QString::fromLatin1(id))) << id;
    EXPECT_TRUE(Main->RibbonTab(QStringLiteral("Home"))->IsVisible());
    EXPECT_FALSE(Main->WelcomePanel()->isHidden());
    EXPECT_EQ(Main->RunCommand(QStringLiteral("JpkFa")), crOpened);
    EXPECT_EQ(Main->Tabs()->count(), 1);
    EXPECT_TRUE(Main->WelcomePanel()->isHidden()) << "an open tab hides the welcome panel";
    EXPECT_EQ(Main->RunCommand(QStringLiteral("JpkFa")), crBroughtToFront);
    EXPECT_EQ(Main->Tabs()->count(), 1);
    TAppMdi::CloseAll();
    EXPECT_EQ(Main->Tabs()->count(), 0);
    EXPECT_FALSE(Main->WelcomePanel()->isHidden()) << "closing the last tab shows it again";
}

TEST_F(TMainFormTest, InitializeShowsUserDatabaseAndCompany)
{
    OpenMain();
    // The panels have fixed places: 0 is the user, 1 the database, 2 the version and 3 the
    // company. Other tests rely on the same numbers.
    EXPECT_EQ(Main->StatusPanelText(0), QStringLiteral("Użytkownik: ") + Admin.DisplayName()
                                            + QStringLiteral(" (administrator)"));
    EXPECT_EQ(Main->StatusPanelText(1), QStringLiteral("Baza danych: SQLite: ") + Params.Database);
    EXPECT_TRUE(Main->StatusPanelText(2).startsWith(QStringLiteral("Wersja ")));
    // The NIP is saved as ten digits and shown in groups of 3-3-2-2, so 5260250274 becomes
    // 526-025-02-74.
    EXPECT_EQ(Main->StatusPanelText(3), QStringLiteral("Firma: Alfa (NIP 526-025-02-74)"));
    EXPECT_EQ(Main->CompanyText(), Main->StatusPanelText(3));
    EXPECT_EQ(FormHeaderCompanyText, QStringLiteral("Alfa (NIP 526-025-02-74)"));
    EXPECT_EQ(Main->windowTitle(), QStringLiteral("Vendaro - Alfa - ") + Admin.DisplayName());
    EXPECT_EQ(Main->WelcomeLabel()->text(), QStringLiteral("Witaj, ") + Admin.DisplayName());
    EXPECT_EQ(Main->DatabaseInfoLabel()->text(), QStringLiteral("Baza danych: Biuro - SQLite: ") + Params.Database);
    // The session timer exists in any case but runs only when the session has a user lock to
    // watch. Its interval is 3000 ms, while the UPO timer below waits 3600000 ms, which is one
    // hour.
    EXPECT_FALSE(Main->SessionTimer()->isActive()) << "no user lock in this session";
    EXPECT_EQ(Main->SessionTimer()->interval(), 3000);
    EXPECT_TRUE(Main->JobTimer(MainKsefAutoTimer)->isActive());
    EXPECT_EQ(Main->JobTimer(MainUpoTimer)->interval(), 3600000);
    // The about text uses the company's full name, where the status bar uses the short one, and
    // its lines end with CR LF.
    EXPECT_TRUE(Main->AboutText().contains(QStringLiteral("Firma: Alfa sp. z o.o.\r\n")));

    // The header text and the exit option provider live outside the window. They must be cleared
    // with it, or later forms would show an old company or call into a destroyed window.
    Main.reset();
    EXPECT_EQ(FormHeaderCompanyText, QString()) << "emptied with the window";
    EXPECT_FALSE(Provider<AppExitCloseOptionProvider>());
}

TEST_F(TMainFormTest, ChangeOfCompanyReinitialisesTheWindow)
{
    int sessionReads = 0;
    QStringList reminders;
    OpenMain();
    // Parts added after Initialize still count, because the change of company reads the registry
    // again. The counter and the list show how often the session's status and reminders were run.
    Main->Registry().Status.Add({QStringLiteral("VatUe"), srSession,
                                 [&sessionReads](TMainHost& host) {
                                     ++sessionReads;
                                     return QStringLiteral("VAT-UE dla ") + host.CurrentCompany().ShortName;
                                 },
                                 QStringLiteral("przypomnienia VAT-UE")});
    Main->Registry().Reminders.Add({QStringLiteral("Ksef"), QStringLiteral("ksef"), true, QString(), upView,
                                    [&reminders](TMainHost& host) { reminders << host.CurrentCompany().ShortName; },
                                    QString()});
    TModalScript script;
    TLogCapture log;

    // The same company again: nothing changes but the view.
    Main->FExecuteSelectCompany = [](TAppSession&) { return true; };
    EXPECT_FALSE(Main->ChangeCompany());
    EXPECT_EQ(sessionReads, 0);
    EXPECT_TRUE(reminders.isEmpty());

    // The hook sets the company in the session itself; its return value only says that the choice
    // was confirmed.
    Main->FExecuteSelectCompany = [this](TAppSession& session) {
        session.Company = Beta;
        return true;
    };
    EXPECT_TRUE(Main->ChangeCompany());
    // The text from the status part is joined to the company with " - ", and it already names
    // Beta, so it was read after the switch.
    EXPECT_EQ(Main->StatusPanelText(3), QStringLiteral("Firma: Beta - VAT-UE dla Beta"));
    EXPECT_EQ(Main->windowTitle(), QStringLiteral("Vendaro - Beta - ") + Admin.DisplayName());
    EXPECT_EQ(FormHeaderCompanyText, QString()) << "Beta has no NIP";
    EXPECT_EQ(sessionReads, 1);
    EXPECT_EQ(reminders, QStringList{QStringLiteral("Beta")});
    EXPECT_TRUE(log.Contains(QStringLiteral("Użytkownik Admin zmienił firmę na Beta.")));
    EXPECT_TRUE(script.Dialogs.isEmpty());

    // A feature window that keeps its work stops the change.
    gRefuseClose = true;
    ASSERT_EQ(Main->RunCommand(QStringLiteral("JpkFa")), crOpened);
    int selections = 0;
    // Counts its calls and would accept the choice. The count staying at 0 shows that the windows
    // are closed before the user is asked for a company.
    Main->FExecuteSelectCompany = [&selections](TAppSession&) { return ++selections > 0; };
    EXPECT_FALSE(Main->ChangeCompany());
    EXPECT_EQ(selections, 0);
    ASSERT_EQ(script.Dialogs.size(), 1);
    EXPECT_EQ(script.Dialogs[0].Title, QStringLiteral("Zmiana firmy"));
    EXPECT_EQ(script.Dialogs[0].Message,
              QStringLiteral("Zamknij otwarte okna funkcji programu (zakładki) i spróbuj ponownie."));
    // The cast holds because the window under this key comes from the factory in TestRegistration.
    // Letting it close keeps it from refusing during teardown.
    static_cast<TStubbornWindow*>(TAppMdi::Find(QStringLiteral("INVOICES")))->Refuse = false;
}

TEST_F(TMainFormTest, ChangeOfUserIsRefusedWhileAFeatureWindowIsOpen)
{
    OpenMain();
    TModalScript script;
    gRefuseClose = true;
    ASSERT_EQ(Main->RunCommand(QStringLiteral("JpkFa")), crOpened);
    int logins = 0;
    // The login hook answers with a code: 1 means that a user logged in, and 2, used further down,
    // that the login was cancelled.
    Main->FExecuteLogin = [&logins](TUser&) {
        ++logins;
        return 1;
    };
    Main->SwitchUser();
    EXPECT_EQ(logins, 0);
    ASSERT_EQ(script.Dialogs.size(), 1);
    EXPECT_EQ(script.Dialogs[0].Title, QStringLiteral("Zmiana użytkownika"));
    // The refusal comes before the logout, so the session is untouched and the program is not
    // ended.
    EXPECT_EQ(Session.User.Id, Admin.Id) << "the user stays logged in";
    EXPECT_EQ(Terminations, 0);

    // With the window closed the login runs and the view follows the new user.
    static_cast<TStubbornWindow*>(TAppMdi::Find(QStringLiteral("INVOICES")))->Refuse = false;
    const TUser ewa = SaveUser(QStringLiteral("ewa"), {{QStringLiteral("INVOICES"), {upView}}});
    Main->FExecuteLogin = [&](TUser& user) {
        ++logins;
        // Checked inside the hook because this is the only moment between the old user's logout
        // and the new user's login.
        EXPECT_EQ(Session.User.Id, 0) << "the old user is logged out first";
        user = ewa;
        return 1;
    };
    TLogCapture log;
    Main->SwitchUser();
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(Session.User.Login, QStringLiteral("ewa"));
    // The name is followed by the login and then by the role, which here is "użytkownik" instead
    // of "administrator".
    EXPECT_EQ(Main->StatusPanelText(0), QStringLiteral("Użytkownik: Ewa Nowak (ewa) (użytkownik)"));
    EXPECT_TRUE(Visible(QStringLiteral("JpkFa")));
    EXPECT_FALSE(Visible(QStringLiteral("Users")));
    EXPECT_TRUE(log.Contains(QStringLiteral("Wylogowano użytkownika Admin.")));
    EXPECT_EQ(Terminations, 0);

    // A cancelled login ends the program.
    Main->FExecuteLogin = [](TUser&) { return 2; };
    Main->SwitchUser();
    EXPECT_EQ(Terminations, 1);
    EXPECT_EQ(Session.User.Id, 0);
    EXPECT_TRUE(log.Contains(QStringLiteral("Program zamknięty - logowanie anulowane.")));
    EXPECT_EQ(Main->StatusPanelText(0), QStringLiteral("Nie zalogowano"));
    EXPECT_FALSE(Visible(QStringLiteral("JpkFa")));
}

TEST_F(TMainFormTest, ANewUserWithoutAccessToTheCompanyChoosesAnother)
{
    OpenMain();
    TUser ewa = SaveUser(QStringLiteral("ewa"));
    // Access is narrowed to Beta in this copy only, while the session is still on Alfa. The login
    // hook passes the copy on, so the window meets a user who may not work in the current company.
    ewa.CompanyIds = {Beta.Id};
    Main->FExecuteLogin = [&ewa](TUser& user) {
        user = ewa;
        return 1;
    };
    TLogCapture log;
    TModalScript script;
    // Declining the choice leaves no company the user may open, so the new user is logged out and
    // the program ends once.
    Main->FExecuteSelectCompany = [](TAppSession&) { return false; };
    Main->SwitchUser();
    EXPECT_TRUE(log.Contains(QStringLiteral("Użytkownik ewa nie ma dostępu do firmy Alfa - wybór innej firmy.")));
    EXPECT_TRUE(log.Contains(QStringLiteral("Program zamknięty - użytkownik ewa nie wybrał firmy, do której ma dostęp.")));
    EXPECT_EQ(Terminations, 1);
    EXPECT_EQ(Session.User.Id, 0);
}

TEST_F(TMainFormTest, PasswordChangeWithTooManyAttemptsEndsTheProgram)
{
    OpenMain();
    TLogCapture log;
    // Code 2 leaves the program running, while code 3 stands for too many wrong passwords and ends
    // it.
    Main->FExecuteChangePassword = [](const TUser&) { return 2; };
    Main->ChangePassword();
    EXPECT_EQ(Terminations, 0);
    Main->FExecuteChangePassword = [](const TUser&) { return 3; };
    Main->ChangePassword();
    EXPECT_EQ(Terminations, 1);
    EXPECT_TRUE(log.Contains(
        QStringLiteral("Program zamknięty - przekroczono liczbę prób podania hasła przy zmianie hasła (Admin).")));
}

TEST_F(TMainFormTest, ATakeoverRequestClosesTheSessionWithItsMessage)
{
    // The lock is opened and acquired before the window, because Initialize starts the session
    // timer only for a session that has one.
    TVendaroApp::OpenUserLock(Session);
    ASSERT_TRUE(Session.UserLock);
    TUserSessionInfo busy;
    ASSERT_TRUE(Session.UserLock->Acquire(Admin.Id, busy));
    OpenMain();
    EXPECT_TRUE(Main->SessionTimer()->isActive());
    TModalScript script;
    TLogCapture log;
    // Without a request the check answers false and changes nothing, so it can be repeated by the
    // timer.
    EXPECT_FALSE(Main->CheckSessionTakeover());
    EXPECT_EQ(Restarts, 0);

    // An administrator on another computer logs this user out.
    TdmDatabase other;
    ASSERT_TRUE(other.Connect(Params));
    TUserSessionLock otherLock(other.UniConnection(), QStringLiteral("VENDARO"), QStringLiteral("KSIEGOWA-2"));
    ASSERT_TRUE(otherLock.RequestLogout(Admin.Id, QStringLiteral("Szef")));

    // The check is called directly instead of waiting for the 3-second timer. It stops that timer,
    // shows the message, releases the lock and asks for a restart.
    EXPECT_TRUE(Main->CheckSessionTakeover());
    EXPECT_TRUE(Main->SessionTakenOver());
    EXPECT_FALSE(Main->SessionTimer()->isActive());
    EXPECT_EQ(Restarts, 1);
    ASSERT_EQ(script.Dialogs.size(), 1);
    EXPECT_EQ(script.Dialogs[0].Title, QStringLiteral("Wylogowano"));
    EXPECT_TRUE(script.Dialogs[0].Message.startsWith(QStringLiteral("Administrator Szef wylogował użytkownika ")
                                                      + Admin.DisplayName() + QStringLiteral(" z programu")))
        << script.Dialogs[0].Message.toStdString();
    EXPECT_TRUE(script.Dialogs[0].Message.endsWith(QStringLiteral("Program uruchomi się ponownie z oknem logowania.")));
    EXPECT_TRUE(log.Contains(QStringLiteral("Wylogowano użytkownika Admin - wylogował go administrator Szef")));
    EXPECT_FALSE(otherLock.IsActive(Admin.Id)) << "the lock was released";
    // The check stops for good.
    EXPECT_FALSE(Main->CheckSessionTakeover());
    EXPECT_EQ(Restarts, 1);
}

TEST_F(TMainFormTest, ShutdownRunsTheDueBackupOnce)
{
    TTempDir copies;
    // With bfEveryClose a copy is due at each close, so the result does not depend on the time or
    // on earlier copies. The settings are saved in the database before the window opens.
    TDbAutoBackupSettings settings = TDbAutoBackup::DefaultSettings();
    settings.Enabled = true;
    settings.Frequency = bfEveryClose;
    settings.Directory = copies.Path();
    TDbAutoBackup::SaveSettings(*Session.Parameters, settings);
    RegisterAppModules(); // the automatic backup at close
    OpenMain();
    Main->show();
    ASSERT_NE(TAppExitGuard::GuardOf(Main.get()), nullptr);

    int backupWindows = 0;
    TModalScript script;
    // The question about closing is answered with "Zamknij"; other message dialogs get their own
    // default button.
    script.AppDialog = [](TfrmAppDialog& dialog) {
        if (dialog.Options().EffectiveTitle() == QStringLiteral("Zamykanie programu"))
            return AnswerWith(dialog, QStringLiteral("Zamknij"));
        return ModalResultOf(dialog.Options().EffectiveDefaultButton());
    };
    // Message dialogs are passed on to the script's answer, the backup window is really run, and
    // an unexpected dialog is cancelled so that the test cannot hang on it.
    TAppModalRunnerScope runner([&](QDialog& dialog) -> int {
        if (auto* app = qobject_cast<TfrmAppDialog*>(&dialog))
            return script.AppDialog(*app);
        auto* backup = qobject_cast<TfrmDbAutoBackup*>(&dialog);
        if (!backup)
            return mrCancel;
        ++backupWindows;
        backup->show();
        // The copy is given up to 600 rounds with a 10 ms sleep in each, so at least 6 seconds.
        // Events must be processed meanwhile, or the window could not learn that the work has
        // finished.
        for (int i = 0; i < 600 && !backup->IsFinished(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(10);
        }
        EXPECT_TRUE(backup->IsFinished());
        backup->close();
        return mrOk;
    });

    // A feature window keeps its work: the copy is made, the program stays.
    gRefuseClose = true;
    ASSERT_EQ(Main->RunCommand(QStringLiteral("JpkFa")), crOpened);
    // The copy is made before the feature windows are asked to close, so it exists although the
    // close fails. AutoBackupDone remembers this for the next attempt.
    EXPECT_FALSE(Main->close());
    EXPECT_EQ(backupWindows, 1);
    EXPECT_TRUE(Main->AutoBackupDone());
    EXPECT_TRUE(Main->isVisible());

    // The second close makes no second copy.
    static_cast<TStubbornWindow*>(TAppMdi::Find(QStringLiteral("INVOICES")))->Refuse = false;
    EXPECT_TRUE(Main->close());
    EXPECT_EQ(backupWindows, 1);
    // Counting the files confirms it on disk: two attempts to close left one copy.
    EXPECT_EQ(QDir(copies.Path()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(TAppMdi::Count(), 0);
}

TEST_F(TMainFormTest, FirstShowRunsTheRemindersOnce)
{
    OpenMain();
    QStringList ran;
    // Added after Initialize but before the first show, which is early enough because the
    // reminders are read when they run.
    Main->Registry().Reminders.Add({QStringLiteral("PendingDrafts"), QStringLiteral("drafts"), false, QString(), upView,
                                    [&ran](TMainHost&) { ran << QStringLiteral("drafts"); }, QString()});
    Main->show();
    EXPECT_TRUE(ran.isEmpty()) << "after the showing, not during it";
    // The reminders wait in the event queue, so the window is on screen before one of them can
    // open a dialog over it.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, QStringList{QStringLiteral("drafts")});
    Main->hide();
    // A second show must not bring them back: they belong to the first showing, not to every one.
    Main->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.size(), 1);
    Main->hide();
}

TEST_F(TMainFormTest, RestoreIsPreparedOnlyWhenEveryWindowCloses)
{
    // The lock makes the session timer run, so the test can see whether the preparation stops it.
    TVendaroApp::OpenUserLock(Session);
    TUserSessionInfo busy;
    ASSERT_TRUE(Session.UserLock->Acquire(Admin.Id, busy));
    OpenMain();
    TModalScript script;
    gRefuseClose = true;
    ASSERT_EQ(Main->RunCommand(QStringLiteral("JpkFa")), crOpened);
    // Closing the windows is the first step and the only one that can be refused here. Timers and
    // connection are touched after it, so a refusal leaves a working session.
    EXPECT_FALSE(Main->PrepareForRestore());
    EXPECT_EQ(script.Dialogs.last().Title, QStringLiteral("Odtworzenie bazy danych"));
    EXPECT_TRUE(Main->SessionTimer()->isActive()) << "nothing was touched";
    EXPECT_TRUE(Session.IsConnected());

    static_cast<TStubbornWindow*>(TAppMdi::Find(QStringLiteral("INVOICES")))->Refuse = false;
    // Timers stop together with the connection, since their jobs would otherwise call a closed
    // database. The backup is marked as done, so the coming close does not try to copy it.
    EXPECT_TRUE(Main->PrepareForRestore());
    EXPECT_FALSE(Main->SessionTimer()->isActive());
    EXPECT_FALSE(Main->JobTimer(MainUpoTimer)->isActive());
    EXPECT_FALSE(Session.IsConnected());
    EXPECT_TRUE(Main->AutoBackupDone());
}

TEST_F(TMainFormTest, BackupNeedsAConnectionAndRestartsAfterARestore)
{
    OpenMain();
    TModalScript script;
    int releases = 0;
    // The backup window receives a release function, and it must call this before restoring: it
    // closes windows and disconnects, as the lost connection below shows. Returning true means
    // that a database was restored and asks for a restart.
    Main->FExecuteBackup = [&releases](const TDbConnectionParams&, std::function<bool()> release) {
        releases += release() ? 1 : 0;
        return true; // restored
    };
    EXPECT_EQ(Main->RunCommand(QStringLiteral("Backup")), crExecuted);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(Restarts, 1);
    EXPECT_FALSE(Session.IsConnected());
    // Without a connection the command refuses with its own message.
    EXPECT_EQ(Main->RunCommand(QStringLiteral("Backup")), crNoDatabase);
    EXPECT_EQ(script.Dialogs.last().Title, QStringLiteral("Kopia bazy danych"));
    EXPECT_EQ(script.Dialogs.last().Message, QStringLiteral("Brak połączenia z bazą danych."));
}

TEST_F(TMainFormTest, AboutShowsTheSessionInOneDialog)
{
    OpenMain();
    TModalScript script;
    EXPECT_EQ(Main->RunCommand(QStringLiteral("About")), crExecuted);
    ASSERT_EQ(script.Dialogs.size(), 1);
    EXPECT_EQ(script.Dialogs[0].Title, QStringLiteral("O programie"));
    // The dialog must show the same text that AboutText() builds, so checks made on that method
    // hold for the dialog too.
    EXPECT_EQ(script.Dialogs[0].Message, Main->AboutText());
}

// Shows the window at a usual size and switches to the administrator's tab
// (and saves pictures of both when snapshots are asked for).
TEST_F(TMainFormTest, Snapshot)
{
    OpenMain();
    Main->resize(1280, 760);
    Main->show();
    // Layout and showing are finished by queued events, so they are processed before the picture
    // is taken; the same is done after the change of tab.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Main->isVisible());
    SaveSnapshot(Main.get(), QStringLiteral("main-window"));
    TAppRibbonTab* admin = Main->RibbonTab(QStringLiteral("Admin"));
    ASSERT_NE(admin, nullptr);
    Main->Ribbon()->SetActiveRibbonTab(admin);
    QCoreApplication::processEvents();
    EXPECT_EQ(Main->Ribbon()->ActiveRibbonTab(), admin);
    SaveSnapshot(Main.get(), QStringLiteral("main-admin"));
    Main->hide();
}

} // namespace vendaro::test

namespace vendaro::test {

namespace {

// The ledger's own "KPiR" and "Zestawienie roku" commands, registered by
// their area, are shown by their rights and by the company's books mode.
void LedgerRegistration(TMainRegistry& registry)
{
    RegisterMainWindowParts(registry);
}

} // namespace

TEST_F(TMainFormTest, BooksModeAndConditionsDecideWhatEvenTheAdministratorSees)
{
    // The window is built here instead of through OpenMain because the books mode reader must be
    // in place before Initialize, which already uses it.
    Main = std::make_unique<TfrmMain>(LedgerRegistration);
    TMainBooksMode mode;
    // The mode is captured by reference, so changing the local variable is enough for the next
    // RefreshMenu to see it.
    Main->FReadBooksMode = [&mode](TMainHost&) { return mode; };
    Main->Initialize(Session);
    const auto visible = [this](const char* id) { return Main->RibbonItem(QString::fromLatin1(id))->IsVisible(); };
    EXPECT_TRUE(visible("Ledger"));
    EXPECT_TRUE(visible("YearSummary"));

    mode.Ledger = false;
    mode.Description = QStringLiteral("księgi rachunkowe od 2026");
    // The books mode is applied on top of the rights, so even an administrator loses the item. The
    // description is added to the company panel.
    Main->RefreshMenu();
    EXPECT_FALSE(visible("Ledger")) << "hidden even for an administrator";
    EXPECT_EQ(Main->StatusPanelText(3), QStringLiteral("Firma: Alfa (NIP 526-025-02-74) - księgi rachunkowe od 2026"));

    // A failing reader leaves the default mode and one warning.
    TLogCapture log;
    Main->FReadBooksMode = [](TMainHost&) -> TMainBooksMode { throw Exception(QStringLiteral("brak tabeli")); };
    Main->RefreshMenu();
    // The mode read before this had Ledger switched off. Seeing the item again proves that a
    // failed read falls back to the default and does not keep the last value.
    EXPECT_TRUE(visible("Ledger"));
    EXPECT_TRUE(log.Contains(QStringLiteral("Nie odczytano trybu ksiąg rachunkowych firmy: brak tabeli")));

    // The year summary: invoices without purchases is not enough.
    LogIn(SaveUser(QStringLiteral("ewa"), {{QStringLiteral("INVOICES"), {upView}}}));
    Main->RefreshMenu();
    EXPECT_FALSE(visible("YearSummary"));
    LogIn(SaveUser(QStringLiteral("ola"), {{QStringLiteral("INVOICES"), {upView}}, {QStringLiteral("PURCHASES"), {upView}}}));
    Main->RefreshMenu();
    EXPECT_TRUE(visible("YearSummary"));
    EXPECT_FALSE(visible("Ledger")) << "no LEDGER right";
}

TEST_F(TMainFormTest, NobodyLoggedInSeesNoBoundItem)
{
    // The user is emptied before the window opens. Items bound to a right or a login disappear,
    // "About" stays, and the title leaves out the part with the user.
    Session.User = TUser();
    OpenMain();
    EXPECT_FALSE(Visible(QStringLiteral("JpkFa")));
    EXPECT_FALSE(Visible(QStringLiteral("Backup")));
    EXPECT_TRUE(Visible(QStringLiteral("About")));
    EXPECT_EQ(Main->StatusPanelText(0), QStringLiteral("Nie zalogowano"));
    EXPECT_EQ(Main->windowTitle(), QStringLiteral("Vendaro - Alfa"));
}

TEST_F(TMainFormTest, TheProgramPlacesEveryCommandItRegisters)
{
    TMainRegistry registry;
    RegisterMainWindowParts(registry);
    // The layout and the registered commands are matched by id. A command without a place in the
    // layout ends up in Unplaced, where nobody could reach it from the ribbon.
    const TMainPlacedRibbon placed = PlaceMainRibbon(MainRibbonLayout(), registry.Commands);
    EXPECT_TRUE(placed.Unplaced.isEmpty()) << placed.Unplaced.join(QStringLiteral(", ")).toStdString();
    for (const TMainCommand& command : registry.Commands.Commands()) {
        EXPECT_NE(FindMainItem(command.Id), nullptr) << command.Id.toStdString();
        EXPECT_FALSE(command.Hint.isEmpty()) << command.Id.toStdString();
    }
}

TEST_F(TMainFormTest, RestartStartsTheProgramWithItsArgumentsKept)
{
    QString program;
    QStringList arguments;
    // The starter is a global hook, and this lambda refers to local variables. It must be reset
    // before the function returns, or a later restart would write to variables that no longer
    // exist.
    MainProcessStarter = [&](const QString& p, const QStringList& a, const QString&) {
        program = p;
        arguments = a;
        return true;
    };
    EXPECT_TRUE(RestartThisProgram());
    MainProcessStarter = nullptr;
    EXPECT_EQ(program, QCoreApplication::applicationFilePath());
    // The first argument is the program's own path, which is passed separately, so the comparison
    // starts at index 1.
    EXPECT_EQ(arguments, QCoreApplication::arguments().mid(1)) << "each argument stays whole, blanks and all";
}

} // namespace vendaro::test

namespace vendaro::test {

TEST_F(TMainFormTest, TheHelpTabChangesTheLookAndTheWorkspaceFollowsTheUser)
{
    OpenMain();
    ASSERT_NE(Main->WindowSettings(), nullptr);
    EXPECT_EQ(TAppRibbonLayout::TabOf(Main->Ribbon(), Main->WindowSettings()->ThemeBar()),
              Main->RibbonTab(QStringLiteral("Help")));
    // The workspace is kept per user under the login name, so a window without a user has no key.
    EXPECT_EQ(WorkspaceUserKey(), QStringLiteral("Admin"));
    TLogCapture log;
    // A click on the real button tests the connection to the theme change, not just the setter.
    Main->WindowSettings()->ThemeButton(tmDark)->Click();
    EXPECT_TRUE(log.Contains(QStringLiteral("Zmieniono wygląd programu (Wygląd: ")));
    // The theme belongs to the whole process, so it is set back to light before later tests draw
    // their windows.
    SetAppThemeMode(tmLight, false);

    // Destroying the window writes the closing entry to the log and then leaves the workspace
    // without a user.
    Main.reset();
    EXPECT_TRUE(log.Contains(QStringLiteral("Zamknięto program (użytkownik Admin).")));
    EXPECT_EQ(WorkspaceUserKey(), QString()) << "the workspace is let go with the window";
}

} // namespace vendaro::test

namespace vendaro::test {

TEST_F(TMainFormTest, TheApplicationMenuAndQuickAccessHoldTheSessionCommands)
{
    OpenMain();
    QStringList menu;
    for (const TAppBarItemLink* link : Main->Ribbon()->ApplicationMenu()->Links().List())
        menu << (link->BeginGroup() ? QStringLiteral("- ") : QString()) + link->Item()->Caption();
    EXPECT_EQ(menu, (QStringList{"Zmień hasło", "Logowanie dwuetapowe", "Zmień użytkownika", "Zmień firmę",
                                 "- Parametry programu", "- O programie", "- Zakończ"}));
    QStringList quick;
    for (const TAppBarItemLink* link : Main->Ribbon()->QuickAccessToolbar()->Links().List())
        quick << link->Item()->Caption();
    EXPECT_EQ(quick, (QStringList{"Zmień użytkownika", "Zmień firmę"}));
    // The groups of the administration tab in their order ("Poprzedni program"
    // with the opening data).
    EXPECT_EQ(TAppRibbonLayout::GroupBars(Main->RibbonTab(QStringLiteral("Admin"))),
              (QList<TAppBar*>{Main->RibbonGroup(QStringLiteral("Users")), Main->RibbonGroup(QStringLiteral("Program")),
                               Main->RibbonGroup(QStringLiteral("Database")),
                               Main->RibbonGroup(QStringLiteral("PreviousProgram"))}));
    // Being the main item belongs to the link inside a group, not to the item, so the link is
    // looked up first.
    EXPECT_TRUE(TAppRibbonLayout::IsMain(
        TAppRibbonLayout::LinkOf(Main->RibbonGroup(QStringLiteral("Database")), Main->RibbonItem(QStringLiteral("Backup")))));
}

} // namespace vendaro::test

namespace vendaro::test {

TEST_F(TMainFormTest, UsersCommandOpensTheUsersWindowAsATab)
{
    // The lock has to be held before the window opens, because the list of logged-in users appears
    // only for a session with a lock.
    TVendaroApp::OpenUserLock(Session);
    TUserSessionInfo busy;
    ASSERT_TRUE(Session.UserLock->Acquire(Admin.Id, busy));
    OpenMain();
    TModalScript script;
    EXPECT_EQ(Main->RunCommand(QStringLiteral("Users")), crOpened);
    // The window's key "Uzytkownicy" differs from the command's id "Users", so looking for the id
    // would find nothing.
    auto* users = qobject_cast<TfrmUsers*>(TAppMdi::Find(QStringLiteral("Uzytkownicy")));
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(Main->Tabs()->currentWidget(), users);
    EXPECT_EQ(users->Companies().Count(), 2) << "both companies for the per-company rights";
    EXPECT_TRUE(bool(users->SessionsEditor())) << "the logged-in users while the session holds a lock";
    EXPECT_TRUE(Main->WelcomePanel()->isHidden());
    Main->resize(1280, 760);
    Main->show();
    QCoreApplication::processEvents();
    SaveSnapshot(Main.get(), QStringLiteral("main-users"));
    Main->hide();
    // The open window was found under its own key, so no second tab is added.
    EXPECT_EQ(Main->RunCommand(QStringLiteral("Users")), crBroughtToFront);
    EXPECT_EQ(Main->Tabs()->count(), 1);
    TAppMdi::CloseAll();
}

} // namespace vendaro::test

namespace vendaro::test {

TEST_F(TMainFormTest, ASavedConnectionTakesEffectAtTheNextStart)
{
    // The file name points into the test's own folder, which keeps a saved connection away from
    // real settings.
    Session.ConfigFileName = ProgramDir.File(QStringLiteral("polaczenia.dat"));
    OpenMain();
    int answer = mrOk;
    QStringList windows;
    TDialogRecorder dialogs;
    // Receives the dialogs that are not plain messages. It refers to answer, so changing that
    // variable below turns the next call into a cancelled one.
    dialogs.Other = [&](QDialog& dialog) {
        windows << dialog.metaObject()->className();
        return answer;
    };
    // The result is crExecuted for saving and for cancelling alike; the success message alone
    // tells the two apart.
    EXPECT_EQ(Main->RunCommand(QStringLiteral("DbConnections")), crExecuted);
    EXPECT_EQ(windows, QStringList{QStringLiteral("vendaro::TfrmDbConnection")});
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].Kind, dkSuccess);
    EXPECT_EQ(dialogs.Shown[0].Title, QStringLiteral("Zapisano ustawienia połączenia"));
    EXPECT_EQ(dialogs.Shown[0].Message, QStringLiteral("Zapisano ustawienia połączenia z bazą danych. Zmiana zacznie "
                                                       "działać po ponownym uruchomieniu programu."));
    EXPECT_TRUE(Session.IsConnected()) << "the running session keeps its connection";

    answer = mrCancel;
    EXPECT_EQ(Main->RunCommand(QStringLiteral("DbConnections")), crExecuted);
    // Cancelling adds no message, so the list still holds the one from the first call.
    EXPECT_EQ(dialogs.Shown.size(), 1);
}

} // namespace vendaro::test

namespace vendaro::test {

// Repeats the size test at two window scales, since larger text is more likely to push the window
// beyond its size.
class TMainWindowSizeTest : public TMainFormTest, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Scales, TMainWindowSizeTest, ::testing::Values(100, 150));

TEST_P(TMainWindowSizeTest, TheWindowKeepsItsSizeWithEveryTabAndALongResult)
{
    // The scale is set before the window is built and belongs to the whole process, so the end of
    // the test returns it to 100.
    ChangeWindowScale(GetParam(), false);
    OpenMain();
    TModalScript script; // windows that ask first are answered with "Anuluj"
    Main->show();
    QCoreApplication::processEvents();
    Main->resize(1314, 800); // the size the user gives it
    QCoreApplication::processEvents();
    const QSize size = Main->size();
    // Fixes the starting point: if the screen could not hold 1314x800, the comparisons below would
    // measure the wrong thing.
    ASSERT_EQ(size, QSize(1314, 800)) << "the test program's screen is 1600x1000";
    const QString result =
        QStringLiteral("Nie można połączyć się z Krajowym Systemem e-Faktur (KSeF). Sprawdź połączenie z internetem. "
                       "Szczegóły: nie można odnaleźć serwera api.ksef.mf.gov.pl - sprawdź połączenie z internetem. "
                       "Co dalej: wyślij ponownie później („Wyślij do KSeF”).");
    int tabs = 0;
    for (const TMainCommand& command : Main->Registry().Commands.Commands()) {
        // Commands that only run an action open no tab, and the test's own "JpkFa" window is a
        // plain widget without a status.
        if (!command.CreateWindow || command.Id == QStringLiteral("JpkFa"))
            continue;
        // A command may refuse or ask first and be cancelled by the script. It is passed over and
        // not counted in tabs.
        if (Main->RunCommand(command.Id) != crOpened)
            continue;
        QCoreApplication::processEvents();
        ++tabs;
        EXPECT_EQ(Main->size(), size) << command.Id.toStdString() << " opened";
        auto* form = qobject_cast<TAppCodeForm*>(Main->Tabs()->currentWidget());
        if (!form)
            continue;
        form->SetStatus(result, true);
        QCoreApplication::processEvents();
        EXPECT_EQ(Main->size(), size) << command.Id.toStdString() << " with a long result";
        // The result is readable whole: in the bar, or else in the tab itself.
        auto* panel = qobject_cast<TAppStatusPanel*>(TAppMdi::StatusPanel());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->text(), result);
        // A shortened text in the bar is accepted only when the whole text is visible inside the
        // tab.
        EXPECT_TRUE(!panel->IsElided() || (form->StatusShownInWindow() && form->StatusLabel()->isVisible()))
            << command.Id.toStdString();
        // A short result must also undo the long one: the text inside the tab disappears and the
        // window keeps its size.
        form->SetStatus(QStringLiteral("Zapisano."));
        QCoreApplication::processEvents();
        EXPECT_FALSE(panel->IsElided());
        EXPECT_FALSE(form->StatusShownInWindow()) << command.Id.toStdString();
        EXPECT_EQ(Main->size(), size) << command.Id.toStdString() << " with a short result";
    }
    // Without this lower limit the test would pass even if every command had been skipped.
    EXPECT_GE(tabs, 8) << "the modules' lists open as tabs";
    TAppMdi::CloseAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(Main->size(), size);
    ChangeWindowScale(100, false);
}

TEST_F(TMainFormTest, TheActiveResultTakesTheRoomOfTheOtherStretchingPanels)
{
    OpenMain();
    Main->resize(1314, 800);
    Main->show();
    QCoreApplication::processEvents();
    TModalScript script;
    ASSERT_EQ(Main->RunCommand(QStringLiteral("Users")), crOpened);
    auto* form = qobject_cast<TAppCodeForm*>(Main->Tabs()->currentWidget());
    ASSERT_NE(form, nullptr);
    // Panels 1 and 3 stretch and may give up room, while panel 0 is fixed. The label widths are
    // compared before and after a result.
    QLabel* database = Main->StatusPanels()->Panel(1);
    QLabel* company = Main->StatusPanels()->Panel(3);
    // The empty status gives the widths to compare with; they are read after the events, when the
    // layout is settled.
    form->SetStatus(QString());
    QCoreApplication::processEvents();
    const int companyWidth = company->width();
    const int userWidth = Main->StatusPanels()->Panel(0)->width();

    // A result of middle length: the others give way and it shows whole in the bar.
    const QString middle = QStringLiteral("Zapisano kontrahenta Młyn Zbożex Sp. z o.o. (NIP 526-025-02-74).");
    form->SetStatus(middle);
    QCoreApplication::processEvents();
    auto* panel = qobject_cast<TAppStatusPanel*>(TAppMdi::StatusPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->IsElided());
    EXPECT_FALSE(form->StatusShownInWindow());
    // The company panel must really shrink, but neither stretching panel may go below its minimum
    // width, or its text would be squeezed out.
    EXPECT_LT(company->width(), companyWidth);
    EXPECT_GE(company->width(), company->minimumWidth());
    EXPECT_GE(database->width(), database->minimumWidth());
    EXPECT_EQ(Main->StatusPanels()->Panel(0)->width(), userWidth) << "a fixed panel keeps its width";

    // No result: the panels are as they were.
    form->SetStatus(QString());
    QCoreApplication::processEvents();
    // The exact earlier width must return, so room taken for a result is not lost over many
    // results.
    EXPECT_EQ(company->width(), companyWidth);
    TAppMdi::CloseAll();
}

} // namespace vendaro::test
