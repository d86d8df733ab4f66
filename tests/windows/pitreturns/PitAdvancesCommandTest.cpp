// The command "Zaliczki PIT": its two refusals, the window it opens on the
// session's database under "PIT_ADVANCES" with the edit right of the click,
// and the transfer button that needs the session's transfer service and the
// right to add transfers.
#include "core/db/Database.h"
#include "finance/transfers/TransferRepository.h"
#include "finance/transfers/TransferService.h"
#include "support/TestMainHost.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainCommands.h"
#include "windows/pit/PitArea.h"
#include "windows/pitreturns/PitAdvancesTestSupport.h"

#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>

namespace vendaro::test {
namespace {

// HasCompany follows Company.Id, so a test moves between "no company chosen" and "company chosen"
// just by assigning the Company field; the refusal test assigns an empty TCompany for this.
class THost : public TTestMainHost {
public:
    bool HasCompany() const override { return Company.Id != 0; }
};

// Viewing the advances is granted in every case; the two flags add to it. With transfers false no
// entry for "TRANSFERS" is made at all, so the user lacks the right to view transfers as well as
// the right to add them.
TUser Accountant(bool edit, bool transfers)
{
    TUser user;
    user.Id = 2;
    user.Login = QStringLiteral("ksiegowa");
    user.IsActive = true;
    TUserPermissions rights{upView};
    if (edit)
        rights.Include(upEdit);
    user.Permissions.SetPermissions(QStringLiteral("PIT_ADVANCES"), rights);
    if (transfers)
        user.Permissions.SetPermissions(QStringLiteral("TRANSFERS"), TUserPermissions{upView, upAdd});
    return user;
}

class PitAdvancesCommandTest : public PitAdvancesWindowTest {
protected:
    // The base SetUp comes first because Db and Company are filled there. The main window has its
    // tab widget and is registered before TAppMdi is initialized on it.
    void SetUp() override
    {
        PitAdvancesWindowTest::SetUp();
        FMain = new QMainWindow;
        FMain->setCentralWidget(new QTabWidget);
        SetAppMainWindow(FMain);
        TAppMdi::Initialize(FMain);
        // Each modal dialog is answered with OK instead of waiting for a click. Message dialogs
        // are kept in Shown as "title: message", which is the form the refusal test compares.
        FDialogs = std::make_unique<TAppModalRunnerScope>([this](QDialog& dialog) {
            if (auto* shown = qobject_cast<TfrmAppDialog*>(&dialog))
                Shown << (shown->Options().EffectiveTitle() + QStringLiteral(": ") + shown->Options().Message);
            return int(mrOk);
        });
        Command = MakePitAdvancesCommand();
        TDbConnectionParams params;
        params.Name = U("Test");
        params.Provider = U("SQLite");
        params.Database = Db.FilePath();
        // The session opens its own connection to the same SQLite file. Rows the fixture writes
        // through Db reach the command's window only through that file, not through a shared
        // connection object.
        Session.Database = std::make_unique<TdmDatabase>();
        ASSERT_TRUE(Session.Database->Connect(params));
        Host.BoundSession = &Session;
        Host.Company = Company;
        Host.User = Accountant(true, true);
    }
    // Taken down from the users to what they use: windows first, then the main window, then the
    // services, then the database they were built on. The base class removes its own repository
    // and clock last.
    void TearDown() override
    {
        FDialogs.reset();
        TAppMdi::FreeAll();
        TAppMdi::Finalize();
        SetAppMainWindow(nullptr);
        delete FMain;
        Session.FreeServices();
        Session.Database.reset();
        PitAdvancesWindowTest::TearDown();
    }
    // The cast gives nullptr both when no window has the key and when the one found is of another
    // class, so the tests can use it to prove that nothing was opened.
    TfrmPitAdvances* Window() const
    {
        return dynamic_cast<TfrmPitAdvances*>(TAppMdi::Find(QStringLiteral("PIT_ADVANCES")));
    }
    // The service gets a bare pointer to the repository, so the repository must outlive it. Call
    // this after SetUp, since the host's connection is dereferenced here.
    void AddTransferService()
    {
        auto repository = std::make_shared<TTransferRepository>(*Host.Connection());
        repository->CreateSchema();
        Session.Services.Put(U("Transfers"), repository);
        Session.Services.Put(U("Transfers"), std::make_shared<TTransferService>(repository.get(), nullptr));
    }

    QMainWindow* FMain = nullptr;
    std::unique_ptr<TAppModalRunnerScope> FDialogs;
    QStringList Shown;
    TMainCommand Command;
    THost Host;
    TAppSession Session;
};

TEST_F(PitAdvancesCommandTest, RefusesWithoutACompanyAndForRevenueRecords)
{
    EXPECT_EQ(Command.FunctionCode, U("PIT_ADVANCES"));
    EXPECT_EQ(Command.EffectiveWindowKey(), U("PIT_ADVANCES"));
    EXPECT_EQ(Command.Caption, U("Zaliczki PIT"));
    Host.Company = TCompany();
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crNoCompany);
    EXPECT_EQ(Shown.last(), U("Zaliczki PIT: Wybierz firmę - zaliczki PIT dotyczą właścicieli wybranej firmy."));
    Host.Company = Company;
    // Only the host's company is changed. The fixture's Company keeps its kind, so it can serve to
    // restore the host as it did after the first refusal.
    Host.Company.Kind = ckRevenueRecords;
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crPreconditionFailed);
    EXPECT_EQ(Shown.last(), U("Zaliczki PIT: Kowalski prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - "
                              "zaliczki PIT jej nie dotyczą."));
    EXPECT_EQ(Window(), nullptr);
}

TEST_F(PitAdvancesCommandTest, OpensTheWindowWithTheRightsOfTheClick)
{
    AddMonths(1, 4);
    // The service stays registered for all three openings, so the missing transfer function at the
    // end is due to the user's rights and not to an absent service.
    AddTransferService();
    Host.User = Accountant(false, true);
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
    ASSERT_NE(Window(), nullptr);
    EXPECT_FALSE(Window()->CalculateButton()->isEnabled());
    EXPECT_FALSE(Window()->CalculateAdvances());
    TAppMdi::FreeAll();

    // With the right to change and to add transfers the transfer works once approved.
    Host.User = Accountant(true, true);
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
    TfrmPitAdvances* form = Window();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->CalculateAdvances());
    ASSERT_TRUE(form->NewTransferFunc);
    form->LoadAdvances(form->Advances()[0].Id);
    ASSERT_TRUE(form->ApproveSelected());
    EXPECT_TRUE(form->TransferButton()->isEnabled());
    TAppMdi::FreeAll();

    // Without the right to add transfers the button stays off.
    Host.User = Accountant(true, false);
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
    form = Window();
    ASSERT_NE(form, nullptr);
    // The approval was made in the previous window, so finding it here also shows that it was
    // stored in the database and not just held by that form.
    form->LoadAdvances(form->Advances()[0].Id);
    EXPECT_EQ(form->Advances()[0].State, pasApproved);
    EXPECT_FALSE(form->NewTransferFunc);
    EXPECT_FALSE(form->TransferButton()->isEnabled());
    EXPECT_FALSE(form->CreateTransfer());
}

} // namespace
} // namespace vendaro::test
