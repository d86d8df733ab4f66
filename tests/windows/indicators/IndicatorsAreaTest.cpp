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

    TTempDatabase db;
    TAppSession session;
    TSessionPrepareContext context{session, db.Connection()};
    QString error;
    ASSERT_TRUE(Areas.Session.Prepare(context, error)) << error.toStdString();
    ASSERT_NE(session.Indicators, nullptr);
    ASSERT_NE(session.IndicatorRepository, nullptr);
    EXPECT_EQ(session.IndicatorRepository->ValueCount(), 8); // the seeded limits

    UpdateIndicatorsAfterLogin(session); // nobody logged in yet
    EXPECT_EQ(session.IndicatorRepository->ValueCount(), 8);
    session.User.Id = 1;
    session.User.Login = QStringLiteral("anna");
    UpdateIndicatorsAfterLogin(session);
    EXPECT_EQ(session.Indicators->CurrentUser(), QStringLiteral("anna"));
    const int afterLogin = session.IndicatorRepository->ValueCount();
    EXPECT_GT(afterLogin, 8);

    // A stored catalogue file reaches the service through the schema store.
    session.Schemas = std::make_unique<TXmlSchemaRepository>(&db.Connection());
    TXmlSchemaFile file;
    file.FileName = QStringLiteral("wskazniki.csv");
    file.Structure = QStringLiteral("WSKAZNIKI");
    file.Content = QStringLiteral("kod;obowiazuje_od;wartosc;akt_prawny\nDIETA_KRAJOWA;2090-01-01;99;M.P.\n");
    file.Source = xssServer;
    ASSERT_EQ(session.Schemas->AddMissing({file}), 1);
    UpdateIndicatorsAfterSchemaUpdate(session);
    EXPECT_EQ(session.IndicatorRepository->ValueCount(), afterLogin + 1);

    TTestMainHost host;
    host.User = session.User;
    host.User.IsAdmin = true;
    host.BoundSession = &session;
    TAppModalRunnerScope answer([](QDialog&) { return int(mrOk); });
    EXPECT_EQ(TMainCommandRoad::Run(host, registry.Commands, QStringLiteral("Indicators")), crOpened);

    session.Schemas.reset();
    Areas.Session.Release(session);
    EXPECT_EQ(session.Indicators, nullptr);
    EXPECT_EQ(session.IndicatorRepository, nullptr);
}

TEST_F(IndicatorsAreaTest, TheCommandRefusesWithoutTheService)
{
    TMainRegistry registry;
    Areas.RegisterMainWindowParts(registry);
    TAppSession session;
    TTestMainHost host;
    host.User.Id = 1;
    host.User.IsAdmin = true;
    host.BoundSession = &session;
    int dialogs = 0;
    TAppModalRunnerScope answer([&](QDialog&) {
        ++dialogs;
        return int(mrOk);
    });
    EXPECT_EQ(TMainCommandRoad::Run(host, registry.Commands, QStringLiteral("Indicators")), crPreconditionFailed);
    EXPECT_EQ(dialogs, 1);
}
