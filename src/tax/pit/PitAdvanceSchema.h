#pragma once
// The table of the owners' PIT advances, migration module "ZaliczkiPIT":
// step 1 the table "zaliczka_pit", one row per owner, year and period.
#include <QString>
#include <QStringList>

namespace vendaro {

class TDbConnection;
class TDbMigrator;

inline const QString kPitAdvanceMigrationModule = QStringLiteral("ZaliczkiPIT");

// The CREATE TABLE of step 1 on the connection's dialect.
QString PitAdvanceTableSql(const TDbConnection& connection);

// Registers "ZaliczkiPIT" on the global migrator, once; safe from any thread.
void RegisterPitAdvanceMigrations();
void RegisterPitAdvanceMigrations(TDbMigrator& migrator);

} // namespace vendaro
