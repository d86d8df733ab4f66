/*
 * Runs ZIP backups and restores against a recording server, using real files in a temporary
 * folder. The fixture pins the clock and redirects the program data folder, so archive names, work
 * paths and user messages can be compared as exact strings. A backup travels from the server's
 * .bak in the work folder into a ZIP; a restore unpacks a ZIP into that folder and saves the
 * current database to a safety archive on the way. Tests steer the server through its computer
 * name, failure hook and history, then read back what it recorded. The access list test needs none
 * of this and stands outside the fixture.
 */
#include "AdminTestSupport.h"
#include "base/Clock.h"
#include "core/admin/BackupArchive.h"
#include "core/admin/DbZipBackup.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/xattr.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Source of the 20260115_143000 stamp in the expected names: the tests read it through Clock or
// pass it in directly.
const QDateTime kJan15At1430(QDate(2026, 1, 15), QTime(14, 30, 0));

// The database name is a parameter so that a test can pass a blank one and reach the "choose a
// database" refusal.
TDbConnectionParams ServerParams(const QString& database = QStringLiteral("Firma"))
{
    TDbConnectionParams p;
    p.Provider = QStringLiteral("SQL Server");
    p.Server = QStringLiteral("localhost");
    p.Database = database;
    p.UserName = QStringLiteral("sa");
    return p;
}

// Clock, program data folder and installed server are process-wide state, so each test sets them
// up and puts them back. GoogleTest builds a new fixture object per test, which gives every test
// its own empty folder and a server with no recorded calls.
class DbZipBackupTest : public ::testing::Test {
protected:
    // "Dane" is only named here, not created. The refusal test relies on that when it checks that
    // the folder still does not exist.
    void SetUp() override
    {
        Clock::SetFixed(kJan15At1430);
        TDbZipBackup::SetProgramDataFolder(FDir.File(QStringLiteral("Dane")));
        FServer.Install();
    }
    // Also runs after a failed ASSERT, so the fixed clock and the folder do not leak into later
    // tests.
    void TearDown() override
    {
        TRecordingServer::Uninstall();
        TDbZipBackup::SetProgramDataFolder(QString());
        Clock::Reset();
    }

    // A missing work folder gives an empty list too, so "no work files" also holds when a call was
    // refused before the folder was made.
    QStringList WorkFiles() const { return QDir(TDbZipBackup::WorkDirectory()).entryList(QDir::Files); }

    TTempDir FDir;
    TRecordingServer FServer;
};

TEST_F(DbZipBackupTest, FoldersAndNames)
{
    EXPECT_EQ(TDbZipBackup::DefaultDirectory(), FDir.File(QStringLiteral("Dane/Kopie")));
    EXPECT_EQ(TDbZipBackup::WorkDirectory(), FDir.File(QStringLiteral("Dane/Kopie/Robocze")));
    // Spaces go first, then trailing separators, but a root keeps its own: "/" and "C:\" stay as
    // they are. A blank path means the default folder.
    const std::pair<QString, QString> normalized[] = {
        {QStringLiteral("  /srv/Kopie/  "), QStringLiteral("/srv/Kopie")},
        {QStringLiteral("/srv/Kopie//"), QStringLiteral("/srv/Kopie")},
        {QStringLiteral("/"), QStringLiteral("/")},
        {QStringLiteral(" C:\\Kopie\\ "), QStringLiteral("C:\\Kopie")},
        {QStringLiteral("C:\\"), QStringLiteral("C:\\")},
        {QStringLiteral("   "), FDir.File(QStringLiteral("Dane/Kopie"))},
    };
    for (const auto& [in, out] : normalized)
        EXPECT_EQ(TDbZipBackup::NormalizeDirectory(in), out) << in.toStdString();

    EXPECT_EQ(TDbZipBackup::BackupFileName(QStringLiteral("/z/Kopie"), QStringLiteral("Firma"), kJan15At1430),
              QStringLiteral("/z/Kopie/Firma_20260115_143000.zip"));
    // The whole database name, dot included: "Firma.Test" and "Firma.Prod" never share archives.
    EXPECT_EQ(TDbZipBackup::BackupFileName(QStringLiteral("/z"), QStringLiteral("Firma.Test"), kJan15At1430,
                                           QStringLiteral("auto")),
              QStringLiteral("/z/Firma.Test_20260115_143000_auto.zip"));
    // Slashes in a database name become underscores while dots stay, so "../a/b" yields ".._a_b"
    // and the archive cannot land outside the given folder.
    EXPECT_EQ(TDbZipBackup::BackupFileName(QStringLiteral("/z"), QStringLiteral("../a/b"), kJan15At1430),
              QStringLiteral("/z/.._a_b_20260115_143000.zip"));

    // Spaces, a trailing slash and "." segments do not matter; letter case does, and a subfolder
    // is a different directory.
    EXPECT_TRUE(SameDirectory(QStringLiteral(" /srv/Kopie/ "), QStringLiteral("/srv/Kopie")));
    EXPECT_TRUE(SameDirectory(QStringLiteral("/srv/./Kopie"), QStringLiteral("/srv/Kopie/")));
    EXPECT_FALSE(SameDirectory(QStringLiteral("/srv/Kopie"), QStringLiteral("/srv/kopie")));
    EXPECT_FALSE(SameDirectory(QStringLiteral("/srv/Kopie"), QStringLiteral("/srv/Kopie/Robocze")));

    // Two leading separators are not enough to decide: "\\?\UNC\" leads to a share, while
    // "\\?\C:\" is a long form of a local path.
    const std::pair<const char*, bool> network[] = {
        {"\\\\serwer\\kopie", true}, {"\\\\?\\UNC\\serwer\\kopie", true}, {"//serwer/kopie", true},
        {"\\\\?\\C:\\Kopie", false}, {"C:\\Kopie", false},             {"kopie", false},
        {"/tmp", false},             {"", false},
    };
    for (const auto& [path, expected] : network)
        EXPECT_EQ(IsNetworkPath(QString::fromUtf8(path)), expected) << path;
    // A folder that does not exist yet must still get an answer, because a backup may be aimed at
    // a folder it has to create.
    EXPECT_FALSE(IsNetworkPath(FDir.File(QStringLiteral("jeszcze/nie/ma"))));
}

TEST_F(DbZipBackupTest, BackupPacksAndVerifiesTheServerFile)
{
    // Nothing has created Z/Kopie at this point; Backup has to make the target folder itself.
    const QString archive = TDbZipBackup::BackupFileName(FDir.File(QStringLiteral("Z/Kopie")), QStringLiteral("Firma"),
                                                         Clock::Now());
    QString error;
    ASSERT_TRUE(TDbZipBackup::Backup(ServerParams(), archive, error)) << error.toStdString();
    EXPECT_EQ(archive, FDir.File(QStringLiteral("Z/Kopie/Firma_20260115_143000.zip")));
    const auto entries = ReadArchive(archive);
    ASSERT_EQ(entries.size(), 1u);
    // The entry takes the archive's base name with .bak in place of .zip.
    EXPECT_EQ(entries[0].first, QStringLiteral("Firma_20260115_143000.bak"));
    EXPECT_EQ(entries[0].second, FServer.BackupContent);
    EXPECT_TRUE(WorkFiles().isEmpty());
    const TRecordingServer::TCall* backup = FServer.Find(QStringLiteral("BACKUP DATABASE [Firma]"));
    ASSERT_NE(backup, nullptr);
    // The server writes to the work folder, never straight to the target, and gets the path as a
    // parameter rather than inside the SQL text.
    EXPECT_EQ(backup->Param(QStringLiteral("plik")), TDbZipBackup::WorkDirectory() + QStringLiteral("/Firma_20260115_143000.bak"));
    EXPECT_FALSE(backup->Sql.contains(QStringLiteral("COMPRESSION")));
}

// The server writes the .bak to a path that this program then reads, so both must run on the same
// computer.
TEST_F(DbZipBackupTest, BackupRefusesAServerOnAnotherComputer)
{
    FServer.ComputerName = QStringLiteral("SERWER-KSIEGOWY");
    const QString archive = FDir.File(QStringLiteral("Z/Kopie/Firma_20260115_143000.zip"));
    QString error;
    EXPECT_FALSE(TDbZipBackup::Backup(ServerParams(), archive, error));
    EXPECT_EQ(error, QStringLiteral("Kopia bazy danych: kopia w pliku ZIP wymaga SQL Server na tym komputerze (serwer "
                                    "działa na komputerze SERWER-KSIEGOWY) - wykonaj ją na komputerze z serwerem albo "
                                    "wyłącz kopię ZIP w parametrach programu."));
    // Neither the target nor the program data folder may appear: the computer check comes before
    // any directory is made.
    EXPECT_FALSE(QFileInfo::exists(FDir.File(QStringLiteral("Z"))));
    EXPECT_FALSE(QFileInfo::exists(FDir.File(QStringLiteral("Dane"))));
    EXPECT_EQ(FServer.Count(QStringLiteral("BACKUP")), 0);

    struct Case {
        TDbConnectionParams Params;
        QString Archive;
        QString Message;
    };
    // The server still reports the other computer here, yet these messages win, so input is
    // checked before the server's location.
    const Case cases[] = {
        {ServerParams(QStringLiteral(" ")), archive, QStringLiteral("Kopia bazy danych: wybierz bazę.")},
        {ServerParams(), QStringLiteral(""), QStringLiteral("Kopia bazy danych: podaj plik kopii.")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(TDbZipBackup::Backup(c.Params, c.Archive, error));
        EXPECT_EQ(error, c.Message);
    }
    // An empty program data folder means "not set". This too is reported ahead of the computer
    // check.
    TDbZipBackup::SetProgramDataFolder(QString());
    EXPECT_FALSE(TDbZipBackup::Backup(ServerParams(), archive, error));
    EXPECT_EQ(error, QStringLiteral("Kopia bazy danych: nie ustawiono katalogu danych programu."));
}

TEST_F(DbZipBackupTest, FailedBackupLeavesNoArchiveAndNoServerFile)
{
    // The server reports a failure after it wrote part of the file.
    FServer.Failure = [](const QString& sql) {
        // Returned text makes the statement fail with that text; an empty string lets it run.
        // Failing only the verification leaves BACKUP itself successful, so there is a server file
        // to clean up.
        return sql.startsWith(QStringLiteral("RESTORE VERIFYONLY")) ? QStringLiteral("kopia nie przeszła weryfikacji")
                                                                    : QString();
    };
    const QString archive = FDir.File(QStringLiteral("Z/Firma_20260115_143000.zip"));
    QString error;
    EXPECT_FALSE(TDbZipBackup::Backup(ServerParams(), archive, error));
    EXPECT_EQ(error, QStringLiteral("Kopia bazy danych: kopia nie przeszła weryfikacji"));
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_TRUE(WorkFiles().isEmpty());

    // An archive that cannot be written (a folder in its place).
    FServer.Failure = [](const QString&) { return QString(); };
    // The directory takes the archive's own path, so the server part succeeds and only the packing
    // step fails.
    QDir().mkpath(archive);
    EXPECT_FALSE(TDbZipBackup::Backup(ServerParams(), archive, error));
    // Only the prefix is compared; the reason after the colon is left open.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Kopia bazy danych: nie można spakować kopii do pliku ZIP: ")))
        << error.toStdString();
    EXPECT_TRUE(WorkFiles().isEmpty());
}

TEST_F(DbZipBackupTest, RestoreFromAnArchive)
{
    const QString folder = FDir.File(QStringLiteral("Z/Kopie"));
    const QString archive = folder + QStringLiteral("/Firma_20260110_080000.zip");
    const QByteArray tape = QByteArray("TAPE-STARA") + QByteArray(5000, 's');
    WriteArchive(archive, {{QStringLiteral("Firma_20260110_080000.bak"), tape}});
    QStringList progress;
    // The trailing slash is deliberate: the safety path expected below has a single separator, so
    // the folder must be normalized first.
    const TDbRestoreResult r = TDbZipBackup::Restore(ServerParams(), archive, folder + u'/',
                                                     [&](const QString& text) { progress << text; });
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    EXPECT_EQ(FServer.RestoredContent, tape);
    // The extra ".odtwarzana" keeps the unpacked file apart from the .bak that the safety backup
    // writes to the same work folder.
    EXPECT_EQ(FServer.RestoredFrom, TDbZipBackup::WorkDirectory() + QStringLiteral("/Firma_20260110_080000.odtwarzana.bak"));
    // The safety archive is stamped with the current clock, 15 January, not with the date of the
    // archive being restored, 10 January.
    const QString safety = folder + QStringLiteral("/Firma_20260115_143000_przed_odtworzeniem.zip");
    EXPECT_EQ(r.SafetyBackupFile, safety);
    EXPECT_EQ(r.Message, QStringLiteral("Odtworzono bazę Firma z kopii ") + archive
                             + QStringLiteral(". Kopia bazy sprzed odtworzenia: ") + safety + u'.');
    const auto entries = ReadArchive(safety);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, QStringLiteral("Firma_20260115_143000_przed_odtworzeniem.bak"));
    EXPECT_EQ(entries[0].second, FServer.BackupContent);
    EXPECT_TRUE(WorkFiles().isEmpty());
    // Must be an ASSERT: first() on an empty list is undefined.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), QStringLiteral("Rozpakowywanie kopii..."));
}

TEST_F(DbZipBackupTest, RestoreChoosesTheBakEntry)
{
    const QString folder = FDir.File(QStringLiteral("Z"));
    struct Case {
        const char* Name;
        std::vector<std::pair<QString, QByteArray>> Entries;
        QByteArray Restored; // empty: refused
    };
    // The first .bak entry wins, whatever its letter case. Without one, a sole entry is accepted
    // under any extension, but two are ambiguous and refused. In "sciezka" the .bak entry carries
    // a path and is not taken, and b.dat does not count as a sole entry because the archive holds
    // two.
    const Case cases[] = {
        {"dwa_bak", {{QStringLiteral("czytaj.txt"), "t"}, {QStringLiteral("a.BAK"), "pierwszy"}, {QStringLiteral("b.bak"), "drugi"}}, "pierwszy"},
        {"jeden_inny", {{QStringLiteral("kopia.dat"), "jedyny"}}, "jedyny"},
        {"dwa_inne", {{QStringLiteral("a.dat"), "a"}, {QStringLiteral("b.dat"), "b"}}, ""},
        {"sciezka", {{QStringLiteral("../../a.bak"), "a"}, {QStringLiteral("b.dat"), "b"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The server is shared by all cases; without this, "jedyny" from the second case would
        // still be there when the third expects nothing restored.
        FServer.RestoredContent.clear();
        const QString archive = folder + u'/' + QString::fromUtf8(c.Name) + QStringLiteral(".zip");
        WriteArchive(archive, c.Entries);
        // The clock stands still, so both successful cases start from the same safety archive name
        // in the same folder, and the second must cope with the first one's file.
        const TDbRestoreResult r = TDbZipBackup::Restore(ServerParams(), archive, folder);
        EXPECT_EQ(r.Success, !c.Restored.isEmpty()) << r.Message.toStdString();
        EXPECT_EQ(FServer.RestoredContent, c.Restored);
        if (c.Restored.isEmpty()) {
            EXPECT_EQ(r.Message, QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian. W archiwum nie ma "
                                                "pliku kopii bazy SQL Server (.bak)."));
        }
        EXPECT_TRUE(WorkFiles().isEmpty());
    }
}

TEST_F(DbZipBackupTest, RestoreRefusesDamagedArchivesBeforeTheServerBegins)
{
    const QString folder = FDir.File(QStringLiteral("Z"));
    WriteFile(folder + QStringLiteral("/zla.zip"), "nie archiwum");
    TDbRestoreResult r = TDbZipBackup::Restore(ServerParams(), folder + QStringLiteral("/zla.zip"), folder);
    EXPECT_EQ(r.Message, QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian. Plik kopii nie jest "
                                        "poprawnym archiwum ZIP: plik nie jest archiwum ZIP"));

    const QByteArray tape = QByteArray("TAPE") + QByteArray(100000, 't') + QByteArray("END");
    const QString crc = folder + QStringLiteral("/crc.zip");
    // The data has to be stored uncompressed, because the next line looks for the literal bytes
    // "TAPE" in the archive.
    WriteArchive(crc, {{QStringLiteral("Firma.bak"), tape}}, true);
    // The tape is 4 + 100000 + 3 bytes, so offset 5000 hits one of the 't' bytes. Headers and
    // sizes stay intact and only the checksum can reveal the damage.
    FlipByte(crc, FindInFile(crc, "TAPE") + 5000);
    r = TDbZipBackup::Restore(ServerParams(), crc, folder);
    EXPECT_EQ(r.Message, QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian. Nie można rozpakować "
                                        "kopii: suma kontrolna kopii w archiwum się nie zgadza"));
    // Unpacking and its checksum test come before the safety backup, so a bad archive costs the
    // server neither a BACKUP nor a RESTORE.
    EXPECT_EQ(FServer.Count(QStringLiteral("RESTORE")), 0);
    EXPECT_EQ(FServer.Count(QStringLiteral("BACKUP")), 0);
    EXPECT_TRUE(WorkFiles().isEmpty());

    // The archive is still the damaged one, but the message is now about the computer: location is
    // checked before anything is unpacked.
    FServer.ComputerName = QStringLiteral("INNY");
    r = TDbZipBackup::Restore(ServerParams(), crc, folder);
    EXPECT_EQ(r.Message, QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian. Odtworzenie bazy danych: "
                                        "kopia w pliku ZIP wymaga SQL Server na tym komputerze (serwer działa na "
                                        "komputerze INNY) - wykonaj ją na komputerze z serwerem albo wyłącz kopię ZIP "
                                        "w parametrach programu."));
    // A blank path is reported even before the computer check, since the server still claims to be
    // INNY.
    r = TDbZipBackup::Restore(ServerParams(), QStringLiteral(" "), folder);
    EXPECT_EQ(r.Message, QStringLiteral("Odtworzenie bazy danych: wybierz plik kopii."));
}

TEST_F(DbZipBackupTest, VerifyAndCopyRoutines)
{
    const QString file = FDir.File(QStringLiteral("a.bak"));
    WriteFile(file, QByteArray(300000, 'q'));
    const QString archive = FDir.File(QStringLiteral("a.zip"));
    ZipAndVerify(file, archive);
    EXPECT_NO_THROW(VerifyZipEntry(archive, QStringLiteral("a.bak"), 300000));
    // Returns the text of the backup error, or an empty string when nothing was thrown, so a
    // missing exception shows up as a failed comparison.
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const EDbBackupError& e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message([&] { VerifyZipEntry(archive, QStringLiteral("b.bak"), 300000); }),
              QStringLiteral("w archiwum nie ma pliku kopii"));
    // One byte less than the real 300000 is enough to be refused.
    EXPECT_EQ(message([&] { VerifyZipEntry(archive, QStringLiteral("a.bak"), 299999); }),
              QStringLiteral("rozmiar kopii w archiwum jest inny niż rozmiar pliku kopii"));
    // A file that cannot be packed leaves no archive.
    EXPECT_THROW(ZipAndVerify(FDir.File(QStringLiteral("brak.bak")), archive), EDbBackupError);
    // The archive from the first, successful pack was at this path, so a failed call does not
    // preserve what was there before. Do not pass the path of an archive that must be kept.
    EXPECT_FALSE(QFileInfo::exists(archive));

    CopyFileChecked(file, FDir.File(QStringLiteral("kopia.bak")));
    EXPECT_EQ(ReadFile(FDir.File(QStringLiteral("kopia.bak"))).size(), 300000);
    EXPECT_THROW(CopyFileChecked(FDir.File(QStringLiteral("brak.bak")), FDir.File(QStringLiteral("x.bak"))), EDbBackupError);
}

TEST_F(DbZipBackupTest, HistoryJoinsArchivesAndTheServersRecords)
{
    const QString folder = FDir.File(QStringLiteral("Z"));
    WriteFile(folder + QStringLiteral("/Firma_20260112_100000.zip"), "z");
    WriteFile(folder + QStringLiteral("/Firma_20260114_100000_auto.zip"), "zz");
    // Belongs to another database in the same folder and must not show up in the history of Firma.
    WriteFile(folder + QStringLiteral("/Inna_20260114_100000.zip"), "z");
    auto server = [](const QString& file, const QDateTime& at) {
        TDbBackupInfo i;
        i.FileName = file;
        i.DatabaseName = QStringLiteral("Firma");
        i.FinishedAt = at;
        i.SizeBytes = 1024;
        return i;
    };
    // The first two records describe backups whose ZIP lies in the folder, so each is listed once,
    // as the archive. The third has no archive and keeps its .bak name. Two archives and three
    // records thus give three rows.
    FServer.History = {
        server(TDbZipBackup::WorkDirectory() + QStringLiteral("/Firma_20260114_100000_auto.bak"),
               QDateTime(QDate(2026, 1, 14), QTime(10, 0))),
        server(folder + QStringLiteral("/Firma_20260112_100000.bak"), QDateTime(QDate(2026, 1, 12), QTime(10, 0))),
        server(QStringLiteral("/var/opt/mssql/backup/Firma_20260113_100000.bak"), QDateTime(QDate(2026, 1, 13), QTime(10, 0))),
    };
    QList<TDbBackupInfo> history;
    QString error;
    ASSERT_TRUE(TDbZipBackup::GetBackupHistory(ServerParams(), folder + u'/', history, error)) << error.toStdString();
    QStringList files;
    for (const TDbBackupInfo& h : history)
        files << QFileInfo(h.FileName).fileName();
    // Newest first, with archives and server records mixed by date: 14, 13, 12 January.
    EXPECT_EQ(files, (QStringList{QStringLiteral("Firma_20260114_100000_auto.zip"), QStringLiteral("Firma_20260113_100000.bak"),
                                  QStringLiteral("Firma_20260112_100000.zip")}));

    // Without the server's history the archives are still listed.
    FServer.Failure = [](const QString& sql) {
        return sql.contains(QStringLiteral("msdb")) ? QStringLiteral("brak uprawnień") : QString();
    };
    EXPECT_FALSE(TDbZipBackup::GetBackupHistory(ServerParams(), folder, history, error));
    EXPECT_EQ(error, QStringLiteral("Odczyt historii kopii: brak uprawnień"));
    // The call returns false and still fills the list, so callers should show it along with the
    // error. Two rows instead of the earlier three also prove that the list is replaced, not
    // appended to.
    EXPECT_EQ(history.size(), 2);
}

TEST(DbZipBackupAccess, GrantsTheServiceAccountThroughTheAccessList)
{
    TTempDir dir;
    const QString folder = dir.File(QStringLiteral("Robocze"));
    QDir().mkpath(folder);
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    try {
        // The account comes with a Windows-style prefix; the entry is expected for the local user
        // named after the backslash.
        GrantModifyAccess(folder, QStringLiteral("NT SERVICE\\nobody"));
    } catch (const EDbBackupError& e) {
        // Some file systems have no access lists, which says nothing about the code, so the test
        // is skipped. Other errors are real failures.
        if (e.Message().contains(QStringLiteral("Operation not supported")))
            GTEST_SKIP() << "no access lists on this file system";
        FAIL() << e.Message().toStdString();
    }
    // The access list governs the folder itself; the default list is inherited by files created in
    // it later. The account needs both.
    for (const char* attribute : {"system.posix_acl_access", "system.posix_acl_default"}) {
        SCOPED_TRACE(attribute);
        QByteArray data(1024, '\0');
        const ssize_t size = ::getxattr(QFile::encodeName(folder).constData(), attribute, data.data(), size_t(data.size()));
        // A failed read returns -1 and stops here. Four bytes are just the header, a list with no
        // entries.
        ASSERT_GT(size, 4);
        bool found = false;
        // After the 4-byte header come 8-byte little-endian entries: tag, permissions, id. Bytes
        // 02 00 07 00 followed by the uid read as a named user with read, write and execute.
        for (ssize_t at = 4; at + 8 <= size; at += 8) {
            const auto* p = reinterpret_cast<const uchar*>(data.constData() + at);
            const quint16 tag = quint16(p[0] | p[1] << 8);
            const quint16 perm = quint16(p[2] | p[3] << 8);
            const quint32 id = quint32(p[4]) | quint32(p[5]) << 8 | quint32(p[6]) << 16 | quint32(p[7]) << 24;
            if (tag == 0x02 && id == nobody->pw_uid && perm == 7)
                found = true;
        }
        EXPECT_TRUE(found);
    }
    // Granting twice keeps one entry and stays valid.
    EXPECT_NO_THROW(GrantModifyAccess(folder, QStringLiteral("nobody")));
    // FAIL() returns from the test instead of throwing, so the handler below sees only errors from
    // the grant.
    try {
        GrantModifyAccess(folder, QStringLiteral("nie_ma_takiego_konta"));
        FAIL() << "no error";
    } catch (const EDbBackupError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("nie ma użytkownika nie_ma_takiego_konta w tym systemie"));
    }
    // A folder that cannot be made is an error; an account that cannot be
    // granted is not.
    EXPECT_NO_THROW(EnsureDirectoryAccess(dir.File(QStringLiteral("nowy")), QStringLiteral("nie_ma_takiego_konta")));
    EXPECT_TRUE(QFileInfo(dir.File(QStringLiteral("nowy"))).isDir());
    // A regular file as the parent makes creating "plik/pod" impossible whatever rights the test
    // runs with.
    WriteFile(dir.File(QStringLiteral("plik")), "x");
    EXPECT_THROW(EnsureDirectoryAccess(dir.File(QStringLiteral("plik/pod")), QString()), EDbBackupError);
}

} // namespace
