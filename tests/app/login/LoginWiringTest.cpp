// The login features as the start offers them: the remembered login, the
// password reset by e-mail and the two-factor step, reached through the login
// window that the start runs.
#include "app/AppModules.h"
#include "app/AppStartup.h"
#include "app/AppTestSupport.h"
#include "app/login/LoginProviders.h"
#include "app/VendaroApp.h"
#include "app/login/LoginFeatures.h"
#include "base/Clock.h"
#include "core/db/Database.h"
#include "core/db/ProgramParameters.h"
#include "core/mail/MailSettings.h"
#include "core/users/Totp.h"
#include "core/users/UserRepository.h"
#include "core/users/UserTwoFactor.h"
#include "platform/DataProtection.h"
#include "platform/db/DbQuery.h"
#include "support/SmtpTestServer.h"
#include "ui/framework/AppModal.h"
#include "ui/main/AppSession.h"
#include "windows/login/LoginForm.h"
#include "windows/login/PasswordResetForm.h"
#include "windows/login/TwoFactorLogin.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// EnableTwoFactor stores this value and the code hook computes from it; the two must use the same
// secret or Verify rejects the code.
const QString Secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// Opens a real session on a database file in the program folder and plays the user in the windows
// it brings up. A test sets LoginAnswer or ResetAnswer first and then calls LoginDialog, which
// returns once the window has been answered.
class LoginWiring : public TAppTest {
protected:
    void SetUp() override
    {
        TAppTest::SetUp();
        // The key and the protected values are directed to the test's program folder before any
        // login window can read or write a remembered login.
        SetDataProtectionKeyFile(ProgramDir.File(QStringLiteral("ochrona-danych.key")));
        SetProtectedValueSettingsFile(ProgramDir.File(QStringLiteral("Vendaro.ini")));
        TTwoFactorLogin::ClearHooks();
        // The clock stands still unless a test advances it, so a code computed from
        // Clock::NowUtc() does not depend on how long the test takes.
        Clock::SetFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 0, 15), Qt::UTC));
        File = ProgramDir.File(QStringLiteral("firma.db"));
        TDbConnectionParams params;
        params.Name = QStringLiteral("Test");
        params.Provider = QStringLiteral("SQLite");
        params.Database = File;
        MakeDatabaseFile(params.Database);
        Session.Database = std::make_unique<TdmDatabase>();
        ASSERT_TRUE(Session.Database->Connect(params));
        TVendaroApp::SetConnection(Session, params);
        bool adminCreated = false;
        QString error;
        ASSERT_TRUE(TVendaroApp::PrepareDatabase(Session, adminCreated, error)) << error.toStdString();
        TUser ewa;
        ewa.Clear();
        ewa.Login = QStringLiteral("ewa");
        ewa.FullName = QStringLiteral("Ewa Nowak");
        ewa.Email = QStringLiteral("ewa.nowak@firma.pl");
        ewa.SetPassword(QStringLiteral("tajne"));
        Session.Users->Save(ewa);
        // Copied after Save because saving fills in the Id that the tests compare with and pass to
        // EnableTwoFactor.
        Ewa = ewa;
        RegisterAppModules();
        SetModalRunner([this](QDialog& dialog) { return Answer(dialog); });
    }
    void TearDown() override
    {
        // The runner holds a pointer to this fixture, so it is removed first; the session is freed
        // before the base class cleans up.
        SetModalRunner(nullptr);
        TTwoFactorLogin::ClearHooks();
        TVendaroApp::FreeSession(Session);
        Clock::Reset();
        SetDataProtectionKeyFile(QString());
        SetProtectedValueSettingsFile(QString());
        TAppTest::TearDown();
    }

    // Stands in for the user in each modal window. Calls can nest: when a login handler clicks the
    // reset button, the reset window arrives here while the outer call is still inside
    // LoginAnswer.
    int Answer(QDialog& dialog)
    {
        dialog.show();
        QCoreApplication::processEvents();
        if (auto* login = qobject_cast<TfrmLogin*>(&dialog)) {
            ++LoginWindows;
            if (LoginAnswer)
                LoginAnswer(*login);
        } else if (auto* reset = qobject_cast<TfrmPasswordReset*>(&dialog)) {
            if (ResetAnswer)
                ResetAnswer(*reset);
        }
        // A window that its handler left open is rejected, as is one of a type not handled above.
        // A handler that only checks things therefore ends as a cancelled dialog.
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }

    int LoginDialog(TUser& user)
    {
        return TAppStartup::LoginDialog(Session.Users.get(), Session.Database.get(), QStringLiteral("Vendaro"),
                                        QStringLiteral("Vendaro"), nullptr, false, user);
    }

    // Switches the second step on directly in the table, without going through an enrolment
    // window. An UPDATE adds no row, so it relies on the user's row being there after SetRequired.
    void EnableTwoFactor(int userId)
    {
        TUserTwoFactor twoFactor(Session.Database->UniConnection());
        twoFactor.SetRequired(userId, false);
        TDbQuery q(Session.Database->UniConnection(),
                   QStringLiteral("UPDATE uzytkownik_totp SET sekret = :s, wlaczone = 1 WHERE id_uzytkownik = :u"));
        q.ParamByName(u"s").SetAsString(Secret);
        q.ParamByName(u"u").SetAsInteger(userId);
        q.ExecSQL();
    }

    TAppSession Session;
    QString File;
    TUser Ewa;
    int LoginWindows = 0;
    // Answer looks at these handlers when a window opens, so a test may swap them between two
    // LoginDialog calls. An empty handler means that the window is simply closed.
    std::function<void(TfrmLogin&)> LoginAnswer;
    std::function<void(TfrmPasswordReset&)> ResetAnswer;
};

TEST_F(LoginWiring, TheModuleListFillsTheSlotsOfTheLoginFeatures)
{
    // SetUp has already registered the modules. Without clearing the slots first, the checks below
    // would pass even if the second registration did nothing.
    ClearLoginFeatures();
    RegisterAppModules();
    EXPECT_NE(Provider<RememberedLoginProvider>(), nullptr);
    EXPECT_NE(Provider<PasswordResetProvider>(), nullptr);
    EXPECT_NE(Provider<TwoFactorLoginProvider>(), nullptr);
}

TEST_F(LoginWiring, ARememberedLoginAfterTheCodeNeedsNeitherPasswordNorCode)
{
    EnableTwoFactor(Ewa.Id);
    int codes = 0;
    // Takes the place of the code window: it computes the six-digit code for the current time
    // step, has it verified against the stored secret and counts how often a code was asked for.
    TTwoFactorLogin::LoginCodeHook = [&](TUserTwoFactor& twoFactor, const TUser& user, QString&) {
        ++codes;
        return twoFactor.Verify(user.Id, TotpCode(Secret, TotpTimeStep(Clock::NowUtc()), 6)) == tfcOk;
    };

    // On the first start nothing is remembered yet, so the group with the remembered login is
    // hidden while the check box and the reset button are offered.
    LoginAnswer = [](TfrmLogin& window) {
        EXPECT_TRUE(window.RememberCheckItem()->isVisible());
        EXPECT_TRUE(window.ResetItem()->isVisible());
        EXPECT_FALSE(window.RememberedGroup()->isVisible());
        window.LoginEdit()->setText(QStringLiteral("ewa"));
        window.PasswordEdit()->setText(QStringLiteral("tajne"));
        window.RememberCheck()->setChecked(true);
        window.LoginButton()->click();
    };
    TUser user;
    ASSERT_EQ(LoginDialog(user), int(loSuccess));
    EXPECT_EQ(user.Id, Ewa.Id);
    EXPECT_EQ(codes, 1);
    EXPECT_EQ(Session.Users->RememberTokenCount(Ewa.Id), 1);

    // The next start offers "Zaloguj jako ewa"; this computer is trusted, so no code.
    Clock::Advance(3'600'000);
    LoginAnswer = [](TfrmLogin& window) {
        // A failed ASSERT inside a handler leaves only the handler, not the test. Answer then
        // rejects the window, and the ASSERT on the result of LoginDialog stops the test.
        ASSERT_TRUE(window.RememberedGroup()->isVisible());
        EXPECT_EQ(window.RememberedButton()->text(), QStringLiteral("Zaloguj jako ewa"));
        // A picture of the window is written only when the environment variable names a folder; an
        // ordinary run saves nothing.
        if (const QString folder = qEnvironmentVariable("VENDARO_SNAPSHOT_DIR"); !folder.isEmpty())
            window.grab().save(folder + QStringLiteral("/login-remembered.png"));
        window.RememberedButton()->click();
    };
    ASSERT_EQ(LoginDialog(user), int(loSuccess));
    EXPECT_TRUE(user.Id == Ewa.Id);
    // The count is still 1 from the first login, which shows that the hook was not called again.
    EXPECT_EQ(codes, 1);

    // "Zapomnij" ends the remembered login here and in the database.
    LoginAnswer = [](TfrmLogin& window) { window.ForgetButton()->click(); };
    // Forgetting does not log anyone in, so the dialog ends as cancelled even though the click did
    // its work. The token count shows the effect in the database.
    EXPECT_EQ(LoginDialog(user), int(loCancelled));
    EXPECT_EQ(Session.Users->RememberTokenCount(Ewa.Id), 0);
    LoginAnswer = [](TfrmLogin& window) { EXPECT_FALSE(window.RememberedGroup()->isVisible()); };
    // The result does not matter here; the call only opens a window so that the handler can check
    // that the group is gone.
    LoginDialog(user);
}

TEST_F(LoginWiring, AForgottenPasswordIsResetByACodeFromTheProgramsMail)
{
    TSmtpTestServer server;
    TMailSettings mail;
    mail.Host = server.Host();
    mail.Port = server.Port();
    mail.FromAddress = QStringLiteral("biuro@firma.pl");
    mail.SavedByAdmin = true;
    TProgramParameters parameters(&Session.Database->UniConnection());
    TMailSettingsStore::Save(&parameters, ProgramMailAccountId, mail);

    // Runs inside the click on the reset button below, while the login window is still open. The
    // login arrives as it was typed there, "EWA".
    ResetAnswer = [&](TfrmPasswordReset& form) {
        EXPECT_EQ(form.LoginEdit()->text(), QStringLiteral("EWA"));
        ASSERT_TRUE(form.SendCode()) << form.StatusText().toStdString();
        ASSERT_EQ(server.Messages().size(), 1u);
        const QString code = QRegularExpression(QStringLiteral("\\r\\n    (\\d{6})\\r\\n"))
                                 .match(TMimeMail::Parse(server.Messages()[0].Data).Text())
                                 .captured(1);
        form.CodeEdit()->setText(code);
        form.PasswordEdit()->setText(QStringLiteral("nowe hasło"));
        form.ConfirmEdit()->setText(QStringLiteral("nowe hasło"));
        form.SaveButton()->click();
    };
    LoginAnswer = [](TfrmLogin& window) {
        window.LoginEdit()->setText(QStringLiteral("EWA"));
        // The click returns only after the reset window has closed, so the next lines already see
        // the outcome: the status text, and the login changed from "EWA" to the stored "ewa".
        window.ResetButton()->click();
        EXPECT_EQ(window.StatusText(), QStringLiteral("Ustawiono nowe hasło - zaloguj się nowym hasłem."));
        EXPECT_EQ(window.LoginEdit()->text(), QStringLiteral("ewa"));
        window.PasswordEdit()->setText(QStringLiteral("nowe hasło"));
        window.LoginButton()->click();
    };
    TUser user;
    ASSERT_EQ(LoginDialog(user), int(loSuccess));
    EXPECT_EQ(user.Id, Ewa.Id);
}

TEST_F(LoginWiring, ACancelledCodeStopsTheLogin)
{
    EnableTwoFactor(Ewa.Id);
    // Returning false without setting the error text is how the hook reports a cancelled code, as
    // opposed to a successful one.
    TTwoFactorLogin::LoginCodeHook = [](TUserTwoFactor&, const TUser&, QString&) { return false; };
    LoginAnswer = [](TfrmLogin& window) {
        window.LoginEdit()->setText(QStringLiteral("ewa"));
        window.PasswordEdit()->setText(QStringLiteral("tajne"));
        window.LoginButton()->click();
        // The password was right, but the window stays open with an error instead of finishing.
        // Answer then rejects it, which gives loCancelled below.
        EXPECT_EQ(window.StatusText(), TwoFactorCancelledMessage);
        EXPECT_TRUE(window.StatusIsError());
    };
    TUser user;
    EXPECT_EQ(LoginDialog(user), int(loCancelled));
}

} // namespace
