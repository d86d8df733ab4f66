// The main-window command "Pojazdy": its refusals, and the vehicles window it
// opens on the session's database with the vehicle table made and the edit
// right of the click.
#include "windows/assets/FixedAssetsArea.h"
#include "windows/assets/VehiclesCommand.h"
#include "windows/assets/VehiclesForm.h"

#include "core/db/Database.h"
#include "masterdata/company/CompanyRepository.h"
#include "purchases/vehicles/VehicleRepository.h"
#include "support/TestMainHost.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/main/AppAreas.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"

#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// The test host with the company of the test chosen.
class TVehiclesHost : public TTestMainHost {
public:
    bool HasCompany() const override { return Company.Id != 0; }
};

TUser UserWith(TUserPermissions rights)
{
    TUser user;
    user.Id = 2;
    user.Login = QStringLiteral("jnowak");
    user.IsActive = true;
    user.Permissions.SetPermissions(QStringLiteral("VEHICLES"), rights);
    return user;
}

class VehiclesCommandTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        FMain = new QMainWindow;
        FMain->setCentralWidget(new QTabWidget);
        SetAppMainWindow(FMain);
        TAppMdi::Initialize(FMain);
        FDialogs = std::make_unique<TAppModalRunnerScope>([this](QDialog& dialog) {
            if (auto* shown = qobject_cast<TfrmAppDialog*>(&dialog))
                Shown << (shown->Options().EffectiveTitle() + QStringLiteral(": ") + shown->Options().Message);
            return int(mrOk);
        });
        Host.User = UserWith({upView});
        Host.Company.Clear(ckBusiness);
        Host.Company.ShortName = U("Kowalski");
        Host.Company.Name = U("Jan Kowalski");
        Host.Company.Nip = U("5260250995");
        TCompanyRepository companies(Db.Connection());
        companies.Save(Host.Company);
    }
    void TearDown() override
    {
        FDialogs.reset();
        TAppMdi::FreeAll();
        TAppMdi::Finalize();
        SetAppMainWindow(nullptr);
        delete FMain;
        Session.Database.reset();
        TWindowTest::TearDown();
    }

    bool ConnectSession()
    {
        TDbConnectionParams params;
        params.Name = U("Test");
        params.Provider = U("SQLite");
        params.Database = Db.FilePath();
        Session.Database = std::make_unique<TdmDatabase>();
        Host.BoundSession = &Session;
        return Session.Database->Connect(params);
    }
    TfrmVehicles* Window() const { return dynamic_cast<TfrmVehicles*>(TAppMdi::Find(kVehiclesWindowKey)); }

    TTempDatabase Db;
    TAppSession Session;
    QMainWindow* FMain = nullptr;
    std::unique_ptr<TAppModalRunnerScope> FDialogs;
    QStringList Shown;
    TVehiclesHost Host;
    TMainCommand Command = MakeVehiclesCommand();
};

TEST_F(VehiclesCommandTest, RefusesWithoutACompanyAndForRevenueRecords)
{
    EXPECT_EQ(Command.Id, U("Vehicles"));
    EXPECT_EQ(Command.FunctionCode, U("VEHICLES"));
    EXPECT_FALSE(Command.Hint.isEmpty());
    const TCompany business = Host.Company;
    Host.Company = TCompany();
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crNoCompany);
    EXPECT_EQ(Shown.last(), U("Pojazdy: Wybierz firmę - kartoteka pojazdów dotyczy wybranej firmy."));

    Host.Company = business;
    Host.Company.Kind = ckRevenueRecords;
    Host.Company.ShortName = U("Ewidencja Anny");
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crPreconditionFailed);
    EXPECT_EQ(Shown.last(), U("Pojazdy: Ewidencja Anny prowadzi ewidencję przychodów bez rozliczeń z urzędem "
                              "skarbowym - kartoteka pojazdów (koszty, VAT) jej nie dotyczy."));
    EXPECT_EQ(Window(), nullptr);
}

TEST_F(VehiclesCommandTest, OpensTheListWithItsOwnStoreAndTheRightOfTheClick)
{
    ASSERT_TRUE(ConnectSession());
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(TVehicleRepository(Db.Connection()).SchemaExists());
    EXPECT_EQ(Window()->TitleText(), U("Pojazdy firmy"));
    EXPECT_FALSE(Window()->btnAdd->isEnabled());

    TAppMdi::FreeAll();
    Host.User = UserWith({upView, upAdd});
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
    EXPECT_TRUE(Window()->btnAdd->isEnabled());

    TAppMdi::FreeAll();
    Host.User = UserWith({});
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crNoRight);
}

TEST_F(VehiclesCommandTest, TheAssetsAreaRegistersTheCommand)
{
    TAppAreas areas;
    RegisterFixedAssetsArea(areas);
    TMainRegistry registry;
    areas.RegisterMainWindowParts(registry);
    EXPECT_TRUE(registry.Commands.Contains(U("Vehicles")));
}

} // namespace
} // namespace vendaro::test
