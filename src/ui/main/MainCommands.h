#pragma once
// The commands of the main window. Every module registers its commands here
// under a command id (one function key serves several commands): caption,
// hint, icon, the right that shows the ribbon item, the checks of the road and
// the factory of its window. The road runs the checks in one fixed order and
// opens the window through the registry of open windows.
#include "core/users/User.h"
#include "ui/framework/AppIcons.h"
#include "ui/main/MainHost.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace vendaro {

// Who may see and run a command.
enum TMainCommandAccess {
    caKey,       // the user holds the level on the function key
    caAdminOnly, // active administrators
    caAnyUser,   // every logged-in, active user (the condition decides)
    caNotBound,  // always shown, never refused (change of company, about)
};

struct TMainCommand;

struct TMainCommandContext {
    TMainHost& Host;
    const TMainCommand& Command;
    // The window may edit: the user holds add or edit on the command's key.
    bool CanEdit = false;
};

struct TMainCommand {
    QString Id;
    QString Caption;
    QString Hint;
    TAppIcon Icon = aiDefault;
    // The ribbon group for items that the layout does not place itself.
    QString Group;

    // The right.
    TMainCommandAccess Access = caKey;
    QString FunctionCode;
    TUserPermission Level = upView;
    // An extra condition of the item's visibility; it must not raise.
    std::function<bool(TMainHost&)> Condition;

    // The road.
    QString WindowKey;  // the key of its window; empty: the function key, else the id
    QString Title;      // title of the road's dialogs; empty: the caption
    bool BringOpenWindowFirst = false;
    bool NeedsDatabase = false;
    QString DatabaseMessage;  // refusal without a database (error dialog)
    bool NeedsCompany = false;
    QString CompanyMessage;   // refusal without a database or company (error dialog)
    // The kinds of database the feature works on; empty: any.
    std::function<bool(const QString& provider)> SupportsProvider;
    QString ProviderMessage;  // refusal on another kind (information dialog)
    // The feature's own checks; they show their own messages.
    std::function<bool(TMainCommandContext&)> Preconditions;
    // Either a window for the registry of open windows ...
    std::function<QWidget*(TMainCommandContext&)> CreateWindow;
    // ... or an action of its own (modal windows, change of company).
    std::function<void(TMainCommandContext&)> Execute;

    // Names under which older pins of this item were stored ("Grupa|Podpis").
    QStringList PinAliases;

    QString EffectiveWindowKey() const;
    QString EffectiveTitle() const;
    // The binding's answer for the user (without the condition).
    bool IsAllowedFor(const TUser& user) const;
};

// A visibility condition on one flag of the company's books mode (the books
// items follow it: KPiR, PIT, the owner's ZUS, the books tab, CIT); joined
// to `other` when given (both must hold).
std::function<bool(TMainHost&)> BooksModeCondition(bool TMainBooksMode::*flag,
                                                   std::function<bool(TMainHost&)> other = {});

class TMainCommandRegistry {
public:
    // Adds a command; refuses an empty or repeated id, and a command with
    // neither a window nor an action.
    void Add(const TMainCommand& command);
    const TMainCommand* Find(const QString& id) const;
    bool Contains(const QString& id) const { return Find(id) != nullptr; }
    // In registration order.
    const QList<TMainCommand>& Commands() const { return FCommands; }
    QStringList Ids() const;
    // The commands that name the group, in registration order.
    QList<const TMainCommand*> CommandsOfGroup(const QString& group) const;
    int Count() const { return int(FCommands.size()); }

private:
    QList<TMainCommand> FCommands;
};

enum TMainCommandResult {
    crUnknown,        // no command of that id
    crBroughtToFront, // its window was open already
    crOpened,         // the window was built (or shown modally)
    crExecuted,       // the command's own action ran
    crNoDatabase,
    crNoCompany,
    crUnsupportedProvider,
    crPreconditionFailed,
    crNoRight,
    crFailed,         // the window or action raised; the message was shown
};

// The road of a command, in this order: an open window of its key first
// (when the command asks for it), a database and a company, the kind of
// database, the feature's own checks, the user's right, then the window
// (through the registry of open windows) or the command's action.
class TMainCommandRoad {
public:
    static TMainCommandResult Run(TMainHost& host, const TMainCommand& command);
    static TMainCommandResult Run(TMainHost& host, const TMainCommandRegistry& registry, const QString& id);

    // "Wybierz firmę - <feature> dotyczy wybranej firmy." (dotyczą for plural features).
    static QString SelectCompanyMessage(const QString& feature, bool plural);
    // "Wybierz firmę - <feature> dotyczy właścicieli wybranej firmy."
    static QString SelectCompanyOwnersMessage(const QString& feature);
    // "<Feature> są obsługiwane w bazach SQL Server i SQLite." (jest ... for a singular feature).
    static QString ProviderMessage(const QString& feature, bool plural);
    // The refusal of a forced call of a command the user may not see.
    static QString RightMessage(const TMainCommand& command);
};

} // namespace vendaro
