#pragma once
// ZIP archives of database backups: writing deflated entries, reading entries
// back with their size and CRC-32 checked, and the file errors of both.
#include "base/Exceptions.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

struct zip;

namespace vendaro {

// A file error of the backup routines: its text is appended by the operations
// to their own Polish message ("Nie można wykonać kopii bazy danych: ...").
VENDARO_EXCEPTION(EDbBackupError, Exception);

// CRC-32 as zlib computes it (reflected polynomial 0xEDB88320); start with 0.
std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t size);

// Pieces in which entries are copied and checked.
inline constexpr qint64 kBackupBufferSize = 1048576;

// An entry name that may not become a path of its own: absolute, with a drive,
// or with a ".." part. Such entries are never taken from an archive.
bool IsUnsafeEntryName(const QString& name);

// One entry of an archive as its central directory describes it.
struct TZipEntryInfo {
    qint64 Index = 0;
    QString Name;       // as stored, "/" between folders
    qint64 Size = -1;   // uncompressed, -1 when unknown
    std::uint32_t Crc = 0;
    bool HasCrc = false;
    bool IsFolder = false;
};

// An archive opened for reading. Every failure raises EDbBackupError.
class TZipReader {
public:
    // Raises with the reason (Polish) when the file is no readable ZIP archive.
    explicit TZipReader(const QString& archive);
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    // In archive order.
    const std::vector<TZipEntryInfo>& Entries() const { return FEntries; }
    // The entry of that exact name, or nullptr.
    const TZipEntryInfo* Find(const QString& name) const;
    // The first bytes of an entry (fewer when it is shorter).
    QByteArray ReadHead(const TZipEntryInfo& entry, qint64 count);
    // Reads the entry through in pieces of 1 MiB and checks its size and CRC-32;
    // each piece goes to `sink` when one is given.
    void ReadChecked(const TZipEntryInfo& entry, const std::function<void(const char*, qint64)>& sink = {});
    // Writes the entry into `target` (created anew), checked as by ReadChecked,
    // flushed to the disk. A partial target is removed when anything fails.
    void ExtractTo(const TZipEntryInfo& entry, const QString& target);

private:
    zip* FZip = nullptr;
    std::vector<TZipEntryInfo> FEntries;
};

// Writes a new archive holding the files, each deflated under its entry name
// (file path, entry name). The archive appears only when complete: libzip
// writes a temporary file beside it and renames it into place.
void WriteZipArchive(const QString& archive, const std::vector<std::pair<QString, QString>>& files);

// The message texts of the checks, for callers that test for them.
QString ZipEntryMissingText();     // "w archiwum nie ma pliku kopii"
QString ZipSizeMismatchText();     // "rozmiar kopii w archiwum jest inny niż rozmiar pliku kopii"
QString ZipIncompleteText();       // "archiwum kopii jest niepełne"
QString ZipChecksumMismatchText(); // "suma kontrolna kopii w archiwum się nie zgadza"

// Folder and file helpers shared by the backup units.
// Tells the caller's progress callback, when there is one.
inline void ReportTo(const std::function<void(const QString&)>& progress, const QString& text)
{
    if (progress)
        progress(text);
}

namespace backupfs {
// Creates the folder with all missing parents; false when it cannot.
bool MakePath(const QString& folder);
// Removes a file when it exists; false only when it exists and stays.
bool RemoveFile(const QString& file, QString* error = nullptr);
// Renames a file, replacing an existing target in one step (POSIX rename).
void RenameReplacing(const QString& from, const QString& to);
// Flushes a file's content to the disk.
void SyncFile(const QString& file);
// Flushes a folder's entries (after a rename) to the disk; errors are ignored.
void SyncFolder(const QString& folder);
// The files directly in `folder` whose names end with the extension (letter
// case ignored). An empty list when the folder is blank or missing; raises
// EDbBackupError when it exists but cannot be read.
QStringList ListFiles(const QString& folder, const QString& extension);
// `folder` joined with `name`, with one "/" between them.
QString Join(const QString& folder, const QString& name);
// The file's name without its folder ("/" or "\" separated).
QString FileNameOf(const QString& path);
// The file's folder ("/" or "\" separated); empty when it has none.
QString FolderOf(const QString& path);
// An absolute path of this computer ("/..."). Windows paths ("C:\...",
// "\\server\...") may be kept in settings for a SQL Server elsewhere, but this
// program cannot write to them.
bool IsLocalAbsolutePath(const QString& path);
// "Katalog kopii „%s” nie jest pełną ścieżką katalogu tego komputera - ..."
QString NotLocalFolderText(const QString& folder);
// The system's text of an error number.
QString SystemErrorText(int error);
} // namespace backupfs

} // namespace vendaro
