#pragma once
#include "core/db/DbConnectionConfig.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace vendaro {

struct TDbServerInfo {
    QString ComputerName;
    QString ServiceAccount;
    int EngineEdition = 0;
    QString Edition;
    QString ProductVersion;
};

struct TDbBackupInfo {
    QString FileName;
    QString DatabaseName;
    QDateTime FinishedAt;
    qint64 SizeBytes = 0;
    QString Description;
};

struct TDbRestoreResult {
    bool Success = false;
    QString SafetyBackupFile;
    QString Message;
};

using TDbMaintenanceProgress = std::function<void(const QString&)>;

// Rows a statement on the server returned, with their column names.
struct TDbServerRows {
    QStringList Columns;
    std::vector<QVariantList> Rows;
    QVariant Value(size_t row, const QString& column) const;
};

// Statements on the server's master database for one operation. The program
// opens a real connection; tests put in a session that records what it is sent.
class IDbServerSession {
public:
    using TParams = QList<QPair<QString, QString>>; // name and text value
    virtual ~IDbServerSession() = default;
    virtual void Exec(const QString& sql, const TParams& params = {}) = 0;
    virtual TDbServerRows Query(const QString& sql, const TParams& params = {}) = 0;
};
using TDbServerSessionFactory = std::function<std::unique_ptr<IDbServerSession>(const TDbConnectionParams&)>;

// Administration of SQL Server on a connection of its own to master. Nothing
// raises: every operation reports by its result and a Polish message.
class TDbMaintenance {
public:
    static bool DatabaseExists(const TDbConnectionParams& params, const QString& name, bool& exists, QString& error);
    static bool CreateDatabase(const TDbConnectionParams& params, const QString& name, QString& error);
    static bool DefaultBackupDirectory(const TDbConnectionParams& params, QString& directory, QString& error);
    static bool ReadServerInfo(const TDbConnectionParams& params, TDbServerInfo& info, QString& error);
    static bool Backup(const TDbConnectionParams& params, const QString& fileName, QString& error, bool compress);
    static bool GetBackupHistory(const TDbConnectionParams& params, QList<TDbBackupInfo>& history, QString& error);
    // Folders are as the server sees them; network paths are refused.
    static bool ListBackupFiles(const TDbConnectionParams& params, const QString& directory, QStringList& files,
                                QString& error);
    // Deletes a ".bak" file, and only one that lies in `backupDirectory`.
    static bool DeleteBackupFile(const TDbConnectionParams& params, const QString& backupDirectory,
                                 const QString& fileName, QString& error);
    static TDbRestoreResult Restore(const TDbConnectionParams& params, const QString& fileName,
                                    const QString& safetyDirectory, const TDbMaintenanceProgress& progress = {});

    static QString BackupFileName(const QString& directory, const QString& databaseName, const QDateTime& at,
                                  const QString& suffix = {});
    // Tests: replace how the operations reach the server; empty restores the real one.
    static void SetSessionFactory(TDbServerSessionFactory factory);
};

bool IsSqlServerProvider(const QString& provider);
bool ValidateDatabaseName(const QString& name, QString& reason);
QString DefaultDatabaseName(const QString& programFile = {});
bool IsLocalComputerName(const QString& name);
QString QuoteSqlName(const QString& name);
void AppendBackupInfo(QList<TDbBackupInfo>& list, const TDbBackupInfo& info);

} // namespace vendaro
