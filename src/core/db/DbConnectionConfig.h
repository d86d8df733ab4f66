#pragma once
#include "base/Exceptions.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace vendaro {

VENDARO_EXCEPTION(EDbConnectionConfig, Exception);

// One saved database connection. The empty record (all texts empty, Port 0,
// WindowsAuthentication false) stands for no connection. The password is held
// in the clear in memory and inside the encrypted settings file only; it is
// never logged.
struct TDbConnectionParams {
    QString Name;
    QString Provider;        // "SQL Server", "SQLite", ...
    QString Server;          // a named instance as "computer\instance"
    int Port = 0;            // 0: the kind's default
    QString Database;
    QString UserName;
    QString Password;
    QString SpecificOptions; // "Name=Value" lines, each followed by CR LF
    bool WindowsAuthentication = false;

    bool operator==(const TDbConnectionParams&) const = default;
};

// The list of saved connections with the name of the default one, as kept in
// the encrypted connection settings file "<program>_Polaczenia.dat" in the data
// folder. Lives for one load, edit or save; main thread only.
class TDbConnectionConfig {
public:
    TDbConnectionConfig() = default;

    // "<program base name>_Polaczenia.dat" (the running program when empty).
    static QString FileNameOf(const QString& exeFileName = {});
    // The full path the program reads and writes: DataFilePath of FileNameOf.
    static QString DefaultFileName(const QString& exeFileName = {});
    // The existing copy of a "<program>_Polaczenia.dat" file (its program's data
    // folder first, then beside the program); `fileName` unchanged when none.
    static QString LocateFile(const QString& fileName);

    int Count() const { return int(FConnections.size()); }
    // A copy of one entry; raises EArgumentError outside 0..Count-1.
    TDbConnectionParams GetItem(int index) const;
    TDbConnectionParams Items(int index) const { return GetItem(index); }
    // Position of the first connection of that name (letter case ignored), or -1.
    int IndexOf(const QString& name) const;
    // Copies the named connection into `params`; the empty record and false when none.
    bool Find(const QString& name, TDbConnectionParams& params) const;
    bool GetDefault(TDbConnectionParams& params) const;

    const QString& DefaultName() const { return FDefaultName; }
    // Empty clears the default; any other name must be in the list.
    void SetDefaultName(const QString& name);

    // Replaces the connection of the same name (letter case ignored) in place, or
    // appends it. The first connection added becomes the default.
    void AddOrUpdate(const TDbConnectionParams& params);
    void Delete(const QString& name);
    void GetNames(QStringList& list) const;
    void Clear();

    // A missing file gives an empty list. Plain INI files of earlier versions
    // are read too. Decryption failures are raised, and so is a file that is
    // neither encrypted nor text (HasReadableForm).
    void LoadFromFile(const QString& fileName);
    // The bytes of a file are an encrypted container or settings text (UTF-8,
    // or UTF-16 with its mark); anything else is no file of the program.
    static bool HasReadableForm(const QByteArray& bytes);
    // Always writes the encrypted form and replaces the old file in one step.
    void SaveToFile(const QString& fileName) const;

    // The INI text of the list, as saved before encryption. Values, names and
    // option names are written so that they read back exactly: "%", control
    // characters and blanks at either end as "%XX" of their UTF-8 bytes, with
    // "Format=2" in [General] saying so (files without it are read as they stand).
    QString ToIniText() const;
    // Fills the list from INI text (the list is cleared first).
    void LoadFromIniText(const QString& text);

private:
    std::vector<TDbConnectionParams> FConnections;
    QString FDefaultName;
};

} // namespace vendaro
