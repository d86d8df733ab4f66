/*
 * Checks how values become query parameters and how named settings are kept in a table. The setter
 * tests run one setter on a fresh query and look at the type, null flag and value it left, without
 * opening the query. The day test does open it, and compares the texts that come back for three
 * ways of binding the same day. The settings tests share a fixture that builds the table by a
 * migration in a temporary database, then work through one settings object and, where needed,
 * plain SQL on the same connection.
 */
#include "core/db/DbParams.h"
#include "base/Money.h"
#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"
#include "core/db/RowMap.h"
#include "platform/db/DbQuery.h"
#include "support/ScopedEnv.h"
#include "support/TestSupport.h"

#include <QThread>
#include <cmath>
#include <gtest/gtest.h>
#include <time.h>

using namespace vendaro;

namespace {

// What one setter left on the parameter :p of "SELECT :p".
struct TBound {
    TFieldType Type;
    bool Null;
    QVariant Value;
};

// Runs one setter on a fresh one-parameter query. The result is returned by value, because the
// query and its database end with this call.
template <typename TSet>
TBound Bind(TSet set)
{
    test::TTempDatabase db;
    TDbQuery q(db.Connection(), QStringLiteral("SELECT :p"));
    set(q);
    const TDbParam& p = q.Param(0);
    return {p.DataType(), p.IsNull(), p.Value()};
}

TEST(DbParams, SettersFollowTheirNullRules)
{
    // A null text becomes NULL, but the parameter still gets its text type.
    auto b = Bind([](TDbQuery& q) { SetParamText(q, u"p", QString()); });
    EXPECT_TRUE(b.Null);
    EXPECT_EQ(b.Type, ftWideString);
    // The plain setter keeps a lone blank; only the NullIfBlank form below turns it into NULL.
    b = Bind([](TDbQuery& q) { SetParamText(q, u"p", QStringLiteral(" ")); });
    EXPECT_EQ(b.Value.toString(), QStringLiteral(" "));
    b = Bind([](TDbQuery& q) { SetParamTextNullIfBlank(q, u"p", QStringLiteral(" ")); });
    EXPECT_TRUE(b.Null);
    // The blank test does not trim what is stored: " a " keeps both blanks. The last argument
    // selects the memo type.
    b = Bind([](TDbQuery& q) { SetParamTextNullIfBlank(q, u"p", QStringLiteral(" a "), true); });
    EXPECT_EQ(b.Value.toString(), QStringLiteral(" a "));
    EXPECT_EQ(b.Type, ftWideMemo);
    // Trimming comes before cutting. Cut to 3 first, the text would be two blanks and "a", and
    // give "a" instead of "abc".
    b = Bind([](TDbQuery& q) { SetParamTextTrimmed(q, u"p", QStringLiteral("  abcdef \t"), 3); });
    EXPECT_EQ(b.Value.toString(), QStringLiteral("abc"));
    // A length of 0 means no limit, not an empty text.
    b = Bind([](TDbQuery& q) { SetParamTextTrimmed(q, u"p", QStringLiteral("  abcdef \n"), 0); });
    EXPECT_EQ(b.Value.toString(), QStringLiteral("abcdef"));
    b = Bind([](TDbQuery& q) { SetParamTextNotNull(q, u"p", QString()); });
    EXPECT_FALSE(b.Null);
    EXPECT_EQ(b.Value.toString(), QString());
    // An id of 0 stands for no reference and binds NULL, while a plain integer 0 stays a value
    // when its last argument is false.
    b = Bind([](TDbQuery& q) { SetParamId(q, u"p", 0); });
    EXPECT_TRUE(b.Null);
    EXPECT_EQ(b.Type, ftInteger);
    b = Bind([](TDbQuery& q) { SetParamInteger(q, u"p", 0, false); });
    EXPECT_FALSE(b.Null);
    EXPECT_EQ(b.Value.toInt(), 0);
    b = Bind([](TDbQuery& q) { SetParamBoolean(q, u"p", false); });
    EXPECT_FALSE(b.Null);
    EXPECT_EQ(b.Value.toInt(), 0);
    // The last argument turns zero into NULL. NaN does not equal zero, so it is not caught by that
    // rule.
    b = Bind([](TDbQuery& q) { SetParamFloat(q, u"p", std::nan(""), true); });
    EXPECT_FALSE(b.Null);
    b = Bind([](TDbQuery& q) { SetParamFloat(q, u"p", 0.0, true); });
    EXPECT_TRUE(b.Null);
    b = Bind([](TDbQuery& q) { SetParamCurrency(q, u"p", Money(), true); });
    EXPECT_TRUE(b.Null);
    EXPECT_EQ(b.Type, ftBCD);
    b = Bind([](TDbQuery& q) { SetParamCurrencyAsFloat(q, u"p", Money::Parse(u"12.3456")); });
    EXPECT_EQ(b.Type, ftFloat);
    EXPECT_DOUBLE_EQ(b.Value.toDouble(), 12.3456);
    b = Bind([](TDbQuery& q) { SetParamDate(q, u"p", QDateTime()); });
    EXPECT_TRUE(b.Null);
    // The zero moment stands for none in any zone; the day beside it does not.
    for (const QDateTime& zero : {ZeroDateTime(), ZeroDateTime().toUTC(), ZeroDateTime().toOffsetFromUtc(-43200)}) {
        b = Bind([&zero](TDbQuery& q) { SetParamDate(q, u"p", zero); });
        EXPECT_TRUE(b.Null) << zero.toString(Qt::ISODate).toStdString();
    }
    b = Bind([](TDbQuery& q) { SetParamDate(q, u"p", QDate(1899, 12, 30)); });
    EXPECT_TRUE(b.Null);
    // One day after the zero moment is already a real value.
    b = Bind([](TDbQuery& q) { SetParamDate(q, u"p", ZeroDateTime().addDays(1)); });
    EXPECT_FALSE(b.Null);
    b = Bind([](TDbQuery& q) { SetParamDate(q, u"p", QDate(2026, 3, 2)); });
    EXPECT_EQ(b.Value.toDateTime(), QDateTime(QDate(2026, 3, 2), QTime(0, 0)));
    EXPECT_EQ(b.Type, ftDateTime);
    // The NotNull form writes the zero moment where SetParamDate would bind NULL for an invalid
    // date.
    b = Bind([](TDbQuery& q) { SetParamDateNotNull(q, u"p", QDateTime()); });
    EXPECT_EQ(b.Value.toDateTime(), ZeroDateTime());
    // An invalid QVariant has no type to pass on, so the parameter is NULL of unknown type;
    // SetParamNull below names its type itself.
    b = Bind([](TDbQuery& q) { SetParamVariant(q, u"p", QVariant()); });
    EXPECT_TRUE(b.Null);
    EXPECT_EQ(b.Type, ftUnknown);
    b = Bind([](TDbQuery& q) { SetParamNull(q, u"p", ftLargeint); });
    EXPECT_TRUE(b.Null);
    EXPECT_EQ(b.Type, ftLargeint);
}

// A day binds as the text of its local midnight as Qt makes it, NULL where the
// clock skips midnight, in zones that move their clocks at midnight too.
TEST(DbParams, ADayBindsAsQtsLocalMidnight)
{
    for (const char* zone : {"Europe/Warsaw", "America/Sao_Paulo", "America/Santiago"}) {
        test::TScopedEnv tz("TZ", QByteArray(zone));
        // Changing TZ alone is not enough: tzset makes the C library read it again before local
        // midnights are computed.
        tzset();
        test::TTempDatabase db;
        // The same day goes in by SetParamDate, as a plain QDateTime and by the row map's
        // BindDayValue. The second is the reference for the other two.
        TDbQuery q(db.Connection(), QStringLiteral("SELECT :dzien, :chwila, :przez_mape"));
        // Counts the days without a midnight, to prove below that the chosen zones really reach
        // the NULL case.
        int nulls = 0;
        for (QDate d(2018, 1, 1); d < QDate(2020, 1, 1); d = d.addDays(1)) {
            SetParamDate(q, u"dzien", d);
            q.ParamByName(u"chwila").SetAsDateTime(QDateTime(d, QTime(0, 0)));
            BindDayValue(q.ParamByName(u"przez_mape"), d);
            q.Open();
            const QString what = QString::fromLatin1(zone) + u' ' + d.toString(Qt::ISODate);
            // The null flags are compared on their own, since equal texts need not tell a NULL
            // from an empty text.
            EXPECT_EQ(q.Field(0).IsNull(), q.Field(1).IsNull()) << qPrintable(what);
            EXPECT_EQ(q.Field(0).AsString(), q.Field(1).AsString()) << qPrintable(what);
            EXPECT_EQ(q.Field(2).AsString(), q.Field(1).AsString()) << qPrintable(what);
            nulls += q.Field(1).IsNull() ? 1 : 0;
            // Closed so that the next day can be bound and the same query opened again.
            q.Close();
        }
        // Warsaw moves its clocks at night, the other two at midnight.
        if (QByteArray(zone) == "Europe/Warsaw")
            EXPECT_EQ(nulls, 0);
        else
            EXPECT_GT(nulls, 0) << zone;
    }
    // The last pass's TZ setting has ended with the loop body, so the zone has to be read once
    // more for later tests.
    tzset();
}

TEST(DbParams, UnknownNameLeavesTheQueryUnchanged)
{
    test::TTempDatabase db;
    TDbQuery q(db.Connection(), QStringLiteral("SELECT :p"));
    // A name the query does not have is passed over without an exception. That :p is still listed
    // as unset shows that no value landed on it by mistake.
    SetParamText(q, u"brak", QStringLiteral("x"));
    SetParamId(q, u"brak", 5);
    SetParamNull(q, u"brak", ftInteger);
    EXPECT_EQ(q.UnsetParamNames(), QStringList{QStringLiteral("p")});
}

// Each test gets its own database. Db is declared before P because P takes the address of its
// connection; P is built before SetUp creates the table.
class ProgramParametersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TDbMigrator migrator;
        migrator.AddProc(QStringLiteral("ParametryProgramu"), 1, QStringLiteral("Tabela parametrów programu"),
                         [](TDbConnection& c) {
                             c.ExecDirect(QStringLiteral("CREATE TABLE parametr_programu (nazwa VARCHAR(100) NOT NULL, "
                                                         "wartosc VARCHAR(4000), data_modyfikacji TIMESTAMP, "
                                                         "CONSTRAINT pk_parametr_programu PRIMARY KEY (nazwa))"));
                         });
        QString error;
        // A fatal failure here keeps the test body from running without its table.
        ASSERT_TRUE(migrator.Migrate(Db.Connection(), error)) << error.toStdString();
    }
    test::TTempDatabase Db;
    TProgramParameters P{&Db.Connection()};
};

TEST_F(ProgramParametersTest, ReadsAndWritesTextsNumbersAndFlags)
{
    EXPECT_FALSE(P.Exists(QStringLiteral("a")));
    // The default is for a missing row only: once an empty text is stored, that empty text is
    // returned instead of "dom".
    EXPECT_EQ(P.GetString(QStringLiteral("a"), QStringLiteral("dom")), QStringLiteral("dom"));
    P.SetString(QStringLiteral("a"), QString());
    EXPECT_TRUE(P.Exists(QStringLiteral("a")));
    EXPECT_EQ(P.GetString(QStringLiteral("a"), QStringLiteral("dom")), QString());
    P.SetInteger(QStringLiteral("n"), -17);
    EXPECT_EQ(P.GetInteger(QStringLiteral("n"), 5), -17);
    // A text that is not wholly a number gives the default, 5, not the leading 12.
    P.SetString(QStringLiteral("n"), QStringLiteral("12a"));
    EXPECT_EQ(P.GetInteger(QStringLiteral("n"), 5), 5);
    // Blanks around the 1 do no harm, but the word "true" below is not read as true.
    P.SetString(QStringLiteral("b"), QStringLiteral(" 1 "));
    EXPECT_TRUE(P.GetBoolean(QStringLiteral("b"), false));
    P.SetString(QStringLiteral("b"), QStringLiteral("true"));
    EXPECT_FALSE(P.GetBoolean(QStringLiteral("b"), false));
    // The default is now true, so a false result can only come from the stored value.
    P.SetBoolean(QStringLiteral("b"), false);
    EXPECT_FALSE(P.GetBoolean(QStringLiteral("b"), true));
    P.Delete(QStringLiteral("b"));
    // Deleting a name that is already gone is no error.
    P.Delete(QStringLiteral("b"));
    EXPECT_FALSE(P.Exists(QStringLiteral("b")));

    // A NULL value reads as an empty text, not as the default.
    Db.Connection().ExecDirect(QStringLiteral("INSERT INTO parametr_programu (nazwa) VALUES ('pusty')"));
    EXPECT_EQ(P.GetString(QStringLiteral("pusty"), QStringLiteral("dom")), QString());
}

TEST_F(ProgramParametersTest, LimitsAndMessages)
{
    const QString name100(100, u'x');
    // Both limits are inclusive: 100 characters of name and 4000 of value still pass, one more of
    // either fails below.
    EXPECT_NO_THROW(P.SetString(name100, QString(4000, u'v')));
    try {
        P.SetString(name100, QString(4001, u'v'));
        FAIL();
    } catch (const EProgramParameterError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Parametr %1: wartość dłuższa niż 4000 znaków.").arg(name100));
    }
    try {
        // The trailing blank counts: the name is 101 characters long and is refused, not trimmed
        // to fit.
        P.SetString(name100 + u' ', QStringLiteral("v"));
        FAIL();
    } catch (const EProgramParameterError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Parametry programu: nazwa parametru dłuższa niż 100 znaków."));
    }
    try {
        // A name of blanks only counts as no name, on reading too.
        P.GetString(QStringLiteral("  "));
        FAIL();
    } catch (const EProgramParameterError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Parametry programu: podaj nazwę parametru."));
    }
    try {
        // A missing connection is refused in the constructor, before any setting is read.
        TProgramParameters none(nullptr);
        FAIL();
    } catch (const EProgramParameterError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Parametry programu: brak połączenia z bazą danych."));
    }
}

TEST_F(ProgramParametersTest, UpdateKeepsOneRowAndStampsTheTime)
{
    P.SetString(QStringLiteral("a"), QStringLiteral("1"));
    // The second write must change the existing row, as the primary key on nazwa allows no second
    // one.
    P.SetString(QStringLiteral("a"), QStringLiteral("2"));
    TDbQuery q(Db.Connection(), QStringLiteral("SELECT COUNT(*), MAX(wartosc), MAX(data_modyfikacji) FROM parametr_programu"));
    q.Open();
    EXPECT_EQ(q.Field(0).AsInteger(), 1);
    EXPECT_EQ(q.Field(1).AsString(), QStringLiteral("2"));
    EXPECT_TRUE(q.Field(2).AsDateTime().isValid());
}

TEST_F(ProgramParametersTest, NamesMatchThePrefixExactly)
{
    // The names are near misses for a LIKE search: as wildcards, _ would let in kopiaXkatalog and
    // % every name starting with kopia, and SQLite's LIKE ignores case, which would let in
    // KOPIA_x.
    for (const char* n : {"kopia_katalog", "kopia_zip", "KOPIA_x", "kopiaXkatalog", "kopia%", "inny"})
        P.SetString(QString::fromUtf8(n), QStringLiteral("v"));
    EXPECT_EQ(P.Names(QStringLiteral("kopia_")), (QStringList{QStringLiteral("kopia_katalog"), QStringLiteral("kopia_zip")}));
    EXPECT_EQ(P.Names(QStringLiteral("kopia%")), QStringList{QStringLiteral("kopia%")});
    // An empty prefix matches all six names.
    EXPECT_EQ(P.Names(QString()).size(), 6);
}

} // namespace
