/*
 * Keeps the main window's command list and takes one chosen command through its checks to a window
 * or an action. Registration turns down incomplete entries, so the run can call and show what a
 * registered command carries without testing it again. A run looks the command up by id, lets each
 * check stop it with a result code of its own, then passes the window's factory to TAppMdi or
 * calls the action. The same effective key serves both to look for an open window and to open a
 * new one.
 */
#include "ui/main/MainCommands.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"

#include <QWidget>

namespace vendaro {

// Case is ignored, so "sqlite" passes; an empty name, which the host gives when no database is
// connected, does not.
bool IsSupportedProgramProvider(const QString& provider)
{
    return provider.compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0
        || provider.compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0;
}

// --- command ------------------------------------------------------------------

QString TMainCommand::EffectiveWindowKey() const
{
    // Commands that share a function code and set no WindowKey end up with the same key, so they
    // count as one window. Give each its own WindowKey to keep their windows apart.
    if (!WindowKey.isEmpty())
        return WindowKey;
    if (!FunctionCode.isEmpty())
        return FunctionCode;
    return Id;
}

QString TMainCommand::EffectiveTitle() const { return Title.isEmpty() ? Caption : Title; }

bool TMainCommand::IsAllowedFor(const TUser& user) const
{
    switch (Access) {
    case caKey:
        return user.HasPermission(FunctionCode, Level);
    case caAdminOnly:
        // Administrator rights alone are not enough: an inactive account is refused too.
        return user.IsAdmin && user.IsActive;
    case caAnyUser:
        return user.IsActive;
    case caNotBound:
        return true;
    }
    // Reached when Access holds a value outside the enum; the answer is then a refusal.
    return false;
}

std::function<bool(TMainHost&)> BooksModeCondition(bool TMainBooksMode::*flag, std::function<bool(TMainHost&)> other)
{
    // Both captures are copies, so the condition can outlive this call. The books mode is read
    // anew at each call, which lets the item follow a change of company; with the flag off, other
    // is not called.
    return [flag, other](TMainHost& host) { return host.BooksMode().*flag && (!other || other(host)); };
}

// --- registry -----------------------------------------------------------------

void TMainCommandRegistry::Add(const TMainCommand& command)
{
    // The trim serves the test alone: the id is stored as given, and Find matches it exactly,
    // including case and spaces.
    if (command.Id.trimmed().isEmpty())
        throw EArgumentError(QStringLiteral("Polecenie okna głównego musi mieć identyfikator."));
    if (Find(command.Id))
        throw EArgumentError(Format(QStringLiteral("Polecenie okna głównego „%s” jest już zarejestrowane."), command.Id));
    // Run calls Execute without testing it, and calling an empty std::function throws. When both
    // are set, CreateWindow wins and Execute is not called.
    if (!command.CreateWindow && !command.Execute)
        throw EArgumentError(Format(QStringLiteral("Polecenie okna głównego „%s” nie ma okna ani działania."), command.Id));
    if (command.Access == caKey && command.FunctionCode.isEmpty())
        throw EArgumentError(Format(QStringLiteral("Polecenie okna głównego „%s” nie ma klucza funkcji."), command.Id));
    // Run shows this message as it stands. DatabaseMessage needs no such check, because Run has a
    // default text for it.
    if (command.NeedsCompany && command.CompanyMessage.isEmpty())
        throw EArgumentError(Format(QStringLiteral("Polecenie okna głównego „%s” nie ma komunikatu o wyborze firmy."), command.Id));
    if (command.SupportsProvider && command.ProviderMessage.isEmpty())
        throw EArgumentError(Format(QStringLiteral("Polecenie okna głównego „%s” nie ma komunikatu o rodzaju bazy."), command.Id));
    FCommands.append(command);
}

// The pointer leads into FCommands, and a later Add may move the elements. Use it before the next
// Add and do not store it; the same goes for the pointers from CommandsOfGroup.
const TMainCommand* TMainCommandRegistry::Find(const QString& id) const
{
    for (const TMainCommand& command : FCommands)
        if (command.Id == id)
            return &command;
    return nullptr;
}

QStringList TMainCommandRegistry::Ids() const
{
    QStringList ids;
    for (const TMainCommand& command : FCommands)
        ids.append(command.Id);
    return ids;
}

QList<const TMainCommand*> TMainCommandRegistry::CommandsOfGroup(const QString& group) const
{
    QList<const TMainCommand*> result;
    // Commands without a group carry an empty Group, so without this test an empty name would
    // match every one of them.
    if (group.isEmpty())
        return result;
    for (const TMainCommand& command : FCommands)
        if (command.Group == group)
            result.append(&command);
    return result;
}

// --- road ---------------------------------------------------------------------

QString TMainCommandRoad::SelectCompanyMessage(const QString& feature, bool plural)
{
    return QStringLiteral("Wybierz firmę - ") + feature + QLatin1Char(' ')
        + (plural ? QStringLiteral("dotyczą wybranej firmy.") : QStringLiteral("dotyczy wybranej firmy."));
}

QString TMainCommandRoad::SelectCompanyOwnersMessage(const QString& feature)
{
    return QStringLiteral("Wybierz firmę - ") + feature + QLatin1Char(' ')
        + QStringLiteral("dotyczy właścicieli wybranej firmy.");
}

// The endings bring their own leading space and the feature opens the sentence, so pass it
// capitalised: "Deklaracje" with plural true gives "Deklaracje są obsługiwane w bazach SQL Server
// i SQLite."
QString TMainCommandRoad::ProviderMessage(const QString& feature, bool plural)
{
    return feature
        + (plural ? QStringLiteral(" są obsługiwane w bazach SQL Server i SQLite.")
                  : QStringLiteral(" jest obsługiwane w bazach SQL Server i SQLite."));
}

QString TMainCommandRoad::RightMessage(const TMainCommand& command)
{
    if (command.Access == caAdminOnly)
        return Format(QStringLiteral("Funkcja „%s” jest dostępna tylko dla administratora."), command.Caption);
    // Level has a meaning only for a command bound to a key; for the other kinds the message
    // speaks of the view right.
    return PermissionDeniedMessage(command.Access == caKey ? command.Level : upView);
}

TMainCommandResult TMainCommandRoad::Run(TMainHost& host, const TMainCommandRegistry& registry, const QString& id)
{
    const TMainCommand* command = registry.Find(id);
    // An unknown id leaves a log line but opens no dialog, so a caller that wants to tell the user
    // must look at crUnknown.
    if (!command) {
        LogWarningFmt(QStringLiteral("Nieznane polecenie okna głównego: %s."), id);
        return crUnknown;
    }
    return Run(host, *command);
}

TMainCommandResult TMainCommandRoad::Run(TMainHost& host, const TMainCommand& command)
{
    const QString title = command.EffectiveTitle();
    const QString key = command.EffectiveWindowKey();

    // This stands before the checks, so a window already open comes forward even when no company
    // is chosen now. The factory is empty because Find has just shown that the window exists.
    if (command.BringOpenWindowFirst && command.CreateWindow && TAppMdi::Find(key)) {
        TAppMdi::ShowWindow(key, {});
        return crBroughtToFront;
    }

    // A missing connection is caught here too, with the company message. A command that needs both
    // and runs without a database shows CompanyMessage and returns crNoDatabase; DatabaseMessage
    // is used just for commands that do not need a company.
    if (command.NeedsCompany && (!host.IsConnected() || !host.HasCompany())) {
        ShowError(command.CompanyMessage, title);
        return host.IsConnected() ? crNoCompany : crNoDatabase;
    }
    if (command.NeedsDatabase && !host.IsConnected()) {
        ShowError(command.DatabaseMessage.isEmpty() ? QStringLiteral("Brak połączenia z bazą danych.")
                                                    : command.DatabaseMessage,
                  title);
        return crNoDatabase;
    }
    if (command.SupportsProvider && !command.SupportsProvider(host.ProviderName())) {
        ShowInfo(command.ProviderMessage, title);
        return crUnsupportedProvider;
    }

    const TUser& user = host.CurrentUser();
    // The context lives on this stack frame and holds references, so a window that needs CanEdit
    // later must copy it, not keep the context.
    TMainCommandContext context{host, command,
                                user.HasPermission(command.FunctionCode, upAdd)
                                    || user.HasPermission(command.FunctionCode, upEdit)};
    try {
        // No dialog here, because the feature's check has shown its own message. It runs before
        // the right is tested, so it must not assume that the user may use the command.
        if (command.Preconditions && !command.Preconditions(context))
            return crPreconditionFailed;

        // The ribbon hides what the user may not use; a call that gets here
        // all the same (a shortcut, another window) is refused as well.
        const bool allowed = command.Access == caNotBound || (host.IsLoggedIn() && command.IsAllowedFor(user));
        if (!allowed) {
            LogWarningFmt(QStringLiteral("Odmowa polecenia „%s” - użytkownik %s nie ma uprawnienia."), command.Caption,
                          user.Login);
            ShowError(RightMessage(command), title);
            return crNoRight;
        }

        if (command.CreateWindow) {
            // Read before ShowWindow, since afterwards the key would be found in both cases and
            // crOpened could not be told from crBroughtToFront.
            const bool wasOpen = TAppMdi::Find(key) != nullptr;
            TAppMdi::ShowWindow(key, [&context]() { return context.Command.CreateWindow(context); });
            return wasOpen ? crBroughtToFront : crOpened;
        }
        command.Execute(context);
        return crExecuted;
    } catch (const EAbort&) {
        // EAbort ends the command without a dialog or a log line. Handlers are tried in order, so
        // this one stays ahead of the general one.
        return crFailed;
    } catch (const std::exception& e) {
        // An event handler must not let an exception into the toolkit's loop:
        // the message goes to the user and to the log here.
        const QString message = ExceptionText(e);
        LogErrorFmt(QStringLiteral("Polecenie „%s”: %s"), command.Caption, message);
        ShowError(message, title);
        return crFailed;
    }
}

} // namespace vendaro
