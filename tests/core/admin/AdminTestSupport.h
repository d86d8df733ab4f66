#pragma once
// Helpers of the backup tests: a sample company database, archives made by
// hand, a second process that holds a database's lock, and a SQL Server that
// answers from a script and records what it is sent.
#include "core/db/DbMaintenance.h"
#include "platform/db/DbConnection.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>
#include <sys/types.h>
#include <utility>
#include <vector>

// Readable texts in the messages of failed expectations.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << "{ \"" << list.join(QStringLiteral("\", \"")).toStdString() << "\" }";
}

namespace vendaro::test {

// A database with a table of contractors (Polish names, an index on the
// Polish collation) and `rows` rows.
void MakeCompanyDatabase(const QString& path, int rows = 300);
// Every row of the contractors, for comparing two databases.
QStringList CompanyRows(const QString& path);
// "ok" when the database passes PRAGMA integrity_check.
QString IntegrityCheck(const QString& path);

// The entries of an archive: name and content, in archive order.
std::vector<std::pair<QString, QByteArray>> ReadArchive(const QString& archive);
// Writes an archive of the given entries; `store` keeps them uncompressed.
void WriteArchive(const QString& archive, const std::vector<std::pair<QString, QByteArray>>& entries,
                  bool store = false);
void WriteFile(const QString& path, const QByteArray& content);
QByteArray ReadFile(const QString& path);
// Flips one byte of a file at `offset` (from the end when negative).
void FlipByte(const QString& path, qint64 offset);
// Where `needle` first occurs in the file, -1 when nowhere.
qint64 FindInFile(const QString& path, const QByteArray& needle);

// A child process that holds the shared lock of a database file until the
// object is destroyed.
class TLockHoldingProcess {
public:
    explicit TLockHoldingProcess(const QString& databaseFile);
    ~TLockHoldingProcess();
    TLockHoldingProcess(const TLockHoldingProcess&) = delete;
    TLockHoldingProcess& operator=(const TLockHoldingProcess&) = delete;
    bool Holds() const { return FHolds; }
    void Stop();

private:
    pid_t FPid = -1;
    int FStop = -1;
    bool FHolds = false;
};

// SQL Server on a script. A BACKUP writes the file named by :plik (only an
// absolute POSIX path; what it holds is `BackupContent`), a RESTORE DATABASE
// reads it into `RestoredContent`, xp_delete_file deletes it.
struct TRecordingServer {
    struct TCall {
        QString Sql;
        IDbServerSession::TParams Params;
        QString Param(const QString& name) const;
    };
    QString ComputerName;       // empty: this computer
    QString ServiceAccount;
    QString DefaultBackupPath = QStringLiteral("/var/opt/mssql/backup");
    QByteArray BackupContent = QByteArray("TAPE") + QByteArray(70000, 'k');
    QByteArray RestoredContent;
    QString RestoredFrom;
    std::vector<TDbBackupInfo> History;
    QStringList FolderFiles;    // what xp_dirtree lists
    // Raises an error (as the server would) for a statement it returns text for.
    std::function<QString(const QString& sql)> Failure = [](const QString&) { return QString(); };
    std::vector<TCall> Calls;

    QStringList Statements() const;
    const TCall* Find(const QString& fragment) const;
    int Count(const QString& fragment) const;

    // Makes TDbMaintenance reach this server until Uninstall.
    void Install();
    static void Uninstall();
};

} // namespace vendaro::test
