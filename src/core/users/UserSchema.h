#pragma once
// Registration of the schema of user accounts with the program's migrator.
#include <QString>
#include <QStringList>

namespace vendaro {

class TDbConnection;
class TDbMigrator;

inline const QString UserMigrationModule = QStringLiteral("Uzytkownicy");

// Registers the steps of "Uzytkownicy" with the global migrator, once.
void RegisterUserMigrations();
// The same on another migrator, with the steps up to `lastVersion` (tests of an upgrade).
void RegisterUserMigrations(TDbMigrator& migrator, int lastVersion = 1000);

// The statements that widen the encrypted TOTP secret columns: two ALTERs on
// SQL Server, none on SQLite (which does not enforce a VARCHAR length).
QStringList WideTotpSecretStatements(const TDbConnection& connection);

} // namespace vendaro
