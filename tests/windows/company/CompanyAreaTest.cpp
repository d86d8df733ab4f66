// The company area brings the contractors' tables and names the logged-in user
// in their change log while a main window is open.
#include "windows/company/CompanyArea.h"

#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"
#include "masterdata/contractors/ContractorChangeHistory.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/settings/ProgramSwitches.h"
#include "support/TestSupport.h"
#include "ui/main/AppSession.h"
#include "support/TestMainHost.h"
#include "ui/main/MainRegistry.h"

#include <gtest/gtest.h>

namespace vendaro {

namespace {

// Two tests take the company area through its life: RegisterCompanyArea fills a TAppAreas, and its
// parts are then registered, installed, refreshed and cleared. The first test reads the global
// migrator and the provider that names the change log's user; the second follows a token from the
// stored parameters into a session's registry service. Both finish with ClearAll, because what the
// hooks fill is reached outside the local registry.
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
    // Asserted before the next line calls it, since an empty function object must not be called.
    ASSERT_TRUE(bool(Provider<ContractorChangeUserProvider>()));
    EXPECT_EQ(Provider<ContractorChangeUserProvider>()(), QStringLiteral("jkowalski"));
    host.User.Login = QStringLiteral("anowak"); // a change of user
    // No refresh comes between the new login and this call, so the provider has to read the host's
    // user each time it is called instead of keeping the name.
    EXPECT_EQ(Provider<ContractorChangeUserProvider>()(), QStringLiteral("anowak"));
    registry.Hooks.ClearAll();
    EXPECT_FALSE(bool(Provider<ContractorChangeUserProvider>()));
}

TEST(CompanyArea, PreparesTheRegistryServiceWithTheStoredTokenAndFreesIt)
{
    test::TTempDatabase db;
    TAppAreas areas;
    RegisterCompanyArea(areas);
    TAppSession session;
    session.Parameters = test::MigratedProgramParameters(db.Connection());
    // Saved before Prepare, because the service is created there and takes the token it finds
    // stored.
    SaveCeidgToken(session.Parameters.get(), QStringLiteral("token-1"));
    TSessionPrepareContext context{session, db.Connection()};
    QString error;
    ASSERT_TRUE(areas.Session.Prepare(context, error)) << error.toStdString();
    ASSERT_NE(session.Service<TOnlineRegistryService>(), nullptr);
    EXPECT_EQ(session.Service<TOnlineRegistryService>()->CeidgToken(), QStringLiteral("token-1"));

    // A token saved in the settings reaches the service at the next refresh.
    TMainRegistry registry;
    areas.RegisterMainWindowParts(registry);
    test::TTestMainHost host;
    // The hooks get no session of their own; the refresh below reaches the service through the
    // host.
    host.BoundSession = &session;
    registry.Hooks.InstallAll(host);
    SaveCeidgToken(session.Parameters.get(), QStringLiteral("token-2"));
    registry.Hooks.RefreshAll(host);
    EXPECT_EQ(session.Service<TOnlineRegistryService>()->CeidgToken(), QStringLiteral("token-2"));
    registry.Hooks.ClearAll();

    // The services go before the parameters they were prepared from.
    session.FreeServices();
    EXPECT_EQ(session.Service<TOnlineRegistryService>(), nullptr);
    session.Parameters.reset();
}

} // namespace

} // namespace vendaro
