#pragma once
#include "platform/db/DbTypes.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QThread;
struct sqlite3;

namespace vendaro {

class TDbQuery;
class TSqliteCache;

// What opening a connection needs.
struct TDbOpenParams {
    TDbDialect Dialect = TDbDialect::SQLite;
    QString ProviderName;        // as the settings name the kind: "SQLite", "SQL Server"; empty: from Dialect
    QString Database;            // SQLite: the file path; SQL Server: the database name
    QString Server;
    int Port = 0;
    QString UserName;
    QString Password;
    QString OdbcConnectString;   // SQL Server: a whole ODBC connection string, used as given when set
    QStringList SpecificOptions; // "Name=Value" lines of the saved connection
    bool CreateIfMissing = true; // SQLite: create a missing file
    int BusyTimeoutMs = 10000;   // SQLite: how long to wait for another writer
};

// Events a connection tells its listeners.
enum class TDbEvent { Opened, Closing, Closed, SchemaChanged, Destroyed };

// One open database connection under a unique name. It belongs to the thread
// that opened it; use from any other thread is refused.
class TDbConnection {
public:
    TDbConnection();
    ~TDbConnection();
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;

    // Raises EDatabaseError when the database cannot be opened.
    void Open(const TDbOpenParams& params);
    void OpenSQLite(const QString& path, bool createIfMissing = true);
    // Rolls back an open transaction, then closes. Safe when closed.
    void Close();
    bool IsOpen() const;

    const QString& Name() const { return FName; }
    TDbDialect Dialect() const { return FDialect; }
    const QString& ProviderName() const { return FProviderName; }
    const TDbOpenParams& Params() const { return FParams; }
    // The value of a "Name=Value" option, trimmed; empty when absent (name case ignored).
    QString SpecificOption(QStringView name) const;
    void SetSpecificOptions(const QStringList& options) { FParams.SpecificOptions = options; }

    bool IsOwnerThread() const;
    // Raises EDatabaseError when called from a thread that does not own the connection.
    void CheckThread() const;

    // Transactions. On SQLite a transaction is begun with BEGIN IMMEDIATE, so two
    // programs writing to one file wait for each other instead of failing half-way.
    void StartTransaction();
    void Commit();   // raises when no transaction is open
    void Rollback(); // raises when no transaction is open
    bool InTransaction() const;
    // Runs `action` once the current transaction commits (at once when none is
    // open); dropped when it rolls back.
    void AfterCommit(std::function<void()> action);

    // Runs a statement without parameters (PRAGMA, DDL). Prefer TDbQuery.
    void ExecDirect(const QString& sql);
    void NotifySchemaChanged();

    // Native handles for the few places that need them.
    sqlite3* SQLiteHandle() const;
    QSqlDatabase Database() const { return FDb; }

    using TListener = std::function<void(TDbConnection&, TDbEvent)>;
    int Subscribe(TListener listener);
    void Unsubscribe(int id);

    // Runs for every connection the program opens, right after it opened
    // (the database object registers its collations and functions here).
    using TOpenHook = std::function<void(TDbConnection&)>;
    static int AddOpenHook(TOpenHook hook);
    static void RemoveOpenHook(int id);

    // Internal to the database layer: prepared statements kept for reuse.
    TSqliteCache* SqliteStatementCache() const { return FCache.get(); }

private:
    friend class TDbQuery;

    void OpenSQLiteImpl();
    void OpenOdbcImpl();
    void Notify(TDbEvent event);
    void RegisterQuery(TDbQuery* query);
    void UnregisterQuery(TDbQuery* query);

    QString FName;
    TDbDialect FDialect = TDbDialect::Unknown;
    QString FProviderName;
    TDbOpenParams FParams;
    QSqlDatabase FDb;
    sqlite3* FSqlite = nullptr;
    QThread* FOwner = nullptr;
    bool FOdbcTransaction = false;
    std::vector<std::function<void()>> FAfterCommit;
    std::vector<std::pair<int, TListener>> FListeners;
    int FNextListener = 1;
    std::vector<TDbQuery*> FQueries;
    std::unique_ptr<TSqliteCache> FCache;
};

// The provider name the settings use for a dialect ("SQLite", "SQL Server", ...).
// The Polish message for a SQLite database that cannot be opened: what went
// wrong and what to do for the usual causes (missing folder, no rights, not a
// database, locked), then the driver's own text after a separator.
QString SqliteOpenErrorText(const QString& path, int sqliteCode, const QString& driverText);
QString DialectProviderName(TDbDialect dialect);

} // namespace vendaro
