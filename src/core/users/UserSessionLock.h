#pragma once
// One session per user and program: an exclusive lock per user (a server
// application lock on SQL Server; on the other kinds an advisory lock on a
// lock file of this computer, which the kernel releases when the program
// ends, however it ends) and a row per running session in uzytkownik_sesja,
// through which a second login can ask the first to log out (a takeover) and
// an administrator can list and log out the users.
#include "base/Exceptions.h"
#include "core/users/User.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;
class TDbQuery;

VENDARO_EXCEPTION(EUserSessionLock, Exception);

inline const QString UserSessionMigrationModule = QStringLiteral("UzytkownicySesje");

// Registers the steps of "UzytkownicySesje" with the global migrator, once.
void RegisterUserSessionMigrations();

struct TUserSessionInfo {
    QString ComputerName;
    QDateTime StartedAt; // UTC; invalid when unknown
    QString RequestedBy; // the administrator who asked; empty for the user himself
};

struct TUserSessionEntry {
    int UserId = 0;
    QString Login;
    QString UserName;
    QString ComputerName;
    QDateTime StartedAt; // UTC
    bool LogoutRequested = false;
    bool IsCurrent = false;
};

class TUserSessionLock {
public:
    // Raises EUserSessionLock for an empty product code. An empty computer
    // name stands for this computer's host name.
    TUserSessionLock(TDbConnection& connection, const QString& product, const QString& computerName = QString());
    ~TUserSessionLock();
    TUserSessionLock(const TUserSessionLock&) = delete;
    TUserSessionLock& operator=(const TUserSessionLock&) = delete;

    // Folder of the lock files: the user's runtime folder unless set (tests;
    // empty returns to the default).
    static QString LockFolder();
    static void SetLockFolder(const QString& folder);

    int UserId() const { return FUserId; }
    // Asked whether to take over a busy session; empty: never take over.
    std::function<bool(const QString& question)> ConfirmTakeoverFunc;
    // Called on each round of waiting for a takeover.
    std::function<void()> WaitProc;
    int TakeoverWaitMs = 15000;

    bool Acquire(int userId, TUserSessionInfo& info);
    void Release();
    TUserSessionInfo SessionInfo(int userId);
    bool RequestTakeover(int userId);
    bool RequestLogout(int userId, const QString& administrator);
    bool TakeoverRequested(TUserSessionInfo& info);
    bool IsActive(int userId);
    QList<TUserSessionEntry> Sessions();
    // The login check with the takeover dialogue; a failure of the check lets the login through.
    bool CheckLogin(const TUser& user, QString& message);

    static QString BusyMessage(const QString& userName, const TUserSessionInfo& info);
    static QString TakeoverQuestion(const QString& userName, const TUserSessionInfo& info);

    // The lock name of a user: "HALVO_VENDARO_Uzytkownik_12" on SQL Server; with
    // the database scope between them on the other kinds.
    QString LockName(int userId) const;
    const QString& Scope() const { return FScope; }

private:
    void EnsureSchema();
    bool TryLock(int userId, int& handle);
    void FreeLock(int userId, int handle);
    void RegisterSession(int userId);
    void DeleteSession(int userId);
    QString LockFilePath(int userId) const;
    std::unique_ptr<TDbQuery> NewQuery(const QString& sql);

    TDbConnection& FConnection;
    QString FProduct;
    QString FComputerName;
    bool FSqlServer = false;
    QString FScope;
    int FUserId = 0;
    int FLockHandle = -1; // the open lock file (kinds other than SQL Server)
    bool FSchemaReady = false;
};

} // namespace vendaro
