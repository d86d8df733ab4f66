#pragma once
#include <QString>

namespace vendaro {

// The SQL Server Compact 4.0 runtime. It is a Windows library; this program
// runs where it does not exist, so the kind "SQL Server Compact" is never
// available and every operation that needs the runtime says so plainly.
// No operation raises.

// Always false here: no private copy and no machine-wide installation can exist.
bool IsSqlCompactAvailable();
// Always false, with the reason in `error`.
bool ActivateSqlCompact(QString& error);
// Checks the file name as the runtime would, then fails with the reason.
bool CreateSqlCompactDatabase(const QString& fileName, QString& error, int localeId = 1045);
// The option lines ("Name=Value", one a line) select the Compact provider:
// "SQL Server.Provider" or else "Provider" is "prCompact" (case ignored).
bool IsSqlCompactOptions(const QString& options);

} // namespace vendaro
