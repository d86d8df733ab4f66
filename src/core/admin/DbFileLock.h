#pragma once
#include <QString>

namespace vendaro {

// The advisory lock that tells whether a SQLite database file is in use.
//
// Every program instance that works with a database file holds a shared lock
// (flock LOCK_SH) on the lock file beside it for as long as its connections
// are open; a restore replaces the file only under the exclusive lock, which
// it gets only when no instance holds the shared one. The lock belongs to the
// open file: two TDbFileLock objects of one process exclude each other just as
// two processes do, and a process that ends loses its lock with it.
//
// The lock file is never deleted (deleting it would let two holders lock two
// different files); it is opened close-on-exec, so a restarted program does
// not inherit it.
class TDbFileLock {
public:
    TDbFileLock() = default;
    ~TDbFileLock();
    TDbFileLock(const TDbFileLock&) = delete;
    TDbFileLock& operator=(const TDbFileLock&) = delete;
    TDbFileLock(TDbFileLock&& other) noexcept;
    TDbFileLock& operator=(TDbFileLock&& other) noexcept;

    // The lock file of a database file: its path followed by ".blokada".
    static QString LockFileName(const QString& databaseFile);

    // Takes the shared lock (a program instance working with the database).
    // Waits up to `waitMs` for a restore that holds the exclusive lock; false
    // with a Polish reason when the lock cannot be had. A lock held before is
    // released first.
    bool LockShared(const QString& databaseFile, QString& error, int waitMs = 0);
    // Takes the exclusive lock (nobody else works with the database).
    bool LockExclusive(const QString& databaseFile, QString& error, int waitMs = 0);
    void Unlock();

    bool IsLocked() const { return FHandle >= 0; }
    // The last attempt failed because another holder has the lock (and not
    // because the lock file could not be made).
    bool Busy() const { return FBusy; }
    bool IsExclusive() const { return FHandle >= 0 && FExclusive; }
    const QString& DatabaseFile() const { return FDatabaseFile; }

private:
    bool Lock(const QString& databaseFile, bool exclusive, QString& error, int waitMs);

    int FHandle = -1;
    bool FExclusive = false;
    bool FBusy = false;
    QString FDatabaseFile;
};

} // namespace vendaro
