#include "AdminTestSupport.h"
#include "core/admin/DbFileLock.h"
#include "platform/db/DbQuery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

namespace vendaro::test {

// The table must not exist yet at this path, or CREATE TABLE fails. POLISH_CI is not built into
// SQLite, so the file is of use to connections that register this collation.
void MakeCompanyDatabase(const QString& path, int rows)
{
    TDbConnection c;
    c.OpenSQLite(path);
    c.ExecDirect(QStringLiteral("CREATE TABLE kontrahent (id INTEGER PRIMARY KEY, nazwa TEXT COLLATE POLISH_CI NOT "
                                "NULL, kwota NUMERIC, uwagi TEXT)"));
    c.ExecDirect(QStringLiteral("CREATE INDEX ix_kontrahent_nazwa ON kontrahent (nazwa COLLATE POLISH_CI)"));
    // The recursion counts x from 1 to rows, and kwota is x * 1.25, so row 4 gets 5. The starting
    // row is there before the limit is looked at, so 0 rows still gives one. The random blob, 80
    // hex digits, makes two databases of the same size differ and compresses poorly.
    c.ExecDirect(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                                "INSERT INTO kontrahent (nazwa, kwota, uwagi) SELECT 'Zażółć gęślą jaźń ' || x, "
                                "x * 1.25, hex(randomblob(40)) FROM n")
                     .arg(rows));
}

// Turns each row into one text in the order of id, so that two databases can be compared as lists,
// for example before a backup and after a restore.
QStringList CompanyRows(const QString& path)
{
    TDbConnection c;
    c.OpenSQLite(path, false);
    TDbQuery q(c, QStringLiteral("SELECT id, nazwa, kwota, uwagi FROM kontrahent ORDER BY id"));
    QStringList rows;
    for (q.Open(); !q.Eof(); q.Next())
        rows << q.Field(0).AsString() + u'|' + q.Field(1).AsString() + u'|' + q.Field(2).AsString() + u'|'
                    + q.Field(3).AsString();
    return rows;
}

// SQLite answers with the single row "ok" for a sound file and with one row for each problem
// otherwise; the lines are joined so that a test shows them together.
QString IntegrityCheck(const QString& path)
{
    TDbConnection c;
    c.OpenSQLite(path, false);
    TDbQuery q(c, QStringLiteral("PRAGMA integrity_check"));
    QStringList lines;
    for (q.Open(); !q.Eof(); q.Next())
        lines << q.Field(0).AsString();
    return lines.join(u'\n');
}

// Gives the entries in the order of the archive, unpacked, so the order can be tested as well.
std::vector<std::pair<QString, QByteArray>> ReadArchive(const QString& archive)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!z)
        throw std::runtime_error("not a zip archive");
    std::vector<std::pair<QString, QByteArray>> entries;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // st.size is the unpacked size. A shorter read counts as an error, and an entry of zero
        // bytes passes, as 0 is then the expected count.
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!f || zip_fread(f, data.data(), st.size) != zip_int64_t(st.size))
            throw std::runtime_error("cannot read an entry");
        zip_fclose(f);
        entries.emplace_back(QString::fromUtf8(st.name), data);
    }
    // Nothing was changed, so the archive is closed without the writing step of zip_close.
    zip_discard(z);
    return entries;
}

// Replaces an existing archive and creates its folder. With store the contents stand uncompressed
// in the file, so FindInFile can find them there.
void WriteArchive(const QString& archive, const std::vector<std::pair<QString, QByteArray>>& entries, bool store)
{
    QFile::remove(archive);
    QDir().mkpath(QFileInfo(archive).absolutePath());
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z)
        throw std::runtime_error("cannot create an archive");
    // libzip does not copy the buffers and reads them in zip_close, so the bytes must live until
    // then. The last argument of zip_source_buffer, 0, leaves their ownership here.
    std::vector<QByteArray> keep;
    keep.reserve(entries.size());
    for (const auto& [name, data] : entries) {
        keep.push_back(data);
        zip_source_t* s = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const QByteArray n = name.toUtf8();
        const zip_int64_t index = zip_file_add(z, n.constData(), s, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            throw std::runtime_error("cannot add an entry");
        zip_set_file_compression(z, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The entries are packed and written here, so a full disk or a bad path may come to light at
    // this step and not before.
    if (zip_close(z) != 0)
        throw std::runtime_error("cannot write an archive");
}

void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw std::runtime_error("cannot write a file");
}

// A missing file gives the same result as an empty one.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Damages one byte of the file. A negative offset counts from the end: -1 in a file of 100 bytes
// is offset 99. The offset must lie within the file.
void FlipByte(const QString& path, qint64 offset)
{
    QByteArray data = ReadFile(path);
    const qint64 at = offset < 0 ? data.size() + offset : offset;
    // XOR with a value other than zero is sure to change the byte, and a second call with the same
    // offset restores it.
    data[at] = char(data[at] ^ 0x5A);
    WriteFile(path, data);
}

// The offset of the first match, or -1 if there is none. FlipByte would take -1 as the last byte,
// so check the result before passing it on.
qint64 FindInFile(const QString& path, const QByteArray& needle) { return ReadFile(path).indexOf(needle); }

// ---- a second process ------------------------------------------------------------------

TLockHoldingProcess::TLockHoldingProcess(const QString& databaseFile)
{
    // Worked out before the fork because it allocates memory, which the child of a threaded
    // process must not do.
    const QByteArray path = QFile::encodeName(TDbFileLock::LockFileName(databaseFile));
    // ready carries the child's answer to the parent; stop carries no data and ends the child by
    // being closed.
    int ready[2];
    int stop[2];
    if (::pipe(ready) != 0 || ::pipe(stop) != 0)
        throw std::runtime_error("pipe");
    // If fork fails, no one writes to ready, the read below meets its end, and FHolds stays false.
    // Stop then has no child to wait for.
    FPid = ::fork();
    if (FPid == 0) {
        // Only calls that are safe after fork in a threaded process.
        ::close(ready[0]);
        ::close(stop[1]);
        // flock belongs to the open file, so the child opens the lock file itself. The lock is
        // shared: it hinders a process that wants the file exclusively, but not other shared
        // holders.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0666);
        const char ok = (fd >= 0 && ::flock(fd, LOCK_SH) == 0) ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        // The child sleeps in this read until the parent closes its end of stop. It had to close
        // its own copy of that end above, or the end of the pipe would never come. _exit then
        // drops the lock without running the exit handlers copied from the parent.
        char c = 0;
        (void)!::read(stop[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    char ok = 0;
    // Waits for the child's answer, so the lock is settled when the constructor returns. A child
    // that died without answering counts as not holding it.
    FHolds = ::read(ready[0], &ok, 1) == 1 && ok == '1';
    ::close(ready[0]);
    FStop = stop[1];
}

TLockHoldingProcess::~TLockHoldingProcess() { Stop(); }

// Closing the pipe must come before waitpid, as the child ends on that signal and the wait would
// otherwise hang. After the wait the lock is released for certain. The -1 values make a second
// call do nothing, so the destructor may follow an explicit Stop.
void TLockHoldingProcess::Stop()
{
    if (FStop >= 0) {
        ::close(FStop);
        FStop = -1;
    }
    if (FPid > 0) {
        int status = 0;
        ::waitpid(FPid, &status, 0);
        FPid = -1;
    }
    FHolds = false;
}

// ---- the server -------------------------------------------------------------------------

namespace {

TDbServerRows Rows(const QStringList& columns, std::vector<QVariantList> rows)
{
    return TDbServerRows{columns, std::move(rows)};
}

// Keeps no state of its own: calls and settings live in the server, which outlives a session and
// must stay alive while one is in use.
class TRecordingSession final : public IDbServerSession {
public:
    explicit TRecordingSession(TRecordingServer& server) : FServer(server) {}

    void Exec(const QString& sql, const TParams& params) override
    {
        // Comes first, so a failure set by the test throws before a file is written or removed.
        Record(sql, params);
        // Reads the call just recorded. Without a "plik" parameter the name is empty and fails the
        // test for a leading slash, so no file is touched for BACKUP or xp_delete_file.
        const QString file = FServer.Calls.back().Param(QStringLiteral("plik"));
        if (sql.startsWith(QStringLiteral("BACKUP DATABASE")) && file.startsWith(u'/'))
            WriteFile(file, FServer.BackupContent);
        // Keeps the bytes as they are at this moment, because the caller may delete the file after
        // the restore.
        if (sql.startsWith(QStringLiteral("RESTORE DATABASE"))) {
            FServer.RestoredFrom = file;
            FServer.RestoredContent = ReadFile(file);
        }
        if (sql.contains(QStringLiteral("xp_delete_file")) && file.startsWith(u'/'))
            QFile::remove(file);
    }

    TDbServerRows Query(const QString& sql, const TParams& params) override
    {
        Record(sql, params);
        // The first fragment found decides the answer. A new, narrower fragment must go above a
        // wider one that the same statement contains.
        if (sql.contains(QStringLiteral("FROM sys.databases")))
            return Rows({QStringLiteral("n")}, {{1}});
        if (sql.contains(QStringLiteral("ComputerNamePhysicalNetBIOS"))) {
            QString host = QSysInfo::machineHostName();
            // Keeps the part before the first dot, so "box.local" becomes "box"; a name without a
            // dot stays whole.
            host = host.left(host.indexOf(u'.') < 0 ? host.size() : host.indexOf(u'.'));
            // With no name set, the server claims to run on this very computer; a test sets
            // ComputerName to make it look like another one.
            const QString name = FServer.ComputerName.isEmpty() ? host : FServer.ComputerName;
            return Rows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")},
                        {{name, 4, QStringLiteral("Express Edition (64-bit)"), QStringLiteral("16.0.4135.4")}});
        }
        if (sql.contains(QStringLiteral("service_account")))
            return Rows({QStringLiteral("service_account")}, {{FServer.ServiceAccount}});
        // The backup reports major version 16, the same as the server does below, so it does not
        // look newer than the server.
        if (sql.contains(QStringLiteral("RESTORE HEADERONLY")))
            return Rows({QStringLiteral("SoftwareVersionMajor")}, {{16}});
        if (sql.contains(QStringLiteral("ProductMajorVersion")))
            return Rows({QStringLiteral("v")}, {{16}});
        if (sql.contains(QStringLiteral("physical_name FROM sys.master_files WHERE database_id = DB_ID")))
            return Rows({QStringLiteral("type"), QStringLiteral("physical_name")},
                        {{0, QStringLiteral("/var/opt/mssql/data/Firma.mdf")},
                         {1, QStringLiteral("/var/opt/mssql/data/Firma_log.ldf")}});
        if (sql.contains(QStringLiteral("RESTORE FILELISTONLY")))
            return Rows({QStringLiteral("LogicalName"), QStringLiteral("Type")},
                        {{QStringLiteral("Firma"), QStringLiteral("D")}, {QStringLiteral("Firma_log"), QStringLiteral("L")}});
        if (sql.contains(QStringLiteral("InstanceDefaultBackupPath")))
            return Rows({QStringLiteral("p")}, {{FServer.DefaultBackupPath}});
        if (sql.contains(QStringLiteral("msdb.dbo.backupset"))) {
            std::vector<QVariantList> rows;
            for (const TDbBackupInfo& h : FServer.History)
                rows.push_back({h.FileName, h.DatabaseName, h.FinishedAt, double(h.SizeBytes), h.Description});
            return Rows({QStringLiteral("f"), QStringLiteral("d"), QStringLiteral("t"), QStringLiteral("s"),
                         QStringLiteral("n")},
                        rows);
        }
        if (sql.contains(QStringLiteral("xp_dirtree"))) {
            std::vector<QVariantList> rows;
            // Each name is listed with depth 1 and file 1, so as a file directly in the folder and
            // not as a subfolder.
            for (const QString& f : FServer.FolderFiles)
                rows.push_back({f, 1, 1});
            return Rows({QStringLiteral("subdirectory"), QStringLiteral("depth"), QStringLiteral("file")}, rows);
        }
        // A statement that matches no fragment gets an empty result and no error; it can still be
        // found in Calls.
        return TDbServerRows{};
    }

private:
    // The call is noted before the failure is looked up, so a statement that fails is in the list
    // as well. An empty text from Failure means success.
    void Record(const QString& sql, const TParams& params)
    {
        FServer.Calls.push_back({sql, params});
        const QString failure = FServer.Failure(sql);
        if (!failure.isEmpty())
            throw EDatabaseError(failure);
    }

    TRecordingServer& FServer;
};

} // namespace

// A parameter that was not passed gives an empty text, just like one passed empty.
QString TRecordingServer::TCall::Param(const QString& name) const
{
    for (const auto& [n, v] : Params)
        if (n == name)
            return v;
    return QString();
}

QStringList TRecordingServer::Statements() const
{
    QStringList list;
    for (const TCall& c : Calls)
        list << c.Sql;
    return list;
}

// Gives the first match or nullptr. The pointer leads into Calls, so do not keep it while further
// statements are being recorded.
const TRecordingServer::TCall* TRecordingServer::Find(const QString& fragment) const
{
    for (const TCall& c : Calls)
        if (c.Sql.contains(fragment))
            return &c;
    return nullptr;
}

// Counts statements, not occurrences: a fragment found twice in one statement adds 1.
int TRecordingServer::Count(const QString& fragment) const
{
    int n = 0;
    for (const TCall& c : Calls)
        if (c.Sql.contains(fragment))
            ++n;
    return n;
}

// The factory ignores the connection parameters, so every session it opens reports to this object.
// It holds the address of the server, which must therefore live until Uninstall.
void TRecordingServer::Install()
{
    TDbMaintenance::SetSessionFactory(
        [this](const TDbConnectionParams&) { return std::make_unique<TRecordingSession>(*this); });
}

void TRecordingServer::Uninstall() { TDbMaintenance::SetSessionFactory({}); }

} // namespace vendaro::test
