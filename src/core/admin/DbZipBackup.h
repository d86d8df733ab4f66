#pragma once
#include "core/db/DbConnectionConfig.h"
#include "core/db/DbMaintenance.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

// Backups of a SQL Server database as verified ZIP archives in a folder that
// the program itself writes (a folder of this computer or a network file
// system mounted here). The server writes its backup file into the program's
// work folder, the program packs it, checks the archive and deletes the
// server's file; a restore goes the other way. This needs SQL Server on this
// computer: every operation refuses a server elsewhere.
//
// The operations have no state, never raise and may run on worker threads.
class TDbZipBackup {
public:
    static bool Backup(const TDbConnectionParams& params, const QString& archive, QString& error);
    // `backupFile` is a ".zip" archive or a ".bak" file; the safety backup that
    // the server takes first is packed into `backupDirectory` (blank: the
    // default folder).
    static TDbRestoreResult Restore(const TDbConnectionParams& params, const QString& backupFile,
                                    const QString& backupDirectory, const TDbMaintenanceProgress& progress = {});
    // The archives of the folder and the server's own history, newest first.
    // True when the server's history was read; the archives are listed also
    // when it was not.
    static bool GetBackupHistory(const TDbConnectionParams& params, const QString& folder,
                                 QList<TDbBackupInfo>& history, QString& error);

    // "<folder>/<database>_yyyymmdd_hhnnss[_suffix].zip". The database name is
    // kept whole (a name with a dot included); characters that cannot stand in
    // a file name become "_".
    static QString BackupFileName(const QString& folder, const QString& databaseName, const QDateTime& at,
                                  const QString& suffix = {});
    // The base of the archive names of a database (see BackupFileName).
    static QString ArchiveBaseName(const QString& databaseName);

    // The program's data folder joined with "Kopie"; empty while the data
    // folder is not set.
    static QString DefaultDirectory();
    // The default folder joined with "Robocze": the server writes and reads
    // its backup files here.
    static QString WorkDirectory();
    // Trimmed, without a trailing separator (a root keeps it); blank gives the
    // default folder.
    static QString NormalizeDirectory(const QString& folder);

    // The program's data folder (set at start by the session).
    static void SetProgramDataFolder(const QString& folder);
    static QString ProgramDataFolder();
};

// A path on a network share ("\\server\share", "//server/share") or on a
// network file system mounted on this computer (NFS, SMB/CIFS, SSHFS, ...).
bool IsNetworkPath(const QString& path);
// True when SQL Server runs on this computer; otherwise false with the
// reason, beginning with `caption`.
bool CheckLocalServer(const TDbConnectionParams& params, const QString& caption, TDbServerInfo& info, QString& error);
// Creates the backup folder and the work folder and lets the server's service
// account write into the work folder; raises EDbBackupError.
void PrepareBackupDirectories(const QString& folder, const QString& serviceAccount);
// Creates the folder and grants the account (when given) modify rights;
// raises EDbBackupError only when the folder cannot be created.
void EnsureDirectoryAccess(const QString& folder, const QString& account);
// Gives a local user read, write and search rights on the folder and on what
// is created in it, through the folder's POSIX access list (the owner of the
// folder keeps his rights on files the user creates there). A Windows account
// "DOMAIN\name" is looked up by its name. Raises EDbBackupError.
void GrantModifyAccess(const QString& folder, const QString& trustee);
// Packs the file into a new archive under its own name and verifies it;
// raises EDbBackupError and leaves no archive when anything fails.
void ZipAndVerify(const QString& file, const QString& archive);
// Raises EDbBackupError when the entry is missing, of another size or damaged.
void VerifyZipEntry(const QString& archive, const QString& entryName, qint64 expectedSize);
// The first ".bak" entry (or the only entry) into `target`; false with the
// message for the user. A damaged entry raises EDbBackupError.
bool ExtractBakFromZip(const QString& archive, const QString& target, QString& error);
// Copies the file onto the target and checks the size; raises EDbBackupError.
void CopyFileChecked(const QString& source, const QString& target);
// Deletes a server backup file of the work folder; by the server when this
// program cannot.
void DeleteBackupCopy(const TDbConnectionParams& params, const QString& file);
// The two texts name one folder.
bool SameDirectory(const QString& a, const QString& b);

} // namespace vendaro
