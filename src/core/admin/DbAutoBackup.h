#pragma once
#include "core/db/DbConnectionConfig.h"
#include "core/db/DbMaintenance.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vendaro {

class TProgramParameters;

enum TDbBackupFrequency { bfEveryClose = 0, bfDaily = 1, bfWeekly = 2 };

// The automatic backup's settings, kept in the program parameters
// kopia_automatyczna, kopia_czestotliwosc, kopia_katalog,
// kopia_liczba_zachowanych, kopia_przypomnienie_dni and kopia_zip. A record
// made here holds zeros (as ClearSettings); DefaultSettings gives the defaults.
struct TDbAutoBackupSettings {
    bool Enabled = false;
    TDbBackupFrequency Frequency = bfEveryClose;
    QString Directory; // empty: the engine's default folder
    int KeepCount = 0; // automatic copies kept; 0 keeps all
    int ReminderDays = 0; // 0: never remind
    bool Zip = false;  // SQL Server copies packed as ZIP on this computer
};

// The result of one automatic copy.
struct TDbAutoBackupResult {
    bool Success = false;
    QString FileName; // set as soon as the name is known, also when the copy fails
    int DeletedCount = 0;
    QString Message;
    QString Warning;  // a problem that did not stop the copy
};

// Whether the backup window's copies of a SQL Server database go as ZIP archives.
struct TDbZipMode {
    bool Active = false;
    QString Directory;
    QString Warning;
};

// The automatic backup: settings and their rules, whether a copy is due, the
// copy itself by the road the database kind takes (a SQLite file, a ZIP
// archive of a SQL Server on this computer, a server backup file), and the
// retention of automatic copies. Automatic copies carry the suffix "_auto" in
// their names; only such copies are ever deleted.
//
// Run, ReadDatabaseSettings and ZipMode open connections of their own and may
// run on a worker thread; none of the operations raises for an expected
// failure (SaveSettings raises EProgramParameterError for invalid settings).
// "No copy yet" is an invalid (null) time throughout.
class TDbAutoBackup {
public:
    static TDbAutoBackupSettings ClearSettings();
    static TDbAutoBackupSettings DefaultSettings();
    static bool ValidateSettings(const TDbAutoBackupSettings& settings, QString& error);
    static bool IsSupported(const QString& provider);
    static QString FrequencyCaption(TDbBackupFrequency frequency);

    static TDbAutoBackupSettings LoadSettings(const TProgramParameters& parameters);
    static void SaveSettings(TProgramParameters& parameters, const TDbAutoBackupSettings& settings);
    // The settings of a SQL Server database, read over a connection of its own.
    static bool ReadDatabaseSettings(const TDbConnectionParams& params, TDbAutoBackupSettings& settings, QString& error);
    static TDbZipMode ZipMode(const TDbConnectionParams& params);
    // The same decision on settings the caller has read already.
    static TDbZipMode ZipMode(const TDbConnectionParams& params, const TDbAutoBackupSettings& settings);
    static QString NetworkDirectoryMessage(const QString& folder, const QString& computer);

    static bool IsDue(const TDbAutoBackupSettings& settings, const QDateTime& last, const QDateTime& now);
    static bool IsReminderDue(const TDbAutoBackupSettings& settings, const QDateTime& last, const QDateTime& now);
    static QString LastBackupText(const QDateTime& last, const QDateTime& now);
    // The time of the database's newest copy (manual or automatic); null when
    // there is none. `folder` is the settings' Directory.
    static bool LastBackupTime(const TDbConnectionParams& params, QDateTime& time, QString& error, const QString& folder);

    // The automatic copies of `baseName` among `files` beyond the newest `keep`.
    static QStringList FilesToDelete(const QStringList& files, const QString& baseName, int keep,
                                     const QString& extension);

    // Makes one automatic copy; checks neither Enabled nor whether one is due.
    // The progress texts come on the calling thread.
    static TDbAutoBackupResult Run(const TDbConnectionParams& params, const TDbAutoBackupSettings& settings,
                                   const TDbMaintenanceProgress& progress = {});
};

} // namespace vendaro
