#pragma once
// The tables of purchase invoices: migration module "Zakupy" (header, amounts
// per rate, payments, the received FA(3) file, lines, line parts, attachments)
// and "ZakupyKsiegi" (the books account of a line, for full accounting).
#include <QString>
#include <QStringList>

namespace vendaro {

class TDbConnection;
class TDbMigrator;

inline const QString kPurchasesMigrationModule = QStringLiteral("Zakupy");
inline const QString kPurchaseBooksMigrationModule = QStringLiteral("ZakupyKsiegi");

// "SQL Server" and "SQLite", letter case ignored.
bool IsPurchaseProviderSupported(const QString& providerName);

// The statements of one step of "Zakupy" (1..11) on the connection's dialect;
// step 11 on SQLite rebuilds the line-part table. Exposed for tests of the texts.
QStringList PurchaseSchemaStatements(const TDbConnection& connection, int version);
int PurchaseSchemaVersionCount();
// The one step of "ZakupyKsiegi".
QStringList PurchaseBooksSchemaStatements(const TDbConnection& connection);

// Registers, once, the modules the purchase tables refer to ("Firmy",
// "Kontrahenci", "Pojazdy") and then "Zakupy" and "ZakupyKsiegi", on the
// global migrator. Safe to call more than once and from any thread.
void RegisterPurchaseMigrations();
// The steps of "Zakupy" up to `lastVersion` (0: all, and then "ZakupyKsiegi"
// too) on a migrator of the caller's.
void RegisterPurchaseMigrations(TDbMigrator& migrator, int lastVersion = 0);

// Runs "Firmy", "Kontrahenci", "Pojazdy", "Zakupy" and "ZakupyKsiegi" in this
// order; the first failure raises EPurchaseError with the migrator's text.
void EnsurePurchaseTables(TDbConnection& connection);

// The five tables a reader of purchases needs (the step-10 tables are not asked).
bool PurchaseTablesExist(TDbConnection& connection);

} // namespace vendaro
