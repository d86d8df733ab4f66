/*
 * Exercises the server maintenance routines (create, back up, list, delete, restore) without a
 * real SQL Server. The fixture installs a session factory, so each session the routines open is a
 * fake that logs the SQL and parameters, lets a hook throw, and then returns scripted rows. Tests
 * set the script, call a routine, and compare the returned text and the logged statements. The log
 * and the session counter live in the fixture's server object, not in the session, so they can be
 * read after a routine has finished. A session count of zero shows that input was refused before
 * any connection was made.
 */
#include "base/Clock.h"
#include "core/ProgramTitle.h"
#include "platform/db/DbTypes.h"
#include "core/db/DbMaintenance.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

// A server that answers from a script and records what it is sent.
struct TFakeServer {
    struct TCall {
        QString Sql;
        IDbServerSession::TParams Params;
    };
    std::vector<TCall> Calls;
    // Chooses rows by the SQL text. The default returns no columns and no rows, which a test must
    // replace when a routine needs an answer to go on.
    std::function<TDbServerRows(const QString&)> Answer = [](const QString&) { return TDbServerRows{}; };
    // Runs after a statement is logged and before it is answered. It may throw to imitate a server
    // error, or just note that a statement arrived.
    std::function<void(const QString&)> Fail = [](const QString&) {};
    // Counts sessions opened, not statements, so a test can prove that a check came before
    // connecting.
    int Sessions = 0;

    QStringList Sql() const
    {
        QStringList list;
        for (const TCall& c : Calls)
            list << c.Sql;
        return list;
    }
};

// Holds only a reference to the shared server, so several sessions opened by one routine write to
// one log in the order they were used.
class TFakeSession final : public IDbServerSession {
public:
    explicit TFakeSession(TFakeServer& server) : FServer(server) { ++server.Sessions; }
    void Exec(const QString& sql, const TParams& params) override
    {
        // Logged before the failure hook, so a statement that throws still appears in the log.
        FServer.Calls.push_back({sql, params});
        FServer.Fail(sql);
    }
    TDbServerRows Query(const QString& sql, const TParams& params) override
    {
        FServer.Calls.push_back({sql, params});
        FServer.Fail(sql);
        return FServer.Answer(sql);
    }

private:
    TFakeServer& FServer;
};

TDbServerRows Rows(const QStringList& columns, std::vector<QVariantList> rows)
{
    return TDbServerRows{columns, std::move(rows)};
}

class DbMaintenanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory ignores the connection parameters and captures the fixture, so it must not
        // outlive the test; TearDown replaces it with an empty one.
        TDbMaintenance::SetSessionFactory([this](const TDbConnectionParams&) {
            return std::unique_ptr<IDbServerSession>(new TFakeSession(Server));
        });
        Params.Provider = QStringLiteral("SQL Server");
        Params.Server = QStringLiteral("SERWER\\SQLEXPRESS");
        Params.Database = QStringLiteral("Vendaro");
    }
    void TearDown() override { TDbMaintenance::SetSessionFactory({}); }

    TFakeServer Server;
    TDbConnectionParams Params;
};

// Each routine puts its own operation name in front of the shared refusal text, so a wrong
// provider reads differently for a check and for a backup.
TEST_F(DbMaintenanceTest, OtherKindsAndBlankServerAreRefusedWithoutConnecting)
{
    TDbConnectionParams sqlite = Params;
    sqlite.Provider = QStringLiteral("SQLite");
    QString error;
    bool exists = true;
    EXPECT_FALSE(TDbMaintenance::DatabaseExists(sqlite, QStringLiteral("x"), exists, error));
    EXPECT_EQ(error, QStringLiteral("Sprawdzenie bazy danych: obsługiwane tylko dla bazy SQL Server (wybrano: SQLite)."));
    EXPECT_FALSE(TDbMaintenance::Backup(sqlite, QStringLiteral("c:\\k\\a.bak"), error, false));
    EXPECT_EQ(error, QStringLiteral("Kopia bazy danych: obsługiwane tylko dla bazy SQL Server (wybrano: SQLite)."));
    TDbConnectionParams blank = Params;
    // Spaces count as no server at all, so the name is trimmed before it is tested.
    blank.Server = QStringLiteral("  ");
    TDbServerInfo info;
    EXPECT_FALSE(TDbMaintenance::ReadServerInfo(blank, info, error));
    EXPECT_EQ(error, QStringLiteral("Odczyt danych serwera: podaj serwer."));
    // None of the three calls above reached the factory.
    EXPECT_EQ(Server.Sessions, 0);
}

TEST_F(DbMaintenanceTest, DatabaseNamesAreCheckedBeforeConnecting)
{
    struct Case {
        const char* Name;
        const char* Reason;
    };
    // Each name breaks one rule and must give that rule's text. "Żabka" fails on its first letter
    // because only A-Z counts, while "Zabka " starts well and fails on the trailing space, which
    // shows that names are not trimmed for the user.
    const Case cases[] = {
        {"", "Podaj nazwę bazy danych."},
        {"2026Firma", "Nazwa bazy musi zaczynać się literą (A-Z)."},
        {"Firma-2026", "Nazwa bazy może zawierać tylko litery A-Z (bez polskich znaków), cyfry i znak _."},
        {"Żabka", "Nazwa bazy musi zaczynać się literą (A-Z)."},
        {"Zabka ", "Nazwa bazy może zawierać tylko litery A-Z (bez polskich znaków), cyfry i znak _."},
        {"MSDB", "MSDB to baza systemowa SQL Server - podaj inną nazwę."},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(TDbMaintenance::CreateDatabase(Params, QString::fromUtf8(c.Name), error)) << c.Name;
        EXPECT_EQ(error, QString::fromUtf8(c.Reason)) << c.Name;
    }
    QString reason;
    // 129 letters is one over the limit of 128, and each letter is valid, so only the length can
    // be the reason.
    EXPECT_FALSE(ValidateDatabaseName(QString(129, u'a'), reason));
    EXPECT_EQ(reason, QStringLiteral("Nazwa bazy może mieć najwyżej 128 znaków."));
    EXPECT_EQ(Server.Sessions, 0);
}

TEST_F(DbMaintenanceTest, CreateDatabaseOnceThenRefused)
{
    bool created = false;
    // The existence query answers from a flag, so the fake behaves like a server that remembers
    // the database.
    Server.Answer = [&](const QString& sql) {
        if (sql.contains(QStringLiteral("sys.databases")))
            return Rows({QStringLiteral("n")}, {{created ? 1 : 0}});
        return TDbServerRows{};
    };
    // Used here as an observer and throws nothing. It sets the flag when CREATE DATABASE is sent,
    // so the second call sees 1 and is refused.
    Server.Fail = [&](const QString& sql) {
        if (sql.startsWith(QStringLiteral("CREATE DATABASE")))
            created = true;
    };
    QString error;
    EXPECT_TRUE(TDbMaintenance::CreateDatabase(Params, QStringLiteral("Firma_2026"), error)) << error.toStdString();
    // The name is sent in brackets as part of the statement, not as a parameter, which is why its
    // characters are checked so strictly beforehand.
    EXPECT_TRUE(Server.Sql().contains(QStringLiteral("CREATE DATABASE [Firma_2026] COLLATE Polish_CI_AS")));
    EXPECT_FALSE(TDbMaintenance::CreateDatabase(Params, QStringLiteral("Firma_2026"), error));
    EXPECT_EQ(error, QStringLiteral("Baza Firma_2026 już istnieje na serwerze SERWER\\SQLEXPRESS."));
}

TEST_F(DbMaintenanceTest, CompressionOnlyWhereTheEditionHasIt)
{
    struct Case {
        int Edition;
        const char* Name;
        const char* Version;
        bool Compressed;
    };
    // Neither the edition number nor the version is enough alone. Standard gets compression at
    // 10.50 but not at 10.0, Web is refused although it reports the same number 2 as Standard, and
    // a version without a minor part ("13") counts as not supporting it even on Enterprise.
    const Case cases[] = {
        {4, "Express Edition (64-bit)", "16.0.1000.6", false},
        {2, "Standard Edition (64-bit)", "10.50.1600.1", true},
        {2, "Standard Edition (64-bit)", "10.0.5500.0", false},
        {2, "Web Edition (64-bit)", "15.0.2000.5", false},
        {3, "Enterprise Edition", "13.0.1601.5", true},
        {3, "Enterprise Edition", "13", false},
    };
    for (const Case& c : cases) {
        // The log is shared by all cases, so it is emptied to keep the search below from finding
        // an earlier backup.
        Server.Calls.clear();
        // The existence query must answer 1 or the backup stops early. The server information row
        // then carries the edition, name and version of the current case, read by position because
        // the column names are only placeholders.
        Server.Answer = [&](const QString& sql) {
            if (sql.contains(QStringLiteral("sys.databases")))
                return Rows({QStringLiteral("n")}, {{1}});
            if (sql.contains(QStringLiteral("ComputerNamePhysicalNetBIOS")))
                return Rows({"a", "b", "c", "d"}, {{QStringLiteral("SRV"), c.Edition, QString::fromUtf8(c.Name),
                                                    QString::fromUtf8(c.Version)}});
            return TDbServerRows{};
        };
        QString error;
        // Compression is requested in each case. An edition without it must still produce a
        // backup, just without the option.
        ASSERT_TRUE(TDbMaintenance::Backup(Params, QStringLiteral("D:\\Kopie\\v.bak"), error, true)) << error.toStdString();
        const TFakeServer::TCall* backup = nullptr;
        // The pointer refers into the log, so it is valid only while nothing more is sent or
        // cleared; it is read before the next pass empties the list.
        for (const auto& call : Server.Calls)
            if (call.Sql.startsWith(QStringLiteral("BACKUP DATABASE")))
                backup = &call;
        ASSERT_NE(backup, nullptr);
        EXPECT_EQ(backup->Sql.contains(QStringLiteral(", COMPRESSION")), c.Compressed) << c.Name << " " << c.Version;
        // The whole text is fixed so that the options keep their order. File and description
        // travel as parameters, and the description is the second one.
        EXPECT_EQ(backup->Sql, QStringLiteral("BACKUP DATABASE [Vendaro] TO DISK = :plik WITH COPY_ONLY, INIT, CHECKSUM")
                                   + QString(c.Compressed ? ", COMPRESSION" : "") + QStringLiteral(", NAME = :opis"));
        EXPECT_EQ(backup->Params.value(1).second, QStringLiteral("Vendaro - kopia pełna (Halvo Software)"));
        // The backup is followed by a verification of the written file, and that must be the last
        // thing sent.
        EXPECT_EQ(Server.Calls.back().Sql, QStringLiteral("RESTORE VERIFYONLY FROM DISK = :plik WITH CHECKSUM"));
    }
}

TEST_F(DbMaintenanceTest, BackupChecksBeforeConnecting)
{
    QString error;
    TDbConnectionParams noDb = Params;
    noDb.Database.clear();
    EXPECT_FALSE(TDbMaintenance::Backup(noDb, QStringLiteral("a.bak"), error, false));
    EXPECT_EQ(error, QStringLiteral("Kopia bazy danych: wybierz bazę."));
    EXPECT_FALSE(TDbMaintenance::Backup(Params, QStringLiteral(" "), error, false));
    EXPECT_EQ(error, QStringLiteral("Kopia bazy danych: podaj plik kopii."));
    EXPECT_EQ(Server.Sessions, 0);
    // Answers 0 to any query, so the existence check fails. Unlike the two refusals above, this
    // one can only come after a session has been opened.
    Server.Answer = [](const QString&) { return Rows({QStringLiteral("n")}, {{0}}); };
    EXPECT_FALSE(TDbMaintenance::Backup(Params, QStringLiteral("a.bak"), error, false));
    EXPECT_EQ(error, QStringLiteral("Kopia bazy danych: baza Vendaro nie istnieje na serwerze"));
}

TEST_F(DbMaintenanceTest, ListsOnlyBakFilesAndDeletesOnlyInsideTheFolder)
{
    // The rows imitate a directory listing in which the third column is 1 for a file and 0 for a
    // folder. "x.bak" is a folder and must be left out despite its ending, "c.txt" has the wrong
    // ending, and "A.BAK" shows that case does not matter.
    Server.Answer = [](const QString&) {
        return Rows({QStringLiteral("subdirectory"), QStringLiteral("depth"), QStringLiteral("file")},
                    {{QStringLiteral("A.BAK"), 1, 1},
                     {QStringLiteral("b.bak"), 1, 1},
                     {QStringLiteral("c.txt"), 1, 1},
                     {QStringLiteral("x.bak"), 1, 0}});
    };
    QStringList files;
    QString error;
    ASSERT_TRUE(TDbMaintenance::ListBackupFiles(Params, QStringLiteral("D:\\Kopie"), files, error));
    EXPECT_EQ(files, (QStringList{QStringLiteral("A.BAK"), QStringLiteral("b.bak")}));
    EXPECT_EQ(Server.Calls.back().Sql, QStringLiteral("EXEC master.sys.xp_dirtree :katalog, 1, 1"));
    EXPECT_FALSE(TDbMaintenance::ListBackupFiles(Params, QStringLiteral(" "), files, error));
    EXPECT_EQ(error, QStringLiteral("Lista kopii: podaj katalog."));
    // A network path is not accepted as the backup folder.
    EXPECT_FALSE(TDbMaintenance::ListBackupFiles(Params, QStringLiteral("\\\\nas\\kopie"), files, error));

    // The listing above already opened a session, so the refusals are measured against this value
    // rather than zero.
    const int before = Server.Sessions;
    EXPECT_FALSE(TDbMaintenance::DeleteBackupFile(Params, QStringLiteral("D:\\Kopie"), QStringLiteral("D:\\Kopie\\a.txt"), error));
    EXPECT_EQ(error, QStringLiteral("Usunięcie kopii: plik D:\\Kopie\\a.txt nie jest plikiem kopii (.bak)."));
    // Four ways to miss the folder: another directory, a step up through "..", a network path that
    // merely ends alike, and a name without any path. All must be refused without a session.
    for (const char* outside : {"D:\\Inne\\a.bak", "D:\\Kopie\\..\\Windows\\a.bak", "\\\\nas\\Kopie\\a.bak", "a.bak"})
        EXPECT_FALSE(TDbMaintenance::DeleteBackupFile(Params, QStringLiteral("D:\\Kopie"), QString::fromUtf8(outside), error))
            << outside;
    EXPECT_EQ(Server.Sessions, before);
    // Folder and file match although the drive and folder differ in case and the folder has a
    // trailing backslash.
    EXPECT_TRUE(TDbMaintenance::DeleteBackupFile(Params, QStringLiteral("d:\\kopie\\"), QStringLiteral("D:\\Kopie\\a.BAK"), error));
    EXPECT_EQ(Server.Calls.back().Sql, QStringLiteral("EXEC master.dbo.xp_delete_file 0, :plik"));
}

// Runs a restore twice against one script, first succeeding and then failing at the RESTORE
// DATABASE statement. Either way the safety copy must be named in the message and the database
// returned to multi-user mode.
TEST_F(DbMaintenanceTest, RestoreMovesFilesAndReportsTheSafetyCopy)
{
    bool restoreFails = false;
    // Branches are tried in order and pick rows by a fragment of the SQL. The backup reports major
    // version 15 and the server 16, so the version check passes.
    Server.Answer = [](const QString& sql) {
        if (sql.contains(QStringLiteral("sys.databases")))
            return Rows({QStringLiteral("n")}, {{1}});
        if (sql.startsWith(QStringLiteral("RESTORE HEADERONLY")))
            return Rows({QStringLiteral("BackupName"), QStringLiteral("SoftwareVersionMajor")}, {{QString(), 15}});
        if (sql.contains(QStringLiteral("ProductMajorVersion")))
            return Rows({QStringLiteral("v")}, {{16}});
        if (sql.contains(QStringLiteral("ComputerNamePhysicalNetBIOS")))
            return Rows({"a", "b", "c", "d"}, {{QStringLiteral("SRV"), 4, QStringLiteral("Express"), QStringLiteral("16.0.1")}});
        if (sql.startsWith(QStringLiteral("SELECT type, physical_name")))
            return Rows({QStringLiteral("type"), QStringLiteral("physical_name")},
                        {{0, QStringLiteral("D:\\Data\\V.mdf")}, {1, QStringLiteral("D:\\Data\\V_log.ldf")}});
        // The backup holds two data files and a log, while the current database has one data file
        // and one log. "Dane" therefore goes to V.mdf and "Log" to V_log.ldf, and "Dane2" has no
        // current file to take over.
        if (sql.startsWith(QStringLiteral("RESTORE FILELISTONLY")))
            return Rows({QStringLiteral("LogicalName"), QStringLiteral("PhysicalName"), QStringLiteral("Type")},
                        {{QStringLiteral("Dane"), QStringLiteral("C:\\x.mdf"), QStringLiteral("D")},
                         {QStringLiteral("Dane2"), QStringLiteral("C:\\x2.ndf"), QStringLiteral("D")},
                         {QStringLiteral("Log"), QStringLiteral("C:\\x.ldf"), QStringLiteral("L")}});
        return TDbServerRows{};
    };
    // The flag is captured by reference, so the second run fails just by setting it, with the same
    // hook in place.
    Server.Fail = [&](const QString& sql) {
        if (restoreFails && sql.startsWith(QStringLiteral("RESTORE DATABASE")))
            throw EDatabaseError(QStringLiteral("plik uszkodzony"));
    };
    // The safety copy's name contains the time, so the clock is fixed to make it predictable:
    // 14:30:00 on 15 January 2026 becomes 20260115_143000.
    Clock::SetFixed(QDateTime(QDate(2026, 1, 15), QTime(14, 30, 0)));
    QStringList progress;
    TDbRestoreResult r = TDbMaintenance::Restore(Params, QStringLiteral("D:\\Kopie\\old.bak"), QStringLiteral("D:\\Kopie"),
                                                 [&](const QString& line) { progress << line; });
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    EXPECT_EQ(r.SafetyBackupFile, QStringLiteral("D:\\Kopie\\Vendaro_20260115_143000_przed_odtworzeniem.bak"));
    EXPECT_EQ(r.Message, QStringLiteral("Odtworzono bazę Vendaro z kopii D:\\Kopie\\old.bak. Kopia bazy sprzed "
                                        "odtworzenia: D:\\Kopie\\Vendaro_20260115_143000_przed_odtworzeniem.bak."));
    // Progress comes in the order of the work: check the file, copy the current data, then
    // restore. The copy must precede the restore, since WITH REPLACE overwrites the data.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("Sprawdzanie pliku kopii..."),
                                     QStringLiteral("Kopia bezpieczeństwa bieżącej bazy..."),
                                     QStringLiteral("Odtwarzanie bazy - pozostali użytkownicy zostaną rozłączeni...")}));
    const TFakeServer::TCall* restore = nullptr;
    for (const auto& call : Server.Calls)
        if (call.Sql.startsWith(QStringLiteral("RESTORE DATABASE")))
            restore = &call;
    ASSERT_NE(restore, nullptr);
    // The numbers follow the file's position in the backup list, so the log is 3 and number 2 is
    // skipped together with "Dane2".
    EXPECT_EQ(restore->Sql, QStringLiteral("RESTORE DATABASE [Vendaro] FROM DISK = :plik WITH REPLACE, RECOVERY, MOVE "
                                           ":logiczny1 TO :fizyczny1, MOVE :logiczny3 TO :fizyczny3"));
    // One backup file plus two pairs of logical name and target path makes five; index 4 is the
    // target path of the log.
    EXPECT_EQ(restore->Params.size(), 5);
    EXPECT_EQ(restore->Params[4].second, QStringLiteral("D:\\Data\\V_log.ldf"));
    EXPECT_EQ(Server.Calls.back().Sql, QStringLiteral("ALTER DATABASE [Vendaro] SET MULTI_USER"));

    restoreFails = true;
    // Without this the last statement of the first run could satisfy the checks on the second.
    Server.Calls.clear();
    r = TDbMaintenance::Restore(Params, QStringLiteral("D:\\Kopie\\old.bak"), QStringLiteral("D:\\Kopie"));
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Message, QStringLiteral("Odtworzenie nie powiodło się: Odtworzenie bazy danych: plik uszkodzony. Bieżące "
                                        "dane zapisano w kopii D:\\Kopie\\Vendaro_20260115_143000_przed_odtworzeniem.bak "
                                        "- można ją odtworzyć."));
    // Multi-user mode is set even after the failed restore; otherwise other users would stay
    // locked out of the database.
    EXPECT_EQ(Server.Calls.back().Sql, QStringLiteral("ALTER DATABASE [Vendaro] SET MULTI_USER"));
    Clock::Reset();
}

// A restore refused while checking the file must leave the data alone: no safety copy is named, no
// BACKUP is sent, and the message says that nothing changed.
TEST_F(DbMaintenanceTest, RestoreStopsEarlyWithoutASafetyCopy)
{
    Server.Answer = [](const QString& sql) {
        if (sql.contains(QStringLiteral("sys.databases")))
            return Rows({QStringLiteral("n")}, {{0}});
        return TDbServerRows{};
    };
    TDbRestoreResult r = TDbMaintenance::Restore(Params, QStringLiteral("a.bak"), QString());
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(r.SafetyBackupFile.isEmpty());
    EXPECT_EQ(r.Message, QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian (etap: sprawdzenie pliku "
                                        "kopii). Odtworzenie bazy danych: baza Vendaro nie istnieje - utwórz ją, a potem "
                                        "odtwórz kopię"));
    Server.Answer = [](const QString& sql) {
        if (sql.contains(QStringLiteral("sys.databases")))
            return Rows({QStringLiteral("n")}, {{1}});
        // Now the database exists, but the backup comes from version 17 and the server is 16. SQL
        // Server cannot restore a backup from a newer version, so the run ends before the safety
        // copy.
        if (sql.startsWith(QStringLiteral("RESTORE HEADERONLY")))
            return Rows({QStringLiteral("SoftwareVersionMajor")}, {{17}});
        if (sql.contains(QStringLiteral("ProductMajorVersion")))
            return Rows({QStringLiteral("v")}, {{16}});
        return TDbServerRows{};
    };
    r = TDbMaintenance::Restore(Params, QStringLiteral("a.bak"), QString());
    EXPECT_TRUE(r.Message.endsWith(QStringLiteral("kopia pochodzi z nowszej wersji SQL Server (17) niż serwer (16)")));
    // The log was not cleared between the two runs, so this covers both.
    for (const auto& call : Server.Calls)
        EXPECT_FALSE(call.Sql.startsWith(QStringLiteral("BACKUP"))) << call.Sql.toStdString();
    TDbConnectionParams noDb = Params;
    noDb.Database = QStringLiteral("  ");
    EXPECT_EQ(TDbMaintenance::Restore(noDb, QStringLiteral("a.bak"), QString()).Message,
              QStringLiteral("Odtworzenie bazy danych: wybierz bazę."));
}

TEST(DbMaintenanceNames, SmallRoutines)
{
    // A closing bracket inside the name is doubled, so it cannot end the quoted name early.
    EXPECT_EQ(QuoteSqlName(QStringLiteral("a]b")), QStringLiteral("[a]]b]"));
    EXPECT_EQ(TDbMaintenance::BackupFileName(QStringLiteral("D:\\Kopie"), QStringLiteral("Baza"),
                                             QDateTime(QDate(2026, 1, 15), QTime(14, 30, 0))),
              QStringLiteral("D:\\Kopie\\Baza_20260115_143000.bak"));
    // The separator follows the folder's own style, and a trailing slash is not doubled. Time
    // parts are padded to two digits (9:05:07 gives 090507), and the optional last argument is
    // added after an underscore.
    EXPECT_EQ(TDbMaintenance::BackupFileName(QStringLiteral("/var/opt/mssql/backup/"), QStringLiteral("Baza"),
                                             QDateTime(QDate(2026, 1, 15), QTime(9, 5, 7)), QStringLiteral("x")),
              QStringLiteral("/var/opt/mssql/backup/Baza_20260115_090507_x.bak"));
    // A name taken from the program file loses its path and extension, and the space and "ę" each
    // become an underscore. As it starts with a digit, a prefix is put in front to make it a valid
    // database name.
    EXPECT_EQ(DefaultDatabaseName(QStringLiteral("/opt/2026 Księgi.exe")), QStringLiteral("HALVO_2026_Ksi_gi"));
    SetAppProgramTitle(QStringLiteral("2026 Księgi"));
    // A name taken from the program title is built differently: the space disappears and "ę"
    // becomes "e". The leading digit still brings the prefix, while a title that is already valid
    // is used unchanged.
    EXPECT_EQ(DefaultDatabaseName(), QStringLiteral("HALVO_2026Ksiegi"));
    SetAppProgramTitle(QStringLiteral("Vendaro"));
    EXPECT_EQ(DefaultDatabaseName(), QStringLiteral("Vendaro"));
    // The title is shared by the whole program, so it is cleared again for the tests that follow.
    SetAppProgramTitle(QString());
    EXPECT_FALSE(IsLocalComputerName(QStringLiteral("  ")));
    EXPECT_TRUE(IsSqlServerProvider(QStringLiteral("sql server")));
    // Compact is a provider of its own here, even though its name begins with the other one.
    EXPECT_FALSE(IsSqlServerProvider(QStringLiteral("SQL Server Compact")));
}

} // namespace
