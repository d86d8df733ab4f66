// The company choice at start and on a change of company: the only company a
// user may access is taken without asking, otherwise the selection window
// offers the companies the user may access.
#include "app/AppStartup.h"
#include "app/AppTestSupport.h"
#include "app/VendaroApp.h"
#include "core/db/Database.h"
#include "core/users/UserRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "ui/main/AppSession.h"
#include "windows/login/CompanySelectForm.h"

#include <QPushButton>
#include <QTableView>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Gives each test a session on a new, prepared SQLite database without companies. Tests add
// companies and a user themselves and then call the selection.
class CompanyChoice : public TAppTest {
protected:
    void SetUp() override
    {
        TAppTest::SetUp();
        TDbConnectionParams params;
        params.Name = QStringLiteral("Test");
        params.Provider = QStringLiteral("SQLite");
        params.Database = ProgramDir.File(QStringLiteral("firma.db"));
        // Connect does not create a missing file, so the empty database has to be there first.
        MakeDatabaseFile(params.Database);
        Session.Database = std::make_unique<TdmDatabase>();
        ASSERT_TRUE(Session.Database->Connect(params));
        TVendaroApp::SetConnection(Session, params);
        bool adminCreated = false;
        QString error;
        // Comes after SetConnection, since it works on the session's connection. The tests rely on
        // the user and company repositories of the session from here on.
        ASSERT_TRUE(TVendaroApp::PrepareDatabase(Session, adminCreated, error)) << error.toStdString();
    }
    void TearDown() override
    {
        // The session lets go of the database before the base class takes back the program folder
        // and the other program-wide state.
        TVendaroApp::FreeSession(Session);
        TAppTest::TearDown();
    }

    // The returned copy carries the id that Save filled in, which the tests compare with the id of
    // the chosen company.
    TCompany AddCompany(const QString& shortName, const QString& nip)
    {
        TCompany company;
        company.Clear(ckBusiness);
        company.ShortName = shortName;
        company.Name = shortName + QStringLiteral(" sp. z o.o.");
        company.Nip = nip;
        Session.Companies->Save(company);
        return company;
    }

    // Logs in a user who may access only the listed companies (all when empty).
    void LogIn(const QString& login, bool admin, const QList<int>& companies)
    {
        TUser user;
        user.Clear();
        user.Login = login;
        user.IsAdmin = admin;
        user.SetPassword(QStringLiteral("x"));
        // An empty list leaves CompanyIds empty, which means no restriction. With {b.Id} the user
        // sees Beta and nothing else.
        for (int id : companies)
            user.CompanyIds.Add(id);
        Session.Users->Save(user);
        // The session gets the user as read back from the database, not the local object, as a
        // real login would.
        ASSERT_TRUE(Session.Users->FindById(user.Id, Session.User));
    }

    TAppSession Session;
};

// Two companies exist but the user may access just Beta. The count of accessible companies decides
// whether the window opens, not the count of saved ones.
TEST_F(CompanyChoice, TheOnlyAccessibleCompanyIsTakenWithoutAsking)
{
    AddCompany(QStringLiteral("Alfa"), QStringLiteral("5260250274"));
    const TCompany b = AddCompany(QStringLiteral("Beta"), QStringLiteral("7740001454"));
    LogIn(QStringLiteral("ewa"), false, {b.Id});

    // No handler is set, so a selection window would be cancelled and SelectCompany would return
    // false. Success therefore already shows that nothing was asked.
    TModalScript script;
    TLogCapture log;
    ASSERT_TRUE(TVendaroApp::SelectCompany(Session, false));
    EXPECT_EQ(script.CompanyWindows, 0);
    EXPECT_EQ(Session.Company.Id, b.Id);
    EXPECT_TRUE(log.Contains(QStringLiteral("Wybrano firmę Beta.")));
    // The rights loaded into the user are those of the chosen company.
    EXPECT_EQ(Session.User.PermissionsCompanyId, b.Id);

    // A change of company always asks, and offers only what the user may access.
    script.CompanySelect = [&](TfrmCompanySelect& window) {
        // A failed ASSERT leaves only the handler; the script then rejects the open window and the
        // selection below fails as well. The hidden count is 2 saved companies less 1 offered.
        ASSERT_EQ(window.Companies().size(), 1);
        EXPECT_EQ(window.Companies()[0].Id, b.Id);
        EXPECT_EQ(window.HiddenCount(), 1);
        Click(window.SelectButton());
    };
    // The second argument marks a change of company, which opens the window even though there is a
    // single choice.
    ASSERT_TRUE(TVendaroApp::SelectCompany(Session, true));
    EXPECT_EQ(script.CompanyWindows, 1);
    EXPECT_EQ(Session.Company.Id, b.Id);
}

TEST_F(CompanyChoice, AnAdministratorSeesEveryCompanyAndChooses)
{
    // Beta is saved first on purpose: the window is expected to list Alfa first, so its order is
    // not the order of saving.
    AddCompany(QStringLiteral("Beta"), QStringLiteral("7740001454"));
    const TCompany a = AddCompany(QStringLiteral("Alfa"), QStringLiteral("5260250274"));
    LogIn(QStringLiteral("szef"), true, {});
    TModalScript script;
    script.CompanySelect = [&](TfrmCompanySelect& window) {
        ASSERT_EQ(window.Companies().size(), 2);
        EXPECT_EQ(window.Companies()[0].ShortName, QStringLiteral("Alfa"));
        window.SelectById(a.Id);
        Click(window.SelectButton());
    };
    ASSERT_TRUE(TVendaroApp::SelectCompany(Session, false));
    EXPECT_EQ(Session.Company.Id, a.Id);
    EXPECT_EQ(Session.User.PermissionsCompanyId, a.Id);

    // Cancelling a change keeps the company.
    script.CompanySelect = [](TfrmCompanySelect& window) { Click(window.CancelButton()); };
    // A cancelled change returns false and must leave Session.Company as it was, so the program
    // can go on with the old company.
    EXPECT_FALSE(TVendaroApp::SelectCompany(Session, true));
    EXPECT_EQ(Session.Company.Id, a.Id);
}

TEST_F(CompanyChoice, NoCompaniesAtAllOpensTheWindow)
{
    LogIn(QStringLiteral("szef"), true, {});
    TModalScript script;
    // With nothing to choose, the window still opens instead of the start failing silently. The
    // script has no handler and cancels it, hence the false result and a session without a
    // company.
    EXPECT_FALSE(TVendaroApp::SelectCompany(Session, false));
    EXPECT_EQ(script.CompanyWindows, 1);
    EXPECT_FALSE(Session.HasCompany());
    EXPECT_FALSE(Session.CanEditCompany()) << "also for an administrator";
}

TEST_F(CompanyChoice, WithoutACompanyRepositoryNothingIsChosen)
{
    TCompany company;
    // A null repository has to be answered with false before it is used; the empty callbacks show
    // that they are not needed for that.
    EXPECT_FALSE(TAppStartup::SelectCompany(nullptr, company, false, {}, {}));
}

TEST_F(CompanyChoice, CompaniesForTheUsersWindow)
{
    AddCompany(QStringLiteral("Beta"), QStringLiteral("7740001454"));
    TCompany records;
    records.Clear(ckRevenueRecords);
    records.ShortName = QStringLiteral("Najem");
    records.Name = QStringLiteral("Najem lokalu Jan Kowalski");
    records.FirstName = QStringLiteral("Jan");
    records.LastName = QStringLiteral("Kowalski");
    records.Email = QStringLiteral("jan@example.com");
    Session.Companies->Save(records);

    // The identity is the tax number where there is one, grouped 3-3-2-2, so 7740001454 becomes
    // 774-000-14-54. The revenue records have no such number here, and their e-mail address takes
    // its place.
    const TUserCompanyInfoArray list = TVendaroApp::UserCompanies(Session);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].Name, QStringLiteral("Beta"));
    EXPECT_EQ(list[0].Identity, QStringLiteral("NIP 774-000-14-54"));
    EXPECT_EQ(list[1].Name, QStringLiteral("Najem"));
    EXPECT_EQ(list[1].Identity, QStringLiteral("jan@example.com"));

    // This session was never connected, so it has no company repository; the result must be an
    // empty list.
    TAppSession empty;
    EXPECT_TRUE(TVendaroApp::UserCompanies(empty).isEmpty());
}

} // namespace
