/*
 * Checks the program log in its two outputs, the text file and the table "dziennik". The fixture
 * freezes the clock and points the log at a temporary folder, so whole files can be compared byte
 * for byte. File lines can be read as soon as a log call returns, but table rows are queued, so a
 * test calls FlushLog or releases its connection before it reads them. The sink, its on/off switch
 * and the clock are shared by the whole process, which is why TearDown puts them back.
 */
#include "core/AppDataDirectory.h"
#include "base/Clock.h"
#include "core/LogLines.h"
#include "core/Logger.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "support/ScopedEnv.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <thread>

using namespace vendaro;
using vendaro::test::TScopedEnv;
using vendaro::test::TTempDatabase;
using vendaro::test::TTempDir;

namespace {

// The UTF-8 byte order mark, expected once at the start of a log file.
const QByteArray Bom("\xEF\xBB\xBF");

// The logger names its file after the running program, so the tests derive the name in the same
// way. completeBaseName drops the folder and what follows the last dot.
QString RunningProgramName() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }

// A missing or unreadable file reads as empty, so a log that was not written shows up as a
// difference in content.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a void function and leaves just this one; after a failed open the calling test
// runs on with the failure recorded.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// The table that the migration step "Log" creates, as it reads on SQLite.
void CreateLogTable(TDbConnection& connection)
{
    // AUTOINCREMENT gives rising ids, so ORDER BY id in the tests reads the rows in the order they
    // were written.
    connection.ExecDirect(QStringLiteral(
        "CREATE TABLE dziennik (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, czas TIMESTAMP NOT NULL, "
        "poziom VARCHAR(20) NOT NULL, program VARCHAR(100), komputer VARCHAR(100), "
        "uzytkownik_windows VARCHAR(100), tresc TEXT)"));
    connection.ExecDirect(QStringLiteral("CREATE INDEX ix_dziennik_czas ON dziennik (czas)"));
}

// Meant for COUNT queries, which give one row even for an empty table; the end of the data is
// therefore not checked before the field is read.
int CountRows(TDbConnection& connection, const QString& sql)
{
    TDbQuery q(connection, sql);
    q.Open();
    return q.Field(0).AsInteger();
}

// The log writes into a temporary folder at a fixed time.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::SetFixed(FNow); }
    void TearDown() override
    {
        // Without an argument the sink is released whichever connection it has. The switch is set
        // back on after it because a test may have turned it off.
        ClearLogDatabase();
        SetLogDatabaseEnabled(true);
        Clock::Reset();
    }
    QString LogPath() const { return FDir.File(RunningProgramName() + QStringLiteral(".log")); }

    // One-digit parts show whether the stamp is padded: 8:5:3 and 7 ms must read 08:05:03.007.
    const QDateTime FNow{QDate(2026, 10, 15), QTime(8, 5, 3, 7)};
    TTempDir FDir;
    // Must stay below FDir: members are initialised in the order of declaration, and this one
    // reads FDir.Path().
    TScopedEnv FLogDir{"HALVO_LOG_DIRECTORY", FDir.Path().toUtf8()};
};

TEST_F(LoggerTest, WritesTimestampedLinesAfterAByteOrderMark)
{
    EXPECT_EQ(LogFileName(), LogPath());
    EXPECT_TRUE(LogInfo(QStringLiteral("Start programu")));
    // A line break inside the message stays a bare \n, while the logger ends the entry with \r\n.
    // One entry can thus span two lines of the file.
    EXPECT_TRUE(LogWarning(QStringLiteral("Dwie\nlinie")));
    EXPECT_TRUE(LogError(QStringLiteral("Zażółć gęślą jaźń")));
    // Three calls, one mark: it belongs to the start of the file and not to a call.
    EXPECT_EQ(ReadFile(LogPath()), Bom
                                       + QByteArray("2026-10-15 08:05:03.007 [INFORMACJA] Start programu\r\n"
                                                    "2026-10-15 08:05:03.007 [OSTRZEŻENIE] Dwie\nlinie\r\n"
                                                    "2026-10-15 08:05:03.007 [BŁĄD] Zażółć gęślą jaźń\r\n"));
}

TEST_F(LoggerTest, ManyLinesAtOnceReadAsOneCallForEach)
{
    TTempDatabase db;
    CreateLogTable(db.Connection());
    SetLogDatabase(&db.Connection());
    // An empty list counts as success and leaves no trace: the file and the table below hold just
    // the three later lines.
    EXPECT_TRUE(LogLines(TLogLevel::Info, {}));
    EXPECT_TRUE(LogLines(TLogLevel::Info, {QStringLiteral("Pierwsza"), QStringLiteral("Druga ż")}));
    EXPECT_TRUE(LogInfo(QStringLiteral("Trzecia")));
    // The rows are queued by the log calls, so the queue has to be written out before the SELECT
    // below.
    ASSERT_TRUE(FlushLog());
    ClearLogDatabase(&db.Connection());
    EXPECT_EQ(ReadFile(LogPath()), Bom
                                       + QByteArray("2026-10-15 08:05:03.007 [INFORMACJA] Pierwsza\r\n"
                                                    "2026-10-15 08:05:03.007 [INFORMACJA] Druga ż\r\n"
                                                    "2026-10-15 08:05:03.007 [INFORMACJA] Trzecia\r\n"));
    TDbQuery q(db.Connection(), QStringLiteral("SELECT poziom, tresc FROM dziennik ORDER BY id"));
    QStringList rows;
    for (q.Open(); !q.Eof(); q.Next())
        rows << q.Field(0).AsString() + u' ' + q.Field(1).AsString();
    EXPECT_EQ(rows, QStringList({QStringLiteral("INFORMACJA Pierwsza"), QStringLiteral("INFORMACJA Druga ż"),
                                 QStringLiteral("INFORMACJA Trzecia")}));
}

TEST_F(LoggerTest, AnEmptyExistingFileGetsTheMark)
{
    // The file exists but has no bytes. The mark is still expected, so the logger must go by the
    // size of the file and not by its existence.
    WriteFile(LogPath(), QByteArray());
    EXPECT_TRUE(LogInfoFmt("Faktura %s na %d pozycji", QStringLiteral("FV/1/2026"), 3));
    EXPECT_EQ(ReadFile(LogPath()), Bom + QByteArray("2026-10-15 08:05:03.007 [INFORMACJA] Faktura FV/1/2026 na 3 pozycji\r\n"));
}

TEST_F(LoggerTest, ABadPatternKeepsTheLine)
{
    // The pattern wants two values and gets one. SafeFormat must not throw: it returns the pattern
    // unfilled with the reason in brackets, so that the message is not lost.
    const QString text = SafeFormat(QStringLiteral("Brak %s i %d"), QStringLiteral("x"));
    EXPECT_EQ(text, QStringLiteral("Brak %s i %d [błąd formatu komunikatu: Format \"Brak %s i %d\" jest "
                                   "nieprawidłowy lub niezgodny z argumentem.]"));
    EXPECT_TRUE(LogErrorFmt("Brak %s i %d", QStringLiteral("x")));
    EXPECT_TRUE(ReadFile(LogPath()).endsWith(("[BŁĄD] " + text + "\r\n").toUtf8()));
}

TEST_F(LoggerTest, FolderComesFromTheVariableAtEveryLine)
{
    TTempDir other;
    LogInfo(QStringLiteral("pierwsza"));
    {
        // The path has two blanks on each side, which must be trimmed. The new folder has to hold
        // for the next line already, with no restart of the logger.
        TScopedEnv dir("HALVO_LOG_DIRECTORY", ("  " + other.Path() + "  ").toUtf8());
        LogInfo(QStringLiteral("druga"));
    }
    EXPECT_TRUE(ReadFile(LogPath()).contains("pierwsza"));
    EXPECT_TRUE(ReadFile(other.File(RunningProgramName() + QStringLiteral(".log"))).contains("druga"));

    // Blanks only: the data folder.
    SetProgramFileNameOverride(other.File(QStringLiteral("vendaro")));
    TScopedEnv blank("HALVO_LOG_DIRECTORY", "   ");
    EXPECT_EQ(LogFileName(), QDir(DataFolder()).filePath(RunningProgramName() + QStringLiteral(".log")));
    // The override moves the data folder next to the file "vendaro", but the log keeps the name of
    // the running program.
    EXPECT_EQ(LogFileName(), other.File(RunningProgramName() + QStringLiteral(".log")));
    // TearDown does not touch this override, so the test clears it itself.
    SetProgramFileNameOverride(QString());
}

TEST(LogLineFormat, StampsTheLineAsQtWritesTheTime)
{
    // The times are chosen for their leading zeros: midnight, 7 ms as 007, 50 ms as 050, and the
    // year 999, which takes four digits.
    for (const QDateTime& time :
         {QDateTime(QDate(2026, 1, 2), QTime(0, 0, 0, 0)), QDateTime(QDate(2026, 10, 15), QTime(8, 5, 3, 7)),
          QDateTime(QDate(999, 12, 31), QTime(23, 59, 59, 999)), QDateTime(QDate(2026, 3, 29), QTime(12, 30, 1, 50))}) {
        // The opening bracket is part of the comparison, so that nothing but one blank can stand
        // between the time and the level.
        const QString expected = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral(" [");
        EXPECT_TRUE(QString::fromUtf8(FormatLogLine(time, TLogLevel::Info, QStringLiteral("x"))).startsWith(expected))
            << expected.toStdString();
    }
}

TEST_F(LoggerTest, MovesTheFileAsideAtTheSizeLimit)
{
    // With the clock fixed, this is exactly what LogInfo("x") appends, so its size tells how far
    // the file will grow.
    const QByteArray line = FormatLogLine(FNow, TLogLevel::Info, QStringLiteral("x"));
    // The name carries the fixed time, 2026-10-15 08:05:03, as 20261015-080503. As the clock
    // stands still, the next move finds this name taken and has to add -1.
    const QString rotated = FDir.File(RunningProgramName() + QStringLiteral("_20261015-080503.log"));
    const QString rotatedAgain = FDir.File(RunningProgramName() + QStringLiteral("_20261015-080503-1.log"));

    // Exactly at the limit with the new line: appended.
    WriteFile(LogPath(), "a");
    // Fills the file up to one line below the limit. The line then brings it to exactly
    // LogFileSizeLimit, which is still allowed; no mark is added, as the file is not empty.
    QFile::resize(LogPath(), LogFileSizeLimit - line.size());
    EXPECT_TRUE(LogInfo(QStringLiteral("x")));
    EXPECT_EQ(QFileInfo(LogPath()).size(), LogFileSizeLimit);
    EXPECT_FALSE(QFileInfo::exists(rotated));

    // One byte more: moved aside first, and the new file starts afresh.
    QFile::resize(LogPath(), LogFileSizeLimit - line.size() + 1);
    // Appending would give LogFileSizeLimit + 1, so the old file is renamed with its size
    // unchanged and the line opens a new file.
    EXPECT_TRUE(LogInfo(QStringLiteral("x")));
    EXPECT_EQ(QFileInfo(rotated).size(), LogFileSizeLimit - line.size() + 1);
    EXPECT_EQ(ReadFile(LogPath()), Bom + line);

    // A second rotation in the same second takes the next free name.
    QFile::resize(LogPath(), LogFileSizeLimit);
    EXPECT_TRUE(LogInfo(QStringLiteral("x")));
    EXPECT_EQ(QFileInfo(rotatedAgain).size(), LogFileSizeLimit);
    EXPECT_EQ(ReadFile(LogPath()), Bom + line);
}

TEST_F(LoggerTest, AnUnwritableFolderCostsTheLineButNeverRaises)
{
    // "plik" is a file, so no folder can be created beneath it. Unlike a lack of permissions, this
    // also fails for the superuser.
    WriteFile(FDir.File(QStringLiteral("plik")), "x");
    TScopedEnv dir("HALVO_LOG_DIRECTORY", FDir.File(QStringLiteral("plik/dziennik")).toUtf8());
    EXPECT_FALSE(LogError(QStringLiteral("nie zapisze się")));
}

TEST_F(LoggerTest, DatabaseLineSurvivesTheCallersRollback)
{
    TTempDatabase db;
    CreateLogTable(db.Connection());
    db.Connection().ExecDirect(QStringLiteral("CREATE TABLE dokument (id INTEGER PRIMARY KEY, nazwa TEXT)"));
    SetLogDatabase(&db.Connection());
    EXPECT_TRUE(HasLogDatabase());
    {
        // The error is logged in the middle of an open transaction on the sink's own connection.
        // The rollback must remove the document and leave the log row, so the row cannot be part
        // of this transaction.
        TDbTransaction transaction(db.Connection());
        db.Connection().ExecDirect(QStringLiteral("INSERT INTO dokument (nazwa) VALUES ('x')"));
        EXPECT_TRUE(LogError(QStringLiteral("Nie można zapisać dokumentu.")));
        transaction.Rollback();
    }
    // Flushed after the rollback: the INSERT holds SQLite's write lock until the transaction ends,
    // and a row written outside it would have to wait.
    ASSERT_TRUE(FlushLog());
    ClearLogDatabase(&db.Connection());
    EXPECT_FALSE(HasLogDatabase());

    EXPECT_EQ(CountRows(db.Connection(), QStringLiteral("SELECT COUNT(*) FROM dokument")), 0);
    TDbQuery q(db.Connection(), QStringLiteral("SELECT czas, poziom, program, komputer, uzytkownik_windows, tresc FROM dziennik"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName(u"czas").AsDateTime(), FNow);
    EXPECT_EQ(q.FieldByName(u"poziom").AsString(), QStringLiteral("BŁĄD"));
    EXPECT_EQ(q.FieldByName(u"program").AsString(), RunningProgramName());
    EXPECT_FALSE(q.FieldByName(u"komputer").AsString().isEmpty());
    // Despite its name the column holds USER, or LOGNAME where USER is not set.
    EXPECT_EQ(q.FieldByName(u"uzytkownik_windows").AsString(), qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME")));
    EXPECT_EQ(q.FieldByName(u"tresc").AsString(), QStringLiteral("Nie można zapisać dokumentu."));
    // There must be exactly one row: the rollback neither removes it nor causes it to be written
    // again.
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(ReadFile(LogPath()).contains("[BŁĄD] Nie można zapisać dokumentu."));
}

TEST_F(LoggerTest, WorkerThreadsLogSafely)
{
    TTempDatabase db;
    CreateLogTable(db.Connection());
    SetLogDatabase(&db.Connection());
    std::vector<std::thread> workers;
    // Four threads of 25 lines make 100, and each text is unique through w and i. A total of 100
    // together with 100 distinct texts shows that no line was lost, doubled or mixed with another.
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([w] {
            for (int i = 0; i < 25; ++i)
                LogInfoFmt("wątek %d linia %d", w, i);
        });
    }
    // The threads are joined before the flush, so that all their lines are in the queue by then.
    for (auto& t : workers)
        t.join();
    ASSERT_TRUE(FlushLog());
    EXPECT_EQ(CountRows(db.Connection(), QStringLiteral("SELECT COUNT(*) FROM dziennik")), 100);
    EXPECT_EQ(CountRows(db.Connection(), QStringLiteral("SELECT COUNT(DISTINCT tresc) FROM dziennik")), 100);
    const QByteArray file = ReadFile(LogPath());
    // The messages hold no line breaks, so the number of \r\n is the number of entries.
    EXPECT_EQ(file.count("\r\n"), 100);
    EXPECT_TRUE(file.contains("wątek 3 linia 24\r\n"));
}

TEST_F(LoggerTest, SinkSwitchAndRelease)
{
    TTempDatabase db;
    CreateLogTable(db.Connection());
    auto other = db.OpenAnother();
    SetLogDatabase(&db.Connection());

    // Switching off keeps the connection but stops the database copy. The line logged meanwhile
    // goes to the file alone, so the first row read below must be "do bazy".
    SetLogDatabaseEnabled(false);
    EXPECT_FALSE(IsLogDatabaseEnabled());
    LogInfo(QStringLiteral("tylko do pliku"));
    SetLogDatabaseEnabled(true);
    LogInfo(QStringLiteral("do bazy"));
    // Releasing another connection leaves the sink alone.
    ClearLogDatabase(other.get());
    EXPECT_TRUE(HasLogDatabase());
    ClearLogDatabase(&db.Connection());  // writes what is queued first
    // After the release the log goes on with the file alone; the table must end after one row.
    LogInfo(QStringLiteral("po zwolnieniu"));

    TDbQuery q(db.Connection(), QStringLiteral("SELECT tresc FROM dziennik ORDER BY id"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Field(0).AsString(), QStringLiteral("do bazy"));
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(ReadFile(LogPath()).contains("po zwolnieniu"));

    // Handing a connection again switches the sink back on.
    SetLogDatabaseEnabled(false);
    SetLogDatabase(&db.Connection());
    EXPECT_TRUE(IsLogDatabaseEnabled());
}

TEST_F(LoggerTest, AMissingTableOrDatabaseCostsOnlyTheDatabaseCopy)
{
    TTempDatabase db;  // no table "dziennik"
    SetLogDatabase(&db.Connection());
    // True despite the missing table: the file line was written, and the row is tried later,
    // outside this call.
    EXPECT_TRUE(LogInfo(QStringLiteral("bez tabeli")));
    // True here means that the queue was worked off, not that the rows arrived.
    ASSERT_TRUE(FlushLog());
    ClearLogDatabase();

    // A database that the sink cannot open: the file line is written, the call says false.
    TTempDir gone;
    {
        TDbConnection connection;
        connection.OpenSQLite(gone.File(QStringLiteral("znika.db")));
        // The open connection keeps working on the removed file, but a new connection can no
        // longer find the database by its name.
        QFile::remove(gone.File(QStringLiteral("znika.db")));
        SetLogDatabase(&connection);
        // The result is not checked, as the sink may not yet have tried to open the database. The
        // flush forces the attempt, and the next call then reports the failure while still writing
        // its file line.
        LogInfo(QStringLiteral("pierwsza"));
        ASSERT_TRUE(FlushLog());
        EXPECT_FALSE(LogInfo(QStringLiteral("druga")));
        // Released inside the block, before the connection that the sink refers to is destroyed.
        ClearLogDatabase(&connection);
    }
    const QByteArray file = ReadFile(LogPath());
    EXPECT_TRUE(file.contains("bez tabeli"));
    EXPECT_TRUE(file.contains("druga"));
}

} // namespace
