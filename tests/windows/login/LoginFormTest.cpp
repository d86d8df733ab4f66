// The login window driven through its controls: attempts and the lock-out,
// the forced and the voluntary change of password, the callbacks of the
// optional features and what an empty callback switches off.
#include "windows/login/LoginForm.h"
#include "windows/login/LoginTestSupport.h"

#include "core/db/DbMigrator.h"
#include "core/users/UserRepository.h"
#include "core/users/UsersModule.h"
#include "support/TestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <stdexcept>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Users on a real database: jan (must change his password), ewa, and the inactive piotr.
class LoginForm : public TLoginWindowTest {
protected:
    void SetUp() override
    {
        // The users must exist before the window is used: the tests log in against this
        // repository, and Jan and Ewa keep the ids given to them by Save.
        TLoginWindowTest::SetUp();
        RegisterUsersModule();
        Users.CreateSchema();
        Jan = AddUser(QStringLiteral("jan"), QStringLiteral("Jan Kowalski"), QStringLiteral("start"), true);
        Ewa = AddUser(QStringLiteral("ewa"), QStringLiteral("Ewa Nowak"), QStringLiteral("tajne"), false);
        // The password of this account is valid, so a refused login can be put down to the
        // inactive flag alone. The account is saved a second time to store that flag.
        TUser piotr = AddUser(QStringLiteral("piotr"), QString(), QStringLiteral("x"), false);
        piotr.IsActive = false;
        Users.Save(piotr);
        Window = std::make_unique<TfrmLogin>();
        Window->UseRepository(&Users);
        Window->show();
    }
    void TearDown() override
    {
        // The window works through a pointer to Users, so it is destroyed while the repository
        // still exists.
        Window.reset();
        TLoginWindowTest::TearDown();
    }

    // Saves a user and returns it with its id. SetPassword takes the plain text, and mustChange
    // decides whether a correct login ends at once or leads to the change of password.
    TUser AddUser(const QString& login, const QString& name, const QString& password, bool mustChange)
    {
        TUser user;
        user.Clear();
        user.Login = login;
        user.FullName = name;
        user.SetPassword(password);
        user.MustChangePassword = mustChange;
        Users.Save(user);
        return user;
    }

    // One login attempt as a user would make it. Clicking goes through the button, so after a
    // lock-out, when the button is disabled, this would do nothing.
    void Type(const QString& login, const QString& password)
    {
        Window->LoginEdit()->setText(login);
        Window->PasswordEdit()->setText(password);
        Window->LoginButton()->click();
    }

    // Users is built on the connection of Db, so Db has to be declared first.
    TTempDatabase Db;
    TUserRepository Users{Db.Connection()};
    TUser Jan;
    TUser Ewa;
    std::unique_ptr<TfrmLogin> Window;
};

TEST_F(LoginForm, StartsInTheCredentialsStage)
{
    EXPECT_EQ(Window->Stage(), lsCredentials);
    EXPECT_EQ(Window->Outcome(), loPending);
    EXPECT_EQ(Window->RemainingAttempts(), 3);
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("Logowanie - Vendaro"));
    EXPECT_EQ(Window->ProgramTitle(), QStringLiteral("Vendaro"));
    EXPECT_EQ(Window->SubtitleLabel()->text(), QStringLiteral("Zaloguj się do programu"));
    EXPECT_EQ(Window->CredentialsGroup()->title(), QStringLiteral("Logowanie"));
    EXPECT_FALSE(Window->ChangePasswordGroup()->isVisible());
    EXPECT_EQ(Window->LoginEdit()->maxLength(), 50);
    EXPECT_EQ(Window->PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Window->ScaleCombo()->count(), 3);
    EXPECT_EQ(Window->ScaleCombo()->currentText(), QStringLiteral("100%"));
    EXPECT_EQ(Window->ThemeCombo()->itemText(0), QStringLiteral("Jak w systemie"));
    // The entries of the theme list stand in the order of the theme mode values, so an index can
    // be compared with a mode directly.
    EXPECT_EQ(Window->ThemeCombo()->currentIndex(), int(tmLight));
    EXPECT_TRUE(Window->LoginButton()->isDefault());
    // No remember, reset or remembered user: the whole options row and group are hidden.
    EXPECT_FALSE(Window->OptionsRow()->isVisible());
    EXPECT_FALSE(Window->RememberedGroup()->isVisible());
    // focusWidget of the window names the child that would get the focus, so the check does not
    // depend on the window being active on the desktop.
    EXPECT_EQ(Window->focusWidget(), Window->LoginEdit());

    // A title made of blanks counts as no title: the default name takes its place, in the window
    // title as well.
    Window->SetProgramTitle(QStringLiteral("  "));
    EXPECT_EQ(Window->ProgramTitle(), QStringLiteral("Halvo Software"));
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("Logowanie - Halvo Software"));
}

TEST_F(LoginForm, ABlankLoginCountsNoAttempt)
{
    // The login is trimmed before it is checked, so three spaces are a missing login. No password
    // is checked, hence no attempt is used up.
    Type(QStringLiteral("   "), QStringLiteral("x"));
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Podaj login."));
    EXPECT_TRUE(Window->StatusIsError());
    EXPECT_EQ(Window->FailedAttempts(), 0);
}

TEST_F(LoginForm, WrongPasswordsCountDownThenTheWindowLocks)
{
    // One failed attempt: the login typed, the message on screen and the text expected in the log.
    struct Step {
        const char* Login;
        const char* Status;
        const char* Logged;
    };
    // An existing login with a wrong password and an unknown login get the same wording on screen;
    // the log is where the reason is told apart. The numbers run against each other: attempt 1 of
    // 3 leaves 2, attempt 2 leaves 1.
    const Step steps[] = {
        {"ewa", "Nieprawidłowy login lub hasło. Pozostało prób: 2.",
         "Nieudane logowanie (login: ewa, błędne hasło) - próba 1 z 3."},
        {"kto", "Nieprawidłowy login lub hasło. Pozostało prób: 1.",
         "Nieudane logowanie (login: kto, nieznany login) - próba 2 z 3."},
    };
    for (const Step& step : steps) {
        // A new capture for each step keeps the log of one attempt apart from that of the next.
        TLoginLogCapture log;
        Type(QString::fromUtf8(step.Login), QStringLiteral("zle"));
        EXPECT_EQ(Window->StatusText(), QString::fromUtf8(step.Status));
        // After a wrong password the field is emptied and focused, so the user can type again at
        // once; the login stays.
        EXPECT_TRUE(Window->PasswordEdit()->text().isEmpty());
        EXPECT_EQ(Window->focusWidget(), Window->PasswordEdit());
        EXPECT_TRUE(log.Contains(QString::fromUtf8(step.Logged))) << step.Logged;
    }
    TLoginLogCapture log;
    // The password is correct here, but the account is inactive. That counts as a failed attempt
    // too, the third, and so locks the window.
    Type(QStringLiteral("piotr"), QStringLiteral("x"));
    EXPECT_EQ(Window->Outcome(), loLocked);
    EXPECT_EQ(Window->Stage(), lsFinished);
    EXPECT_EQ(Window->RemainingAttempts(), 0);
    EXPECT_TRUE(log.Contains(QStringLiteral("Nieudane logowanie (login: piotr, konto nieaktywne) - próba 3 z 3.")));
    EXPECT_TRUE(log.Contains(QStringLiteral("Przekroczono dopuszczalną liczbę prób logowania (3) - program zostanie "
                                            "zamknięty.")));
    // The lock-out message replaces the usual one and starts the countdown at 5 seconds, with the
    // timer ticking once per 1000 ms.
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Przekroczono dopuszczalną liczbę prób logowania (3). Program "
                                                   "zostanie zamknięty za 5 s."));
    EXPECT_FALSE(Window->LoginEdit()->isEnabled());
    EXPECT_FALSE(Window->PasswordEdit()->isEnabled());
    EXPECT_FALSE(Window->LoginButton()->isEnabled());
    // After the lock-out, closing is all that is left to do, so the cancel button takes the
    // matching caption and is the one button not checked as disabled.
    EXPECT_EQ(Window->CancelButton()->text(), QStringLiteral("Zamknij"));
    EXPECT_TRUE(Window->CloseTimer()->isActive());
    EXPECT_EQ(Window->CloseTimer()->interval(), 1000);
    SaveSnapshot(Window.get(), QStringLiteral("logowanie_blokada"));

    // The countdown closes the window by itself (sped up here).
    Window->CloseTimer()->setInterval(5);
    // The time limit keeps the test from hanging if the window did not close. At 5 ms a tick the
    // countdown needs far less than the 3 seconds allowed.
    QElapsedTimer timer;
    timer.start();
    QStringList shown;
    while (Window->isVisible() && timer.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Collects the different status texts, so that the last stage of the countdown can be
        // checked after the window has gone.
        if (!shown.contains(Window->StatusText()))
            shown << Window->StatusText();
    }
    EXPECT_FALSE(Window->isVisible());
    // The result tells a lock-out from a normal cancel for whoever ran the dialog; the outcome
    // stays locked and is not turned into cancelled by the closing.
    EXPECT_EQ(Window->result(), int(mrAbort));
    EXPECT_EQ(Window->Outcome(), loLocked);
    EXPECT_TRUE(shown.contains(QStringLiteral("Przekroczono dopuszczalną liczbę prób logowania (3). Program zostanie "
                                              "zamknięty za 1 s.")));
}

TEST_F(LoginForm, AnInactiveAccountSaysSo)
{
    // The password is the right one, so the message may name the real reason. The attempt still
    // counts: 3 - 1 leaves 2.
    Type(QStringLiteral("piotr"), QStringLiteral("x"));
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Konto użytkownika jest nieaktywne. Skontaktuj się z administratorem. "
                                                   "Pozostało prób: 2."));
}

TEST_F(LoginForm, AFailingCheckIsNoAttemptAndKeepsThePassword)
{
    // The return type must be spelled out: a lambda that just throws would be deduced as void and
    // would not fit the callback.
    Window->SetAuthenticateFunc([](const QString&, const QString&, TUser&) -> TLoginResult {
        throw std::runtime_error("baza niedostępna");
    });
    TLoginLogCapture log;
    Type(QStringLiteral("ewa"), QStringLiteral("tajne"));
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Nie można sprawdzić hasła: baza niedostępna"));
    // A failure of the check says nothing about the password, so no attempt is taken and the field
    // keeps its text for another try.
    EXPECT_EQ(Window->FailedAttempts(), 0);
    EXPECT_EQ(Window->PasswordEdit()->text(), QStringLiteral("tajne"));
    EXPECT_TRUE(log.Contains(QStringLiteral("Błąd podczas logowania użytkownika ewa: baza niedostępna")));
}

TEST_F(LoginForm, ACorrectPasswordLogsIn)
{
    TLoginLogCapture log;
    // The spaces around the login are trimmed before the lookup; the log shows the trimmed name.
    Type(QStringLiteral(" ewa "), QStringLiteral("tajne"));
    EXPECT_EQ(Window->Outcome(), loSuccess);
    EXPECT_EQ(Window->Stage(), lsFinished);
    EXPECT_EQ(Window->User().Id, Ewa.Id);
    // A login without a forced change closes the window by itself, with mrOk as the result.
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(Window->result(), int(mrOk));
    EXPECT_TRUE(log.Contains(QStringLiteral("Zalogowano użytkownika ewa.")));
}

TEST_F(LoginForm, TheLastVetoStopsTheLoginWithoutCountingIt)
{
    // This check runs after the password was accepted. Answering false refuses the login, and the
    // message it fills in is shown as it stands.
    Window->SetCheckUserFunc([](const TUser& user, QString& message) {
        message = QStringLiteral("Użytkownik ") + user.Login + QStringLiteral(" jest zalogowany gdzie indziej.");
        return false;
    });
    Type(QStringLiteral("ewa"), QStringLiteral("tajne"));
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Użytkownik ewa jest zalogowany gdzie indziej."));
    EXPECT_TRUE(Window->StatusIsError());
    // The password was right, so no attempt is used up. The outcome stays pending and the window
    // remains open for another login.
    EXPECT_EQ(Window->FailedAttempts(), 0);
    EXPECT_EQ(Window->Outcome(), loPending);
    EXPECT_TRUE(Window->PasswordEdit()->text().isEmpty());
}

TEST_F(LoginForm, AForcedChangeOfPassword)
{
    Type(QStringLiteral("jan"), QStringLiteral("start"));
    // The rest of the test works on the controls of this stage, so it stops here if the stage was
    // not reached.
    ASSERT_EQ(Window->Stage(), lsChangePassword);
    EXPECT_FALSE(Window->CredentialsGroup()->isVisible());
    EXPECT_TRUE(Window->ChangePasswordGroup()->isVisible());
    EXPECT_EQ(Window->SubtitleLabel()->text(), QStringLiteral("Ustaw nowe hasło"));
    EXPECT_EQ(Window->ChangeInfoLabel()->text(),
              QStringLiteral("Użytkownik Jan Kowalski (jan) musi ustawić nowe hasło przed rozpoczęciem pracy."));
    // The same button serves both stages: it logs in first and saves the new password now, which
    // is why the test goes on clicking LoginButton.
    EXPECT_EQ(Window->LoginButton()->text(), QStringLiteral("Zapisz"));
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Wymagana zmiana hasła."));
    EXPECT_FALSE(Window->StatusIsError());
    EXPECT_EQ(Window->focusWidget(), Window->NewPasswordEdit());
    SaveSnapshot(Window.get(), QStringLiteral("logowanie_zmiana_hasla"));

    // The two entries differ, so the change is refused and the focus goes to the repeated
    // password, the field to correct.
    Window->NewPasswordEdit()->setText(QStringLiteral("nowe1"));
    Window->NewPasswordConfirmEdit()->setText(QStringLiteral("nowe2"));
    Window->LoginButton()->click();
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Powtórzone hasło różni się od hasła."));
    EXPECT_EQ(Window->focusWidget(), Window->NewPasswordConfirmEdit());

    // Both entries agree now, so the next rule is reached: the new password must differ from the
    // current one, "start". The focus goes to the first field, since both have to be typed anew.
    Window->NewPasswordEdit()->setText(QStringLiteral("start"));
    Window->NewPasswordConfirmEdit()->setText(QStringLiteral("start"));
    Window->LoginButton()->click();
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Nowe hasło musi być inne niż dotychczasowe."));
    EXPECT_EQ(Window->focusWidget(), Window->NewPasswordEdit());

    TLoginLogCapture log;
    Window->NewPasswordEdit()->setText(QStringLiteral("nowe"));
    Window->NewPasswordConfirmEdit()->setText(QStringLiteral("nowe"));
    Window->LoginButton()->click();
    EXPECT_EQ(Window->Outcome(), loSuccess);
    // The flag is cleared in the user the window hands out as well, not just in the database;
    // otherwise the caller would go on working with a stale value.
    EXPECT_FALSE(Window->User().MustChangePassword);
    EXPECT_TRUE(log.Contains(QStringLiteral("Użytkownik jan zmienił hasło przy logowaniu.")));
    // Read back from the database, to prove that the password and the flag were really stored.
    TUser stored;
    ASSERT_TRUE(Users.FindById(Jan.Id, stored));
    EXPECT_TRUE(stored.CheckPassword(QStringLiteral("nowe")));
    EXPECT_FALSE(stored.MustChangePassword);
}

TEST_F(LoginForm, AFailingPasswordStoreIsShown)
{
    Type(QStringLiteral("jan"), QStringLiteral("start"));
    // Set after the login, so the first stage runs normally and just the saving of the new
    // password fails.
    Window->SetChangePasswordProc([](int, const QString&) { throw std::runtime_error("dysk pełny"); });
    Window->NewPasswordEdit()->setText(QStringLiteral("nowe"));
    Window->NewPasswordConfirmEdit()->setText(QStringLiteral("nowe"));
    TLoginLogCapture log;
    Window->LoginButton()->click();
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Nie udało się zapisać hasła: dysk pełny"));
    // The window stays in the change stage, so the user can try to save again; the outcome must
    // not become a success.
    EXPECT_EQ(Window->Stage(), lsChangePassword);
    EXPECT_TRUE(log.Contains(QStringLiteral("Nie udało się zmienić hasła użytkownika jan: dysk pełny")));
}

TEST_F(LoginForm, MissingSetUpIsAFaultOfTheCaller)
{
    // A window without a repository has no means of checking a password.
    TfrmLogin bare;
    EXPECT_THROW(bare.UseRepository(nullptr), EArgumentNilError);
    // A login is filled in so that the blank-login message cannot be what stops the attempt.
    // TryLogin is then called directly, not through the button, so the exception reaches the test.
    bare.SetInitialLogin(QStringLiteral("ewa"));
    EXPECT_THROW(bare.TryLogin(), EUserError);
}

TEST_F(LoginForm, ClosingBeforeAnyDecisionCancels)
{
    // Closing the window without a login settles the outcome: pending becomes cancelled and the
    // stage finished.
    Window->close();
    EXPECT_EQ(Window->Outcome(), loCancelled);
    EXPECT_EQ(Window->Stage(), lsFinished);

    // Execute never answers pending.
    SetModalRunner([](QDialog&) { return int(mrCancel); });
    TUser user;
    // The id is set to show that Execute does not leave the caller's user as it came: without a
    // login it comes back cleared, with id 0.
    user.Id = 7;
    // The runner returns without closing the dialog, so the window has made no decision of its
    // own. Execute has to turn that into cancelled.
    EXPECT_EQ(TfrmLogin::Execute(&Users, user, QStringLiteral("Vendaro"), {}), int(loCancelled));
    EXPECT_EQ(user.Id, 0);
}

TEST_F(LoginForm, ExecuteReturnsTheUserWhoLoggedIn)
{
    // Plays the user inside Execute. Just the password is typed, because the login is filled in by
    // the set-up callback passed to Execute below.
    SetModalRunner([](QDialog& dialog) {
        auto& window = static_cast<TfrmLogin&>(dialog);
        dialog.show();
        window.PasswordEdit()->setText(QStringLiteral("tajne"));
        window.LoginButton()->click();
        return dialog.result();
    });
    TUser user;
    // The callback receives the window before it is run, which is the caller's chance to set the
    // initial login and the optional features.
    EXPECT_EQ(TfrmLogin::Execute(&Users, user, QStringLiteral("Vendaro"),
                                 [](TfrmLogin& window) { window.SetInitialLogin(QStringLiteral("ewa")); }),
              int(loSuccess));
    EXPECT_EQ(user.Id, Ewa.Id);
}

TEST_F(LoginForm, TheVoluntaryChangeOfPassword)
{
    // Counts the runs, so that one runner can play both: the first is locked out, the second
    // changes the password.
    int shown = 0;
    SetModalRunner([&](QDialog& dialog) {
        auto& window = static_cast<TfrmLogin&>(dialog);
        dialog.show();
        ++shown;
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Zmiana hasła - Vendaro"));
        EXPECT_EQ(window.SubtitleLabel()->text(), QStringLiteral("Zmiana hasła - podaj obecne hasło"));
        EXPECT_EQ(window.CredentialsGroup()->title(), QStringLiteral("Obecne hasło"));
        EXPECT_EQ(window.LoginButton()->text(), QStringLiteral("Dalej"));
        // The change applies to the user passed in, so the login is filled in and cannot be
        // edited.
        EXPECT_FALSE(window.LoginEdit()->isEnabled());
        EXPECT_EQ(window.InitialLogin(), QStringLiteral("ewa"));
        if (shown == 1) {
            // Three wrong current passwords lock the window here too.
            for (int i = 0; i < 3; ++i) {
                window.PasswordEdit()->setText(QStringLiteral("zle"));
                window.LoginButton()->click();
            }
            EXPECT_EQ(window.Outcome(), loLocked);
            // The button closes the locked window at once, without waiting for the countdown.
            window.CancelButton()->click();
            return dialog.result();
        }
        // The second run starts with a new window and its full number of attempts. The current
        // password leads to the change stage although this user has no forced change; the info
        // text is worded accordingly.
        window.PasswordEdit()->setText(QStringLiteral("tajne"));
        window.LoginButton()->click();
        EXPECT_EQ(window.ChangeInfoLabel()->text(), QStringLiteral("Podaj nowe hasło użytkownika Ewa Nowak (ewa)."));
        window.NewPasswordEdit()->setText(QStringLiteral("inne"));
        window.NewPasswordConfirmEdit()->setText(QStringLiteral("inne"));
        window.LoginButton()->click();
        return dialog.result();
    });
    // Ewa's password is not touched by the locked run, so the second call can still use the old
    // one.
    EXPECT_EQ(TfrmLogin::ExecuteChangePassword(&Users, Ewa, QStringLiteral("Vendaro")), int(loLocked));
    TLoginLogCapture log;
    EXPECT_EQ(TfrmLogin::ExecuteChangePassword(&Users, Ewa, QStringLiteral("Vendaro")), int(loSuccess));
    EXPECT_TRUE(log.Contains(QStringLiteral("Użytkownik ewa zmienił hasło.")));
    // Checking the current password here is not a login, so the log must report the change alone.
    EXPECT_FALSE(log.Contains(QStringLiteral("Zalogowano użytkownika ewa.")));
    TUser stored;
    ASSERT_TRUE(Users.FindById(Ewa.Id, stored));
    EXPECT_TRUE(stored.CheckPassword(QStringLiteral("inne")));
}

// --- optional features --------------------------------------------------------------------

TEST_F(LoginForm, OptionControlsFollowTheirCallbacks)
{
    // The window is already shown, so these checks also prove that setting a callback updates the
    // controls at once. The row appears with the first option and holds two items that are
    // switched separately.
    Window->SetRememberUserProc([](const TUser&) {});
    EXPECT_TRUE(Window->OptionsRow()->isVisible());
    EXPECT_TRUE(Window->RememberCheckItem()->isVisible());
    EXPECT_FALSE(Window->ResetItem()->isVisible());
    Window->SetResetPasswordFunc([](QString&) { return false; });
    EXPECT_TRUE(Window->ResetItem()->isVisible());
    EXPECT_EQ(Window->RememberCheck()->text(), QStringLiteral("Zapamiętaj mnie na tym komputerze"));
    EXPECT_EQ(Window->ResetButton()->text(), QStringLiteral("Nie pamiętam hasła"));

    // A remembered user without its check shows no group.
    Window->SetRemembered(QStringLiteral("ewa"), QStringLiteral("Ewa Nowak"));
    EXPECT_FALSE(Window->RememberedGroup()->isVisible());
    Window->SetRememberedAuthenticateFunc([](TUser&) { return lrRememberExpired; });
    // The group needs both the remembered name and the function that checks it; the order in which
    // they are set does not matter for the window that is open.
    EXPECT_TRUE(Window->RememberedGroup()->isVisible());
    EXPECT_EQ(Window->RememberedButton()->text(), QStringLiteral("Zaloguj jako ewa"));
    EXPECT_EQ(Window->RememberedButton()->toolTip(), QStringLiteral("Logowanie bez hasła: Ewa Nowak"));
    // The remembered login is also put into the login field, so the user can still log in with a
    // password.
    EXPECT_EQ(Window->InitialLogin(), QStringLiteral("ewa"));
    SaveSnapshot(Window.get(), QStringLiteral("logowanie_opcje"));

    // An empty callback takes its option away again, and the row disappears once neither option is
    // left.
    Window->SetRememberUserProc(nullptr);
    Window->SetResetPasswordFunc(nullptr);
    EXPECT_FALSE(Window->OptionsRow()->isVisible());
}

TEST_F(LoginForm, TheRememberedUserIsRememberedWhenTicked)
{
    QList<int> remembered;
    // Collects the ids, so the comparison below proves both the right user and a single call.
    Window->SetRememberUserProc([&](const TUser& user) { remembered << user.Id; });
    // The box has to be ticked before the login, because the user is remembered as part of a
    // successful login.
    Window->RememberCheck()->setChecked(true);
    TLoginLogCapture log;
    Type(QStringLiteral("ewa"), QStringLiteral("tajne"));
    EXPECT_EQ(remembered, QList<int>{Ewa.Id});
    EXPECT_TRUE(log.Contains(QStringLiteral("Zapamiętano logowanie użytkownika ewa na tym komputerze.")));
}

TEST_F(LoginForm, ARejectedRememberedLoginIsForgotten)
{
    int forgotten = 0;
    // Set together with the check, because a rejected remembered login must also be removed from
    // where it is kept.
    Window->SetForgetUserProc([&] { ++forgotten; });
    Window->SetRememberedAuthenticateFunc([](TUser&) { return lrRememberExpired; });
    Window->SetRemembered(QStringLiteral("ewa"), QStringLiteral("Ewa Nowak"));
    ASSERT_TRUE(Window->RememberedGroup()->isVisible());
    TLoginLogCapture log;
    Window->RememberedButton()->click();
    EXPECT_EQ(forgotten, 1);
    EXPECT_FALSE(Window->RememberedGroup()->isVisible());
    // The login stays filled in, so the user just has to type the password.
    EXPECT_EQ(Window->InitialLogin(), QStringLiteral("ewa"));
    EXPECT_EQ(Window->StatusText(), LoginResultMessage(lrRememberExpired));
    // No password was typed, so the expired login takes no attempt away.
    EXPECT_EQ(Window->FailedAttempts(), 0);
    EXPECT_TRUE(log.Contains(QStringLiteral("Zapamiętane logowanie użytkownika ewa odrzucone (wygasło albo cofnięte).")));
}

TEST_F(LoginForm, ARememberedUserWhoMustChangeThePasswordReachesTheChange)
{
    // The callback has to fill in the user itself as well as report success; the window works on
    // with what it finds there, including the flag that forces the change.
    Window->SetRememberedAuthenticateFunc([this](TUser& user) {
        EXPECT_TRUE(Users.FindById(Jan.Id, user));
        return lrSuccess;
    });
    Window->SetRemembered(QStringLiteral("jan"), QString());
    // With an empty full name, the login serves as the displayed name.
    EXPECT_EQ(Window->RememberedName(), QStringLiteral("jan"));
    TLoginLogCapture log;
    Window->RememberedButton()->click();
    // Logging in without a password does not get round the forced change: success leads to the
    // same stage as a typed password.
    EXPECT_EQ(Window->Stage(), lsChangePassword);
    EXPECT_TRUE(Window->UsedRemembered());
    EXPECT_TRUE(log.Contains(QStringLiteral("Zalogowano użytkownika jan (zapamiętane logowanie na tym komputerze).")));
}

TEST_F(LoginForm, ForgetButtonForgetsTheRememberedLogin)
{
    int forgotten = 0;
    Window->SetForgetUserProc([&] {
        // Counted before the exception, so the test can tell that the callback was called even
        // though it failed.
        ++forgotten;
        throw std::runtime_error("brak dostępu");
    });
    Window->SetRememberedAuthenticateFunc([](TUser&) { return lrSuccess; });
    Window->SetRemembered(QStringLiteral("ewa"), QStringLiteral("Ewa Nowak"));
    TLoginLogCapture log;
    Window->ForgetButton()->click();
    EXPECT_EQ(forgotten, 1);
    EXPECT_FALSE(Window->RememberedGroup()->isVisible());
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Usunięto zapamiętane logowanie z tego komputera."));
    EXPECT_TRUE(log.Contains(QStringLiteral("Nie udało się usunąć zapamiętanego logowania ewa: brak dostępu")));
}

TEST_F(LoginForm, APasswordResetGivesTheAttemptsBack)
{
    // Two failures are one short of the lock-out, so the window still accepts the reset.
    Type(QStringLiteral("ewa"), QStringLiteral("zle"));
    Type(QStringLiteral("ewa"), QStringLiteral("zle"));
    ASSERT_EQ(Window->FailedAttempts(), 2);
    QString asked;
    // The login is passed by reference: the callback receives the trimmed text of the field and
    // may replace it. Here " ewa " arrives as "ewa" and "ewa.nowak" is written back to the field.
    Window->SetResetPasswordFunc([&](QString& login) {
        asked = login;
        login = QStringLiteral("ewa.nowak");
        return true;
    });
    Window->LoginEdit()->setText(QStringLiteral(" ewa "));
    Window->ResetButton()->click();
    EXPECT_EQ(asked, QStringLiteral("ewa"));
    EXPECT_EQ(Window->InitialLogin(), QStringLiteral("ewa.nowak"));
    // A successful reset starts the count again from zero; the old failures belonged to the
    // forgotten password.
    EXPECT_EQ(Window->FailedAttempts(), 0);
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Ustawiono nowe hasło - zaloguj się nowym hasłem."));
    EXPECT_EQ(Window->focusWidget(), Window->PasswordEdit());

    // A failing reset is reported in the status line instead of leaving the window as an
    // exception. The return type is needed because the body does nothing but throw.
    Window->SetResetPasswordFunc([](QString&) -> bool { throw std::runtime_error("serwer poczty nie odpowiada"); });
    Window->ResetButton()->click();
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Nie można ustawić nowego hasła: serwer poczty nie odpowiada"));
}

// --- window size and appearance -------------------------------------------------------------

TEST_F(LoginForm, TheStoredScaleOfTheUserIsTakenWhenTheListWasNotTouched)
{
    Ewa.WindowScale = 125;
    // The login reads the user from the repository, so it is this call that makes the stored scale
    // count.
    Users.SetWindowScale(Ewa.Id, 125);
    Type(QStringLiteral("ewa"), QStringLiteral("tajne"));
    EXPECT_EQ(WindowScale(), 125);

    // Back to 100, so that the second half can tell whether the stored value was applied.
    ChangeWindowScale(100, false);
    Users.SetWindowScale(Ewa.Id, 110);
    // The first window has finished with its login, so a second one is needed. The value 110 is
    // not among the scales offered, so the program stays at 100.
    auto other = std::make_unique<TfrmLogin>();
    other->UseRepository(&Users);
    other->LoginEdit()->setText(QStringLiteral("ewa"));
    other->PasswordEdit()->setText(QStringLiteral("tajne"));
    other->LoginButton()->click();
    EXPECT_EQ(WindowScale(), 100) << "an unknown stored scale is ignored";
}

TEST_F(LoginForm, AScaleChosenInTheWindowIsStoredWithTheUser)
{
    QList<int> saved;
    // Writes the id and the scale one after the other into one list, so a single comparison checks
    // both values and that there was one call.
    Window->SetSaveScaleProc([&](int id, int scale) { saved << id << scale; });
    // Index 2 is the third entry, 150%. The choice takes effect at once, before the login, and is
    // saved later, when the user is known.
    Window->ScaleCombo()->setCurrentIndex(2);
    EXPECT_TRUE(Window->ScaleChosen());
    EXPECT_EQ(WindowScale(), 150);
    Type(QStringLiteral("ewa"), QStringLiteral("tajne"));
    EXPECT_EQ(saved, (QList<int>{Ewa.Id, 150}));
    // The user handed to the caller carries the new scale too, so it agrees with what was saved.
    EXPECT_EQ(Window->User().WindowScale, 150);
}

// The underlined link keeps the size of the window's other texts at every scale.
TEST_F(LoginForm, ThePasswordResetLinkFollowsTheScaledFont)
{
    // Two windows are compared at each scale: one opened after the change and the fixture's
    // window, which was already open and has to follow it.
    for (const int scale : WindowScales) {
        ChangeWindowScale(scale, false);
        auto opened = std::make_unique<TfrmLogin>();
        opened->show();
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(opened->ResetButton()->font().pointSizeF(), opened->SubtitleLabel()->font().pointSizeF())
            << scale;
        EXPECT_DOUBLE_EQ(Window->ResetButton()->font().pointSizeF(), Window->SubtitleLabel()->font().pointSizeF())
            << scale << " (the open window)";
        EXPECT_TRUE(opened->ResetButton()->font().underline());
    }
    // The scale belongs to the program and not to a window, so the loop's last value is undone
    // here.
    ChangeWindowScale(100, false);
}

TEST_F(LoginForm, TheAppearanceChosenInTheWindow)
{
    TLoginLogCapture log;
    // Choosing an entry applies the theme immediately, without a login.
    Window->ThemeCombo()->setCurrentIndex(int(tmDark));
    EXPECT_EQ(AppThemeMode(), tmDark);
    EXPECT_TRUE(log.Contains(QStringLiteral("Zmieniono wygląd programu w oknie logowania (Wygląd: Ciemny).")));
    // The status keeps its error colour in the new theme.
    Type(QString(), QString());
    // The theme is changed from outside the window this time; the list must follow it and show the
    // new mode.
    SetAppThemeMode(tmLight, false);
    EXPECT_EQ(Window->ThemeCombo()->currentIndex(), int(tmLight));
    EXPECT_TRUE(Window->StatusIsError());
}

TEST_F(LoginForm, Snapshot)
{
    // The status text is long on purpose for this picture: it has to wrap within the window.
    Window->SetInitialLogin(QStringLiteral("Admin"));
    Window->ShowStatus(QStringLiteral("Pierwsze uruchomienie: utworzono konto administratora Admin (hasło domyślne w "
                                      "dokumentacji programu). Po zalogowaniu trzeba ustawić nowe hasło."),
                       false);
    // Lets pending layout and paint events run, so the picture and the measured width belong to
    // the finished window.
    QCoreApplication::processEvents();
    SaveSnapshot(Window.get(), QStringLiteral("logowanie"));
    EXPECT_GE(Window->width(), 480);
    // The whole window follows the scale and the dark look.
    const int width = Window->width();
    Window->ScaleCombo()->setCurrentIndex(2);
    Window->ThemeCombo()->setCurrentIndex(int(tmDark));
    QCoreApplication::processEvents();
    // Compared with the width at 100%, taken before the scale was changed; the exact value depends
    // on the fonts, so just the growth is checked.
    EXPECT_GT(Window->width(), width);
    SaveSnapshot(Window.get(), QStringLiteral("logowanie_150_ciemny"));
}

} // namespace
