#pragma once
// The migration module "WyciagiBankowe": imported statements, their operations
// and the operations' document and surplus links.
#include <QString>
#include <QStringList>

namespace vendaro {

class TDbConnection;

inline const QString kBankStatementMigrationModule = QStringLiteral("WyciagiBankowe");

int BankStatementSchemaVersionCount();
QString BankStatementStepDescription(int version);
// The statements of one step in the connection's dialect, run one by one.
QStringList BankStatementSchemaStatements(const TDbConnection& connection, int version);
// Registers the steps with the global migrator (once; the company tables first).
void RegisterBankStatementMigrations();

} // namespace vendaro
