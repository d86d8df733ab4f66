#pragma once
#include <QDateTime>
#include <QString>

namespace vendaro {

class TDbConnectionConfig;
struct TDbConnectionParams;

// Keeps a connection settings file that the program cannot read from being
// overwritten. Such a file may be damaged, or written on a computer whose
// installation secret differs; either way it may hold connections the user
// still needs, so a save first moves it aside under a dated name instead of
// replacing it.
class TDbConnectionFileGuard {
public:
    // True when the file is missing or reads as a connection settings file;
    // false with the reason (the reader's own message) otherwise. A folder in
    // place of the file is not judged here (the save reports it).
    static bool CanRead(const QString& fileName, QString& reason);
    // The part of CanRead that needs no decryption: false only for a file
    // without the encryption header whose bytes are not text (the reader would
    // take such a file for an empty list).
    static bool HasReadableForm(const QString& fileName, QString& reason);

    // The name under which an unreadable file is kept:
    // "<name>_nieczytelny_yyyymmdd_hhnnss<.ext>" in the same folder, with
    // "_2", "_3", ... before the extension while that name is taken.
    static QString AsideFileName(const QString& fileName, const QDateTime& at);

    // Moves the file to AsideFileName and returns the new path. Raises
    // EDbConnectionConfig when the file cannot be moved; it is then unchanged.
    static QString SetAside(const QString& fileName, const QDateTime& at);

    // Saves the list into the file. A file there that cannot be read is moved
    // aside first (SetAside), never overwritten; returns its new path (empty
    // when nothing was moved) and, in `reason`, why it could not be read.
    static QString SaveKeepingUnreadable(const TDbConnectionConfig& config, const QString& fileName,
                                         const QDateTime& at, QString* reason = nullptr);
    // Adds (or replaces) the connection in the file and makes it the default,
    // as a first start does. A file that is no file of the program
    // (HasReadableForm) does not stop it: the connection goes into a new file
    // and the old one is moved aside, as SaveKeepingUnreadable tells. A file
    // that fails to decrypt raises, as reading it does.
    static QString AddDefaultConnection(const QString& fileName, const TDbConnectionParams& params,
                                        const QDateTime& at, QString* reason = nullptr);
};

} // namespace vendaro
