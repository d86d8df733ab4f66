#pragma once
// The tables of the opening data, migration module "DanePoczatkowe": step 1 the
// opening data row and the turnovers of earlier years, step 2 the KPiR state
// of the transition year with its lump-sum rates.
#include <QString>
#include <QStringList>

namespace vendaro {

class TDbConnection;
class TDbMigrator;

inline const QString kOpeningBalanceMigrationModule = QStringLiteral("DanePoczatkowe");

// "SQL Server" and "SQLite", without regard to case.
bool IsOpeningBalanceProvider(const QString& provider);
// The statements of a step (1 or 2) on the connection's dialect, in the order they run.
QStringList OpeningBalanceSchemaStatements(const TDbConnection& connection, int step);

// Registers "DanePoczatkowe" (after the companies its tables refer to) on the
// global migrator, once; safe from any thread.
void RegisterOpeningBalanceMigrations();
void RegisterOpeningBalanceMigrations(TDbMigrator& migrator);

// The companies' tables, then "DanePoczatkowe"; a failure raises
// EOpeningBalanceError with its text.
void EnsureOpeningBalanceTables(TDbConnection& connection);

} // namespace vendaro
