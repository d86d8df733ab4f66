#include "core/admin/DbFileBackup.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/admin/BackupArchive.h"
#include "core/admin/DbFileLock.h"
#include "core/db/Database.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <algorithm>
#include <deque>
#include <sys/stat.h>

namespace vendaro {

namespace {

const QByteArray kSqliteHeader("SQLite format 3\0", 16);
const QStringList kCompanions{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

void RemoveQuietly(const QString& file) { backupfs::RemoveFile(file); }

void RemoveOrRaise(const QString& file)
{
    QString error;
    if (!backupfs::RemoveFile(file, &error))
        throw EDbBackupError(error);
}

void MakePathOrRaise(const QString& folder)
{
    if (!backupfs::MakePath(folder))
        throw EDbBackupError(Format("nie można założyć katalogu %s", folder));
}

// Both names lead to one file: the same file on the disk (which also covers
// relative parts, links and a file system that ignores letter case), or the
// same absolute path.
bool SameFile(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

qint64 FileSize(const QString& file)
{
    const QFileInfo info(file);
    return info.isFile() ? info.size() : -1;
}

// Reads every entry of a freshly written archive back and checks it against
// the file it was made from.
void VerifyArchive(const QString& archive, const std::vector<std::pair<QString, QString>>& files)
{
    TZipReader reader(archive);
    for (const auto& [file, entry] : files) {
        const TZipEntryInfo* info = reader.Find(entry);
        if (!info)
            throw EDbBackupError(ZipEntryMissingText());
        if (info->Size != FileSize(file))
            throw EDbBackupError(ZipSizeMismatchText());
        reader.ReadChecked(*info);
    }
}

// Makes sure an entry of that size fits on the disk of the target before it
// is written there.
void CheckFreeSpace(const QString& target, qint64 size)
{
    const QStorageInfo storage(QFileInfo(target).absolutePath());
    if (!storage.isValid() || storage.bytesAvailable() < 0)
        return;
    if (storage.bytesAvailable() < size)
        throw EDbBackupError(Format("za mało miejsca na dysku (baza z kopii ma %d MB, wolne %d MB)",
                                    qint64(size / 1048576), qint64(storage.bytesAvailable() / 1048576)));
}

// The database of a backup archive into `target`. Entries named like the
// database come first (the later one first), then every other file in archive
// order; the first that is a SQLite database wins. Entries with an absolute
// path or a ".." part are never taken. The rollback journal and write-ahead
// log stored beside the chosen entry (archives of earlier versions kept the
// raw files) come along as the target's own, so that they are applied to the
// state they belong to and to no other; `companions` says whether any came.
// False with the message for the user; a damaged entry raises.
bool ExtractDatabase(const QString& archive, const QString& databaseFile, const QString& target, QString& error,
                     bool& companions)
{
    companions = false;
    error.clear();
    std::unique_ptr<TZipReader> reader;
    try {
        reader = std::make_unique<TZipReader>(archive);
    } catch (const EDbBackupError& e) {
        error = QStringLiteral("Plik kopii nie jest poprawnym archiwum ZIP: ") + e.Message();
        return false;
    }
    const QString databaseName = backupfs::FileNameOf(databaseFile);
    std::deque<const TZipEntryInfo*> candidates;
    for (const TZipEntryInfo& entry : reader->Entries()) {
        if (IsUnsafeEntryName(entry.Name))
            continue;
        if (backupfs::FileNameOf(entry.Name).compare(databaseName, Qt::CaseInsensitive) == 0)
            candidates.push_front(&entry);
        else if (!entry.IsFolder)
            candidates.push_back(&entry);
    }
    for (const TZipEntryInfo* entry : candidates) {
        // Only an entry that begins like a database is written out, so that a
        // large foreign file is not unpacked for nothing.
        if (reader->ReadHead(*entry, kSqliteHeader.size()) != kSqliteHeader)
            continue;
        CheckFreeSpace(target, entry->Size);
        reader->ExtractTo(*entry, target);
        if (IsSqliteFile(target)) {
            for (const QString& suffix : {QStringLiteral("-journal"), QStringLiteral("-wal")}) {
                if (const TZipEntryInfo* companion = reader->Find(entry->Name + suffix)) {
                    CheckFreeSpace(target, companion->Size);
                    reader->ExtractTo(*companion, target + suffix);
                    companions = true;
                }
            }
            return true;
        }
        RemoveOrRaise(target);
    }
    error = QStringLiteral("W archiwum kopii nie ma pliku bazy danych SQLite.");
    return false;
}

// One consistent database file `image` of the committed state of `database`:
// opening the file lets SQLite recover it first (a hot journal is rolled back,
// a write-ahead log is read), and VACUUM INTO copies one state of it. The
// path goes in as a parameter, never as SQL text.
void WriteConsistentImage(const TDbConnectionParams& params, const QString& database, const QString& image,
                          bool untrusted)
{
    RemoveOrRaise(image);
    std::unique_ptr<TDbConnection> connection = OpenSqliteFile(params, database);
    if (untrusted)
        connection->ExecDirect(QStringLiteral("PRAGMA trusted_schema = OFF"));
    TDbQuery vacuum(*connection, QStringLiteral("VACUUM INTO :plik"));
    vacuum.ParamByName(u"plik").SetAsString(image);
    vacuum.ExecSQL();
    if (!IsSqliteFile(image))
        throw EDbBackupError(QStringLiteral("obraz bazy nie jest plikiem bazy SQLite"));
}

// A safety archive name that is not taken yet: a second restore within the
// same second must not overwrite the first one's copy.
QString FreeSafetyName(const QString& folder, const QString& databaseFile, const QDateTime& at)
{
    const QString suffix = QStringLiteral("przed_odtworzeniem");
    QString name = TDbFileBackup::BackupFileName(folder, databaseFile, at, suffix);
    for (int n = 2; QFileInfo::exists(name) && n < 1000; ++n)
        name = TDbFileBackup::BackupFileName(folder, databaseFile, at, suffix + u'_' + QString::number(n));
    return name;
}

// Whether writing `file` would write over the live database or one of the
// files SQLite keeps beside it.
bool IsLiveDatabaseFile(const QString& file, const QString& databaseFile)
{
    if (SameFile(file, databaseFile))
        return true;
    for (const QString& companion : kCompanions)
        if (SameFile(file, databaseFile + companion))
            return true;
    return false;
}

} // namespace

// ---- routines ------------------------------------------------------------------

bool IsSqliteProvider(const QString& provider) { return provider.compare(u"SQLite", Qt::CaseInsensitive) == 0; }

bool IsSqliteFile(const QString& path)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    return f.read(kSqliteHeader.size()) == kSqliteHeader;
}

bool IsFileInUse(const QString& databaseFile)
{
    TDbFileLock lock;
    QString error;
    if (lock.LockExclusive(databaseFile, error))
        return false;
    return lock.Busy();
}

std::unique_ptr<TDbConnection> OpenSqliteFile(const TDbConnectionParams& params, const QString& file)
{
    QStringList options;
    for (const QString& line : TdmDatabase::BuildSpecificOptions(params).split(QStringLiteral("\r\n")))
        if (!line.isEmpty())
            options << line;
    auto removeFirst = [&](QStringView name) {
        for (qsizetype i = 0; i < options.size(); ++i) {
            const qsizetype eq = options[i].indexOf(u'=');
            const QString key = (eq < 0 ? options[i] : options[i].left(eq)).trimmed();
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                options.removeAt(i);
                return;
            }
        }
    };
    removeFirst(u"SQLite.ForceCreateDatabase");
    removeFirst(u"ForceCreateDatabase");
    options << QStringLiteral("SQLite.ForceCreateDatabase=False");

    TDbOpenParams open;
    open.Dialect = TDbDialect::SQLite;
    open.ProviderName = QStringLiteral("SQLite");
    open.Database = file;
    open.SpecificOptions = options;
    open.CreateIfMissing = false; // a missing file is reported, never created
    auto connection = std::make_unique<TDbConnection>();
    connection->Open(open);
    TdmDatabase::RegisterSQLitePolishCollations(*connection);
    TdmDatabase::RegisterSQLitePolishFunctions(*connection);
    return connection;
}

QString SqliteQuickCheck(TDbConnection& connection)
{
    QStringList problems;
    try {
        TDbQuery q(connection, QStringLiteral("PRAGMA quick_check"));
        for (q.Open(); !q.Eof(); q.Next()) {
            const QString value = q.Field(0).AsString();
            if (value.compare(u"ok", Qt::CaseInsensitive) != 0)
                problems << value;
        }
    } catch (const std::exception& e) {
        problems << ExceptionText(e);
    }
    return problems.join(QStringLiteral("; "));
}

// ---- names and history -------------------------------------------------------------

QString TDbFileBackup::BaseName(const QString& databaseFile)
{
    const QString name = backupfs::FileNameOf(databaseFile);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QString TDbFileBackup::BackupFileNameOfBase(const QString& folder, const QString& baseName, const QDateTime& at,
                                            const QString& suffix)
{
    QString name = baseName + u'_' + at.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    if (!suffix.isEmpty())
        name += u'_' + suffix;
    return backupfs::Join(folder, name + QStringLiteral(".zip"));
}

QString TDbFileBackup::BackupFileName(const QString& folder, const QString& databaseFile, const QDateTime& at,
                                      const QString& suffix)
{
    return BackupFileNameOfBase(folder, BaseName(databaseFile), at, suffix);
}

QString TDbFileBackup::DefaultBackupDirectory(const QString& databaseFile)
{
    return backupfs::Join(QFileInfo(databaseFile).absolutePath(), QStringLiteral("Kopie"));
}

QString TDbFileBackup::ResolveBackupDirectory(const QString& folder, const QString& databaseFile)
{
    const QString trimmed = folder.trimmed();
    return trimmed.isEmpty() ? DefaultBackupDirectory(databaseFile) : trimmed;
}

bool TDbFileBackup::TryParseBackupTimeOfBase(const QString& file, const QString& baseName, QDateTime& at)
{
    at = QDateTime();
    if (baseName.trimmed().isEmpty())
        return false;
    const QRegularExpression pattern(u'^' + QRegularExpression::escape(baseName)
                                         + QStringLiteral("_(\\d{4})(\\d{2})(\\d{2})_(\\d{2})(\\d{2})(\\d{2})(_[A-Za-z0-9_]+)?")
                                         + QRegularExpression::escape(QStringLiteral(".zip")) + u'$',
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(backupfs::FileNameOf(file));
    if (!m.hasMatch())
        return false;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return false;
    at = QDateTime(date, time);
    return true;
}

bool TDbFileBackup::TryParseBackupTime(const QString& file, const QString& databaseFile, QDateTime& at)
{
    return TryParseBackupTimeOfBase(file, BaseName(databaseFile), at);
}

QList<TDbBackupInfo> TDbFileBackup::GetBackupHistoryOfBase(const QString& folder, const QString& baseName)
{
    QList<TDbBackupInfo> history;
    if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir())
        return history;
    for (const QString& name : backupfs::ListFiles(folder, QStringLiteral(".zip"))) {
        QDateTime at;
        if (!TryParseBackupTimeOfBase(name, baseName, at))
            continue;
        TDbBackupInfo info;
        info.FileName = QFileInfo(backupfs::Join(folder, name)).absoluteFilePath();
        info.DatabaseName = baseName;
        info.FinishedAt = at;
        info.SizeBytes = FileSize(info.FileName);
        history.append(info);
    }
    std::sort(history.begin(), history.end(), [](const TDbBackupInfo& a, const TDbBackupInfo& b) {
        if (a.FinishedAt != b.FinishedAt)
            return a.FinishedAt > b.FinishedAt;
        return backupfs::FileNameOf(a.FileName).compare(backupfs::FileNameOf(b.FileName), Qt::CaseInsensitive) > 0;
    });
    return history;
}

QList<TDbBackupInfo> TDbFileBackup::GetBackupHistory(const QString& folder, const QString& databaseFile)
{
    return GetBackupHistoryOfBase(folder, BaseName(databaseFile));
}

QDateTime TDbFileBackup::NewestArchiveTime(const QString& folder, const QString& databaseFile)
{
    const QList<TDbBackupInfo> history = GetBackupHistory(folder, databaseFile);
    return history.isEmpty() ? QDateTime() : history.first().FinishedAt;
}

// ---- backup ------------------------------------------------------------------------

bool TDbFileBackup::Backup(const TDbConnectionParams& params, const QString& archive, QString& error)
{
    error.clear();
    if (!IsSqliteProvider(params.Provider)) {
        error = Format("Kopia pliku bazy: obsługiwana tylko dla bazy SQLite (wybrano: %s).", params.Provider);
        return false;
    }
    if (params.Database.trimmed().isEmpty() || !QFileInfo(params.Database).isFile()) {
        error = Format("Nie znaleziono pliku bazy danych %s.", params.Database);
        return false;
    }
    if (archive.trimmed().isEmpty()) {
        error = QStringLiteral("Nie podano pliku kopii bazy danych.");
        return false;
    }
    const QString image = archive + QStringLiteral(".tmp");
    // The archive, and the image written on the way to it, must never take
    // the place of the database they copy.
    if (IsLiveDatabaseFile(archive, params.Database) || IsLiveDatabaseFile(image, params.Database)) {
        error = Format("Kopii nie można zapisać w miejscu pliku bazy danych %s.", params.Database);
        return false;
    }
    bool written = false;
    try {
        MakePathOrRaise(QFileInfo(archive).absolutePath());
        RemoveOrRaise(image);
        {
            // VACUUM INTO reads one consistent state of the database, also while
            // other connections write to it, and writes it compacted. The path
            // goes in as a parameter, never as SQL text.
            std::unique_ptr<TDbConnection> connection = OpenSqliteFile(params, params.Database);
            TDbQuery vacuum(*connection, QStringLiteral("VACUUM INTO :plik"));
            vacuum.ParamByName(u"plik").SetAsString(image);
            vacuum.ExecSQL();
        }
        if (!IsSqliteFile(image))
            throw EDbBackupError(QStringLiteral("obraz bazy nie jest plikiem bazy SQLite"));
        const std::vector<std::pair<QString, QString>> files{{image, backupfs::FileNameOf(params.Database)}};
        WriteZipArchive(archive, files);
        written = true;
        VerifyArchive(archive, files);
    } catch (const std::exception& e) {
        error = QStringLiteral("Nie można wykonać kopii bazy danych: ") + ExceptionText(e);
        // An archive that failed before it was written was never replaced:
        // libzip puts a new archive in place only when it is complete.
        if (written)
            RemoveQuietly(archive);
    }
    RemoveQuietly(image);
    return error.isEmpty();
}

// ---- restore -----------------------------------------------------------------------

namespace {

// Each step of a restore below either goes on or leaves its reason in
// result.Message and answers false; failures of the file system raise.

bool CheckRestoreRequest(const TDbConnectionParams& params, const QString& backupFile, TDbRestoreResult& result)
{
    if (!IsSqliteProvider(params.Provider)) {
        result.Message = Format("Odtworzenie pliku bazy: obsługiwane tylko dla bazy SQLite (wybrano: %s).", params.Provider);
        return false;
    }
    const QString database = params.Database;
    if (database.trimmed().isEmpty()) {
        result.Message = QStringLiteral("Nie podano pliku bazy danych do odtworzenia.");
        return false;
    }
    if (backupFile.trimmed().isEmpty() || !QFileInfo(backupFile).isFile()) {
        result.Message = Format("Nie znaleziono pliku kopii %s.", backupFile);
        return false;
    }
    if (SameFile(backupFile, database)) {
        result.Message = QStringLiteral("Wskazany plik kopii jest bieżącym plikiem bazy danych.");
        return false;
    }
    return true;
}

// The backup as the one file "restoring": a ZIP archive is extracted, any
// other file is copied.
bool UnpackBackup(const TDbConnectionParams& params, const QString& backupFile, const QString& restoring,
                  TDbRestoreResult& result)
{
    if (QFileInfo(backupFile).suffix().compare(u"zip", Qt::CaseInsensitive) == 0) {
        QString error;
        bool companions = false;
        if (!ExtractDatabase(backupFile, params.Database, restoring, error, companions)) {
            result.Message = error;
            return false;
        }
        if (companions) {
            // The extracted set becomes one file of its committed state,
            // so that nothing of it depends on side files any more.
            const QString image = restoring + QStringLiteral(".obraz");
            try {
                WriteConsistentImage(params, restoring, image, true);
            } catch (...) {
                RemoveQuietly(image);
                throw;
            }
            for (const QString& c : kCompanions)
                RemoveOrRaise(restoring + c);
            backupfs::RenameReplacing(image, restoring);
        }
        return true;
    }
    CheckFreeSpace(restoring, FileSize(backupFile));
    QFile source(backupFile);
    if (!source.copy(restoring))
        throw EDbBackupError(Format("nie można skopiować pliku %s (%s)", backupFile, source.errorString()));
    if (FileSize(restoring) != FileSize(backupFile))
        throw EDbBackupError(QStringLiteral("kopia pliku ma inny rozmiar niż plik źródłowy"));
    if (!IsSqliteFile(restoring)) {
        RemoveQuietly(restoring);
        result.Message = QStringLiteral("Plik kopii nie zawiera bazy danych SQLite.");
        return false;
    }
    return true;
}

bool CheckRestoredFile(const TDbConnectionParams& params, const QString& restoring, TDbRestoreResult& result)
{
    QString problems;
    {
        std::unique_ptr<TDbConnection> connection = OpenSqliteFile(params, restoring);
        // The file comes from outside: its schema may not call functions.
        connection->ExecDirect(QStringLiteral("PRAGMA trusted_schema = OFF"));
        problems = SqliteQuickCheck(*connection);
    }
    for (const QString& c : kCompanions)
        RemoveOrRaise(restoring + c);
    if (!problems.isEmpty()) {
        RemoveQuietly(restoring);
        result.Message = QStringLiteral("Baza z kopii jest uszkodzona - odtworzenie przerwane: ") + problems;
        return false;
    }
    backupfs::SyncFile(restoring);
    return true;
}

// The current database into a safety archive (result.SafetyBackupFile)
// before anything of it changes.
bool WriteSafetyBackup(const TDbConnectionParams& params, const QString& backupDirectory, const QString& restoring,
                       const TDbMaintenanceProgress& progress, TDbRestoreResult& result)
{
    const QString database = params.Database;
    result.SafetyBackupFile =
        FreeSafetyName(TDbFileBackup::ResolveBackupDirectory(backupDirectory, database), database, Clock::Now());
    ReportTo(progress, QStringLiteral("Kopia bezpieczeństwa bieżącej bazy do pliku ") + result.SafetyBackupFile
                           + QStringLiteral("..."));
    bool written = false;
    const QString image = result.SafetyBackupFile + QStringLiteral(".tmp");
    try {
        MakePathOrRaise(QFileInfo(result.SafetyBackupFile).absolutePath());
        const QString name = backupfs::FileNameOf(database);
        // The committed state as one consistent file: the raw file
        // alone may miss what is still in its write-ahead log or hold
        // half of a transaction that only its journal can undo.
        std::vector<std::pair<QString, QString>> files;
        try {
            WriteConsistentImage(params, database, image, false);
            files.emplace_back(image, name);
        } catch (const std::exception&) {
            // A database SQLite cannot read any more (the usual reason
            // to restore) is kept as it lies, with its side files under
            // their own names, which a restore takes along.
            RemoveQuietly(image);
            files.emplace_back(database, name);
            for (const QString& c : kCompanions)
                if (QFileInfo(database + c).isFile())
                    files.emplace_back(database + c, name + c);
        }
        WriteZipArchive(result.SafetyBackupFile, files);
        written = true;
        VerifyArchive(result.SafetyBackupFile, files);
        RemoveQuietly(image);
    } catch (const std::exception& e) {
        RemoveQuietly(image);
        if (written)
            RemoveQuietly(result.SafetyBackupFile);
        result.SafetyBackupFile.clear();
        RemoveQuietly(restoring);
        result.Message = QStringLiteral("Nie wykonano kopii bieżącej bazy - odtworzenie przerwane. ") + ExceptionText(e);
        return false;
    }
    return true;
}

// The companions of the current file belong to it, not to the restored
// database: they are moved aside first and put back when the exchange
// fails. The database itself is replaced by one rename, so it exists
// under its name at every moment.
bool ExchangeDatabaseFile(const QString& database, const QString& restoring, const QString& inUseBecause,
                          TDbRestoreResult& result)
{
    const QString previous = database + QStringLiteral(".poprzednia");
    RemoveOrRaise(previous);
    for (const QString& c : kCompanions)
        RemoveOrRaise(previous + c);
    QStringList moved;
    auto moveBack = [&]() {
        for (const QString& c : moved) {
            try {
                backupfs::RenameReplacing(previous + c, database + c);
            } catch (const std::exception&) {
                // What stays under the ".poprzednia" name is in the safety archive too.
            }
        }
    };
    try {
        for (const QString& c : kCompanions) {
            if (QFileInfo::exists(database + c)) {
                backupfs::RenameReplacing(database + c, previous + c);
                moved << c;
            }
        }
    } catch (const std::exception& e) {
        moveBack();
        RemoveQuietly(restoring);
        result.Message = inUseBecause + ExceptionText(e);
        return false;
    }
    try {
        backupfs::RenameReplacing(restoring, database);
    } catch (...) {
        moveBack();
        throw;
    }
    backupfs::SyncFolder(QFileInfo(database).absolutePath());
    for (const QString& c : moved)
        RemoveQuietly(previous + c);
    return true;
}

} // namespace

TDbRestoreResult TDbFileBackup::Restore(const TDbConnectionParams& params, const QString& backupFile,
                                        const QString& backupDirectory, const TDbMaintenanceProgress& progress)
{
    TDbRestoreResult result;
    const QString inUse = QStringLiteral("Nie można podmienić pliku bazy - baza jest otwarta (zamknij program i połączenia z bazą, a następnie spróbuj ponownie).");
    const QString inUseBecause = QStringLiteral("Nie można podmienić pliku bazy - baza jest otwarta (zamknij program i połączenia z bazą, a następnie spróbuj ponownie): ");
    if (!CheckRestoreRequest(params, backupFile, result))
        return result;
    const QString database = params.Database;

    // The exclusive lock is held until the end, so that no program instance
    // opens the database while it is being replaced.
    TDbFileLock lock;
    auto takeLock = [&]() {
        QString error;
        if (lock.LockExclusive(database, error))
            return true;
        result.Message = lock.Busy() ? inUse : error;
        return false;
    };
    const QString folder = QFileInfo(database).absolutePath();
    if (QFileInfo(folder).isDir() && !takeLock())
        return result;

    const QString restoring = database + QStringLiteral(".odtwarzana");
    try {
        MakePathOrRaise(folder);
        if (!lock.IsLocked() && !takeLock())
            return result;
        RemoveOrRaise(restoring);
        for (const QString& c : kCompanions)
            RemoveOrRaise(restoring + c);
        ReportTo(progress, QStringLiteral("Rozpakowanie kopii ") + backupFile + QStringLiteral("..."));
        if (!UnpackBackup(params, backupFile, restoring, result))
            return result;

        ReportTo(progress, QStringLiteral("Sprawdzanie bazy z kopii..."));
        if (!CheckRestoredFile(params, restoring, result))
            return result;

        if (QFileInfo(database).isFile() && !WriteSafetyBackup(params, backupDirectory, restoring, progress, result))
            return result;

        ReportTo(progress, QStringLiteral("Podmiana pliku bazy danych..."));
        if (!ExchangeDatabaseFile(database, restoring, inUseBecause, result))
            return result;

        result.Success = true;
        result.Message = Format("Odtworzono bazę danych z kopii %s.", backupFile);
        if (!result.SafetyBackupFile.isEmpty())
            result.Message += Format(" Kopia bezpieczeństwa poprzedniej bazy: %s.", result.SafetyBackupFile);
    } catch (const std::exception& e) {
        result.Success = false;
        result.Message = QStringLiteral("Nie można odtworzyć bazy danych: ") + ExceptionText(e);
        RemoveQuietly(restoring);
    }
    return result;
}

} // namespace vendaro
