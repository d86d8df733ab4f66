// The company area brings the contractors' tables and names the logged-in user
// in their change log while a main window is open.
#include "windows/company/CompanyArea.h"

#include "core/db/DbMigrator.h"
#include "masterdata/contractors/ContractorChangeHistory.h"
#include "support/TestMainHost.h"
#include "ui/main/MainRegistry.h"

#include <gtest/gtest.h>

namespace vendaro {

namespace {


TEST(CompanyArea, RegistersTheContractorsAndTheirLogsUser)
{
    TAppAreas areas;
    RegisterCompanyArea(areas);
    const TDbMigrator& migrator = TDbMigrator::Global();
    EXPECT_TRUE(migrator.HasModule(QStringLiteral("Kontrahenci")));
    EXPECT_TRUE(migrator.HasModule(QStringLiteral("HistoriaKontrahentow")));
    EXPECT_FALSE(migrator.IsDeferred(QStringLiteral("Kontrahenci")));
    EXPECT_TRUE(migrator.IsDeferred(QStringLiteral("SprawdzeniaVat")));

    TMainRegistry registry;
    areas.RegisterMainWindowParts(registry);
    test::TTestMainHost host;
    host.User.Id = 3;
    host.User.Login = QStringLiteral("jkowalski");
    registry.Hooks.InstallAll(host);
    ASSERT_TRUE(bool(ContractorChangeUserSlot));
    EXPECT_EQ(ContractorChangeUserSlot(), QStringLiteral("jkowalski"));
    host.User.Login = QStringLiteral("anowak"); // a change of user
    EXPECT_EQ(ContractorChangeUserSlot(), QStringLiteral("anowak"));
    registry.Hooks.ClearAll();
    EXPECT_FALSE(bool(ContractorChangeUserSlot));
}

} // namespace

} // namespace vendaro
