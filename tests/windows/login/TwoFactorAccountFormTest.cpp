/*
 * Drives the window in which a user manages two-step login, with the data in a temporary database
 * and the key and settings files in a temporary folder. Modal dialogs go to the fixture's Answer,
 * which tells them apart by type, records what they show and clicks in place of the user. A test
 * sets CodeAnswer to choose the reply to the code window, then checks the texts, the recorded
 * lists and the stored state. The clock is fixed, so the code the phone would show can be computed
 * at any point.
 */
#include "windows/login/LoginTestSupport.h"
#include "windows/login/TwoFactorAccountForm.h"

#include "base/Clock.h"
#include "core/users/PasswordHash.h"
#include "core/users/Totp.h"
#include "core/users/UserRepository.h"
#include "platform/DataProtection.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "windows/login/TwoFactorCodeForm.h"
#include "windows/login/TwoFactorLogin.h"
#include "windows/login/TwoFactorRecoveryCodesForm.h"
#include "windows/login/TwoFactorSetupForm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::ButtonOf;
using vendaro::test::TTempDatabase;
using vendaro::test::TTempDir;

namespace {

// EnablePlain stores this secret for the user and AppCode computes from it by default, so the two
// have to agree.
const QString Secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// The middle of a 30-second code step, so a code computed here is not at the edge of its validity.
const QDateTime Start(QDate(2026, 3, 2), QTime(9, 0, 15), Qt::UTC);

class TwoFactorAccountFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPasswordHashIterations(MinPasswordHashIterations);
        // Both files lie in the folder of this test, so protected values saved by one test are not
        // found by the next.
        SetDataProtectionKeyFile(Home.File(QStringLiteral("ochrona-danych.key")));
        SetProtectedValueSettingsFile(Home.File(QStringLiteral("Vendaro.ini")));
        // Cleared here as well as in TearDown, so a hook left by some other test has no effect.
        TTwoFactorLogin::ClearHooks();
        Clock::SetFixed(Start);
        Users.CreateSchema();
        User.Clear();
        User.Login = QStringLiteral("jan");
        User.FullName = QStringLiteral("Jan Kowalski");
        User.SetPassword(QStringLiteral("hasło"));
        Users.Save(User);
        // The runner holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture is destroyed.
        SetModalRunner([this](QDialog& dialog) { return Answer(dialog); });
    }
    void TearDown() override
    {
        SetModalRunner(nullptr);
        TTwoFactorLogin::ClearHooks();
        Clock::Reset();
        SetDataProtectionKeyFile(QString());
        SetProtectedValueSettingsFile(QString());
        SetPasswordHashIterations(DefaultPasswordHashIterations);
    }

    // Turns two-step login on without going through the set-up window. The UPDATE changes only a
    // row that exists, so SetRequired comes before it; the false also means that the administrator
    // does not require it. The last used step is set to 0, far below the current one, so the
    // present code does not count as already used.
    void EnablePlain()
    {
        TwoFactor.SetRequired(User.Id, false);
        TDbQuery q(Db.Connection(), QStringLiteral("UPDATE uzytkownik_totp SET sekret = :s, wlaczone = 1, ostatni_krok = 0 WHERE id_uzytkownik = :u"));
        q.ParamByName(u"s").SetAsString(Secret);
        q.ParamByName(u"u").SetAsInteger(User.Id);
        q.ExecSQL();
    }

    // The six digits the phone app would show now. Repeated calls give the same code until the
    // clock is moved.
    static QString AppCode(const QString& secret = Secret)
    {
        return TotpCode(secret, TotpTimeStep(Clock::NowUtc()), 6);
    }

    int Failures()
    {
        TDbQuery q(Db.Connection(), QStringLiteral("SELECT bledy FROM uzytkownik_totp WHERE id_uzytkownik = :u"));
        q.ParamByName(u"u").SetAsInteger(User.Id);
        q.Open();
        return q.Field(0).AsInteger();
    }

    // Plays the user for a modal dialog: shows it, acts by its type and returns the result it
    // ended with. A type not listed here gets no click, and its result is returned as it stands. A
    // new kind of dialog needs its own branch.
    int Answer(QDialog& dialog)
    {
        dialog.show();
        if (auto* code = dynamic_cast<TfrmTwoFactorCode*>(&dialog)) {
            ++CodeWindows;
            // A window without the label adds an empty string, so the list keeps one entry for
            // each code window.
            ConfirmActions << (code->findChild<QLabel*>(QStringLiteral("lblAction"))
                                   ? code->findChild<QLabel*>(QStringLiteral("lblAction"))->text()
                                   : QString());
            // An empty std::function throws when called, so the window is left unanswered when a
            // test set no reply.
            if (CodeAnswer)
                CodeAnswer(*code);
        } else if (auto* setup = dynamic_cast<TfrmTwoFactorSetup*>(&dialog)) {
            // The set-up window has a secret of its own, so the code is computed from that one and
            // not from the default.
            setup->CodeEdit()->setText(AppCode(setup->Secret()));
            setup->EnableButton()->click();
        } else if (auto* codes = dynamic_cast<TfrmTwoFactorRecoveryCodes*>(&dialog)) {
            // Replaces the earlier list, so ShownCodes holds the codes of the last window shown.
            ShownCodes = codes->Codes();
            ButtonOf(dialog, QStringLiteral("Gotowe"))->click();
        } else if (auto* message = dynamic_cast<TfrmAppDialog*>(&dialog)) {
            Messages << message->MessageLabel()->text();
            message->Answer(dbOk);
        } else if (dynamic_cast<TfrmTwoFactorAccount*>(&dialog)) {
            ++AccountWindows;
            ButtonOf(dialog, QStringLiteral("Zamknij"))->click();
        }
        const int result = dialog.result();
        dialog.hide();
        return result;
    }

    // The code is checked during the click, so two calls in a row are two separate attempts in the
    // same window.
    static void Type(TfrmTwoFactorCode& form, const QString& text)
    {
        form.CodeEdit()->setText(text);
        form.OkButton()->click();
    }

    // The enable button must match the flag and the other three must be its opposite. With true,
    // only turning on is possible; with false, only new codes, forgetting computers and turning
    // off.
    static bool OnlyEnabled(const TfrmTwoFactorAccount& form, bool enableButton)
    {
        return form.EnableButton()->isEnabled() == enableButton && form.NewCodesButton()->isEnabled() != enableButton
            && form.ForgetButton()->isEnabled() != enableButton && form.DisableButton()->isEnabled() != enableButton;
    }

    TTempDir Home;
    // Declared before Users and TwoFactor because both are built from its connection.
    TTempDatabase Db;
    TUserRepository Users{Db.Connection()};
    TUserTwoFactor TwoFactor{Db.Connection()};
    TUser User;
    int CodeWindows = 0;
    int AccountWindows = 0;
    QStringList ConfirmActions;
    QStringList ShownCodes;
    QStringList Messages;
    std::function<void(TfrmTwoFactorCode&)> CodeAnswer;
};

TEST_F(TwoFactorAccountFormTest, TurningItOnShowsTheCodesAndTrustsThisComputer)
{
    TfrmTwoFactorAccount form(nullptr, &Db.Connection(), User);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Logowanie dwuetapowe"));
    EXPECT_EQ(form.StateLabel()->text(), QStringLiteral("Logowanie dwuetapowe: Wyłączone."));
    EXPECT_EQ(form.ComputerLabel()->text(),
              QStringLiteral("Do zalogowania wystarczy hasło albo zapamiętane logowanie. Włącz logowanie dwuetapowe, aby program prosił też o kod z telefonu."));
    EXPECT_FALSE(form.RequiredLabel()->isVisible());
    EXPECT_TRUE(OnlyEnabled(form, true));

    // One click passes through two dialogs: Answer types the first code in the set-up window, then
    // collects the ten recovery codes.
    form.EnableButton()->click();
    EXPECT_EQ(ShownCodes.size(), 10);
    EXPECT_TRUE(form.State().Enabled);
    EXPECT_TRUE(OnlyEnabled(form, false));
    EXPECT_EQ(form.StatusText(), QStringLiteral("Włączono logowanie dwuetapowe. Ten komputer jest zaufany przez 30 dni."));
    // The window and the test compute the date from the same fixed clock, so the texts can be
    // compared exactly. In UTC, 30 days after 2 March is 1 April.
    EXPECT_EQ(form.ComputerLabel()->text(), QStringLiteral("Ten komputer jest zaufany do ")
                                                + DateTimeText(Clock::Now().addDays(30))
                                                + QStringLiteral(" - do tego czasu kod z aplikacji nie jest potrzebny."));
    const QString screenshots = qEnvironmentVariable("VENDARO_SNAPSHOT_DIR");
    if (!screenshots.isEmpty())
        form.grab().save(QDir(screenshots).filePath(QStringLiteral("two-factor-account.png")));
    // Already on: the button does nothing more.
    EXPECT_FALSE(form.EnableTwoFactor());
}

TEST_F(TwoFactorAccountFormTest, TurningItOffAsksForACodeFirst)
{
    EnablePlain();
    // Has to follow EnablePlain, which itself sets the requirement to false.
    TwoFactor.SetRequired(User.Id, true);
    TfrmTwoFactorAccount form(nullptr, &Db.Connection(), User);
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(form.RequiredLabel()->isVisible());
    EXPECT_EQ(form.ComputerLabel()->text(),
              QStringLiteral("Ten komputer nie jest zaufany - przy logowaniu program poprosi o kod z aplikacji."));

    // "Anuluj" in the code window changes nothing and says nothing.
    CodeAnswer = [](TfrmTwoFactorCode& code) { ButtonOf(code, QStringLiteral("Anuluj"))->click(); };
    EXPECT_FALSE(form.DisableTwoFactor());
    EXPECT_TRUE(form.StatusText().isEmpty());
    EXPECT_TRUE(TwoFactor.State(User.Id).Enabled);
    EXPECT_EQ(ConfirmActions.last(), QStringLiteral("Wyłączenie logowania dwuetapowego. Administrator wymaga go dla tego konta - przy następnym logowaniu program poprosi o ponowne włączenie."));

    // A wrong code counts toward the same lock as at login.
    CodeAnswer = [](TfrmTwoFactorCode& code) {
        // Types 000000, or 000001 in the rare case that 000000 is the right code. The wrong code
        // leaves the window open, so the right one can follow in the same window.
        Type(code, AppCode() == QStringLiteral("000000") ? QStringLiteral("000001") : QStringLiteral("000000"));
        Type(code, AppCode());
    };
    EXPECT_TRUE(form.DisableTwoFactor());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Wyłączono logowanie dwuetapowe. Administrator wymaga go dla tego konta - przy następnym logowaniu program poprosi o ponowne włączenie (nowy kod QR)."));
    EXPECT_FALSE(TwoFactor.State(User.Id).Enabled);
    EXPECT_TRUE(OnlyEnabled(form, true));
    // The next login asks for a new set-up.
    EXPECT_EQ(TwoFactor.LoginNeed(User.Id, QString(), QString()), tfnSetup);
}

TEST_F(TwoFactorAccountFormTest, WhileTheCodesAreLockedNothingIsAsked)
{
    EnablePlain();
    // The lock is written straight to the table, ten minutes ahead of the fixed clock, so no wrong
    // codes have to be typed first.
    TDbQuery lock(Db.Connection(),
                  QStringLiteral("UPDATE uzytkownik_totp SET blokada_do = :do WHERE id_uzytkownik = :u"));
    lock.ParamByName(u"do").SetAsDateTime(Clock::Now().addSecs(600));
    lock.ParamByName(u"u").SetAsInteger(User.Id);
    lock.ExecSQL();

    TfrmTwoFactorAccount form(nullptr, &Db.Connection(), User);
    EXPECT_FALSE(form.DisableTwoFactor());
    // The clock has not moved since the lock was written, so the same sum gives the same time in
    // the message.
    EXPECT_EQ(form.StatusText(), TTwoFactorLogin::LockedMessage(Clock::Now().addSecs(600)));
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_FALSE(form.NewRecoveryCodes());
    // Zero windows for both calls: the lock is looked at before a code is asked for.
    EXPECT_EQ(CodeWindows, 0);
    EXPECT_TRUE(TwoFactor.State(User.Id).Enabled);
}

TEST_F(TwoFactorAccountFormTest, NewRecoveryCodesUseUpTheCodeTypedToConfirm)
{
    EnablePlain();
    const QStringList old = TwoFactor.NewRecoveryCodes(User.Id);
    TfrmTwoFactorAccount form(nullptr, &Db.Connection(), User);
    // Confirms with a recovery code instead of an app code. It comes from the very set that is
    // about to be replaced.
    CodeAnswer = [&](TfrmTwoFactorCode& code) { Type(code, old[3]); };
    ASSERT_TRUE(form.NewRecoveryCodes());
    EXPECT_EQ(ConfirmActions.last(),
              QStringLiteral("Nowe kody zapasowe - dotychczasowe kody zapasowe przestaną działać."));
    EXPECT_EQ(ShownCodes.size(), 10);
    EXPECT_EQ(form.StatusText(), QStringLiteral("Utworzono nowe kody zapasowe - poprzednie przestały działać."));
    // The old codes are gone, the new ones work.
    Clock::Advance(30'000);
    // old[0] was never typed, so its refusal shows that the whole old set was replaced and not
    // just that old[3] was used up.
    EXPECT_EQ(TwoFactor.Verify(User.Id, old[0]), tfcWrongCode);
    EXPECT_EQ(TwoFactor.Verify(User.Id, ShownCodes[0]), tfcOk);
}

TEST_F(TwoFactorAccountFormTest, ForgettingTrustedComputersNeedsNoCodeAndForgetsThisOne)
{
    EnablePlain();
    // Done before the window is made, because its label is checked next without any refresh in
    // between.
    ASSERT_TRUE(TTwoFactorLogin::TrustComputer(TwoFactor, &Db.Connection(), User.Id).isValid());
    TfrmTwoFactorAccount form(nullptr, &Db.Connection(), User);
    EXPECT_TRUE(form.ComputerLabel()->text().startsWith(QStringLiteral("Ten komputer jest zaufany do ")));
    ASSERT_TRUE(form.ForgetTrusted());
    EXPECT_EQ(CodeWindows, 0);
    EXPECT_EQ(form.StatusText(), QStringLiteral("Zapomniano zaufane komputery (także ten) - przy następnym logowaniu program poprosi o kod z aplikacji."));
    EXPECT_EQ(form.State().TrustedCount, 0);
    // Forgetting has two sides: the count of trusted computers drops to 0, and the record kept for
    // this computer is emptied too.
    EXPECT_TRUE(TTwoFactorLogin::LoadTrusted(&Db.Connection(), User.Id).IsEmpty());
    EXPECT_EQ(form.ComputerLabel()->text(),
              QStringLiteral("Ten komputer nie jest zaufany - przy logowaniu program poprosi o kod z aplikacji."));
}

TEST_F(TwoFactorAccountFormTest, TurningItOffWithoutTheRequirementSaysAPasswordIsEnough)
{
    EnablePlain();
    TfrmTwoFactorAccount form(nullptr, &Db.Connection(), User);
    CodeAnswer = [](TfrmTwoFactorCode& code) { Type(code, AppCode()); };
    ASSERT_TRUE(form.DisableTwoFactor());
    EXPECT_EQ(ConfirmActions.last(), QStringLiteral("Wyłączenie logowania dwuetapowego."));
    EXPECT_EQ(form.StatusText(), QStringLiteral("Wyłączono logowanie dwuetapowe - do logowania wystarczy hasło. Usuń konto „Halvo Software” z aplikacji na telefonie."));
    EXPECT_EQ(TwoFactor.LoginNeed(User.Id, QString(), QString()), tfnNone);
}

TEST_F(TwoFactorAccountFormTest, ADatabaseWithoutTheTablesGetsAMessageInstead)
{
    // CreateSchema is not called for this database, so the tables are missing. Execute has to show
    // a message and not open the window.
    TTempDatabase old;
    TfrmTwoFactorAccount::Execute(&old.Connection(), User);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Logowanie dwuetapowe będzie dostępne po aktualizacji bazy danych programu.")});
    EXPECT_EQ(AccountWindows, 0);
    // The same call with the fixture's database opens the window, so the message above came from
    // the missing tables.
    TfrmTwoFactorAccount::Execute(&Db.Connection(), User);
    EXPECT_EQ(AccountWindows, 1);
    try {
        // The second argument is the database connection, without which the constructor throws.
        TfrmTwoFactorAccount form(nullptr, nullptr, User);
        FAIL() << "no exception";
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Okno logowania dwuetapowego wymaga połączenia z bazą danych."));
    }
}

TEST_F(TwoFactorAccountFormTest, TheMainWindowCommandOpensTheWindowForALoggedInUser)
{
    TUser nobody;
    TUserRepository* repository = &Users;
    // Three clicks that must open nothing: a user who was never saved, a missing repository, and
    // no callbacks at all.
    TTwoFactorButton::Click([&] { return nobody; }, [&] { return repository; });
    TTwoFactorButton::Click([&] { return User; }, [] { return static_cast<TUserRepository*>(nullptr); });
    TTwoFactorButton::Click(nullptr, nullptr);
    EXPECT_EQ(AccountWindows, 0);

    QObject owner;
    // One callback refers to the local variable repository and is called when the action is
    // triggered, so that variable has to outlive the action.
    QAction* action = TTwoFactorButton::CreateAction(&owner, [&] { return User; }, [&] { return repository; });
    EXPECT_EQ(action->text(), QStringLiteral("Logowanie dwuetapowe"));
    EXPECT_EQ(action->toolTip(), QStringLiteral("Logowanie dwuetapowe: kod z aplikacji Google Authenticator na telefonie (najwyżej raz na 30 dni na komputerze), kody zapasowe, zaufane komputery"));
    EXPECT_FALSE(action->icon().isNull());
    action->trigger();
    EXPECT_EQ(AccountWindows, 1);
}

} // namespace
