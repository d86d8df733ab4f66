/*
 * Checks how SQL type names follow the kind of a connection and how table lookups are cached per
 * connection. The tests on SQLite use a temporary database and real DDL, while SQL Server and its
 * Compact variant are judged from the connection's settings alone. Where caching matters, a trace
 * hook counts the catalogue queries SQLite runs, so a test can tell an answer from memory from one
 * read from the database. The expected counts depend on the order of calls within a test.
 */
#include "core/db/DbDialect.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

// Counts the statements SQLite prepares on a connection, to see cache hits.
struct TStatementCounter {
    explicit TStatementCounter(TDbConnection& c)
    {
        // The object's own address is the callback context, so the counter must stay at one
        // address and end before the connection closes. Tests declare it after the database, so it
        // is destroyed first.
        sqlite3_trace_v2(c.SQLiteHandle(), SQLITE_TRACE_STMT, &Trace, this);
        Handle = c.SQLiteHandle();
    }
    ~TStatementCounter() { sqlite3_trace_v2(Handle, 0, nullptr, nullptr); }
    static int Trace(unsigned, void* self, void* stmt, void*)
    {
        auto* me = static_cast<TStatementCounter*>(self);
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
        // Only catalogue reads count; other statements on the same connection leave the number
        // alone.
        if (sql.contains(QStringLiteral("sqlite_master")))
            ++me->Lookups;
        return 0;
    }
    sqlite3* Handle;
    int Lookups = 0;
};

TEST(DbDialect, ColumnTypesPerKind)
{
    test::TTempDatabase db;
    TDbConnection& c = db.Connection();
    EXPECT_TRUE(IsSQLiteConnection(c));
    EXPECT_FALSE(IsSqlServerConnection(c));
    EXPECT_EQ(SqlVarcharType(c, 40), QStringLiteral("VARCHAR(40)"));
    EXPECT_EQ(SqlLongTextType(c), QStringLiteral("TEXT"));
    EXPECT_EQ(SqlDateTimeType(c), QStringLiteral("TIMESTAMP"));
    EXPECT_EQ(SqlIntegerType(c), QStringLiteral("INTEGER"));
    EXPECT_EQ(SqlSmallIntType(c), QStringLiteral("SMALLINT"));
    EXPECT_EQ(SqlIdentityPrimaryKey(c, false), QStringLiteral("INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"));
    // On SQLite the second argument changes nothing. On SQL Server, true gives a BIGINT key, as
    // the next test shows.
    EXPECT_EQ(SqlIdentityPrimaryKey(c, true), SqlIdentityPrimaryKey(c, false));
}

TEST(DbDialect, CompactIsTellingBySpecificOption)
{
    // A connection that never opened still carries the kind its settings name.
    TDbConnection c;
    TDbOpenParams p;
    p.Dialect = TDbDialect::SqlServer;
    p.ProviderName = QStringLiteral("SQL Server");
    // The option is recognised with the provider prefix and with spaces around the value; further
    // down the bare form without them works too.
    p.SpecificOptions = {QStringLiteral("SQL Server.Provider= prCompact ")};
    EXPECT_THROW(c.Open(p), EDatabaseError); // no server here; the settings stay
    EXPECT_TRUE(IsSqlCompactConnection(c));
    EXPECT_FALSE(IsSqlServerConnection(c));
    EXPECT_EQ(ConnectionProviderName(c), QStringLiteral("SQL Server Compact"));
    EXPECT_EQ(SqlDateTimeType(c), QStringLiteral("DATETIME"));
    EXPECT_EQ(SqlVarcharType(c, 10), QStringLiteral("NVARCHAR(10)"));
    EXPECT_EQ(SqlLongTextType(c), QStringLiteral("NTEXT"));

    c.SetSpecificOptions({QStringLiteral("Provider=prCompact")});
    EXPECT_TRUE(IsSqlCompactConnection(c));
    // Clearing the options turns the same object back into plain SQL Server without another Open,
    // so the kind follows the current options and is not fixed when connecting.
    c.SetSpecificOptions({});
    EXPECT_TRUE(IsSqlServerConnection(c));
    EXPECT_EQ(SqlDateTimeType(c), QStringLiteral("DATETIME2"));
    EXPECT_EQ(SqlLongTextType(c), QStringLiteral("NVARCHAR(MAX)"));
    EXPECT_EQ(SqlIdentityPrimaryKey(c, true), QStringLiteral("BIGINT IDENTITY(1,1) NOT NULL PRIMARY KEY"));
}

TEST(DbDialect, NormalisedNamesAnswerAlike)
{
    // Schema, brackets, quotes, outer spaces and letter case all drop out, so differently written
    // names meet in one form.
    EXPECT_EQ(NormalizeTableName(QStringLiteral("[dbo].[faktura]")), QStringLiteral("FAKTURA"));
    EXPECT_EQ(NormalizeTableName(QStringLiteral("dbo.faktura")), QStringLiteral("FAKTURA"));
    EXPECT_EQ(NormalizeTableName(QStringLiteral(" \"Faktura\" ")), QStringLiteral("FAKTURA"));
    test::TTempDatabase db;
    TDbConnection& c = db.Connection();
    c.ExecDirect(QStringLiteral("CREATE TABLE faktura (id INTEGER)"));
    c.ExecDirect(QStringLiteral("CREATE VIEW v_faktura AS SELECT id FROM faktura"));
    for (const char* name : {"[dbo].[faktura]", "dbo.faktura", "FAKTURA", "v_faktura"})
        EXPECT_TRUE(TableExists(c, QString::fromUtf8(name))) << name;
    EXPECT_FALSE(TableExists(c, QStringLiteral("brak")));
    try {
        // The cast picks the pointer overload. A null connection raises an argument error with its
        // own message instead of answering false.
        TableExists(static_cast<TDbConnection*>(nullptr), QStringLiteral("faktura"));
        FAIL();
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Sprawdzenie tabeli wymaga połączenia z bazą danych."));
    }
}

TEST(DbDialect, CacheRemembersExistingTablesOnly)
{
    test::TTempDatabase db;
    TDbConnection& c = db.Connection();
    c.ExecDirect(QStringLiteral("CREATE TABLE a (id INTEGER)"));
    c.ExecDirect(QStringLiteral("CREATE TABLE b (id INTEGER)"));
    TStatementCounter counter(c);
    EXPECT_TRUE(TableExists(c, QStringLiteral("a"))); // reads the full list
    EXPECT_EQ(counter.Lookups, 1);
    EXPECT_TRUE(TableExists(c, QStringLiteral("b"))); // from the cache
    EXPECT_EQ(counter.Lookups, 1);
    // The list read for "a" does not settle a missing name: two questions about "c" add two
    // lookups, 1 + 2 = 3.
    EXPECT_FALSE(TableExists(c, QStringLiteral("c")));
    EXPECT_FALSE(TableExists(c, QStringLiteral("c"))); // a missing table is asked each time
    EXPECT_EQ(counter.Lookups, 3);

    // A table made by another program is found on the next call.
    auto other = db.OpenAnother();
    // The first connection gets no notice of this table. It is still found because the earlier
    // "no" was not remembered.
    other->ExecDirect(QStringLiteral("CREATE TABLE c (id INTEGER)"));
    EXPECT_TRUE(TableExists(c, QStringLiteral("c")));

    // DDL of the program empties the cache: a dropped table is not kept as present.
    c.ExecDirect(QStringLiteral("DROP TABLE a"));
    EXPECT_FALSE(TableExists(c, QStringLiteral("a")));

    // Inside a schema change every call asks the database.
    BeginSchemaChange(c);
    // The steps above added lookups of their own, so the check compares against a fresh starting
    // value. Two calls for "b" must then add exactly two.
    const int before = counter.Lookups;
    EXPECT_TRUE(TableExists(c, QStringLiteral("b")));
    EXPECT_TRUE(TableExists(c, QStringLiteral("b")));
    EXPECT_EQ(counter.Lookups, before + 2);
    EndSchemaChange(c);
}

TEST(DbDialect, ReopenedConnectionForgetsItsCache)
{
    test::TTempDatabase db;
    TDbConnection& c = db.Connection();
    c.ExecDirect(QStringLiteral("CREATE TABLE a (id INTEGER)"));
    // Module confirmations are kept with the connection as well, so closing must drop them
    // together with the table list.
    ConfirmModules(c, {QStringLiteral("m|1|X")});
    EXPECT_TRUE(IsModuleConfirmed(c, QStringLiteral("m|1|X")));
    EXPECT_TRUE(TableExists(c, QStringLiteral("a")));
    c.Close();
    c.OpenSQLite(db.FilePath(), false);
    EXPECT_FALSE(IsModuleConfirmed(c, QStringLiteral("m|1|X")));
    // Attached only now, because a trace belongs to one SQLite handle and reopening creates a new
    // one.
    TStatementCounter counter(c);
    EXPECT_TRUE(TableExists(c, QStringLiteral("a")));
    EXPECT_EQ(counter.Lookups, 1);
}

} // namespace
