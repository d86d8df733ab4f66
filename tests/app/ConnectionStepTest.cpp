// The connection step of the start: the names and rules of the SQL Server
// service wait, the wait itself with a fake service and clock, the connection
// with the default connection, and the interactive loop with its questions.
#include "app/AppStartup.h"
#include "app/AppTestSupport.h"
#include "app/SqlServerService.h"
#include "app/login/LoginProviders.h"
#include "base/Clock.h"
#include "core/AppDataDirectory.h"
#include "core/ProgramTitle.h"
#include "core/admin/DbFileBackup.h"
#include "core/admin/DbFileLock.h"
#include "core/db/Database.h"
#include "core/db/DbMaintenance.h"
#include "ui/framework/AppDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// --- names and rules ---------------------------------------------------------------------

TEST(SqlServerServiceNames, ServiceNameOfAServerText)
{
    // Server is the text from the connection settings, Computer the name of this machine, and
    // Service the expected service name. An empty Service means there is no local service to wait
    // for.
    struct Case {
        const char* Server;
        const char* Computer;
        const char* Service;
    };
    // For "TCP: srv1\Kadry" on SRV1 the prefix is dropped in any letter case together with the
    // space after it, srv1 matches the computer name regardless of case, and the instance is put
    // in capitals: MSSQL$KADRY. A port after a comma is ignored. Pipe connections, other computers
    // and a host that cannot be compared with a known computer name give no service.
    const Case cases[] = {
        {".\\SQLEXPRESS", "SRV1", "MSSQL$SQLEXPRESS"},
        {"(local)\\sqlexpress", "", "MSSQL$SQLEXPRESS"},
        {"localhost", "", "MSSQLSERVER"},
        {"127.0.0.1,1433", "", "MSSQLSERVER"},
        {"tcp:.\\SQLEXPRESS,1433", "", "MSSQL$SQLEXPRESS"},
        {"TCP: srv1\\Kadry", "SRV1", "MSSQL$KADRY"},
        {"lpc:.", "", "MSSQLSERVER"},
        {"admin:.\\MSSQLSERVER", "", "MSSQLSERVER"},
        {"np:.\\SQLEXPRESS", "", ""},
        {"SRV2\\SQLEXPRESS", "SRV1", ""},
        {"srv1", "SRV1", "MSSQLSERVER"},
        {"srv1", "", ""},
        {"127.0.0.2", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SqlServerServiceName(QString::fromUtf8(c.Server), QString::fromUtf8(c.Computer)),
                  QString::fromUtf8(c.Service))
            << c.Server;
    // The caption shows the instance name without the "MSSQL$" part; the default instance keeps
    // its full service name.
    EXPECT_EQ(SqlServerServiceCaption(QStringLiteral("MSSQL$SQLEXPRESS")), QStringLiteral("SQL Server (SQLEXPRESS)"));
    EXPECT_EQ(SqlServerServiceCaption(QStringLiteral("MSSQLSERVER")), QStringLiteral("SQL Server (MSSQLSERVER)"));
}

TEST(SqlServerServiceNames, WhenWaitingIsWorthIt)
{
    // AutoStart tells whether the service starts with the system, and SinceStart is the time since
    // the system started, in milliseconds.
    struct Case {
        TSqlServiceStatus Status;
        bool AutoStart;
        qint64 SinceStart;
        bool Worth;
    };
    // A starting service is worth waiting for however long the system has been up. A stopped one
    // is so only when it starts automatically and the system started less than 600000 ms (10
    // minutes) ago; the limit itself no longer counts, so 599999 waits and 600000 does not.
    const Case cases[] = {
        {ssStarting, false, 99999999, true},
        {ssStopped, false, 1000, false},
        {ssStopped, true, 599999, true},
        {ssStopped, true, 600000, false},
        {ssRunning, true, 1000, false},
        {ssOther, true, 1000, false},
        {ssUnreadable, true, 1000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServiceWorthWaiting({c.Status, c.AutoStart}, c.SinceStart), c.Worth)
            << int(c.Status) << " " << c.AutoStart << " " << c.SinceStart;
}

TEST(SqlServerServiceNames, SystemdStateOfTheUnit)
{
    // Output holds the Key=Value lines that systemd prints for a unit. The expected state pairs
    // the status with whether the unit is enabled.
    struct Case {
        const char* Output;
        TSqlServiceState State;
    };
    // The two halves are read separately: without ActiveState the status is unreadable, yet
    // enabled still gives true. A unit that is not found is unreadable although its ActiveState
    // says inactive, and a failed unit counts as stopped, so an enabled one can still be worth
    // waiting for.
    const Case cases[] = {
        {"LoadState=loaded\nActiveState=active\nUnitFileState=enabled\n", {ssRunning, true}},
        {"LoadState=loaded\nActiveState=activating\nUnitFileState=enabled\n", {ssStarting, true}},
        {"LoadState=loaded\nActiveState=inactive\nUnitFileState=disabled\n", {ssStopped, false}},
        {"LoadState=loaded\nActiveState=failed\nUnitFileState=enabled\n", {ssStopped, true}},
        {"LoadState=loaded\nActiveState=deactivating\nUnitFileState=enabled\n", {ssOther, true}},
        {"LoadState=loaded\nUnitFileState=enabled\n", {ssUnreadable, true}},
        {"LoadState=not-found\nActiveState=inactive\nUnitFileState=\n", {ssUnreadable, false}},
        {"", {ssUnreadable, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSystemdServiceProbe::ParseShowOutput(QString::fromUtf8(c.Output)), c.State) << c.Output;
    // Only the default instance maps to a unit. The empty name for any other instance is what lets
    // Query answer with the default state without running a command.
    EXPECT_EQ(TSystemdServiceProbe::UnitOf(QStringLiteral("MSSQLSERVER")), QStringLiteral("mssql-server.service"));
    EXPECT_EQ(TSystemdServiceProbe::UnitOf(QStringLiteral("MSSQL$SQLEXPRESS")), QString());
    // A named instance has no unit on Linux: nothing to wait for, nothing run.
    EXPECT_EQ(TSystemdServiceProbe().Query(QStringLiteral("MSSQL$SQLEXPRESS")), TSqlServiceState());
}

TEST(ConnectionDescription, KindServerAndDatabase)
{
    // One object is changed step by step, so each expectation depends on the lines before it. An
    // empty database name also drops the separator, giving no trailing " / ", and an empty server
    // leaves no gap before the file.
    TDbConnectionParams p;
    p.Provider = QStringLiteral("SQL Server");
    p.Server = QStringLiteral("SRV\\SQLEXPRESS");
    p.Database = QStringLiteral("Firma");
    EXPECT_EQ(TAppStartup::ConnectionDescription(p), QStringLiteral("SQL Server: SRV\\SQLEXPRESS / Firma"));
    p.Database.clear();
    EXPECT_EQ(TAppStartup::ConnectionDescription(p), QStringLiteral("SQL Server: SRV\\SQLEXPRESS"));
    p.Provider = QStringLiteral("SQLite");
    p.Server.clear();
    p.Database = QStringLiteral("/dane/Vendaro.db");
    EXPECT_EQ(TAppStartup::ConnectionDescription(p), QStringLiteral("SQLite: /dane/Vendaro.db"));
    p.Database.clear();
    EXPECT_EQ(TAppStartup::ConnectionDescription(p), QStringLiteral("SQLite"));
}

TEST(ProgramVersion, OwnFileHasFourNumbersOtherFilesNone)
{
    const QString own = TAppStartup::ProgramVersion();
    EXPECT_EQ(own.split(u'.').size(), 4) << own.toStdString();
    // Asking by path for the running program must give the same text as asking without one. An
    // existing file without version data and a missing file both give an empty version, not an
    // error.
    EXPECT_EQ(TAppStartup::ProgramVersion(QCoreApplication::applicationFilePath()), own);
    TTempDir dir;
    QFile other(dir.File(QStringLiteral("inny")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    EXPECT_EQ(TAppStartup::ProgramVersion(other.fileName()), QString());
    EXPECT_EQ(TAppStartup::ProgramVersion(dir.File(QStringLiteral("brak"))), QString());
}

// --- the service wait ----------------------------------------------------------------------

class TFakeClock : public ISqlServerWaitClock {
public:
    // Time moves only when Sleep is called, so a wait of 60 s passes at once and ends at exact
    // values. The start is not zero, so code that took the tick for elapsed time would show up.
    qint64 Now = 1000000;
    std::function<void()> OnSleep;
    qint64 TickMs() override { return Now; }
    void Sleep(int ms) override
    {
        // The time moves on before OnSleep runs, so the callback sees the moment after the sleep.
        // The wait blocks the test, which makes this callback the place where a test can act as
        // the user.
        Now += ms;
        if (OnSleep)
            OnSleep();
    }
};

// Answers with a state that depends on the fake time passed since its first query. It keeps a
// reference to the clock, so the clock must outlive it.
class TFakeProbe : public ISqlServiceProbe {
public:
    explicit TFakeProbe(TFakeClock& clock) : FClock(clock) {}
    // The state at a time since the first query.
    std::function<TSqlServiceState(qint64 elapsed)> States = [](qint64) { return TSqlServiceState{ssStarting, true}; };
    // Two minutes, well below the 10 minute limit, so a stopped service with automatic start is
    // still worth waiting for by default.
    qint64 SinceStart = 120000;
    int Queries = 0;
    TSqlServiceState Query(const QString& serviceName) override
    {
        LastService = serviceName;
        // The first query fixes the zero point of the elapsed time. Setting Queries back to 0
        // makes the next query a first one again, which lets one test run several waits.
        if (Queries++ == 0)
            FStart = FClock.Now;
        return States(FClock.Now - FStart);
    }
    qint64 MillisecondsSinceSystemStart() override { return SinceStart; }
    QString LastService;

private:
    TFakeClock& FClock;
    qint64 FStart = 0;
};

// Looks through the top-level widgets because the wait creates its window itself and gives the
// test no pointer to it. Returns null when no wait window is visible, which is also how a test
// sees that it was closed.
TSqlServerWaitWindow* OpenWaitWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TSqlServerWaitWindow*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

class ServiceWait : public TAppTest {
protected:
    void SetUp() override
    {
        // The base class goes first and clears the program-wide state; the fakes are put in
        // afterwards. Its TearDown takes both out again.
        TAppTest::SetUp();
        Clock = std::make_shared<TFakeClock>();
        Probe = std::make_shared<TFakeProbe>(*Clock);
        SetSqlServiceProbe(Probe);
        SetSqlServerWaitClock(Clock);
        Params.Name = QStringLiteral("Firma");
        Params.Provider = QStringLiteral("SQL Server");
        // A local named instance, so that a service name, MSSQL$SQLEXPRESS, can be derived and the
        // wait applies at all.
        Params.Server = QStringLiteral(".\\SQLEXPRESS");
        Params.Database = QStringLiteral("Firma");
    }

    std::shared_ptr<TFakeClock> Clock;
    std::shared_ptr<TFakeProbe> Probe;
    TDbConnectionParams Params;
};

TEST_F(ServiceWait, TriesEveryTwoSecondsOnceTheServiceRuns)
{
    // The service reports running from 1000 ms on. Connecting is tried at that moment and then
    // every 2000 ms, and the third try succeeds, which gives 1000, 3000 and 5000.
    Probe->States = [](qint64 elapsed) {
        return elapsed >= 1000 ? TSqlServiceState{ssRunning, true} : TSqlServiceState{ssStarting, true};
    };
    QList<qint64> tries;
    QString secondsShown;
    // Keeps the text of the first sleep, when the full 60 s are still left; later texts could show
    // fewer seconds.
    Clock->OnSleep = [&] {
        if (auto* window = OpenWaitWindow(); window && secondsShown.isEmpty())
            secondsShown = window->InfoLabel()->text();
    };
    TLogCapture log;
    const qint64 start = Clock->Now;
    const bool connected = TAppStartup::WaitForSqlServer(Params, [&] {
        tries << Clock->Now - start;
        return tries.size() == 3;
    });
    EXPECT_TRUE(connected);
    EXPECT_EQ(Probe->LastService, QStringLiteral("MSSQL$SQLEXPRESS"));
    EXPECT_EQ(tries, (QList<qint64>{1000, 3000, 5000}));
    // One query before the wait, then one every 200 ms.
    EXPECT_EQ(Probe->Queries, 1 + 5000 / 200 + 1);
    // The remaining time is part of the text, so the expected value depends on having captured it
    // at the first sleep.
    EXPECT_EQ(secondsShown, QStringLiteral("Usługa „SQL Server (SQLEXPRESS)” uruchamia się po starcie komputera. "
                                           "Program połączy się z bazą danych, gdy usługa będzie gotowa (czekam "
                                           "jeszcze najwyżej 60 s)."));
    EXPECT_TRUE(log.Contains(QStringLiteral("Usługa MSSQL$SQLEXPRESS jeszcze się nie uruchomiła - czekanie na nią "
                                            "(najwyżej 60 s).")));
    EXPECT_TRUE(log.Contains(QStringLiteral("Usługa MSSQL$SQLEXPRESS uruchomiona - połączono z bazą danych po 5 s "
                                            "czekania.")));
    EXPECT_EQ(OpenWaitWindow(), nullptr);
}

TEST_F(ServiceWait, NoWaitButtonEndsTheWaitAtOnce)
{
    int sleeps = 0;
    // The click comes from inside the third sleep, with the window open. The loop has to notice it
    // right after that sleep, so no fourth one may follow.
    Clock->OnSleep = [&] {
        if (++sleeps == 3)
            OpenWaitWindow()->CancelButton()->click();
    };
    TLogCapture log;
    int tries = 0;
    // The try function would succeed if it were called. The false result and tries == 0 show that
    // no connection is tried while the service is still starting, nor after the cancel.
    EXPECT_FALSE(TAppStartup::WaitForSqlServer(Params, [&] { return ++tries > 0; }));
    EXPECT_EQ(sleeps, 3);
    EXPECT_EQ(tries, 0);
    EXPECT_TRUE(log.Contains(QStringLiteral("Czekanie na usługę MSSQL$SQLEXPRESS przerwane („Nie czekaj”).")));
}

TEST_F(ServiceWait, ClosingTheWindowAlsoCancels)
{
    Clock->OnSleep = [&] { OpenWaitWindow()->close(); };
    EXPECT_FALSE(TAppStartup::WaitForSqlServer(Params, [] { return false; }));
    // 1000000 is the fake clock's starting value. Closing the window during the first sleep ends
    // the wait after a single step of 200 ms.
    EXPECT_EQ(Clock->Now - 1000000, 200);
}

TEST_F(ServiceWait, AServiceThatStopsStartingOrNeverGetsReady)
{
    {
        // After 600 ms the service is stopped and has no automatic start, so it is no longer worth
        // waiting for and the wait ends early, well before the 60 s.
        Probe->States = [](qint64 elapsed) {
            return elapsed >= 600 ? TSqlServiceState{ssStopped, false} : TSqlServiceState{ssStarting, false};
        };
        TLogCapture log;
        EXPECT_FALSE(TAppStartup::WaitForSqlServer(Params, [] { return false; }));
        EXPECT_TRUE(log.Contains(QStringLiteral("Usługa MSSQL$SQLEXPRESS nie uruchamia się - koniec czekania.")));
    }
    // Restarts the elapsed time for the second wait, since the first one has already moved the
    // clock. The start is read from the clock again for the same reason.
    Probe->Queries = 0;
    Probe->States = [](qint64) { return TSqlServiceState{ssStarting, true}; };
    const qint64 start = Clock->Now;
    TLogCapture log;
    EXPECT_FALSE(TAppStartup::WaitForSqlServer(Params, [] { return false; }));
    // A service that keeps starting holds the wait for the whole limit, 60000 ms and not one step
    // more.
    EXPECT_EQ(Clock->Now - start, 60000);
    EXPECT_TRUE(log.Contains(QStringLiteral("Usługa MSSQL$SQLEXPRESS nie była gotowa w ciągu 60 s.")));
}

TEST_F(ServiceWait, CasesWithoutAWait)
{
    // Runs one wait and tells whether there really was one. A single query is just the look
    // beforehand, so waiting shows as more than one query or as a connection try. The result of
    // WaitForSqlServer is not used, because a wait that runs out also gives false.
    const auto waits = [&](const TDbConnectionParams& params, TSqlServiceState state, qint64 sinceStart) {
        Probe->States = [state](qint64) { return state; };
        Probe->SinceStart = sinceStart;
        Probe->Queries = 0;
        int tries = 0;
        TAppStartup::WaitForSqlServer(params, [&] { return ++tries > 0; });
        return Probe->Queries > 1 || tries > 0;
    };
    const TSqlServiceState starting{ssStarting, true};
    EXPECT_TRUE(waits(Params, starting, 1000));
    TDbConnectionParams remote = Params;
    remote.Server = QStringLiteral("SRV2\\SQLEXPRESS");
    EXPECT_FALSE(waits(remote, starting, 1000));
    // For another computer there is no local service name, so the probe is not asked even once.
    EXPECT_EQ(Probe->Queries, 0);
    TDbConnectionParams pipe = Params;
    pipe.Server = QStringLiteral("np:.\\SQLEXPRESS");
    EXPECT_FALSE(waits(pipe, starting, 1000));
    TDbConnectionParams sqlite = Params;
    sqlite.Provider = QStringLiteral("SQLite");
    EXPECT_FALSE(waits(sqlite, starting, 1000));
    EXPECT_FALSE(waits(Params, {ssStopped, false}, 1000));
    EXPECT_TRUE(waits(Params, {ssStopped, true}, 1000));
    // 700000 ms since the system start is past the limit of 600000, while the same service at 1000
    // ms in the line above is waited for.
    EXPECT_FALSE(waits(Params, {ssStopped, true}, 700000));
    EXPECT_FALSE(waits(Params, {ssUnreadable, false}, 1000));
    EXPECT_FALSE(TAppStartup::WaitForSqlServer(Params, {}));
}

// --- connecting ---------------------------------------------------------------------------

class ConnectStep : public TAppTest {
protected:
    // The lock and the connection are given up first, while the program folder override still
    // stands; the base class then resets the rest.
    void TearDown() override
    {
        Lock.Unlock();
        Database.reset();
        TAppTest::TearDown();
    }

    // Starts out null. The connection step creates the object itself and leaves it in place on
    // failure too, so a later attempt in the same test goes on with it.
    std::unique_ptr<TdmDatabase> Database;
    TDbFileLock Lock;
};

TEST_F(ConnectStep, DefaultConnectionOfTheFile)
{
    QString fileName;
    TDbConnectionParams params;
    QString error;
    // There is no settings file yet. The call fails but still reports the file it looked for, so
    // that the message can name it.
    EXPECT_FALSE(TAppStartup::ConnectDefault(Database, fileName, params, error));
    EXPECT_EQ(fileName, ConfigFile());
    EXPECT_EQ(error, QStringLiteral("Nie skonfigurowano połączenia z bazą danych.\r\nPlik ustawień połączeń: ")
                         + ConfigFile());
    ASSERT_NE(Database, nullptr) << "the database object stays also on failure";

    const QString file = ProgramDir.File(QStringLiteral("firma.db"));
    SaveSqliteConnection(file, QStringLiteral("Firma"));
    TLogCapture log;
    // With a lock passed in, a successful connection also locks the database file. IsFileInUse
    // sees that lock, which is how others can tell the file is open.
    ASSERT_TRUE(TAppStartup::ConnectDefault(Database, fileName, params, error, &Lock)) << error.toStdString();
    EXPECT_TRUE(Database->IsConnected());
    EXPECT_EQ(params.Name, QStringLiteral("Firma"));
    EXPECT_TRUE(log.Contains(QStringLiteral("Połączono z bazą danych \"Firma\" (SQLite: ") + file
                             + QStringLiteral(").")));
    EXPECT_TRUE(Lock.IsLocked());
    EXPECT_TRUE(IsFileInUse(file));
}

TEST_F(ConnectStep, UnreadableConnectionFile)
{
    // A folder of that name exists but cannot be read as a file, which brings about a read error
    // instead of the "nothing configured" case.
    QDir().mkpath(ConfigFile()); // a folder where the file should be
    QString fileName = ConfigFile();
    TDbConnectionParams params;
    QString error;
    EXPECT_FALSE(TAppStartup::ConnectDefault(Database, fileName, params, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Nie można odczytać pliku połączeń z bazą danych: ")))
        << error.toStdString();
    // A settings file that cannot be read says nothing about the database, so this must not count
    // as a missing database that could be created.
    EXPECT_FALSE(TAppStartup::IsDatabaseMissing(fileName, params));
}

TEST_F(ConnectStep, NoConnectionOffersADatabaseOfItsOwn)
{
    // The program title gives both the name of the suggested file, Vendaro.db in the data folder,
    // and the name of the new connection.
    SetAppProgramTitle(QStringLiteral("Vendaro"));
    const QString suggested = TAppStartup::SuggestedDatabaseFile();
    EXPECT_EQ(suggested, QDir(DataFolder()).filePath(QStringLiteral("Vendaro.db")));
    TModalScript script;
    script.AppDialog = [](TfrmAppDialog& dialog) { return AnswerWith(dialog, QStringLiteral("Utwórz bazę")); };
    QString fileName;
    TDbConnectionParams params;
    TLogCapture log;
    // No connection window is registered here, since the fixture empties the providers, so
    // creating the database is the only way on.
    ASSERT_TRUE(TAppStartup::ConnectInteractive(Database, fileName, params, &Lock));
    ASSERT_EQ(script.Dialogs.size(), 1);
    EXPECT_EQ(script.Dialogs[0].Title, QStringLiteral("Brak połączenia z bazą danych"));
    EXPECT_EQ(script.Dialogs[0].Message,
              QStringLiteral("Nie skonfigurowano połączenia z bazą danych.\r\n\r\nCzy utworzyć nową bazę danych "
                             "programu w pliku ")
                  + suggested + QStringLiteral("?"));
    // Without the connection window: create or end, nothing else.
    EXPECT_EQ(script.Dialogs[0].Buttons, (QStringList{QStringLiteral("Utwórz bazę"), QStringLiteral("Zakończ program")}));
    EXPECT_EQ(params.Provider, QStringLiteral("SQLite"));
    EXPECT_EQ(params.Database, suggested);
    EXPECT_EQ(params.Name, QStringLiteral("Vendaro"));
    EXPECT_TRUE(Database->IsConnected());
    EXPECT_TRUE(IsFileInUse(suggested));
    EXPECT_TRUE(log.Contains(QStringLiteral("Nie skonfigurowano połączenia z bazą danych.")));

    // Read back from disk: the new connection must be stored as the default, otherwise the next
    // start would ask again.
    TDbConnectionConfig saved;
    saved.LoadFromFile(ConfigFile());
    TDbConnectionParams stored;
    ASSERT_TRUE(saved.GetDefault(stored));
    EXPECT_EQ(stored, params);
}

// A connection file that is no file of the program (random bytes) is not
// read as "no connections" and then overwritten: creating the new database
// moves it aside under a dated name, and the user is told where it went.
TEST_F(ConnectStep, AConnectionFileOfRandomBytesIsSetAsideAtTheFirstStart)
{
    // The name of the file set aside contains the time, so the clock is fixed: 15 January 2026,
    // 14:30:00 gives _20260115_143000.
    Clock::SetFixed(QDateTime(QDate(2026, 1, 15), QTime(14, 30, 0)));
    SetAppProgramTitle(QStringLiteral("Vendaro"));
    QByteArray random(4096, '\0');
    // A repeatable pattern instead of real random data, so a failure can be reproduced. The first
    // two bytes are 13 and (7919 + 13) % 251 = 151.
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    // QFile does not create folders, and on a new program folder the one for the settings may be
    // missing.
    QDir().mkpath(QFileInfo(ConfigFile()).absolutePath());
    {
        // The inner block closes the file, so all bytes are on disk before the start reads it.
        QFile f(ConfigFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(random);
    }
    TModalScript script;
    script.AppDialog = [](TfrmAppDialog& dialog) {
        // Two dialogs are expected with different buttons: the question gets "Utwórz bazę", and
        // the warning about the old file is confirmed with OK.
        return dialog.Options().Kind == dkWarning ? int(mrOk) : AnswerWith(dialog, QStringLiteral("Utwórz bazę"));
    };
    QString fileName;
    TDbConnectionParams params;
    TLogCapture log;
    ASSERT_TRUE(TAppStartup::ConnectInteractive(Database, fileName, params, &Lock));
    Clock::Reset();
    EXPECT_TRUE(log.Contains(QStringLiteral("Nie można odczytać pliku połączeń z bazą danych: ")));
    const QString aside = QFileInfo(ConfigFile()).absoluteDir().filePath(
        QFileInfo(ConfigFile()).completeBaseName() + QStringLiteral("_nieczytelny_20260115_143000.dat"));
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Equal bytes show that the old file was kept as it was and not rewritten on the way.
    EXPECT_EQ(kept.readAll(), random);
    // The question comes first and the notice second, because the old file is set aside only once
    // the user has chosen to create a database.
    ASSERT_EQ(script.Dialogs.size(), 2);
    EXPECT_TRUE(script.Dialogs[1].Message.startsWith(
        QStringLiteral("Dotychczasowego pliku połączeń nie można było odczytać (")))
        << script.Dialogs[1].Message.toStdString();
    EXPECT_TRUE(script.Dialogs[1].Message.contains(aside));
    TDbConnectionConfig saved;
    saved.LoadFromFile(ConfigFile());
    TDbConnectionParams stored;
    ASSERT_TRUE(saved.GetDefault(stored));
    EXPECT_EQ(stored, params);
    EXPECT_TRUE(Database->IsConnected());
}

TEST_F(ConnectStep, NoConnectionWithTheConnectionWindowOffersItToo)
{
    int windows = 0;
    // Plays the connection window: it saves a usable connection, as a user would, and returns
    // true. The helper also makes the database file, without which the next attempt would find it
    // missing. The captured locals are used only during this test, and TearDown clears the
    // provider.
    FillProvider<DbConnectionWindowProvider>([&](const QString& file) {
        ++windows;
        EXPECT_EQ(file, ConfigFile());
        SaveSqliteConnection(ProgramDir.File(QStringLiteral("wybrana.db")));
        return true;
    });
    TModalScript script;
    script.AppDialog = [](TfrmAppDialog& dialog) {
        return AnswerWith(dialog, QStringLiteral("Ustawienia połączenia"));
    };
    QString fileName;
    TDbConnectionParams params;
    ASSERT_TRUE(TAppStartup::ConnectInteractive(Database, fileName, params));
    EXPECT_EQ(windows, 1);
    ASSERT_EQ(script.Dialogs.size(), 1);
    EXPECT_EQ(script.Dialogs[0].Buttons, (QStringList{QStringLiteral("Utwórz bazę"), QStringLiteral("Ustawienia "
                                                                                                    "połączenia"),
                                                       QStringLiteral("Zakończ program")}));
    // The start must have read the settings file again after the window closed, since this
    // connection was not there on the first attempt.
    EXPECT_EQ(params.Database, ProgramDir.File(QStringLiteral("wybrana.db")));
}

TEST_F(ConnectStep, AFailingConnectionWithoutTheConnectionWindowOffersOnlyTheEnd)
{
    // The folder does not exist, so the helper makes no database file and SQLite cannot open one.
    // This leads to the general failure dialog and not to the offer to create the database.
    SaveSqliteConnection(ProgramDir.File(QStringLiteral("nie/ma/takiego/folderu.db")), QStringLiteral("Zła"));
    // Without a handler the script takes the default button. The end of the program is the only
    // button shown, so the loop stops after one dialog.
    TModalScript script;
    QString fileName;
    TDbConnectionParams params;
    TLogCapture log;
    EXPECT_FALSE(TAppStartup::ConnectInteractive(Database, fileName, params));
    ASSERT_EQ(script.Dialogs.size(), 1);
    const TSeenDialog& dialog = script.Dialogs[0];
    EXPECT_EQ(dialog.Title, QStringLiteral("Brak połączenia z bazą danych"));
    EXPECT_TRUE(dialog.Message.startsWith(QStringLiteral("Nie można połączyć się z bazą danych \"Zła\": ")))
        << dialog.Message.toStdString();
    EXPECT_TRUE(dialog.Message.endsWith(QStringLiteral("\r\n\r\nOkno ustawień połączenia z bazą danych nie jest "
                                                       "dostępne w tej wersji programu - popraw plik ustawień "
                                                       "połączeń i uruchom program ponownie.")));
    EXPECT_EQ(dialog.Buttons, QStringList{QStringLiteral("Zakończ program")});
    EXPECT_TRUE(log.Contains(QStringLiteral("Nie można połączyć się z bazą danych \"Zła\": ")));
    EXPECT_EQ(log.Count(QStringLiteral("Program zamknięty - brak połączenia z bazą danych.")), 1);
}

TEST_F(ConnectStep, TheConnectionWindowIsOfferedAfterEveryFailedPass)
{
    SaveSqliteConnection(ProgramDir.File(QStringLiteral("nie/ma/folderu.db")), QStringLiteral("Zła"));
    int windows = 0;
    FillProvider<DbConnectionWindowProvider>([&](const QString&) {
        // The first visit changes nothing; the second one fixes the connection.
        if (++windows == 2)
            SaveSqliteConnection(ProgramDir.File(QStringLiteral("dobra.db")), QStringLiteral("Dobra"));
        return windows == 2;
    });
    TModalScript script;
    script.AppDialog = [](TfrmAppDialog& dialog) {
        // Compares the plain set of buttons. Two of them mean that no new database is offered
        // here, unlike in the case where nothing is configured.
        EXPECT_EQ(dialog.Options().Buttons,
                  (TAppDialogButtons{dbYes, dbNo}));
        EXPECT_TRUE(dialog.Options().Message.endsWith(
            QStringLiteral("\r\n\r\nCzy chcesz otworzyć ustawienia połączenia z bazą danych?")));
        return AnswerWith(dialog, QStringLiteral("Ustawienia połączenia"));
    };
    QString fileName;
    TDbConnectionParams params;
    ASSERT_TRUE(TAppStartup::ConnectInteractive(Database, fileName, params));
    EXPECT_EQ(windows, 2);
    EXPECT_EQ(script.Dialogs.size(), 2);
    EXPECT_EQ(params.Name, QStringLiteral("Dobra"));
}

// A saved SQLite connection whose file is gone (moved, mistyped) is reported
// and never silently replaced by an empty database; the user may create one.
TEST_F(ConnectStep, MissingSqliteFileIsReportedAndCreatedOnlyWhenAsked)
{
    const QString file = ProgramDir.File(QStringLiteral("przeniesiona.db"));
    SaveSqliteConnection(file, QStringLiteral("Firma"));
    // Removed again, because the helper has just created it. The folder stays, and that is what
    // separates this case from the one with a folder that does not exist.
    QFile::remove(file);

    QString fileName;
    TDbConnectionParams params;
    QString error;
    EXPECT_FALSE(TAppStartup::ConnectDefault(Database, fileName, params, error, &Lock));
    EXPECT_EQ(error, QStringLiteral("Nie można połączyć się z bazą danych \"Firma\": Nie znaleziono pliku bazy danych ")
                         + file + u'.');
    // Even a failed attempt must leave no empty file behind, or the next start would take it for
    // the user's database.
    EXPECT_FALSE(QFileInfo::exists(file));

    // Refusing has to come first: it leaves the file missing for the second round, while creating
    // it would leave nothing to ask about.
    for (const bool create : {false, true}) {
        SCOPED_TRACE(create);
        TModalScript script;
        script.AppDialog = [create](TfrmAppDialog& dialog) {
            if (dialog.Options().EffectiveTitle() == QStringLiteral("Brak bazy danych")) {
                // The default is No, so that pressing Enter without reading does not create an
                // empty database in place of the moved one.
                EXPECT_EQ(dialog.Options().EffectiveDefaultButton(), dbNo);
                return AnswerWith(dialog, create ? QStringLiteral("Utwórz bazę") : QStringLiteral("Nie"));
            }
            // Reached after a refusal: the general failure dialog follows, and ending the program
            // there stops the loop.
            return AnswerWith(dialog, QStringLiteral("Zakończ program"));
        };
        fileName.clear();
        TLogCapture log;
        EXPECT_EQ(TAppStartup::ConnectInteractive(Database, fileName, params, &Lock), create);
        // Creating takes one dialog and refusing brings a second, so only the lower bound is
        // common to both rounds.
        ASSERT_GE(script.Dialogs.size(), 1u);
        EXPECT_EQ(script.Dialogs[0].Title, QStringLiteral("Brak bazy danych"));
        EXPECT_EQ(script.Dialogs[0].Message, QStringLiteral("Plik bazy danych ") + file
                                                 + QStringLiteral(" nie istnieje.\r\n\r\nCzy utworzyć w nim nową, "
                                                                  "pustą bazę danych programu?"));
        EXPECT_EQ(QFileInfo::exists(file), create);
        EXPECT_EQ(Database->IsConnected(), create);
        EXPECT_EQ(log.Contains(QStringLiteral("Utworzono bazę danych SQLite ") + file + u'.'), create);
        if (!create)
            EXPECT_EQ(log.Count(QStringLiteral("Program zamknięty - brak połączenia z bazą danych.")), 1);
    }
}

// A SQL Server connection on this computer whose server is not there: the
// start waits for the service once, offers to create the missing database,
// and the next pass neither waits nor asks again.
TEST_F(ConnectStep, MissingSqlServerDatabaseIsCreatedAndTheWaitComesOnce)
{
    auto clock = std::make_shared<TFakeClock>();
    auto probe = std::make_shared<TFakeProbe>(*clock);
    probe->States = [](qint64 elapsed) {
        // The service is starting for 400 ms and then stopped without automatic start. The first
        // wait therefore begins, writes its log line and gives up soon.
        return elapsed >= 400 ? TSqlServiceState{ssStopped, false} : TSqlServiceState{ssStarting, true};
    };
    SetSqlServiceProbe(probe);
    SetSqlServerWaitClock(clock);

    bool created = false;
    // Plays the server for the maintenance code. Created refers to the test's own variable, so
    // every session the factory makes sees a database that an earlier one created.
    struct TServer final : IDbServerSession {
        bool& Created;
        explicit TServer(bool& created) : Created(created) {}
        void Exec(const QString& sql, const TParams&) override { Created = sql.startsWith(QStringLiteral("CREATE DATABASE")); }
        TDbServerRows Query(const QString&, const TParams&) override
        {
            // One row with the column "n": 0 until a CREATE DATABASE has run, 1 afterwards. The
            // start takes this for the number of databases with that name.
            return TDbServerRows{{QStringLiteral("n")}, {{QVariant(Created ? 1 : 0)}}};
        }
    };
    TDbMaintenance::SetSessionFactory(
        [&](const TDbConnectionParams&) { return std::unique_ptr<IDbServerSession>(new TServer(created)); });

    TDbConnectionConfig config;
    TDbConnectionParams server;
    server.Name = QStringLiteral("Serwer");
    server.Provider = QStringLiteral("SQL Server");
    // This address counts as the local computer, so the service wait applies. The connection
    // itself still fails, because the fake covers the maintenance session and not the real
    // connection.
    server.Server = QStringLiteral("127.0.0.1");
    server.Port = 9; // nothing listens there
    server.Database = QStringLiteral("Firma2026");
    server.UserName = QStringLiteral("sa");
    server.Password = QStringLiteral("x");
    // No default name is set; as the only connection in the file it is used all the same.
    config.AddOrUpdate(server);
    config.SaveToFile(ConfigFile());

    TModalScript script;
    script.AppDialog = [](TfrmAppDialog& dialog) {
        if (dialog.Options().EffectiveTitle() == QStringLiteral("Brak bazy danych"))
            return AnswerWith(dialog, QStringLiteral("Utwórz bazę"));
        return AnswerWith(dialog, QStringLiteral("Zakończ program"));
    };
    QString fileName;
    TDbConnectionParams params;
    TLogCapture log;
    // Creating the database does not help, as no server answers. The first pass fails, waits and
    // asks to create; the second fails, finds the database present and ends with the general
    // dialog.
    EXPECT_FALSE(TAppStartup::ConnectInteractive(Database, fileName, params));
    EXPECT_TRUE(created);
    ASSERT_EQ(script.Dialogs.size(), 2);
    EXPECT_EQ(script.Dialogs[0].Title, QStringLiteral("Brak bazy danych"));
    EXPECT_EQ(script.Dialogs[0].Message, QStringLiteral("Baza danych Firma2026 nie istnieje na serwerze 127.0.0.1.\r\n\r\n"
                                                        "Czy utworzyć nową, pustą bazę danych programu?"));
    EXPECT_EQ(script.Dialogs[1].Title, QStringLiteral("Brak połączenia z bazą danych"));
    EXPECT_TRUE(log.Contains(QStringLiteral("Utworzono bazę danych Firma2026 na serwerze 127.0.0.1.")));
    // One wait line against two failed connections in the next check shows that the second pass
    // skipped the wait.
    EXPECT_EQ(log.Count(QStringLiteral("jeszcze się nie uruchomiła")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("Nie można połączyć się z bazą danych \"Serwer\"")), 2);
}

} // namespace
