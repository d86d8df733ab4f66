// The indicators area plugs in by itself: the migration, the session's
// repository and service, the update after login and after new schemas, and
// the command "Wskaźniki".
#include "windows/indicators/IndicatorsArea.h"

#include "core/db/DbMigrator.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "masterdata/indicators/IndicatorService.h"
#include "support/TestMainHost.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppModal.h"
#include "ui/main/AppSession.h"
#include "windows/indicators/IndicatorsForm.h"

#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// The area is registered into the fixture's own TAppAreas, and gtest builds a new fixture for each
// test, so no test sees registrations left by another.
class IndicatorsAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        RegisterIndicatorsArea(Areas);
    }
    TAppAreas Areas;
};

} // namespace

TEST_F(IndicatorsAreaTest, SessionGetsTheServiceAndTheLoginUpdatesTheCatalogue)
{
    EXPECT_TRUE(TDbMigrator::Global().HasModule(QStringLiteral("Wskazniki")));
    TMainRegistry registry;
    Areas.RegisterMainWindowParts(registry);
    const TMainCommand* command = registry.Commands.Find(QStringLiteral("Indicators"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->EffectiveWindowKey(), QStringLiteral("INDICATORS"));

    // The database is declared before the session, so it is destroyed after it. The repositories
    // in the session work on this connection.
    TTempDatabase db;
    TAppSession session;
    TSessionPrepareContext context{session, db.Connection()};
    QString error;
    ASSERT_TRUE(Areas.Session.Prepare(context, error)) << error.toStdString();
    ASSERT_NE(session.Service<TIndicatorService>(), nullptr);
    ASSERT_NE(session.Service<TIndicatorRepository>(), nullptr);
    EXPECT_EQ(session.Service<TIndicatorRepository>()->ValueCount(), 8); // the seeded limits

    UpdateIndicatorsAfterLogin(session); // nobody logged in yet
    EXPECT_EQ(session.Service<TIndicatorRepository>()->ValueCount(), 8);
    session.User.Id = 1;
    session.User.Login = QStringLiteral("anna");
    UpdateIndicatorsAfterLogin(session);
    EXPECT_EQ(session.Service<TIndicatorService>()->CurrentUser(), QStringLiteral("anna"));
    // The count is taken as a baseline because the size of the built-in catalogue is not fixed by
    // the test. Only growth past the 8 seeded values matters here.
    const int afterLogin = session.Service<TIndicatorRepository>()->ValueCount();
    EXPECT_GT(afterLogin, 8);

    // A stored catalogue file reaches the service through the schema store.
    session.Services.Put<TXmlSchemaRepository>(QStringLiteral("Test"),
                                               std::make_unique<TXmlSchemaRepository>(&db.Connection()));
    // One data row dated 2090-01-01 follows the header, so the update must add exactly one value
    // to the baseline, whatever the catalogue already holds.
    TXmlSchemaFile file;
    file.FileName = QStringLiteral("wskazniki.csv");
    file.Structure = QStringLiteral("WSKAZNIKI");
    file.Content = QStringLiteral("kod;obowiazuje_od;wartosc;akt_prawny\nDIETA_KRAJOWA;2090-01-01;99;M.P.\n");
    file.Source = xssServer;
    ASSERT_EQ(session.Service<TXmlSchemaRepository>()->AddMissing({file}), 1);
    UpdateIndicatorsAfterSchemaUpdate(session);
    EXPECT_EQ(session.Service<TIndicatorRepository>()->ValueCount(), afterLogin + 1);

    TTestMainHost host;
    host.User = session.User;
    host.User.IsAdmin = true;
    host.BoundSession = &session;
    // The runner answers in place of a modal loop. Without it the command would wait for a user.
    TAppModalRunnerScope answer([](QDialog&) { return int(mrOk); });
    EXPECT_EQ(TMainCommandRoad::Run(host, registry.Commands, QStringLiteral("Indicators")), crOpened);

    // The test put this store in by hand, so it takes it out itself. The checks after FreeServices
    // then concern what the area's own Prepare step had added.
    session.Services.Remove<TXmlSchemaRepository>();
    session.FreeServices();
    EXPECT_EQ(session.Service<TIndicatorService>(), nullptr);
    EXPECT_EQ(session.Service<TIndicatorRepository>(), nullptr);
}

TEST_F(IndicatorsAreaTest, TheCommandRefusesWithoutTheService)
{
    TMainRegistry registry;
    Areas.RegisterMainWindowParts(registry);
    // This session does not go through Prepare, so it holds no indicator service. The user is an
    // administrator, which leaves the missing service as the reason for the refusal.
    TAppSession session;
    TTestMainHost host;
    host.User.Id = 1;
    host.User.IsAdmin = true;
    host.BoundSession = &session;
    // Counting dialogs tells a refusal shown to the user from a silent one: the result code must
    // come with exactly one message.
    int dialogs = 0;
    TAppModalRunnerScope answer([&](QDialog&) {
        ++dialogs;
        return int(mrOk);
    });
    EXPECT_EQ(TMainCommandRoad::Run(host, registry.Commands, QStringLiteral("Indicators")), crPreconditionFailed);
    EXPECT_EQ(dialogs, 1);
}
