#pragma once
// The ledger's tables: migration module "Ksiega" (entries and their lump-sum
// rate amounts, months, stocktaking sheets and lines, the company's ledger
// settings, cost accruals).
#include "base/Money.h"

#include <QString>
#include <QStringList>

namespace vendaro {

class TDbConnection;
class TDbMigrator;

inline const QString kLedgerMigrationModule = QStringLiteral("Ksiega");

int LedgerSchemaVersionCount();
QString LedgerSchemaStepDescription(int version);
// The statements of one step (1..8) on the connection's dialect. Exposed for
// tests of the texts.
QStringList LedgerSchemaStatements(const TDbConnection& connection, int version);

// The value bound to a money column, DECIMAL(15,2): rounded to the grosz,
// halves away from zero, as SQL Server would store it, so that both databases
// hold the same amount.
Money LedgerColumnAmount(Money value);

// Registers, once, "Firmy" and then "Ksiega" on the global migrator. Safe to
// call more than once and from any thread.
void RegisterLedgerMigrations();
// The steps of "Ksiega" up to `lastVersion` (0: all) on a migrator of the caller's.
void RegisterLedgerMigrations(TDbMigrator& migrator, int lastVersion = 0);

// Runs "Firmy" and "Ksiega"; the first failure raises ELedgerError with the
// migrator's text.
void EnsureLedgerTables(TDbConnection& connection);

} // namespace vendaro
