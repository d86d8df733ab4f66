#pragma once
// The start-up steps that do not depend on the layout of the session record:
// the program-wide set-up, the interactive connection (with the wait for a
// local SQL Server that is still starting), the user lock, the login with the
// takeover watch, the company choice, and the release of the connections.
// Class operations only; the session (TVendaroApp) calls them with its fields.
#include "core/db/DbConnectionConfig.h"
#include "masterdata/company/Company.h"
#include "windows/login/CompanySelectForm.h"
#include "windows/login/LoginForm.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>

class QObject;

namespace vendaro {

class TdmDatabase;
class TDbFileLock;
class TCompanyRepository;
class TStartupTakeoverWatch;
class TUserRepository;
class TUserSessionLock;

class TAppStartup {
public:
    TAppStartup() = delete;

    // --- set-up -----------------------------------------------------------------
    // Theme and window scaling, the handler of unexpected errors, the program
    // title, the data folder (created) and the first log line.
    static void Initialize(const QString& programTitle);
    // The handler of exceptions that no window handled.
    static void HandleException(QObject* sender, const std::exception& exception);
    // Logs and shows the exception; nothing for none or for a silent abort.
    static void ShowException(const std::exception* exception);
    // The class name of an exception as the user's error details show it.
    static QString ExceptionClassName(const std::exception& exception);

    // "major.minor.release.build" of the program file (empty: the running
    // program); empty for a file that carries no version.
    static QString ProgramVersion(const QString& fileName = QString());
    // "SQL Server: SRV\SQLEXPRESS / Firma", "SQLite: /dane/Vendaro.db".
    static QString ConnectionDescription(const TDbConnectionParams& params);

    // --- connection ----------------------------------------------------------------
    // Connects with the default connection of the file (the default file when
    // the name is empty; the caller sees the filled name). The database object
    // is created when missing and stays in the variable also on failure. With
    // a file lock, a SQLite database file is also locked shared; a failure to
    // lock is a failure to connect.
    static bool ConnectDefault(std::unique_ptr<TdmDatabase>& database, QString& fileName, TDbConnectionParams& params,
                               QString& error, TDbFileLock* fileLock = nullptr);
    // True when the default connection is a SQL Server whose server says that
    // the database does not exist.
    static bool IsDatabaseMissing(const QString& fileName, TDbConnectionParams& params);
    // The connection loop of the start: it ends only connected or when the
    // user chooses to end the program.
    static bool ConnectInteractive(std::unique_ptr<TdmDatabase>& database, QString& fileName,
                                   TDbConnectionParams& params, TDbFileLock* fileLock = nullptr);
    // Waits for a local SQL Server service that is still starting, trying the
    // connection now and then; true when a try connected.
    static bool WaitForSqlServer(const TDbConnectionParams& params, const std::function<bool()>& tryConnect);
    // The database file the start offers when no connection is saved.
    static QString SuggestedDatabaseFile();

    // --- user lock and login -----------------------------------------------------------
    static void OpenUserLock(TdmDatabase* database, std::unique_ptr<TdmDatabase>& stationDatabase,
                             const TDbConnectionParams& params, const QString& product,
                             std::unique_ptr<TUserSessionLock>& userLock);
    // Raises "brak drugiego połączenia z bazą danych" when it cannot connect.
    static void OpenStationDatabase(std::unique_ptr<TdmDatabase>& stationDatabase, const TDbConnectionParams& params);
    static TCheckUserFunc UserCheck(TUserSessionLock* userLock);
    static TLoginConfigureProc RememberedLoginSetup(TUserRepository* users, TdmDatabase* database,
                                                    const QString& programKey);
    static TResetPasswordFunc PasswordResetFunc(TUserRepository* users, TdmDatabase* database);
    static TLoginConfigureProc LoginSetup(TUserRepository* users, TdmDatabase* database, const QString& programKey,
                                          TUserSessionLock* userLock, bool adminCreated);
    // The login window's outcome (1 logged in, 3 too many attempts, other: cancelled).
    static int LoginDialog(TUserRepository* users, TdmDatabase* database, const QString& programTitle,
                           const QString& programKey, TUserSessionLock* userLock, bool adminCreated, TUser& user);
    static bool Login(TUserRepository* users, TdmDatabase* database, const QString& programTitle,
                      const QString& programKey, TUserSessionLock* userLock, bool adminCreated, TUser& user);
    // The login and administrator flag of the last user who logged in.
    static QString CurrentUserLogin();
    static bool CurrentUserIsAdmin();

    static void StartTakeoverWatch(TUserSessionLock* userLock, const QString& userName);
    static void StopTakeoverWatch();
    static bool CheckTakeoverNow();
    static TStartupTakeoverWatch* TakeoverWatch();

    static void BindWindowScale(TUserRepository* users, const TUser& user);

    // --- company ----------------------------------------------------------------------
    static bool SelectCompany(TCompanyRepository* companies, TCompany& company, bool alwaysAsk,
                              const TCompanyRegistryLookupFunc& lookup, const TCompanyFilterFunc& filter);

    // --- release ----------------------------------------------------------------------
    static void Detach(TdmDatabase* database);
    static void ReleaseConnections(TdmDatabase* database, TdmDatabase* stationDatabase, TUserSessionLock* userLock);
    static void FreeSession(std::unique_ptr<TUserSessionLock>& userLock, std::unique_ptr<TdmDatabase>& stationDatabase,
                            std::unique_ptr<TdmDatabase>& database);
    // Starts a new instance of the program; false when it could not.
    static bool Restart(const QString& programTitle);
};

} // namespace vendaro
