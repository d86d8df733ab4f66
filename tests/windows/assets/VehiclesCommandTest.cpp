// The main-window command "Pojazdy": its refusals, and the vehicles window it
// opens on the session's database with the vehicle table made and the edit
// right of the click.
#include "windows/assets/FixedAssetsArea.h"
#include "windows/assets/VehiclesCommand.h"
#include "windows/assets/VehiclesForm.h"

#include "windows/assets/AssetCommandTestSupport.h"
#include "purchases/vehicles/VehicleRepository.h"
#include "ui/main/AppAreas.h"
#include "ui/main/MainRegistry.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// Runs the command through the same road as the main window, on the host and session of the base
// fixture. The user starts with the view right only, and tests change the host's company or user
// before a run.
class VehiclesCommandTest : public TAssetCommandTest {
protected:
    void SetUp() override
    {
        TAssetCommandTest::SetUp();
        Host.User = UserWith({upView});
    }
    static TUser UserWith(TUserPermissions rights) { return AssetCommandUser(U("VEHICLES"), rights); }
    // Looks the window up by its key and gives null when it is not open, so it serves to check
    // refusals too.
    TfrmVehicles* Window() const { return dynamic_cast<TfrmVehicles*>(TAppMdi::Find(kVehiclesWindowKey)); }

    TMainCommand Command = MakeVehiclesCommand();
};

TEST_F(VehiclesCommandTest, RefusesWithoutACompanyAndForRevenueRecords)
{
    EXPECT_EQ(Command.Id, U("Vehicles"));
    EXPECT_EQ(Command.FunctionCode, U("VEHICLES"));
    EXPECT_FALSE(Command.Hint.isEmpty());
    const TCompany business = Host.Company;
    // A default company stands for none chosen.
    Host.Company = TCompany();
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crNoCompany);
    EXPECT_EQ(Shown.last(), U("Pojazdy: Wybierz firmę - kartoteka pojazdów dotyczy wybranej firmy."));

    Host.Company = business;
    // The kind of the company is a precondition of this command and has its own result code, apart
    // from the missing company.
    Host.Company.Kind = ckRevenueRecords;
    Host.Company.ShortName = U("Ewidencja Anny");
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crPreconditionFailed);
    EXPECT_EQ(Shown.last(), U("Pojazdy: Ewidencja Anny prowadzi ewidencję przychodów bez rozliczeń z urzędem "
                              "skarbowym - kartoteka pojazdów (koszty, VAT) jej nie dotyczy."));
    // Neither refusal may leave a window behind.
    EXPECT_EQ(Window(), nullptr);
}

TEST_F(VehiclesCommandTest, OpensTheListWithItsOwnStoreAndTheRightOfTheClick)
{
    // The window works on the session's database, so a session is needed before the command can
    // open it.
    ASSERT_TRUE(ConnectSession());
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
    ASSERT_NE(Window(), nullptr);
    // A separate store on the same database sees the table, so running the command created it.
    EXPECT_TRUE(TVehicleRepository(Db.Connection()).SchemaExists());
    EXPECT_EQ(Window()->TitleText(), U("Pojazdy firmy"));
    EXPECT_FALSE(Window()->btnAdd->isEnabled());

    // The open window keeps the right it was opened with. It is freed so that the next run builds
    // a new one with the user's present rights.
    TAppMdi::FreeAll();
    Host.User = UserWith({upView, upAdd});
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
    EXPECT_TRUE(Window()->btnAdd->isEnabled());

    TAppMdi::FreeAll();
    Host.User = UserWith({});
    // Without the view right the command stops before opening.
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crNoRight);
}

TEST_F(VehiclesCommandTest, TheAssetsAreaRegistersTheCommand)
{
    TAppAreas areas;
    // Goes through the area's registration, so a command that exists but was not added to the area
    // would be noticed.
    RegisterFixedAssetsArea(areas);
    TMainRegistry registry;
    areas.RegisterMainWindowParts(registry);
    EXPECT_TRUE(registry.Commands.Contains(U("Vehicles")));
}

} // namespace
} // namespace vendaro::test
