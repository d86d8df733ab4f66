#pragma once
// The tables of the fixed-asset register (migration module "SrodkiTrwale"):
// cards, their changes, the monthly depreciation records, the depreciation
// of the previous program, and the balance-sheet plan and construction tables
// that the later stores of the register fill.
#include <QString>
#include <QStringList>

namespace vendaro {

class TDbConnection;
class TDbMigrator;

inline const QString kFixedAssetMigrationModule = QStringLiteral("SrodkiTrwale");

int FixedAssetSchemaVersionCount();
QString FixedAssetSchemaStepDescription(int version);
// The statements of one step for the connection's database, in the order they run.
QStringList FixedAssetSchemaStatements(const TDbConnection& connection, int version);

// Registers the steps on the program's migrator, the module deferred: it runs
// on first use (TFixedAssetRepository::CreateSchema), not at start. Safe to
// call more than once.
void RegisterFixedAssetMigrations();
// The steps up to `lastVersion` (all with 0) on the given migrator (tests).
void RegisterFixedAssetMigrations(TDbMigrator& migrator, int lastVersion = 0);

} // namespace vendaro
