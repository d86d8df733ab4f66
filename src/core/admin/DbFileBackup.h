#pragma once
#include "core/db/DbConnectionConfig.h"
#include "core/db/DbMaintenance.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

namespace vendaro {

class TDbConnection;

// Backups of a database kept in a SQLite file: ZIP archives holding one
// consistent image of the database, named "<base>_yyyymmdd_hhnnss[_suffix].zip"
// in a backup folder (by default "Kopie" beside the database file), so that
// the folder itself is the backup history.
//
// The operations have no state and never use the program's main connection:
// each opens its own connection to the file, so they may run on a worker
// thread. Backup and Restore never raise; they report by result and a Polish
// message.
class TDbFileBackup {
public:
    // Writes a verified archive of the database `params.Database` into
    // `archive`. A backup may run while other connections use the database.
    static bool Backup(const TDbConnectionParams& params, const QString& archive, QString& error);

    // Replaces the database file `params.Database` by the database of
    // `backupFile` (an archive or a plain database file). Refused while any
    // program instance holds the database's lock (TDbFileLock); the caller
    // releases its own connections and lock first. The current file is kept in
    // a safety archive in `backupDirectory` (blank: the default folder).
    static TDbRestoreResult Restore(const TDbConnectionParams& params, const QString& backupFile,
                                    const QString& backupDirectory, const TDbMaintenanceProgress& progress = {});

    // The archives of the database in the folder, newest first. Raises
    // EDbBackupError when the folder exists but cannot be read.
    static QList<TDbBackupInfo> GetBackupHistory(const QString& folder, const QString& databaseFile);
    // The time of the newest archive; an invalid (null) time when there is none.
    static QDateTime NewestArchiveTime(const QString& folder, const QString& databaseFile);

    static QString BackupFileName(const QString& folder, const QString& databaseFile, const QDateTime& at,
                                  const QString& suffix = {});
    static QString DefaultBackupDirectory(const QString& databaseFile);
    static QString ResolveBackupDirectory(const QString& folder, const QString& databaseFile);
    static bool TryParseBackupTime(const QString& file, const QString& databaseFile, QDateTime& at);

    // The same rules on a base name (the database file's name without folder
    // and extension); the ZIP backups of SQL Server name their archives after
    // the database name and use these.
    static QString BaseName(const QString& databaseFile);
    static QString BackupFileNameOfBase(const QString& folder, const QString& baseName, const QDateTime& at,
                                        const QString& suffix = {});
    static bool TryParseBackupTimeOfBase(const QString& file, const QString& baseName, QDateTime& at);
    static QList<TDbBackupInfo> GetBackupHistoryOfBase(const QString& folder, const QString& baseName);
};

// "SQLite", letter case ignored.
bool IsSqliteProvider(const QString& provider);
// The file exists and begins with the 16 bytes "SQLite format 3\0".
bool IsSqliteFile(const QString& path);
// Some program instance holds the database's lock (TDbFileLock), so the file
// may not be replaced now.
bool IsFileInUse(const QString& databaseFile);
// A new connection to an existing database file, with the program's Polish
// collations and functions; raises when the file is missing or cannot be opened.
std::unique_ptr<TDbConnection> OpenSqliteFile(const TDbConnectionParams& params, const QString& file);
// Empty when the database passes SQLite's quick check, otherwise the problems
// found ("; " between them); a database too damaged to be checked at all gives
// the error that stopped the check.
QString SqliteQuickCheck(TDbConnection& connection);

} // namespace vendaro
