/*
 * Makes the automatic database backup: it loads and checks the settings, tells whether a copy or a
 * reminder is due, writes the copy and deletes the oldest automatic ones. Run takes one of three
 * roads: a file copy for SQLite, a ZIP archive when SQL Server runs on this computer and ZIP or a
 * network folder is set, and otherwise a .bak file on the server. Each road puts "auto" into the
 * file name, and FilesToDelete later recognises automatic copies by it. Run does not ask IsDue
 * itself. A failed copy is told in Message, a reported failure to delete old copies in Warning.
 */
#include "core/admin/DbAutoBackup.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/admin/BackupArchive.h"
#include "core/admin/DbFileBackup.h"
#include "core/admin/DbZipBackup.h"
#include "core/db/Database.h"
#include "core/db/ProgramParameters.h"
#include "platform/db/DbTransaction.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>

namespace vendaro {

namespace {

constexpr int kMaxDirectory = 260;
// The upper limit both for the number of copies kept and for the days of the reminder.
constexpr int kMaxDays = 365;
constexpr int kDefaultKeep = 14;
constexpr int kDefaultReminder = 7;

// Keys of the stored settings, shared by LoadSettings and SaveSettings. Renaming one would leave
// the values already saved under the old key unread.
const QString kEnabled = QStringLiteral("kopia_automatyczna");
const QString kFrequency = QStringLiteral("kopia_czestotliwosc");
const QString kDirectory = QStringLiteral("kopia_katalog");
const QString kKeep = QStringLiteral("kopia_liczba_zachowanych");
const QString kReminder = QStringLiteral("kopia_przypomnienie_dni");
const QString kZip = QStringLiteral("kopia_zip");

const QString kRetention = QStringLiteral("Usuwanie najstarszych kopii automatycznych...");
const QString kNotDeleted = QStringLiteral("Nie usunięto starych kopii: ");

// The backslash is required: "C:\Kopie" passes, while "C:" and "C:Kopie" do not, because they
// depend on the drive's current folder.
bool IsDrivePath(const QString& s)
{
    if (s.size() < 3)
        return false;
    const QChar c = s[0];
    return ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) && s[1] == u':' && s[2] == u'\\';
}

QString Succeeded(const QString& file) { return QStringLiteral("Wykonano kopię bazy danych: ") + file + u'.'; }

QString CopyingTo(const QString& file) { return QStringLiteral("Kopia bazy danych do pliku ") + file + QStringLiteral("..."); }

// A file in a folder as the server names it: "/" for a server on Linux, "\" otherwise.
QString ServerPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || folder.endsWith(u'\\') || folder.endsWith(u'/'))
        return folder + name;
    // "/srv/kopie" gets "/" and "C:\Kopie" gets "\". A folder containing both separators, or
    // neither, gets "\".
    const QChar sep = (folder.contains(u'/') && !folder.contains(u'\\')) ? u'/' : u'\\';
    return folder + sep + name;
}

// Retention on the file and ZIP roads: the automatic copies of `baseName` in
// the folder beyond the newest KeepCount.
void DeleteOldLocalBackups(TDbAutoBackupResult& result, const TDbAutoBackupSettings& settings, const QString& folder,
                           const QString& baseName, const TDbMaintenanceProgress& progress)
{
    if (settings.KeepCount <= 0)
        return;
    if (progress)
        progress(kRetention);
    QStringList names;
    try {
        // By now the copy has been made, so a folder that cannot be listed gives a warning and
        // leaves Success alone.
        names = backupfs::ListFiles(folder, QStringLiteral(".zip"));
    } catch (const std::exception& e) {
        result.Warning = kNotDeleted + ExceptionText(e);
        return;
    }
    for (const QString& name : TDbAutoBackup::FilesToDelete(names, baseName, settings.KeepCount, QStringLiteral(".zip"))) {
        QString error;
        // One failure does not stop the others: every file is tried, and Warning keeps the first
        // error only. A file that has vanished meanwhile is counted as deleted, because RemoveFile
        // returns true for it.
        if (backupfs::RemoveFile(backupfs::Join(folder, name), &error))
            ++result.DeletedCount;
        else if (result.Warning.isEmpty())
            result.Warning = kNotDeleted + error;
    }
}

} // namespace

// ---- settings ------------------------------------------------------------------------

TDbAutoBackupSettings TDbAutoBackup::ClearSettings() { return TDbAutoBackupSettings{}; }

TDbAutoBackupSettings TDbAutoBackup::DefaultSettings()
{
    TDbAutoBackupSettings s;
    s.Enabled = true;
    s.Frequency = bfDaily;
    s.KeepCount = kDefaultKeep;
    s.ReminderDays = kDefaultReminder;
    s.Zip = false;
    return s;
}

// Reports the first broken rule only, and error is empty exactly when the result is true. An empty
// directory passes; on the .bak road Run then asks the server for its default folder.
bool TDbAutoBackup::ValidateSettings(const TDbAutoBackupSettings& settings, QString& error)
{
    error.clear();
    const QString dir = settings.Directory.trimmed();
    if (dir.size() > kMaxDirectory)
        error = Format("Katalog kopii: najwyżej %d znaków.", kMaxDirectory);
    else if (!dir.isEmpty() && !dir.startsWith(QStringLiteral("\\\\")) && !IsDrivePath(dir) && !dir.startsWith(u'/'))
        error = QStringLiteral("Katalog kopii: podaj pełną ścieżkę (baza SQL Server - na komputerze z serwerem), np. /srv/kopie, C:\\Kopie lub \\\\serwer\\kopie.");
    else if (settings.KeepCount < 0 || settings.KeepCount > kMaxDays)
        error = Format("Liczba zachowanych kopii: od 0 do %d (0 - bez usuwania starych kopii).", kMaxDays);
    else if (settings.ReminderDays < 0 || settings.ReminderDays > kMaxDays)
        error = Format("Przypomnienie o kopii: od 0 do %d dni (0 - bez przypomnienia).", kMaxDays);
    return error.isEmpty();
}

bool TDbAutoBackup::IsSupported(const QString& provider)
{
    return IsSqlServerProvider(provider) || IsSqliteProvider(provider);
}

QString TDbAutoBackup::FrequencyCaption(TDbBackupFrequency frequency)
{
    switch (frequency) {
    case bfEveryClose: return QStringLiteral("Przy każdym zamknięciu programu");
    case bfDaily: return QStringLiteral("Raz dziennie (przy zamknięciu programu)");
    case bfWeekly: return QStringLiteral("Raz w tygodniu (przy zamknięciu programu)");
    }
    return QString();
}

// Each default is handed over as the fallback for its parameter. Numbers out of range are replaced
// instead of refused, so that a bad stored value does not make Run fail its validation: 400 copies
// to keep become 14, and -1 reminder days become 7.
TDbAutoBackupSettings TDbAutoBackup::LoadSettings(const TProgramParameters& parameters)
{
    TDbAutoBackupSettings s = DefaultSettings();
    s.Enabled = parameters.GetBoolean(kEnabled, s.Enabled);
    const int frequency = parameters.GetInteger(kFrequency, int(s.Frequency));
    // Tested before the cast, so that no number outside the enumeration reaches Frequency. The
    // test relies on bfEveryClose being the lowest value and bfWeekly the highest.
    if (frequency >= bfEveryClose && frequency <= bfWeekly)
        s.Frequency = TDbBackupFrequency(frequency);
    s.Directory = parameters.GetString(kDirectory, s.Directory).trimmed();
    s.KeepCount = parameters.GetInteger(kKeep, s.KeepCount);
    s.ReminderDays = parameters.GetInteger(kReminder, s.ReminderDays);
    s.Zip = parameters.GetBoolean(kZip, s.Zip);
    if (s.KeepCount < 0 || s.KeepCount > kMaxDays)
        s.KeepCount = kDefaultKeep;
    if (s.ReminderDays < 0 || s.ReminderDays > kMaxDays)
        s.ReminderDays = kDefaultReminder;
    return s;
}

void TDbAutoBackup::SaveSettings(TProgramParameters& parameters, const TDbAutoBackupSettings& settings)
{
    QString error;
    // Checked before the transaction starts, so refused settings write nothing.
    if (!ValidateSettings(settings, error))
        throw EProgramParameterError(error);
    // The six values belong together and are written in one transaction, so that a failure partway
    // does not leave a mixture of old and new.
    RunInTransaction(parameters.Connection(), [&] {
        parameters.SetBoolean(kEnabled, settings.Enabled);
        parameters.SetInteger(kFrequency, int(settings.Frequency));
        parameters.SetString(kDirectory, settings.Directory.trimmed());
        parameters.SetInteger(kKeep, settings.KeepCount);
        parameters.SetInteger(kReminder, settings.ReminderDays);
        parameters.SetBoolean(kZip, settings.Zip);
    });
}

bool TDbAutoBackup::ReadDatabaseSettings(const TDbConnectionParams& params, TDbAutoBackupSettings& settings,
                                         QString& error)
{
    // Set first, so the caller has usable defaults in settings even when false is returned.
    settings = DefaultSettings();
    error.clear();
    if (!IsSqlServerProvider(params.Provider) || params.Database.trimmed().isEmpty()) {
        error = QStringLiteral("Ustawienia kopii: wybierz bazę SQL Server.");
        return false;
    }
    try {
        // The parameters work on a plain pointer to this connection. It is declared first and so
        // destroyed last.
        std::unique_ptr<TDbConnection> connection = TdmDatabase::NewConnection(params);
        TProgramParameters parameters(connection.get());
        settings = LoadSettings(parameters);
        return true;
    } catch (const std::exception& e) {
        error = QStringLiteral("Nie można odczytać ustawień kopii: ") + ExceptionText(e);
        return false;
    }
}

TDbZipMode TDbAutoBackup::ZipMode(const TDbConnectionParams& params)
{
    TDbAutoBackupSettings settings;
    QString error;
    // When the settings cannot be read, the answer is a default mode, and the error text is not
    // passed on.
    if (!ReadDatabaseSettings(params, settings, error))
        return TDbZipMode{};
    return ZipMode(params, settings);
}

// Tells in advance whether Run will take the ZIP road on SQL Server, by the same tests: ZIP or a
// network folder set, and the server on this computer. A change to the choice in one must be made
// in the other. They differ when the server cannot be asked: here that is a warning, while Run
// gives up.
TDbZipMode TDbAutoBackup::ZipMode(const TDbConnectionParams& params, const TDbAutoBackupSettings& settings)
{
    TDbZipMode mode;
    // With neither ZIP nor a network folder the server's place makes no difference, so it is not
    // asked.
    if (!settings.Zip && !IsNetworkPath(settings.Directory))
        return mode;
    TDbServerInfo info;
    QString error;
    if (!TDbMaintenance::ReadServerInfo(params, info, error)) {
        mode.Warning = error;
        return mode;
    }
    if (IsLocalComputerName(info.ComputerName)) {
        mode.Active = true;
        mode.Directory = TDbZipBackup::NormalizeDirectory(settings.Directory);
        return mode;
    }
    // The server runs elsewhere, so the mode stays inactive. If both ZIP and a network folder are
    // set, the warning speaks of ZIP.
    mode.Warning = settings.Zip
        ? Format("Kopia w pliku ZIP (parametry programu) wymaga SQL Server na tym komputerze (serwer działa na komputerze %s) - kopia .bak na serwerze.", info.ComputerName)
        : NetworkDirectoryMessage(settings.Directory, info.ComputerName);
    return mode;
}

QString TDbAutoBackup::NetworkDirectoryMessage(const QString& folder, const QString& computer)
{
    // The server's name may be blank; the sentence then leaves out the words about its computer.
    const QString name = computer.trimmed();
    return Format("Katalog kopii %s jest na dysku sieciowym tego komputera, a plik kopii zapisuje SQL Server%s - podaj katalog widoczny dla serwera (np. na komputerze z serwerem) albo wykonuj kopię na komputerze z SQL Server.",
                  folder.trimmed(), name.isEmpty() ? QString() : QStringLiteral(" na komputerze ") + name);
}

// ---- when ---------------------------------------------------------------------------------

bool TDbAutoBackup::IsDue(const TDbAutoBackupSettings& settings, const QDateTime& last, const QDateTime& now)
{
    if (!settings.Enabled)
        return false;
    // Without a known earlier copy the first one is due at once.
    if (!last.isValid())
        return true;
    switch (settings.Frequency) {
    // Calendar days count, not 24 hours: after a copy at 23:50 the next is due from midnight. The
    // last time is first moved to the time zone of now, since the same moment may fall on another
    // date elsewhere.
    case bfDaily: return last.toTimeZone(now.timeZone()).date() < now.date();
    // Days on the wall clock, as the user counts them: a week is 7 days also
    // across a change of summer time.
    case bfWeekly: return last.toTimeZone(now.timeZone()).addDays(7) <= now;
    // bfEveryClose ends here, as would an unknown value, so in doubt a copy is made.
    default: return true;
    }
}

bool TDbAutoBackup::IsReminderDue(const TDbAutoBackupSettings& settings, const QDateTime& last, const QDateTime& now)
{
    // Enabled is not looked at, so the reminder also works when automatic copies are switched off.
    if (settings.ReminderDays <= 0)
        return false;
    return !last.isValid() || last.toTimeZone(now.timeZone()).addDays(settings.ReminderDays) <= now;
}

QString TDbAutoBackup::LastBackupText(const QDateTime& last, const QDateTime& now)
{
    if (!last.isValid())
        return QStringLiteral("Nie wykonano jeszcze żadnej kopii bazy danych.");
    const QDateTime at = last.toTimeZone(now.timeZone());
    // Dates are subtracted, not times: a copy made at 23:00 yesterday is 1 day old at 01:00 today,
    // and one made earlier today is 0 days old. Only 1 takes the singular "dzień".
    const qint64 days = at.date().daysTo(now.date());
    return Format("Ostatnia kopia bazy danych: %s (%d %s temu).", at.toString(QStringLiteral("yyyy-MM-dd HH:mm")), days,
                  days == 1 ? QStringLiteral("dzień") : QStringLiteral("dni"));
}

bool TDbAutoBackup::LastBackupTime(const TDbConnectionParams& params, QDateTime& time, QString& error,
                                   const QString& folder)
{
    time = QDateTime();
    error.clear();
    // SQLite copies are looked up in the backup folder, SQL Server copies in the server's history,
    // so `folder` matters for SQLite only.
    if (IsSqliteProvider(params.Provider)) {
        if (params.Database.trimmed().isEmpty()) {
            error = QStringLiteral("Nie podano pliku bazy danych.");
            return false;
        }
        try {
            time = TDbFileBackup::NewestArchiveTime(TDbFileBackup::ResolveBackupDirectory(folder, params.Database),
                                                    params.Database);
            return true;
        } catch (const std::exception& e) {
            error = QStringLiteral("Nie można odczytać listy kopii bazy danych: ") + ExceptionText(e);
            return false;
        }
    }
    QList<TDbBackupInfo> history;
    if (!TDbMaintenance::GetBackupHistory(params, history, error))
        return false;
    // Entries without a valid finish time are skipped, and the latest is found by comparing, so
    // the order of the history does not matter. An empty history returns true with an invalid
    // time, which IsDue takes as no copy yet.
    for (const TDbBackupInfo& info : history)
        if (info.FinishedAt.isValid() && (!time.isValid() || info.FinishedAt > time))
            time = info.FinishedAt;
    return true;
}

QStringList TDbAutoBackup::FilesToDelete(const QStringList& files, const QString& baseName, int keep,
                                         const QString& extension)
{
    if (keep <= 0 || baseName.isEmpty())
        return {};
    // The whole name must match, so copies without the "auto" mark and copies of a database whose
    // name merely begins the same are spared. For the base "sklep",
    // "sklep_20250301_180000_auto.zip" matches and "sklep_2_20250301_180000_auto.zip" does not.
    // Escaping keeps a dot in the base name from matching any character.
    const QRegularExpression pattern(u'^' + QRegularExpression::escape(baseName) + QStringLiteral("_\\d{8}_\\d{6}_")
                                         + QStringLiteral("auto") + QRegularExpression::escape(extension) + u'$',
                                     QRegularExpression::CaseInsensitiveOption);
    QStringList automatic;
    for (const QString& f : files)
        if (pattern.match(backupfs::FileNameOf(f)).hasMatch())
            automatic << f;
    // All names left share the base, and their date and time have a fixed width, so descending
    // text order is newest first. Folders are left out of the comparison, since they would disturb
    // that order.
    std::stable_sort(automatic.begin(), automatic.end(), [](const QString& a, const QString& b) {
        return backupfs::FileNameOf(a).compare(backupfs::FileNameOf(b), Qt::CaseInsensitive) > 0;
    });
    // Skips the newest copies and returns the rest: with 16 copies and keep 14, the two oldest.
    // With no more than keep copies the list is empty.
    return automatic.mid(keep);
}

// ---- the copy -------------------------------------------------------------------------

TDbAutoBackupResult TDbAutoBackup::Run(const TDbConnectionParams& params, const TDbAutoBackupSettings& settings,
                                       const TDbMaintenanceProgress& progress)
{
    TDbAutoBackupResult result;
    auto report = [&](const QString& text) {
        if (progress)
            progress(text);
    };
    try {
        QString error;
        if (!ValidateSettings(settings, error)) {
            result.Message = error;
            return result;
        }

        if (IsSqliteProvider(params.Provider)) {
            const QString folder = TDbFileBackup::ResolveBackupDirectory(settings.Directory, params.Database);
            // On this road the program writes the file itself, so a path of another system, such
            // as "C:\Kopie", is refused before anything is written.
            if (!backupfs::IsLocalAbsolutePath(folder)) {
                result.Message = backupfs::NotLocalFolderText(folder);
                return result;
            }
            result.FileName = TDbFileBackup::BackupFileName(folder, params.Database, Clock::Now(), QStringLiteral("auto"));
            report(CopyingTo(result.FileName));
            if (!TDbFileBackup::Backup(params, result.FileName, error)) {
                result.Message = error;
                return result;
            }
            result.Success = true;
            result.Message = Succeeded(result.FileName);
            DeleteOldLocalBackups(result, settings, folder, TDbFileBackup::BaseName(params.Database), progress);
            return result;
        }

        // SQL Server.
        const bool network = IsNetworkPath(settings.Directory);
        QString computer;
        QString zipNote;
        // The server's computer must be known before the road is chosen. If it is this one, both
        // cases take the ZIP road, so a network folder gets a ZIP archive even when Zip is off.
        if (settings.Zip || network) {
            report(QStringLiteral("Sprawdzanie serwera..."));
            TDbServerInfo info;
            if (!TDbMaintenance::ReadServerInfo(params, info, error)) {
                result.Message = error;
                return result;
            }
            if (IsLocalComputerName(info.ComputerName)) {
                const QString folder = TDbZipBackup::NormalizeDirectory(settings.Directory);
                if (!backupfs::IsLocalAbsolutePath(folder)) {
                    result.Message = backupfs::NotLocalFolderText(folder);
                    return result;
                }
                result.FileName =
                    TDbZipBackup::BackupFileName(folder, params.Database, Clock::Now(), QStringLiteral("auto"));
                report(CopyingTo(result.FileName));
                if (!TDbZipBackup::Backup(params, result.FileName, error)) {
                    result.Message = error;
                    return result;
                }
                result.Success = true;
                result.Message = Succeeded(result.FileName);
                // The archives are named after the database name as
                // ArchiveBaseName writes it; the retention looks for that name.
                DeleteOldLocalBackups(result, settings, folder, TDbZipBackup::ArchiveBaseName(params.Database), progress);
                return result;
            }
            // The server runs elsewhere, so the .bak road follows. The name is kept for the
            // message in case writing to the network folder fails, and the note waits until the
            // copy has succeeded, because it says that a .bak was made.
            computer = info.ComputerName;
            if (settings.Zip)
                zipNote = Format("Kopia w pliku ZIP wymaga SQL Server na tym komputerze (serwer działa na komputerze %s) - wykonano kopię .bak na serwerze.", computer);
        }

        QString folder = settings.Directory.trimmed();
        if (folder.isEmpty()) {
            report(QStringLiteral("Odczyt katalogu kopii serwera..."));
            // The folder is replaced by the server's own, and the listing and deleting below use
            // the same one.
            if (!TDbMaintenance::DefaultBackupDirectory(params, folder, error)) {
                result.Message = error;
                return result;
            }
        }
        result.FileName = TDbMaintenance::BackupFileName(folder, params.Database, Clock::Now(), QStringLiteral("auto"));
        report(CopyingTo(result.FileName));
        if (!TDbMaintenance::Backup(params, result.FileName, error, true)) {
            result.Message = error;
            // The server's error alone would not tell the user that the folder is a network drive
            // of this computer, so the explanation is added to it.
            if (network)
                result.Message = (result.Message + u' ' + NetworkDirectoryMessage(settings.Directory, computer)).trimmed();
            return result;
        }
        result.Success = true;
        result.Message = Succeeded(result.FileName);
        if (settings.KeepCount > 0) {
            report(kRetention);
            QStringList files;
            // These files lie where the server sees them, so they are listed and deleted through
            // the server and not with the backupfs helpers.
            if (!TDbMaintenance::ListBackupFiles(params, folder, files, error)) {
                result.Warning = kNotDeleted + error;
            } else {
                // The base name is the database name as passed to BackupFileName above, unlike the
                // ZIP road, which goes through ArchiveBaseName.
                for (const QString& name : FilesToDelete(files, params.Database, settings.KeepCount, QStringLiteral(".bak"))) {
                    if (TDbMaintenance::DeleteBackupFile(params, folder, ServerPath(folder, name), error))
                        ++result.DeletedCount;
                    else if (result.Warning.isEmpty())
                        result.Warning = kNotDeleted + error;
                }
            }
        }
        // The note comes first, followed by any warning about old copies; trimmed removes the
        // space left when there is none.
        if (!zipNote.isEmpty())
            result.Warning = (zipNote + u' ' + result.Warning).trimmed();
    } catch (const std::exception& e) {
        // Success is reset because the exception may come after it was set. Standard exceptions do
        // not leave Run, so a caller finds the outcome in the result.
        result.Success = false;
        result.Message = ExceptionText(e);
    }
    return result;
}

} // namespace vendaro
