/*
 * Answers two kinds of question about a connection: which SQL type names its kind of database
 * takes, and which tables exist on it. The type functions choose by provider name; the table
 * functions share one process-wide map of caches, keyed by connection and guarded by one lock.
 * TableExists fills a cache, connection events and schema changes empty it, and a generation
 * number stops a slow query from storing a result that has gone stale. BeginSchemaChange and
 * EndSchemaChange must be paired, because between them cached tables and module confirmations are
 * not used.
 */
#include "core/db/DbDialect.h"
#include "base/Format.h"
#include "platform/db/DbQuery.h"

#include <QSet>
#include <map>
#include <memory>
#include <mutex>

namespace vendaro {

namespace {

bool SameText(const QString& a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool IsProvider(const TDbConnection& c, QStringView name) { return SameText(c.ProviderName(), name); }

bool IsOracle(const TDbConnection& c) { return IsProvider(c, u"Oracle"); }

// The tables known to exist on one connection, and the migrator's confirmations.
class TDbTableCache {
public:
    // Names in the form NormalizeTableName gives. A name missing here is no proof that the table
    // is missing.
    QSet<QString> Tables;
    QSet<QString> Modules;
    bool Loaded = false;
    // Grows with each Forget. TableExists notes it before a query and stores the result only if it
    // is still the same afterwards.
    int Generation = 0;
    // Nesting depth of schema changes. Forget leaves it alone, so an event during a change does
    // not end the change.
    int Changing = 0;
    int ListenerId = 0;

    void Forget()
    {
        Loaded = false;
        Tables.clear();
        Modules.clear();
        ++Generation;
    }
};

// The key is an address, so an entry has to go before a new connection can take the same address;
// the Destroyed event sees to that.
struct TCacheMap {
    std::mutex Lock;
    std::map<const TDbConnection*, std::unique_ptr<TDbTableCache>> Caches;
};

TCacheMap& Map()
{
    static TCacheMap map;
    return map;
}

// Under the lock: the cache of the connection, created and hooked to the
// connection's events when missing.
TDbTableCache& CacheOf(TDbConnection& connection)
{
    auto& caches = Map().Caches;
    auto it = caches.find(&connection);
    if (it != caches.end())
        return *it->second;
    auto cache = std::make_unique<TDbTableCache>();
    TDbTableCache& ref = *cache;
    caches.emplace(&connection, std::move(cache));
    // The listener takes the lock itself and the mutex is not recursive, so nothing that raises a
    // connection event may run while the lock is held.
    ref.ListenerId = connection.Subscribe([](TDbConnection& c, TDbEvent event) {
        std::lock_guard guard(Map().Lock);
        auto found = Map().Caches.find(&c);
        if (found == Map().Caches.end())
            return;
        if (event == TDbEvent::Destroyed) {
            Map().Caches.erase(found);
            return;
        }
        if (event == TDbEvent::Opened || event == TDbEvent::Closed || event == TDbEvent::SchemaChanged)
            found->second->Forget();
    });
    return ref;
}

// Call it under the lock. Unlike CacheOf it creates nothing, so callers must expect null.
TDbTableCache* FindCache(const TDbConnection& connection)
{
    auto it = Map().Caches.find(&connection);
    return it == Map().Caches.end() ? nullptr : it->second.get();
}

// Expects a name already in upper case, because the query compares it with UPPER of the stored
// one.
bool AskDatabase(TDbConnection& connection, const QString& normalized)
{
    QString sql;
    if (IsProvider(connection, u"SQL Server"))
        sql = QStringLiteral("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE UPPER(TABLE_NAME) = :nazwa");
    else
        sql = QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('table', 'view') AND UPPER(name) = :nazwa");
    TDbQuery q(connection, sql);
    q.ParamByName(u"nazwa").SetAsString(normalized);
    q.Open();
    return !q.Eof() && q.Field(0).AsLargeInt() > 0;
}

QSet<QString> ReadAllTables(TDbConnection& connection)
{
    QString sql;
    if (IsProvider(connection, u"SQL Server"))
        sql = QStringLiteral("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES");
    else
        sql = QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')");
    QSet<QString> names;
    TDbQuery q(connection, sql);
    for (q.Open(); !q.Eof(); q.Next())
        names.insert(NormalizeTableName(q.Field(0).AsString()));
    return names;
}

} // namespace

// A Compact connection carries the provider name "SQL Server" and differs only by an option. The
// longer option name wins; plain Provider is read only when the first is empty.
bool IsSqlCompactConnection(const TDbConnection& c)
{
    if (!IsProvider(c, u"SQL Server"))
        return false;
    QString option = c.SpecificOption(u"SQL Server.Provider");
    if (option.isEmpty())
        option = c.SpecificOption(u"Provider");
    return SameText(option.trimmed(), u"prCompact");
}

bool IsSqlServerConnection(const TDbConnection& c) { return IsProvider(c, u"SQL Server") && !IsSqlCompactConnection(c); }

bool IsSQLiteConnection(const TDbConnection& c) { return IsProvider(c, u"SQLite"); }

QString ConnectionProviderName(const TDbConnection& c)
{
    return IsSqlCompactConnection(c) ? QStringLiteral("SQL Server Compact") : c.ProviderName();
}

QString SqlVarcharType(const TDbConnection& c, int length)
{
    if (IsProvider(c, u"SQL Server"))
        return Format("NVARCHAR(%d)", length);
    if (IsOracle(c))
        return Format("NVARCHAR2(%d)", length);
    return Format("VARCHAR(%d)", length);
}

// Compact must be tested before SQL Server, whose provider name it shares; otherwise it would get
// NVARCHAR(MAX).
QString SqlLongTextType(const TDbConnection& c)
{
    if (IsSqlCompactConnection(c))
        return QStringLiteral("NTEXT");
    if (IsProvider(c, u"SQL Server"))
        return QStringLiteral("NVARCHAR(MAX)");
    if (IsOracle(c))
        return QStringLiteral("NCLOB");
    if (IsProvider(c, u"InterBase"))
        return QStringLiteral("BLOB SUB_TYPE TEXT");
    return QStringLiteral("TEXT");
}

QString SqlDateTimeType(const TDbConnection& c)
{
    if (IsSqlCompactConnection(c))
        return QStringLiteral("DATETIME");
    if (IsProvider(c, u"SQL Server"))
        return QStringLiteral("DATETIME2");
    if (IsProvider(c, u"MySQL"))
        return QStringLiteral("DATETIME");
    return QStringLiteral("TIMESTAMP");
}

QString SqlSmallIntType(const TDbConnection& c)
{
    return IsOracle(c) ? QStringLiteral("NUMBER(5)") : QStringLiteral("SMALLINT");
}

QString SqlIntegerType(const TDbConnection& c)
{
    return IsOracle(c) ? QStringLiteral("NUMBER(10)") : QStringLiteral("INTEGER");
}

// bigInt has no effect on SQLite: AUTOINCREMENT works only with INTEGER PRIMARY KEY, which holds
// 64-bit values anyway.
QString SqlIdentityPrimaryKey(const TDbConnection& c, bool bigInt)
{
    if (IsSQLiteConnection(c))
        return QStringLiteral("INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    if (IsProvider(c, u"SQL Server"))
        return (bigInt ? QStringLiteral("BIGINT") : QStringLiteral("INT")) + QStringLiteral(" IDENTITY(1,1) NOT NULL PRIMARY KEY");
    if (IsProvider(c, u"PostgreSQL"))
        return (bigInt ? QStringLiteral("BIGSERIAL") : QStringLiteral("SERIAL")) + QStringLiteral(" NOT NULL PRIMARY KEY");
    if (IsProvider(c, u"MySQL"))
        return (bigInt ? QStringLiteral("BIGINT") : QStringLiteral("INT")) + QStringLiteral(" NOT NULL AUTO_INCREMENT PRIMARY KEY");
    const QString suffix = QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY NOT NULL PRIMARY KEY");
    if (IsOracle(c))
        return (bigInt ? QStringLiteral("NUMBER(19)") : QStringLiteral("NUMBER(10)")) + suffix;
    return (bigInt ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER")) + suffix;
}

// Quoting characters go before the last dot is sought, so [dbo].[Towary] becomes dbo.Towary and
// then TOWARY.
QString NormalizeTableName(const QString& name)
{
    QString s = name;
    s.remove(u'"').remove(u'[').remove(u']').remove(u'`');
    const qsizetype dot = s.lastIndexOf(u'.');
    if (dot >= 0)
        s = s.mid(dot + 1);
    return s.trimmed().toUpper();
}

// The first call reads the whole list. Later a known name is answered from the cache, while an
// unknown one is asked for each time, so a table created elsewhere is still found. The queries run
// outside the lock, because an event raised meanwhile reaches the listener, which takes it.
bool TableExists(TDbConnection& connection, const QString& tableName)
{
    const QString name = NormalizeTableName(tableName);
    bool loaded;
    bool changing;
    int generation;
    {
        std::lock_guard guard(Map().Lock);
        TDbTableCache& cache = CacheOf(connection);
        if (cache.Loaded && cache.Changing == 0 && cache.Tables.contains(name))
            return true;
        loaded = cache.Loaded;
        changing = cache.Changing > 0;
        generation = cache.Generation;
    }
    // While the schema is changing, each call asks the database and stores nothing.
    if (changing)
        return AskDatabase(connection, name);
    if (loaded) {
        const bool exists = AskDatabase(connection, name);
        if (exists) {
            std::lock_guard guard(Map().Lock);
            TDbTableCache* cache = FindCache(connection);
            // The cache may have been emptied or erased while the query ran; the answer is then
            // returned but not stored.
            if (cache && cache->Loaded && cache->Generation == generation)
                cache->Tables.insert(name);
        }
        return exists;
    }
    QSet<QString> all = ReadAllTables(connection);
    const bool exists = all.contains(name);
    std::lock_guard guard(Map().Lock);
    TDbTableCache* cache = FindCache(connection);
    // If the generation has moved on, the list just read is dropped and only this call uses it.
    if (cache && cache->Generation == generation) {
        cache->Tables = std::move(all);
        cache->Loaded = true;
    }
    return exists;
}

bool TableExists(TDbConnection* connection, const QString& tableName)
{
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Sprawdzenie tabeli wymaga połączenia z bazą danych."));
    return TableExists(*connection, tableName);
}

// Calls may nest. Forget also moves the generation on, so a query begun before this point cannot
// store its result.
void BeginSchemaChange(TDbConnection& connection)
{
    std::lock_guard guard(Map().Lock);
    TDbTableCache& cache = CacheOf(connection);
    ++cache.Changing;
    cache.Forget();
}

// Empties the cache at each level, so confirmations made inside a change are lost; ConfirmModules
// has to follow the outermost end for them to last.
void EndSchemaChange(TDbConnection& connection)
{
    std::lock_guard guard(Map().Lock);
    if (TDbTableCache* cache = FindCache(connection)) {
        if (cache->Changing > 0)
            --cache->Changing;
        cache->Forget();
    }
}

// Answers false during a schema change and for a connection without a cache, so false means only
// "not known".
bool IsModuleConfirmed(TDbConnection& connection, const QString& key)
{
    std::lock_guard guard(Map().Lock);
    const TDbTableCache* cache = FindCache(connection);
    return cache && cache->Changing == 0 && cache->Modules.contains(key.toUpper());
}

void ConfirmModules(TDbConnection& connection, const QStringList& keys)
{
    std::lock_guard guard(Map().Lock);
    TDbTableCache& cache = CacheOf(connection);
    for (const QString& key : keys)
        cache.Modules.insert(key.toUpper());
}

// Removes the keys that begin with the migrator's address and a bar, so a later migrator at the
// same address does not inherit them. The bar keeps an address from matching the start of a longer
// one. The pointer is printed, not followed.
void ForgetMigratorModules(const TDbMigrator* migrator)
{
    const QString prefix = Format("%p|", static_cast<const void*>(migrator)).toUpper();
    std::lock_guard guard(Map().Lock);
    for (auto& [connection, cache] : Map().Caches) {
        Q_UNUSED(connection);
        for (auto it = cache->Modules.begin(); it != cache->Modules.end();) {
            if (it->startsWith(prefix))
                it = cache->Modules.erase(it);
            else
                ++it;
        }
    }
}

void ForgetTableCache(TDbConnection& connection)
{
    std::lock_guard guard(Map().Lock);
    if (TDbTableCache* cache = FindCache(connection))
        cache->Forget();
}

} // namespace vendaro
