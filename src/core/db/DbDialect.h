#pragma once
#include "platform/db/DbConnection.h"

#include <QString>
#include <QStringList>

namespace vendaro {

class TDbMigrator;

// Which kind of database a connection reaches, and the column type texts with
// which every module builds its tables.
bool IsSqlServerConnection(const TDbConnection& connection);
bool IsSqlCompactConnection(const TDbConnection& connection);
bool IsSQLiteConnection(const TDbConnection& connection);
QString ConnectionProviderName(const TDbConnection& connection);

QString SqlVarcharType(const TDbConnection& connection, int length);
QString SqlLongTextType(const TDbConnection& connection);
QString SqlDateTimeType(const TDbConnection& connection);
QString SqlSmallIntType(const TDbConnection& connection);
QString SqlIntegerType(const TDbConnection& connection);
QString SqlIdentityPrimaryKey(const TDbConnection& connection, bool bigInt = false);

// Whether a table or view exists. Existing tables are remembered per connection;
// a missing one is asked for anew every time, so a table made later is found.
bool TableExists(TDbConnection& connection, const QString& tableName);
// The same for a connection that may be missing: raises EArgumentNilError then.
bool TableExists(TDbConnection* connection, const QString& tableName);

// Upper case, without quotes and brackets, without a schema prefix.
QString NormalizeTableName(const QString& name);

// A migration step is running on the connection: the cache is emptied and not
// trusted until the step ends.
void BeginSchemaChange(TDbConnection& connection);
void EndSchemaChange(TDbConnection& connection);

// The migrator's record of modules known to be up to date on a connection.
bool IsModuleConfirmed(TDbConnection& connection, const QString& key);
void ConfirmModules(TDbConnection& connection, const QStringList& keys);
void ForgetMigratorModules(const TDbMigrator* migrator);

// Empties the cache of one connection (a schema change made outside the program).
void ForgetTableCache(TDbConnection& connection);

} // namespace vendaro
