/*
 * Both public lock calls run through one routine that drops any lock held before, opens the lock
 * file and polls until the lock comes or the waiting time is spent. The handle, mode and database
 * name are stored only on success, so a failed attempt leaves the object unlocked, with the cause
 * in `error` and in the busy flag. Moving an object hands its descriptor over and leaves -1
 * behind, so only one object ever closes it.
 */
#include "core/admin/DbFileLock.h"
#include "base/Format.h"
#include "core/admin/BackupArchive.h"

#include <QFile>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vendaro {

TDbFileLock::~TDbFileLock() { Unlock(); }

TDbFileLock::TDbFileLock(TDbFileLock&& other) noexcept
    : FHandle(other.FHandle), FExclusive(other.FExclusive), FBusy(other.FBusy), FDatabaseFile(std::move(other.FDatabaseFile))
{
    other.FHandle = -1;
}

TDbFileLock& TDbFileLock::operator=(TDbFileLock&& other) noexcept
{
    if (this != &other) {
        Unlock();
        FHandle = other.FHandle;
        FExclusive = other.FExclusive;
        FBusy = other.FBusy;
        FDatabaseFile = std::move(other.FDatabaseFile);
        other.FHandle = -1;
    }
    return *this;
}

QString TDbFileLock::LockFileName(const QString& databaseFile) { return databaseFile + QStringLiteral(".blokada"); }

bool TDbFileLock::LockShared(const QString& databaseFile, QString& error, int waitMs)
{
    return Lock(databaseFile, false, error, waitMs);
}

bool TDbFileLock::LockExclusive(const QString& databaseFile, QString& error, int waitMs)
{
    return Lock(databaseFile, true, error, waitMs);
}

void TDbFileLock::Unlock()
{
    if (FHandle >= 0) {
        ::flock(FHandle, LOCK_UN);
        ::close(FHandle);
    }
    FHandle = -1;
    FExclusive = false;
    FDatabaseFile.clear();
}

bool TDbFileLock::Lock(const QString& databaseFile, bool exclusive, QString& error, int waitMs)
{
    error.clear();
    Unlock();
    FBusy = false;
    if (databaseFile.trimmed().isEmpty()) {
        error = QStringLiteral("Nie podano pliku bazy danych.");
        return false;
    }
    const QString lockFile = LockFileName(databaseFile);
    const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = Format("Nie można utworzyć pliku blokady bazy danych %s (%s).", lockFile,
                       backupfs::SystemErrorText(errno));
        return false;
    }
    // LOCK_NB makes a held lock return EWOULDBLOCK at once instead of sleeping in the kernel; the
    // loop needs that to count the waiting time itself.
    const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int waited = 0;
    for (;;) {
        if (::flock(fd, operation) == 0)
            break;
        // Saved at once, because the later close may overwrite errno before the message is built.
        const int code = errno;
        if (code == EINTR)
            continue;
        // The pause is not cut to the time left: waitMs 120 gives tries at about 0, 50, 100 and
        // 150 ms, and waitMs 0 gives a single try.
        if (code == EWOULDBLOCK && waited < waitMs) {
            QThread::msleep(50);
            waited += 50;
            continue;
        }
        ::close(fd);
        FBusy = code == EWOULDBLOCK;
        if (code != EWOULDBLOCK)
            error = Format("Nie można zablokować pliku %s (%s).", lockFile, backupfs::SystemErrorText(code));
        else if (exclusive)
            error = Format("Baza danych %s jest otwarta w programie lub innym połączeniu.", databaseFile);
        else
            error = Format("Baza danych %s jest właśnie odtwarzana z kopii - spróbuj ponownie za chwilę.", databaseFile);
        return false;
    }
    FHandle = fd;
    FExclusive = exclusive;
    FDatabaseFile = databaseFile;
    return true;
}

} // namespace vendaro
