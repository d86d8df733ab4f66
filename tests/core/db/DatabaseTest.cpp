/*
 * Checks the static helpers of TdmDatabase with plain parameter structs, then shows the same rules
 * at work on real SQLite files in temporary folders. The Params helper builds the settings that go
 * into option building, Connect and NewConnection. Connect reports a failure through its result
 * and LastError, while NewConnection throws, so both paths are tested separately. The tests share
 * no state, and those that need a database make their own. Messages are compared as exact Polish
 * text, so rewording one in the program means changing it here too.
 */
#include "core/db/Database.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vendaro;

namespace {

// Database, Server and the login stay at their defaults, so a test that needs a real file must set
// Database itself.
TDbConnectionParams Params(const QString& provider, const QString& options = {}, bool windows = false)
{
    TDbConnectionParams p;
    p.Provider = provider;
    p.SpecificOptions = options;
    p.WindowsAuthentication = windows;
    return p;
}

TEST(Database, BuildsSpecificOptions)
{
    // Inside this struct the member Params hides the helper function of that name; the
    // initialisers below stand outside it and still call the function.
    struct Case {
        TDbConnectionParams Params;
        QString Expected;
    };
    // Options given by the caller come first, and a default is added only if its name is absent
    // both with and without the prefix. So LockingMode=lmExclusive keeps
    // SQLite.LockingMode=lmNormal out, and only SQLite.UseUnicode=True is appended. For SQL Server
    // Compact, ForceCreateDatabase is dropped in either spelling.
    const Case cases[] = {
        {Params(QStringLiteral("SQLite")), QStringLiteral("SQLite.UseUnicode=True\r\nSQLite.LockingMode=lmNormal\r\n")},
        {Params(QStringLiteral("SQLite"), QStringLiteral("LockingMode=lmExclusive")),
         QStringLiteral("LockingMode=lmExclusive\r\nSQLite.UseUnicode=True\r\n")},
        {Params(QStringLiteral("SQLite"), QStringLiteral("UseUnicode=False\r\nSQLite.LockingMode=lmNormal")),
         QStringLiteral("UseUnicode=False\r\nSQLite.LockingMode=lmNormal\r\n")},
        {Params(QStringLiteral("SQL Server"), {}, true), QStringLiteral("SQL Server.Authentication=auWindows\r\n")},
        {Params(QStringLiteral("SQL Server")), QString()},
        {Params(QStringLiteral("SQL Server Compact"), QStringLiteral("SQL Server.ForceCreateDatabase=True")),
         QStringLiteral("SQL Server.Provider=prCompact\r\n")},
        {Params(QStringLiteral("SQL Server Compact"), QStringLiteral("ForceCreateDatabase=True\r\nProvider=prCompact")),
         QStringLiteral("Provider=prCompact\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Params.Provider.toStdString() + " / " + c.Params.SpecificOptions.toStdString());
        EXPECT_EQ(TdmDatabase::BuildSpecificOptions(c.Params), c.Expected);
    }
}

TEST(Database, KindsOfThisPlatform)
{
    // The comparison includes the order of the names. SQL Server Compact is in this list although
    // IsProviderAvailable denies it here: being known and being usable are separate answers.
    EXPECT_EQ(TdmDatabase::GetProgramProviderNames(),
              (QStringList{QStringLiteral("SQL Server Compact"), QStringLiteral("SQL Server"), QStringLiteral("SQLite")}));
    EXPECT_TRUE(TdmDatabase::IsProviderAvailable(QStringLiteral("sqlite")));
    EXPECT_FALSE(TdmDatabase::IsProviderAvailable(QStringLiteral("SQL Server Compact")));
    EXPECT_FALSE(TdmDatabase::IsSqlCompactAvailable());
    EXPECT_TRUE(TdmDatabase::IsFileProvider(QStringLiteral("SQL Server Compact")));
    EXPECT_FALSE(TdmDatabase::SupportsWindowsAuthentication(QStringLiteral("SQL Server Compact")));
    // Compact runs under the SQL Server provider, which is why its option above is written SQL
    // Server.Provider and not with its own name.
    EXPECT_EQ(TdmDatabase::UniProviderName(QStringLiteral("SQL Server Compact")), QStringLiteral("SQL Server"));
    EXPECT_TRUE(TdmDatabase::GetAllProviderNames().contains(QStringLiteral("SQL Server Compact")));
}

TEST(Database, ListsRefusedWithTheirMessages)
{
    // The list starts with an old entry to show that a refused call empties it and leaves no stale
    // names.
    QStringList list{QStringLiteral("stare")};
    QString error;
    EXPECT_FALSE(TdmDatabase::GetServerList(QStringLiteral("SQLite"), list, error));
    EXPECT_EQ(error, QStringLiteral("Typ bazy \"SQLite\" nie obsługuje wyszukiwania serwerów."));
    EXPECT_TRUE(list.isEmpty());
    TDbConnectionParams p = Params(QStringLiteral("SQL Server"));
    // The message about the missing server is expected only where the SQL Server driver is
    // present, so the result does not depend on what the machine has installed.
    if (TdmDatabase::IsProviderAvailable(p.Provider)) {
        EXPECT_FALSE(TdmDatabase::GetDatabaseList(p, list, error));
        EXPECT_EQ(error, QStringLiteral("Podaj serwer, aby pobrać listę baz danych."));
    }
    // The error string is reused, so this also shows that a new message replaces the earlier one.
    EXPECT_FALSE(TdmDatabase::GetDatabaseList(Params(QStringLiteral("SQLite")), list, error));
    EXPECT_EQ(error, QStringLiteral("Dla typu bazy \"SQLite\" nie można pobrać listy baz danych."));
}

TEST(Database, ConnectFailuresGoToLastError)
{
    TdmDatabase db;
    EXPECT_FALSE(db.Connect(Params(QStringLiteral("Nieznany"))));
    EXPECT_EQ(db.LastError(), QStringLiteral("Provider \"Nieznany\" nie jest dostępny. Sprawdź instalację sterowników "
                                             "bazy danych (Qt SQL, ODBC)."));
    // The second failure on the same object must replace the text of the first in LastError.
    EXPECT_FALSE(db.Connect(Params(QStringLiteral("SQL Server Compact"))));
    EXPECT_TRUE(db.LastError().startsWith(QStringLiteral("Provider \"SQL Server Compact\" nie jest dostępny.")));
    EXPECT_THROW(TdmDatabase::NewConnection(Params(QStringLiteral("SQL Server Compact"))), EDatabaseError);
    // EXPECT_THROW checks only the type, so the call is repeated here to read the message.
    try {
        TdmDatabase::NewConnection(Params(QStringLiteral("SQL Server Compact")));
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Osobne połączenie w tle nie obsługuje bazy SQL Server Compact."));
    }
}

TEST(Database, ConnectReconnectAndHelpers)
{
    test::TTempDir dir;
    TdmDatabase db;
    // The file does not exist yet, and without this option Connect would refuse it.
    TDbConnectionParams p = Params(QStringLiteral("SQLite"), QStringLiteral("SQLite.ForceCreateDatabase=True"));
    p.Database = dir.File(QStringLiteral("a.db"));
    ASSERT_TRUE(db.Connect(p)) << db.LastError().toStdString();
    EXPECT_TRUE(db.LastError().isEmpty());
    db.ExecSQL(QStringLiteral("CREATE TABLE t (a INTEGER, b TEXT)"));
    // This transaction is left open on purpose, so that the second Connect finds it.
    db.StartTransaction();
    EXPECT_EQ(db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (:a, :b)"), {QStringLiteral("a"), QStringLiteral("b")},
                         {QVariant(short(5)), QVariant(QStringLiteral("x"))}),
              1);
    // Connecting again rolls the open transaction back.
    ASSERT_TRUE(db.Connect(p));
    EXPECT_FALSE(db.InTransaction());
    // The table was created before StartTransaction and survives; only the inserted row is gone.
    EXPECT_EQ(db.GetValue(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 0);
    // A query without rows gives an invalid QVariant, unlike COUNT(*), which returns one row
    // holding 0.
    EXPECT_FALSE(db.GetValue(QStringLiteral("SELECT a FROM t")).isValid());
    db.Commit(); // nothing open: nothing happens
    db.Rollback();
    // Two names with one value must throw, and the count below shows that no half-filled row was
    // written.
    EXPECT_THROW(db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (:a, :b)"), {QStringLiteral("a"), QStringLiteral("b")},
                            {QVariant(1)}),
                 Exception);
    EXPECT_EQ(db.GetValue(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 0);
    // A name the statement lacks is skipped without a word.
    EXPECT_EQ(db.GetValue(QStringLiteral("SELECT :a"), {QStringLiteral("a"), QStringLiteral("brak")},
                          {QVariant(7u), QVariant(1)})
                  .toLongLong(),
              7);

    // The second connection opens the same file while db still holds its own.
    auto worker = TdmDatabase::NewConnection(p);
    EXPECT_TRUE(worker->IsOpen());
}

TEST(Database, MissingSqliteFileIsReportedUnlessCreationIsAsked)
{
    struct Case {
        const char* Options;
        bool Creates;
    };
    // The value is read without regard to case or surrounding blanks, so " true " counts as True.
    // With both spellings present the prefixed one wins in either order, as the last two rows
    // show.
    const Case cases[] = {
        {"", false},
        {"SQLite.ForceCreateDatabase=False", false},
        {"ForceCreateDatabase=False", false},
        {"SQLite.ForceCreateDatabase= true ", true},
        {"ForceCreateDatabase=True", true},
        // The kind's own option comes first.
        {"SQLite.ForceCreateDatabase=False\r\nForceCreateDatabase=True", false},
        {"ForceCreateDatabase=False\r\nSQLite.ForceCreateDatabase=True", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Options);
        test::TTempDir dir;
        // The provider is written in lower case while the options say SQLite, so the prefix must
        // match regardless of case.
        TDbConnectionParams p = Params(QStringLiteral("sqlite"), QString::fromUtf8(c.Options));
        p.Database = dir.File(QStringLiteral("przeniesiona.db"));
        const QString missing = QStringLiteral("Nie znaleziono pliku bazy danych ") + p.Database + u'.';
        // Checked before connecting, so a misread option can be told apart from one that is read
        // correctly but not obeyed.
        EXPECT_EQ(TdmDatabase::OpenParamsOf(p).CreateIfMissing, c.Creates);

        TdmDatabase db;
        EXPECT_EQ(db.Connect(p), c.Creates);
        EXPECT_EQ(db.LastError(), c.Creates ? QString() : missing);
        db.Disconnect();
        EXPECT_EQ(QFileInfo::exists(p.Database), c.Creates);
        // Without this removal NewConnection would find the file that Connect made, and the test
        // would say nothing about creating it.
        QFile::remove(p.Database);

        if (c.Creates) {
            EXPECT_TRUE(TdmDatabase::NewConnection(p)->IsOpen());
        } else {
            try {
                TdmDatabase::NewConnection(p);
                // Without this line a call that does not throw would pass unnoticed.
                ADD_FAILURE() << "a missing file was opened";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message(), missing);
            }
        }
        // SQLite can create a file merely by opening it, so a refused open must be shown to leave
        // nothing behind.
        EXPECT_EQ(QFileInfo::exists(p.Database), c.Creates);
    }
}

TEST(Database, IgnoringAccentsIgnoresEveryNonSpacingMark)
{
    struct Case {
        const char16_t* A;
        const char16_t* B;
    };
    // The last pair writes the accent as a separate combining mark, U+0301. Ł has no decomposition
    // in Unicode, so stripping marks alone would not make Łódź equal to LODZ; that letter needs
    // its own mapping.
    const Case same[] = {{u"Müller", u"Muller"},   {u"Café", u"Cafe"},           {u"Łódź", u"LODZ"},
                         {u"Crème brûlée", u"creme brulee"}, {u"naïve", u"naive"}, {u"Šťastný", u"stastny"},
                         {u"Zażółć", u"zazolc"},   {u"Cafe\u0301", u"cafe"}};
    for (const Case& c : same) {
        SCOPED_TRACE(QString::fromUtf16(c.A).toStdString() + " / " + QString::fromUtf16(c.B).toStdString());
        // The third argument ignores case, the fourth ignores accents.
        EXPECT_EQ(TdmDatabase::ComparePolish(c.A, c.B, true, true), 0);
        EXPECT_NE(TdmDatabase::ComparePolish(c.A, c.B, true, false), 0) << "accents count when not ignored";
    }
    // ü equals u but is not expanded to ue. When all shared letters are equal, the shorter text
    // comes first.
    EXPECT_NE(TdmDatabase::ComparePolish(u"Müller", u"Mueller", true, true), 0);
    EXPECT_LT(TdmDatabase::ComparePolish(u"Cafe", u"Cafés", true, true), 0);

    // The same through the collation on a real database file.
    test::TTempDatabase db;
    TDbConnection& c = db.Connection();
    c.ExecDirect(QStringLiteral("CREATE TABLE k (nazwa TEXT)"));
    for (const char* n : {"Müller GmbH", "Muller GmbH", "MULLER GMBH", "Mueller GmbH", "Café Łódź", "Cafe Lodz"}) {
        TDbQuery insert(c, QStringLiteral("INSERT INTO k VALUES (:n)"));
        insert.ParamByName(u"n").SetAsString(QString::fromUtf8(n));
        insert.ExecSQL();
    }
    // A collation name cannot be bound as a parameter, so it is put into the SQL text, while the
    // searched value is bound.
    auto count = [&](const char* name, const char* collation) {
        TDbQuery q(c, QStringLiteral("SELECT COUNT(*) FROM k WHERE nazwa = :n COLLATE %1").arg(QString::fromUtf8(collation)));
        q.ParamByName(u"n").SetAsString(QString::fromUtf8(name));
        q.Open();
        return q.Field(0).AsInteger();
    };
    // Müller, Muller and MULLER match; Mueller has an extra letter. With POLISH_CI below the
    // accent counts again, which leaves two.
    EXPECT_EQ(count("muller gmbh", "POLISH_CI_AI"), 3);
    EXPECT_EQ(count("cafe lodz", "POLISH_CI_AI"), 2);
    EXPECT_EQ(count("muller gmbh", "POLISH_CI"), 2);
    EXPECT_EQ(count("Müller GmbH", "POLISH"), 1);
}

TEST(Database, NormalisesSmallIntegerVariants)
{
    EXPECT_EQ(TdmDatabase::NormalizeParamValue(QVariant(short(-3))).metaType().id(), QMetaType::Int);
    EXPECT_EQ(TdmDatabase::NormalizeParamValue(QVariant(uchar(200))).toInt(), 200);
    // 4000000000 is above the int limit of 2147483647, so it has to widen to 64 bits to keep its
    // value.
    EXPECT_EQ(TdmDatabase::NormalizeParamValue(QVariant(4000000000u)).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(TdmDatabase::NormalizeParamValue(QVariant(QStringLiteral("x"))).toString(), QStringLiteral("x"));
}

TEST(Database, PolishTextAndCollations)
{
    EXPECT_EQ(TdmDatabase::RemovePolishAccents(QStringLiteral("Zażółć gęślą jaźń")), QStringLiteral("Zazolc gesla jazn"));
    EXPECT_EQ(TdmDatabase::ComparePolish(u"Łódź", u"lodz", true, true), 0);
    EXPECT_NE(TdmDatabase::ComparePolish(u"Łódź", u"lodz", false, false), 0);
    EXPECT_EQ(TdmDatabase::ComparePolish(u"Łódź", u"łódź", true, false), 0);
    // If ł were read as l, łódka would come first, because k precedes y in the fourth place.
    EXPECT_LT(TdmDatabase::ComparePolish(u"lody", u"łódka", false, false), 0); // ł comes after l
    EXPECT_LT(TdmDatabase::ComparePolish(u"zebra", u"źrebię", false, false), 0);

    // The POLISH collations and PL_ functions are not part of SQLite, which rejects a statement
    // naming one that is not registered on the connection.
    TdmDatabase::InstallSQLiteHooks();
    test::TTempDatabase db;
    TDbConnection& c = db.Connection();
    c.ExecDirect(QStringLiteral("CREATE TABLE m (nazwa TEXT)"));
    for (const char* n : {"Łódź", "lodz", "Lodz", "łódka", "Zamość", "Żary", "Ćmielów", "Cieszyn"})
        c.ExecDirect(QStringLiteral("INSERT INTO m VALUES ('%1')").arg(QString::fromUtf8(n)));
    auto ordered = [&](const QString& collation) {
        QStringList names;
        TDbQuery q(c, QStringLiteral("SELECT nazwa FROM m ORDER BY nazwa COLLATE ") + collation);
        for (q.Open(); !q.Eof(); q.Next())
            names << q.Field(0).AsString();
        return names;
    };
    const QStringList polish = ordered(QStringLiteral("POLISH"));
    // Plain byte order would put the capitals first, and reading ł as l would put łódka before
    // lodz.
    EXPECT_EQ(polish, (QStringList{"Cieszyn", "Ćmielów", "lodz", "Lodz", "łódka", "Łódź", "Zamość", "Żary"}));
    // The same order on every call.
    EXPECT_EQ(ordered(QStringLiteral("POLISH")), polish);

    // The explicit COLLATE on the right operand governs the whole comparison in SQLite.
    TDbQuery q(c, QStringLiteral("SELECT COUNT(*) FROM m WHERE nazwa = 'lodz' COLLATE POLISH_CI_AI"));
    q.Open();
    EXPECT_EQ(q.Field(0).AsInteger(), 3); // Łódź, lodz, Lodz
    // Łódź is not counted, because this collation ignores case but not accents.
    TDbQuery ci(c, QStringLiteral("SELECT COUNT(*) FROM m WHERE nazwa = 'LODZ' COLLATE POLISH_CI"));
    ci.Open();
    EXPECT_EQ(ci.Field(0).AsInteger(), 2);

    // SQLite's built-in upper and lower change only ASCII letters by default. NULL must stay NULL
    // and not become an empty text.
    TDbQuery f(c, QStringLiteral("SELECT PL_UPPER('zażółć'), PL_LOWER('ŻÓŁW'), PL_UNACCENT('Gęś'), PL_UPPER(NULL)"));
    f.Open();
    EXPECT_EQ(f.Field(0).AsString(), QStringLiteral("ZAŻÓŁĆ"));
    EXPECT_EQ(f.Field(1).AsString(), QStringLiteral("żółw"));
    EXPECT_EQ(f.Field(2).AsString(), QStringLiteral("Ges"));
    EXPECT_TRUE(f.Field(3).IsNull());
}

} // namespace
