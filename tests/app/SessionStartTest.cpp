// The whole start on a real SQLite database, driven through its windows as a
// user drives it: a first start on a new machine and a second start on the
// same database, and the ways the start ends early.
#include "app/AppMainWindow.h"
#include "app/AppStartup.h"
#include "app/AppTestSupport.h"
#include "app/login/LoginProviders.h"
#include "app/VendaroApp.h"
#include "app/mainwindow/MainForm.h"
#include "core/Logger.h"
#include "core/admin/DbFileBackup.h"
#include "core/db/Database.h"
#include "core/db/DbMigrator.h"
#include "core/users/User.h"
#include "core/users/UserRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbQuery.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/AppSession.h"
#include "windows/company/CompanyForm.h"
#include "windows/login/CompanySelectForm.h"
#include "windows/login/LoginForm.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Reads the first column of the first row. A query without rows gives 0, so a caller cannot tell
// that from a stored zero; with COUNT(*) there is one row in any case.
int Scalar(TDbConnection& connection, const QString& sql)
{
    TDbQuery q(connection, sql);
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

// The company data window as a user fills it: a new business, saved with "Zapisz".
void FillNewCompany(TfrmCompany& window)
{
    EXPECT_EQ(window.TitleText(), QStringLiteral("Nowa firma"));
    EXPECT_TRUE(window.FetchButton()->isVisible());  // the session holds the registry service from start
    window.ShortNameEdit()->setText(QStringLiteral("Piekarnia Zofia"));
    window.NameEdit()->setText(QStringLiteral("Piekarnia Zofia Nowak"));
    // The number passes the check of a NIP: with the weights 6, 5, 7, 2, 3, 4, 5, 6, 7 the first
    // nine digits give 169, and 169 mod 11 = 4 is the last digit. A number failing it could keep
    // the window from saving.
    window.NipEdit()->setText(QStringLiteral("526-025-02-74"));
    window.FirstNameEdit()->setText(QStringLiteral("Zofia"));
    window.LastNameEdit()->setText(QStringLiteral("Nowak"));
    window.AddressLine1Edit()->setText(QStringLiteral("ul. Polna 1"));
    window.AddressLine2Edit()->setText(QStringLiteral("00-001 Warszawa"));
    // Saving ends the window, and control goes back to the company list that opened it.
    Click(window.SaveButton());
}

class SessionStart : public TAppTest {
protected:
    // Frees whatever the start left behind: a full session, one with a user but no company, or
    // just a database object that never connected.
    void TearDown() override
    {
        TVendaroApp::FreeSession(Session);
        TAppTest::TearDown();
    }

    TAppSession Session;
};

TEST_F(SessionStart, FirstStartOnANewMachineThenASecondStart)
{
    const QString newPassword = QStringLiteral("Chleb-2026");
    // Asked for before the start, so that the test can compare it with the file the start really
    // creates.
    const QString databaseFile = TAppStartup::SuggestedDatabaseFile();
    // The company list opens the data window through this slot, so without it the button for a new
    // company would have nothing to open.
    FillProvider<CompanyWindowProvider>(&TfrmCompany::Execute);
    // Declared outside the block because the second start compares its own count with it. The
    // block itself ends the first log and script, so the second start counts from zero.
    int wersjaRows = 0;
    {
        TLogCapture log;
        TModalScript script;
        // The first dialog of the start: on a new machine no connection is stored, and the answer
        // lets the program create the suggested file.
        script.AppDialog = [](TfrmAppDialog& dialog) {
            EXPECT_EQ(dialog.Options().EffectiveTitle(), QStringLiteral("Brak połączenia z bazą danych"));
            return AnswerWith(dialog, QStringLiteral("Utwórz bazę"));
        };
        script.Login = [&](TfrmLogin& window) {
            EXPECT_EQ(window.InitialLogin(), QStringLiteral("Admin"));
            EXPECT_TRUE(window.StatusText().startsWith(QStringLiteral("Pierwsze uruchomienie: utworzono konto")));
            EXPECT_FALSE(window.OptionsRow()->isVisible());
            EXPECT_FALSE(window.RememberedGroup()->isVisible());
            window.PasswordEdit()->setText(InitialAdminPassword());
            Click(window.LoginButton());
            // The first click does not close the window but moves it to the change of password,
            // because the account must change it. The second click on the same button confirms the
            // new one.
            ASSERT_EQ(window.Stage(), lsChangePassword);
            EXPECT_EQ(window.StatusText(), QStringLiteral("Wymagana zmiana hasła."));
            window.NewPasswordEdit()->setText(newPassword);
            window.NewPasswordConfirmEdit()->setText(newPassword);
            Click(window.LoginButton());
        };
        script.CompanySelect = [&](TfrmCompanySelect& window) {
            EXPECT_TRUE(window.Companies().isEmpty());
            EXPECT_FALSE(window.SelectButton()->isEnabled());
            // This call opens the company data window and returns only after FillNewCompany has
            // saved it, so the status text and the new row can be checked right below.
            Click(window.NewButton());
            EXPECT_EQ(window.StatusText(), QStringLiteral("Dodano firmę Piekarnia Zofia."));
            TCompany focused;
            ASSERT_TRUE(window.SelectedCompany(focused));  // the new company is listed and focused
            EXPECT_EQ(focused.ShortName, QStringLiteral("Piekarnia Zofia"));
            Click(window.SelectButton());
        };
        script.Company = &FillNewCompany;

        // The whole start runs inside this call, with the handlers above answering each window as
        // it opens. An assertion failing in a handler only leaves that handler.
        ASSERT_TRUE(TVendaroApp::StartSession(Session));
        EXPECT_EQ(script.Dialogs.size(), 1);
        EXPECT_EQ(script.LoginWindows, 1);
        EXPECT_EQ(script.CompanyWindows, 1);
        EXPECT_EQ(script.CompanyDataWindows, 1);
        EXPECT_TRUE(Session.IsConnected());
        EXPECT_EQ(Session.ConnectionParams.Database, databaseFile);
        EXPECT_TRUE(QFile::exists(databaseFile));
        EXPECT_TRUE(IsFileInUse(databaseFile));
        EXPECT_TRUE(Session.HasUser());
        EXPECT_EQ(Session.User.Login, QStringLiteral("Admin"));
        EXPECT_FALSE(Session.User.MustChangePassword);
        EXPECT_TRUE(Session.HasCompany());
        EXPECT_TRUE(Session.CanEditCompany());
        EXPECT_EQ(Session.Company.ShortName, QStringLiteral("Piekarnia Zofia"));
        // Permissions are loaded for one company, so they have to match the company just chosen
        // and not an earlier or empty one.
        EXPECT_EQ(Session.User.PermissionsCompanyId, Session.Company.Id);
        EXPECT_EQ(Session.ConnectionInfo, QStringLiteral("SQLite: ") + databaseFile);
        EXPECT_NE(TAppStartup::TakeoverWatch(), nullptr);

        TUser stored;
        ASSERT_TRUE(Session.Users->FindByLogin(QStringLiteral("Admin"), stored));
        EXPECT_TRUE(stored.CheckPassword(newPassword));
        EXPECT_FALSE(stored.MustChangePassword);

        EXPECT_TRUE(log.Contains(QStringLiteral("Uruchomiono program Vendaro (katalog danych: ")));
        EXPECT_TRUE(log.Contains(QStringLiteral("Utworzono konto administratora Admin - hasło trzeba zmienić przy "
                                                "pierwszym logowaniu.")));
        EXPECT_TRUE(log.Contains(QStringLiteral("Zalogowano użytkownika Admin.")));
        EXPECT_TRUE(log.Contains(QStringLiteral("Użytkownik Admin zmienił hasło przy logowaniu.")));
        EXPECT_TRUE(log.Contains(QStringLiteral("Wybrano firmę Piekarnia Zofia.")));
        EXPECT_TRUE(log.Contains(QStringLiteral("Przypomnienie o kopii bazy danych pominięte")));

        // The log also goes into the database once it is prepared.
        ASSERT_TRUE(FlushLog());
        TDbConnection& connection = Session.Database->UniConnection();
        // The table also holds entries made before the database was ready, so the test looks for
        // one exact text and asks for at least one row.
        EXPECT_GE(Scalar(connection, QStringLiteral("SELECT COUNT(*) FROM dziennik WHERE tresc = 'Zalogowano "
                                                    "użytkownika Admin.'")),
                  1);
        EXPECT_TRUE(TDbMigrator::Global().GetPending(connection).isEmpty());
        // Kept for the second start: an equal count there proves that no migration step was run
        // again.
        wersjaRows = Scalar(connection, QStringLiteral("SELECT COUNT(*) FROM wersja_bazy"));
        EXPECT_GT(wersjaRows, 5);

        // The main window of the started session.
        std::unique_ptr<QWidget> main = CreateAppMainWindow(Session);
        EXPECT_TRUE(main->windowTitle().startsWith(QStringLiteral("Vendaro - Piekarnia Zofia - ")))
            << main->windowTitle().toStdString();
        // The window comes back as a plain QWidget; the cast relies on its being a TfrmMain. The
        // pointer is not to be used after the reset below.
        const auto* frmMain = static_cast<TfrmMain*>(main.get());
        EXPECT_TRUE(frmMain->CompanyText().contains(QStringLiteral("Firma: Piekarnia Zofia")));
        EXPECT_TRUE(frmMain->StatusPanelText(0).contains(QStringLiteral("Użytkownik: Admin")));
        main->show();
        // Replaces the handler for the connection question, which is done with by now; closing the
        // window asks for a confirmation of its own.
        script.AppDialog = [](TfrmAppDialog& dialog) {
            EXPECT_EQ(dialog.Options().EffectiveTitle(), QStringLiteral("Zamykanie programu"));
            return AnswerWith(dialog, QStringLiteral("Zamknij"));
        };
        main->close();
        EXPECT_FALSE(main->isVisible());
        // The window works on the session, so it has to be gone before the session is freed.
        main.reset();

        TVendaroApp::FreeSession(Session);
        EXPECT_FALSE(Session.IsConnected());
        EXPECT_EQ(Session.Database, nullptr);
        EXPECT_EQ(Session.Users, nullptr);
        EXPECT_FALSE(Session.HasCompany());
        EXPECT_EQ(Session.User.Id, 0);
        // The watch belongs to the running session. Left behind, it would go on watching a file
        // that this program no longer holds.
        EXPECT_EQ(TAppStartup::TakeoverWatch(), nullptr);
        EXPECT_FALSE(IsFileInUse(databaseFile));
    }

    // The second start: nothing to migrate, a login with the new password, and
    // the only company taken without asking.
    TLogCapture log;
    // Only the login has a handler here. A connection question or a company list would show up in
    // the counts below, which expect neither.
    TModalScript script;
    script.Login = [&](TfrmLogin& window) {
        EXPECT_TRUE(window.InitialLogin().isEmpty());
        EXPECT_TRUE(window.StatusText().isEmpty());
        // Typed in lower case although the account is stored as Admin: the login has to be found
        // regardless of case.
        window.LoginEdit()->setText(QStringLiteral("admin"));
        window.PasswordEdit()->setText(newPassword);
        Click(window.LoginButton());
    };
    ASSERT_TRUE(TVendaroApp::StartSession(Session));
    // No question about the connection this time, because the first start saved the one it
    // created.
    EXPECT_TRUE(script.Dialogs.isEmpty());
    EXPECT_EQ(script.LoginWindows, 1);
    EXPECT_EQ(script.CompanyWindows, 0);
    EXPECT_EQ(Session.Company.ShortName, QStringLiteral("Piekarnia Zofia"));
    EXPECT_EQ(Scalar(Session.Database->UniConnection(), QStringLiteral("SELECT COUNT(*) FROM wersja_bazy")), wersjaRows);
    EXPECT_FALSE(log.Contains(QStringLiteral("Utworzono konto administratora")));
    EXPECT_TRUE(log.Contains(QStringLiteral("Wybrano firmę Piekarnia Zofia.")));
}

TEST_F(SessionStart, NoConnectionAnsweredWithEndingTheProgram)
{
    TLogCapture log;
    TModalScript script;
    script.AppDialog = [](TfrmAppDialog& dialog) { return AnswerWith(dialog, QStringLiteral("Zakończ program")); };
    EXPECT_FALSE(TVendaroApp::StartSession(Session));
    EXPECT_EQ(script.LoginWindows, 0);
    // Counted and not just looked for, so the reason is logged by one place even though several
    // steps of the start pass the failure on.
    EXPECT_EQ(log.Count(QStringLiteral("Program zamknięty - brak połączenia z bazą danych.")), 1);
    EXPECT_FALSE(QFile::exists(TAppStartup::SuggestedDatabaseFile()));

    // Freeing a session that ended at the connection frees only the database object.
    EXPECT_NE(Session.Database, nullptr);
    // The start notes the settings file before it tries to connect, so this field is filled even
    // in a start that ends there, and freeing has to clear it.
    EXPECT_FALSE(Session.ConfigFileName.isEmpty());
    TVendaroApp::FreeSession(Session);
    EXPECT_EQ(Session.Database, nullptr);
    EXPECT_TRUE(Session.ConfigFileName.isEmpty());
}

TEST_F(SessionStart, FailedPreparationShowsOneErrorAndEnds)
{
    // A file that is no database: the connection opens, the migration fails.
    const QString file = ProgramDir.File(QStringLiteral("zepsuta.db"));
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // SQLite reads the header only when the first statement needs it, so opening this file
    // succeeds and the error comes from the first query of the migration.
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    // A stored connection takes the start past the question about a missing one and straight to
    // the preparation.
    SaveSqliteConnection(file);

    TLogCapture log;
    TModalScript script;
    EXPECT_FALSE(TVendaroApp::StartSession(Session));
    ASSERT_EQ(script.Dialogs.size(), 1);
    EXPECT_EQ(script.Dialogs[0].Title, QStringLiteral("Nie można przygotować bazy danych"));
    EXPECT_FALSE(script.Dialogs[0].Message.isEmpty());
    EXPECT_EQ(script.LoginWindows, 0);
    // The user and the log get the same text, so the dialog can be matched with the entry in the
    // log.
    EXPECT_TRUE(log.Contains(script.Dialogs[0].Message));
}

TEST_F(SessionStart, CancelledLoginAndCancelledCompanyChoiceEndTheStart)
{
    SaveSqliteConnection(ProgramDir.File(QStringLiteral("firma.db")));
    {
        TLogCapture log;
        TModalScript script; // the login window is closed
        EXPECT_FALSE(TVendaroApp::StartSession(Session));
        EXPECT_EQ(script.LoginWindows, 1);
        EXPECT_TRUE(log.Contains(QStringLiteral("Program zamknięty - logowanie anulowane.")));
        // Gives back the file and empties the record, so the second start begins like a new run of
        // the program on the same database.
        TVendaroApp::FreeSession(Session);
    }
    // Admin was created on the first try; this time the password is changed and no company is chosen.
    TLogCapture log;
    TModalScript script;
    script.Login = [](TfrmLogin& window) {
        EXPECT_EQ(window.InitialLogin(), QString()) << "not a first run any more";
        window.LoginEdit()->setText(QStringLiteral("Admin"));
        // The initial password still works because the first login was cancelled before it could
        // be changed. The account is therefore asked to change it now, which takes the second
        // click below.
        window.PasswordEdit()->setText(InitialAdminPassword());
        Click(window.LoginButton());
        window.NewPasswordEdit()->setText(QStringLiteral("nowe"));
        window.NewPasswordConfirmEdit()->setText(QStringLiteral("nowe"));
        Click(window.LoginButton());
    };
    script.CompanySelect = [](TfrmCompanySelect& window) { Click(window.CancelButton()); };
    EXPECT_FALSE(TVendaroApp::StartSession(Session));
    EXPECT_EQ(script.CompanyWindows, 1);
    EXPECT_TRUE(log.Contains(QStringLiteral("Program zamknięty - nie wybrano firmy.")));
    // Cancelling the company choice does not undo the login: the user stays in the record until
    // TearDown frees it.
    EXPECT_TRUE(Session.HasUser());
    EXPECT_FALSE(Session.HasCompany());
}

// The start ends at the connection question, so what is checked below was set up without a
// database or a user.
TEST_F(SessionStart, RightsCatalogueIsRegisteredFirst)
{
    TModalScript script;
    script.AppDialog = [](TfrmAppDialog& dialog) { return AnswerWith(dialog, QStringLiteral("Zakończ program")); };
    EXPECT_FALSE(TVendaroApp::StartSession(Session));
    TAppFunction entry;
    ASSERT_TRUE(FindAppFunction(QStringLiteral("CORRECTIONS"), entry));
    EXPECT_EQ(entry.Available, (TUserPermissions{upView, upEdit}));
    // The same variable is filled anew by each lookup, so the group read below is the one of
    // PAYROLLS.
    ASSERT_TRUE(FindAppFunction(QStringLiteral("PAYROLLS"), entry));
    EXPECT_EQ(entry.Group, KadryIPlaceGroupCaption);
    // A lower limit and not an exact number, so that new functions can be added without a change
    // here.
    EXPECT_GE(AppFunctions().Count(), 50);
}

} // namespace
