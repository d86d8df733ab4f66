/*
 * Checks automatic database copies from their settings to the files left on disk: which settings
 * are valid, when a copy or a reminder is due, which old copies go, and what a whole run reports.
 * The rules are tested with explicit times, while the runs use a fixed clock and a scripted SQL
 * Server. A run takes one of three roads: a ZIP of a SQLite file, a ZIP of a server backup when
 * the server is on this computer, or a .bak written by a remote server. File names tie the steps
 * together, since they carry the time and the "_auto" mark that retention goes by, and for SQLite
 * the time of the last copy as well. The clock, the program data folder and the server hook are
 * global, so the fixture sets them and puts them back.
 */
#include "AdminTestSupport.h"
#include "base/Clock.h"
#include "core/admin/DbAutoBackup.h"
#include "core/admin/DbFileBackup.h"
#include "core/admin/DbZipBackup.h"
#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// The moment of the first copy in the run tests; it reappears in the expected file names as
// 20260115_143000.
const QDateTime kJan15At1430(QDate(2026, 1, 15), QTime(14, 30, 0));

// Local time in 2026 with zero seconds, the same year as the names of the sample copies.
QDateTime At(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}

// For SQLite the Database field is the path of the file, and no server is named.
TDbConnectionParams SqliteParams(const QString& file)
{
    TDbConnectionParams p;
    p.Provider = QStringLiteral("SQLite");
    p.Database = file;
    return p;
}

// "localhost" does not decide whether the server counts as local. The computer name answered by
// the server does, so the tests make it remote by setting ComputerName on FServer and leave these
// parameters alone.
TDbConnectionParams ServerParams(const QString& database = QStringLiteral("Firma"))
{
    TDbConnectionParams p;
    p.Provider = QStringLiteral("SQL Server");
    p.Server = QStringLiteral("localhost");
    p.Database = database;
    return p;
}

// Sorted by name, so that the result can be compared with a sorted list whatever order the file
// system gives. A folder that does not exist yields an empty list.
QStringList FilesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    return names;
}

TEST(DbAutoBackup, SettingsRules)
{
    const TDbAutoBackupSettings d = TDbAutoBackup::DefaultSettings();
    EXPECT_TRUE(d.Enabled);
    EXPECT_EQ(d.Frequency, bfDaily);
    EXPECT_EQ(d.KeepCount, 14);
    EXPECT_EQ(d.ReminderDays, 7);
    EXPECT_FALSE(d.Zip);
    EXPECT_TRUE(d.Directory.isEmpty());
    // Cleared settings are a separate state from the defaults: everything is off or zero, whereas
    // the defaults switch daily copies on.
    const TDbAutoBackupSettings c = TDbAutoBackup::ClearSettings();
    EXPECT_FALSE(c.Enabled);
    EXPECT_EQ(c.Frequency, bfEveryClose);
    EXPECT_EQ(c.KeepCount, 0);
    EXPECT_EQ(c.ReminderDays, 0);

    const QString fullPath = QStringLiteral("Katalog kopii: podaj pełną ścieżkę (baza SQL Server - na komputerze z "
                                            "serwerem), np. /srv/kopie, C:\\Kopie lub \\\\serwer\\kopie.");
    struct Case {
        QString Directory;
        int Keep;
        int Reminder;
        QString Error;
    };
    // Both ends of each range are tried: 0 and 365 pass, -1 and 366 do not. The slash plus 259
    // letters makes exactly 260 characters, the longest folder allowed, and one more letter fails.
    // An empty folder is valid and stands for the default one. "D:Kopie" and "~/kopie" are refused
    // because neither is a full path.
    const Case cases[] = {
        {QString(), 14, 7, QString()},
        {QStringLiteral("  /srv/kopie "), 0, 0, QString()},
        {QStringLiteral("d:\\Kopie"), 365, 365, QString()},
        {QStringLiteral("\\\\serwer\\kopie"), 14, 7, QString()},
        {QStringLiteral("Kopie"), 14, 7, fullPath},
        {QStringLiteral("D:Kopie"), 14, 7, fullPath},
        {QStringLiteral("~/kopie"), 14, 7, fullPath},
        {QStringLiteral("/") + QString(259, u'k'), 14, 7, QString()},
        {QStringLiteral("/") + QString(260, u'k'), 14, 7, QStringLiteral("Katalog kopii: najwyżej 260 znaków.")},
        {QString(), -1, 7, QStringLiteral("Liczba zachowanych kopii: od 0 do 365 (0 - bez usuwania starych kopii).")},
        {QString(), 366, 7, QStringLiteral("Liczba zachowanych kopii: od 0 do 365 (0 - bez usuwania starych kopii).")},
        {QString(), 14, 366, QStringLiteral("Przypomnienie o kopii: od 0 do 365 dni (0 - bez przypomnienia).")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Directory.left(20).toStdString());
        // Each case starts from the valid defaults, so an expected error can come from nothing but
        // the fields the case sets.
        TDbAutoBackupSettings s = d;
        s.Directory = k.Directory;
        s.KeepCount = k.Keep;
        s.ReminderDays = k.Reminder;
        QString error;
        EXPECT_EQ(TDbAutoBackup::ValidateSettings(s, error), k.Error.isEmpty());
        // On success the error text must be empty too, not merely ignored.
        EXPECT_EQ(error, k.Error);
    }

    EXPECT_EQ(TDbAutoBackup::FrequencyCaption(bfEveryClose), QStringLiteral("Przy każdym zamknięciu programu"));
    EXPECT_EQ(TDbAutoBackup::FrequencyCaption(bfDaily), QStringLiteral("Raz dziennie (przy zamknięciu programu)"));
    EXPECT_EQ(TDbAutoBackup::FrequencyCaption(bfWeekly), QStringLiteral("Raz w tygodniu (przy zamknięciu programu)"));
    // A number outside the enumeration gives an empty caption instead of a wrong one.
    EXPECT_EQ(TDbAutoBackup::FrequencyCaption(TDbBackupFrequency(7)), QString());
    EXPECT_TRUE(TDbAutoBackup::IsSupported(QStringLiteral("sqlite")));
    EXPECT_TRUE(TDbAutoBackup::IsSupported(QStringLiteral("SQL SERVER")));
    // The provider is compared as a whole name without regard to case, so the longer Compact name
    // does not pass as SQL Server.
    EXPECT_FALSE(TDbAutoBackup::IsSupported(QStringLiteral("SQL Server Compact")));
}

TEST(DbAutoBackup, SettingsLiveInTheProgramParameters)
{
    TTempDatabase db;
    // The migrator is global to the test process. The static runs the registration once, and
    // HasModule covers the case that another test has already registered the module.
    static const bool registered = [] {
        if (!TDbMigrator::Global().HasModule(QStringLiteral("ParametryProgramu")))
            RegisterProgramParametersMigration();
        return true;
    }();
    (void)registered;
    QString error;
    // The module is migrated before the parameters are first read, so the test works on a database
    // prepared the way the migrator does it.
    ASSERT_TRUE(TDbMigrator::Global().MigrateModule(db.Connection(), QStringLiteral("ParametryProgramu"), error))
        << error.toStdString();
    TProgramParameters parameters(&db.Connection());

    // Nothing has been stored yet, so loading has to give the defaults rather than zeros.
    TDbAutoBackupSettings loaded = TDbAutoBackup::LoadSettings(parameters);
    EXPECT_TRUE(loaded.Enabled);
    EXPECT_EQ(loaded.Frequency, bfDaily);
    EXPECT_EQ(loaded.KeepCount, 14);

    // Each stored value is judged by itself. Frequency 5, count 500 and reminder -1 lie outside
    // their ranges and fall back to daily, 14 and 7, while the folder beside them is still read
    // and trimmed.
    parameters.SetInteger(QStringLiteral("kopia_czestotliwosc"), 5);
    parameters.SetInteger(QStringLiteral("kopia_liczba_zachowanych"), 500);
    parameters.SetInteger(QStringLiteral("kopia_przypomnienie_dni"), -1);
    parameters.SetString(QStringLiteral("kopia_katalog"), QStringLiteral("  /srv/kopie  "));
    loaded = TDbAutoBackup::LoadSettings(parameters);
    EXPECT_EQ(loaded.Frequency, bfDaily);
    EXPECT_EQ(loaded.KeepCount, 14);
    EXPECT_EQ(loaded.ReminderDays, 7);
    EXPECT_EQ(loaded.Directory, QStringLiteral("/srv/kopie"));

    // Every field differs from its default, so a field that was not saved or not loaded would come
    // back as the default and be noticed.
    TDbAutoBackupSettings s;
    s.Enabled = false;
    s.Frequency = bfWeekly;
    s.Directory = QStringLiteral(" /mnt/kopie ");
    s.KeepCount = 3;
    s.ReminderDays = 0;
    s.Zip = true;
    TDbAutoBackup::SaveSettings(parameters, s);
    loaded = TDbAutoBackup::LoadSettings(parameters);
    EXPECT_FALSE(loaded.Enabled);
    EXPECT_EQ(loaded.Frequency, bfWeekly);
    EXPECT_EQ(loaded.Directory, QStringLiteral("/mnt/kopie"));
    EXPECT_EQ(loaded.KeepCount, 3);
    EXPECT_EQ(loaded.ReminderDays, 0);
    EXPECT_TRUE(loaded.Zip);
    // The frequency is stored as its number. Renumbering the enumeration would therefore change
    // the meaning of settings already saved in databases.
    EXPECT_EQ(parameters.GetString(QStringLiteral("kopia_czestotliwosc")), QStringLiteral("2"));

    // Invalid settings write nothing.
    s.KeepCount = 400;
    // The stored value is false. Setting true here gives the check below something to detect: had
    // saving written this field before finding the bad count, Enabled would read back as true.
    s.Enabled = true;
    try {
        TDbAutoBackup::SaveSettings(parameters, s);
        FAIL() << "no error";
    } catch (const EProgramParameterError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Liczba zachowanych kopii: od 0 do 365 (0 - bez usuwania starych kopii)."));
    }
    EXPECT_FALSE(TDbAutoBackup::LoadSettings(parameters).Enabled);

    // Settings of a SQL Server database only.
    TDbAutoBackupSettings read;
    EXPECT_FALSE(TDbAutoBackup::ReadDatabaseSettings(SqliteParams(db.FilePath()), read, error));
    EXPECT_EQ(error, QStringLiteral("Ustawienia kopii: wybierz bazę SQL Server."));
    // After a refusal the output still holds the default count, so a caller can show it.
    EXPECT_EQ(read.KeepCount, 14);
    EXPECT_FALSE(TDbAutoBackup::ReadDatabaseSettings(ServerParams(QStringLiteral(" ")), read, error));
    EXPECT_EQ(error, QStringLiteral("Ustawienia kopii: wybierz bazę SQL Server."));
    // A SQLite database has no ZIP choice to make, so the mode is inactive without a warning.
    const TDbZipMode none = TDbAutoBackup::ZipMode(SqliteParams(db.FilePath()));
    EXPECT_FALSE(none.Active);
    EXPECT_TRUE(none.Warning.isEmpty());
}

TEST(DbAutoBackup, WhenACopyIsDue)
{
    TDbAutoBackupSettings daily = TDbAutoBackup::DefaultSettings();
    TDbAutoBackupSettings weekly = daily;
    weekly.Frequency = bfWeekly;
    TDbAutoBackupSettings always = daily;
    always.Frequency = bfEveryClose;
    TDbAutoBackupSettings off = daily;
    off.Enabled = false;
    struct Case {
        const char* Name;
        TDbAutoBackupSettings Settings;
        QDateTime Last;
        QDateTime Now;
        bool Due;
    };
    // Daily goes by the calendar: two minutes across midnight make a copy due, while almost 24
    // hours within one day do not. Weekly needs seven full days, so 8 January 15:00 is not due on
    // the 15th at 14:00 but is at 15:00. Where the clocks go forward between 25 March and 1 April,
    // those seven days last 167 hours, so counting 168 elapsed hours would miss them. An empty
    // last time means never copied and is due at once.
    const Case cases[] = {
        {"never copied", daily, {}, At(1, 15, 8), true},
        {"off", off, {}, At(1, 15, 8), false},
        {"daily, yesterday 23:59", daily, At(1, 14, 23, 59), At(1, 15, 0, 1), true},
        {"daily, today 00:00", daily, At(1, 15, 0, 0), At(1, 15, 23, 59), false},
        {"weekly, 6 days 23 hours", weekly, At(1, 8, 15), At(1, 15, 14), false},
        {"weekly, 7 days", weekly, At(1, 8, 15), At(1, 15, 15), true},
        {"weekly over the change to summer time", weekly, At(3, 25, 12), At(4, 1, 12), true},
        {"every close", always, At(1, 15, 14, 29), At(1, 15, 14, 30), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDbAutoBackup::IsDue(c.Settings, c.Last, c.Now), c.Due) << c.Name;

    TDbAutoBackupSettings remind = off; // the reminder does not look at Enabled
    remind.ReminderDays = 7;
    // The reminder counts full days from the hour of the last copy: from 8 January 09:00 to the
    // 15th at 08:00 is an hour short of seven days, from 08:00 it is exactly seven. Having no copy
    // at all counts as overdue.
    EXPECT_TRUE(TDbAutoBackup::IsReminderDue(remind, {}, At(1, 15, 8)));
    EXPECT_FALSE(TDbAutoBackup::IsReminderDue(remind, At(1, 8, 9), At(1, 15, 8)));
    EXPECT_TRUE(TDbAutoBackup::IsReminderDue(remind, At(1, 8, 8), At(1, 15, 8)));
    remind.ReminderDays = 0;
    // Zero days switches the reminder off even when there has never been a copy.
    EXPECT_FALSE(TDbAutoBackup::IsReminderDue(remind, {}, At(1, 15, 8)));

    EXPECT_EQ(TDbAutoBackup::LastBackupText({}, At(1, 15, 8)), QStringLiteral("Nie wykonano jeszcze żadnej kopii bazy danych."));
    // The text counts calendar days, unlike the reminder. From 23:05 to 00:10 is 65 minutes, yet
    // it reads as one day ago, and the 47 hours of the next case read as two. The singular "dzień"
    // is used for 1, and "dni" for 0 and 2.
    EXPECT_EQ(TDbAutoBackup::LastBackupText(At(1, 14, 23, 5), At(1, 15, 0, 10)),
              QStringLiteral("Ostatnia kopia bazy danych: 2026-01-14 23:05 (1 dzień temu)."));
    EXPECT_EQ(TDbAutoBackup::LastBackupText(At(1, 13, 9), At(1, 15, 8)),
              QStringLiteral("Ostatnia kopia bazy danych: 2026-01-13 09:00 (2 dni temu)."));
    EXPECT_EQ(TDbAutoBackup::LastBackupText(At(1, 15, 7), At(1, 15, 8)),
              QStringLiteral("Ostatnia kopia bazy danych: 2026-01-15 07:00 (0 dni temu)."));
}

TEST(DbAutoBackup, FilesToDeleteKeepsTheNewestAutomaticCopies)
{
    // Four names qualify for "firma" and ".zip": the automatic copies of 7, 10, 11 and 12 January,
    // the one in capitals included. The others each fail on one point: made by hand, a safety
    // copy, a longer database name, or another extension.
    const QStringList files{
        QStringLiteral("/k/firma_20260110_100000_auto.zip"), QStringLiteral("/k/firma_20260112_100000_auto.zip"),
        QStringLiteral("/k/FIRMA_20260111_100000_AUTO.ZIP"), QStringLiteral("/k/firma_20260113_100000.zip"),
        QStringLiteral("/k/firma_20260109_100000_przed_odtworzeniem.zip"), QStringLiteral("/k/firmax_20260101_100000_auto.zip"),
        QStringLiteral("/k/firma_20260108_100000_auto.bak"), QStringLiteral("/k/firma_20260107_100000_auto.zip"),
    };
    // Keeping two spares the 12th and the 11th, and the rest come back newest first. The order
    // follows the time in the name, not the order of the input.
    EXPECT_EQ(TDbAutoBackup::FilesToDelete(files, QStringLiteral("firma"), 2, QStringLiteral(".zip")),
              (QStringList{QStringLiteral("/k/firma_20260110_100000_auto.zip"), QStringLiteral("/k/firma_20260107_100000_auto.zip")}));
    // With one copy kept, the name in capitals is the first to go, which shows that letter case
    // neither hides a copy nor changes its place.
    EXPECT_EQ(TDbAutoBackup::FilesToDelete(files, QStringLiteral("firma"), 1, QStringLiteral(".zip")).first(),
              QStringLiteral("/k/FIRMA_20260111_100000_AUTO.ZIP"));
    // Zero means no deleting at all, not keeping none. An empty database name also selects
    // nothing, since it would say nothing about whose copies they are.
    EXPECT_TRUE(TDbAutoBackup::FilesToDelete(files, QStringLiteral("firma"), 0, QStringLiteral(".zip")).isEmpty());
    EXPECT_TRUE(TDbAutoBackup::FilesToDelete(files, QString(), 1, QStringLiteral(".zip")).isEmpty());
    // The dot must be taken literally. If it stood for any character, firmaX2024 would match as
    // well and its copy would be listed for deletion.
    EXPECT_EQ(TDbAutoBackup::FilesToDelete({QStringLiteral("firma.2024_20260110_100000_auto.zip"),
                                            QStringLiteral("firma.2024_20260111_100000_auto.zip"),
                                            QStringLiteral("firmaX2024_20260109_100000_auto.zip")},
                                           QStringLiteral("firma.2024"), 1, QStringLiteral(".zip")),
              QStringList{QStringLiteral("firma.2024_20260110_100000_auto.zip")});
}

// Surroundings for whole runs: a fixed clock, a temporary folder for program data and files, and a
// scripted server in place of a real one. All three are reached through global state, which is why
// TearDown has to undo each of them.
class DbAutoBackupRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::SetFixed(kJan15At1430);
        TDbZipBackup::SetProgramDataFolder(FDir.File(QStringLiteral("Dane")));
        // The tests change FServer after this call, for example its computer name or its failures,
        // and those changes take effect because the hook works on this very object.
        FServer.Install();
    }
    void TearDown() override
    {
        // The hook has to go before FServer is destroyed with the fixture, or later calls would
        // reach a dead object.
        TRecordingServer::Uninstall();
        TDbZipBackup::SetProgramDataFolder(QString());
        Clock::Reset();
    }

    TTempDir FDir;
    TRecordingServer FServer;
};

TEST_F(DbAutoBackupRunTest, SqliteCopiesAndRetention)
{
    // A database name with a dot: its copies are named and found by "firma.2024".
    const QString db = FDir.File(QStringLiteral("firma.2024.db"));
    MakeCompanyDatabase(db, 50);
    const QString folder = FDir.File(QStringLiteral("Archiwum"));
    // None of these may be removed, and none may use up one of the places that KeepCount allows.
    const QStringList others{
        QStringLiteral("firma.2024_20260101_100000.zip"),                    // made by hand
        QStringLiteral("firma.2024_20260102_100000_przed_odtworzeniem.zip"), // safety copy
        QStringLiteral("firma_20260101_100000_auto.zip"),                    // another database
        QStringLiteral("firma.2024_20260101_100000_auto.txt"),
    };
    for (const QString& name : others)
        WriteFile(folder + u'/' + name, "x");

    TDbAutoBackupSettings settings = TDbAutoBackup::DefaultSettings();
    settings.KeepCount = 3;
    QDateTime last;
    QString error;
    // A folder of blanks is treated as no folder given. Finding no copy is a success with an
    // invalid time, which is different from being unable to look.
    ASSERT_TRUE(TDbAutoBackup::LastBackupTime(SqliteParams(db), last, error, QStringLiteral("   ")));
    EXPECT_FALSE(last.isValid()); // the default folder beside the database is still empty
    ASSERT_TRUE(TDbAutoBackup::LastBackupTime(SqliteParams(db), last, error, folder));
    // The files were written a moment ago, so this time can only come from the name, here the
    // safety copy of 2 January at 10:00.
    EXPECT_EQ(last, At(1, 2, 10)); // manual and safety copies count
    settings.Directory = folder;

    QStringList made;
    int deleted = 0;
    // The runs fall on 15 to 19 January with three copies kept. The first three delete nothing,
    // and the fourth and fifth remove one copy each.
    for (int day = 0; day < 5; ++day) {
        Clock::SetFixed(kJan15At1430.addDays(day));
        ASSERT_TRUE(TDbAutoBackup::LastBackupTime(SqliteParams(db), last, error, folder));
        EXPECT_TRUE(TDbAutoBackup::IsDue(settings, last, Clock::Now()));
        QStringList progress;
        const TDbAutoBackupResult r =
            TDbAutoBackup::Run(SqliteParams(db), settings, [&](const QString& text) { progress << text; });
        ASSERT_TRUE(r.Success) << r.Message.toStdString();
        // The expected name is built by the same function that manual copies use, with "auto" as
        // the mark that retention later looks for.
        EXPECT_EQ(r.FileName, TDbFileBackup::BackupFileName(folder, db, Clock::Now(), QStringLiteral("auto")));
        EXPECT_EQ(r.Message, QStringLiteral("Wykonano kopię bazy danych: ") + r.FileName + u'.');
        EXPECT_TRUE(r.Warning.isEmpty());
        EXPECT_EQ(progress.first(), QStringLiteral("Kopia bazy danych do pliku ") + r.FileName + QStringLiteral("..."));
        EXPECT_EQ(progress.last(), QStringLiteral("Usuwanie najstarszych kopii automatycznych..."));
        made << QFileInfo(r.FileName).fileName();
        deleted += r.DeletedCount;
        // Copied today: not due again until tomorrow.
        ASSERT_TRUE(TDbAutoBackup::LastBackupTime(SqliteParams(db), last, error, folder));
        // The name keeps the time to the second, so the time read back equals the fixed clock
        // exactly.
        EXPECT_EQ(last, Clock::Now());
        EXPECT_FALSE(TDbAutoBackup::IsDue(settings, last, Clock::Now().addSecs(3600)));
        // One day less ten hours is 04:30 the next morning, 14 hours after the copy. It is due
        // because the date has changed.
        EXPECT_TRUE(TDbAutoBackup::IsDue(settings, last, Clock::Now().addDays(1).addSecs(-3600 * 10)));
    }
    EXPECT_EQ(deleted, 2);
    // The copies of the 15th and 16th are gone and the last three stay, together with all the
    // unrelated files. Sorting matches the order of FilesIn.
    QStringList expected = others + made.mid(2);
    expected.sort();
    EXPECT_EQ(FilesIn(folder), expected);
    const auto entries = ReadArchive(folder + u'/' + made.last());
    ASSERT_EQ(entries.size(), 1u);
    // The archive holds the bare file name, without the folder the database came from.
    EXPECT_EQ(entries[0].first, QStringLiteral("firma.2024.db"));
}

TEST_F(DbAutoBackupRunTest, SqliteFailuresAndTheDefaultFolder)
{
    TDbAutoBackupSettings settings = TDbAutoBackup::DefaultSettings();
    // A relative folder fails the check of the settings before a file name is composed, so
    // FileName stays empty. The database does not exist either, but the folder is reported first.
    settings.Directory = QStringLiteral("Kopie");
    TDbAutoBackupResult r = TDbAutoBackup::Run(SqliteParams(FDir.File(QStringLiteral("a.db"))), settings);
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(r.FileName.isEmpty());
    EXPECT_TRUE(r.Message.startsWith(QStringLiteral("Katalog kopii: podaj pełną ścieżkę")));

    // A Windows folder is valid in the settings (for a SQL Server elsewhere),
    // but no folder of this computer.
    settings.Directory = QStringLiteral("C:\\Kopie");
    r = TDbAutoBackup::Run(SqliteParams(FDir.File(QStringLiteral("a.db"))), settings);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Message, QStringLiteral("Katalog kopii „C:\\Kopie” nie jest pełną ścieżką katalogu tego komputera - podaj pełną ścieżkę, np. /srv/kopie."));
    // On a POSIX system a backslash is an ordinary character, so this text would be a relative
    // name. The check shows that no such entry appeared in the working directory.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("C:\\Kopie")));

    settings.Directory.clear();
    // With no folder set, copies go to "Kopie" beside the database. The target name is settled
    // before the source is looked for, so it is reported even though the copy fails.
    r = TDbAutoBackup::Run(SqliteParams(FDir.File(QStringLiteral("brak.db"))), settings);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.FileName, FDir.File(QStringLiteral("Kopie/brak_20260115_143000_auto.zip")));
    EXPECT_EQ(r.Message, QStringLiteral("Nie znaleziono pliku bazy danych ") + FDir.File(QStringLiteral("brak.db")) + u'.');

    const QString db = FDir.File(QStringLiteral("firma.db"));
    MakeCompanyDatabase(db, 5);
    r = TDbAutoBackup::Run(SqliteParams(db), settings);
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    EXPECT_EQ(r.FileName, FDir.File(QStringLiteral("Kopie/firma_20260115_143000_auto.zip")));

    QDateTime last;
    QString error;
    // A blank database path is an error, unlike an existing folder choice in which no copy has
    // been found yet.
    EXPECT_FALSE(TDbAutoBackup::LastBackupTime(SqliteParams(QStringLiteral(" ")), last, error, QString()));
    EXPECT_EQ(error, QStringLiteral("Nie podano pliku bazy danych."));
}

TEST_F(DbAutoBackupRunTest, ZipRoadForADatabaseNameWithADot)
{
    const QString folder = FDir.File(QStringLiteral("Z"));
    const QString base = QStringLiteral("Firma.Test");
    // Firma.Prod shares everything before the dot with Firma.Test. Had the name been cut at the
    // dot as if it were an extension, the two databases would delete each other's copies.
    for (const char* name : {"Firma.Test_20260110_100000_auto.zip", "Firma.Test_20260111_100000_auto.zip",
                             "Firma.Test_20260112_100000.zip", "Firma.Prod_20260101_100000_auto.zip"})
        WriteFile(folder + u'/' + QString::fromUtf8(name), "x");
    TDbAutoBackupSettings settings = TDbAutoBackup::DefaultSettings();
    settings.Zip = true;
    settings.Directory = folder;
    settings.KeepCount = 2;
    QStringList progress;
    const TDbAutoBackupResult r = TDbAutoBackup::Run(ServerParams(base), settings,
                                                     [&](const QString& text) { progress << text; });
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    EXPECT_EQ(r.FileName, folder + QStringLiteral("/Firma.Test_20260115_143000_auto.zip"));
    // Two places are taken by the new copy and the one of the 11th, so the one of the 10th goes.
    // The copy of the 12th was made by hand and does not count.
    EXPECT_EQ(r.DeletedCount, 1);
    EXPECT_EQ(FilesIn(folder), (QStringList{QStringLiteral("Firma.Prod_20260101_100000_auto.zip"),
                                            QStringLiteral("Firma.Test_20260111_100000_auto.zip"),
                                            QStringLiteral("Firma.Test_20260112_100000.zip"),
                                            QStringLiteral("Firma.Test_20260115_143000_auto.zip")}));
    // The ZIP wraps a server backup, so the entry has the same stem as the archive but ends in
    // .bak.
    EXPECT_EQ(ReadArchive(r.FileName)[0].first, QStringLiteral("Firma.Test_20260115_143000_auto.bak"));
    // The whole list is compared because the order matters: the server is checked before the
    // target is chosen, and old copies are removed after the new one exists.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("Sprawdzanie serwera..."),
                                     QStringLiteral("Kopia bazy danych do pliku ") + r.FileName + QStringLiteral("..."),
                                     QStringLiteral("Usuwanie najstarszych kopii automatycznych...")}));

    const TDbZipMode mode = TDbAutoBackup::ZipMode(ServerParams(base), settings);
    EXPECT_TRUE(mode.Active);
    EXPECT_EQ(mode.Directory, folder);
    settings.Directory.clear();
    // For a server database the default ZIP folder lies under the program data, whereas a SQLite
    // copy goes beside its database file.
    EXPECT_EQ(TDbAutoBackup::ZipMode(ServerParams(base), settings).Directory, FDir.File(QStringLiteral("Dane/Kopie")));
    settings.Zip = false;
    EXPECT_FALSE(TDbAutoBackup::ZipMode(ServerParams(base), settings).Active);

    // A share named the Windows way cannot be written by this program; it is
    // used through the folder where it is mounted.
    settings.Directory = QStringLiteral("\\\\nas\\kopie");
    const TDbAutoBackupResult unc = TDbAutoBackup::Run(ServerParams(base), settings);
    EXPECT_FALSE(unc.Success);
    EXPECT_EQ(unc.Message, QStringLiteral("Katalog kopii „\\\\nas\\kopie” nie jest pełną ścieżką katalogu tego komputera - podaj pełną ścieżkę, np. /srv/kopie."));
}

TEST_F(DbAutoBackupRunTest, ServerRoadWithARemoteServer)
{
    // A computer name that is not this one makes the server remote, which rules out the ZIP
    // although the settings ask for it.
    FServer.ComputerName = QStringLiteral("SERWER");
    // The script does not add new backups to this list, so the copy about to be made is already in
    // it. Of the four automatic copies of Firma, the 15th and 14th stay and the 13th and 12th are
    // deleted.
    FServer.FolderFiles = {QStringLiteral("Firma_20260112_100000_auto.bak"), QStringLiteral("Firma_20260113_100000_auto.bak"),
                           QStringLiteral("Firma_20260114_100000_auto.bak"), QStringLiteral("Firma_20260115_143000_auto.bak"),
                           QStringLiteral("Firma_20260101_100000.bak"),
                           QStringLiteral("Inna_20260101_100000_auto.bak")};
    TDbAutoBackupSettings settings = TDbAutoBackup::DefaultSettings();
    settings.Zip = true;
    settings.Directory = QStringLiteral("D:\\Kopie");
    settings.KeepCount = 2;
    const QString zipNote = QStringLiteral("Kopia w pliku ZIP wymaga SQL Server na tym komputerze (serwer działa na "
                                           "komputerze SERWER) - wykonano kopię .bak na serwerze.");
    TDbAutoBackupResult r = TDbAutoBackup::Run(ServerParams(), settings);
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    // The separator follows the style of the folder, here a backslash, because the path is meant
    // for the server and not for this computer.
    EXPECT_EQ(r.FileName, QStringLiteral("D:\\Kopie\\Firma_20260115_143000_auto.bak"));
    EXPECT_EQ(r.Warning, zipNote);
    EXPECT_EQ(r.DeletedCount, 2);
    // The files lie on the server's disk, so they are deleted through the server. The paths are
    // collected from the recorded calls in the order they were sent, newest first.
    QStringList deleted;
    for (const auto& call : FServer.Calls)
        if (call.Sql.contains(QStringLiteral("xp_delete_file")))
            deleted << call.Param(QStringLiteral("plik"));
    EXPECT_EQ(deleted, (QStringList{QStringLiteral("D:\\Kopie\\Firma_20260113_100000_auto.bak"),
                                    QStringLiteral("D:\\Kopie\\Firma_20260112_100000_auto.bak")}));
    const TRecordingServer::TCall* backup = FServer.Find(QStringLiteral("BACKUP DATABASE"));
    ASSERT_NE(backup, nullptr);
    // The path reported to the user must be the one the server was actually told to write.
    EXPECT_EQ(backup->Param(QStringLiteral("plik")), r.FileName);

    // The ZIP decision for the backup window says the same.
    const TDbZipMode mode = TDbAutoBackup::ZipMode(ServerParams(), settings);
    // ZipMode gives the decision without making a copy, and its note is worded for a copy still to
    // come.
    EXPECT_FALSE(mode.Active);
    EXPECT_EQ(mode.Warning, QStringLiteral("Kopia w pliku ZIP (parametry programu) wymaga SQL Server na tym komputerze "
                                           "(serwer działa na komputerze SERWER) - kopia .bak na serwerze."));

    // Old copies that cannot be listed leave the copy made, with a warning.
    FServer.Failure = [](const QString& sql) {
        // Failing just the folder listing lets the backup itself go through, so the test reaches
        // the clean-up step and nothing else breaks.
        return sql.contains(QStringLiteral("xp_dirtree")) ? QStringLiteral("brak dostępu") : QString();
    };
    r = TDbAutoBackup::Run(ServerParams(), settings);
    EXPECT_TRUE(r.Success);
    EXPECT_EQ(r.DeletedCount, 0);
    // Both notes are kept, joined by a space; the second does not replace the first. A failed
    // clean-up does not turn a finished copy into a failure.
    EXPECT_EQ(r.Warning, zipNote + QStringLiteral(" Nie usunięto starych kopii: Lista kopii w katalogu: brak dostępu"));
}

TEST_F(DbAutoBackupRunTest, ServerRoadDefaultFolderAndNetworkFolder)
{
    FServer.ComputerName = QStringLiteral("SERWER");
    TDbAutoBackupSettings settings = TDbAutoBackup::DefaultSettings();
    QStringList progress;
    TDbAutoBackupResult r = TDbAutoBackup::Run(ServerParams(), settings, [&](const QString& t) { progress << t; });
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    // With no folder set, the server's own default backup folder is asked for and used, joined
    // with a slash in its own style.
    EXPECT_EQ(r.FileName, QStringLiteral("/var/opt/mssql/backup/Firma_20260115_143000_auto.bak"));
    EXPECT_TRUE(r.Warning.isEmpty());
    EXPECT_EQ(progress.first(), QStringLiteral("Odczyt katalogu kopii serwera..."));
    EXPECT_EQ(FServer.Count(QStringLiteral("ComputerNamePhysicalNetBIOS")), 1); // only for the compression check

    // A network folder the server cannot write to.
    FServer.Failure = [](const QString& sql) {
        // The match is on the start of the statement, so the backup fails while the questions put
        // to the server before and after it are still answered.
        return sql.startsWith(QStringLiteral("BACKUP")) ? QStringLiteral("Cannot open backup device") : QString();
    };
    settings.Directory = QStringLiteral("\\\\nas\\kopie");
    r = TDbAutoBackup::Run(ServerParams(), settings);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.FileName, QStringLiteral("\\\\nas\\kopie\\Firma_20260115_143000_auto.bak"));
    // The server's own error comes first and the explanation about network folders follows, since
    // the bare error does not tell the user that the server, not this program, writes the file.
    EXPECT_EQ(r.Message, QStringLiteral("Kopia bazy danych: Cannot open backup device ")
                             + TDbAutoBackup::NetworkDirectoryMessage(settings.Directory, QStringLiteral("SERWER")));
    // The folder is trimmed, and a blank computer name gives wording that names no computer.
    EXPECT_EQ(TDbAutoBackup::NetworkDirectoryMessage(QStringLiteral(" \\\\nas\\kopie "), QStringLiteral(" ")),
              QStringLiteral("Katalog kopii \\\\nas\\kopie jest na dysku sieciowym tego komputera, a plik kopii zapisuje "
                             "SQL Server - podaj katalog widoczny dla serwera (np. na komputerze z serwerem) albo "
                             "wykonuj kopię na komputerze z SQL Server."));
    EXPECT_EQ(TDbAutoBackup::ZipMode(ServerParams(), settings).Warning,
              TDbAutoBackup::NetworkDirectoryMessage(settings.Directory, QStringLiteral("SERWER")));

    // The last copy of a SQL Server database comes from the server's history.
    TDbBackupInfo older;
    older.FileName = QStringLiteral("/b/a.bak");
    older.FinishedAt = At(1, 10, 8);
    TDbBackupInfo newer = older;
    newer.FinishedAt = At(1, 12, 8);
    // The newer entry comes second, so taking the first one would give 10 January. Both share a
    // file name, which leaves the finishing time as the thing that decides.
    FServer.History = {older, newer};
    QDateTime last;
    QString error;
    ASSERT_TRUE(TDbAutoBackup::LastBackupTime(ServerParams(), last, error, QString())) << error.toStdString();
    EXPECT_EQ(last, At(1, 12, 8));
}

} // namespace
