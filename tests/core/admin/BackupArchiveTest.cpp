/*
 * Exercises the parts a backup rests on: ZIP archives, the lock that keeps a restore apart from
 * open sessions, and the SQL Server Compact helpers on a computer that lacks that runtime.
 * Archives are written by the production writer or by hand, read back through TZipReader, and
 * damaged on purpose to see that extraction refuses them. The lock tests place several holders
 * against one database path, first inside this process and then across two. Failures are compared
 * by their full Polish text, because that text is what the caller receives.
 */
#include "AdminTestSupport.h"
#include "core/admin/BackupArchive.h"
#include "core/admin/DbFileLock.h"
#include "core/admin/SqlCompact.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

TEST(BackupArchive, Crc32AsZlibComputesIt)
{
    // The nine digits are the customary check input of CRC-32. The first argument is the running
    // checksum, so 0 starts a new one and an earlier result continues it.
    EXPECT_EQ(UpdateCrc32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(UpdateCrc32(0, "", 0), 0u);
    // In pieces as in one go.
    EXPECT_EQ(UpdateCrc32(UpdateCrc32(0, "12345", 5), "6789", 4), 0xCBF43926u);
}

TEST(BackupArchive, UnsafeEntryNames)
{
    // What counts is a whole ".." segment, not two dots: "..firma.db" is an ordinary name,
    // "dane/.." is not. Both kinds of slash separate segments, and "c:x.db" is refused although no
    // slash follows the drive.
    const std::pair<const char*, bool> cases[] = {
        {"firma.db", false},       {"dane/firma.db", false}, {"dane\\firma.db", false}, {"..firma.db", false},
        {"../firma.db", true},     {"dane/../../x", true},   {"..\\x.db", true},        {"/etc/passwd", true},
        {"\\\\serwer\\x", true},   {"C:\\x.db", true},       {"c:x.db", true},          {"dane/..", true},
    };
    for (const auto& [name, unsafe] : cases)
        EXPECT_EQ(IsUnsafeEntryName(QString::fromUtf8(name)), unsafe) << name;
}

TEST(BackupArchive, WritesReadsAndChecksEntries)
{
    TTempDir dir;
    // The content is 3 MiB plus 23 bytes, so it does not end on a round block boundary, and its
    // last six bytes differ from the filling. A lost, repeated or cut tail would therefore change
    // the comparison below.
    const QByteArray big = QByteArray(3 * 1048576 + 17, 'a') + QByteArray("koniec");
    WriteFile(dir.File(QStringLiteral("duzy.bin")), big);
    WriteFile(dir.File(QStringLiteral("maly.txt")), "zażółć");
    const QString archive = dir.File(QStringLiteral("a.zip"));
    // Each pair is the source path and the name inside the archive. The second file is stored
    // under another name with Polish letters, which shows that the name comes from the pair and
    // survives the round trip.
    WriteZipArchive(archive, {{dir.File(QStringLiteral("duzy.bin")), QStringLiteral("duzy.bin")},
                              {dir.File(QStringLiteral("maly.txt")), QStringLiteral("źdźbło.txt")}});
    TZipReader reader(archive);
    ASSERT_EQ(reader.Entries().size(), 2u);
    EXPECT_EQ(reader.Entries()[1].Name, QStringLiteral("źdźbło.txt"));
    const TZipEntryInfo* entry = reader.Find(QStringLiteral("duzy.bin"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Size, big.size());
    EXPECT_EQ(entry->Crc, UpdateCrc32(0, big.constData(), size_t(big.size())));
    EXPECT_EQ(reader.ReadHead(*entry, 3), QByteArray("aaa"));
    reader.ExtractTo(*entry, dir.File(QStringLiteral("wynik.bin")));
    EXPECT_EQ(ReadFile(dir.File(QStringLiteral("wynik.bin"))), big);
    EXPECT_EQ(reader.Find(QStringLiteral("brak")), nullptr);

    // A missing source leaves no archive.
    EXPECT_THROW(WriteZipArchive(dir.File(QStringLiteral("b.zip")), {{dir.File(QStringLiteral("brak")), QStringLiteral("x")}}),
                 EDbBackupError);
    EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("b.zip"))));
}

TEST(BackupArchive, DamagedEntriesAreRefusedAndLeaveNoFile)
{
    TTempDir dir;
    const QByteArray content = QByteArray("POCZATEK") + QByteArray(200000, 'x') + QByteArray("KONIEC");
    const QString archive = dir.File(QStringLiteral("a.zip"));
    WriteArchive(archive, {{QStringLiteral("kopia.bak"), content}}, true);
    // The entry is stored uncompressed, so its marker can be found in the raw file. Offset 100
    // lies past the 8 bytes of the marker, among the x's: the content changes while the archive's
    // own structure stays whole.
    FlipByte(archive, FindInFile(archive, "POCZATEK") + 100);
    // Opening stands outside the try block because it has to succeed: this damage shows when the
    // content is read and its checksum compared.
    TZipReader reader(archive);
    try {
        reader.ExtractTo(reader.Entries()[0], dir.File(QStringLiteral("wynik")));
        FAIL() << "no error";
    } catch (const EDbBackupError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("suma kontrolna kopii w archiwum się nie zgadza"));
    }
    // The checksum is known to be wrong after the content has been read, so a partly or fully
    // written target must be gone once the error is raised.
    EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("wynik"))));

    // Not an archive at all.
    WriteFile(dir.File(QStringLiteral("tekst.zip")), "PK to nie jest");
    // The text begins with the letters PK, as ZIP records do, so those two letters alone must not
    // pass for an archive. Here the constructor itself throws.
    try {
        TZipReader bad(dir.File(QStringLiteral("tekst.zip")));
        FAIL() << "no error";
    } catch (const EDbBackupError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("plik nie jest archiwum ZIP"));
    }
}

TEST(DbFileLock, SharedHoldersExcludeTheExclusiveOne)
{
    TTempDir dir;
    const QString db = dir.File(QStringLiteral("firma.db"));
    QString error;
    TDbFileLock first;
    TDbFileLock second;
    TDbFileLock restore;
    ASSERT_TRUE(first.LockShared(db, error)) << error.toStdString();
    ASSERT_TRUE(second.LockShared(db, error)) << error.toStdString();
    // The lock lives in a file beside the database, and the database file itself is never created
    // in this test.
    EXPECT_TRUE(QFileInfo::exists(db + QStringLiteral(".blokada")));
    EXPECT_FALSE(restore.LockExclusive(db, error));
    EXPECT_TRUE(restore.Busy());
    EXPECT_EQ(error, QStringLiteral("Baza danych ") + db + QStringLiteral(" jest otwarta w programie lub innym połączeniu."));
    first.Unlock();
    // One of the two shared holders is still left, so a single release is not enough for the
    // restore.
    EXPECT_FALSE(restore.LockExclusive(db, error));
    second = TDbFileLock(); // moved-in empty lock releases the old one
    ASSERT_TRUE(restore.LockExclusive(db, error)) << error.toStdString();
    EXPECT_TRUE(restore.IsExclusive());

    // A program starting during a restore waits, then gives up with a reason.
    EXPECT_FALSE(first.LockShared(db, error, 120));
    EXPECT_EQ(error, QStringLiteral("Baza danych ") + db
                         + QStringLiteral(" jest właśnie odtwarzana z kopii - spróbuj ponownie za chwilę."));
    restore.Unlock();
    EXPECT_TRUE(first.LockShared(db, error));

    // A folder that cannot hold the lock file.
    TDbFileLock nowhere;
    EXPECT_FALSE(nowhere.LockShared(dir.File(QStringLiteral("brak/firma.db")), error));
    // Busy() separates a lock held by somebody else from a lock file that could not be created,
    // which waiting would not cure.
    EXPECT_FALSE(nowhere.Busy());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Nie można utworzyć pliku blokady bazy danych "))) << error.toStdString();
}

TEST(DbFileLock, AnotherProcessHoldsTheDatabase)
{
    TTempDir dir;
    const QString db = dir.File(QStringLiteral("firma.db"));
    TLockHoldingProcess other(db);
    // Without this check a child that failed to take its lock would make the refusal below look
    // like a fault of TDbFileLock.
    ASSERT_TRUE(other.Holds());
    TDbFileLock restore;
    QString error;
    EXPECT_FALSE(restore.LockExclusive(db, error));
    TDbFileLock session;
    EXPECT_TRUE(session.LockShared(db, error)) << error.toStdString();
    // This process must give up its own shared lock first, or it would block the restore even
    // after the child has stopped.
    session.Unlock();
    other.Stop();
    EXPECT_TRUE(restore.LockExclusive(db, error)) << error.toStdString();
}

TEST(SqlCompact, TheRuntimeDoesNotExistHere)
{
    const QString none = QStringLiteral("SQL Server Compact 4.0 działa tylko w systemie Windows - na tym komputerze "
                                        "baza SQL Server Compact nie jest dostępna.");
    EXPECT_FALSE(IsSqlCompactAvailable());
    QString error;
    EXPECT_FALSE(ActivateSqlCompact(error));
    EXPECT_EQ(error, none);

    TTempDir dir;
    WriteFile(dir.File(QStringLiteral("firma.sdf")), "dane");
    // The arguments are checked before the runtime: a blank name and an existing file get their
    // own messages, and a usable path is what reaches the message about Windows.
    EXPECT_FALSE(CreateSqlCompactDatabase(QStringLiteral("  "), error));
    EXPECT_EQ(error, QStringLiteral("Podaj plik bazy danych SQL Server Compact."));
    EXPECT_FALSE(CreateSqlCompactDatabase(dir.File(QStringLiteral("firma.sdf")), error));
    EXPECT_EQ(error, QStringLiteral("Plik bazy danych ") + dir.File(QStringLiteral("firma.sdf")) + QStringLiteral(" już istnieje."));
    EXPECT_EQ(ReadFile(dir.File(QStringLiteral("firma.sdf"))), QByteArray("dane"));
    EXPECT_FALSE(CreateSqlCompactDatabase(dir.File(QStringLiteral("nowy/firma.sdf")), error));
    EXPECT_EQ(error, none);
    // The refusal comes before the target folder is made, so a failed attempt leaves nothing on
    // the disk.
    EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("nowy"))));
}

TEST(SqlCompact, RecognisesTheProviderOption)
{
    // The key is accepted with or without its "SQL Server." prefix, in either letter case, with
    // blanks around the value and with both line endings. A prCompact line counts even after a
    // prAuto line.
    const std::pair<const char*, bool> cases[] = {
        {"SQL Server.Provider=prCompact", true},
        {"Provider= prcompact \r\nUseUnicode=True", true},
        {"UseUnicode=True\nsql server.provider=PRCOMPACT", true},
        {"SQL Server.Provider=prAuto\r\nProvider=prCompact", true},
        {"SQL Server.Provider=prAuto", false},
        {"Provider=prNativeClient", false},
        {"", false},
    };
    for (const auto& [options, compact] : cases)
        EXPECT_EQ(IsSqlCompactOptions(QString::fromUtf8(options)), compact) << options;
}

} // namespace
