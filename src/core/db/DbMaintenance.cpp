/*
 * Checks, creates, backs up, lists, deletes and restores SQL Server databases by sending T-SQL to
 * the server, so the file paths in those statements are paths as the server sees them. The public
 * methods check their own arguments first, then hand a lambda to RunOnMaster, which opens a
 * session for that one operation, runs the lambda and turns an exception into an error text.
 * Sessions come from a replaceable factory, the only mutable state shared between calls, guarded
 * by a mutex; with no factory set, a session on the master database is opened. Restore builds on
 * the same helpers as Backup and adds a safety copy before it touches the database. The free
 * functions at the end validate, derive and quote names.
 */
#include "core/db/DbMaintenance.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/ProgramTitle.h"
#include "core/db/Database.h"
#include "core/db/DbParams.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>
#include <mutex>

namespace vendaro {

namespace {

// ---- the real server session ---------------------------------------------------

class TOdbcServerSession final : public IDbServerSession {
public:
    explicit TOdbcServerSession(const TDbConnectionParams& params)
    {
        // Works on a copy, so the caller's parameters keep their own database. Connecting to
        // master lets CREATE DATABASE run before the target exists, and keeps this session out of
        // the database that a restore must have to itself.
        TDbConnectionParams master = params;
        master.Database = QStringLiteral("master");
        FConnection.Open(TdmDatabase::OpenParamsOf(master));
    }

    // Raises on failure and returns no status; RunOnMaster relies on that to end an operation at
    // the first statement that fails.
    void Exec(const QString& sql, const TParams& params) override
    {
        TDbQuery q(FConnection, sql);
        Bind(q, params);
        q.ExecSQL();
    }

    // Copies the whole result into memory, so the rows outlive the query object. Cells are stored
    // in the order of Columns, which is why callers may read by position with row.value(i) or by
    // name with TDbServerRows::Value.
    TDbServerRows Query(const QString& sql, const TParams& params) override
    {
        TDbQuery q(FConnection, sql);
        Bind(q, params);
        TDbServerRows rows;
        q.Open();
        for (int i = 0; i < q.FieldCount(); ++i)
            rows.Columns << q.FieldName(i);
        for (; !q.Eof(); q.Next()) {
            QVariantList row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row << q.Field(i).Value();
            rows.Rows.push_back(row);
        }
        return rows;
    }

private:
    // Values travel as bound parameters and not as part of the SQL text. Each name is given
    // without the colon that marks it in the statement: "plik" fills :plik.
    static void Bind(TDbQuery& q, const TParams& params)
    {
        for (const auto& [name, value] : params)
            SetParamTextNotNull(q, name, value);
    }

    // One connection serves every statement of an operation, so the steps of a backup or restore
    // run in sequence on the same server session.
    TDbConnection FConnection;
};

// Guards gFactory, which SetSessionFactory may replace while another thread is opening a session.
std::mutex gFactoryLock;
TDbServerSessionFactory gFactory;

std::unique_ptr<IDbServerSession> OpenSession(const TDbConnectionParams& params)
{
    // The factory is copied under the lock and called after the lock is released. A slow
    // connection therefore doesn't block other threads, and a factory that itself calls
    // SetSessionFactory doesn't deadlock.
    TDbServerSessionFactory factory;
    {
        std::lock_guard guard(gFactoryLock);
        factory = gFactory;
    }
    if (factory)
        return factory(params);
    return std::make_unique<TOdbcServerSession>(params);
}

// Captions that RunOnMaster puts before ": " and the reason in an error text. Backup,
// DeleteBackupFile and Restore repeat the same wording as literals in their own argument checks,
// so a changed caption has to be changed there too.
const QString kCheck = QStringLiteral("Sprawdzenie bazy danych");
const QString kCreate = QStringLiteral("Tworzenie bazy danych");
const QString kBackupDir = QStringLiteral("Odczyt katalogu kopii");
const QString kServerInfo = QStringLiteral("Odczyt danych serwera");
const QString kBackup = QStringLiteral("Kopia bazy danych");
const QString kHistory = QStringLiteral("Odczyt historii kopii");
const QString kList = QStringLiteral("Lista kopii w katalogu");
const QString kDelete = QStringLiteral("Usunięcie kopii");
const QString kRestore = QStringLiteral("Odtworzenie bazy danych");

// A failure inside an operation; its text follows the operation's caption.
struct EStep : Exception {
    using Exception::Exception;
};

// Runs `work` on a session of its own; false with "<caption>: <why>" on failure.
template <typename TWork>
bool RunOnMaster(const QString& caption, const TDbConnectionParams& params, QString& error, TWork&& work)
{
    // Clearing first means an empty text after a successful run. The provider and server checks
    // come before the session is opened, so a wrong choice is reported without any connection
    // attempt.
    error.clear();
    if (!IsSqlServerProvider(params.Provider)) {
        error = Format("%s: obsługiwane tylko dla bazy SQL Server (wybrano: %s).", caption, params.Provider);
        return false;
    }
    if (params.Server.trimmed().isEmpty()) {
        error = caption + QStringLiteral(": podaj serwer.");
        return false;
    }
    try {
        // The session lives only inside this try block: it is closed on success and also when work
        // throws, before the error text is built. Opening it is inside the block too, so a failed
        // login is reported in the same way as a failed statement.
        std::unique_ptr<IDbServerSession> session = OpenSession(params);
        work(*session);
        return true;
    } catch (const std::exception& e) {
        error = caption + QStringLiteral(": ") + QString::fromUtf8(e.what());
        return false;
    }
}

// Asks sys.databases by parameter, so the name needs no quoting here. An empty result counts as
// "does not exist".
bool Exists(IDbServerSession& s, const QString& name)
{
    const TDbServerRows r = s.Query(QStringLiteral("SELECT COUNT(*) FROM sys.databases WHERE name = :baza"),
                                    {{QStringLiteral("baza"), name}});
    return !r.Rows.empty() && r.Rows[0].value(0).toLongLong() > 0;
}

TDbServerInfo ServerInfo(IDbServerSession& s)
{
    // Fields keep their defaults when the server returns no row. The service account is read by a
    // separate query with its own try block, so a refusal there doesn't lose the values already
    // read.
    TDbServerInfo info;
    const TDbServerRows r = s.Query(
        QStringLiteral("SELECT CAST(SERVERPROPERTY('ComputerNamePhysicalNetBIOS') AS NVARCHAR(128)), "
                       "CAST(SERVERPROPERTY('EngineEdition') AS INT), CAST(SERVERPROPERTY('Edition') AS NVARCHAR(128)), "
                       "CAST(SERVERPROPERTY('ProductVersion') AS NVARCHAR(128))"));
    if (!r.Rows.empty()) {
        info.ComputerName = r.Rows[0].value(0).toString();
        info.EngineEdition = r.Rows[0].value(1).toInt();
        info.Edition = r.Rows[0].value(2).toString();
        info.ProductVersion = r.Rows[0].value(3).toString();
    }
    try {
        const TDbServerRows a = s.Query(QStringLiteral(
            "SELECT TOP 1 service_account FROM sys.dm_server_services WHERE servicename LIKE 'SQL Server (%'"));
        if (!a.Rows.empty())
            info.ServiceAccount = a.Rows[0].value(0).toString();
    } catch (const std::exception&) {
        // Reading the service account needs rights many logins lack; it is optional.
    }
    return info;
}

// Decides whether COMPRESSION may be added to a backup. Version and edition must both allow it,
// and a version text that can't be parsed counts as no support.
bool SupportsCompression(const TDbServerInfo& info)
{
    const QStringList parts = info.ProductVersion.split(u'.');
    if (parts.size() < 2)
        return false;
    bool okMajor = false;
    bool okMinor = false;
    const int major = parts[0].toInt(&okMajor);
    const int minor = parts[1].toInt(&okMinor);
    // Major and minor are joined into one number for the comparison: "10.50.1600" gives 10 * 100 +
    // 50 = 1050 and passes, "10.0.5500" gives 1000 and fails, "15.0.2000" gives 1500 and passes.
    if (!okMajor || !okMinor || major * 100 + minor < 1050)
        return false;
    return info.EngineEdition == 3
        || (info.EngineEdition == 2 && !info.Edition.contains(QStringLiteral("Web"), Qt::CaseInsensitive));
}

// Tries the server's configured backup folder first. If that is empty, it falls back to the folder
// holding the first file of the database with id 1, and returns an empty text when that gives
// nothing either.
QString DefaultDirectory(IDbServerSession& s)
{
    const TDbServerRows r =
        s.Query(QStringLiteral("SELECT CAST(SERVERPROPERTY('InstanceDefaultBackupPath') AS NVARCHAR(4000))"));
    QString dir = r.Rows.empty() ? QString() : r.Rows[0].value(0).toString();
    if (!dir.trimmed().isEmpty())
        return dir;
    const TDbServerRows m = s.Query(
        QStringLiteral("SELECT physical_name FROM sys.master_files WHERE database_id = 1 AND file_id = 1"));
    const QString file = m.Rows.empty() ? QString() : m.Rows[0].value(0).toString();
    // Takes the later of the two separators, so Windows and Linux server paths both work:
    // "C:\Data\master.mdf" gives "C:\Data". Without a separator both searches return -1 and the
    // result is empty.
    const qsizetype sep = std::max(file.lastIndexOf(u'\\'), file.lastIndexOf(u'/'));
    return sep < 0 ? QString() : file.left(sep);
}

// Steps 2 to 5 of a backup on an open session.
void BackupOn(IDbServerSession& s, const QString& database, const QString& file, bool compress)
{
    // Shared by Backup and by the safety copy in Restore. Checking for the database first gives a
    // clear message in place of the server's own error.
    if (!Exists(s, database))
        throw EStep(Format("baza %s nie istnieje na serwerze", database));
    // Compression is a wish, not a demand: on a server that lacks it the backup is made
    // uncompressed and no error is raised. The server is asked about itself only when compress is
    // set.
    const bool compression = compress && SupportsCompression(ServerInfo(s));
    // COPY_ONLY leaves the server's regular chain of differential and log backups undisturbed.
    // INIT overwrites the backup sets already in the file, so the file holds just this one.
    // CHECKSUM stores the checksums that the verification below needs.
    s.Exec(QStringLiteral("BACKUP DATABASE ") + QuoteSqlName(database)
               + QStringLiteral(" TO DISK = :plik WITH COPY_ONLY, INIT, CHECKSUM")
               + (compression ? QStringLiteral(", COMPRESSION") : QString()) + QStringLiteral(", NAME = :opis"),
           {{QStringLiteral("plik"), file}, {QStringLiteral("opis"), Format("%s - kopia pełna (Halvo Software)", database)}});
    // Reads the finished file back. If this raises, the whole backup counts as failed although a
    // file has been written.
    s.Exec(QStringLiteral("RESTORE VERIFYONLY FROM DISK = :plik WITH CHECKSUM"), {{QStringLiteral("plik"), file}});
}

// Recognises a path that starts with two separators of the same kind, "\\" or "//", after leading
// blanks are dropped.
bool IsNetworkPath(const QString& path)
{
    const QString p = path.trimmed();
    return p.startsWith(QStringLiteral("\\\\")) || p.startsWith(QStringLiteral("//"));
}

bool HasBakExtension(const QString& file) { return file.trimmed().endsWith(QStringLiteral(".bak"), Qt::CaseInsensitive); }

// Folder of a server path, with either separator, normalised for comparison.
QString NormalizedFolder(QString path)
{
    // Makes spellings of one folder equal: "D:/Kopie/" and " d:\kopie" both become "d:\kopie". The
    // result is meant for comparing only, not for sending to the server.
    path = path.trimmed();
    path.replace(u'/', u'\\');
    while (path.endsWith(u'\\'))
        path.chop(1);
    return path.toLower();
}

} // namespace

// Looks for the exact column name first and then ignores case, where the last match wins. An
// unknown column or a row past the end gives an invalid QVariant, so callers that go on with
// toInt() or toString() get 0 or an empty text without checking the row count.
QVariant TDbServerRows::Value(size_t row, const QString& column) const
{
    const qsizetype i = Columns.indexOf(column, 0);
    qsizetype index = i;
    if (index < 0) {
        for (qsizetype k = 0; k < Columns.size(); ++k)
            if (Columns[k].compare(column, Qt::CaseInsensitive) == 0)
                index = k;
    }
    if (index < 0 || row >= Rows.size())
        return {};
    return Rows[row].value(index);
}

// Replaces the way sessions are opened for later operations; one already running keeps its
// session. An empty factory brings back the built-in session.
void TDbMaintenance::SetSessionFactory(TDbServerSessionFactory factory)
{
    std::lock_guard guard(gFactoryLock);
    gFactory = std::move(factory);
}

// A false return means the question could not be answered, and exists is then false as well.
// Callers must look at the return value before they trust exists.
bool TDbMaintenance::DatabaseExists(const TDbConnectionParams& params, const QString& name, bool& exists, QString& error)
{
    exists = false;
    return RunOnMaster(kCheck, params, error, [&](IDbServerSession& s) { exists = Exists(s, name); });
}

// Returns true only if this call created the database. One that already exists is left as it is
// and reported as an error.
bool TDbMaintenance::CreateDatabase(const TDbConnectionParams& params, const QString& name, QString& error)
{
    if (!ValidateDatabaseName(name, error))
        return false;
    bool existed = false;
    // The lambda only records that the name is taken and ends normally. The message is built after
    // RunOnMaster, so it reads as a full sentence without the operation's caption in front.
    const bool ok = RunOnMaster(kCreate, params, error, [&](IDbServerSession& s) {
        existed = Exists(s, name);
        if (!existed)
            s.Exec(QStringLiteral("CREATE DATABASE ") + QuoteSqlName(name) + QStringLiteral(" COLLATE Polish_CI_AS"));
    });
    if (!ok)
        return false;
    if (existed) {
        error = Format("Baza %s już istnieje na serwerze %s.", name, params.Server);
        return false;
    }
    return true;
}

bool TDbMaintenance::DefaultBackupDirectory(const TDbConnectionParams& params, QString& directory, QString& error)
{
    directory.clear();
    return RunOnMaster(kBackupDir, params, error, [&](IDbServerSession& s) { directory = DefaultDirectory(s); });
}

bool TDbMaintenance::ReadServerInfo(const TDbConnectionParams& params, TDbServerInfo& info, QString& error)
{
    info = {};
    return RunOnMaster(kServerInfo, params, error, [&](IDbServerSession& s) { info = ServerInfo(s); });
}

bool TDbMaintenance::Backup(const TDbConnectionParams& params, const QString& fileName, QString& error, bool compress)
{
    error.clear();
    if (params.Database.trimmed().isEmpty()) {
        error = QStringLiteral("Kopia bazy danych: wybierz bazę.");
        return false;
    }
    if (fileName.trimmed().isEmpty()) {
        error = QStringLiteral("Kopia bazy danych: podaj plik kopii.");
        return false;
    }
    return RunOnMaster(kBackup, params, error,
                       [&](IDbServerSession& s) { BackupOn(s, params.Database, fileName, compress); });
}

bool TDbMaintenance::GetBackupHistory(const TDbConnectionParams& params, QList<TDbBackupInfo>& history, QString& error)
{
    history.clear();
    return RunOnMaster(kHistory, params, error, [&](IDbServerSession& s) {
        // Gives at most the 100 newest full backups, newest first, with the set id deciding
        // between equal finish times. The join yields one row per backup file, so a backup spread
        // over several files appears several times.
        const TDbServerRows r = s.Query(
            QStringLiteral("SELECT TOP 100 bmf.physical_device_name, bs.database_name, bs.backup_finish_date, "
                           "bs.backup_size, bs.name FROM msdb.dbo.backupset bs JOIN msdb.dbo.backupmediafamily bmf ON "
                           "bmf.media_set_id = bs.media_set_id WHERE bs.database_name = :baza AND bs.type = 'D' ORDER "
                           "BY bs.backup_finish_date DESC, bs.backup_set_id DESC"),
            {{QStringLiteral("baza"), params.Database}});
        for (const QVariantList& row : r.Rows) {
            TDbBackupInfo info;
            info.FileName = row.value(0).toString();
            info.DatabaseName = row.value(1).toString();
            info.FinishedAt = row.value(2).toDateTime();
            // The size column is a decimal number on the server, so it is read as a double and
            // rounded to whole bytes.
            info.SizeBytes = qRound64(row.value(3).toDouble());
            info.Description = row.value(4).toString();
            AppendBackupInfo(history, info);
        }
    });
}

bool TDbMaintenance::ListBackupFiles(const TDbConnectionParams& params, const QString& directory, QStringList& files,
                                     QString& error)
{
    files.clear();
    error.clear();
    if (directory.trimmed().isEmpty()) {
        error = QStringLiteral("Lista kopii: podaj katalog.");
        return false;
    }
    if (IsNetworkPath(directory)) {
        error = QStringLiteral("Lista kopii: katalog sieciowy (\\\\serwer\\...) nie jest obsługiwany - podaj katalog "
                               "na dysku serwera.");
        return false;
    }
    // Asks the server for one level of the folder, files included. Subfolders come back in the
    // same result with "file" not equal to 1, so a folder named "old.bak" is skipped. The list
    // holds bare names, whereas DeleteBackupFile expects a name with its folder.
    return RunOnMaster(kList, params, error, [&](IDbServerSession& s) {
        const TDbServerRows r =
            s.Query(QStringLiteral("EXEC master.sys.xp_dirtree :katalog, 1, 1"), {{QStringLiteral("katalog"), directory}});
        for (size_t i = 0; i < r.Rows.size(); ++i) {
            const QString name = r.Value(i, QStringLiteral("subdirectory")).toString();
            if (r.Value(i, QStringLiteral("file")).toInt() == 1 && HasBakExtension(name))
                files << name;
        }
    });
}

bool TDbMaintenance::DeleteBackupFile(const TDbConnectionParams& params, const QString& backupDirectory,
                                      const QString& fileName, QString& error)
{
    error.clear();
    if (!HasBakExtension(fileName)) {
        error = Format("Usunięcie kopii: plik %s nie jest plikiem kopii (%s).", fileName, ".bak");
        return false;
    }
    // Only a file straight inside the backup folder: no network paths, no way
    // out of the folder through "..".
    QString normalized = fileName.trimmed();
    normalized.replace(u'/', u'\\');
    // Everything before the last separator is the file's folder, and it must equal backupDirectory
    // after normalising. With "D:\Kopie" as the backup folder, "d:/kopie/a.bak" passes, while
    // "D:\Kopie\old\a.bak" and a bare "a.bak" are refused.
    const qsizetype sep = normalized.lastIndexOf(u'\\');
    const QString folder = sep < 0 ? QString() : normalized.left(sep);
    if (IsNetworkPath(fileName) || IsNetworkPath(backupDirectory) || backupDirectory.trimmed().isEmpty()
        || normalized.contains(QStringLiteral("\\..\\")) || NormalizedFolder(folder) != NormalizedFolder(backupDirectory)) {
        error = Format("Usunięcie kopii: plik %s leży poza katalogiem kopii %s.", fileName, backupDirectory);
        return false;
    }
    return RunOnMaster(kDelete, params, error, [&](IDbServerSession& s) {
        s.Exec(QStringLiteral("EXEC master.dbo.xp_delete_file 0, :plik"), {{QStringLiteral("plik"), fileName}});
    });
}

// Works in three stages: check the backup file, save the current database, then replace it. The
// order matters, because a failure in the first two leaves the database untouched, and the last
// one starts only when a verified safety copy exists.
TDbRestoreResult TDbMaintenance::Restore(const TDbConnectionParams& params, const QString& fileName,
                                         const QString& safetyDirectory, const TDbMaintenanceProgress& progress)
{
    TDbRestoreResult result;
    const QString database = params.Database.trimmed();
    if (database.isEmpty()) {
        result.Message = QStringLiteral("Odtworzenie bazy danych: wybierz bazę.");
        return result;
    }
    if (fileName.trimmed().isEmpty()) {
        result.Message = QStringLiteral("Odtworzenie bazy danych: wybierz plik kopii.");
        return result;
    }
    auto report = [&](const QString& line) {
        if (progress)
            progress(line);
    };
    // stage and started live outside the lambda so that the closing message can tell how far the
    // work got after an exception has ended it.
    QString stage;
    bool started = false;
    QString error;
    const bool ok = RunOnMaster(kRestore, params, error, [&](IDbServerSession& s) {
        stage = QStringLiteral("sprawdzenie pliku kopii");
        report(QStringLiteral("Sprawdzanie pliku kopii..."));
        if (!Exists(s, database))
            throw EStep(Format("baza %s nie istnieje - utwórz ją, a potem odtwórz kopię", database));
        const IDbServerSession::TParams file{{QStringLiteral("plik"), fileName}};
        // Verified without CHECKSUM, unlike in BackupOn, because the server rejects that option
        // for a backup file made without checksums.
        s.Exec(QStringLiteral("RESTORE VERIFYONLY FROM DISK = :plik"), file);
        const TDbServerRows header = s.Query(QStringLiteral("RESTORE HEADERONLY FROM DISK = :plik"), file);
        const int backupMajor = header.Value(0, QStringLiteral("SoftwareVersionMajor")).toInt();
        const TDbServerRows version = s.Query(QStringLiteral("SELECT CAST(SERVERPROPERTY('ProductMajorVersion') AS INT)"));
        const int serverMajor = version.Rows.empty() ? 0 : version.Rows[0].value(0).toInt();
        // SQL Server can't restore a backup made by a newer major version. A backup from 16 on a
        // server at 15 stops here, before anything is changed; 15 on 16 goes on. A value that is
        // absent counts as 0.
        if (serverMajor < backupMajor)
            throw EStep(Format("kopia pochodzi z nowszej wersji SQL Server (%d) niż serwer (%d)", backupMajor,
                               serverMajor));

        stage = QStringLiteral("kopia bezpieczeństwa bieżącej bazy");
        report(QStringLiteral("Kopia bezpieczeństwa bieżącej bazy..."));
        QString folder = safetyDirectory.trimmed();
        if (folder.isEmpty())
            folder = DefaultDirectory(s);
        result.SafetyBackupFile =
            BackupFileName(folder, database, Clock::Now(), QStringLiteral("przed_odtworzeniem"));
        BackupOn(s, database, result.SafetyBackupFile, true);

        stage = QStringLiteral("odtworzenie kopii");
        const TDbServerRows current =
            s.Query(QStringLiteral("SELECT type, physical_name FROM sys.master_files WHERE database_id = DB_ID(:baza) "
                                   "ORDER BY file_id"),
                    {{QStringLiteral("baza"), database}});
        // Keeps the paths of the first data file (type 0) and the first log file (type 1) of the
        // current database, in file_id order. They become the targets of the MOVE clauses below.
        QString dataPath;
        QString logPath;
        for (const QVariantList& row : current.Rows) {
            if (row.value(0).toInt() == 0 && dataPath.isEmpty())
                dataPath = row.value(1).toString();
            if (row.value(0).toInt() == 1 && logPath.isEmpty())
                logPath = row.value(1).toString();
        }
        const TDbServerRows files = s.Query(QStringLiteral("RESTORE FILELISTONLY FROM DISK = :plik"), file);
        IDbServerSession::TParams restoreParams = file;
        QString moves;
        bool dataMoved = false;
        bool logMoved = false;
        // The backup records the paths of the database it was made from, which may not exist on
        // this server. The first "D" and the first "L" file are therefore redirected to the
        // current database's files; other entries get no MOVE clause.
        for (size_t i = 0; i < files.Rows.size(); ++i) {
            const QString type = files.Value(i, QStringLiteral("Type")).toString().trimmed();
            QString target;
            if (!dataMoved && type.compare(u"D", Qt::CaseInsensitive) == 0) {
                dataMoved = true;
                target = dataPath;
            } else if (!logMoved && type.compare(u"L", Qt::CaseInsensitive) == 0) {
                logMoved = true;
                target = logPath;
            } else {
                continue;
            }
            if (target.isEmpty())
                continue;
            // The list size serves as a unique suffix. It starts at 1, since "plik" is already in
            // the list, and grows by two per moved file, so the names are logiczny1 and fizyczny1,
            // then logiczny3 and fizyczny3.
            const int n = int(restoreParams.size());
            moves += Format(", MOVE :logiczny%d TO :fizyczny%d", n, n);
            restoreParams << qMakePair(Format("logiczny%d", n), files.Value(i, QStringLiteral("LogicalName")).toString());
            restoreParams << qMakePair(Format("fizyczny%d", n), target);
        }
        report(QStringLiteral("Odtwarzanie bazy - pozostali użytkownicy zostaną rozłączeni..."));
        // Disconnects the other users and rolls back their open transactions, since a restore
        // needs the database to itself. It comes after the safety copy and the file queries, so
        // people are cut off as late as possible.
        s.Exec(QStringLiteral("ALTER DATABASE ") + QuoteSqlName(database)
               + QStringLiteral(" SET SINGLE_USER WITH ROLLBACK IMMEDIATE"));
        // Set only after the switch to single user has succeeded. From here on a failure may no
        // longer be reported as "data unchanged", and the message points to the safety copy.
        started = true;
        QString restoreError;
        // The error is kept and not passed on at once, because the database must first be opened
        // to other users again, whether or not the restore worked.
        try {
            s.Exec(QStringLiteral("RESTORE DATABASE ") + QuoteSqlName(database)
                       + QStringLiteral(" FROM DISK = :plik WITH REPLACE, RECOVERY") + moves,
                   restoreParams);
        } catch (const std::exception& e) {
            restoreError = QString::fromUtf8(e.what());
        }
        try {
            if (Exists(s, database))
                s.Exec(QStringLiteral("ALTER DATABASE ") + QuoteSqlName(database) + QStringLiteral(" SET MULTI_USER"));
        } catch (const std::exception&) {
            // The restore's own error, if any, is what the user must see.
        }
        // Raised only after the attempt to restore multi-user access, so that RunOnMaster returns
        // false with the restore's own text.
        if (!restoreError.isEmpty())
            throw EStep(restoreError);
    });
    // There are three outcomes: restored, failed after the database was taken over, and never
    // begun. stage is still empty if RunOnMaster refused the provider or server, or could not open
    // a session, so the first stage's name stands in.
    result.Success = ok;
    if (ok)
        result.Message = Format("Odtworzono bazę %s z kopii %s. Kopia bazy sprzed odtworzenia: %s.", database, fileName,
                                result.SafetyBackupFile);
    else if (started)
        result.Message = Format("Odtworzenie nie powiodło się: %s. Bieżące dane zapisano w kopii %s - można ją odtworzyć.",
                                error, result.SafetyBackupFile);
    else
        result.Message = Format("Odtworzenie nie zostało rozpoczęte - dane bez zmian (etap: %s). %s",
                                stage.isEmpty() ? QStringLiteral("sprawdzenie pliku kopii") : stage, error);
    return result;
}

// Joins folder, database, time and optional suffix. "D:\Kopie", "Sklep" and "przed_odtworzeniem"
// at 14:07:09 give "D:\Kopie\Sklep_", the date as eight digits, then
// "_140709_przed_odtworzeniem.bak". An empty folder gives a bare file name.
QString TDbMaintenance::BackupFileName(const QString& directory, const QString& databaseName, const QDateTime& at,
                                       const QString& suffix)
{
    QString folder = directory;
    // The server's own separator: "/" for a server on Linux, "\" otherwise.
    const QChar sep = (folder.contains(u'/') && !folder.contains(u'\\')) ? u'/' : u'\\';
    if (!folder.isEmpty() && !folder.endsWith(u'\\') && !folder.endsWith(u'/'))
        folder += sep;
    QString name = folder + databaseName + u'_' + at.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    if (!suffix.isEmpty())
        name += u'_' + suffix;
    return name + QStringLiteral(".bak");
}

bool IsSqlServerProvider(const QString& provider) { return provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0; }

// Stricter than SQL Server itself: only ASCII letters, digits and "_", with a letter first and at
// most 128 characters. On success reason is empty; otherwise it holds the first rule broken.
bool ValidateDatabaseName(const QString& name, QString& reason)
{
    auto asciiLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    reason.clear();
    if (name.isEmpty()) {
        reason = QStringLiteral("Podaj nazwę bazy danych.");
        return false;
    }
    if (name.size() > 128) {
        reason = Format("Nazwa bazy może mieć najwyżej %d znaków.", 128);
        return false;
    }
    if (!asciiLetter(name[0])) {
        reason = QStringLiteral("Nazwa bazy musi zaczynać się literą (A-Z).");
        return false;
    }
    for (QChar c : name) {
        if (!asciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'_') {
            reason = QStringLiteral("Nazwa bazy może zawierać tylko litery A-Z (bez polskich znaków), cyfry i znak _.");
            return false;
        }
    }
    // These names pass the character rules above, so they are refused separately, in any letter
    // case.
    for (const char* system : {"master", "model", "msdb", "tempdb"}) {
        if (name.compare(QLatin1String(system), Qt::CaseInsensitive) == 0) {
            reason = Format("%s to baza systemowa SQL Server - podaj inną nazwę.", name);
            return false;
        }
    }
    return true;
}

// Derives a name that meets the character and length rules of ValidateDatabaseName. Without a
// programFile the program title is used if it isn't blank; otherwise the file name is.
QString DefaultDatabaseName(const QString& programFile)
{
    auto asciiLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    auto plain = [&](QChar c) { return asciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_'; };
    // The prefix is added before the cut to 128 characters, so a long name that starts with a
    // digit still stays within the limit.
    auto finish = [&](QString name) {
        if (name.isEmpty())
            return QStringLiteral("HALVO");
        if (!asciiLetter(name[0]))
            name.prepend(QStringLiteral("HALVO_"));
        return name.left(128);
    };
    const QString title = AppProgramTitle();
    if (programFile.isEmpty() && !title.trimmed().isEmpty()) {
        QString name;
        // In a title, unusable characters are dropped after accents are removed, so "Sklep 2"
        // becomes "Sklep2". In a file name they turn into "_", so "Sklep 2.exe" becomes "Sklep_2".
        for (QChar c : TdmDatabase::RemovePolishAccents(title))
            if (plain(c))
                name += c;
        if (!name.isEmpty())
            return finish(name);
        return QStringLiteral("HALVO");
    }
    const QString file = programFile.isEmpty() ? QCoreApplication::applicationFilePath() : programFile;
    const QString base = QFileInfo(file).completeBaseName();
    QString name;
    for (QChar c : base)
        name += plain(c) ? c : u'_';
    return finish(name);
}

bool IsLocalComputerName(const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return false;
    // The short host name, as a NetBIOS name holds at most 15 characters.
    QString host = QSysInfo::machineHostName();
    const qsizetype dot = host.indexOf(u'.');
    if (dot >= 0)
        host = host.left(dot);
    // Accepts both the cut and the full host name. For the host "warehouse-server-01.local",
    // "WAREHOUSE-SERVE" and "warehouse-server-01" both match.
    return n.compare(host.left(15), Qt::CaseInsensitive) == 0 || n.compare(host, Qt::CaseInsensitive) == 0;
}

// Database names can't be bound as parameters, so they are put into the statement in brackets.
// Doubling "]" keeps the name from ending early: "a]b" becomes "[a]]b]".
QString QuoteSqlName(const QString& name) { return u'[' + QString(name).replace(QStringLiteral("]"), QStringLiteral("]]")) + u']'; }

void AppendBackupInfo(QList<TDbBackupInfo>& list, const TDbBackupInfo& info) { list.append(info); }

} // namespace vendaro
