// The login at start: the user lock, what the login window is given on a
// first run and later, the ends of the login (lock-out, cancel), the busy
// session question, and the takeover watch until the main window shows.
#include "app/AppStartup.h"
#include "app/AppTestSupport.h"
#include "app/login/LoginProviders.h"
#include "app/StartupTakeoverWatch.h"
#include "app/VendaroApp.h"
#include "base/Clock.h"
#include "core/admin/DbFileBackup.h"
#include "core/db/Database.h"
#include "core/db/DbMigrator.h"
#include "core/users/UserRepository.h"
#include "core/users/UserSessionLock.h"
#include "masterdata/company/CompanyRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindows.h"
#include "ui/main/AppSession.h"
#include "windows/login/CompanySelectForm.h"
#include "windows/login/LoginForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// A prepared session on a SQLite file of the test, with the users Ewa and the administrator Admin.
class LoginStep : public TAppTest {
protected:
    // Brings the session to the state right before the login. The base setup has to run first
    // because ProgramDir is used at once, and a failed ASSERT here means the test body is not run
    // at all.
    void SetUp() override
    {
        TAppTest::SetUp();
        File = ProgramDir.File(QStringLiteral("firma.db"));
        // Connected as the connection step leaves it (without the settings file).
        TDbConnectionParams params;
        params.Name = QStringLiteral("Test");
        params.Provider = QStringLiteral("SQLite");
        params.Database = File;
        MakeDatabaseFile(params.Database);
        Session.Database = std::make_unique<TdmDatabase>();
        ASSERT_TRUE(Session.Database->Connect(params));
        // The lock is taken shared, so this session only marks the file as used.
        // ReleaseConnections has to give it back, which a later test checks with IsFileInUse.
        ASSERT_TRUE(Session.DatabaseFileLock.LockShared(File, Error));
        TVendaroApp::SetConnection(Session, params);
        ASSERT_TRUE(TVendaroApp::PrepareDatabase(Session, AdminCreated, Error)) << Error.toStdString();
        TUser ewa;
        ewa.Clear();
        ewa.Login = QStringLiteral("ewa");
        ewa.FullName = QStringLiteral("Ewa Nowak");
        ewa.SetPassword(QStringLiteral("tajne"));
        // Save comes before the copy into Ewa: the tests pass Ewa.Id to the lock and to FindById,
        // so the copy must already carry the id of the stored row.
        Session.Users->Save(ewa);
        Ewa = ewa;
    }
    void TearDown() override
    {
        // The second program's lock goes first, while the connection it was built on and the
        // database file still exist; the session is freed before the base class tears its own
        // things down.
        Other.reset();
        TVendaroApp::FreeSession(Session);
        TAppTest::TearDown();
    }

    // Runs the login as a later start: the false is the argument that the first-run test passes as
    // true. The result only says whether the login succeeded, so a test that needs the exact
    // outcome calls LoginDialog itself. The user lock is passed as it stands, so a test that wants
    // the busy-session check must call OpenUserLock before.
    bool Login(TUser& user)
    {
        return TAppStartup::Login(Session.Users.get(), Session.Database.get(), QStringLiteral("Vendaro"),
                                  QStringLiteral("Vendaro"), Session.UserLock.get(), false, user);
    }

    // Types the login and password and presses "Zaloguj".
    static std::function<void(TfrmLogin&)> Typing(const QString& login, const QString& password)
    {
        // Both strings are captured by value because the function is kept in the script and runs
        // only when the window opens, after the arguments of this call are gone.
        return [login, password](TfrmLogin& window) {
            window.LoginEdit()->setText(login);
            window.PasswordEdit()->setText(password);
            Click(window.LoginButton());
        };
    }

    // A second program on the same database file with its own user lock.
    TUserSessionLock& OtherProgram()
    {
        // Built on the first call and kept, so a test can acquire a user and later ask the same
        // lock about requests. The computer name given here is the one the takeover messages must
        // show.
        if (!Other) {
            OtherConnection = std::make_unique<TdmDatabase>();
            TDbConnectionParams params;
            params.Provider = QStringLiteral("SQLite");
            params.Database = File;
            // EXPECT and not ASSERT, because ASSERT returns without a value and this function has
            // to return a reference.
            EXPECT_TRUE(OtherConnection->Connect(params));
            Other = std::make_unique<TUserSessionLock>(OtherConnection->UniConnection(), QStringLiteral("VENDARO"),
                                                       QStringLiteral("PC-DRUGI"));
        }
        return *Other;
    }

    TAppSession Session;
    QString File;
    QString Error;
    bool AdminCreated = false;
    TUser Ewa;
    // Declared before Other, so it is destroyed after it; the lock uses this connection.
    std::unique_ptr<TdmDatabase> OtherConnection;
    std::unique_ptr<TUserSessionLock> Other;
};

TEST_F(LoginStep, UserLockOnSQLiteUsesTheMainConnection)
{
    // Without a lock there is no check to hand to the login window, so the login goes on without
    // the busy-session question.
    EXPECT_EQ(TAppStartup::UserCheck(nullptr), nullptr);
    TVendaroApp::OpenUserLock(Session);
    ASSERT_NE(Session.UserLock, nullptr);
    EXPECT_EQ(Session.StationDatabase, nullptr);
    TUserSessionLock* lock = Session.UserLock.get();
    TVendaroApp::OpenUserLock(Session); // runs once
    // The same address proves that the second call kept the lock. Replacing it would leave a
    // dangling pointer in whatever had been given the raw pointer before.
    EXPECT_EQ(Session.UserLock.get(), lock);
    EXPECT_NE(TAppStartup::UserCheck(lock), nullptr);
}

TEST_F(LoginStep, NoSecondConnectionMeansNoUserLock)
{
    std::unique_ptr<TdmDatabase> station;
    TDbConnectionParams broken;
    broken.Provider = QStringLiteral("SQLite");
    // The folders in this path do not exist, and SQLite creates a missing file but not missing
    // folders, so the connection must fail.
    broken.Database = ProgramDir.File(QStringLiteral("brak/folderu/baza.db"));
    try {
        TAppStartup::OpenStationDatabase(station, broken);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("brak drugiego połączenia z bazą danych"));
    }
    // The object is created before the connection fails and stays with the caller. A non-null
    // pointer is therefore no sign of an open connection.
    EXPECT_NE(station, nullptr);
}

TEST_F(LoginStep, FirstRunOffersNoRememberedLoginResetOrTwoFactor)
{
    int remembered = 0;
    int reset = 0;
    int twoFactor = 0;
    // The three providers only count their calls and return harmless procedures, so the counters
    // show whether the start asked them at all.
    FillProvider<RememberedLoginProvider>(
        [&](TUserRepository&, TdmDatabase&, const QString& key) -> TLoginConfigureProc {
            ++remembered;
            EXPECT_EQ(key, QStringLiteral("Vendaro"));
            return [](TfrmLogin& window) { window.SetRemembered(QStringLiteral("ewa"), QStringLiteral("Ewa Nowak")); };
        });
    FillProvider<PasswordResetProvider>([&](TUserRepository&, TdmDatabase&) -> TResetPasswordFunc {
        ++reset;
        return [](QString&) { return false; };
    });
    FillProvider<TwoFactorLoginProvider>([&](TfrmLogin& window, TDbConnection&) {
        ++twoFactor;
        // It wraps the check that the start set before it.
        EXPECT_NE(window.CheckUserFunc(), nullptr);
    });
    TVendaroApp::OpenUserLock(Session);

    TModalScript script;
    // The handler checks the window and presses nothing, which is why the dialog ends as
    // loCancelled.
    script.Login = [](TfrmLogin& window) {
        EXPECT_EQ(window.InitialLogin(), QStringLiteral("Admin"));
        EXPECT_EQ(window.StatusText(), QStringLiteral("Pierwsze uruchomienie: utworzono konto administratora Admin "
                                                      "(hasło domyślne w dokumentacji programu). Po zalogowaniu trzeba "
                                                      "ustawić nowe hasło."));
        EXPECT_FALSE(window.StatusIsError());
        EXPECT_FALSE(window.ResetItem()->isVisible());
        EXPECT_FALSE(window.RememberedGroup()->isVisible());
        EXPECT_NE(window.CheckUserFunc(), nullptr);
    };
    TUser user;
    EXPECT_EQ(TAppStartup::LoginDialog(Session.Users.get(), Session.Database.get(), QStringLiteral("Vendaro"),
                                       QStringLiteral("Vendaro"), Session.UserLock.get(), true, user),
              loCancelled);
    // The counters never go down, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(remembered + reset + twoFactor, 0);

    // Later starts offer what the slots bring.
    script.Login = [](TfrmLogin& window) {
        // This is the login that the provider handed over with SetRemembered; on the first run the
        // administrator's name stood here. The name alone does not bring up the remembered-login
        // group.
        EXPECT_TRUE(window.InitialLogin() == QStringLiteral("ewa"));
        EXPECT_TRUE(window.RememberedGroup()->isVisible() == false) << "no remembered-login check was set";
        EXPECT_TRUE(window.ResetItem()->isVisible());
        EXPECT_TRUE(window.StatusText().isEmpty());
    };
    TAppStartup::LoginDialog(Session.Users.get(), Session.Database.get(), QStringLiteral("Vendaro"),
                             QStringLiteral("Vendaro"), Session.UserLock.get(), false, user);
    // Exactly 1, not 2: the counters run on from the first dialog, which added nothing.
    EXPECT_EQ(remembered, 1);
    EXPECT_EQ(reset, 1);
    EXPECT_EQ(twoFactor, 1);
}

TEST_F(LoginStep, SuccessfulLoginStartsTheWatchAndNamesTheCurrentUser)
{
    TVendaroApp::OpenUserLock(Session);
    TModalScript script;
    script.Login = Typing(QStringLiteral("ewa"), QStringLiteral("tajne"));
    TUser user;
    ASSERT_TRUE(Login(user));
    EXPECT_EQ(user.Login, QStringLiteral("ewa"));
    EXPECT_EQ(TAppStartup::CurrentUserLogin(), QStringLiteral("ewa"));
    EXPECT_FALSE(TAppStartup::CurrentUserIsAdmin());
    ASSERT_NE(TAppStartup::TakeoverWatch(), nullptr);
    EXPECT_EQ(TAppStartup::TakeoverWatch()->Timer()->interval(), 2000);
    EXPECT_TRUE(TAppStartup::TakeoverWatch()->Timer()->isActive());
    // The lock must hold the same user that the login returned, since the takeover requests are
    // addressed by user id.
    EXPECT_EQ(Session.UserLock->UserId(), user.Id);
}

TEST_F(LoginStep, ThreeWrongPasswordsOrClosingEndTheStart)
{
    {
        TModalScript script;
        script.Login = [](TfrmLogin& window) {
            // All three attempts are made in one visit of the same window, because the count
            // belongs to the window. The third click turns the outcome into loLocked.
            for (int i = 0; i < 3; ++i)
                Typing(QStringLiteral("ewa"), QStringLiteral("zle"))(window);
            EXPECT_EQ(window.Outcome(), loLocked);
        };
        TLogCapture log;
        TUser user;
        EXPECT_FALSE(Login(user));
        // A failed login leaves no user behind, so the id stays 0.
        EXPECT_EQ(user.Id, 0);
        EXPECT_EQ(log.Count(QStringLiteral("Program zamknięty po przekroczeniu dopuszczalnej liczby prób logowania.")), 1);
        EXPECT_EQ(TAppStartup::TakeoverWatch(), nullptr);
    }
    // A script without a Login handler, so nothing is typed and the login ends as cancelled. The
    // block above has already ended the first script and log capture, so the count below sees only
    // this login.
    TModalScript script;
    TLogCapture log;
    TUser user;
    EXPECT_FALSE(Login(user));
    EXPECT_EQ(log.Count(QStringLiteral("Program zamknięty - logowanie anulowane.")), 1);
}

TEST_F(LoginStep, AUserLoggedInElsewhereIsAskedAboutTheOtherSession)
{
    TUserSessionInfo info;
    // The other program takes the user first, which makes the correct password below run into a
    // busy session.
    ASSERT_TRUE(OtherProgram().Acquire(Ewa.Id, info));
    TVendaroApp::OpenUserLock(Session);
    // The other lock never answers in this test, so the full wait always passes; 400 ms keeps it
    // short.
    Session.UserLock->TakeoverWaitMs = 400;
    bool hourglass = false;
    // The original procedure is copied before it is replaced and is still called on each pass, so
    // the wait keeps doing its own work. The cursor is read after it.
    const auto wait = Session.UserLock->WaitProc;
    Session.UserLock->WaitProc = [&] {
        wait();
        hourglass = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    };

    TModalScript script;
    script.AppDialog = [](TfrmAppDialog& dialog) {
        EXPECT_EQ(dialog.Options().EffectiveTitle(), QStringLiteral("Użytkownik jest już zalogowany"));
        EXPECT_EQ(dialog.Options().EffectiveDefaultButton(), dbYes);
        return AnswerWith(dialog, QStringLiteral("Wyloguj tamtą sesję"));
    };
    QString status;
    script.Login = [&](TfrmLogin& window) {
        Typing(QStringLiteral("ewa"), QStringLiteral("tajne"))(window);
        status = window.StatusText();
        // A busy session is not a wrong password, so it must not bring the user closer to the
        // lock-out after three attempts.
        EXPECT_EQ(window.FailedAttempts(), 0);
    };
    TUser user;
    EXPECT_FALSE(Login(user));
    EXPECT_EQ(script.Dialogs.size(), 1);
    // The other program did not let go in time; the wait showed the hourglass, the end the default cursor.
    EXPECT_TRUE(status.startsWith(QStringLiteral("Tamten program nie odpowiada"))) << status.toStdString();
    EXPECT_TRUE(hourglass);
    // Qt keeps override cursors on a stack; null means that each one set during the wait was also
    // restored.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Giving up the wait does not withdraw the request, so the other program can still find it.
    EXPECT_TRUE(OtherProgram().TakeoverRequested(info));
}

// --- the takeover watch ----------------------------------------------------------------

class TakeoverWatch : public LoginStep {
protected:
    // Starts each test after a finished login with a running watch. The script lives only in this
    // function, so a test can install its own.
    void SetUp() override
    {
        LoginStep::SetUp();
        TVendaroApp::OpenUserLock(Session);
        TModalScript script;
        script.Login = Typing(QStringLiteral("ewa"), QStringLiteral("tajne"));
        ASSERT_TRUE(Login(Session.User));
        ASSERT_NE(TAppStartup::TakeoverWatch(), nullptr);
        Clock::SetFixed(QDateTime(QDate(2026, 3, 2), QTime(8, 15), Qt::UTC));
        // The messages show local time, so the expected hour is converted from the fixed UTC time:
        // 08:15 becomes 09:15 in a zone one hour ahead. A fixed text would fail in other time
        // zones.
        Hour = QDateTime(QDate(2026, 3, 2), QTime(8, 15), Qt::UTC).toLocalTime().toString(QStringLiteral("HH:mm"));
    }

    QString Hour;
};

TEST_F(TakeoverWatch, NothingRequestedNothingHappens)
{
    EXPECT_FALSE(TAppStartup::CheckTakeoverNow());
    EXPECT_FALSE(AppTerminateRequested());
}

TEST_F(TakeoverWatch, AnotherLoginOfTheUserEndsTheCompanyChoice)
{
    ASSERT_TRUE(OtherProgram().RequestTakeover(Ewa.Id));
    TCompany company;
    company.Clear(ckBusiness);
    company.ShortName = QStringLiteral("Firma A");
    company.Name = QStringLiteral("Firma A");
    company.Nip = QStringLiteral("5260250274");
    Session.Companies->Save(company);
    // The same object is used for both companies; clearing it keeps data of the first saved record
    // out of the second.
    company.Clear(ckBusiness);
    company.ShortName = QStringLiteral("Firma B");
    company.Name = QStringLiteral("Firma B");
    company.Nip = QStringLiteral("7740001454");
    Session.Companies->Save(company);

    TModalScript script;
    bool watched = false;
    script.CompanySelect = [&](TfrmCompanySelect& window) {
        EXPECT_TRUE(window.isVisible());
        // Called from inside the modal window instead of waiting for the timer. The window must be
        // closed before the call returns, as the check right after it shows.
        watched = TAppStartup::CheckTakeoverNow();
        EXPECT_FALSE(window.isVisible()) << "the choice is cancelled";
    };
    TLogCapture log;
    EXPECT_FALSE(TVendaroApp::SelectCompany(Session, false));
    EXPECT_TRUE(watched);
    EXPECT_TRUE(AppTerminateRequested());
    const TSeenDialog* info = script.Find(QStringLiteral("Sesja zakończona"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Message, QStringLiteral("Użytkownik Ewa Nowak (ewa) zalogował się w programie na komputerze PC-DRUGI o ")
                                 + Hour + QStringLiteral(", więc ten program zostanie zamknięty."));
    EXPECT_TRUE(log.Contains(QStringLiteral("Start programu przerwany - użytkownik Ewa Nowak (ewa) zalogował się w programie "
                                            "na komputerze PC-DRUGI.")));
    EXPECT_TRUE(TAppStartup::TakeoverWatch()->TakenOver());
    EXPECT_FALSE(TAppStartup::TakeoverWatch()->Timer()->isActive());
    EXPECT_FALSE(TAppStartup::CheckTakeoverNow()) << "handled once";
    // The lock was let go, so the other program gets the user.
    TUserSessionInfo holder;
    // Acquire succeeds only if this program has given the user up; ending the session without that
    // would block the new login.
    EXPECT_TRUE(OtherProgram().Acquire(Ewa.Id, holder));
}

TEST_F(TakeoverWatch, AnAdministratorsRequestNamesTheAdministratorComputerAndHour)
{
    // A logout request carries the administrator's login, which selects a different message and
    // log text than a takeover by the same user.
    ASSERT_TRUE(OtherProgram().RequestLogout(Ewa.Id, QStringLiteral("szef")));
    TModalScript script;
    TLogCapture log;
    EXPECT_TRUE(TAppStartup::CheckTakeoverNow());
    const TSeenDialog* info = script.Find(QStringLiteral("Sesja zakończona"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Message, QStringLiteral("Administrator szef wylogował użytkownika Ewa Nowak (ewa) z programu na "
                                            "komputerze PC-DRUGI o ")
                                 + Hour + QStringLiteral(". Program zostanie zamknięty."));
    EXPECT_TRUE(log.Contains(QStringLiteral("Start programu przerwany - administrator szef wylogował użytkownika Ewa "
                                            "Nowak (ewa) (komputer PC-DRUGI).")));
}

TEST_F(TakeoverWatch, FallsSilentOnceTheMainWindowIsVisible)
{
    ASSERT_TRUE(OtherProgram().RequestTakeover(Ewa.Id));
    // A request is already waiting here, so the watch would act on it if it did not look at the
    // main window first.
    QWidget main;
    SetAppMainWindow(&main);
    main.show();
    TStartupTakeoverWatch* watch = TAppStartup::TakeoverWatch();
    // 1 ms instead of the usual 2000 ms, so the first tick comes at once. The loop needs
    // processEvents for timer events to arrive and gives up after 2 seconds.
    watch->Timer()->setInterval(1);
    QElapsedTimer timer;
    timer.start();
    while (watch->Timer()->isActive() && timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(watch->Timer()->isActive());
    EXPECT_FALSE(watch->TakenOver());
    EXPECT_FALSE(AppTerminateRequested());
}

TEST_F(TakeoverWatch, ReleasingOrFreeingTheSessionStopsIt)
{
    TLogCapture log;
    TVendaroApp::ReleaseConnections(Session);
    EXPECT_EQ(TAppStartup::TakeoverWatch(), nullptr);
    EXPECT_FALSE(Session.IsConnected());
    // The objects outlive the closed connection, so pointers to them stay valid while the file
    // itself is free to be replaced.
    EXPECT_NE(Session.Database, nullptr);
    EXPECT_NE(Session.Users, nullptr);
    EXPECT_FALSE(IsFileInUse(File));
    EXPECT_TRUE(log.Contains(QStringLiteral("Zamknięto połączenia z bazą danych (odtworzenie bazy z kopii).")));
    // The other program may take the user now.
    TUserSessionInfo holder;
    EXPECT_TRUE(OtherProgram().Acquire(Ewa.Id, holder));
}

TEST_F(TakeoverWatch, TheWindowScaleFollowsTheUser)
{
    TVendaroApp::BindWindowScale(Session);
    TLogCapture log;
    ChangeWindowScale(125, true);
    TUser stored;
    // Read again from the database, because only the stored row proves that the scale was saved
    // and not just applied to the windows.
    ASSERT_TRUE(Session.Users->FindById(Ewa.Id, stored));
    EXPECT_EQ(stored.WindowScale, 125);
    EXPECT_TRUE(log.Contains(QStringLiteral("Użytkownik ewa zmienił wielkość okien na 125%.")));
    TAppStartup::Detach(Session.Database.get());
    // The hook is global and outlives the session; left set, a later scale change would reach a
    // repository that is already freed.
    EXPECT_EQ(OnStoreWindowScale, nullptr);
}

} // namespace
