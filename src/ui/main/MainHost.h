#pragma once
// What the main window offers to the parts that plug into it: the commands,
// status texts, reminders, timer jobs and hook slots of every module see the
// main window through this interface only, so each of them can be run and
// tested without the whole window. Through it a module's command reaches the
// session (its connection, user, company and services) and the main window's
// own session actions; windows open through the registry of open windows.
#include "core/users/User.h"
#include "masterdata/company/Company.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QObject;
class QWidget;

namespace vendaro {

struct TAppSession;
class TDbConnection;

// Which books-related items apply to the chosen company. The defaults are the
// revenue-and-expense book with PIT and the owner's ZUS.
struct TMainBooksMode {
    bool BooksTab = false;
    bool Ledger = true;
    bool Pit = true;
    bool OwnerZus = true;
    bool Cit = false;
    bool BooksYear = false;
    int LegalForm = 0;
    QString Description;

    static TMainBooksMode Default() { return {}; }
    bool operator==(const TMainBooksMode&) const = default;
};

class TMainHost {
public:
    virtual ~TMainHost() = default;

    // A database is connected.
    virtual bool IsConnected() const = 0;
    // A company is chosen (its id is not 0).
    virtual bool HasCompany() const = 0;
    // A user is logged in (its id is not 0).
    virtual bool IsLoggedIn() const = 0;
    // The kind of the connected database ("SQLite", "SQL Server"); empty when none.
    virtual QString ProviderName() const = 0;
    virtual const TUser& CurrentUser() const = 0;
    virtual const TCompany& CurrentCompany() const = 0;
    virtual const TMainBooksMode& BooksMode() const = 0;
    // The window that owns dialogs; null in engine tests.
    virtual QWidget* HostWindow() = 0;
    // True while the main window is being destroyed: hooks then do nothing.
    virtual bool IsDestroying() const = 0;

    // The session the window is bound to (its services and repositories, which
    // the window only borrows); null before the binding and in engine tests.
    virtual TAppSession* Session() const { return nullptr; }
    // The session's main connection; null without a connected session.
    TDbConnection* Connection() const;

    // The main window's own actions on its session. A host that is not a main
    // window does nothing (and ChangeCompany answers false).
    virtual void ChangePassword() {}
    virtual void SwitchUser() {}
    virtual bool ChangeCompany() { return false; }
    virtual void ShowAbout() {}
    // The backup and restore window (a restore starts the program again).
    virtual void ShowBackup() {}
    virtual void ShowProgramSettings() {}
    // Closes the main window and with it the program.
    virtual void CloseProgram() {}

    // The session view changed: a setting saved in one window changes what
    // others show (the KSeF set-up shows the lists' KSeF actions). `what`
    // names the change ("Ksef"); every window that follows the view hears it.
    void SessionViewChanged(const QString& what);
    // Follows the notice while `owner` lives.
    void FollowSessionView(QObject* owner, std::function<void(const QString& what)> listener);

private:
    struct TViewFollower {
        QPointer<QObject> Owner;
        std::function<void(const QString&)> Listener;
    };
    std::vector<TViewFollower> FViewFollowers;
};

// The kinds of database on which the modules work.
bool IsSupportedProgramProvider(const QString& provider);

} // namespace vendaro
