/*
 * Exercises the SQLite layer from connection to error text. Most tests use a fixture that gives
 * each of them its own temporary database: they create tables through ExecDirect, write rows
 * through TDbQuery with bound parameters, then read them back with another query or the Value
 * helper. Transactions, hooks and listeners belong to a connection or to the whole process, so
 * these tests also fix the order in which things are opened, committed and closed. The tests at
 * the end do without the fixture, because they check opens that fail and the wording of the
 * messages.
 */
#include "base/Format.h"
#include "base/Money.h"
#include "core/db/DbParamCheck.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace vendaro;
using vendaro::test::TTempDatabase;

namespace {

class DbTest : public ::testing::Test {
protected:
    // Must stay declared above C: members are initialised in declaration order, and C is bound to
    // the connection inside Db.
    TTempDatabase Db;
    TDbConnection& C = Db.Connection();

    void Exec(const QString& sql) { C.ExecDirect(sql); }
    // Takes the first column of the first row. A query without rows gives an invalid QVariant, and
    // toInt() on that is 0, the same as a real zero; the COUNT(*) queries used here return a row
    // even for an empty table.
    QVariant Value(const QString& sql)
    {
        TDbQuery q(C, sql);
        q.Open();
        return q.Eof() ? QVariant() : q.Field(0).Value();
    }
};

TEST_F(DbTest, OpensSQLiteWithForeignKeysAndDialect)
{
    EXPECT_TRUE(C.IsOpen());
    EXPECT_EQ(C.Dialect(), TDbDialect::SQLite);
    EXPECT_EQ(C.ProviderName(), QStringLiteral("SQLite"));
    EXPECT_EQ(Value(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
    EXPECT_NE(C.Name(), Db.OpenAnother()->Name());
}

TEST_F(DbTest, ForeignKeyViolationIsRefused)
{
    Exec(QStringLiteral("CREATE TABLE firma (id INTEGER PRIMARY KEY)"));
    Exec(QStringLiteral("CREATE TABLE faktura (id INTEGER PRIMARY KEY, id_firma INTEGER NOT NULL REFERENCES firma(id))"));
    TDbQuery q(C, QStringLiteral("INSERT INTO faktura (id_firma) VALUES (:id_firma)"));
    // Table firma is empty, so 7 has no parent row. The statement is otherwise valid, which leaves
    // the constraint as the reason for the refusal.
    q.ParamByName(u"id_firma").SetAsInteger(7);
    try {
        q.ExecSQL();
        FAIL() << "insert without its company went through";
    } catch (const EDatabaseError& e) {
        // This is SQLite's extended code, 787, not the plain SQLITE_CONSTRAINT, 19. Callers can
        // tell a missing parent from a duplicate key only while the extended code is passed on.
        EXPECT_EQ(e.ErrorCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("FOREIGN KEY")));
    }
}

TEST_F(DbTest, RowsAffectedAndLastIdentity)
{
    Exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, nazwa VARCHAR(20), kwota DECIMAL(18,4))"));
    TDbQuery ins(C, QStringLiteral("INSERT INTO t (nazwa, kwota) VALUES (:nazwa, :kwota)"));
    // One query object is executed three times with new values. The table is new and numbers its
    // rows from 1, so the identity after pass i is i itself.
    for (int i = 1; i <= 3; ++i) {
        ins.ParamByName(u"nazwa").SetAsString(QStringLiteral("n%1").arg(i));
        ins.ParamByName(u"kwota").SetAsMoney(Money::Parse(u"10.5"));
        EXPECT_EQ(ins.ExecSQL(), 1);
        EXPECT_EQ(ins.LastInsertId(), i);
    }
    TDbQuery upd(C, QStringLiteral("UPDATE t SET kwota = kwota * 2 WHERE id >= :od"));
    // Rows 2 and 3 satisfy id >= 2, so two are changed. With 99 no row matches, and that is
    // reported as 0, not as an error.
    upd.ParamByName(u"od").SetAsInteger(2);
    EXPECT_EQ(upd.ExecSQL(), 2);
    upd.ParamByName(u"od").SetAsInteger(99);
    EXPECT_EQ(upd.ExecSQL(), 0);
    TDbQuery sel(C, QStringLiteral("SELECT COUNT(*) FROM t"));
    sel.Open();
    EXPECT_EQ(sel.RowsAffected(), 0);
}

TEST_F(DbTest, SameNameTwiceBindsOnce)
{
    // Names are compared without regard to case, so :a and :A are one parameter: two values fill
    // three places and the result is x-y-x.
    TDbQuery q(C, QStringLiteral("SELECT :a || '-' || :b || '-' || :A"));
    EXPECT_EQ(q.ParamCount(), 2);
    q.ParamByName(u"a").SetAsString(QStringLiteral("x"));
    q.ParamByName(u"b").SetAsString(QStringLiteral("y"));
    q.Open();
    EXPECT_EQ(q.Field(0).AsString(), QStringLiteral("x-y-x"));
}

TEST_F(DbTest, PlaceholderInLiteralOrCommentIsNoParameter)
{
    // Only :tak stands outside the quotes and comments. The newline at the end closes the line
    // comment, so :linia is tested as text inside it.
    TDbQuery q(C, QStringLiteral("SELECT ':nie' AS a, :tak AS b /* :komentarz */ -- :linia\n"));
    EXPECT_FALSE(q.HasParam(u"nie"));
    EXPECT_FALSE(q.HasParam(u"komentarz"));
    EXPECT_FALSE(q.HasParam(u"linia"));
    EXPECT_TRUE(q.HasParam(u"tak"));
    // FindParam answers an unknown name with nullptr, while ParamByName, at the end of this test,
    // throws for the same name. Code that only wants to probe for a parameter needs FindParam or
    // HasParam.
    EXPECT_EQ(q.FindParam(u"nie"), nullptr);
    q.ParamByName(u"tak").SetAsInteger(5);
    q.Open();
    // The column alias is a lower-case a, so this lookup also shows that field names ignore case.
    EXPECT_EQ(q.FieldByName(u"A").AsString(), QStringLiteral(":nie"));
    EXPECT_EQ(q.FieldByName(u"b").AsInteger(), 5);
    EXPECT_THROW(q.FieldByName(u"c"), EDatabaseError);
    EXPECT_THROW(q.ParamByName(u"nie"), EDatabaseError);
}

TEST_F(DbTest, GuardRefusesAnUnsetParameterByName)
{
    // Everything below depends on the check being switched on, so the test stops here if it is
    // not.
    ASSERT_TRUE(IsParamCheckOn());
    Exec(QStringLiteral("CREATE TABLE t (id INTEGER, nazwa TEXT)"));
    // The line break is deliberate: the message expected below shows the statement on one line,
    // with a space in its place.
    TDbQuery q(C, QStringLiteral("INSERT INTO t (id, nazwa)\nVALUES (:id, :nazwa)"));
    try {
        q.ExecSQL();
        FAIL() << "statement with unset parameters ran";
    } catch (const EDbParamNotSet& e) {
        // Both unset names appear in one message, in the order of the statement, so a caller does
        // not have to discover them one run at a time.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Parametr zapytania bez wartości: :id, :nazwa - ")));
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("SQL: INSERT INTO t (id, nazwa) VALUES (:id, :nazwa)")));
    }
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 0);

    // A typed NULL and an untyped NULL value are values.
    q.ParamByName(u"id").SetNull(ftInteger);
    q.ParamByName(u"nazwa").SetValue(QVariant());
    EXPECT_EQ(q.ExecSQL(), 1);
    // Cleared without a type: unset again.
    TDbQuery q2(C, QStringLiteral("SELECT :x"));
    // Clear() takes back the value just set, and Open() is then guarded in the same way as
    // ExecSQL() above.
    q2.ParamByName(u"x").SetValue(1);
    q2.ParamByName(u"x").Clear();
    EXPECT_EQ(q2.UnsetParamNames(), QStringList{QStringLiteral("x")});
    EXPECT_THROW(q2.Open(), EDbParamNotSet);
}

TEST_F(DbTest, LongStatementShownCutInGuardMessage)
{
    // The length is 9 + 292 + 6 = 307, and the cut at 300 falls inside the run of blanks. The
    // expected text therefore holds 291 spaces before the dots, which also means that runs of
    // spaces are kept as they are.
    const QString sql = QStringLiteral("SELECT :p") + QString(292, u' ') + QStringLiteral("FROM x");
    ASSERT_EQ(sql.size(), 307);
    TDbQuery q(C, sql);
    try {
        q.Open();
        FAIL();
    } catch (const EDbParamNotSet& e) {
        // Trimmed statement "SELECT :p ... FROM x" is 307 chars: first 300 then "...".
        EXPECT_TRUE(e.Message().endsWith(sql.left(300) + QStringLiteral("...")));
    }
}

TEST_F(DbTest, TypedValuesRoundTrip)
{
    Exec(QStringLiteral("CREATE TABLE v (t VARCHAR(50), i INTEGER, big INTEGER, f REAL, k DECIMAL(18,4), "
                        "d TIMESTAMP, b INTEGER, bl BLOB, n TEXT)"));
    TDbQuery ins(C, QStringLiteral("INSERT INTO v VALUES (:t, :i, :big, :f, :k, :d, :b, :bl, :n)"));
    ins.ParamByName(u"t").SetAsString(QStringLiteral("Zażółć gęślą jaźń"));
    ins.ParamByName(u"i").SetAsInteger(-42);
    // Larger than a 32-bit integer can hold, so a narrowing anywhere on the way in or out would
    // change it.
    ins.ParamByName(u"big").SetAsLargeInt(9000000000LL);
    ins.ParamByName(u"f").SetAsFloat(12.3456);
    ins.ParamByName(u"k").SetAsMoney(Money::Parse(u"-1234.5678"));
    ins.ParamByName(u"d").SetAsDateTime(QDateTime(QDate(2026, 10, 15), QTime(13, 5, 7, 89)));
    ins.ParamByName(u"b").SetAsBoolean(true);
    // The length is given because the data starts with a zero byte; without it QByteArray would
    // stop there and be empty.
    ins.ParamByName(u"bl").SetAsBlob(QByteArray("\x00\x01\xff", 3));
    ins.ParamByName(u"n").SetNull(ftWideString);
    ins.ExecSQL();

    // typeof(d) reports how SQLite stored the moment. Text is what lets date ranges be compared
    // directly in SQL, since the year-first format sorts in time order.
    TDbQuery q(C, QStringLiteral("SELECT t, i, big, f, k, d, b, bl, n, typeof(d) AS td FROM v"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName(u"t").AsString(), QStringLiteral("Zażółć gęślą jaźń"));
    EXPECT_EQ(q.FieldByName(u"i").AsInteger(), -42);
    EXPECT_EQ(q.FieldByName(u"big").AsLargeInt(), 9000000000LL);
    EXPECT_DOUBLE_EQ(q.FieldByName(u"f").AsFloat(), 12.3456);
    EXPECT_EQ(q.FieldByName(u"k").AsMoney(), Money::Parse(u"-1234.5678"));
    // The milliseconds are padded to three digits, 89 becoming .089. Without the padding text
    // order would no longer match time order.
    EXPECT_EQ(q.FieldByName(u"d").AsString(), QStringLiteral("2026-10-15 13:05:07.089"));
    EXPECT_EQ(q.FieldByName(u"d").AsDateTime(), QDateTime(QDate(2026, 10, 15), QTime(13, 5, 7, 89)));
    EXPECT_EQ(q.FieldByName(u"td").AsString(), QStringLiteral("text"));
    EXPECT_TRUE(q.FieldByName(u"b").AsBoolean());
    EXPECT_EQ(q.FieldByName(u"bl").AsBytes(), QByteArray("\x00\x01\xff", 3));
    EXPECT_TRUE(q.FieldByName(u"n").IsNull());
    // Qt's == treats a null and an empty QString as equal, so this line shows only that NULL reads
    // as no text; IsNull() is what tells NULL apart.
    EXPECT_EQ(q.FieldByName(u"n").AsString(), QString());
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_F(DbTest, DayQueriesByHalfOpenRange)
{
    Exec(QStringLiteral("CREATE TABLE d (data TIMESTAMP)"));
    TDbQuery ins(C, QStringLiteral("INSERT INTO d VALUES (:data)"));
    ins.ParamByName(u"data").SetAsDate(QDate(2026, 10, 15));
    ins.ExecSQL();
    ins.ParamByName(u"data").SetAsDateTime(QDateTime(QDate(2026, 10, 15), QTime(23, 59, 59, 999)));
    ins.ExecSQL();
    ins.ParamByName(u"data").SetAsDate(QDate(2026, 10, 16));
    ins.ExecSQL();
    // The lower bound is included and the upper one is not. Midnight and 23:59:59.999 of the 15th
    // match, midnight of the 16th does not, hence 2 of the 3 rows. With <= the next day's midnight
    // would be counted too.
    TDbQuery q(C, QStringLiteral("SELECT COUNT(*) FROM d WHERE data >= :od AND data < :do_nastepnego_dnia"));
    q.ParamByName(u"od").SetAsDate(QDate(2026, 10, 15));
    q.ParamByName(u"do_nastepnego_dnia").SetAsDate(QDate(2026, 10, 16));
    q.Open();
    EXPECT_EQ(q.Field(0).AsInteger(), 2);
}

TEST_F(DbTest, MoneyComparesAsANumberInExpressions)
{
    // SQLite ranks any text above any number, and a bare parameter has no column type to convert
    // it. Bound as text, -5.25 would count as greater than 0 and give 'dodatnia'.
    TDbQuery q(C, QStringLiteral("SELECT CASE WHEN :k > 0 THEN 'dodatnia' ELSE 'ujemna' END, :k + 1"));
    q.ParamByName(u"k").SetAsMoney(Money::Parse(u"-5.25"));
    q.Open();
    EXPECT_EQ(q.Field(0).AsString(), QStringLiteral("ujemna"));
    EXPECT_EQ(q.Field(1).AsMoney(), Money::Parse(u"-4.25"));
}

TEST_F(DbTest, OnlyOneStatementPerQuery)
{
    TDbQuery q(C, QStringLiteral("SELECT 1; DROP TABLE x"));
    EXPECT_THROW(q.Open(), EDatabaseError);
    // A comment after the semicolon is not a second statement, so this text has to pass.
    TDbQuery ok(C, QStringLiteral("SELECT 1; -- koniec\n"));
    EXPECT_NO_THROW(ok.Open());
}

TEST_F(DbTest, ConnectionRefusesAnotherThread)
{
    QString message;
    bool refused = false;
    // The exception is caught inside the thread function, because one that escaped it would end
    // the program. The outcome travels back in two locals, which are read only after wait() has
    // returned.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            TDbQuery q(C, QStringLiteral("SELECT 1"));
            q.Open();
        } catch (const EDatabaseError& e) {
            refused = true;
            message = e.Message();
        }
    }));
    worker->start();
    worker->wait();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(message.contains(QStringLiteral("należy do innego wątku")));

    // A worker with a connection of its own is fine.
    int value = 0;
    std::unique_ptr<QThread> own(QThread::create([&] {
        // Declared inside the lambda, so the connection is opened, used and destroyed on the
        // thread it belongs to. Both connections work on the same database file.
        TDbConnection mine;
        mine.OpenSQLite(Db.FilePath(), false);
        TDbQuery q(mine, QStringLiteral("SELECT 7"));
        q.Open();
        value = q.Field(0).AsInteger();
    }));
    own->start();
    own->wait();
    EXPECT_EQ(value, 7);
}

TEST_F(DbTest, TransactionsCommitRollbackAndJoin)
{
    Exec(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    // Ending a transaction that was not started is an error, not a silent no-op.
    EXPECT_THROW(C.Commit(), EDatabaseError);
    EXPECT_THROW(C.Rollback(), EDatabaseError);

    auto count = [&] { return Value(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(); };
    auto insert = [&](int a) {
        TDbQuery q(C, QStringLiteral("INSERT INTO t VALUES (:a)"));
        q.ParamByName(u"a").SetAsInteger(a);
        q.ExecSQL();
    };

    {
        // The guard that started the transaction rolls it back in its destructor unless Commit()
        // was called, so leaving the block discards row 1.
        TDbTransaction tx(C);
        EXPECT_TRUE(tx.Owns());
        insert(1);
    } // no commit: rolled back
    EXPECT_EQ(count(), 0);

    bool afterCommitRan = false;
    C.StartTransaction();
    // Transactions do not nest on the connection itself. The refused call leaves the first one
    // open, as the InTransaction() check further down shows.
    EXPECT_THROW(C.StartTransaction(), EDatabaseError);
    {
        TDbTransaction inner(C); // joins
        EXPECT_FALSE(inner.Owns());
        insert(2);
        // The callback is held until the real transaction commits. The joined guard's Commit()
        // does not trigger it, and the Rollback() below ends the transaction without running it.
        C.AfterCommit([&] { afterCommitRan = true; });
        inner.Commit(); // does not commit the caller's transaction
    }
    EXPECT_TRUE(C.InTransaction());
    EXPECT_FALSE(afterCommitRan);
    C.Rollback();
    EXPECT_FALSE(afterCommitRan);
    EXPECT_EQ(count(), 0);

    // Commits when the body returns, and the callback has run by the time the call itself returns.
    RunInTransaction(C, [&] {
        insert(3);
        C.AfterCommit([&] { afterCommitRan = true; });
    });
    EXPECT_TRUE(afterCommitRan);
    EXPECT_EQ(count(), 1);

    // An exception from the body rolls back and is passed on to the caller. Row 4 is gone, so the
    // count stays at 1, and no transaction is left open.
    EXPECT_THROW(RunInTransaction(C, [&] {
                     insert(4);
                     throw EDatabaseError(QStringLiteral("przerwane"));
                 }),
                 EDatabaseError);
    EXPECT_EQ(count(), 1);
    EXPECT_FALSE(C.InTransaction());
}

TEST_F(DbTest, WriteTransactionMakesTheOtherConnectionWait)
{
    Exec(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    C.StartTransaction();
    // BEGIN IMMEDIATE took the write lock at once: the other cannot start writing.
    TDbOpenParams quick;
    quick.Database = Db.FilePath();
    // Bounds the time spent retrying for the lock, so the refusal comes quickly.
    quick.BusyTimeoutMs = 50;
    TDbConnection impatient;
    impatient.Open(quick);
    EXPECT_THROW(impatient.StartTransaction(), EDatabaseError);
    C.Commit();
    // The failed attempt must leave this connection usable and outside a transaction; it can start
    // as soon as the lock is free.
    EXPECT_NO_THROW(impatient.StartTransaction());
    impatient.Rollback();
}

TEST_F(DbTest, OpenHookRunsOnEveryConnectionAndListenersHearEvents)
{
    int opened = 0;
    std::vector<TDbEvent> events; // outlives the connections that report into it
    // Hooks are registered for the whole process, and this one refers to a local variable, so it
    // has to be removed before the test ends. Only other is opened between adding and removing it,
    // hence a count of 1.
    const int id = TDbConnection::AddOpenHook([&](TDbConnection&) { ++opened; });
    auto other = Db.OpenAnother();
    TDbConnection::RemoveOpenHook(id);
    auto third = Db.OpenAnother();
    EXPECT_EQ(opened, 1);

    other->Subscribe([&](TDbConnection&, TDbEvent e) { events.push_back(e); });
    other->ExecDirect(QStringLiteral("CREATE TABLE x (a INTEGER)"));
    // A schema change is reported whether it runs through ExecDirect or through a query, which
    // gives the two SchemaChanged events ahead of Closing and Closed.
    TDbQuery q(*other, QStringLiteral("DROP TABLE x"));
    q.ExecSQL();
    other->Close();
    EXPECT_EQ(events, (std::vector<TDbEvent>{TDbEvent::SchemaChanged, TDbEvent::SchemaChanged, TDbEvent::Closing,
                                             TDbEvent::Closed}));
    EXPECT_THROW(q.ExecSQL(), EDatabaseError); // closed connection
}

TEST(DbConnection, MissingFileIsNotCreatedWhenNotAsked)
{
    vendaro::test::TTempDir dir;
    TDbConnection c;
    try {
        // With false a missing file is an error instead of a new empty database, and the message
        // names the full path.
        c.OpenSQLite(dir.File(QStringLiteral("brak.db")), false);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nie znaleziono pliku bazy danych %1.").arg(dir.File(QStringLiteral("brak.db"))));
    }
    EXPECT_FALSE(c.IsOpen());
}

} // namespace

TEST(DbOpenErrorTest, UsualSqliteFailuresAreSaidInPolishWithTheDriverTextAfter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missingFolder = dir.filePath(QStringLiteral("brak/Vendaro.db"));
    struct TCase {
        QString Path;
        QString Said;
    };
    // Neither folder exists in the new temporary directory. The message has to name the folder
    // that directly holds the file, so the second case expects brak/głębiej and not just brak.
    const TCase cases[] = {
        {missingFolder, Format("folder %s nie istnieje", QDir::toNativeSeparators(dir.filePath(QStringLiteral("brak"))))},
        {dir.filePath(QStringLiteral("brak/głębiej/Vendaro.db")),
         Format("folder %s nie istnieje", QDir::toNativeSeparators(dir.filePath(QStringLiteral("brak/głębiej"))))},
    };
    for (const TCase& c : cases) {
        TDbConnection connection;
        try {
            connection.OpenSQLite(c.Path);
            // ADD_FAILURE, unlike FAIL, does not leave the function, so the remaining case still
            // runs.
            ADD_FAILURE() << c.Path.toStdString();
        } catch (const EDatabaseError& e) {
            const QString message = e.Message();
            EXPECT_TRUE(message.startsWith(Format("Nie można otworzyć bazy danych %s: ", QDir::toNativeSeparators(c.Path))))
                << message.toStdString();
            EXPECT_TRUE(message.contains(c.Said)) << message.toStdString();
            // The driver's own words stay, but only after the separator.
            const int separator = message.indexOf(QStringLiteral(" — Komunikat SQLite: "));
            // indexOf gives -1 when the separator is missing, and left(-1) would return the whole
            // message, so the test has to stop before the next check.
            ASSERT_GT(separator, 0) << message.toStdString();
            EXPECT_FALSE(message.left(separator).contains(QStringLiteral("unable to open"))) << message.toStdString();
        }
        EXPECT_FALSE(connection.IsOpen());
    }
}

TEST(DbOpenErrorTest, LockedNoRightsAndNoDatabaseHaveTheirOwnAdvice)
{
    // The wording function is called directly with result codes, so no locked, unreadable or
    // damaged file has to be set up.
    const QString notDatabase = SqliteOpenErrorText(QDir::tempPath() + QStringLiteral("/x.db"), SQLITE_NOTADB,
                                                    QStringLiteral("file is not a database"));
    EXPECT_TRUE(notDatabase.contains(QStringLiteral("plik nie jest bazą danych SQLite"))) << notDatabase.toStdString();
    const QString locked = SqliteOpenErrorText(QDir::tempPath() + QStringLiteral("/x.db"), SQLITE_BUSY, QStringLiteral("database is locked"));
    EXPECT_TRUE(locked.contains(QStringLiteral("zablokowana przez inny program"))) << locked.toStdString();
    EXPECT_TRUE(locked.endsWith(QStringLiteral(" — Komunikat SQLite: database is locked")));
    // Without driver text the separator and its label are left out as well, so the message does
    // not end in an empty quotation.
    const QString denied = SqliteOpenErrorText(QDir::tempPath() + QStringLiteral("/x.db"), SQLITE_PERM, QString());
    EXPECT_TRUE(denied.contains(QStringLiteral("brak uprawnień"))) << denied.toStdString();
    EXPECT_FALSE(denied.contains(QStringLiteral("Komunikat SQLite")));
}
