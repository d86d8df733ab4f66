/*
 * Exercises backing up an SQLite database file into a zip archive, listing such archives and
 * restoring from them, with real files under a temporary folder. The fixture builds a small
 * company database and remembers its rows; a typical test backs it up, deletes rows, restores, and
 * compares rows, exact messages and leftover side files. The clock is fixed, so archive names can
 * be written out literally, and tests that want a later name move it on themselves. The last group
 * kills a writing child process, so that a journal or write-ahead log lies beside the database,
 * and checks that the committed state comes through a restore and its safety copy.
 */
#include "AdminTestSupport.h"
#include "base/Clock.h"
#include "core/admin/BackupArchive.h"
#include "core/admin/DbFileBackup.h"
#include "core/admin/DbFileLock.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <chrono>
#include <thread>
#include <unistd.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Archive names spell this time as 20260115_143000. The expected names below have it written out,
// so a change here must be made there too.
const QDateTime kJan15At1430(QDate(2026, 1, 15), QTime(14, 30, 0));

// Fills only the provider and the file; the other fields keep their defaults. The path is passed
// on as given, so tests can hand in a blank or missing file to provoke a refusal, or replace the
// provider afterwards.
TDbConnectionParams SqliteParams(const QString& file)
{
    TDbConnectionParams p;
    p.Provider = QStringLiteral("SQLite");
    p.Database = file;
    return p;
}

// Each test gets its own folder and database, so a test may damage, replace or lock the file
// freely. The database lies in a subfolder, which leaves the folder above it for hand-made
// archives and for checking that nothing escapes from "Dane".
class DbFileBackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before anything asks for the time: MakeBackup names its archive from Clock::Now(),
        // and the safety archives of a restore carry the fixed time as well.
        Clock::SetFixed(kJan15At1430);
        FDatabase = FDir.File(QStringLiteral("Dane/firma.db"));
        // SQLite creates a missing database file but not a missing folder, so the folder has to
        // exist before the database is made.
        QDir().mkpath(FDir.File(QStringLiteral("Dane")));
        MakeCompanyDatabase(FDatabase);
        // Taken before a test changes anything. Restoring an archive made by MakeBackup before
        // ChangeDatabase has to bring back exactly these rows.
        FRows = CompanyRows(FDatabase);
    }
    // The fixed time belongs to the clock and not to this object, so without the reset it would
    // carry over into later tests of the same process.
    void TearDown() override { Clock::Reset(); }

    // Writes the archive into the default folder beside the database and returns its path. The
    // name depends on the clock and the suffix alone, so two calls at one fixed time give the same
    // path. A failure is reported with EXPECT_TRUE because the ASSERT macros return without a
    // value and cannot be used in a method that returns one.
    QString MakeBackup(const QString& suffix = {})
    {
        const QString archive = TDbFileBackup::BackupFileName(TDbFileBackup::DefaultBackupDirectory(FDatabase),
                                                              FDatabase, Clock::Now(), suffix);
        QString error;
        EXPECT_TRUE(TDbFileBackup::Backup(SqliteParams(FDatabase), archive, error)) << error.toStdString();
        return archive;
    }

    // Changes the database so that a restore visibly brings the old rows back.
    void ChangeDatabase()
    {
        // The connection is local to the method, so that it is gone before the restore that
        // usually follows, which refuses a database in use.
        TDbConnection c;
        c.OpenSQLite(FDatabase, false);
        c.ExecDirect(QStringLiteral("DELETE FROM kontrahent WHERE id > 10"));
    }

    TTempDir FDir;
    QString FDatabase;
    QStringList FRows;
};

TEST_F(DbFileBackupTest, NamesFoldersAndTimes)
{
    EXPECT_EQ(TDbFileBackup::BackupFileName(QStringLiteral("/srv/Kopie"), QStringLiteral("/srv/Dane/firma.db"),
                                            kJan15At1430),
              QStringLiteral("/srv/Kopie/firma_20260115_143000.zip"));
    // Only the last extension is dropped, so "firma.2024.db" keeps its inner dot, the trailing
    // slash of the folder is not doubled, and the suffix is joined with an underscore.
    EXPECT_EQ(TDbFileBackup::BackupFileName(QStringLiteral("/srv/Kopie/"), QStringLiteral("firma.2024.db"),
                                            kJan15At1430, QStringLiteral("przed_odtworzeniem")),
              QStringLiteral("/srv/Kopie/firma.2024_20260115_143000_przed_odtworzeniem.zip"));
    EXPECT_EQ(TDbFileBackup::DefaultBackupDirectory(QStringLiteral("/srv/Dane/firma.db")), QStringLiteral("/srv/Dane/Kopie"));
    // A configured folder is trimmed, and one of blanks alone counts as not configured: "  " leads
    // to the folder "Kopie" beside the database.
    EXPECT_EQ(TDbFileBackup::ResolveBackupDirectory(QStringLiteral("  /mnt/k  "), QStringLiteral("/srv/Dane/firma.db")),
              QStringLiteral("/mnt/k"));
    EXPECT_EQ(TDbFileBackup::ResolveBackupDirectory(QStringLiteral("  "), QStringLiteral("/srv/Dane/firma.db")),
              QStringLiteral("/srv/Dane/Kopie"));

    // At is left as an invalid time in the refused cases, so the loop also checks that a refused
    // name yields no time, not even a partly parsed one.
    struct Case {
        const char* File;
        const char* Database;
        bool Ok;
        QDateTime At;
    };
    // The refused names each break one rule. 20261315 has the right number of digits but a month
    // 13, and 246000 an hour 24 and a minute 60, so digits alone are not enough. A missing time,
    // another database's name, an empty database name and a hyphen in the suffix are refused too.
    // Letter case does not matter, neither in the name nor in the extension.
    const Case cases[] = {
        {"/k/firma_20260115_143000.zip", "/d/firma.db", true, kJan15At1430},
        {"FIRMA_20260115_143000.ZIP", "/d/firma.db", true, kJan15At1430},
        {"firma_20260115_143000_przed_odtworzeniem.zip", "firma.db", true, kJan15At1430},
        {"firma.2024_20260115_143000_auto.zip", "firma.2024.db", true, kJan15At1430},
        {"firmaX2024_20260115_143000.zip", "firma.2024.db", false, {}}, // the dot is no wildcard
        {"firma_20261315_143000.zip", "firma.db", false, {}},
        {"firma_20260115_246000.zip", "firma.db", false, {}},
        {"firma.zip", "firma.db", false, {}},
        {"inna_20260115_143000.zip", "firma.db", false, {}},
        {"firma_20260115_143000.zip", "", false, {}},
        {"firma_20260115_143000_a-b.zip", "firma.db", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        // Declared inside the loop so that a time parsed for one name cannot be taken for the
        // result of the next.
        QDateTime at;
        EXPECT_EQ(TDbFileBackup::TryParseBackupTime(QString::fromUtf8(c.File), QString::fromUtf8(c.Database), at), c.Ok);
        EXPECT_EQ(at, c.At);
    }
}

TEST_F(DbFileBackupTest, HistoryListsTheDatabasesArchivesNewestFirst)
{
    const QString folder = FDir.File(QStringLiteral("Kopie"));
    // Written out of order and with one byte each, which is the size checked below. Three of the
    // seven qualify, newest first 15:00, 14:30 and 12:00; the others fail by month 13, a missing
    // time, another database's name and the extension ".txt".
    for (const char* name : {"firma_20260115_150000_przed_odtworzeniem.zip", "firma_20260115_143000.zip",
                             "FIRMA_20260115_120000.ZIP", "firma_20261315_143000.zip", "firma.zip",
                             "inna_20260115_143000.zip", "firma_20260115_143000.txt"})
        WriteFile(folder + u'/' + QString::fromUtf8(name), "x");
    QDir().mkpath(folder + QStringLiteral("/firma_20260115_160000.zip")); // a folder is no archive

    const QList<TDbBackupInfo> history = TDbFileBackup::GetBackupHistory(folder, FDatabase);
    QStringList names;
    for (const TDbBackupInfo& h : history) {
        names << QFileInfo(h.FileName).fileName();
        EXPECT_TRUE(QFileInfo(h.FileName).isAbsolute());
        // Holds for the archive spelled "FIRMA" as well: the entry gives the name in the spelling
        // of the database, not of the archive file.
        EXPECT_EQ(h.DatabaseName, QStringLiteral("firma"));
        EXPECT_EQ(h.SizeBytes, 1);
        EXPECT_TRUE(h.Description.isEmpty());
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("firma_20260115_150000_przed_odtworzeniem.zip"),
                                  QStringLiteral("firma_20260115_143000.zip"), QStringLiteral("FIRMA_20260115_120000.ZIP")}));
    EXPECT_EQ(TDbFileBackup::NewestArchiveTime(folder, FDatabase), QDateTime(QDate(2026, 1, 15), QTime(15, 0)));
    EXPECT_TRUE(TDbFileBackup::GetBackupHistory(FDir.File(QStringLiteral("brak")), FDatabase).isEmpty());
    // A blank folder name gives an empty list. QDir takes an empty path for the current directory,
    // so a trimmed name passed on unchecked would list whatever lies there.
    EXPECT_TRUE(TDbFileBackup::GetBackupHistory(QStringLiteral(" "), FDatabase).isEmpty());
    EXPECT_FALSE(TDbFileBackup::NewestArchiveTime(FDir.File(QStringLiteral("brak")), FDatabase).isValid());
}

TEST_F(DbFileBackupTest, BackupWritesOneVerifiedImageAndRestoresIt)
{
    const QString archive = MakeBackup();
    EXPECT_EQ(archive, FDir.File(QStringLiteral("Dane/Kopie/firma_20260115_143000.zip")));
    // The image of the database is first written beside the archive under this name and must be
    // gone once the archive is complete.
    EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral(".tmp")));
    const auto entries = ReadArchive(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, QStringLiteral("firma.db"));
    // The SQLite header is 16 bytes long and ends in a zero byte. The length is given explicitly
    // because a QByteArray made from a plain C string would stop before that zero.
    EXPECT_TRUE(entries[0].second.startsWith(QByteArray("SQLite format 3\0", 16)));

    ChangeDatabase();
    // Makes sure the rows really differ now; otherwise the comparison after the restore would hold
    // even if nothing had been restored.
    ASSERT_NE(CompanyRows(FDatabase), FRows);
    // Half an hour later than the backup, so the safety archive carries 150000 and can be told
    // from the restored archive by its time too.
    Clock::SetFixed(QDateTime(QDate(2026, 1, 15), QTime(15, 0, 0)));
    QStringList progress;
    // An empty safety folder means the default one, so the safety archive lands in "Dane/Kopie"
    // next to the archive being restored.
    const TDbRestoreResult r = TDbFileBackup::Restore(SqliteParams(FDatabase), archive, QString(),
                                                      [&](const QString& text) { progress << text; });
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    const QString safety = FDir.File(QStringLiteral("Dane/Kopie/firma_20260115_150000_przed_odtworzeniem.zip"));
    EXPECT_EQ(r.SafetyBackupFile, safety);
    EXPECT_EQ(r.Message, QStringLiteral("Odtworzono bazę danych z kopii ") + archive
                             + QStringLiteral(". Kopia bezpieczeństwa poprzedniej bazy: ") + safety + u'.');
    // The order matters, not just the texts: the database from the archive is checked before the
    // safety copy is made, and the file is replaced last. An archive that fails the check
    // therefore costs neither a safety archive nor the current database.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("Rozpakowanie kopii ") + archive + QStringLiteral("..."),
                                     QStringLiteral("Sprawdzanie bazy z kopii..."),
                                     QStringLiteral("Kopia bezpieczeństwa bieżącej bazy do pliku ") + safety
                                         + QStringLiteral("..."),
                                     QStringLiteral("Podmiana pliku bazy danych...")}));
    EXPECT_EQ(CompanyRows(FDatabase), FRows);
    EXPECT_EQ(IntegrityCheck(FDatabase), QStringLiteral("ok"));
    for (const char* left : {".odtwarzana", ".poprzednia", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(QFileInfo::exists(FDatabase + QString::fromUtf8(left))) << left;

    // The safety archive holds the changed database as it was.
    const auto safetyEntries = ReadArchive(safety);
    ASSERT_EQ(safetyEntries.size(), 1u);
    const QString unpacked = FDir.File(QStringLiteral("poprzednia.db"));
    WriteFile(unpacked, safetyEntries[0].second);
    // ChangeDatabase removed the rows with an id above 10, so ten rows show that the copy was
    // taken after the change and before the replacement.
    EXPECT_EQ(CompanyRows(unpacked).size(), 10);
}

TEST_F(DbFileBackupTest, BackupOfAPathWithQuotes)
{
    // An apostrophe ends an SQL string literal unless it is doubled, so a path pasted unescaped
    // into a statement would fail here. It stands in both the folder and the file name, and the
    // entry in the archive must keep it unchanged.
    const QString database = FDir.File(QStringLiteral("O'Brien/firma's.db"));
    QDir().mkpath(FDir.File(QStringLiteral("O'Brien")));
    MakeCompanyDatabase(database, 20);
    // The folder "Kopie" does not exist yet at this point; the backup has to create it.
    const QString archive = FDir.File(QStringLiteral("O'Brien/Kopie/firma's_20260115_143000.zip"));
    QString error;
    ASSERT_TRUE(TDbFileBackup::Backup(SqliteParams(database), archive, error)) << error.toStdString();
    const auto entries = ReadArchive(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, QStringLiteral("firma's.db"));
}

TEST_F(DbFileBackupTest, BackupWhileAnotherConnectionWrites)
{
    // Both are shared between threads: the main thread sets stop and reads written while the
    // writer runs, so they have to be atomic.
    std::atomic<bool> stop = false;
    std::atomic<int> written = 0;
    std::thread writer([&] {
        TDbConnection c;
        c.OpenSQLite(FDatabase, false);
        while (!stop) {
            c.StartTransaction();
            c.ExecDirect(QStringLiteral("INSERT INTO kontrahent (nazwa, kwota, uwagi) VALUES ('Nowy', 1, "
                                        "hex(randomblob(200)))"));
            c.Commit();
            ++written;
            // A station writes documents, not an endless stream of commits:
            // without a pause this loop takes the write lock again before a
            // reader's busy handler wakes, and on a loaded machine the copy
            // starved past its busy timeout.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Waits until five inserts are committed, so that the backup starts with at least these rows
    // in the database. The lower bound at the end of the test rests on it.
    while (written < 5)
        std::this_thread::yield();
    QString archive;
    QString error;
    // A plain variable, like the two before it: the worker writes them and this thread reads them
    // only after join, which orders the accesses.
    bool ok = false;
    // The backup runs on a worker thread of its own, as the windows run it.
    std::thread worker([&] {
        archive = TDbFileBackup::BackupFileName(FDir.File(QStringLiteral("Kopie")), FDatabase, Clock::Now());
        ok = TDbFileBackup::Backup(SqliteParams(FDatabase), archive, error);
    });
    worker.join();
    // Set before the join, since the writer's loop ends only on this flag. Both threads are joined
    // before the first ASSERT because an early return that destroyed a joinable std::thread would
    // end the whole process.
    stop = true;
    writer.join();
    ASSERT_TRUE(ok) << error.toStdString();

    // Neither this file nor its folder exists, so there is no earlier database to save: the
    // restore succeeds without a safety archive and its message leaves out the second sentence.
    const QString other = FDir.File(QStringLiteral("Inna/firma.db"));
    const TDbRestoreResult r = TDbFileBackup::Restore(SqliteParams(other), archive, QString());
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    EXPECT_TRUE(r.SafetyBackupFile.isEmpty());
    EXPECT_EQ(r.Message, QStringLiteral("Odtworzono bazę danych z kopii ") + archive + u'.');
    EXPECT_EQ(IntegrityCheck(other), QStringLiteral("ok"));
    const qsizetype rows = CompanyRows(other).size();
    // The copy must be one consistent state from some moment of the writing. It holds the five
    // inserts committed before it began and at most those counted when the writer stopped: with 40
    // commits in all, between 5 and 40 rows more than at the start.
    EXPECT_GE(rows, FRows.size() + 5);
    EXPECT_LE(rows, FRows.size() + written);
}

TEST_F(DbFileBackupTest, BackupRefusals)
{
    // One string serves all the calls, so each refusal has to replace the text left by the one
    // before.
    QString error;
    TDbConnectionParams server = SqliteParams(FDatabase);
    server.Provider = QStringLiteral("SQL Server");
    EXPECT_FALSE(TDbFileBackup::Backup(server, FDir.File(QStringLiteral("k.zip")), error));
    EXPECT_EQ(error, QStringLiteral("Kopia pliku bazy: obsługiwana tylko dla bazy SQLite (wybrano: SQL Server)."));
    EXPECT_FALSE(TDbFileBackup::Backup(SqliteParams(FDir.File(QStringLiteral("brak.db"))),
                                       FDir.File(QStringLiteral("k.zip")), error));
    EXPECT_EQ(error, QStringLiteral("Nie znaleziono pliku bazy danych ") + FDir.File(QStringLiteral("brak.db")) + u'.');
    EXPECT_FALSE(TDbFileBackup::Backup(SqliteParams(FDatabase), QStringLiteral("  "), error));
    EXPECT_EQ(error, QStringLiteral("Nie podano pliku kopii bazy danych."));

    // A folder where the archive should go: the failure leaves nothing behind.
    const QString blocked = FDir.File(QStringLiteral("zajete.zip"));
    QDir().mkpath(blocked);
    EXPECT_FALSE(TDbFileBackup::Backup(SqliteParams(FDatabase), blocked, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Nie można wykonać kopii bazy danych: "))) << error.toStdString();
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    EXPECT_FALSE(QFileInfo::exists(blocked + QStringLiteral(".tmp")));
}

TEST_F(DbFileBackupTest, BackupNeverWritesOverTheLiveDatabase)
{
    // Targets that are the database itself, by another name, or a file SQLite
    // keeps beside it; and an archive whose temporary image would be the database.
    const QString link = FDir.File(QStringLiteral("dowiazanie.db"));
    ASSERT_TRUE(QFile::link(FDatabase, link));
    const QString hardLink = FDir.File(QStringLiteral("twarde.db"));
    // A hard link is a second name of the same file and not a pointer to a path, so resolving
    // links and ".." does not reveal it. It takes a comparison of the files themselves, such as
    // device and inode.
    ASSERT_TRUE(::link(QFile::encodeName(FDatabase).constData(), QFile::encodeName(hardLink).constData()) == 0);
    const QString wal = FDatabase + QStringLiteral("-wal");
    const QStringList targets{FDatabase,
                              FDir.File(QStringLiteral("Dane/../Dane/firma.db")),
                              link,
                              hardLink,
                              wal,
                              FDir.File(QStringLiteral("Dane/firma.db-journal"))};
    // The rows are read again after every target, so that damage is reported for the target that
    // caused it.
    for (const QString& target : targets) {
        QString error;
        EXPECT_FALSE(TDbFileBackup::Backup(SqliteParams(FDatabase), target, error)) << target.toStdString();
        EXPECT_EQ(error, QStringLiteral("Kopii nie można zapisać w miejscu pliku bazy danych ") + FDatabase + u'.');
        EXPECT_EQ(CompanyRows(FDatabase), FRows) << target.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".tmp")));
    }
    EXPECT_FALSE(QFileInfo::exists(wal));

    // A database named like the temporary image of the archive ("baza.tmp"
    // for the archive "baza"), which the backup removes before writing it.
    const QString stem = FDir.File(QStringLiteral("Dane/baza"));
    const QString imageNamed = stem + QStringLiteral(".tmp");
    ASSERT_TRUE(QFile::copy(FDatabase, imageNamed));
    QString error;
    EXPECT_FALSE(TDbFileBackup::Backup(SqliteParams(imageNamed), stem, error));
    EXPECT_EQ(error, QStringLiteral("Kopii nie można zapisać w miejscu pliku bazy danych ") + imageNamed + u'.');
    EXPECT_EQ(CompanyRows(imageNamed), FRows);
}

TEST_F(DbFileBackupTest, RestoreRefusesBeforeTouchingAnything)
{
    const QString archive = MakeBackup();
    ChangeDatabase();
    // The state every refusal has to leave alone. It differs from the content of the archive, so a
    // restore that went through despite its error message would show.
    const QStringList changed = CompanyRows(FDatabase);
    const QByteArray notZip("to nie jest archiwum");
    WriteFile(FDir.File(QStringLiteral("zla.zip")), notZip);
    // Plain text like the file before it, but without the extension ".zip": that one is reported
    // as a bad archive, this one as a file that holds no SQLite database.
    WriteFile(FDir.File(QStringLiteral("tekst.db")), "to nie jest baza");
    WriteArchive(FDir.File(QStringLiteral("obca.zip")), {{QStringLiteral("notatki.txt"), "tekst"},
                                                         {QStringLiteral("dane/"), ""}});
    // Entries that would point outside any folder are never taken, even when
    // they hold a database.
    const QByteArray image = ReadArchive(archive)[0].second;
    // The three names climb out with "..", start at the root, or carry a Windows drive letter. The
    // image in them is good, so the refusal can only come from the names.
    WriteArchive(FDir.File(QStringLiteral("sciezki.zip")),
                 {{QStringLiteral("../firma.db"), image}, {QStringLiteral("/tmp/firma.db"), image},
                  {QStringLiteral("C:\\firma.db"), image}});
    QFile::link(FDatabase, FDir.File(QStringLiteral("dowiazanie.db")));

    TDbConnectionParams server = SqliteParams(FDatabase);
    server.Provider = QStringLiteral("SQL Server");
    struct Case {
        TDbConnectionParams Params;
        QString File;
        QString Message;
    };
    const QString prefix = QStringLiteral("Plik kopii nie jest poprawnym archiwum ZIP: ");
    // The ten cases run one after another on the same database, with no reset between them, so the
    // checks after the loop cover them all. The current database is offered as its own backup
    // three ways: by its path, by a path with "." and "..", and through a symbolic link.
    const Case cases[] = {
        {server, archive, QStringLiteral("Odtworzenie pliku bazy: obsługiwane tylko dla bazy SQLite (wybrano: SQL Server).")},
        {SqliteParams(QStringLiteral(" ")), archive, QStringLiteral("Nie podano pliku bazy danych do odtworzenia.")},
        {SqliteParams(FDatabase), FDir.File(QStringLiteral("brak.zip")),
         QStringLiteral("Nie znaleziono pliku kopii ") + FDir.File(QStringLiteral("brak.zip")) + u'.'},
        {SqliteParams(FDatabase), FDatabase, QStringLiteral("Wskazany plik kopii jest bieżącym plikiem bazy danych.")},
        {SqliteParams(FDatabase), FDir.File(QStringLiteral("Dane/../Dane/./firma.db")),
         QStringLiteral("Wskazany plik kopii jest bieżącym plikiem bazy danych.")},
        {SqliteParams(FDatabase), FDir.File(QStringLiteral("dowiazanie.db")),
         QStringLiteral("Wskazany plik kopii jest bieżącym plikiem bazy danych.")},
        {SqliteParams(FDatabase), FDir.File(QStringLiteral("zla.zip")), prefix + QStringLiteral("plik nie jest archiwum ZIP")},
        {SqliteParams(FDatabase), FDir.File(QStringLiteral("obca.zip")),
         QStringLiteral("W archiwum kopii nie ma pliku bazy danych SQLite.")},
        {SqliteParams(FDatabase), FDir.File(QStringLiteral("sciezki.zip")),
         QStringLiteral("W archiwum kopii nie ma pliku bazy danych SQLite.")},
        {SqliteParams(FDatabase), FDir.File(QStringLiteral("tekst.db")),
         QStringLiteral("Plik kopii nie zawiera bazy danych SQLite.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        const TDbRestoreResult r = TDbFileBackup::Restore(c.Params, c.File, QString());
        EXPECT_FALSE(r.Success);
        EXPECT_EQ(r.Message, c.Message);
        EXPECT_TRUE(r.SafetyBackupFile.isEmpty());
    }
    EXPECT_EQ(CompanyRows(FDatabase), changed);
    EXPECT_FALSE(QFileInfo::exists(FDatabase + QStringLiteral(".odtwarzana")));
    // The place where the entry "../firma.db" would land if it were unpacked relative to "Dane".
    EXPECT_FALSE(QFileInfo::exists(FDir.File(QStringLiteral("firma.db"))));
    // Only the archive made at the start is there: a refused restore makes no safety copy.
    EXPECT_EQ(QDir(FDir.File(QStringLiteral("Dane/Kopie"))).entryList(QDir::Files), QStringList{QFileInfo(archive).fileName()});
}

TEST_F(DbFileBackupTest, RestoreRefusesDamagedArchivesAndDatabases)
{
    const QString archive = MakeBackup();
    ChangeDatabase();
    const QStringList changed = CompanyRows(FDatabase);
    const QByteArray image = ReadArchive(archive)[0].second;

    // A stored entry with one byte changed inside: the CRC-32 tells.
    const QString crc = FDir.File(QStringLiteral("crc.zip"));
    WriteArchive(crc, {{QStringLiteral("firma.db"), image}}, true);
    // The 64 bytes taken from the image at offset 8192 can be found in the archive because the
    // entry is not compressed. The changed byte is the one 10 further on, so it lies in the data
    // and not in a zip header, where the damage would be reported differently.
    FlipByte(crc, FindInFile(crc, image.mid(8192, 64)) + 10);
    // A database whose pages are damaged, packed correctly.
    QByteArray damaged = image;
    // Changes bytes 4196 to 12287 and leaves the file header in the first 100 bytes intact. The
    // file is still recognised as SQLite, and its zip checksum is right, so only a check of the
    // database's content can find the damage.
    for (qsizetype i = 4096 + 100; i < 4096 * 3; ++i)
        damaged[i] = char(0xA5);
    const QString broken = FDir.File(QStringLiteral("uszkodzona.zip"));
    WriteArchive(broken, {{QStringLiteral("firma.db"), damaged}});
    // An archive cut short.
    const QString cut = FDir.File(QStringLiteral("ucieta.zip"));
    // The directory of a zip archive stands at its end, so the first half alone has none.
    WriteFile(cut, ReadFile(archive).left(ReadFile(archive).size() / 2));

    TDbRestoreResult r = TDbFileBackup::Restore(SqliteParams(FDatabase), crc, QString());
    EXPECT_EQ(r.Message, QStringLiteral("Nie można odtworzyć bazy danych: suma kontrolna kopii w archiwum się nie zgadza"));
    r = TDbFileBackup::Restore(SqliteParams(FDatabase), broken, QString());
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(r.Message.startsWith(QStringLiteral("Baza z kopii jest uszkodzona - odtworzenie przerwane: ")))
        << r.Message.toStdString();
    // The text must go on after the fixed part: the result of the check belongs in the message.
    EXPECT_GT(r.Message.size(), QStringLiteral("Baza z kopii jest uszkodzona - odtworzenie przerwane: ").size());
    r = TDbFileBackup::Restore(SqliteParams(FDatabase), cut, QString());
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(r.Message.startsWith(QStringLiteral("Plik kopii nie jest poprawnym archiwum ZIP: "))) << r.Message.toStdString();

    EXPECT_EQ(CompanyRows(FDatabase), changed);
    for (const char* left : {".odtwarzana", ".odtwarzana-wal", ".odtwarzana-shm", ".poprzednia"})
        EXPECT_FALSE(QFileInfo::exists(FDatabase + QString::fromUtf8(left))) << left;
    EXPECT_EQ(QDir(FDir.File(QStringLiteral("Dane/Kopie"))).entryList(QDir::Files).size(), 1);
}

TEST_F(DbFileBackupTest, RestoreRefusedWhileTheDatabaseIsInUse)
{
    const QString archive = MakeBackup();
    ChangeDatabase();
    const QStringList changed = CompanyRows(FDatabase);
    // The same text is expected whether this process or another one holds the database.
    const QString inUse = QStringLiteral("Nie można podmienić pliku bazy - baza jest otwarta (zamknij program i "
                                         "połączenia z bazą, a następnie spróbuj ponownie).");
    {
        // The program's own session holds its lock.
        TDbFileLock session;
        QString error;
        ASSERT_TRUE(session.LockShared(FDatabase, error)) << error.toStdString();
        // The lock must also be noticed within the process that holds it. Classic POSIX record
        // locks do not conflict inside one process, so a check built on them would find the file
        // free here.
        EXPECT_TRUE(IsFileInUse(FDatabase));
        const TDbRestoreResult r = TDbFileBackup::Restore(SqliteParams(FDatabase), archive, QString());
        EXPECT_FALSE(r.Success);
        EXPECT_EQ(r.Message, inUse);
    }
    {
        // Another program instance.
        TLockHoldingProcess other(FDatabase);
        // Without this check the test could go on before the other process has its lock, and the
        // refusal would depend on timing.
        ASSERT_TRUE(other.Holds());
        EXPECT_TRUE(IsFileInUse(FDatabase));
        const TDbRestoreResult r = TDbFileBackup::Restore(SqliteParams(FDatabase), archive, QString());
        EXPECT_EQ(r.Message, inUse);
        EXPECT_EQ(CompanyRows(FDatabase), changed);
        EXPECT_FALSE(QFileInfo::exists(FDatabase + QStringLiteral(".odtwarzana")));
        // Refused before the safety copy: the folder still holds just the first backup.
        EXPECT_EQ(QDir(FDir.File(QStringLiteral("Dane/Kopie"))).entryList(QDir::Files).size(), 1);
        other.Stop();
    }
    EXPECT_FALSE(IsFileInUse(FDatabase));
    // The same call succeeds once both locks are gone, so the refusals came from the locks and
    // left nothing behind that blocks a later restore.
    const TDbRestoreResult r = TDbFileBackup::Restore(SqliteParams(FDatabase), archive, QString());
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    EXPECT_EQ(CompanyRows(FDatabase), FRows);
}

TEST_F(DbFileBackupTest, RestoreReplacesStaleCompanionsAndKeepsOneConsistentSafetyCopy)
{
    const QString archive = MakeBackup();
    ChangeDatabase();
    const QStringList changed = CompanyRows(FDatabase);
    // SQLite finds a log by the name of its database, so an old log left in place would be taken
    // for the log of the restored file. These two hold plain text, and the third file stands where
    // the restore puts the replaced database aside.
    WriteFile(FDatabase + QStringLiteral("-wal"), "stary wal");
    WriteFile(FDatabase + QStringLiteral("-shm"), "stary shm");
    WriteFile(FDatabase + QStringLiteral(".poprzednia"), "z przerwanego odtwarzania");
    const QString folder = FDir.File(QStringLiteral("Bezpieczenstwo"));
    const TDbRestoreResult r = TDbFileBackup::Restore(SqliteParams(FDatabase), archive, folder);
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    // The clock still shows the time of the first backup. The given folder and the suffix keep the
    // two names apart.
    EXPECT_EQ(r.SafetyBackupFile, folder + QStringLiteral("/firma_20260115_143000_przed_odtworzeniem.zip"));
    for (const char* left : {"-wal", "-shm", ".poprzednia", ".poprzednia-wal", ".poprzednia-shm"})
        EXPECT_FALSE(QFileInfo::exists(FDatabase + QString::fromUtf8(left))) << left;
    EXPECT_FALSE(QFileInfo::exists(r.SafetyBackupFile + QStringLiteral(".tmp")));
    // The safety copy is the replaced database's committed state in one file.
    const auto entries = ReadArchive(r.SafetyBackupFile);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, QStringLiteral("firma.db"));
    const QString unpacked = FDir.File(QStringLiteral("poprzednia.db"));
    WriteFile(unpacked, entries[0].second);
    EXPECT_EQ(CompanyRows(unpacked), changed);
    EXPECT_EQ(IntegrityCheck(FDatabase), QStringLiteral("ok"));

    // A second restore in the same second keeps the first safety archive.
    const TDbRestoreResult again = TDbFileBackup::Restore(SqliteParams(FDatabase), archive, folder);
    ASSERT_TRUE(again.Success) << again.Message.toStdString();
    EXPECT_EQ(again.SafetyBackupFile, folder + QStringLiteral("/firma_20260115_143000_przed_odtworzeniem_2.zip"));
    EXPECT_EQ(ReadArchive(r.SafetyBackupFile).size(), 1u);
}

TEST_F(DbFileBackupTest, SafetyCopyOfADatabaseSqliteCannotReadKeepsItsFileAsItLies)
{
    const QString archive = MakeBackup();
    // A valid 16-byte header followed by filler: the file passes for SQLite by its beginning, but
    // no rows can be read from it and no consistent copy made through SQLite.
    const QByteArray garbage = QByteArray("SQLite format 3\0", 16) + QByteArray(8192, char(0xA5));
    WriteFile(FDatabase, garbage);
    const TDbRestoreResult r = TDbFileBackup::Restore(SqliteParams(FDatabase), archive, QString());
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    EXPECT_EQ(CompanyRows(FDatabase), FRows);
    const auto entries = ReadArchive(r.SafetyBackupFile);
    ASSERT_EQ(entries.size(), 1u);
    // With no readable database to copy, the bytes of the file go into the archive unchanged, and
    // the restore goes on. A ruined database is a common reason to restore, so it must not stand
    // in the way.
    EXPECT_EQ(entries[0], (std::pair<QString, QByteArray>(QStringLiteral("firma.db"), garbage)));
    EXPECT_FALSE(QFileInfo::exists(r.SafetyBackupFile + QStringLiteral(".tmp")));
}

TEST_F(DbFileBackupTest, RestoreAcceptsArchivesAndFilesMadeByHand)
{
    const QByteArray image = ReadArchive(MakeBackup())[0].second;
    ChangeDatabase();
    // The database under another name in a folder of the archive, after a text file.
    const QString byHand = FDir.File(QStringLiteral("reczna.zip"));
    // No entry bears the database's name, so the one that holds an SQLite database is taken,
    // whatever its folder and extension. The text file before it is passed over.
    WriteArchive(byHand, {{QStringLiteral("czytaj.txt"), "opis"}, {QStringLiteral("dane/stara_firma.sqlite"), image}});
    TDbRestoreResult r = TDbFileBackup::Restore(SqliteParams(FDatabase), byHand, QString());
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    EXPECT_EQ(CompanyRows(FDatabase), FRows);

    // An entry named like the database comes first, the later one before the earlier.
    ChangeDatabase();
    const QStringList changed = CompanyRows(FDatabase);
    WriteFile(FDir.File(QStringLiteral("zmieniona.db")), ReadFile(FDatabase));
    const QByteArray changedImage = ReadFile(FDir.File(QStringLiteral("zmieniona.db")));
    // Two of the three entries match "firma.db" when letter case and folder are ignored, and the
    // last of them wins. Only that one holds the changed rows; choosing either of the others would
    // bring back the original ones.
    WriteArchive(byHand, {{QStringLiteral("inna.db"), image}, {QStringLiteral("stara/FIRMA.DB"), image},
                          {QStringLiteral("nowa/firma.db"), changedImage}});
    r = TDbFileBackup::Restore(SqliteParams(FDatabase), byHand, QString());
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    EXPECT_EQ(CompanyRows(FDatabase), changed);

    // A plain database file.
    const QString plain = FDir.File(QStringLiteral("kopia.sqlite"));
    WriteFile(plain, image);
    // The file is no archive, so it is itself the image to restore; nothing is unpacked.
    r = TDbFileBackup::Restore(SqliteParams(FDatabase), plain, QString());
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    EXPECT_EQ(CompanyRows(FDatabase), FRows);
}

// ---- a writer killed before a backup and a restore -------------------------------------

// Runs the statements in a child process on a connection of its own (plain
// SQLite and system calls, nothing else after fork) and kills it with SIGKILL
// once they are done, before it can close or roll back anything.
void RunAndKill(const QString& path, const std::vector<std::string>& statements)
{
    // Encoded before the fork, so that the child has no need of Qt.
    const QByteArray file = QFile::encodeName(path);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        sqlite3* db = nullptr;
        // The child's answer: '1' while everything succeeds, '0' from the first failure on, after
        // which the remaining statements are skipped. It is sent either way, so the parent learns
        // of a failure at once.
        char ok = sqlite3_open(file.constData(), &db) == SQLITE_OK ? '1' : '0';
        for (const std::string& sql : statements)
            if (ok == '1' && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
                ok = '0';
        (void)!::write(ready[1], &ok, 1);
        // The child must neither return nor exit. Returning would run the rest of the test a
        // second time, and closing the connection would roll back the open transaction or move the
        // log into the database, which removes the very files the test needs.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    // Blocks until the child has run its statements. The parent has closed its own writing end, so
    // if the child dies early the read returns 0 at end of file instead of waiting forever.
    const bool done = ::read(ready[0], &ok, 1) == 1 && ok == '1';
    ::kill(pid, SIGKILL);
    // Filled by waitpid, which also makes sure the child is gone, and its file locks with it,
    // before the test opens the database.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(ready[0]);
    // Checked only after the kill and the wait, so that a failed check leaves no child process
    // behind.
    ASSERT_TRUE(done) << "the writer failed before it was killed";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// Rows of the table "wiersz" and how many of them hold `value`.
std::pair<int, int> RowsAndValues(const QString& path, const QString& value)
{
    TDbConnection c;
    c.OpenSQLite(path, false);
    // SUM over no rows is NULL, hence the COALESCE: an empty table gives 0 and 0. A deletion that
    // came through shows in the first number, a changed value in the second.
    TDbQuery q(c, QStringLiteral("SELECT COUNT(*), COALESCE(SUM(CASE WHEN wartosc = :wartosc THEN 1 ELSE 0 END), 0) FROM wiersz"));
    q.ParamByName(u"wartosc").SetAsString(value);
    q.Open();
    return {q.Field(0).AsInteger(), q.Field(1).AsInteger()};
}

// Adds a table that the backup taken first in each test does not have. The company rows thus tell
// whether that backup is in place, and the rows of "wiersz" whether the killed writer's database
// has come back.
class DbFileBackupKilledWriterTest : public DbFileBackupTest {
protected:
    // The table "wiersz" in the database, in the given journal mode, with
    // `rows` committed rows of "zatwierdzona".
    void MakeRows(const QString& journalMode, int rows)
    {
        TDbConnection c;
        c.OpenSQLite(FDatabase, false);
        // WAL mode is recorded in the database file and so applies to the child's own connection
        // too; DELETE is SQLite's default for a new connection.
        c.ExecDirect(QStringLiteral("PRAGMA journal_mode = ") + journalMode);
        c.ExecDirect(QStringLiteral("CREATE TABLE wiersz (id INTEGER PRIMARY KEY, wartosc TEXT)"));
        // Zero rows need this condition: the recursive query starts with SELECT 1 before it
        // compares anything, so it would insert one row even for a limit of 0.
        if (rows > 0)
            c.ExecDirect(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                        "INSERT INTO wiersz (id, wartosc) SELECT i, 'zatwierdzona' FROM n")
                             .arg(rows));
    }

    // A backup of the database as it was, then a restore of it over the
    // killed writer's files, then a restore of the safety copy that restore
    // made: the database must come back in its committed state.
    QString RestoreBackupThenSafetyCopy(const QString& backup)
    {
        const TDbRestoreResult first = TDbFileBackup::Restore(SqliteParams(FDatabase), backup, QString());
        EXPECT_TRUE(first.Success) << first.Message.toStdString();
        // The backup was made before the table was added, so the company rows are back while the
        // killed writer's data now lives only in the safety archive.
        EXPECT_EQ(CompanyRows(FDatabase), FRows);
        for (const char* left : {"-wal", "-journal"})
            EXPECT_FALSE(QFileInfo::exists(FDatabase + QString::fromUtf8(left))) << left;
        const auto entries = ReadArchive(first.SafetyBackupFile);
        EXPECT_EQ(entries.size(), 1u);
        // The second restore makes a safety archive of its own. A minute later its name carries
        // another time than the archive being restored from, 143100 instead of 143000.
        Clock::SetFixed(Clock::Now().addSecs(60));
        const TDbRestoreResult second = TDbFileBackup::Restore(SqliteParams(FDatabase), first.SafetyBackupFile, QString());
        EXPECT_TRUE(second.Success) << second.Message.toStdString();
        EXPECT_EQ(IntegrityCheck(FDatabase), QStringLiteral("ok"));
        return first.SafetyBackupFile;
    }
};

TEST_F(DbFileBackupKilledWriterTest, HotJournalIsRolledBackInTheSafetyCopy)
{
    const QString backup = MakeBackup();
    // Enough rows to overflow by far the page cache of five pages set in the child, so that
    // changed pages must go to the file early.
    MakeRows(QStringLiteral("DELETE"), 20000);
    // A tiny page cache makes the writer spill changed pages into the
    // database file before its transaction ends.
    RunAndKill(FDatabase, {"PRAGMA cache_size = 5", "BEGIN", "UPDATE wiersz SET wartosc = 'zabita'",
                           "DELETE FROM wiersz WHERE id % 7 = 0"});
    // This and the next check prove that the situation has really come about: a journal with
    // content, and uncommitted text in the database file. Without them the test could pass on an
    // ordinary, cleanly closed database.
    ASSERT_GT(QFileInfo(FDatabase + QStringLiteral("-journal")).size(), 0);
    ASSERT_GE(FindInFile(FDatabase, "zabita"), 0) << "the killed transaction left no pages in the file";
    // The raw files as an archive of earlier versions stored them.
    const QString raw = FDir.File(QStringLiteral("surowe.zip"));
    // The bytes are read directly and before any connection opens the database: SQLite would roll
    // the journal back on the first read and delete it.
    WriteArchive(raw, {{QStringLiteral("firma.db"), ReadFile(FDatabase)},
                       {QStringLiteral("firma.db-journal"), ReadFile(FDatabase + QStringLiteral("-journal"))}});

    RestoreBackupThenSafetyCopy(backup);
    // All 20000 rows with their old value: neither the update nor the deletion of the 2857 rows
    // with an id divisible by 7 may survive, since the transaction never committed.
    EXPECT_EQ(RowsAndValues(FDatabase, QStringLiteral("zatwierdzona")), std::make_pair(20000, 20000));

    // Such an archive restores with its journal rolled back.
    const TDbRestoreResult fromRaw = TDbFileBackup::Restore(SqliteParams(FDatabase), raw, QString());
    ASSERT_TRUE(fromRaw.Success) << fromRaw.Message.toStdString();
    EXPECT_EQ(RowsAndValues(FDatabase, QStringLiteral("zatwierdzona")), std::make_pair(20000, 20000));
    EXPECT_EQ(IntegrityCheck(FDatabase), QStringLiteral("ok"));
    for (const char* left : {"-journal", ".odtwarzana", ".odtwarzana-journal", ".odtwarzana.obraz"})
        EXPECT_FALSE(QFileInfo::exists(FDatabase + QString::fromUtf8(left))) << left;
}

TEST_F(DbFileBackupKilledWriterTest, CommittedRowsInTheWriteAheadLogReachTheSafetyCopy)
{
    const QString backup = MakeBackup();
    // Only the empty table is made here. The rows come from the child, so that they stand in the
    // log and not yet in the database file.
    MakeRows(QStringLiteral("WAL"), 0);
    // Without automatic checkpoints the log is not copied into the database while the child runs,
    // and the kill prevents the copying on close. The INSERT stands outside a transaction and so
    // commits by itself: these rows must survive, unlike those in the journal test.
    RunAndKill(FDatabase, {"PRAGMA wal_autocheckpoint = 0",
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                           "INSERT INTO wiersz (id, wartosc) SELECT i, 'zatwierdzona' FROM n"});
    // The committed rows have to be in the log at this point, or the test would not show that a
    // restore takes the log into account.
    ASSERT_GT(QFileInfo(FDatabase + QStringLiteral("-wal")).size(), 0);
    // The raw files as an archive of earlier versions stored them.
    const QString raw = FDir.File(QStringLiteral("surowe.zip"));
    WriteArchive(raw, {{QStringLiteral("firma.db"), ReadFile(FDatabase)},
                       {QStringLiteral("firma.db-wal"), ReadFile(FDatabase + QStringLiteral("-wal"))},
                       {QStringLiteral("firma.db-shm"), ReadFile(FDatabase + QStringLiteral("-shm"))}});

    RestoreBackupThenSafetyCopy(backup);
    // A copy of the database file without its log would lack these 5000 rows.
    EXPECT_EQ(RowsAndValues(FDatabase, QStringLiteral("zatwierdzona")), std::make_pair(5000, 5000));

    // Such an archive restores with its log applied, and leaves no side file.
    const TDbRestoreResult r = TDbFileBackup::Restore(SqliteParams(FDatabase), backup, QString());
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    const TDbRestoreResult fromRaw = TDbFileBackup::Restore(SqliteParams(FDatabase), raw, QString());
    ASSERT_TRUE(fromRaw.Success) << fromRaw.Message.toStdString();
    EXPECT_EQ(RowsAndValues(FDatabase, QStringLiteral("zatwierdzona")), std::make_pair(5000, 5000));
    for (const char* left : {"-wal", "-shm", "-journal", ".odtwarzana", ".odtwarzana-wal", ".odtwarzana.obraz"})
        EXPECT_FALSE(QFileInfo::exists(FDatabase + QString::fromUtf8(left))) << left;
}

TEST(DbFileBackupRoutines, RecognisesSqliteFilesAndProviders)
{
    TTempDir dir;
    const QString db = dir.File(QStringLiteral("a.db"));
    MakeCompanyDatabase(db, 1);
    // One byte short of the header: the text is there but the closing zero is missing. The next
    // file has the full 16 bytes with a wrong last one.
    WriteFile(dir.File(QStringLiteral("krotki")), QByteArray("SQLite format 3", 15));
    WriteFile(dir.File(QStringLiteral("inny")), QByteArray("SQLite format 3X", 16));
    EXPECT_TRUE(IsSqliteFile(db));
    EXPECT_FALSE(IsSqliteFile(dir.File(QStringLiteral("krotki"))));
    EXPECT_FALSE(IsSqliteFile(dir.File(QStringLiteral("inny"))));
    EXPECT_FALSE(IsSqliteFile(dir.File(QStringLiteral("brak"))));
    EXPECT_FALSE(IsSqliteFile(dir.Path()));
    EXPECT_TRUE(IsSqliteProvider(QStringLiteral("sqlite")));
    EXPECT_FALSE(IsSqliteProvider(QStringLiteral("SQL Server")));

    // A missing file is reported, never created, whatever the options say.
    TDbConnectionParams p = SqliteParams(dir.File(QStringLiteral("brak.db")));
    // Both spellings ask for the file to be created; opening has to override them, or a mistyped
    // path would yield a new empty database instead of an error.
    p.SpecificOptions = QStringLiteral("SQLite.ForceCreateDatabase=True\r\nForceCreateDatabase=True");
    EXPECT_THROW(OpenSqliteFile(p, p.Database), EDatabaseError);
    EXPECT_FALSE(QFileInfo::exists(p.Database));

    auto c = OpenSqliteFile(SqliteParams(db), db);
    // An empty text means that the check found nothing wrong; otherwise it would hold the
    // findings.
    EXPECT_EQ(SqliteQuickCheck(*c), QString());
    // The option is set to False on the connection even though these parameters give no options at
    // all.
    EXPECT_EQ(c->SpecificOption(u"SQLite.ForceCreateDatabase"), QStringLiteral("False"));
}

} // namespace
