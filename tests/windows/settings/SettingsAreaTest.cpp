// The program settings area plugs in by itself: the settings window behind the
// administration's commands, the rates tables and service of the session, the
// command "Kursy walut" and the synchronisation once the main window has the session.
#include "windows/settings/SettingsArea.h"

#include "base/Clock.h"
#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "masterdata/rates/NbpClient.h"
#include "masterdata/rates/NbpTestServer.h"
#include "support/TestMainHost.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppModal.h"
#include "ui/main/AppSession.h"
#include "windows/admin/AdminArea.h"
#include "windows/rates/ExchangeRatesForm.h"
#include "windows/rates/RatesArea.h"
#include "windows/settings/ProgramSettingsForm.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// The program's settings file, where the installation settings live.
QSettings InstallationSettings()
{
    // Each call opens the file anew and returns the unnamed object itself, since QSettings cannot
    // be copied. That temporary writes its pending changes when it is destroyed, so a value set in
    // one statement is in the file for the next reader.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName());
}

// The user who works in the window.
class THost : public TTestMainHost {
public:
    THost() { User.Login = QStringLiteral("anna"); }
};

class SettingsAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        // The provider slot outlives the fixture. Its content is kept for TearDown and the slot is
        // emptied, so a filled slot in a test can only come from the registration below.
        FSavedSlot = Provider<ProgramSettingsWindowProvider>();
        ClearProvider<ProgramSettingsWindowProvider>();
        RegisterProgramSettingsArea(Areas);
    }
    void TearDown() override
    {
        // The slot, the fixed clock and the server address in the settings file would all leak
        // into later tests. TearDown also runs after a failed ASSERT, so they are undone here and
        // not at the end of a test.
        FillProvider<ProgramSettingsWindowProvider>(FSavedSlot);
        Clock::Reset();
        InstallationSettings().remove(NbpRatesAddressSetting);
    }

    TAppAreas Areas;
    std::function<bool(const TMainSettingsRequest&)> FSavedSlot;
};

} // namespace

TEST_F(SettingsAreaTest, RegistrationBringsTheWindowTheMigrationAndTheCommand)
{
    EXPECT_NE(Provider<ProgramSettingsWindowProvider>(), nullptr);
    // The migrator is global and TearDown does not clear it, while SetUp registers the area before
    // each test. Registration therefore has to bear being repeated in one process.
    EXPECT_TRUE(TDbMigrator::Global().HasModule(QStringLiteral("Kursy")));
    EXPECT_TRUE(Areas.Session.Has(QStringLiteral("ExchangeRates")));
    TMainRegistry registry;
    Areas.RegisterMainWindowParts(registry);
    const TMainCommand* command = registry.Commands.Find(QStringLiteral("ExchangeRates"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->FunctionCode, QStringLiteral("EXCHANGE_RATES"));
    EXPECT_EQ(command->EffectiveWindowKey(), QStringLiteral("EXCHANGE_RATES"));
    EXPECT_EQ(registry.Hooks.Count(), 0);  // the year's rates follow the login, not the window
}

TEST_F(SettingsAreaTest, OptionsFollowTheRequest)
{
    TMainSettingsRequest request;
    request.WhiteList = request.ExchangeRates = true;
    // Only the edit right is given for KSeF, with no separate flag to show it, and the Ksef option
    // is still expected on. Registries was not asked for and stays off.
    request.CanEditBackup = request.CanEditWhiteList = request.CanEditExchangeRates = request.CanEditKsef = true;
    const TProgramSettingsOptions admin = ProgramSettingsOptionsOf(request);
    EXPECT_TRUE(admin.CurrentUserIsAdmin);
    EXPECT_TRUE(admin.WhiteList && admin.ExchangeRates && admin.Ksef && !admin.Registries);
    request.ConnectionParams.Password = QStringLiteral("hasło sa");
    EXPECT_EQ(ProgramSettingsOptionsOf(request).ConnectionParams.Password, QStringLiteral("hasło sa"));
    TMainSettingsRequest user;
    // The same password is dropped for a user without edit rights, so the connection secret
    // reaches the options of an administrator only.
    user.ConnectionParams.Password = QStringLiteral("hasło sa");
    const TProgramSettingsOptions plain = ProgramSettingsOptionsOf(user);
    EXPECT_FALSE(plain.CurrentUserIsAdmin);
    EXPECT_TRUE(plain.ConnectionParams.Password.isEmpty());
}

TEST_F(SettingsAreaTest, SessionGetsTheServiceAndTheLoginSyncsTheYear)
{
    TNbpTestServer server;
    InstallationSettings().setValue(NbpRatesAddressSetting, server.BaseUrl());
    // The fixed day decides which year is synchronised and is the date the loop below waits for.
    Clock::SetFixed(QDateTime(QDate(2024, 1, 10), QTime(13, 0)));

    // The database is declared before the session and so is destroyed after it, because the
    // session's services work on this connection.
    TTempDatabase db;
    TAppSession session;
    session.Parameters = MigratedProgramParameters(db.Connection());
    TSessionPrepareContext context{session, db.Connection()};
    QString error;
    ASSERT_TRUE(Areas.Session.Prepare(context, error)) << error.toStdString();
    ASSERT_NE(session.Service<TExchangeRateService>(), nullptr);
    EXPECT_TRUE(session.Service<TExchangeRateService>()->CanDownload());

    session.User.Id = 1;
    session.User.Login = QStringLiteral("anna");
    StartExchangeRateSyncAfterLogin(session);
    THost host;
    host.BoundSession = &session;
    TMainRegistry registry;
    Areas.RegisterMainWindowParts(registry);
    // The download runs outside this thread, so the loop gives the pool up to 10 ms and then
    // handles queued events, again and again. After 20 seconds it gives up, and a stuck
    // synchronisation ends in failed expectations instead of a hang.
    QDeadlineTimer deadline(20000);
    while (session.Service<TExchangeRateRepository>()->GetCheckedUntil() != QDate(2024, 1, 10)
           && !deadline.hasExpired()) {
        QThreadPool::globalInstance()->waitForDone(10);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(session.Service<TExchangeRateService>()->CurrentUser(), QStringLiteral("anna"));
    EXPECT_EQ(session.Service<TExchangeRateRepository>()->RateCount(), 14);
    // One request in total also shows that registering the main window parts did not start a
    // second download.
    EXPECT_EQ(server.Requests().size(), 1);

    // The command opens the rates window with the service and the edit right.
    TAppModalRunnerScope answer([](QDialog&) { return int(mrOk); });
    EXPECT_EQ(TMainCommandRoad::Run(host, registry.Commands, QStringLiteral("ExchangeRates")), crOpened);
    session.FreeServices();
    EXPECT_EQ(session.Service<TExchangeRateService>(), nullptr);
    EXPECT_EQ(session.Service<TExchangeRateRepository>(), nullptr);
}

// The session is never prepared here, so it holds no rates service. The single dialog together
// with the precondition result means the user is told of the refusal.
TEST_F(SettingsAreaTest, TheCommandRefusesWithoutTheService)
{
    TMainRegistry registry;
    Areas.RegisterMainWindowParts(registry);
    TAppSession session;
    THost host;
    host.BoundSession = &session;
    int dialogs = 0;
    TAppModalRunnerScope answer([&](QDialog&) {
        ++dialogs;
        return int(mrOk);
    });
    EXPECT_EQ(TMainCommandRoad::Run(host, registry.Commands, QStringLiteral("ExchangeRates")), crPreconditionFailed);
    EXPECT_EQ(dialogs, 1);
}
