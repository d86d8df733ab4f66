// The administration area's commands run on any main-window host: they reach
// the session and the main window's own actions through the host alone.
#include "windows/admin/AdminArea.h"

#include "core/db/DbMigrator.h"
#include "ui/main/AppSession.h"
#include "support/TestMainHost.h"
#include "ui/main/StartWindowProviders.h"

#include <gtest/gtest.h>

namespace vendaro {

namespace {

// Stands in for the main window: each overridden action only notes a label in Done, so a test can
// tell which action a command reached and in what order, without opening a window.
class TRecordingHost : public test::TTestMainHost {
public:
    QStringList Done;

    void ChangePassword() override { Done << QStringLiteral("hasło"); }
    void SwitchUser() override { Done << QStringLiteral("użytkownik"); }
    bool ChangeCompany() override
    {
        Done << QStringLiteral("firma");
        return true;
    }
    void ShowAbout() override { Done << QStringLiteral("o programie"); }
    void ShowBackup() override { Done << QStringLiteral("kopia"); }
    void ShowProgramSettings() override { Done << QStringLiteral("parametry"); }
    void CloseProgram() override { Done << QStringLiteral("koniec"); }
};

TEST(AdministrationArea, CommandsCallTheHostsActions)
{
    TMainRegistry registry;
    RegisterAdministrationCommands(registry);
    TRecordingHost host;
    const struct {
        const char* Id;
        const char* Done;
    } cases[] = {
        {"ChangePassword", "hasło"}, {"SwitchUser", "użytkownik"}, {"ChangeCompany", "firma"},
        {"About", "o programie"},    {"Backup", "kopia"},          {"Exit", "koniec"},
    };
    for (const auto& c : cases) {
        // Cleared for each command, so comparing with a list of one label proves that exactly one
        // action ran.
        host.Done.clear();
        EXPECT_EQ(TMainCommandRoad::Run(host, registry.Commands, QString::fromLatin1(c.Id)), crExecuted) << c.Id;
        // The labels hold Polish letters and are read as UTF-8, while the command ids are plain
        // ASCII and can be read as Latin-1.
        EXPECT_EQ(host.Done, QStringList{QString::fromUtf8(c.Done)}) << c.Id;
    }
}

TEST(AdministrationArea, WindowsOfTheSessionWaitForASession)
{
    TMainRegistry registry;
    RegisterAdministrationCommands(registry);
    TRecordingHost host;
    // Both commands are registered, yet the host has no session to give them, so the answer is a
    // failed precondition instead of an execution.
    for (const char* id : {"Users", "DbConnections"})
        EXPECT_EQ(TMainCommandRoad::Run(host, registry.Commands, QString::fromLatin1(id)), crPreconditionFailed) << id;
}

TEST(AdministrationArea, TheProgramSettingsCommandComesWithItsWindow)
{
    // Providers are shared by the whole process, so the current one is kept here and put back at
    // the end for the tests that follow.
    const auto saved = Provider<ProgramSettingsWindowProvider>();
    // The provider has to be gone before the registration, because the registration decides
    // whether the command is added at all.
    ClearProvider<ProgramSettingsWindowProvider>();
    TMainRegistry without;
    RegisterAdministrationCommands(without);
    EXPECT_FALSE(without.Commands.Contains(QStringLiteral("ProgramSettings")));

    // The stub only has to be present: the labels below come from the host's own
    // ShowProgramSettings, which is what the command calls.
    FillProvider<ProgramSettingsWindowProvider>([](const TMainSettingsRequest&) { return true; });
    TMainRegistry with;
    RegisterAdministrationCommands(with);
    TRecordingHost host;
    EXPECT_EQ(TMainCommandRoad::Run(host, with.Commands, QStringLiteral("ProgramSettings")), crExecuted);
    // A second id leads to the same host action, hence two equal labels in the list.
    EXPECT_EQ(TMainCommandRoad::Run(host, with.Commands, QStringLiteral("ProgramSettingsMenu")), crExecuted);
    EXPECT_EQ(host.Done, (QStringList{QStringLiteral("parametry"), QStringLiteral("parametry")}));
    FillProvider<ProgramSettingsWindowProvider>(saved);
}

TEST(AdministrationArea, TheRegistrationBringsTheMigrationTheCommandsAndTheStartsWindows)
{
    const auto connection = Provider<DbConnectionWindowProvider>();
    const auto reminder = Provider<AutoBackupReminderProvider>();
    const auto atClose = Provider<AutoBackupAtCloseProvider>();
    // With all three emptied first, a provider found after the registration can only have been
    // filled by it.
    ClearProvider<DbConnectionWindowProvider>();
    ClearProvider<AutoBackupReminderProvider>();
    ClearProvider<AutoBackupAtCloseProvider>();

    TAppAreas areas;
    RegisterAdministrationArea(areas);
    EXPECT_TRUE(TDbMigrator::Global().HasModule(QStringLiteral("ParametryProgramu")));
    EXPECT_NE(Provider<DbConnectionWindowProvider>(), nullptr);
    EXPECT_NE(Provider<AutoBackupReminderProvider>(), nullptr);
    EXPECT_NE(Provider<AutoBackupAtCloseProvider>(), nullptr);
    TMainRegistry registry;
    // The area's commands reach a registry only in this second step, when the collected areas are
    // asked to put their parts into it.
    areas.RegisterMainWindowParts(registry);
    for (const char* id : {"Users", "DbConnections", "Backup", "ChangePassword", "TwoFactor", "SwitchUser",
                           "ChangeCompany", "About", "Exit"})
        EXPECT_TRUE(registry.Commands.Contains(QString::fromLatin1(id))) << id;

    // Puts back what was there at the start. The checks above are EXPECT and not ASSERT, so a
    // failed one does not skip this.
    FillProvider<DbConnectionWindowProvider>(connection);
    FillProvider<AutoBackupReminderProvider>(reminder);
    FillProvider<AutoBackupAtCloseProvider>(atClose);
}

} // namespace

} // namespace vendaro
