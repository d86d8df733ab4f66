/*
 * Checks the registration and running of versioned schema steps on real SQLite files. A migrator
 * holds the steps per module, compares them with the rows in wersja_bazy, runs what is pending and
 * records each finished step there. The tests look at the tables created, the recorded rows, the
 * pending list and the exact error text, and count SQL statements where a call should cost none.
 * The last test starts two processes on one database file, using pipes to release them together
 * and to collect their results.
 */
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vendaro;

namespace {

// Turns an expected exception into its text, so one comparison checks both that the call threw and
// what it said. Without a throw it returns "(nic)", which matches none of the expected messages.
QString Msg(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(nic)");
}

// Reads the first column of the first row, so the query must return one, as COUNT(*) does.
int Count(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Field(0).AsInteger();
}

// Counts the statements SQLite runs on the connection into `counter`.
void CountStatements(TDbConnection& c, int& counter, bool on = true)
{
    if (!on) {
        sqlite3_trace_v2(c.SQLiteHandle(), 0, nullptr, nullptr);
        return;
    }
    // The lambda captures nothing, as SQLite needs a plain function pointer; the counter travels
    // as the context. It must therefore outlive the trace, or the trace must be switched off
    // first.
    sqlite3_trace_v2(
        c.SQLiteHandle(), SQLITE_TRACE_STMT,
        [](unsigned, void* n, void*, void*) {
            ++*static_cast<int*>(n);
            return 0;
        },
        &counter);
}

TSqlStatements Create(const char* table) { return {QStringLiteral("CREATE TABLE %1 (id INTEGER)").arg(QString::fromUtf8(table))}; }

TEST(DbMigrator, RegistrationRefusesBadSteps)
{
    TDbMigrator m;
    // The name is stored without its outer spaces and compared without regard to case, so "FIRMY"
    // version 1 below collides with this step.
    m.AddCommon(QStringLiteral(" Firmy "), 1, QStringLiteral("a"), Create("a"));
    EXPECT_EQ(Msg([&] { m.AddCommon(QStringLiteral("FIRMY"), 1, QStringLiteral("b"), Create("b")); }),
              QStringLiteral("Moduł FIRMY: krok w wersji 1 jest już zarejestrowany."));
    // Blank and null statements do not count, so a list made only of them is treated as empty.
    EXPECT_EQ(Msg([&] { m.AddCommon(QStringLiteral("X"), 1, QStringLiteral("b"), {QStringLiteral("  "), QString()}); }),
              QStringLiteral("Moduł X v1: krok nie zawiera instrukcji."));
    EXPECT_EQ(Msg([&] { m.AddCommon(QStringLiteral(" "), 1, QStringLiteral("b"), Create("b")); }),
              QStringLiteral("Podaj nazwę modułu kroku migracji."));
    EXPECT_EQ(Msg([&] { m.AddCommon(QStringLiteral("a|b"), 1, QStringLiteral("b"), Create("b")); }),
              QStringLiteral("Nazwa modułu \"a|b\" nie może zawierać znaku \"|\"."));
    EXPECT_EQ(Msg([&] { m.AddCommon(QStringLiteral("Y"), 0, QStringLiteral("b"), Create("b")); }),
              QStringLiteral("Moduł Y: numer wersji kroku musi być większy od zera (podano 0)."));
    // Four of the five refused calls named a different or blank module, yet only the first step is
    // counted: a refusal leaves nothing behind.
    EXPECT_EQ(m.Count(), 1);
    EXPECT_TRUE(m.HasModule(QStringLiteral("firmy")));
}

TEST(DbMigrator, GlobalRunsLogFirstOnAnEmptyDatabase)
{
    test::TTempDatabase db;
    TDbMigrator& g = TDbMigrator::Global();
    QString error;
    // The shared migrator already holds the "Log" module, registered outside this test. The
    // lower-case request finds it, while the recorded row keeps the registered spelling.
    ASSERT_TRUE(g.MigrateModule(db.Connection(), QStringLiteral("log"), error)) << error.toStdString();
    EXPECT_TRUE(TableExists(db.Connection(), QStringLiteral("dziennik")));
    TDbQuery q(db.Connection(), QStringLiteral("SELECT modul, wersja, opis, wykonal FROM wersja_bazy ORDER BY id"));
    q.Open();
    EXPECT_EQ(q.Field(0).AsString(), QStringLiteral("Log"));
    EXPECT_EQ(q.Field(1).AsInteger(), 1);
    EXPECT_EQ(q.Field(2).AsString(), QStringLiteral("Tabela logu programu"));
    EXPECT_TRUE(q.Field(3).AsString().contains(u'\\'));
    EXPECT_EQ(g.CurrentVersion(db.Connection(), QStringLiteral("Log")), 1);
    // A module with no recorded steps is at version 0, not an error, so its first step, version 1,
    // counts as newer.
    EXPECT_EQ(g.CurrentVersion(db.Connection(), QStringLiteral("Brak")), 0);
}

TEST(DbMigrator, StepsRunInModuleOrderThenVersion)
{
    test::TTempDatabase db;
    TDbMigrator m;
    std::vector<QString> order;
    // Each step only notes its name, so the vector shows the order of execution. The name is
    // captured as a pointer, which is fine for string literals.
    auto step = [&](const char* name) {
        return [&order, name](TDbConnection&) { order.push_back(QString::fromUtf8(name)); };
    };
    m.AddProc(QStringLiteral("B"), 2, QStringLiteral("b2"), step("B2"));
    m.AddProc(QStringLiteral("A"), 1, QStringLiteral("a1"), step("A1"));
    m.AddProc(QStringLiteral("B"), 1, QStringLiteral("b1"), step("B1"));
    QString error;
    ASSERT_TRUE(m.Migrate(db.Connection(), error));
    // Modules run in the order they were first registered, so B comes before A. Within B the
    // version decides, so B1 runs before B2 although it was added later.
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("B1"), QStringLiteral("B2"), QStringLiteral("A1")}));
    EXPECT_TRUE(m.GetPending(db.Connection()).isEmpty());
}

TEST(DbMigrator, FailingStepStopsTheRunAndIsTriedAgain)
{
    test::TTempDatabase db;
    TDbConnection& c = db.Connection();
    TDbMigrator m;
    bool fail = true;
    m.AddCommon(QStringLiteral("M"), 1, QStringLiteral("jeden"), Create("t1"));
    m.AddCommon(QStringLiteral("M"), 2, QStringLiteral("dwa"), Create("t2"));
    // Creates its table and then throws, so the test can see whether work done before the failure
    // is undone with it.
    m.AddProc(QStringLiteral("M"), 3, QStringLiteral("trzy"), [&](TDbConnection& conn) {
        conn.ExecDirect(QStringLiteral("CREATE TABLE t3 (id INTEGER)"));
        if (fail)
            throw EDbMigration(QStringLiteral("awaria"));
    });
    m.AddCommon(QStringLiteral("M"), 4, QStringLiteral("cztery"), Create("t4"));
    m.AddCommon(QStringLiteral("M"), 5, QStringLiteral("pięć"), Create("t5"));
    QString error;
    EXPECT_FALSE(m.Migrate(c, error));
    EXPECT_EQ(error, QStringLiteral("Aktualizacja struktury bazy danych przerwana na kroku M v3 - trzy: awaria"));
    // Steps 1 and 2 were each recorded as they finished, so they survive the failure of step 3;
    // steps 4 and 5 were not tried.
    EXPECT_EQ(Count(c, QStringLiteral("SELECT COUNT(*) FROM wersja_bazy")), 2);
    EXPECT_FALSE(TableExists(c, QStringLiteral("t3"))); // its transaction was rolled back
    EXPECT_EQ(m.GetPending(c), (QStringList{QStringLiteral("M v3 - trzy"), QStringLiteral("M v4 - cztery"),
                                            QStringLiteral("M v5 - pięć")}));
    fail = false;
    // The second run starts at step 3. Repeating steps 1 and 2 would fail, because their tables
    // already exist.
    EXPECT_TRUE(m.Migrate(c, error));
    EXPECT_EQ(Count(c, QStringLiteral("SELECT COUNT(*) FROM wersja_bazy")), 5);
    EXPECT_EQ(m.CurrentVersion(c, QStringLiteral("m")), 5);
}

TEST(DbMigrator, NoStatementsForTheKindRecordsNothing)
{
    test::TTempDatabase db;
    TDbMigrator m;
    // The first list is for SQL Server and the second, empty here, for SQLite. An empty list for
    // the connected kind is an error, not a step with nothing to do.
    m.Add(QStringLiteral("S"), 1, QStringLiteral("tylko SQL Server"), Create("x"), {});
    QString error;
    EXPECT_FALSE(m.Migrate(db.Connection(), error));
    EXPECT_EQ(error, QStringLiteral("Aktualizacja struktury bazy danych przerwana na kroku S v1 - tylko SQL Server: "
                                    "Brak instrukcji dla typu bazy \"SQLite\"."));
    // The query itself succeeds, so the version table was created even though no step was
    // recorded.
    EXPECT_EQ(Count(db.Connection(), QStringLiteral("SELECT COUNT(*) FROM wersja_bazy")), 0);
}

TEST(DbMigrator, KindNameOfTheConnectionIgnoresCase)
{
    // A connection saved by hand as "sqlite" is still a SQLite connection: a
    // step registered with both dialects runs its SQLite statements.
    test::TTempDatabase db;
    const char* kinds[] = {"sqlite", "SQLITE", " SQLite "};
    for (int i = 0; i < 3; ++i) {
        const char* kind = kinds[i];
        TDbOpenParams p;
        p.Dialect = TDbDialect::SQLite;
        p.ProviderName = QString::fromUtf8(kind);
        p.Database = db.FilePath();
        p.CreateIfMissing = false;
        TDbConnection c;
        c.Open(p);
        TDbMigrator m;
        const QString table = QStringLiteral("t%1").arg(i);
        // The SQL Server list creates "zly". If the kind name were compared exactly, that table
        // would appear or the step would fail.
        m.Add(QStringLiteral("K"), 1, QStringLiteral("oba typy"), {QStringLiteral("CREATE TABLE zly (x NVARCHAR(MAX))")},
              {QStringLiteral("CREATE TABLE %1 (id INTEGER)").arg(table)});
        QString error;
        EXPECT_TRUE(m.Migrate(c, error)) << kind << ": " << error.toStdString();
        EXPECT_TRUE(TableExists(c, table)) << kind;
        EXPECT_FALSE(TableExists(c, QStringLiteral("zly"))) << kind;
        // The three passes share one file. With the row left in place, the next pass would find K
        // at version 1 and skip its step, so its table would be missing.
        c.ExecDirect(QStringLiteral("DELETE FROM wersja_bazy WHERE modul = 'K'"));
    }
}

TEST(DbMigrator, DeferredModulesRunOnlyWhenAskedByName)
{
    test::TTempDatabase db;
    TDbMigrator m;
    m.AddCommon(QStringLiteral("Zwykly"), 1, QStringLiteral("z"), Create("z"));
    m.AddCommon(QStringLiteral("Pozniej"), 1, QStringLiteral("p"), Create("p"));
    // Deferral matches names like registration does, ignoring case and outer spaces.
    m.DeferModule(QStringLiteral(" pozniej "));
    EXPECT_TRUE(m.IsDeferred(QStringLiteral("POZNIEJ")));
    QString error;
    // A deferred module is missing from the pending list too, so an empty list does not mean that
    // its steps have run.
    EXPECT_EQ(m.GetPending(db.Connection()), QStringList{QStringLiteral("Zwykly v1 - z")});
    ASSERT_TRUE(m.Migrate(db.Connection(), error));
    EXPECT_FALSE(TableExists(db.Connection(), QStringLiteral("p")));
    ASSERT_TRUE(m.MigrateModule(db.Connection(), QStringLiteral("Pozniej"), error));
    EXPECT_TRUE(TableExists(db.Connection(), QStringLiteral("p")));
    // An unknown name is an error rather than a quiet success, so a misspelt module is noticed.
    EXPECT_FALSE(m.MigrateModule(db.Connection(), QStringLiteral("Nieznany"), error));
    EXPECT_EQ(error, QStringLiteral("Aktualizacja struktury bazy danych: moduł Nieznany nie ma zarejestrowanych kroków."));
    EXPECT_FALSE(m.MigrateModule(db.Connection(), QStringLiteral(" "), error));
    EXPECT_EQ(error, QStringLiteral("Aktualizacja struktury bazy danych: podaj nazwę modułu."));
}

TEST(DbMigrator, ConfirmedModuleCostsNoQueryUntilSomethingChanges)
{
    test::TTempDatabase db;
    TDbConnection& c = db.Connection();
    TDbMigrator m;
    m.AddCommon(QStringLiteral("M"), 1, QStringLiteral("a"), Create("a"));
    QString error;
    ASSERT_TRUE(m.MigrateModule(c, QStringLiteral("M"), error));

    int statements = 0;
    CountStatements(c, statements);
    // The run above confirmed the module on this connection, so this call is answered from memory
    // without a single statement, also when the case of the name differs.
    ASSERT_TRUE(m.MigrateModule(c, QStringLiteral("m"), error));
    EXPECT_EQ(statements, 0);

    // A further registered step makes the next call read wersja_bazy again.
    m.AddCommon(QStringLiteral("M"), 2, QStringLiteral("b"), Create("b"));
    ASSERT_TRUE(m.MigrateModule(c, QStringLiteral("M"), error));
    EXPECT_GT(statements, 0);
    // The trace is removed before the connection closes; reopening gives a new handle, which needs
    // its own trace below.
    CountStatements(c, statements, false);
    EXPECT_TRUE(TableExists(c, QStringLiteral("b")));

    // Reopening the connection forgets the confirmation.
    c.Close();
    c.OpenSQLite(db.FilePath(), false);
    statements = 0;
    CountStatements(c, statements);
    // Nothing is pending, yet the call reads the database again, because the confirmation went
    // away with the old connection.
    ASSERT_TRUE(m.MigrateModule(c, QStringLiteral("M"), error));
    EXPECT_GT(statements, 0);
    CountStatements(c, statements, false);
}

TEST(DbMigrator, OpenTransactionRefusedOnlyWhenAStepWouldRun)
{
    test::TTempDatabase db;
    TDbConnection& c = db.Connection();
    TDbMigrator m;
    m.AddCommon(QStringLiteral("M"), 1, QStringLiteral("a"), Create("a"));
    QString error;
    // A step runs in its own transaction, so a migration with work to do cannot start inside the
    // caller's.
    c.StartTransaction();
    EXPECT_FALSE(m.Migrate(c, error));
    EXPECT_EQ(error, QStringLiteral("Aktualizacja struktury bazy danych nie może być wykonana w otwartej transakcji."));
    c.Rollback();
    // The refusal comes before any change, so not even the version table exists.
    EXPECT_FALSE(TableExists(c, QStringLiteral("wersja_bazy")));

    ASSERT_TRUE(m.Migrate(c, error));
    // Up to date: a module used inside another module's save answers at once.
    TDbMigrator fresh; // not confirmed on this connection yet
    fresh.AddCommon(QStringLiteral("M"), 1, QStringLiteral("a"), Create("a"));
    c.StartTransaction();
    EXPECT_TRUE(fresh.MigrateModule(c, QStringLiteral("M"), error)) << error.toStdString();
    // The new step turns the same call from a success into a refusal, still inside the same
    // transaction: the open transaction matters only when there is work.
    fresh.AddCommon(QStringLiteral("M"), 2, QStringLiteral("b"), Create("b"));
    EXPECT_FALSE(fresh.MigrateModule(c, QStringLiteral("M"), error));
    c.Rollback();
}

TEST(DbMigrator, NotConnected)
{
    TDbConnection c;
    TDbMigrator m;
    m.AddCommon(QStringLiteral("M"), 1, QStringLiteral("a"), Create("a"));
    QString error;
    EXPECT_FALSE(m.Migrate(c, error));
    EXPECT_EQ(error, QStringLiteral("Aktualizacja struktury bazy danych: brak połączenia z bazą."));
}

} // namespace

// ---- two programs migrating one database ---------------------------------------------

namespace {

// The steps a new version of the program brings: several tables and a change
// that fails when it runs twice.
void AddUpdateSteps(TDbMigrator& m)
{
    // Eight tables, one added column and one table in a second module make ten steps, which is the
    // row count checked later. The column refers to wyscig_1, so version 9 relies on version 1
    // having run.
    for (int i = 1; i <= 8; ++i)
        m.AddCommon(QStringLiteral("Wyscig"), i, QStringLiteral("tabela %1").arg(i),
                    {QStringLiteral("CREATE TABLE wyscig_%1 (id INTEGER PRIMARY KEY, opis TEXT)").arg(i)});
    m.AddCommon(QStringLiteral("Wyscig"), 9, QStringLiteral("kolumna"),
                {QStringLiteral("ALTER TABLE wyscig_1 ADD nazwa TEXT")});
    m.AddCommon(QStringLiteral("Inny"), 1, QStringLiteral("tabela"), {QStringLiteral("CREATE TABLE inny (id INTEGER)")});
}

// A child process that opens its own connection and migrates once `go` is
// closed; the error text (empty on success) comes back through `result`.
pid_t StartMigratingProcess(const QString& path, int go[2], int result[2])
{
    // The parent, or a failed fork with -1, returns here and leaves the check to the caller.
    // Everything below runs in the child, which never returns to the test code.
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::close(result[0]);
    ::close(go[1]);
    // The read blocks until no process holds the write end of `go` any more, and then returns at
    // end of file. The child closes its own copy first, or it would wait for itself.
    char c = 0;
    (void)!::read(go[0], &c, 1);
    QByteArray error;
    try {
        TDbConnection connection;
        connection.OpenSQLite(path, false);
        TDbMigrator m;
        AddUpdateSteps(m);
        // A successful run must also leave nothing pending, otherwise the child reports that as
        // its error.
        QString text;
        if (!m.Migrate(connection, text))
            error = text.toUtf8();
        else if (!m.GetPending(connection).isEmpty())
            error = "kroki nadal oczekujące";
    } catch (const std::exception& e) {
        error = QByteArray("wyjątek: ") + e.what();
    }
    // Success is sent as "OK", so the parent can tell it from a child that died without writing.
    // The child then leaves through _exit, which skips the exit handlers and buffers inherited
    // from the test program.
    if (error.isEmpty())
        error = "OK";
    (void)!::write(result[1], error.constData(), size_t(error.size()));
    ::_exit(0);
}

QString ReadAll(int fd)
{
    QByteArray bytes;
    char buf[512];
    // Reads until end of file, which comes only once each copy of the write end is closed. An
    // error also ends the loop, with the bytes received so far.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        bytes.append(buf, n);
    // Decoded only when complete, since a Polish letter takes two bytes and could be split between
    // two reads.
    return QString::fromUtf8(bytes);
}

} // namespace

TEST(DbMigrator, TwoProgramsMigratingOneDatabaseBothSucceed)
{
    // Several trials: the two start together, so their steps interleave
    // differently each time; both must come through every time.
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        test::TTempDir dir;
        const QString path = dir.File(QStringLiteral("wspolna.db"));
        {
            // The block closes this connection before the fork, because an open SQLite connection
            // must not be carried into a child process.
            TDbConnection create;
            create.OpenSQLite(path, true);
            // Odd trials use the write-ahead log and even ones the default journal, as the two
            // lock differently. The mode is stored in the file, so the children get it when they
            // open it.
            if (trial % 2 == 1)
                create.ExecDirect(QStringLiteral("PRAGMA journal_mode = WAL"));
        }
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        int results[2][2];
        pid_t pids[2];
        // The parent closes each result's write end right after the fork. Otherwise ReadAll would
        // never see end of file, and the second child would inherit the first one's pipe.
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(::pipe(results[i]), 0);
            pids[i] = StartMigratingProcess(path, go, results[i]);
            ASSERT_GT(pids[i], 0);
            ::close(results[i][1]);
        }
        ::close(go[0]);
        ::close(go[1]); // both start now
        for (int i = 0; i < 2; ++i) {
            // Reading comes before waiting, so a child with a long error text cannot block on a
            // full pipe while the parent waits for it to exit.
            EXPECT_EQ(ReadAll(results[i][0]), QStringLiteral("OK")) << "program " << i + 1;
            ::close(results[i][0]);
            int status = 0;
            ::waitpid(pids[i], &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        TDbConnection c;
        c.OpenSQLite(path, false);
        // Every step ran once.
        EXPECT_EQ(Count(c, QStringLiteral("SELECT COUNT(*) FROM wersja_bazy")), 10);
        // ALTER TABLE has no protection against running twice, so a single column, with both
        // programs reporting success, shows that one of them skipped the step.
        EXPECT_EQ(Count(c, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('wyscig_1') WHERE name = 'nazwa'")), 1);
        // A third start finds nothing to do.
        TDbMigrator m;
        AddUpdateSteps(m);
        EXPECT_TRUE(m.GetPending(c).isEmpty());
    }
}
