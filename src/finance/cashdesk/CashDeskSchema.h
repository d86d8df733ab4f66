#pragma once
// The tables of the cash desk, migration module "KasaGotowkowa": desks, KP and
// KW documents, their invoice settlements, cash reports and number counters.
#include <QString>
#include <QStringList>

namespace vendaro {

class TDbConnection;
class TDbMigrator;

inline const QString kCashDeskMigrationModule = QStringLiteral("KasaGotowkowa");

// The statements of step 1 on the connection's dialect, in the order they run.
QStringList CashDeskSchemaStatements(const TDbConnection& connection);
// Step 1: every table, constraint and index of the cash desk.
void CreateCashDeskTablesV1(TDbConnection& connection);

// Registers "KasaGotowkowa" (after the modules its tables refer to) on the
// global migrator, once; safe from any thread.
void RegisterCashDeskMigrations();
void RegisterCashDeskMigrations(TDbMigrator& migrator);

// What the cash desk needs, in this order: the invoice tables, then "Pojazdy",
// "Zakupy" and "KasaGotowkowa"; a failure raises ECashDeskError with its text.
void EnsureCashDeskTables(TDbConnection& connection);

} // namespace vendaro
