/*
 * Plugs user administration, database connection, backup, settings and session commands into the
 * main window and supplies the connection and automatic-backup functions to the rest of the
 * program. RegisterAdministrationArea is the entry: it names the providers in use, adds the
 * migration, hands over RegisterAdministrationCommands and fills three providers. Each command is
 * a template looked up by id and completed here; its handler gets the host or the session from the
 * context when it runs, so nothing of a session is held at registration.
 */
#include "windows/admin/AdminArea.h"

#include "ui/widgets/AppDocumentScans.h"
#include "ui/framework/AppExitGuard.h"
#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRibbonLayout.h"
#include "ui/main/StartWindowProviders.h"
#include "windows/admin/DbAutoBackupForm.h"
#include "windows/admin/DbConnectionForm.h"
#include "windows/login/TwoFactorAccountForm.h"
#include "windows/users/UsersForm.h"

namespace vendaro {

namespace {

// The commands work on the session of the main window.
bool HasSession(TMainCommandContext& context) { return context.Host.Session() != nullptr; }

// Dereferences the pointer without a test, so a command may use it only with HasSession as its
// precondition, as Users and DbConnections do.
TAppSession& Session(TMainCommandContext& context) { return *context.Host.Session(); }

// Wraps a function of the host into a command. The function is captured by value because the
// command is kept after this call ends. Preconditions, NeedsDatabase and Caption stay as the
// template has them, so a caller that needs others sets them on the result.
TMainCommand Action(const QString& id, TAppIcon icon, const QString& hint, std::function<void(TMainHost& host)> action)
{
    TMainCommand command = MainCommandTemplate(id);
    command.Icon = icon;
    command.Hint = hint;
    command.Execute = [action](TMainCommandContext& context) { action(context.Host); };
    return command;
}

void RegisterUsers(TMainRegistry& registry)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("Users"));
    command.Icon = aiUsers;
    command.Hint = QStringLiteral("Użytkownicy programu, role i uprawnienia w firmach, zalogowani użytkownicy");
    // This command gives a window key and CreateWindow instead of Execute; the others here act
    // through Execute.
    command.WindowKey = TfrmUsers::WindowKey();
    command.Preconditions = HasSession;
    command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
        // get() passes plain pointers: the users and the lock stay owned by the session.
        TAppSession& session = Session(context);
        // The logged-in users window is offered only while the session holds a lock.
        return TfrmUsers::Create(session.Users.get(), session.User, session.UserCompanies(), session.UserLock.get());
    };
    registry.Commands.Add(command);
}

void RegisterConnections(TMainRegistry& registry)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("DbConnections"));
    command.Icon = aiDatabase;
    command.Hint = QStringLiteral("Połączenia z bazami danych programu (SQL Server, baza lokalna SQLite)");
    command.Preconditions = HasSession;
    command.Execute = [](TMainCommandContext& context) {
        // On false nothing is shown. The saved settings are not applied to the running session
        // here; the message tells the user that they work after a restart.
        if (TfrmDbConnection::Execute(Session(context).ConfigFileName))
            ShowSuccess(
                QStringLiteral("Zapisano ustawienia połączenia z bazą danych. Zmiana zacznie działać po ponownym uruchomieniu programu."),
                QStringLiteral("Zapisano ustawienia połączenia"));
    };
    registry.Commands.Add(command);
}

void RegisterBackup(TMainRegistry& registry)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("Backup"));
    command.Icon = aiSave;
    command.Hint = QStringLiteral(
        "Kopia bazy danych i odtworzenie bazy z kopii (SQL Server i baza lokalna SQLite; po odtworzeniu program uruchamia się ponownie)");
    command.Title = QStringLiteral("Kopia bazy danych");
    // Guarded by the database connection and not by HasSession; DatabaseMessage is the text that
    // goes with this condition.
    command.NeedsDatabase = true;
    command.DatabaseMessage = QStringLiteral("Brak połączenia z bazą danych.");
    command.Execute = [](TMainCommandContext& context) { context.Host.ShowBackup(); };
    registry.Commands.Add(command);
}

void RegisterSettings(TMainRegistry& registry)
{
    // The provider is tested once, while the commands are registered: it has to be filled by then,
    // since filling it later adds no command.
    if (!Provider<ProgramSettingsWindowProvider>())
        return;
    const QString hint = QStringLiteral("Parametry programu, m.in. wielkość okien 100 / 125 / 150%");
    registry.Commands.Add(Action(QStringLiteral("ProgramSettings"), aiSettings, hint,
                                 [](TMainHost& host) { host.ShowProgramSettings(); }));
    registry.Commands.Add(Action(QStringLiteral("ProgramSettingsMenu"), aiSettings, hint,
                                 [](TMainHost& host) { host.ShowProgramSettings(); }));
}

} // namespace

void RegisterAdministrationCommands(TMainRegistry& registry)
{
    RegisterUsers(registry);
    RegisterSettings(registry);
    RegisterConnections(registry);
    RegisterBackup(registry);
    registry.Commands.Add(Action(QStringLiteral("ChangePassword"), aiPassword, QStringLiteral("Zmiana własnego hasła"),
                                 [](TMainHost& host) { host.ChangePassword(); }));
    TMainCommand twoFactor = Action(QStringLiteral("TwoFactor"), TTwoFactorButton::Icon(), TTwoFactorButton::Hint(),
                                    [](TMainHost& host) {
                                        // Click gets functions instead of values, so the user and
                                        // the repository are looked up when it asks for them; the
                                        // repository is null without a session.
                                        TTwoFactorButton::Click([&host] { return host.CurrentUser(); },
                                                                [&host]() -> TUserRepository* {
                                                                    return host.Session() ? host.Session()->Users.get()
                                                                                          : nullptr;
                                                                });
                                    });
    // Icon, hint and caption all come from TTwoFactorButton, so command and button read alike.
    twoFactor.Caption = TTwoFactorButton::Caption();
    registry.Commands.Add(twoFactor);
    registry.Commands.Add(Action(QStringLiteral("SwitchUser"), aiLogout,
                                 QStringLiteral("Wylogowanie i zalogowanie innego użytkownika"),
                                 [](TMainHost& host) { host.SwitchUser(); }));
    registry.Commands.Add(Action(QStringLiteral("ChangeCompany"), aiContractor,
                                 QStringLiteral("Wybór innej firmy do pracy"),
                                 [](TMainHost& host) { host.ChangeCompany(); }));
    registry.Commands.Add(Action(QStringLiteral("About"), aiInfo,
                                 QStringLiteral("Wersja programu, użytkownik, firma i baza danych"),
                                 [](TMainHost& host) { host.ShowAbout(); }));
    registry.Commands.Add(Action(QStringLiteral("Exit"), aiExit, QStringLiteral("Zamknięcie programu"),
                                 [](TMainHost& host) { host.CloseProgram(); }));
}

void RegisterAdministrationArea(TAppAreas& areas)
{
    // Of these six keys, three are filled below and ProgramSettingsWindowProvider is read in
    // RegisterSettings.
    areas.UsesProviders<DbConnectionWindowProvider, AutoBackupReminderProvider, AutoBackupAtCloseProvider,
                        ProgramSettingsWindowProvider, AppExitCloseOptionProvider, AppDocumentScansProvider>();
    // The program parameters are the administration's settings of the whole
    // program; their object comes with the user accounts (UsersArea).
    if (!TDbMigrator::Global().HasModule(QStringLiteral("ParametryProgramu")))
        RegisterProgramParametersMigration();

    // Passes the function without calling it, so RegisterSettings looks at its provider only when
    // that function runs.
    areas.AddMainWindowParts(&RegisterAdministrationCommands);

    // The windows of the administration that the start opens.
    FillProvider<DbConnectionWindowProvider>(&TfrmDbConnection::Execute);
    // The caller gives a reference and TDbAutoBackupUI is handed a pointer, so through this path
    // the pointer is never null.
    FillProvider<AutoBackupReminderProvider>([](const TDbConnectionParams& params, TProgramParameters& parameters) {
        return TDbAutoBackupUI::RemindIfDue(params, &parameters);
    });
    FillProvider<AutoBackupAtCloseProvider>(
        [](const TDbConnectionParams& params, TProgramParameters& parameters, bool allowed) {
            return TDbAutoBackupUI::RunIfDue(params, &parameters, allowed);
        });
}

} // namespace vendaro
