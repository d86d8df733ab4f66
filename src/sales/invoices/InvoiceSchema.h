#pragma once
// The database schema of sales invoices: the thirteen steps of migration module
// "Faktury" and the routine that brings the invoice tables up to date.
#include "base/Exceptions.h"

#include <QString>
#include <QStringList>

namespace vendaro {

class TDbConnection;
class TDbMigrator;

VENDARO_EXCEPTION(EInvoiceSchemaError, Exception);

inline const QString kInvoicesMigrationModule = QStringLiteral("Faktury");

// The 22 invoice tables (no pro forma, recurring, series-product or working tables).
QStringList InvoiceTableNames();
// The child tables that hang on faktura.id_faktura, each with a working copy.
const QStringList& InvoiceChildTables();
bool IsInvoiceProviderSupported(const QString& providerName);

// The statements of one step for the connection's database kind (not step 12 on
// SQLite, which is a procedure). Exposed for tests of the SQL texts.
QStringList InvoiceSchemaStatements(const TDbConnection& connection, int version);
int InvoiceSchemaVersionCount();

// Registers the steps up to `lastVersion` (0: all) with a migrator; the global
// one is filled once, with the modules the invoice tables refer to.
void RegisterInvoiceMigrations(TDbMigrator& migrator, int lastVersion = 0);
void RegisterInvoiceMigrations();

// Runs "Firmy", "Kontrahenci", "DokumentyRobocze" and "Faktury" on the connection.
void EnsureInvoiceTables(TDbConnection* connection);
void EnsureInvoiceTables(TDbConnection& connection);
bool InvoiceTablesExist(TDbConnection& connection);

} // namespace vendaro
