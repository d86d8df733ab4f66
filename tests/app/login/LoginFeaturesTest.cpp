/*
 * Runs the password reset callback against a temporary database and a local SMTP server, with the
 * reset window operated by a function instead of a person. SetUp creates the schema and one user,
 * SaveAccount stores a mail account that points at the server, and the modal runner drives the
 * form while the callback is still waiting for its result. The code goes out by mail and comes
 * back through LastCode, so an account must be saved before a form can send one. The modal runner
 * and the hash iteration count outlive a test, so TearDown puts both back.
 */
#include "app/login/LoginFeatures.h"

#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"
#include "core/mail/MailSettings.h"
#include "core/users/PasswordHash.h"
#include "core/users/UserRepository.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"
#include "ui/framework/AppModal.h"
#include "windows/login/PasswordResetForm.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::TMimeMail;
using vendaro::test::TSmtpTestServer;
using vendaro::test::TTempDatabase;

namespace {

// The reset callback as the login window gets it: the mail account comes
// from the program parameters of the session's database.
class LoginFeaturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPasswordHashIterations(MinPasswordHashIterations);
        // The migrator is one global object, so a test that ran earlier in the same process may
        // already have registered this module.
        if (!TDbMigrator::Global().HasModule(QStringLiteral("ParametryProgramu")))
            RegisterProgramParametersMigration();
        QString error;
        ASSERT_TRUE(TDbMigrator::Global().MigrateModule(Db.Connection(), QStringLiteral("ParametryProgramu"), error))
            << error.toStdString();
        Users.CreateSchema();
        User.Clear();
        User.Login = QStringLiteral("jan");
        User.Email = QStringLiteral("jan@firma.pl");
        User.SetPassword(QStringLiteral("stare hasło"));
        Users.Save(User);
    }
    void TearDown() override
    {
        SetModalRunner(nullptr);
        SetPasswordHashIterations(DefaultPasswordHashIterations);
    }

    void SaveAccount(int companyId)
    {
        TMailSettings s;
        s.Host = Server.Host();
        s.Port = Server.Port();
        s.FromAddress = QStringLiteral("biuro@firma.pl");
        s.SavedByAdmin = true;
        TProgramParameters parameters(&Db.Connection());
        TMailSettingsStore::Save(&parameters, companyId, s);
    }

    // Takes the newest message and finds a line of exactly four spaces and six digits in its
    // decoded text, so "    123456" gives "123456". The result is empty when nothing was sent or
    // no such line exists.
    QString LastCode() const
    {
        const auto messages = Server.Messages();
        if (messages.empty())
            return {};
        return QRegularExpression(QStringLiteral("\\r\\n    (\\d{6})\\r\\n"))
            .match(TMimeMail::Parse(messages.back().Data).Text())
            .captured(1);
    }

    TSmtpTestServer Server;
    TTempDatabase Db;
    // Uses the connection of Db and therefore has to be declared after it: members are built in
    // this order and destroyed in reverse.
    TUserRepository Users{Db.Connection()};
    TUser User;
};

TEST_F(LoginFeaturesTest, ResetSendsTheCodeThroughTheProgramsMailAccount)
{
    SaveAccount(ProgramMailAccountId);
    QString status;
    SetModalRunner([&](QDialog& dialog) {
        auto& form = dynamic_cast<TfrmPasswordReset&>(dialog);
        form.show();
        EXPECT_TRUE(form.SendCode());
        form.CodeEdit()->setText(LastCode());
        form.PasswordEdit()->setText(QStringLiteral("nowe hasło"));
        form.ConfirmEdit()->setText(QStringLiteral("nowe hasło"));
        form.SavePassword();
        status = form.StatusText();
        return form.result();
    });
    const TPasswordResetLoginFunc reset = PasswordResetLoginFunc(&Users, &Db.Connection());
    ASSERT_TRUE(reset);
    // The spelling differs from the stored "jan" on purpose: the callback finds the user anyway
    // and writes the stored spelling back through its reference parameter.
    QString login = QStringLiteral("Jan");
    ASSERT_TRUE(reset(login)) << status.toStdString();
    EXPECT_EQ(login, QStringLiteral("jan"));
    ASSERT_EQ(Server.Messages().size(), 1u);
    EXPECT_EQ(Server.Messages()[0].MailFrom, QStringLiteral("biuro@firma.pl"));
    TUser user;
    EXPECT_EQ(Users.Authenticate(QStringLiteral("jan"), QStringLiteral("nowe hasło"), user), lrSuccess);
}

TEST_F(LoginFeaturesTest, ACompanyAccountServesOnlyUsersOfThatCompany)
{
    // The only account belongs to company 5 while the user belongs to company 7, and no
    // program-wide account is saved to fall back on.
    SaveAccount(5);
    User.CompanyIds = {7};
    Users.Save(User);
    QString status;
    SetModalRunner([&](QDialog& dialog) {
        auto& form = dynamic_cast<TfrmPasswordReset&>(dialog);
        form.show();
        EXPECT_FALSE(form.SendCode());
        status = form.StatusText();
        return int(mrCancel);
    });
    QString login = QStringLiteral("jan");
    EXPECT_FALSE(PasswordResetLoginFunc(&Users, &Db.Connection())(login));
    EXPECT_TRUE(status.startsWith(QStringLiteral("Poczta e-mail nie jest ustawiona - nie można wysłać kodu.")))
        << status.toStdString();
    EXPECT_TRUE(Server.Messages().empty());
}

TEST_F(LoginFeaturesTest, NoResetWithoutRepositoryOrConnection)
{
    EXPECT_FALSE(PasswordResetLoginFunc(nullptr, &Db.Connection()));
    EXPECT_FALSE(PasswordResetLoginFunc(&Users, nullptr));
    EXPECT_EQ(SessionRememberedLoginStore(QStringLiteral("Vendaro"), &Db.Connection()).FValue.FKey,
              QStringLiteral("Software\\Halvo Software\\ZapamietaneLogowanie\\Vendaro"));
    EXPECT_FALSE(LoginStationName().isEmpty());
}

} // namespace
