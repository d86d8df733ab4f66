// The command "Pozostałe przychody": its refusals, and the list it opens on
// the session's database with the edit right of the click and the ledger's
// undocumented other revenues.
#include "base/Clock.h"
#include "core/db/Database.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "support/TestMainHost.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainCommands.h"
#include "ui/main/MainHost.h"
#include "windows/ledger/LedgerArea.h"
#include "windows/ledger/OtherRevenuesForm.h"

#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// The shared test host, with the company it is given.
class THost : public TTestMainHost {
public:
    // A company counts as chosen once it has an Id. Assigning a blank TCompany therefore takes the
    // choice away, and saving one in SetUp provides it.
    bool HasCompany() const override { return Company.Id != 0; }
};

// The user can always view; edit adds only upAdd. The rights are stored under the same function
// code that the command carries, so the two strings have to agree.
TUser Viewer(bool edit)
{
    TUser user;
    user.Id = 2;
    user.Login = QStringLiteral("jnowak");
    user.IsActive = true;
    TUserPermissions rights{upView};
    if (edit)
        rights.Include(upAdd);
    user.Permissions.SetPermissions(QStringLiteral("OTHER_REVENUES"), rights);
    return user;
}

// The fixture builds what the command needs around it: a main window with tabs, a session
// connected to the test database and a host that hands out user, company and session. Tests change
// the host, run the command through TMainCommandRoad, then look at the result code, the recorded
// dialogs or the opened window.
class OtherRevenuesCommandTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(QDate(2026, 5, 12), QTime(10, 0)));
        // TAppMdi is initialized with this window, so the window and its tab widget have to exist
        // first.
        FMain = new QMainWindow;
        FMain->setCentralWidget(new QTabWidget);
        SetAppMainWindow(FMain);
        TAppMdi::Initialize(FMain);
        // No dialog waits for a user: each is answered with OK, and the text of an application
        // dialog is recorded as "title: message" for the tests to compare.
        FDialogs = std::make_unique<TAppModalRunnerScope>([this](QDialog& dialog) {
            if (auto* shown = qobject_cast<TfrmAppDialog*>(&dialog))
                Shown << (shown->Options().EffectiveTitle() + QStringLiteral(": ") + shown->Options().Message);
            return int(mrOk);
        });
        Command = MakeOtherRevenuesCommand();
        Host.User = Viewer(false);
        TDbConnectionParams params;
        params.Name = U("Test");
        params.Provider = U("SQLite");
        // The session opens its own connection to the file behind Db, so what a test writes
        // through Db.Connection() is visible to the window.
        params.Database = Db.FilePath();
        Session.Database = std::make_unique<TdmDatabase>();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no command runs on a
        // session without a database.
        ASSERT_TRUE(Session.Database->Connect(params));
        Host.BoundSession = &Session;
        TCompanyRepository companies(Db.Connection());
        Host.Company.Clear(ckBusiness);
        Host.Company.ShortName = U("Kowalski");
        Host.Company.Name = U("Jan Kowalski");
        Host.Company.Nip = U("5260250995");
        companies.Save(Host.Company);
    }
    void TearDown() override
    {
        // Goes from the outside in: open windows are freed while the MDI, the main window and the
        // session's database still exist, because the list works on that database.
        FDialogs.reset();
        TAppMdi::FreeAll();
        TAppMdi::Finalize();
        // Cleared before the delete, so the application never holds a pointer to a destroyed main
        // window.
        SetAppMainWindow(nullptr);
        delete FMain;
        Session.Database.reset();
        TWindowTest::TearDown();
    }
    // Returns null when no such window is open, so a test checks this before using it.
    TfrmOtherRevenues* Window() const
    {
        return dynamic_cast<TfrmOtherRevenues*>(TAppMdi::Find(QStringLiteral("OTHER_REVENUES")));
    }

    TTempDatabase Db;
    TAppSession Session;
    QMainWindow* FMain = nullptr;
    std::unique_ptr<TAppModalRunnerScope> FDialogs;
    QStringList Shown;
    TMainCommand Command;
    THost Host;
};

TEST_F(OtherRevenuesCommandTest, RefusesWithoutACompanyAndForRevenueRecords)
{
    EXPECT_EQ(Command.FunctionCode, QStringLiteral("OTHER_REVENUES"));
    // Kept so that the second half can bring the saved company back, Id included.
    const TCompany company = Host.Company;
    Host.Company = TCompany();
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crNoCompany);
    EXPECT_EQ(Shown.last(), U("Pozostałe przychody: Wybierz firmę - pozostałe przychody dotyczą wybranej firmy."));
    Host.Company = company;
    // Changed only in memory, which is enough because the command asks the host for the company. A
    // missing company and an unsuitable kind give different result codes.
    Host.Company.Kind = ckRevenueRecords;
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crPreconditionFailed);
    EXPECT_EQ(Shown.last(), U("Pozostałe przychody: Kowalski prowadzi ewidencję przychodów bez rozliczeń z urzędem "
                              "skarbowym - pozostałe przychody jej nie dotyczą."));
    EXPECT_TRUE(Command.SupportsProvider(U("SQL Server")));
    EXPECT_FALSE(Command.SupportsProvider(U("SQL Server Compact")));
    EXPECT_EQ(Command.ProviderMessage, U("Pozostałe przychody są obsługiwane w bazach SQL Server i SQLite."));
}

TEST_F(OtherRevenuesCommandTest, OpensTheListWithTheRightOfTheClickAndTheLedgersRows)
{
    {
        // The entry is written straight to the ledger with no revenue document behind it, which is
        // what makes it appear among the list's LedgerRows.
        TLedgerRepository ledger(&Db.Connection());
        ledger.CreateSchema();
        TLedgerEntry e = NewLedgerEntry(Host.Company.Id, lkBook, QDate(2026, 2, 3));
        e.DocumentNo = U("N/1");
        e.Description = U("Odszkodowanie");
        e.OtherRevenue = Money::FromInt(300);
        ledger.InsertEntry(e, U("jnowak"));
    }
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
    ASSERT_NE(Window(), nullptr);
    EXPECT_FALSE(Window()->AddRevenueButton()->isEnabled());
    EXPECT_EQ(Window()->LedgerRows().size(), 1);
    // The window keeps the right it was opened with. It has to be closed before the second run, so
    // that a new one is built with the new user's right.
    TAppMdi::FreeAll();
    Host.User = Viewer(true);
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
    EXPECT_TRUE(Window()->AddRevenueButton()->isEnabled());
}

} // namespace
} // namespace vendaro::test
