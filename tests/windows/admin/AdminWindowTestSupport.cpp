/*
 * Supplies the administration window tests with a private data folder, small SQLite company
 * databases, a wait that keeps the event loop turning, and a SQL Server imitated in memory. A
 * global GoogleTest environment redirects the program's file name before the first test and undoes
 * it after the last. While a TMemoryServer lives, TDbMaintenance gets its sessions from it; every
 * session works on the server object's lists, which a mutex guards.
 */
#include "AdminWindowTestSupport.h"
#include "support/TestSupport.h"
#include "core/AppDataDirectory.h"
#include "base/Clock.h"
#include "core/ProgramTitle.h"
#include "platform/db/DbTypes.h"
#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "windows/admin/DbAutoBackupForm.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

namespace vendaro::test::adminwin {

namespace {

// Owned by the environment below: created in its SetUp, deleted in its TearDown, and null outside
// that time.
QTemporaryDir* gFolder = nullptr;

// Runs once before the first test: no test writes into the real home, and
// the program's data folder is a private one.
class TAdminEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        gFolder = new QTemporaryDir;
        // Only the folder is created; the program file named in the override does not have to
        // exist.
        QDir().mkpath(gFolder->filePath(QStringLiteral("program")));
        SetProgramFileNameOverride(gFolder->filePath(QStringLiteral("program/Vendaro")));
    }
    void TearDown() override
    {
        // The override goes first, so that no path of the program leads into a folder that is
        // being deleted.
        SetProgramFileNameOverride(QString());
        delete gFolder;
        gFolder = nullptr;
    }
};

// The call runs during static initialisation, ahead of the tests, and GoogleTest takes over the
// object. The variable exists only to make that call happen.
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TAdminEnvironment);

} // namespace

// The condition is checked before the deadline, so one that already holds succeeds even with a
// time-out of 0. Each round handles pending events and then sleeps 2 ms, which lets results posted
// by worker threads arrive without keeping the processor busy.
bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

QString DataFolderForTests() { return DataFolder(); }

// The path must not hold this table yet, because a second CREATE TABLE would fail. Numbering from
// 1 keeps names and ids in step: row 3 is "Kontrahent Żółć 3".
void MakeCompanyDatabase(const QString& path, int rows)
{
    TDbConnection c;
    c.OpenSQLite(path);
    c.ExecDirect(QStringLiteral("CREATE TABLE kontrahent (id INTEGER PRIMARY KEY, nazwa VARCHAR(100) NOT NULL)"));
    // One transaction around all inserts saves SQLite a separate commit for every row.
    c.StartTransaction();
    for (int i = 1; i <= rows; ++i) {
        TDbQuery q(c, QStringLiteral("INSERT INTO kontrahent (nazwa) VALUES (:nazwa)"));
        q.ParamByName(QStringLiteral("nazwa")).SetValue(QStringLiteral("Kontrahent Żółć %1").arg(i));
        q.ExecSQL();
    }
    c.Commit();
}

QStringList CompanyRows(const QString& path)
{
    TDbConnection c;
    c.OpenSQLite(path, false);
    QStringList rows;
    TDbQuery q(c, QStringLiteral("SELECT id, nazwa FROM kontrahent ORDER BY id"));
    // A row becomes text such as "1|Kontrahent Żółć 1", and the fixed order by id lets two
    // databases be compared as plain lists.
    for (q.Open(); !q.Eof(); q.Next())
        rows << q.Field(0).AsString() + u'|' + q.Field(1).AsString();
    return rows;
}

void AddContractor(const QString& path, const QString& name)
{
    TDbConnection c;
    c.OpenSQLite(path, false);
    // No id is given; SQLite assigns one, as the column is an INTEGER PRIMARY KEY.
    TDbQuery q(c, QStringLiteral("INSERT INTO kontrahent (nazwa) VALUES (:nazwa)"));
    q.ParamByName(QStringLiteral("nazwa")).SetValue(name);
    q.ExecSQL();
}

TDbConnectionParams SqliteParams(const QString& file, const QString& name)
{
    TDbConnectionParams p;
    p.Name = name;
    p.Provider = QStringLiteral("SQLite");
    p.Database = file;
    return p;
}

void PrepareProgramParameters(const QString& path)
{
    // The static runs this once per process. The check inside is still needed, because registering
    // the administration area also brings this module into the global migrator.
    static const bool registered = [] {
        if (!TDbMigrator::Global().HasModule(QStringLiteral("ParametryProgramu")))
            RegisterProgramParametersMigration();
        return true;
    }();
    (void)registered;
    TDbConnection c;
    c.OpenSQLite(path);
    QString error;
    // The failure becomes an exception, so the test stops here with the migrator's own message
    // instead of failing later on a missing table.
    if (!TDbMigrator::Global().MigrateModule(c, QStringLiteral("ParametryProgramu"), error))
        throw std::runtime_error(error.toStdString());
}

void TAdminWindowTest::SetUp()
{
    TWindowTest::SetUp();
    FTitle = AppProgramTitle();
    SetAppProgramTitle(QStringLiteral("Vendaro"));
    // The delay is a static that a derived fixture may shorten, so every test starts again from
    // this value.
    TfrmDbAutoBackup::CloseDelayMs = 1500;
}

void TAdminWindowTest::TearDown()
{
    TWindowTest::TearDown();
    SetAppProgramTitle(FTitle);
    // Clears a factory that a test may have left behind, so that the next test does not get
    // sessions from it.
    TDbMaintenance::SetSessionFactory(nullptr);
}

// ---- the server in memory ------------------------------------------------------------

class TMemorySession : public IDbServerSession {
public:
    // A session holds only a reference, so the server object must outlive it; databases and
    // statements therefore persist from one session to the next.
    explicit TMemorySession(TMemoryServer& server) : FServer(server) {}
    void Exec(const QString& sql, const TParams& params) override
    {
        std::lock_guard guard(FServer.FLock);
        // Noted before the refusal below, so a failed BACKUP appears in Statements() but not in
        // BackupFiles().
        FServer.FStatements << sql;
        if (sql.startsWith(QStringLiteral("BACKUP DATABASE"))) {
            const QString file = Param(params, QStringLiteral("plik"));
            // With the default value a target such as "//nas/kopie/a.bak" is refused, while one
            // under the default backup folder is accepted.
            if (file.startsWith(FServer.RefusedFolder))
                throw EDatabaseError(QStringLiteral("Cannot open backup device '") + file
                                     + QStringLiteral("'. Operating system error 5(Access is denied.)."));
            FServer.FBackupFiles << file;
        }
        static const QRegularExpression create(QStringLiteral("^CREATE DATABASE \\[([^\\]]+)\\]"));
        const QRegularExpressionMatch m = create.match(sql);
        if (m.hasMatch())
            FServer.FDatabases.insert(m.captured(1).toLower());
    }
    TDbServerRows Query(const QString& sql, const TParams& params) override
    {
        std::lock_guard guard(FServer.FLock);
        FServer.FStatements << sql;
        TDbServerRows rows;
        // The kind of question is recognised by a fragment of its text, and the first match
        // answers. Other queries are recorded too but return no rows.
        if (sql.contains(QStringLiteral("InstanceDefaultBackupPath"))) {
            rows.Columns << QStringLiteral("p");
            rows.Rows.push_back({FServer.DefaultBackupPath});
        } else if (sql.contains(QStringLiteral("ComputerNamePhysicalNetBIOS"))) {
            rows.Columns << QStringLiteral("c") << QStringLiteral("e") << QStringLiteral("d") << QStringLiteral("v");
            rows.Rows.push_back({FServer.ComputerName, 4, QStringLiteral("Express Edition"), QStringLiteral("16.0")});
        } else if (sql.contains(QStringLiteral("msdb.dbo.backupset"))) {
            // Counts down so that the newest backup comes first: three files get 12, 11 and 10
            // January in that order.
            for (int i = int(FServer.FBackupFiles.size()) - 1; i >= 0; --i)
                rows.Rows.push_back({FServer.FBackupFiles[i], Param(params, QStringLiteral("baza")),
                                     QDateTime(QDate(2026, 1, 10 + i), QTime(18, 0)), 5242880.0, QStringLiteral("kopia")});
        } else if (sql.contains(QStringLiteral("sys.databases"))) {
            rows.Columns << QStringLiteral("n");
            const QString name = params.isEmpty() ? QString() : params.first().second;
            // An unknown database gives a row with 0, not an empty result.
            rows.Rows.push_back({FServer.FDatabases.contains(name.toLower()) ? 1 : 0});
        }
        return rows;
    }

private:
    // A name that is not among the parameters gives an empty string.
    static QString Param(const TParams& params, const QString& name)
    {
        for (const auto& p : params)
            if (p.first == name)
                return p.second;
        return {};
    }
    TMemoryServer& FServer;
};

TMemoryServer::TMemoryServer()
{
    // The same server answers for any connection parameters. Only one such object should live at a
    // time: a second would replace the factory, and destroying either one clears it.
    TDbMaintenance::SetSessionFactory([this](const TDbConnectionParams&) -> std::unique_ptr<IDbServerSession> {
        return std::make_unique<TMemorySession>(*this);
    });
}

TMemoryServer::~TMemoryServer() { TDbMaintenance::SetSessionFactory(nullptr); }

void TMemoryServer::Add(const QString& database)
{
    std::lock_guard guard(FLock);
    FDatabases.insert(database.toLower());
}

bool TMemoryServer::Has(const QString& database) const
{
    std::lock_guard guard(FLock);
    return FDatabases.contains(database.toLower());
}

QStringList TMemoryServer::BackupFiles() const
{
    std::lock_guard guard(FLock);
    // The list is copied while the lock is held, so the caller can read it while a worker goes on
    // adding entries.
    return FBackupFiles;
}

QStringList TMemoryServer::Statements() const
{
    std::lock_guard guard(FLock);
    return FStatements;
}

} // namespace vendaro::test::adminwin
