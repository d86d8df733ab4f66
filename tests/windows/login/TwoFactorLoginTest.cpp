/*
 * Runs the second login step, TTwoFactorLogin::CheckLogin, against a temporary database and the
 * real dialogs, under a fixed clock. A dialog opened by the check reaches Answer through the modal
 * runner; Answer picks CodeAnswer or SetupAnswer by the type of the form, lets it type and click,
 * and returns the dialog's result. A test therefore sets its answer before it calls Check, then
 * looks at the returned bool, the message, done and the window counters. Clock, hooks, runner and
 * key files are shared by the whole process, so SetUp sets them and TearDown puts them back.
 */
#include "windows/login/LoginTestSupport.h"
#include "windows/login/TwoFactorLogin.h"

#include "base/Clock.h"
#include "core/users/PasswordHash.h"
#include "core/users/Totp.h"
#include "core/users/UserRepository.h"
#include "platform/DataProtection.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "windows/login/TwoFactorCodeForm.h"
#include "windows/login/TwoFactorRecoveryCodesForm.h"
#include "windows/login/TwoFactorSetupForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::ButtonOf;
using vendaro::test::TTempDatabase;
using vendaro::test::TTempDir;

namespace {

// EnablePlain stores this key and AppCode computes codes from it, so the typed code and the
// checked one come from the same key.
const QString Secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// In the middle of a 30-second step.
const QDateTime Start(QDate(2026, 3, 2), QTime(9, 0, 15), Qt::UTC);

// The windows of the second step run through the modal runner: each test
// says how the user answers them.
class TwoFactorLoginTest : public ::testing::Test {
protected:
    // The low iteration count has to be set before AddUser hashes the passwords, and the schema
    // has to exist before a user can be saved. Key file and settings file lie in the temporary
    // folder, which keeps the tests away from the files of the person running them.
    void SetUp() override
    {
        SetPasswordHashIterations(MinPasswordHashIterations);
        SetDataProtectionKeyFile(Home.File(QStringLiteral("ochrona-danych.key")));
        SetProtectedValueSettingsFile(Home.File(QStringLiteral("Vendaro.ini")));
        TTwoFactorLogin::ClearHooks();
        Clock::SetFixed(Start);
        Users.CreateSchema();
        Jan = AddUser(QStringLiteral("jan"));
        Ewa = AddUser(QStringLiteral("ewa"));
        // The runner captures this fixture, so it must be removed before the fixture is destroyed;
        // TearDown does that first.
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

    // Returns the id that Save leaves in the user; the fixture keeps it to find the user again.
    // Only jan gets a full name, which the code window is expected to show as "Jan Kowalski
    // (jan)".
    int AddUser(const QString& login)
    {
        TUser user;
        user.Clear();
        user.Login = login;
        user.FullName = login == QStringLiteral("jan") ? QStringLiteral("Jan Kowalski") : QString();
        user.SetPassword(QStringLiteral("hasło"));
        Users.Save(user);
        return user.Id;
    }

    // A user that is not found is reported as a failure, but EXPECT_TRUE does not stop the test:
    // the caller goes on with whatever the object holds.
    TUser Find(int id)
    {
        TUser user;
        EXPECT_TRUE(Users.FindById(id, user));
        return user;
    }

    // Two-factor login on with a known key, stored as a plain key so that
    // each check stays quick.
    void EnablePlain(int userId)
    {
        // An UPDATE adds no row, so the user's row has to be there before it runs. The call also
        // leaves the second step optional, so a test that needs it required must set that itself.
        TwoFactor.SetRequired(userId, false);
        TDbQuery q(Db.Connection(), QStringLiteral("UPDATE uzytkownik_totp SET sekret = :s, wlaczone = 1, ostatni_krok = 0 WHERE id_uzytkownik = :u"));
        q.ParamByName(u"s").SetAsString(Secret);
        q.ParamByName(u"u").SetAsInteger(userId);
        q.ExecSQL();
    }

    // Computes the code at the moment of the call: after Clock::Advance the same call gives the
    // code of the new time step. At Start, 09:00:15, the step runs from 09:00:00 to 09:00:30, so a
    // code has 15 seconds to spare on either side.
    static QString AppCode(const QString& secret = Secret)
    {
        return TotpCode(secret, TotpTimeStep(Clock::NowUtc()), 6);
    }

    // Gives the first column of the first row. No row also gives 0, so an expected 0 does not
    // prove that the row exists.
    int Scalar(const QString& sql)
    {
        TDbQuery q(Db.Connection(), sql);
        q.Open();
        return q.Eof() ? 0 : q.Field(0).AsInteger();
    }

    // Reads the user again on each call, so that the check gets what is stored now and not an
    // older copy.
    bool Check(int userId, QString& message, bool& done)
    {
        return TTwoFactorLogin::CheckLogin(&Db.Connection(), Find(userId), message, done);
    }

    // Stands in for a blocking exec(): the dialog is shown, answered at once in the same call and
    // hidden again. A form without an answer set is only counted, and its result stays what it was
    // on opening.
    int Answer(QDialog& dialog)
    {
        dialog.show();
        if (auto* code = dynamic_cast<TfrmTwoFactorCode*>(&dialog)) {
            ++CodeWindows;
            if (CodeAnswer)
                CodeAnswer(*code);
        } else if (auto* setup = dynamic_cast<TfrmTwoFactorSetup*>(&dialog)) {
            ++SetupWindows;
            if (SetupAnswer)
                SetupAnswer(*setup);
        } else if (auto* codes = dynamic_cast<TfrmTwoFactorRecoveryCodes*>(&dialog)) {
            ShownCodes = codes->Codes();
            // The codes window needs no answer from the test: its codes are kept in ShownCodes and
            // it is closed straight away, otherwise a completed setup could not go on.
            ButtonOf(dialog, QStringLiteral("Gotowe"))->click();
        }
        const int result = dialog.result();
        dialog.hide();
        return result;
    }

    // click() runs the button's handler before it returns, so the caller can look at the form's
    // status on the very next line.
    static void Type(TfrmTwoFactorCode& form, const QString& text)
    {
        form.CodeEdit()->setText(text);
        form.OkButton()->click();
    }

    // The order of these members counts: Users and TwoFactor are built from the connection of Db,
    // so Db has to be constructed before them and destroyed after them.
    TTempDir Home;
    TTempDatabase Db;
    TUserRepository Users{Db.Connection()};
    TUserTwoFactor TwoFactor{Db.Connection()};
    int Jan = 0;
    int Ewa = 0;
    // The counters are never reset within a test, so an expected value is the total since SetUp.
    int CodeWindows = 0;
    int SetupWindows = 0;
    std::function<void(TfrmTwoFactorCode&)> CodeAnswer;
    std::function<void(TfrmTwoFactorSetup&)> SetupAnswer;
    QStringList ShownCodes;
};

TEST_F(TwoFactorLoginTest, WithoutTwoFactorLoginNoCodeIsAsked)
{
    QString message;
    // Starts as true to show that the check itself clears it when no second step took place.
    bool done = true;
    EXPECT_TRUE(Check(Jan, message, done));
    EXPECT_FALSE(done);
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(CodeWindows, 0);
    // No connection or no user: nothing to check.
    EXPECT_TRUE(TTwoFactorLogin::CheckLogin(nullptr, Find(Jan), message, done));
    EXPECT_TRUE(TTwoFactorLogin::CheckLogin(&Db.Connection(), TUser(), message, done));
}

TEST_F(TwoFactorLoginTest, ACorrectCodeTrustsThisComputerForThirtyDays)
{
    EnablePlain(Jan);
    // An ASSERT in here leaves only the lambda, not the test. The form then stays unanswered and
    // the login fails at the ASSERT_TRUE on Check.
    CodeAnswer = [](TfrmTwoFactorCode& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Logowanie dwuetapowe"));
        EXPECT_EQ(form.SubtitleText(), QStringLiteral("Jan Kowalski (jan)"));
        ASSERT_NE(form.TrustLabel(), nullptr);
        EXPECT_EQ(form.TrustLabel()->text(), QStringLiteral("Na tym komputerze kod nie będzie potrzebny przez 30 dni."));
        EXPECT_EQ(form.OkButton()->text(), QStringLiteral("Zaloguj"));
        EXPECT_EQ(form.StatusText(), QStringLiteral("Podaj kod z aplikacji, aby dokończyć logowanie."));
        EXPECT_EQ(form.focusWidget(), form.CodeEdit());
        // Typed with a blank between the digits.
        const QString code = AppCode();
        // A code such as 123456 is typed as "123 456"; the blank must not make it count as seven
        // characters.
        Type(form, code.left(3) + u' ' + code.mid(3));
        EXPECT_TRUE(form.Verified());
    };
    QString message;
    bool done = false;
    ASSERT_TRUE(Check(Jan, message, done)) << message.toStdString();
    EXPECT_TRUE(done);
    EXPECT_EQ(CodeWindows, 1);

    // LoadTrusted reads the entry kept on this computer, while TrustedUntil is also given the
    // database side; both have to name the same end.
    const TTrustedComputer trusted = TTwoFactorLogin::LoadTrusted(&Db.Connection(), Jan);
    ASSERT_FALSE(trusted.IsEmpty());
    EXPECT_EQ(trusted.ValidTo, Clock::Now().addDays(30));
    EXPECT_EQ(TTwoFactorLogin::TrustedUntil(TwoFactor, &Db.Connection(), Jan), Clock::Now().addDays(30));

    // The next logins within the 30 days ask nothing ...
    CodeAnswer = [](TfrmTwoFactorCode& form) { Type(form, AppCode()); };
    // 29 * 86400 * 1000 is 2,505,600,000 milliseconds, more than a 32-bit int can hold, so the
    // product has to start as qint64.
    Clock::Advance(qint64(29) * 86400 * 1000);
    ASSERT_TRUE(Check(Jan, message, done));
    EXPECT_FALSE(done);
    EXPECT_EQ(CodeWindows, 1);
    // ... and after them the code is asked again.
    Clock::Advance(qint64(86400) * 1000);
    // 29 days and one more make 30 times 24 hours since the code was accepted, and at that moment
    // the trust no longer counts.
    ASSERT_TRUE(Check(Jan, message, done)) << message.toStdString();
    EXPECT_TRUE(done);
    EXPECT_EQ(CodeWindows, 2);
    // Trusting again replaced the row of this computer.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM uzytkownik_totp_zaufane WHERE id_uzytkownik = %1").arg(Jan)),
              1);
}

TEST_F(TwoFactorLoginTest, TheFifthWrongCodeLocksTheLoginUntilTheLockEnds)
{
    EnablePlain(Jan);
    // The real code could by chance be 000000; then 000001 is used, so that the typed code always
    // differs from it.
    const QString wrong = AppCode() == QStringLiteral("000000") ? QStringLiteral("000001") : QStringLiteral("000000");
    CodeAnswer = [&](TfrmTwoFactorCode& form) {
        // The first four wrong codes leave the window open with an emptied field. The fifth locks
        // the login and ends the dialog with mrAbort, which is why it stands outside the loop.
        for (int i = 1; i <= 4; ++i) {
            Type(form, wrong);
            EXPECT_EQ(form.StatusText(), TwoFactorCheckText(tfcWrongCode));
            EXPECT_TRUE(form.StatusIsError());
            EXPECT_TRUE(form.CodeEdit()->text().isEmpty());
        }
        Type(form, wrong);
        EXPECT_TRUE(form.Locked());
        EXPECT_EQ(form.result(), int(mrAbort));
    };
    QString message;
    bool done = false;
    EXPECT_FALSE(Check(Jan, message, done));
    EXPECT_EQ(message, QStringLiteral("Zbyt wiele błędnych kodów - logowanie dwuetapowe zablokowane na 15 minut."));
    EXPECT_EQ(CodeWindows, 1);

    // Refused before any window opens, with the end of the lock.
    Clock::Advance(60'000);
    EXPECT_FALSE(Check(Jan, message, done));
    // The lock counts from the fifth wrong code, not from this attempt: it is now 09:01:15 UTC,
    // and the text must name 09:15:15 UTC in local time.
    EXPECT_EQ(message, QStringLiteral("Zbyt wiele błędnych kodów - logowanie dwuetapowe zablokowane do ")
                           + DateTimeText(QDateTime(Start).toLocalTime().addSecs(15 * 60))
                           + QStringLiteral(". Spróbuj ponownie później."));
    EXPECT_EQ(CodeWindows, 1);

    // One minute and these 14 make exactly the 15 minutes of the lock, so a login at its very end
    // must already pass.
    Clock::Advance(14 * 60'000);
    CodeAnswer = [](TfrmTwoFactorCode& form) { Type(form, AppCode()); };
    EXPECT_TRUE(Check(Jan, message, done)) << message.toStdString();
    EXPECT_EQ(CodeWindows, 2);
}

TEST_F(TwoFactorLoginTest, ACodeOfTheWrongLengthNeverReachesTheDatabase)
{
    EnablePlain(Jan);
    // Unlike a wrong code, text of the wrong form stays in the field for correction. It also
    // leaves the error counter at 0, so typing slips cannot lead to the lock.
    CodeAnswer = [&](TfrmTwoFactorCode& form) {
        for (const QString& typed : {QStringLiteral("12a456"), QStringLiteral("12345"), QStringLiteral("1234567")}) {
            Type(form, typed);
            EXPECT_EQ(form.StatusText(), QStringLiteral("Wpisz 6-cyfrowy kod z aplikacji albo 8-cyfrowy kod zapasowy."));
            EXPECT_EQ(form.CodeEdit()->text(), typed);
        }
        EXPECT_EQ(Scalar(QStringLiteral("SELECT bledy FROM uzytkownik_totp WHERE id_uzytkownik = %1").arg(Jan)), 0);
        // The window is still open after the three refusals, so it has to be cancelled for Check
        // to return.
        ButtonOf(form, QStringLiteral("Anuluj"))->click();
    };
    QString message;
    bool done = false;
    EXPECT_FALSE(Check(Jan, message, done));
    EXPECT_EQ(message, TwoFactorCancelledMessage);
    EXPECT_FALSE(done);
    EXPECT_TRUE(TTwoFactorLogin::LoadTrusted(&Db.Connection(), Jan).IsEmpty());
}

TEST_F(TwoFactorLoginTest, ARecoveryCodeWorksOnce)
{
    EnablePlain(Jan);
    const QStringList codes = TwoFactor.NewRecoveryCodes(Jan);
    ASSERT_EQ(codes.size(), 10);
    const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{4}$"));
    // The hyphen belongs to the displayed form only: below, the first code is typed with it and
    // the second without it, and both are accepted.
    for (const QString& code : codes)
        EXPECT_TRUE(form.match(code).hasMatch()) << code.toStdString();
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()).size(), 10);

    QString typed = codes[0];  // "1234-5678", as the codes window shows it
    CodeAnswer = [&](TfrmTwoFactorCode& window) { Type(window, typed); };
    QString message;
    bool done = false;
    ASSERT_TRUE(Check(Jan, message, done)) << message.toStdString();

    // Used up: on a computer that is no longer trusted it counts as wrong.
    TTwoFactorLogin::ForgetComputer(&Db.Connection(), Jan);
    // The first login made this computer trusted, so without ForgetComputer no window would open
    // here. The used code is refused but the window stays open, and the second code completes the
    // login.
    CodeAnswer = [&](TfrmTwoFactorCode& window) {
        Type(window, typed);
        EXPECT_EQ(window.StatusText(), TwoFactorCheckText(tfcWrongCode));
        Type(window, QString(codes[1]).remove(u'-'));
    };
    ASSERT_TRUE(Check(Jan, message, done)) << message.toStdString();
    // Ten codes less the two accepted ones; the refused repeat takes none away.
    EXPECT_EQ(TwoFactor.State(Jan).RecoveryCodesLeft, 8);
}

TEST_F(TwoFactorLoginTest, SwitchedOffWhileTheWindowIsOpenTheNextCodeIsAccepted)
{
    EnablePlain(Jan);
    CodeAnswer = [&](TfrmTwoFactorCode& form) {
        // Disable runs after the window has opened, so the check on the click finds nothing left
        // to verify and lets even an arbitrary code through. The user is not held up by a window
        // that has become pointless.
        TwoFactor.Disable(Jan);
        Type(form, QStringLiteral("000000"));
        EXPECT_TRUE(form.Verified());
    };
    QString message;
    bool done = false;
    EXPECT_TRUE(Check(Jan, message, done));
}

TEST_F(TwoFactorLoginTest, ARequiredSetupDeclinedRefusesTheLogin)
{
    // Required but not yet enabled leads to the setup window instead of the code window.
    // Cancelling it refuses the login and leaves the second step off.
    TwoFactor.SetRequired(Jan, true);
    SetupAnswer = [](TfrmTwoFactorSetup& form) { ButtonOf(form, QStringLiteral("Anuluj"))->click(); };
    QString message;
    bool done = false;
    EXPECT_FALSE(Check(Jan, message, done));
    EXPECT_EQ(message, QStringLiteral("Administrator wymaga logowania dwuetapowego dla tego konta - bez jego włączenia nie ma możliwości zalogowania."));
    EXPECT_EQ(SetupWindows, 1);
    EXPECT_FALSE(TwoFactor.State(Jan).Enabled);
}

TEST_F(TwoFactorLoginTest, ARequiredSetupCompletedShowsTheCodesAndTrustsTheComputer)
{
    TwoFactor.SetRequired(Jan, true);
    SetupAnswer = [](TfrmTwoFactorSetup& form) {
        ASSERT_NE(form.findChild<QLabel*>(QStringLiteral("lblRequired")), nullptr);
        EXPECT_EQ(form.Account(), QStringLiteral("jan@test"));
        // The setup form brings a key of its own, so the code has to be computed from that one and
        // not from the constant Secret.
        form.CodeEdit()->setText(AppCode(form.Secret()));
        form.EnableButton()->click();
    };
    QString message;
    bool done = false;
    ASSERT_TRUE(Check(Jan, message, done)) << message.toStdString();
    EXPECT_TRUE(done);
    // Answer filled this list, so its ten entries show that the window with the recovery codes did
    // open after the setup.
    EXPECT_EQ(ShownCodes.size(), 10);
    EXPECT_TRUE(TwoFactor.State(Jan).Enabled);
    EXPECT_TRUE(TTwoFactorLogin::TrustedUntil(TwoFactor, &Db.Connection(), Jan).isValid());
    // The next login on this computer asks nothing.
    Clock::Advance(3'600'000);
    ASSERT_TRUE(Check(Jan, message, done));
    EXPECT_FALSE(done);
    // Setup already proved that the user has the app, so the same login does not ask for a code on
    // top of it.
    EXPECT_EQ(CodeWindows, 0);
}

TEST_F(TwoFactorLoginTest, ADatabaseFailureRefusesTheLogin)
{
    EnablePlain(Jan);
    // The rename must follow EnablePlain, which still needs the intact table. From here on the
    // state of the second step cannot be read, and the login has to be refused rather than let
    // through without a code.
    Db.Connection().ExecDirect(QStringLiteral("ALTER TABLE uzytkownik_totp RENAME COLUMN wymagane TO wymagane_stare"));
    QString message;
    bool done = false;
    EXPECT_FALSE(Check(Jan, message, done));
    EXPECT_EQ(message, QStringLiteral("Nie udało się sprawdzić logowania dwuetapowego (błąd bazy danych). Spróbuj zalogować się ponownie; jeżeli błąd się powtarza, skontaktuj się z administratorem."));
    EXPECT_EQ(CodeWindows, 0);
}

TEST_F(TwoFactorLoginTest, ADatabaseBeforeTheUpgradeLogsInWithoutTheSecondStep)
{
    TTempDatabase old;
    // This database has no table for the second step at all. That counts as a feature not yet
    // present and lets the user in, unlike the damaged table in the test above, which refuses the
    // login.
    old.Connection().ExecDirect(QStringLiteral("CREATE TABLE uzytkownik (id INTEGER PRIMARY KEY)"));
    TUser user;
    user.Id = 7;
    user.Login = QStringLiteral("jan");
    QString message;
    bool done = true;
    EXPECT_TRUE(TTwoFactorLogin::CheckLogin(&old.Connection(), user, message, done));
    EXPECT_FALSE(done);
}

TEST_F(TwoFactorLoginTest, TheSecondStepRunsBeforeTheEarlierCheckAndKeepsTrustAfterAPasswordChange)
{
    EnablePlain(Jan);
    QStringList calls;
    // Stands for the check that was in place before Configure. It leaves a text in message
    // although it accepts jan, and notes its call so that the order can be compared.
    TTwoFactorLogin::TCheckUserFunc check = [&](const TUser& user, QString& message) {
        calls << QStringLiteral("blokada ") + user.Login;
        EXPECT_TRUE(message.isEmpty());
        message = QStringLiteral("zalogowany gdzie indziej");
        return user.Id != Ewa;
    };
    TTwoFactorLogin::TChangePasswordProc change = [&](int id, const QString& password) {
        calls << QStringLiteral("hasło");
        Users.ChangePassword(id, password);
    };
    // Configure replaces both functions in place: calling check or change afterwards runs the
    // wrapper, which calls the function that was there before.
    TTwoFactorLogin::Configure(check, change, &Db.Connection());

    CodeAnswer = [&](TfrmTwoFactorCode& form) {
        calls << QStringLiteral("kod");
        Type(form, AppCode());
    };
    QString message;
    EXPECT_TRUE(check(Find(Jan), message));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("kod"), QStringLiteral("blokada jan")}));
    ASSERT_TRUE(TTwoFactorLogin::TrustedUntil(TwoFactor, &Db.Connection(), Jan).isValid());

    // A forced change of password right after the code: storing a password ends
    // the trusted computers, but this one is trusted again.
    change(Jan, QStringLiteral("nowe hasło"));
    // The wrapper has to store the password first and trust the computer afterwards; the other way
    // round, storing would end the new trust at once.
    EXPECT_EQ(calls.last(), QStringLiteral("hasło"));
    EXPECT_TRUE(TTwoFactorLogin::TrustedUntil(TwoFactor, &Db.Connection(), Jan).isValid());
    // Another user's password change trusts nothing.
    change(Ewa, QStringLiteral("nowe hasło"));
    // Only jan has just passed the second step here, so a change for ewa must not make the
    // computer trusted for her.
    EXPECT_TRUE(TTwoFactorLogin::LoadTrusted(&Db.Connection(), Ewa).IsEmpty());

    // A refused second step never reaches the earlier check.
    TTwoFactorLogin::ForgetComputer(&Db.Connection(), Jan);
    Clock::Advance(30'000);
    calls.clear();
    CodeAnswer = [](TfrmTwoFactorCode& form) { ButtonOf(form, QStringLiteral("Anuluj"))->click(); };
    EXPECT_FALSE(check(Find(Jan), message));
    EXPECT_EQ(message, TwoFactorCancelledMessage);
    // The earlier check adds an entry whenever it runs, so an empty list proves that it was not
    // called.
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(TwoFactorLoginTest, WithoutAConnectionConfigureChangesNothing)
{
    int checks = 0;
    TTwoFactorLogin::TCheckUserFunc check = [&](const TUser&, QString&) { return ++checks > 0; };
    TTwoFactorLogin::TChangePasswordProc change;
    TTwoFactorLogin::Configure(check, change, nullptr);
    QString message;
    EXPECT_TRUE(check(Find(Jan), message));
    // The count shows that the call went straight to the given function, as there was no database
    // to check the second step against.
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(change);
    TTwoFactorLogin::Configure(check, change, &Db.Connection());
    EXPECT_FALSE(change); // no store of passwords to wrap
}

TEST(TwoFactorAccountName, LoginAndDatabaseName)
{
    // The name is the trimmed login, "@" and the database's file name. Folders are cut at a slash
    // or a backslash, and only the last extension goes: "Firma.Test.db" becomes "Firma.Test". A
    // blank name leaves the login without "@".
    const std::pair<const char*, const char*> cases[] = {
        {"/home/biuro/Dane/Firma.Test.db", "jan@Firma.Test"},
        {"C:\\Dane\\vendaro.sqlite", "jan@vendaro"},
        {"Dane/bez_rozszerzenia", "jan@bez_rozszerzenia"},
        {" Vendaro ", "jan@Vendaro"},
        {"  ", "jan"},
    };
    for (const auto& [database, expected] : cases)
        EXPECT_EQ(TTwoFactorLogin::AccountNameOf(QStringLiteral(" jan "), QString::fromUtf8(database)),
                  QString::fromUtf8(expected))
            << database;

    // The same rule on an open connection: the name comes from the file it was opened with, and
    // blanks inside it are kept. Without a connection only the login is left.
    TTempDir dir;
    TDbConnection connection;
    connection.OpenSQLite(dir.File(QStringLiteral("Biuro Rachunkowe.db")));
    EXPECT_EQ(TTwoFactorLogin::AccountName(QStringLiteral("jan"), &connection), QStringLiteral("jan@Biuro Rachunkowe"));
    EXPECT_EQ(TTwoFactorLogin::AccountName(QStringLiteral("jan"), nullptr), QStringLiteral("jan"));
}

} // namespace
