#pragma once
#include "core/db/DbConnectionConfig.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace vendaro {

// The database object: one connection of the session, the kinds of database
// the program knows, helpers for queries and transactions, and the Polish
// collations of SQLite.
class TdmDatabase {
public:
    TdmDatabase();
    ~TdmDatabase();
    TdmDatabase(const TdmDatabase&) = delete;
    TdmDatabase& operator=(const TdmDatabase&) = delete;

    // Kinds of database.
    static QStringList GetProviderNames();
    static QStringList GetProgramProviderNames();
    static QStringList GetAllProviderNames();
    static bool IsProviderAvailable(const QString& provider);
    static bool IsSqlCompactAvailable();
    static bool IsFileProvider(const QString& provider);
    static bool SupportsServerList(const QString& provider);
    static bool GetServerList(const QString& provider, QStringList& list, QString& error);
    static bool SupportsDatabaseList(const QString& provider);
    static bool GetDatabaseList(const TDbConnectionParams& params, QStringList& list, QString& error);
    static bool SupportsWindowsAuthentication(const QString& provider);
    static bool SupportsUnicodeOption(const QString& provider);
    static bool IsSqlCompactProvider(const QString& provider);
    static QString UniProviderName(const QString& provider);
    static QString BuildSpecificOptions(const TDbConnectionParams& params);

    // Polish text helpers and the SQLite collations built on them.
    static QString RemovePolishAccents(const QString& text);
    static int ComparePolish(QStringView text1, QStringView text2, bool ignoreCase, bool ignoreAccents);
    static void RegisterSQLitePolishCollations(TDbConnection& connection);
    static void RegisterSQLitePolishFunctions(TDbConnection& connection);
    // Makes every SQLite connection the program opens get the collations and
    // functions (once per process).
    static void InstallSQLiteHooks();
    static QVariant NormalizeParamValue(const QVariant& value);

    // A separate connection for a worker thread; the caller owns it.
    static std::unique_ptr<TDbConnection> NewConnection(const TDbConnectionParams& params);

    // Instance: the session's connection. Connect never raises for connection
    // problems: false, and LastError says why.
    bool Connect(const TDbConnectionParams& params);
    bool ConnectByString(const QString& connectString);
    void Disconnect();
    bool IsConnected() const;
    const QString& LastError() const { return FLastError; }
    TDbConnection& UniConnection() { return *FConnection; }

    void StartTransaction();
    void Commit();   // nothing when no transaction is open
    void Rollback(); // nothing when no transaction is open
    bool InTransaction() const;

    std::unique_ptr<TDbQuery> NewQuery(const QString& sql);
    std::unique_ptr<TDbQuery> OpenQuery(const QString& sql, const QStringList& names = {},
                                        const QVariantList& values = {});
    int ExecSQL(const QString& sql, const QStringList& names = {}, const QVariantList& values = {});
    QVariant GetValue(const QString& sql, const QStringList& names = {}, const QVariantList& values = {});

    // How a saved connection opens on this platform's data-access layer.
    static TDbOpenParams OpenParamsOf(const TDbConnectionParams& params);

private:
    void Bind(TDbQuery& query, const QStringList& names, const QVariantList& values);

    std::unique_ptr<TDbConnection> FConnection;
    QString FLastError;
};

// The kinds "SQL Server Compact" etc. as one place spells them.
inline const QString kProviderSqlServer = QStringLiteral("SQL Server");
inline const QString kProviderSqlCompact = QStringLiteral("SQL Server Compact");
inline const QString kProviderSQLite = QStringLiteral("SQLite");

} // namespace vendaro
