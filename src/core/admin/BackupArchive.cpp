/*
 * Reads and writes ZIP archives through libzip and wraps the file system calls that backups need,
 * with Polish error texts. A TZipReader lists the archive's directory when it is built; its
 * entries then go to ReadHead for a first look or to ReadChecked, which ExtractTo uses to write a
 * file while size and CRC-32 are verified. WriteZipArchive only registers its files and does the
 * real work when the archive is closed. The backupfs helpers report failure in different ways:
 * some throw, MakePath and RemoveFile return false, and SyncFolder stays silent.
 */
#include "core/admin/BackupArchive.h"
#include "base/Format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <zip.h>

namespace vendaro {

namespace {

// Entry n is the CRC remainder of the single byte n, lowest bit first, so UpdateCrc32 needs one
// lookup per byte instead of eight bit steps. Entry 128 becomes 0xEDB88320: seven shifts bring it
// down to 1, and the eighth step xors the polynomial with 0.
std::array<std::uint32_t, 256> MakeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// libzip and the POSIX calls take paths as bytes, so every path passes through Qt's file name
// encoding first.
QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }

// The reason of a libzip failure in Polish, with the system's text where the
// library names one.
QString ZipErrorText(zip_error_t* error)
{
    const int code = zip_error_code_zip(error);
    QString system;
    // Only for ZIP_ET_SYS is the second code an errno; for other kinds, such as zlib errors, the
    // system's text would describe something unrelated.
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        system = backupfs::SystemErrorText(zip_error_code_system(error));
    auto withSystem = [&](const QString& text) { return system.isEmpty() ? text : Format("%s (%s)", text, system); };
    switch (code) {
    case ZIP_ER_NOZIP: return QStringLiteral("plik nie jest archiwum ZIP");
    case ZIP_ER_INCONS: return QStringLiteral("archiwum jest niespójne lub uszkodzone");
    case ZIP_ER_MULTIDISK: return QStringLiteral("archiwa wieloczęściowe nie są obsługiwane");
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN: return withSystem(QStringLiteral("nie można otworzyć pliku"));
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL: return withSystem(QStringLiteral("błąd odczytu pliku"));
    case ZIP_ER_EOF: return ZipIncompleteText();
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME:
    case ZIP_ER_REMOVE: return withSystem(QStringLiteral("błąd zapisu archiwum"));
    case ZIP_ER_CRC: return ZipChecksumMismatchText();
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("dane w archiwum są uszkodzone");
    case ZIP_ER_MEMORY: return QStringLiteral("brak pamięci");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("archiwum używa nieobsługiwanej metody kompresji");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("archiwum jest zaszyfrowane");
    default: return QString::fromUtf8(zip_error_strerror(error));
    }
}

// When zip_open fails there is no archive to ask, only a number, so a temporary zip_error_t is
// built around it to reuse the translation above. It takes the current errno for system errors, so
// it belongs right after the failed call.
QString ZipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = ZipErrorText(&error);
    zip_error_fini(&error);
    return text;
}

// Closes an opened entry on every way out, including the throws in ReadHead and ReadChecked.
struct TZipFileCloser {
    void operator()(zip_file_t* f) const
    {
        if (f)
            zip_fclose(f);
    }
};
using TZipFilePtr = std::unique_ptr<zip_file_t, TZipFileCloser>;

} // namespace

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t size)
{
    // Built once, on the first call; C++ makes the initialisation of a local static safe between
    // threads.
    static const std::array<std::uint32_t, 256> table = MakeCrcTable();
    const auto* p = static_cast<const unsigned char*>(data);
    // The complements at both ends let a result be fed back in: the last one of a call is undone
    // by the first one of the next, so pieces give the same CRC as the whole block. A size of 0
    // returns crc unchanged.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

QString ZipEntryMissingText() { return QStringLiteral("w archiwum nie ma pliku kopii"); }
QString ZipSizeMismatchText() { return QStringLiteral("rozmiar kopii w archiwum jest inny niż rozmiar pliku kopii"); }
QString ZipIncompleteText() { return QStringLiteral("archiwum kopii jest niepełne"); }
QString ZipChecksumMismatchText() { return QStringLiteral("suma kontrolna kopii w archiwum się nie zgadza"); }

bool IsUnsafeEntryName(const QString& name)
{
    // Backslashes count as separators too, so "a\..\b" is caught as "a/../b". Only a whole part
    // equal to ".." is refused; "a..b" passes.
    QString n = name;
    n.replace(u'\\', u'/');
    if (n.startsWith(u'/'))
        return true;
    if (n.size() >= 2 && n[1] == u':')
        return true;
    for (const QString& part : n.split(u'/'))
        if (part == u"..")
            return true;
    return false;
}

// ---- reading -------------------------------------------------------------------

TZipReader::TZipReader(const QString& archive)
{
    int code = 0;
    // ZIP_CHECKCONS: an archive from outside gets the stricter consistency checks.
    FZip = zip_open(Encoded(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!FZip)
        throw EDbBackupError(ZipErrorText(code));
    const zip_int64_t count = zip_get_num_entries(FZip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(FZip, zip_uint64_t(i), 0, &st) != 0) {
            // The text is fetched before zip_discard because the error belongs to the archive. The
            // handle is released here since a constructor that throws never reaches its
            // destructor.
            const QString reason = ZipErrorText(zip_get_error(FZip));
            zip_discard(FZip);
            FZip = nullptr;
            throw EDbBackupError(reason);
        }
        TZipEntryInfo e;
        e.Index = i;
        // A field of zip_stat_t counts only when its bit in valid is set. A missing name becomes
        // empty, and an unknown size becomes -1, which ReadChecked refuses.
        e.Name = (st.valid & ZIP_STAT_NAME) && st.name ? QString::fromUtf8(st.name) : QString();
        e.Size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : -1;
        e.HasCrc = (st.valid & ZIP_STAT_CRC) != 0;
        e.Crc = st.crc;
        e.IsFolder = e.Name.endsWith(u'/');
        FEntries.push_back(e);
    }
}

TZipReader::~TZipReader()
{
    // The archive is open for reading only, so there is nothing to write back and zip_discard is
    // enough.
    if (FZip)
        zip_discard(FZip);
}

// The pointer leads into FEntries, which is filled only by the constructor, so it holds as long as
// the reader lives. When names repeat, the first entry in archive order wins.
const TZipEntryInfo* TZipReader::Find(const QString& name) const
{
    for (const TZipEntryInfo& e : FEntries)
        if (e.Name == name)
            return &e;
    return nullptr;
}

QByteArray TZipReader::ReadHead(const TZipEntryInfo& entry, qint64 count)
{
    TZipFilePtr file(zip_fopen_index(FZip, zip_uint64_t(entry.Index), 0));
    if (!file)
        throw EDbBackupError(ZipErrorText(zip_get_error(FZip)));
    QByteArray head(count, '\0');
    qint64 done = 0;
    // zip_fread may give fewer bytes than asked, so reading goes on until count is reached or the
    // entry ends. The truncate below then cuts off the zero bytes that were not filled. The
    // entry's stated size and CRC are not compared here.
    while (done < count) {
        const zip_int64_t n = zip_fread(file.get(), head.data() + done, zip_uint64_t(count - done));
        if (n < 0)
            throw EDbBackupError(ZipErrorText(zip_file_get_error(file.get())));
        if (n == 0)
            break;
        done += n;
    }
    head.truncate(done);
    return head;
}

void TZipReader::ReadChecked(const TZipEntryInfo& entry, const std::function<void(const char*, qint64)>& sink)
{
    if (entry.Size < 0)
        throw EDbBackupError(ZipSizeMismatchText());
    TZipFilePtr file(zip_fopen_index(FZip, zip_uint64_t(entry.Index), 0));
    if (!file)
        throw EDbBackupError(ZipErrorText(zip_get_error(FZip)));
    std::vector<char> buffer(static_cast<size_t>(kBackupBufferSize));
    std::uint32_t crc = 0;
    qint64 left = entry.Size;
    while (left > 0) {
        // Asking for no more than is left keeps the total within the stated size: 2,500,000 bytes
        // take at least three reads, of up to 1,048,576, 1,048,576 and 402,848.
        const qint64 want = std::min(kBackupBufferSize, left);
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), zip_uint64_t(want));
        if (n < 0)
            throw EDbBackupError(ZipErrorText(zip_file_get_error(file.get())));
        // The data ended while bytes were still due. Without this check the loop would spin for
        // ever on reads of 0.
        if (n == 0)
            throw EDbBackupError(ZipIncompleteText());
        crc = UpdateCrc32(crc, buffer.data(), size_t(n));
        // The sink gets each piece before the final size and CRC checks, so a caller must discard
        // what it has stored if this method throws, as ExtractTo does.
        if (sink)
            sink(buffer.data(), n);
        left -= n;
    }
    // Nothing may follow the size the directory gives.
    char extra = 0;
    const zip_int64_t more = zip_fread(file.get(), &extra, 1);
    if (more > 0)
        throw EDbBackupError(ZipSizeMismatchText());
    // libzip compares its own CRC when it reaches the end of the data, so this last read can fail
    // although all the earlier ones worked.
    if (more < 0)
        throw EDbBackupError(ZipErrorText(zip_file_get_error(file.get())));
    if (entry.HasCrc && crc != entry.Crc)
        throw EDbBackupError(ZipChecksumMismatchText());
}

// An existing target is emptied as soon as it is opened and removed if a later step fails, so its
// former content does not survive a failed extraction.
void TZipReader::ExtractTo(const TZipEntryInfo& entry, const QString& target)
{
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EDbBackupError(Format("nie można utworzyć pliku %s (%s)", target, out.errorString()));
    try {
        ReadChecked(entry, [&](const char* data, qint64 size) {
            if (out.write(data, size) != size)
                throw EDbBackupError(Format("błąd zapisu pliku %s (%s)", target, out.errorString()));
        });
        // The order matters: flush hands Qt's buffer to the system, and only then can fsync force
        // those bytes to the disk.
        if (!out.flush() || ::fsync(out.handle()) != 0)
            throw EDbBackupError(Format("błąd zapisu pliku %s (%s)", target, out.errorString()));
        out.close();
    } catch (...) {
        out.close();
        QFile::remove(target);
        throw;
    }
}

// ---- writing -------------------------------------------------------------------

void WriteZipArchive(const QString& archive, const std::vector<std::pair<QString, QString>>& files)
{
    int code = 0;
    // ZIP_TRUNCATE ignores what an existing archive held, so the result contains just the given
    // files.
    zip_t* z = zip_open(Encoded(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z)
        throw EDbBackupError(Format("nie można utworzyć archiwum %s: %s", archive, ZipErrorText(code)));
    // Always throws, after zip_discard has freed the archive without writing it; z must not be
    // used afterwards. The reason is read first because the error belongs to z.
    auto fail = [&](zip_error_t* error) {
        const QString reason = ZipErrorText(error);
        zip_discard(z);
        throw EDbBackupError(Format("nie można zapisać archiwum %s: %s", archive, reason));
    };
    for (const auto& [file, entry] : files) {
        zip_error_t error;
        zip_error_init(&error);
        // Start 0 and length -1 mean the whole file. Its content is read only in zip_close, so the
        // files must stay in place and unchanged until this function returns.
        zip_source_t* source = zip_source_file_create(Encoded(file).constData(), 0, -1, &error);
        if (!source) {
            const QString reason = ZipErrorText(&error);
            zip_error_fini(&error);
            zip_discard(z);
            throw EDbBackupError(Format("nie można odczytać pliku %s: %s", file, reason));
        }
        zip_error_fini(&error);
        const QByteArray name = entry.toUtf8();
        // On success the archive owns the source; on failure it is still ours, hence the
        // zip_source_free below. ZIP_FL_OVERWRITE lets a later file replace an earlier one with
        // the same entry name.
        const zip_int64_t index = zip_file_add(z, name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            fail(zip_get_error(z));
        }
        if (zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0)
            fail(zip_get_error(z));
    }
    // Reading, compressing and writing happen here. A failed zip_close leaves the archive open,
    // which is why fail can still read its error and discard it.
    if (zip_close(z) != 0)
        fail(zip_get_error(z));
}

// ---- files and folders -------------------------------------------------------------

namespace backupfs {

bool IsLocalAbsolutePath(const QString& path) { return path.trimmed().startsWith(u'/'); }

QString NotLocalFolderText(const QString& folder)
{
    return Format("Katalog kopii „%s” nie jest pełną ścieżką katalogu tego komputera - podaj pełną ścieżkę, "
                  "np. /srv/kopie.",
                  folder);
}

QString SystemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool MakePath(const QString& folder) { return !folder.isEmpty() && QDir().mkpath(folder) && QFileInfo(folder).isDir(); }

bool RemoveFile(const QString& file, QString* error)
{
    const QByteArray path = Encoded(file);
    // A file that is already gone counts as removed, since the wanted state is reached.
    if (::unlink(path.constData()) == 0 || errno == ENOENT)
        return true;
    if (error)
        *error = Format("nie można usunąć pliku %s (%s)", file, SystemErrorText(errno));
    return false;
}

void RenameReplacing(const QString& from, const QString& to)
{
    if (::rename(Encoded(from).constData(), Encoded(to).constData()) != 0)
        throw EDbBackupError(Format("nie można zmienić nazwy pliku %s na %s (%s)", from, to, SystemErrorText(errno)));
}

void SyncFile(const QString& file)
{
    // fsync works on the file, not on what this descriptor wrote, so opening it read-only after
    // another writer has finished is enough.
    const int fd = ::open(Encoded(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EDbBackupError(Format("nie można otworzyć pliku %s (%s)", file, SystemErrorText(errno)));
    const int rc = ::fsync(fd);
    // Saved at once because close may change errno before the message is made.
    const int saved = errno;
    ::close(fd);
    if (rc != 0)
        throw EDbBackupError(Format("błąd zapisu pliku %s (%s)", file, SystemErrorText(saved)));
}

void SyncFolder(const QString& folder)
{
    // An empty folder stands for the current directory, which matches FolderOf returning an empty
    // text for a bare file name.
    const int fd = ::open(Encoded(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QStringList ListFiles(const QString& folder, const QString& extension)
{
    QStringList names;
    if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir())
        return names;
    DIR* dir = ::opendir(Encoded(folder).constData());
    if (!dir)
        throw EDbBackupError(Format("nie można odczytać katalogu %s (%s)", folder, SystemErrorText(errno)));
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // therefore cleared before the first call and again after the file check below, which may set
    // it.
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == u"." || name == u".." || !name.endsWith(extension, Qt::CaseInsensitive))
            continue;
        if (QFileInfo(Join(folder, name)).isFile())
            names << name;
        errno = 0;
    }
    // Kept before closedir, which may change errno.
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        throw EDbBackupError(Format("nie można odczytać katalogu %s (%s)", folder, SystemErrorText(error)));
    return names;
}

QString Join(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder + name;
    return folder + u'/' + name;
}

QString FileNameOf(const QString& path)
{
    const qsizetype sep = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return sep < 0 ? path : path.mid(sep + 1);
}

QString FolderOf(const QString& path)
{
    const qsizetype sep = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    if (sep < 0)
        return QString();
    // For "/a.zip" the separator is at 0 and the folder is "/"; an empty text would mean that the
    // path has no folder.
    return sep == 0 ? path.left(1) : path.left(sep);
}

} // namespace backupfs

} // namespace vendaro
