/*
 * Builds the command records for administration and for the user's own session and adds them to
 * the registry. RegisterMainAdministration is the one entry point; it calls the local register
 * functions and adds the remaining commands itself. Each record starts from MainCommandTemplate
 * for its id and then gets its icon, hint and a callback. Nothing runs at registration: the
 * callbacks fetch the window and its session from the context when the command is executed. Most
 * callbacks only forward to a TfrmMain method, so the real work and its checks are there.
 */
#include "app/mainwindow/MainAdminCommands.h"

#include "app/AppSession.h"
#include "app/VendaroApp.h"
#include "app/mainwindow/MainForm.h"
#include "app/mainwindow/MainRibbonLayout.h"
#include "core/Logger.h"
#include "ui/framework/AppDialog.h"
#include "windows/admin/DbConnectionForm.h"
#include "windows/login/TwoFactorAccountForm.h"
#include "windows/users/UsersForm.h"

namespace vendaro {

// In this code the slot is only tested for being filled, once, while the commands are registered.
// It must be filled before RegisterMainAdministration runs; filling it later adds no command to a
// registry already built.
std::function<bool(const TMainSettingsRequest& request)> ProgramSettingsWindowSlot;

namespace {

// Dereferences the window without a check. Use it only in commands whose Preconditions is
// HasMainSession.
TfrmMain& Main(TMainCommandContext& context) { return *context.Host.MainForm(); }

// Needs both the window and its session, the two things HasMainSession tests. The reference is to
// the session the window borrows, so don't keep it beyond the command.
TAppSession& Session(TMainCommandContext& context) { return *Main(context).Session(); }

// The commands run on the main window with its session.
bool HasMainSession(TMainCommandContext& context)
{
    // The window is tested first, because Session() is called through that pointer.
    return context.Host.MainForm() && context.Host.MainForm()->Session();
}

// Makes a command that calls one method of the main window. It sets no preconditions, so the
// called method has to cope with a missing session or connection itself.
TMainCommand Action(const QString& id, TAppIcon icon, const QString& hint,
                    std::function<void(TfrmMain& main)> action)
{
    TMainCommand command = MainCommandTemplate(id);
    command.Icon = icon;
    command.Hint = hint;
    // The action is captured by value because the command stays in the registry long after this
    // function has returned. Without a main window the command does nothing.
    command.Execute = [action](TMainCommandContext& context) {
        if (TfrmMain* main = context.Host.MainForm())
            action(*main);
    };
    return command;
}

void RegisterUsers(TMainRegistry& registry)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("Users"));
    command.Icon = aiUsers;
    command.Hint = QStringLiteral("Użytkownicy programu, role i uprawnienia w firmach, zalogowani użytkownicy");
    command.WindowKey = TfrmUsers::WindowKey();
    command.Preconditions = HasMainSession;
    // This command gives CreateWindow and a WindowKey instead of Execute: it returns the widget
    // and leaves showing it to the caller. The repository and the lock are passed as plain
    // pointers still owned by the session.
    command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
        TAppSession& session = Session(context);
        // The logged-in users window is offered only while the session holds a lock.
        return TfrmUsers::Create(session.Users.get(), session.User, TVendaroApp::UserCompanies(session),
                                 session.UserLock.get());
    };
    registry.Commands.Add(command);
}

void RegisterConnections(TMainRegistry& registry)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("DbConnections"));
    command.Icon = aiDatabase;
    command.Hint = QStringLiteral("Połączenia z bazami danych programu (SQL Server, baza lokalna SQLite)");
    command.Preconditions = HasMainSession;
    // The success message appears only when the window returns true. The running session is left
    // on its present connection, which is why the text speaks of a restart.
    command.Execute = [](TMainCommandContext& context) {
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
    // The database need is declared here with its own message, and ShowBackup tests the connection
    // again before it opens the window.
    command.NeedsDatabase = true;
    command.DatabaseMessage = QStringLiteral("Brak połączenia z bazą danych.");
    command.Execute = [](TMainCommandContext& context) {
        if (TfrmMain* main = context.Host.MainForm())
            main->ShowBackup();
    };
    registry.Commands.Add(command);
}

void RegisterSettings(TMainRegistry& registry)
{
    // Leaving here skips both settings commands, so neither id is in the registry.
    if (!ProgramSettingsWindowSlot)
        return;
    const QString hint = QStringLiteral("Parametry programu, m.in. wielkość okien 100 / 125 / 150%");
    // Two ids lead to the same action, so that the settings can have two separate places. Keep the
    // icon, hint and action of both the same.
    registry.Commands.Add(Action(QStringLiteral("ProgramSettings"), aiSettings, hint,
                                 [](TfrmMain& main) { main.ShowProgramSettings(); }));
    registry.Commands.Add(Action(QStringLiteral("ProgramSettingsMenu"), aiSettings, hint,
                                 [](TfrmMain& main) { main.ShowProgramSettings(); }));
}

} // namespace

void RegisterMainAdministration(TMainRegistry& registry)
{
    RegisterUsers(registry);
    RegisterSettings(registry);
    RegisterConnections(registry);
    RegisterBackup(registry);
    registry.Commands.Add(Action(QStringLiteral("ChangePassword"), aiPassword, QStringLiteral("Zmiana własnego hasła"),
                                 [](TfrmMain& main) { main.ChangePassword(); }));
    TMainCommand twoFactor = Action(QStringLiteral("TwoFactor"), TTwoFactorButton::Icon(), TTwoFactorButton::Hint(),
                                    [](TfrmMain& main) {
                                        // The user and the repository are asked for through
                                        // callbacks, so they are read when needed and not at
                                        // registration. The first callback returns a copy of the
                                        // user; the second gives null while the window has no
                                        // session.
                                        TTwoFactorButton::Click([&main] { return main.CurrentUser(); },
                                                                [&main]() -> TUserRepository* {
                                                                    return main.Session() ? main.Session()->Users.get()
                                                                                          : nullptr;
                                                                });
                                    });
    // Action sets only the icon, the hint and Execute, so the caption has to be replaced
    // afterwards, before the command is added.
    twoFactor.Caption = TTwoFactorButton::Caption();
    registry.Commands.Add(twoFactor);
    registry.Commands.Add(Action(QStringLiteral("SwitchUser"), aiLogout,
                                 QStringLiteral("Wylogowanie i zalogowanie innego użytkownika"),
                                 [](TfrmMain& main) { main.SwitchUser(); }));
    registry.Commands.Add(Action(QStringLiteral("ChangeCompany"), aiContractor,
                                 QStringLiteral("Wybór innej firmy do pracy"),
                                 [](TfrmMain& main) { main.ChangeCompany(); }));
    registry.Commands.Add(Action(QStringLiteral("About"), aiInfo,
                                 QStringLiteral("Wersja programu, użytkownik, firma i baza danych"),
                                 [](TfrmMain& main) { main.ShowAbout(); }));
    // Goes through close() and so through closeEvent, where the closing copy is made and a feature
    // window with unsaved work can still keep the program open.
    registry.Commands.Add(Action(QStringLiteral("Exit"), aiExit, QStringLiteral("Zamknięcie programu"),
                                 [](TfrmMain& main) { main.close(); }));
}

} // namespace vendaro
