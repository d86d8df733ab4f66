/*
 * Makes and restores SQL Server backups kept as ZIP archives. The server writes or reads a plain
 * .bak in a work folder under the program's data folder, and this code packs, checks or unpacks it
 * on the same computer, which is why a server on another machine is refused. Backup runs server
 * backup, packing, verification and removal of the .bak; Restore unpacks first, lets the server
 * restore, then packs the safety copy the server step left. The data folder is shared state that
 * must be set before either operation, and the helpers raise EDbBackupError, which Backup and
 * Restore turn into messages.
 */
#include "core/admin/DbZipBackup.h"
#include "base/Format.h"
#include "core/admin/BackupArchive.h"
#include "core/admin/DbFileBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vendaro {

namespace {

std::mutex gDataFolderLock;
// Guarded by gDataFolderLock and read through ProgramDataFolder, which returns a copy made under
// the lock. While it is blank, the default and work folders are blank too, and Backup and Restore
// refuse to start.
QString gDataFolder;

// Put before the messages of failures that happen ahead of the server's restore step. It must not
// be used after TDbMaintenance::Restore has been called, when the data may have changed.
const QString kNotStarted = QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian. ");

// Creates the folder with its parents; raises "nie można założyć katalogu (...)".
void CreateFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), ec);
    // The folder's presence decides, not the error code, so a folder that another process created
    // in the meantime counts as success.
    if (QFileInfo(folder).isDir())
        return;
    const QString reason = ec ? QString::fromLocal8Bit(ec.message().c_str()) : QStringLiteral("nieznany błąd");
    throw EDbBackupError(Format("nie można założyć katalogu (%s)", reason));
}

// Gives -1 for a missing path or a folder, so that neither can be mistaken for an empty file of
// size 0.
qint64 FileSize(const QString& file)
{
    const QFileInfo info(file);
    return info.isFile() ? info.size() : -1;
}

// Brings spellings of one folder to a single form for comparing: "C:\Kopie" and "C:/Kopie/" both
// become "C:/Kopie/". Letter case is kept and links are not resolved. A blank folder becomes "/",
// the same key as the root, so callers have to rule out blank folders first.
QString FolderKey(QString folder)
{
    folder = folder.trimmed();
    folder.replace(u'\\', u'/');
    folder = QDir::cleanPath(folder);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// ---- POSIX access lists ------------------------------------------------------------
// The kernel's extended-attribute form of an access list: a version word,
// then entries of tag, permissions and id, sorted by tag and id.

constexpr quint16 kAclUserObj = 0x01;
constexpr quint16 kAclUser = 0x02;
constexpr quint16 kAclGroupObj = 0x04;
constexpr quint16 kAclGroup = 0x08;
constexpr quint16 kAclMask = 0x10;
constexpr quint16 kAclOther = 0x20;
constexpr quint32 kAclVersion = 2;
constexpr quint32 kAclUndefinedId = 0xFFFFFFFFu;

// One decoded entry, 8 bytes in the attribute. Id matters only for the named user and group tags;
// the other entries carry kAclUndefinedId.
struct TAclEntry {
    quint16 Tag;
    quint16 Perm;
    quint32 Id;
};

// Builds the three entries that say the same as the mode bits: mode 0750 gives owner 7, group 5
// and others 0.
std::vector<TAclEntry> AclFromMode(mode_t mode)
{
    return {{kAclUserObj, quint16((mode >> 6) & 7), kAclUndefinedId},
            {kAclGroupObj, quint16((mode >> 3) & 7), kAclUndefinedId},
            {kAclOther, quint16(mode & 7), kAclUndefinedId}};
}

// Reads one access list in two calls, the first asking only for the size. A folder without the
// attribute (ENODATA) gets the list its mode implies, so callers always have the owner, group and
// other entries to add to; other errors, such as a file system without access lists, raise.
std::vector<TAclEntry> ReadAcl(const QByteArray& path, const char* attribute, mode_t mode)
{
    const ssize_t size = ::getxattr(path.constData(), attribute, nullptr, 0);
    if (size < 0) {
        if (errno == ENODATA)
            return AclFromMode(mode);
        throw EDbBackupError(backupfs::SystemErrorText(errno));
    }
    QByteArray data(size, '\0');
    const ssize_t read = ::getxattr(path.constData(), attribute, data.data(), size_t(data.size()));
    if (read < 0)
        throw EDbBackupError(backupfs::SystemErrorText(errno));
    // The length must be 4 bytes of version plus whole 8-byte entries, so three entries make 28
    // bytes. Checking this here keeps the loop below from reading past the data.
    if (read < 4 || (read - 4) % 8 != 0 || qFromLittleEndian<quint32>(data.constData()) != kAclVersion)
        return AclFromMode(mode);
    std::vector<TAclEntry> entries;
    for (ssize_t at = 4; at < read; at += 8)
        entries.push_back({qFromLittleEndian<quint16>(data.constData() + at),
                           qFromLittleEndian<quint16>(data.constData() + at + 2),
                           qFromLittleEndian<quint32>(data.constData() + at + 4)});
    return entries;
}

// Gives the user read, write and execute (7), raising an existing entry instead of adding a second
// one, since the kernel refuses a list that names the same user twice.
void SetUserEntry(std::vector<TAclEntry>& entries, uid_t uid)
{
    for (TAclEntry& e : entries) {
        if (e.Tag == kAclUser && e.Id == quint32(uid)) {
            e.Perm = 7;
            return;
        }
    }
    entries.push_back({kAclUser, 7, quint32(uid)});
}

// Takes the list by value because it drops the old mask, adds a new one and sorts before encoding.
// With a group entry of 5 and a named user of 7, the mask becomes 7; a mask left at 5 would cut
// that user down to 5.
void WriteAcl(const QByteArray& path, const char* attribute, std::vector<TAclEntry> entries)
{
    // The mask is the union of what the group class may do, as setfacl sets it.
    quint16 mask = 0;
    std::erase_if(entries, [](const TAclEntry& e) { return e.Tag == kAclMask; });
    for (const TAclEntry& e : entries)
        if (e.Tag == kAclUser || e.Tag == kAclGroup || e.Tag == kAclGroupObj)
            mask |= e.Perm;
    entries.push_back({kAclMask, mask, kAclUndefinedId});
    // The kernel rejects a list whose entries are not in tag order. The tag constants grow in that
    // order, so comparing the numbers is enough, and the id settles the order among named users or
    // groups.
    std::sort(entries.begin(), entries.end(), [](const TAclEntry& a, const TAclEntry& b) {
        return a.Tag != b.Tag ? a.Tag < b.Tag : a.Id < b.Id;
    });
    QByteArray data(qsizetype(4 + 8 * entries.size()), '\0');
    qToLittleEndian<quint32>(kAclVersion, data.data());
    for (size_t i = 0; i < entries.size(); ++i) {
        char* p = data.data() + 4 + 8 * i;
        qToLittleEndian<quint16>(entries[i].Tag, p);
        qToLittleEndian<quint16>(entries[i].Perm, p + 2);
        qToLittleEndian<quint32>(entries[i].Id, p + 4);
    }
    if (::setxattr(path.constData(), attribute, data.constData(), size_t(data.size()), 0) != 0)
        throw EDbBackupError(backupfs::SystemErrorText(errno));
}

// Compares the whole type name, so "nfs4" needs its own place beside "nfs". A type that is not
// listed counts as local.
bool IsNetworkFileSystem(const QByteArray& type)
{
    static const char* const kTypes[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "coda", "9p",
                                         "ceph", "glusterfs", "lustre", "gfs2", "ocfs2", "davfs", "fuse.sshfs",
                                         "fuse.glusterfs", "fuse.davfs2", "fuse.rclone", "fuse.s3fs", "sshfs"};
    for (const char* t : kTypes)
        if (type == t)
            return true;
    return false;
}

} // namespace

// ---- folders and names ---------------------------------------------------------------

void TDbZipBackup::SetProgramDataFolder(const QString& folder)
{
    std::lock_guard guard(gDataFolderLock);
    gDataFolder = folder.trimmed();
}

QString TDbZipBackup::ProgramDataFolder()
{
    std::lock_guard guard(gDataFolderLock);
    return gDataFolder;
}

QString TDbZipBackup::DefaultDirectory()
{
    const QString data = ProgramDataFolder();
    return data.isEmpty() ? QString() : backupfs::Join(data, QStringLiteral("Kopie"));
}

QString TDbZipBackup::WorkDirectory()
{
    const QString folder = DefaultDirectory();
    return folder.isEmpty() ? QString() : backupfs::Join(folder, QStringLiteral("Robocze"));
}

// A blank folder means the default one, which is itself blank while no data folder is set.
// Trailing separators are cut, so "/kopie//" becomes "/kopie".
QString TDbZipBackup::NormalizeDirectory(const QString& folder)
{
    QString f = folder.trimmed();
    if (f.isEmpty())
        return DefaultDirectory();
    // A root has to keep its separator: "/" would become empty, and "C:\" would become "C:", which
    // means the current folder of that drive.
    auto isRoot = [](const QString& s) { return s == u"/" || s == u"\\" || (s.size() == 3 && s[1] == u':'); };
    while ((f.endsWith(u'/') || f.endsWith(u'\\')) && !isRoot(f))
        f.chop(1);
    return f;
}

// Replaces control characters and those not allowed in Windows file names, so "Firma/2" gives
// "Firma_2". Backup names and the history search both go through here and must agree, or archives
// would not be found again.
QString TDbZipBackup::ArchiveBaseName(const QString& databaseName)
{
    QString base = databaseName;
    for (QChar& c : base)
        if (c.unicode() < 32 || QStringView(u"/\\:*?\"<>|").contains(c))
            c = u'_';
    return base;
}

QString TDbZipBackup::BackupFileName(const QString& folder, const QString& databaseName, const QDateTime& at,
                                     const QString& suffix)
{
    return TDbFileBackup::BackupFileNameOfBase(folder, ArchiveBaseName(databaseName), at, suffix);
}

bool SameDirectory(const QString& a, const QString& b) { return FolderKey(a) == FolderKey(b); }

bool IsNetworkPath(const QString& path)
{
    QString p = path.trimmed();
    // Has to be tested before the prefix is cut below: "\\?\UNC\srv\dane" would turn into
    // "UNC\srv\dane", which no longer looks like a network path.
    if (p.startsWith(QStringLiteral("\\\\?\\UNC\\"), Qt::CaseInsensitive))
        return true;
    if (p.startsWith(QStringLiteral("\\\\?\\")) || p.startsWith(QStringLiteral("\\\\.\\")))
        p = p.mid(4);
    if (p.startsWith(QStringLiteral("\\\\")) || p.startsWith(QStringLiteral("//")))
        return true;
    // What is left without a leading slash, such as "C:\Kopie" or a relative path, counts as local
    // without asking the file system.
    if (!p.startsWith(u'/'))
        return false;
    // A folder that does not exist yet lies on the file system of its nearest
    // existing parent.
    QString existing = QDir::cleanPath(p);
    // Ends at "/" at the latest. For "/mnt/nas/a/b" with only "/mnt/nas" existing, the file system
    // of "/mnt/nas" decides.
    while (!QFileInfo::exists(existing) && existing != u"/")
        existing = QFileInfo(existing).absolutePath();
    const QStorageInfo storage(existing);
    return storage.isValid() && IsNetworkFileSystem(storage.fileSystemType());
}

// The server writes its .bak to a disk of its own computer, so packing works only when that is
// this computer. On success `info` also carries the service account that the callers pass on to
// the folder preparation.
bool CheckLocalServer(const TDbConnectionParams& params, const QString& caption, TDbServerInfo& info, QString& error)
{
    if (!TDbMaintenance::ReadServerInfo(params, info, error))
        return false;
    if (IsLocalComputerName(info.ComputerName)) {
        error.clear();
        return true;
    }
    error = Format("%s: kopia w pliku ZIP wymaga SQL Server na tym komputerze (serwer działa na komputerze %s) - wykonaj ją na komputerze z serwerem albo wyłącz kopię ZIP w parametrach programu.",
                   caption, info.ComputerName);
    return false;
}

// Adds the account to two lists of the folder: the access list, which governs the folder itself,
// and the default list, which new files and subfolders inherit. Changing only the first would
// leave files created later out of the account's reach.
void GrantModifyAccess(const QString& folder, const QString& trustee)
{
    QString name = trustee.trimmed();
    // Drops a domain or computer prefix: "SRV\mssql" becomes "mssql". Without a backslash
    // lastIndexOf gives -1, so the whole name is kept.
    name = name.mid(name.lastIndexOf(u'\\') + 1);
    if (name.isEmpty())
        throw EDbBackupError(QStringLiteral("nie podano konta"));
    const QByteArray account = name.toLocal8Bit();
    // The strings of `entry` point into `buffer`, so the buffer must outlive their use. An unknown
    // name is no error for getpwnam_r: it returns 0 and leaves `found` null, hence both tests.
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwnam_r(account.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        throw EDbBackupError(Format("nie ma użytkownika %s w tym systemie", name));
    const uid_t uid = found->pw_uid;
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        throw EDbBackupError(Format("nie można nadać uprawnień do katalogu %s (%s)", folder,
                                    backupfs::SystemErrorText(errno)));
    try {
        std::vector<TAclEntry> access = ReadAcl(path, "system.posix_acl_access", st.st_mode);
        SetUserEntry(access, uid);
        WriteAcl(path, "system.posix_acl_access", access);
        // Inherited by what is created in the folder: the account may use it,
        // and so may the folder's owner when the account created it.
        std::vector<TAclEntry> inherited = ReadAcl(path, "system.posix_acl_default", st.st_mode);
        SetUserEntry(inherited, uid);
        if (st.st_uid != uid)
            SetUserEntry(inherited, st.st_uid);
        WriteAcl(path, "system.posix_acl_default", inherited);
    } catch (const EDbBackupError& e) {
        throw EDbBackupError(Format("nie można nadać uprawnień do katalogu %s (%s)", folder, e.Message()));
    }
}

// Failing to create the folder raises, while failing to grant access does not. A blank account
// means that the folder is only created.
void EnsureDirectoryAccess(const QString& folder, const QString& account)
{
    CreateFolder(folder);
    // No access is granted to all users of the computer: the folder holds whole
    // copies of the company's data. Only the server's account is let in.
    if (!account.trimmed().isEmpty()) {
        try {
            GrantModifyAccess(folder, account);
        } catch (const EDbBackupError&) {
            // The server step that follows reports the folder it cannot reach.
        }
    }
}

void PrepareBackupDirectories(const QString& folder, const QString& serviceAccount)
{
    try {
        if (IsNetworkPath(folder))
            CreateFolder(folder);
        else
            EnsureDirectoryAccess(folder, QString());
    } catch (const std::exception& e) {
        throw EDbBackupError(Format("%s: %s", folder, ExceptionText(e)));
    }
    const QString work = TDbZipBackup::WorkDirectory();
    try {
        if (work.isEmpty())
            throw EDbBackupError(QStringLiteral("nie ustawiono katalogu danych programu"));
        EnsureDirectoryAccess(work, serviceAccount);
    } catch (const std::exception& e) {
        throw EDbBackupError(Format("%s: %s", work, ExceptionText(e)));
    }
}

// Checks by opening the archive anew, so the test covers what was written and not what the writer
// held in memory. The cheap checks of name and size come before the content is read.
void VerifyZipEntry(const QString& archive, const QString& entryName, qint64 expectedSize)
{
    TZipReader reader(archive);
    const TZipEntryInfo* entry = reader.Find(entryName);
    if (!entry)
        throw EDbBackupError(ZipEntryMissingText());
    if (entry->Size != expectedSize)
        throw EDbBackupError(ZipSizeMismatchText());
    reader.ReadChecked(*entry);
}

// Either leaves an archive that passed verification or raises and removes it, so a broken file
// cannot appear in the backup history. An archive of the same name is deleted first; the source
// file is left for the caller to delete.
void ZipAndVerify(const QString& file, const QString& archive)
{
    try {
        QString error;
        if (!backupfs::RemoveFile(archive, &error))
            throw EDbBackupError(error);
        const QString name = backupfs::FileNameOf(file);
        WriteZipArchive(archive, {{file, name}});
        VerifyZipEntry(archive, name, FileSize(file));
    } catch (...) {
        backupfs::RemoveFile(archive);
        throw;
    }
}

// Fails in two ways: it returns false with `error` when the file is no readable archive or holds
// no suitable entry, and raises when space is short or extraction fails. The caller must handle
// both and remove what may be left at `target`.
bool ExtractBakFromZip(const QString& archive, const QString& target, QString& error)
{
    error.clear();
    // Held by pointer so that only the opening lies inside the try block, while the reader lives
    // on until the chosen entry is extracted.
    std::unique_ptr<TZipReader> reader;
    try {
        reader = std::make_unique<TZipReader>(archive);
    } catch (const EDbBackupError& e) {
        error = QStringLiteral("Plik kopii nie jest poprawnym archiwum ZIP: ") + e.Message();
        return false;
    }
    const TZipEntryInfo* chosen = nullptr;
    for (const TZipEntryInfo& e : reader->Entries()) {
        if (!e.IsFolder && !IsUnsafeEntryName(e.Name) && e.Name.endsWith(QStringLiteral(".bak"), Qt::CaseInsensitive)) {
            chosen = &e;
            break;
        }
    }
    // A sole entry is accepted under any name, for instance "firma.dat"; with two entries and no
    // .bak among them the choice would be a guess, so the archive is refused.
    if (!chosen && reader->Entries().size() == 1) {
        const TZipEntryInfo& only = reader->Entries().front();
        if (!only.IsFolder && !IsUnsafeEntryName(only.Name))
            chosen = &only;
    }
    if (!chosen) {
        error = QStringLiteral("W archiwum nie ma pliku kopii bazy SQL Server (.bak).");
        return false;
    }
    const QStorageInfo storage(QFileInfo(target).absolutePath());
    // A free space that cannot be determined skips this check instead of blocking the restore. The
    // entry's unpacked size is compared, and 1048576 bytes make one MB in the message.
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < chosen->Size)
        throw EDbBackupError(Format("za mało miejsca na dysku (kopia ma %d MB, wolne %d MB)",
                                    qint64(chosen->Size / 1048576), qint64(storage.bytesAvailable() / 1048576)));
    reader->ExtractTo(*chosen, target);
    return true;
}

// The old target goes first because QFile::copy does not overwrite an existing file. The sizes are
// compared afterwards; the contents are not.
void CopyFileChecked(const QString& source, const QString& target)
{
    QString error;
    if (!backupfs::RemoveFile(target, &error))
        throw EDbBackupError(error);
    QFile in(source);
    if (!in.copy(target))
        throw EDbBackupError(Format("nie można skopiować pliku %s (%s)", source, in.errorString()));
    if (FileSize(source) != FileSize(target))
        throw EDbBackupError(QStringLiteral("kopia pliku ma inny rozmiar niż plik źródłowy"));
}

// A best effort: the server's error is dropped, so a leftover copy never turns a finished backup
// or restore into a failed one.
void DeleteBackupCopy(const TDbConnectionParams& params, const QString& file)
{
    if (!QFileInfo::exists(file) || backupfs::RemoveFile(file))
        return;
    // A file the server wrote may be beyond this program's rights; the server
    // may delete it.
    QString error;
    TDbMaintenance::DeleteBackupFile(params, backupfs::FolderOf(file), file, error);
}

// ---- operations ------------------------------------------------------------------------

bool TDbZipBackup::Backup(const TDbConnectionParams& params, const QString& archive, QString& error)
{
    error.clear();
    if (params.Database.trimmed().isEmpty()) {
        error = QStringLiteral("Kopia bazy danych: wybierz bazę.");
        return false;
    }
    if (archive.trimmed().isEmpty()) {
        error = QStringLiteral("Kopia bazy danych: podaj plik kopii.");
        return false;
    }
    if (WorkDirectory().isEmpty()) {
        error = QStringLiteral("Kopia bazy danych: nie ustawiono katalogu danych programu.");
        return false;
    }
    if (!backupfs::IsLocalAbsolutePath(archive)) {
        error = QStringLiteral("Kopia bazy danych: ") + backupfs::NotLocalFolderText(backupfs::FolderOf(archive.trimmed()));
        return false;
    }
    TDbServerInfo info;
    if (!CheckLocalServer(params, QStringLiteral("Kopia bazy danych"), info, error))
        return false;
    try {
        PrepareBackupDirectories(QFileInfo(archive).absolutePath(), info.ServiceAccount);
    } catch (const std::exception& e) {
        error = QStringLiteral("Kopia bazy danych: nie można przygotować katalogu kopii ") + ExceptionText(e);
        return false;
    }
    // Named after the archive, so "Firma_20240102_030405.zip" is first written by the server as
    // "Firma_20240102_030405.bak" in the work folder.
    const QString serverFile =
        backupfs::Join(WorkDirectory(), TDbFileBackup::BaseName(archive) + QStringLiteral(".bak"));
    if (TDbMaintenance::Backup(params, serverFile, error, false)) {
        try {
            ZipAndVerify(serverFile, archive);
        } catch (const std::exception& e) {
            error = QStringLiteral("Kopia bazy danych: nie można spakować kopii do pliku ZIP: ") + ExceptionText(e);
        }
    }
    // Runs after failures too, since the server or the packing may have stopped halfway. The
    // result is then read from `error`, so nothing between the packing and the return may clear
    // it.
    DeleteBackupCopy(params, serverFile);
    return error.isEmpty();
}

TDbRestoreResult TDbZipBackup::Restore(const TDbConnectionParams& params, const QString& backupFile,
                                       const QString& backupDirectory, const TDbMaintenanceProgress& progress)
{
    TDbRestoreResult result;
    if (backupFile.trimmed().isEmpty()) {
        result.Message = QStringLiteral("Odtworzenie bazy danych: wybierz plik kopii.");
        return result;
    }
    const QString work = WorkDirectory();
    if (work.isEmpty()) {
        result.Message = kNotStarted + QStringLiteral("Nie ustawiono katalogu danych programu.");
        return result;
    }
    const QString folder = NormalizeDirectory(backupDirectory);
    if (!backupfs::IsLocalAbsolutePath(folder)) {
        result.Message = kNotStarted + backupfs::NotLocalFolderText(folder);
        return result;
    }
    TDbServerInfo info;
    QString error;
    if (!CheckLocalServer(params, QStringLiteral("Odtworzenie bazy danych"), info, error)) {
        result.Message = kNotStarted + error;
        return result;
    }
    try {
        PrepareBackupDirectories(folder, info.ServiceAccount);
    } catch (const std::exception& e) {
        result.Message = QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian. Nie można przygotować katalogu kopii ") + ExceptionText(e);
        return result;
    }

    QString source = backupFile;
    QString working;
    // The extension alone decides, not the content. A plain backup on a local disk skips this
    // block and is given to the server where it lies; archives and network files first become a
    // local working copy.
    const bool isArchive = QFileInfo(backupFile).suffix().compare(u"zip", Qt::CaseInsensitive) == 0;
    if (isArchive || IsNetworkPath(backupFile)) {
        ReportTo(progress, isArchive ? QStringLiteral("Rozpakowywanie kopii...")
                                     : QStringLiteral("Kopiowanie pliku kopii z dysku sieciowego..."));
        // The extra ".odtwarzana" keeps the working copy apart from the plain .bak that Backup
        // would write for an archive of the same name.
        working = backupfs::Join(work, TDbFileBackup::BaseName(backupFile) + QStringLiteral(".odtwarzana.bak"));
        try {
            if (isArchive) {
                if (!ExtractBakFromZip(backupFile, working, error)) {
                    backupfs::RemoveFile(working);
                    result.Message = kNotStarted + error;
                    return result;
                }
            } else {
                CopyFileChecked(backupFile, working);
            }
        } catch (const std::exception& e) {
            backupfs::RemoveFile(working);
            result.Message = QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian. Nie można ")
                + (isArchive ? QStringLiteral("rozpakować") : QStringLiteral("skopiować")) + QStringLiteral(" kopii: ")
                + ExceptionText(e);
            return result;
        }
        source = working;
    }

    // Replaces the whole result, so from here on success is what the server step reports; the
    // steps below only clean up and adjust the message and the safety file's name.
    result = TDbMaintenance::Restore(params, source, work, progress);

    if (!working.isEmpty()) {
        backupfs::RemoveFile(working);
        // The working copy is gone by now, so the message has to name the file the user picked.
        result.Message.replace(working, backupFile);
    }
    const QString safety = result.SafetyBackupFile;
    if (!safety.isEmpty() && QFileInfo(safety).isFile()) {
        const QString safetyArchive =
            backupfs::Join(folder, TDbFileBackup::BaseName(safety) + QStringLiteral(".zip"));
        // The plain safety copy is deleted only after its archive has been verified. If packing
        // fails, the copy stays, SafetyBackupFile still points to it, and the restore's own
        // success is unchanged.
        try {
            ZipAndVerify(safety, safetyArchive);
            DeleteBackupCopy(params, safety);
            result.Message.replace(safety, safetyArchive);
            result.SafetyBackupFile = safetyArchive;
        } catch (const std::exception& e) {
            result.Message += QStringLiteral(" Kopii bezpieczeństwa nie spakowano do ZIP: ") + ExceptionText(e);
        }
    }
    return result;
}

// Joins the archives in the folder with the server's own records. An unreadable folder gives false
// and an empty list; a failed server query gives false as well, but the archives already found
// stay in `history`.
bool TDbZipBackup::GetBackupHistory(const TDbConnectionParams& params, const QString& folder,
                                    QList<TDbBackupInfo>& history, QString& error)
{
    history.clear();
    error.clear();
    const QString zipFolder = NormalizeDirectory(folder);
    try {
        history = TDbFileBackup::GetBackupHistoryOfBase(zipFolder, ArchiveBaseName(params.Database));
    } catch (const std::exception& e) {
        history.clear();
        error = QStringLiteral("Nie można odczytać listy kopii ZIP: ") + ExceptionText(e);
        return false;
    }
    QList<TDbBackupInfo> server;
    const bool ok = TDbMaintenance::GetBackupHistory(params, server, error);
    const QString work = WorkDirectory();
    for (const TDbBackupInfo& info : server) {
        const QString at = backupfs::FolderOf(info.FileName);
        // The server's records of this program's own ZIP backups are listed
        // once, as their archives.
        if ((!zipFolder.isEmpty() && SameDirectory(at, zipFolder)) || (!work.isEmpty() && SameDirectory(at, work)))
            continue;
        history.append(info);
    }
    // The list comes from two sources and so must be sorted again, newest first. The stable sort
    // keeps archives ahead of server records with the same time.
    std::stable_sort(history.begin(), history.end(),
                     [](const TDbBackupInfo& a, const TDbBackupInfo& b) { return a.FinishedAt > b.FinishedAt; });
    return ok;
}

} // namespace vendaro
