/*
 * Drives the password reset window against a user repository in a temporary database and a test
 * mail server, so that a test can read the code from the mail that was sent. The fixture stops the
 * clock, saves the user jan and points the mail settings at the server. The tests then go through
 * the two steps, sending a code and saving a new password, and check the status text, the focus
 * and which fields are enabled. The clock, the modal runner and the hash iterations are
 * program-wide, so TearDown puts them back.
 */
#include "windows/login/PasswordResetForm.h"

#include "base/Clock.h"
#include "core/users/PasswordHash.h"
#include "core/users/UserRepository.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::TMimeMail;
using vendaro::test::TSmtpTestServer;
using vendaro::test::TTempDatabase;

namespace {

// Saves a picture of the window when VENDARO_SNAPSHOT_DIR names a folder.
void Snapshot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("VENDARO_SNAPSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

class PasswordResetFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPasswordHashIterations(MinPasswordHashIterations);
        // The clock stands still, which is why the test that opens the window again can expect a
        // wait of exactly 60 s.
        Clock::SetFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
        Users.CreateSchema();
        TUser user;
        user.Clear();
        user.Login = QStringLiteral("jan");
        user.FullName = QStringLiteral("Jan Kowalski");
        user.Email = QStringLiteral("jan.kowalski@firma.pl");
        user.SetPassword(QStringLiteral("stare hasło"));
        Users.Save(user);
        Reset.ProgramTitle = QStringLiteral("Vendaro");
        Reset.Sender = std::make_shared<TSmtpMailSender>();
        // The host and port are read from the test server when a mail is about to be sent, so mail
        // goes there and nowhere else.
        Reset.MailSettingsFunc = [this](const TUser&, TMailSettings& settings, QString&) {
            settings.Host = Server.Host();
            settings.Port = Server.Port();
            settings.FromAddress = QStringLiteral("program@firma.pl");
            return true;
        };
    }
    void TearDown() override
    {
        // A runner left in place would keep references to the local variables of a test that has
        // ended.
        SetModalRunner(nullptr);
        Clock::Reset();
        SetPasswordHashIterations(DefaultPasswordHashIterations);
    }

    // Looks in the newest mail for a line of four blanks and exactly six digits. The result is
    // empty when no mail came or no such line is found.
    QString LastCode() const
    {
        const auto messages = Server.Messages();
        if (messages.empty())
            return {};
        const auto match = QRegularExpression(QStringLiteral("\\r\\n    (\\d{6})\\r\\n"))
                               .match(TMimeMail::Parse(messages.back().Data).Text());
        return match.captured(1);
    }

    // True only when all four controls are enabled. A false result therefore does not prove that
    // all of them are off.
    static bool CodeStepEnabled(const TfrmPasswordReset& form)
    {
        return form.CodeEdit()->isEnabled() && form.PasswordEdit()->isEnabled() && form.ConfirmEdit()->isEnabled()
            && form.SaveButton()->isEnabled();
    }

    TSmtpTestServer Server;
    // The order of these members matters: Users is built from the connection of Db, and Reset
    // keeps the address of Users. C++ builds them from the top down and destroys them in reverse.
    TTempDatabase Db;
    TUserRepository Users{Db.Connection()};
    TPasswordReset Reset{&Users};
};

TEST_F(PasswordResetFormTest, TwoStepsFromTheLoginToTheNewPassword)
{
    // The blanks around the login are there to be trimmed: the field has to show "jan".
    TfrmPasswordReset form(nullptr, &Reset, QStringLiteral(" jan "));
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Nie pamiętam hasła"));
    EXPECT_EQ(form.SubtitleText(), QStringLiteral("nowe hasło kodem wysłanym e-mailem"));
    EXPECT_EQ(form.LoginEdit()->text(), QStringLiteral("jan"));
    EXPECT_EQ(form.LoginEdit()->maxLength(), 50);
    EXPECT_EQ(form.CodeEdit()->maxLength(), 10);
    EXPECT_EQ(form.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.StatusText(), QStringLiteral("Podaj login i wyślij kod na adres e-mail."));
    EXPECT_FALSE(form.StatusIsError());
    // With the login already filled in, focus starts on the send button. With an empty login it
    // starts in the login field, as the next test checks.
    EXPECT_EQ(QApplication::focusWidget(), form.SendButton());
    EXPECT_FALSE(CodeStepEnabled(form));

    form.SendButton()->click();
    // Only the first letter of the mailbox name is shown: jan.kowalski becomes j***.
    EXPECT_EQ(form.StatusText(), QStringLiteral("Kod wysłano na adres j***@firma.pl. Kod jest ważny 15 minut."));
    EXPECT_FALSE(form.StatusIsError());
    EXPECT_TRUE(CodeStepEnabled(form));
    EXPECT_EQ(QApplication::focusWidget(), form.CodeEdit());
    Snapshot(&form, QStringLiteral("password-reset"));

    // Another login switches the second step off; the same login in other letters back on.
    form.LoginEdit()->setText(QStringLiteral("ewa"));
    EXPECT_FALSE(CodeStepEnabled(form));
    form.LoginEdit()->setText(QStringLiteral("JAN"));
    EXPECT_TRUE(CodeStepEnabled(form));

    // The login field still reads JAN here, while the code was sent for jan.
    form.CodeEdit()->setText(LastCode());
    form.PasswordEdit()->setText(QStringLiteral("nowe hasło"));
    // A wrong repetition must not use up the code: the second click below succeeds with the same
    // one.
    form.ConfirmEdit()->setText(QStringLiteral("inne hasło"));
    form.SaveButton()->click();
    EXPECT_EQ(form.StatusText(), QStringLiteral("Powtórzone hasło różni się od hasła."));
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(QApplication::focusWidget(), form.ConfirmEdit());
    EXPECT_FALSE(form.IsDone());

    form.ConfirmEdit()->setText(QStringLiteral("nowe hasło"));
    form.SaveButton()->click();
    EXPECT_TRUE(form.IsDone());
    EXPECT_EQ(form.result(), int(mrOk));
    // Logging in with the new password proves that it reached the database, which the state of the
    // window alone would not.
    TUser user;
    EXPECT_EQ(Users.Authenticate(QStringLiteral("jan"), QStringLiteral("nowe hasło"), user), lrSuccess);
}

TEST_F(PasswordResetFormTest, RefusalsShowInTheStatusAndFocusTheirField)
{
    TfrmPasswordReset form(nullptr, &Reset, QString());
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), form.LoginEdit());
    form.LoginEdit()->setText(QStringLiteral("nikt"));
    form.SendButton()->click();
    EXPECT_EQ(form.StatusText(), QStringLiteral("Nie ma użytkownika o loginie nikt."));
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(QApplication::focusWidget(), form.LoginEdit());

    // Saving before any code was sent.
    EXPECT_FALSE(form.SavePassword());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Najpierw wyślij kod na adres e-mail."));

    // Five wrong codes: the code goes, and with it the second step.
    form.LoginEdit()->setText(QStringLiteral("jan"));
    ASSERT_TRUE(form.SendCode());
    // Picks a code that surely differs from the one sent: 222222 is used only when the mail holds
    // 111111.
    const QString wrong = LastCode() == QStringLiteral("111111") ? QStringLiteral("222222") : QStringLiteral("111111");
    form.PasswordEdit()->setText(QStringLiteral("x"));
    form.ConfirmEdit()->setText(QStringLiteral("x"));
    // Both password fields hold the same text, so the code is the only thing left to refuse. The
    // status is read after the fifth try, the one that reaches the limit.
    for (int i = 0; i < 5; ++i) {
        form.CodeEdit()->setText(wrong);
        form.SaveButton()->click();
    }
    EXPECT_EQ(form.StatusText(), QStringLiteral("Nieprawidłowy kod - wykorzystano limit prób. Wyślij nowy kod."));
    EXPECT_FALSE(CodeStepEnabled(form));
    EXPECT_EQ(QApplication::focusWidget(), form.LoginEdit());
}

TEST_F(PasswordResetFormTest, ExecuteGivesBackTheLoginOfTheUser)
{
    int runs = 0;
    // Execute hands its dialog to this runner, which types and saves in place of a user and
    // returns the dialog's result. The cast to a reference throws if some other dialog is opened.
    SetModalRunner([&](QDialog& dialog) {
        ++runs;
        auto& form = dynamic_cast<TfrmPasswordReset&>(dialog);
        form.show();
        EXPECT_TRUE(form.SendCode());
        form.CodeEdit()->setText(LastCode());
        form.PasswordEdit()->setText(QStringLiteral("nowe hasło"));
        form.ConfirmEdit()->setText(QStringLiteral("nowe hasło"));
        EXPECT_TRUE(form.SavePassword());
        return form.result();
    });
    // Execute takes the login by reference. After a successful reset it holds the spelling stored
    // for the user, so JAN becomes jan.
    QString login = QStringLiteral("JAN");
    EXPECT_TRUE(TfrmPasswordReset::Execute(&Reset, login));
    EXPECT_EQ(login, QStringLiteral("jan"));
    EXPECT_EQ(runs, 1);

    // "Anuluj" changes nothing.
    SetModalRunner([](QDialog& dialog) {
        dialog.show();
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Anuluj"))
                button->click();
        return dialog.result();
    });
    // This service is given no sender and no mail settings, since a cancelled window sends
    // nothing.
    TPasswordReset other(&Users);
    // Set again because the first Execute changed it to jan; only then does an unchanged JAN prove
    // something.
    login = QStringLiteral("JAN");
    EXPECT_FALSE(TfrmPasswordReset::Execute(&other, login));
    EXPECT_EQ(login, QStringLiteral("JAN"));
}

// Closing the window and opening it again neither sends another code before
// the minute is over nor loses the code already sent.
TEST_F(PasswordResetFormTest, AWindowOpenedAgainKeepsTheCodeAlreadySent)
{
    {
        // The inner block destroys the first window before the second one is made.
        TfrmPasswordReset first(nullptr, &Reset, QStringLiteral("jan"));
        first.show();
        ASSERT_TRUE(first.SendCode());
    }
    // The new service shares the repository, the sender and the mail settings with the first one,
    // but no state kept inside that object. The earlier code has to be found through the
    // repository.
    TPasswordReset again(&Users);
    again.Sender = Reset.Sender;
    again.MailSettingsFunc = Reset.MailSettingsFunc;
    TfrmPasswordReset form(nullptr, &again, QStringLiteral("jan"));
    form.show();
    EXPECT_FALSE(CodeStepEnabled(form));
    // The refusal itself opens the second step: the fields are disabled before this call and
    // enabled after it, because a code is already waiting.
    EXPECT_FALSE(form.SendCode());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Kod został już wysłany - kolejny możesz wysłać za 60 s."));
    // Still one mail, so LastCode below gives the code that the first window sent.
    EXPECT_EQ(Server.Messages().size(), 1u);
    EXPECT_TRUE(CodeStepEnabled(form));
    form.CodeEdit()->setText(LastCode());
    form.PasswordEdit()->setText(QStringLiteral("nowe hasło"));
    form.ConfirmEdit()->setText(QStringLiteral("nowe hasło"));
    EXPECT_TRUE(form.SavePassword());
    TUser user;
    EXPECT_EQ(Users.Authenticate(QStringLiteral("jan"), QStringLiteral("nowe hasło"), user), lrSuccess);
}

TEST_F(PasswordResetFormTest, AWindowWithoutAResetServiceIsRefused)
{
    try {
        // The second argument is the reset service. FAIL is reached only when the constructor does
        // not throw.
        TfrmPasswordReset form(nullptr, nullptr, QString());
        FAIL() << "no exception";
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Okno resetu hasła wymaga obsługi resetu (TPasswordReset)."));
    }
}

} // namespace
