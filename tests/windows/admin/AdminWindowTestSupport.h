#pragma once
// What the tests of the administration windows share: a fixture that keeps
// settings, the clock, dialogs and the program title in a known state, a wait
// for worker results with a time-out, a small company database, pictures of
// windows, and a SQL Server that answers from memory.
#include "core/db/DbConnectionConfig.h"
#include "core/db/DbMaintenance.h"
#include "support/windows/WindowTestSupport.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <ostream>

class QWidget;

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace vendaro {
inline void PrintTo(const TDbConnectionParams& p, std::ostream* out)
{
    *out << "{" << p.Name.toStdString() << " | " << p.Provider.toStdString() << " | " << p.Server.toStdString() << ":"
         << p.Port << " | " << p.Database.toStdString() << " | " << p.UserName.toStdString() << " | "
         << (p.Password.isEmpty() ? "" : "***") << " | " << QString(p.SpecificOptions).replace(u'\r', u'~').replace(u'\n', u'^').toStdString()
         << " | " << p.WindowsAuthentication << "}";
}
} // namespace vendaro

namespace vendaro::test::adminwin {

// Runs the event loop until `done` holds or `timeoutMs` has passed; true when it holds.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000);

// The program's data folder during the tests (a private temporary folder).
QString DataFolderForTests();

// A SQLite database with a table of contractors and `rows` rows.
void MakeCompanyDatabase(const QString& path, int rows);
// Every contractor row, for comparing two databases.
QStringList CompanyRows(const QString& path);
void AddContractor(const QString& path, const QString& name);

TDbConnectionParams SqliteParams(const QString& file, const QString& name = QStringLiteral("Firma"));

// Program parameters need their table: migrates it into the database.
void PrepareProgramParameters(const QString& path);

class TAdminWindowTest : public TWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    QString FTitle;
};

// A SQL Server whose databases are a set in memory; TDbMaintenance reaches it
// while the object lives.
class TMemoryServer {
public:
    TMemoryServer();
    ~TMemoryServer();
    TMemoryServer(const TMemoryServer&) = delete;
    TMemoryServer& operator=(const TMemoryServer&) = delete;
    void Add(const QString& database);
    bool Has(const QString& database) const;
    QStringList Statements() const;
    // The backup files the server wrote (BACKUP ... TO DISK = :plik).
    QStringList BackupFiles() const;

    // The server's computer and default backup folder; a BACKUP into a folder
    // starting with `RefusedFolder` fails as a server without access would.
    QString ComputerName = QStringLiteral("SERWER-SQL");
    QString DefaultBackupPath = QStringLiteral("/var/opt/mssql/backup");
    QString RefusedFolder = QStringLiteral("//");

private:
    friend class TMemorySession;
    mutable std::mutex FLock;
    QSet<QString> FDatabases;
    QStringList FStatements;
    QStringList FBackupFiles;
};

} // namespace vendaro::test::adminwin
