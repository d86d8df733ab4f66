/*
 * Tests a mapping between C++ records and table rows: one list of columns yields the SQL texts,
 * binds a record's members to parameters and reads them back from a result. Most tests insert
 * through the mapping into a temporary SQLite table, then either load the row back or ask SQLite
 * for the raw stored type and text, which shows errors that a round trip would hide. Others write
 * rows by plain SQL, to test reading on its own, or compare statement texts without a database.
 * The last part maps a nested record with a custom code and a column left to the caller.
 */
#include "core/db/RowMap.h"

#include "base/Money.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace vendaro;

namespace {

// The gap before 7 shows that the number of a state is stored, not its position in the list.
enum class TState { Draft = 0, Issued = 1, Cancelled = 7 };

// Has a member for each kind of column tried here. The zero defaults matter: tests fill in only
// what they need and rely on the rest being zero, empty or invalid.
struct TRow {
    int Id = 0;
    int OwnerId = 0;
    QString Name;
    QString Note;
    QString Code;
    int Count = 0;
    qint64 Big = 0;
    bool Flag = false;
    TState State = TState::Draft;
    double Quantity = 0;
    Money Net;
    Money Price;
    Money Whole;
    QDate Day;
    QDateTime Stamp;
    QByteArray Data;
};

// Built once on first use and then shared by the tests, hence const. The order of the calls is the
// order of the columns in the generated SQL.
const TRowMap<TRow>& Map()
{
    static const TRowMap<TRow> map = [] {
        TRowMap<TRow> m;
        // cfNoUpdate keeps a column out of UPDATE, cfNullable turns a zero or empty value into
        // NULL, and cfBlankAsNull does so for blank text as well. The numbers given to Amount are
        // decimal places and match the DECIMAL scales of the table in SetUp.
        m.Key<&TRow::Id>(QStringLiteral("id"))
            .Integer<&TRow::OwnerId>(QStringLiteral("id_wlasciciel"), cfNoUpdate)
            .Text<&TRow::Name>(QStringLiteral("nazwa"))
            .Memo<&TRow::Note>(QStringLiteral("uwagi"), cfNullable)
            .Text<&TRow::Code>(QStringLiteral("kod"), cfBlankAsNull)
            .Integer<&TRow::Count>(QStringLiteral("liczba"), cfNullable)
            .LargeInt<&TRow::Big>(QStringLiteral("duza"))
            .Boolean<&TRow::Flag>(QStringLiteral("znacznik"))
            .Enum<&TRow::State>(QStringLiteral("stan"))
            .Float<&TRow::Quantity>(QStringLiteral("ilosc"), cfNullable)
            .Amount<&TRow::Net>(QStringLiteral("netto"), 2)
            .Amount<&TRow::Price>(QStringLiteral("cena"), 4, cfNullable)
            .Amount<&TRow::Whole>(QStringLiteral("zaokraglona"), 0)
            .Day<&TRow::Day>(QStringLiteral("dzien"))
            .DateTime<&TRow::Stamp>(QStringLiteral("chwila"))
            .Blob<&TRow::Data>(QStringLiteral("dane"), cfNullable);
        return m;
    }();
    return map;
}

class RowMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SQLite does not enforce the scale of a DECIMAL column, so any rounding seen in the tests
        // comes from the mapping. It also stores whole amounts in such columns as integers, which
        // is why an amount of zero shows up as "integer:0".
        TDbQuery(db.Connection(),
                 QStringLiteral("CREATE TABLE wiersz (id INTEGER PRIMARY KEY AUTOINCREMENT, id_wlasciciel INTEGER, "
                                "nazwa VARCHAR(50) NOT NULL, uwagi TEXT, kod VARCHAR(10), liczba INTEGER, duza BIGINT, "
                                "znacznik SMALLINT NOT NULL, stan INTEGER NOT NULL, ilosc FLOAT, netto DECIMAL(18,2), "
                                "cena DECIMAL(18,4), zaokraglona DECIMAL(18,0), dzien DATETIME, chwila DATETIME, "
                                "dane BLOB)"))
            .ExecSQL();
    }

    // Reads one row through the mapping. A missing row is reported but does not stop the test
    // here, so pass an id that is known to exist.
    TRow Load(qint64 id)
    {
        TDbQuery q(db.Connection(), QStringLiteral("SELECT ") + Map().ColumnList() + QStringLiteral(" FROM wiersz WHERE id = :id"));
        q.ParamByName(u"id").SetAsLargeInt(id);
        q.Open();
        EXPECT_FALSE(q.Eof());
        return Map().Read(q);
    }

    // The stored value of one column as SQLite holds it: its type and its text.
    QString Stored(qint64 id, const QString& column)
    {
        // Goes round the mapping's reading rules: a zero gives "integer:0", a NULL gives "null:".
        // Without coalesce a NULL would make the whole joined text NULL and hide the type. The
        // column name becomes part of the SQL, as a parameter cannot stand for a name.
        TDbQuery q(db.Connection(), QStringLiteral("SELECT typeof(") + column + QStringLiteral(") || ':' || coalesce(")
                                        + column + QStringLiteral(", '') FROM wiersz WHERE id = :id"));
        q.ParamByName(u"id").SetAsLargeInt(id);
        q.Open();
        return q.Field(0).AsString();
    }

    test::TTempDatabase db;
};

TEST_F(RowMapTest, EveryKindRoundTripsThroughTheFile)
{
    // Id stays 0, as the database assigns the key and Insert returns it.
    TRow r;
    r.OwnerId = 3;
    r.Name = QStringLiteral("Łódź – żółć");
    r.Note = QStringLiteral("wiele\nlinii");
    r.Code = QStringLiteral("A1");
    r.Count = 42;
    // Too large for 32 bits, so a detour through int would show.
    r.Big = 9'000'000'000LL;
    r.Flag = true;
    r.State = TState::Cancelled;
    r.Quantity = 2.5;
    r.Net = Money::Parse(u"1234.56");
    r.Price = Money::Parse(u"0.1234");
    r.Whole = Money::FromInt(17);
    r.Day = QDate(2026, 10, 15);
    r.Stamp = QDateTime(QDate(2026, 10, 15), QTime(13, 45, 7, 123));
    // The length is given because the data starts with a zero byte, which would end a C string at
    // once.
    r.Data = QByteArray("\x00\x01\xff", 3);

    const qint64 id = Map().Insert(db.Connection(), QStringLiteral("wiersz"), r);
    ASSERT_GT(id, 0);
    const TRow back = Load(id);
    EXPECT_EQ(back.Id, int(id));
    EXPECT_EQ(back.OwnerId, 3);
    EXPECT_EQ(back.Name, r.Name);
    EXPECT_EQ(back.Note, r.Note);
    EXPECT_EQ(back.Code, r.Code);
    EXPECT_EQ(back.Count, 42);
    EXPECT_EQ(back.Big, r.Big);
    EXPECT_TRUE(back.Flag);
    EXPECT_EQ(back.State, TState::Cancelled);
    EXPECT_DOUBLE_EQ(back.Quantity, 2.5);
    EXPECT_EQ(back.Net, r.Net);
    EXPECT_EQ(back.Price, r.Price);
    EXPECT_EQ(back.Whole, r.Whole);
    EXPECT_EQ(back.Day, r.Day);
    EXPECT_EQ(back.Stamp, r.Stamp);
    EXPECT_EQ(back.Data, r.Data);

    // The one date form: a day at its midnight, a moment to the millisecond.
    EXPECT_EQ(Stored(id, QStringLiteral("dzien")), QStringLiteral("text:2026-10-15 00:00:00.000"));
    EXPECT_EQ(Stored(id, QStringLiteral("chwila")), QStringLiteral("text:2026-10-15 13:45:07.123"));
}

TEST_F(RowMapTest, ZeroValuesBindNullWhereTheColumnAllowsIt)
{
    TRow r;
    r.Name = QString();           // not nullable: an empty text
    r.Code = QStringLiteral(" \t"); // blank: NULL
    const qint64 id = Map().Insert(db.Connection(), QStringLiteral("wiersz"), r);
    struct TCase {
        const char* Column;
        const char* Stored;
    };
    // Columns without cfNullable, such as duza and netto, keep their zero, and cfNoUpdate on
    // id_wlasciciel does not make it nullable. The day and the moment need no flag: an invalid
    // date is stored as NULL.
    const TCase cases[] = {
        {"nazwa", "text:"},     {"uwagi", "null:"},     {"kod", "null:"},       {"liczba", "null:"},
        {"duza", "integer:0"},  {"znacznik", "integer:0"}, {"stan", "integer:0"}, {"ilosc", "null:"},
        {"netto", "integer:0"}, {"cena", "null:"},      {"dzien", "null:"},     {"chwila", "null:"},
        {"dane", "null:"},      {"id_wlasciciel", "integer:0"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Stored(id, QString::fromLatin1(c.Column)), QString::fromLatin1(c.Stored)) << c.Column;

    // NULLs read back as the zero values.
    const TRow back = Load(id);
    EXPECT_TRUE(back.Note.isEmpty());
    EXPECT_TRUE(back.Code.isEmpty());
    EXPECT_EQ(back.Count, 0);
    EXPECT_EQ(back.Quantity, 0.0);
    EXPECT_TRUE(back.Price.IsZero());
    EXPECT_FALSE(back.Day.isValid());
    EXPECT_FALSE(back.Stamp.isValid());
    EXPECT_TRUE(back.Data.isEmpty());
}

TEST_F(RowMapTest, AmountsAreRoundedToTheColumnsScaleHalvesAwayFromZero)
{
    // One given amount and the texts expected after storing it at 2, 4 and 0 places. The texts
    // carry no trailing zeros, so 1.0150 appears as "1.015".
    struct TCase {
        const char* Given;
        const char* Net;   // DECIMAL(18,2)
        const char* Price; // DECIMAL(18,4)
        const char* Whole; // DECIMAL(18,0)
    };
    // Halves go away from zero on both sides: 1.015 gives 1.02 and -1.005 gives -1.01. Rounding to
    // even would turn 2.5 into 2, not 3. 0.0049 lies below the half and becomes 0, and
    // 99999999.995 carries into a new leading digit.
    const TCase cases[] = {
        {"1.015", "1.02", "1.015", "1"},
        {"-1.005", "-1.01", "-1.005", "-1"},
        {"2.5", "2.5", "2.5", "3"},
        {"-2.5", "-2.5", "-2.5", "-3"},
        {"12.3450001", "12.35", "12.345", "12"},
        {"0.005", "0.01", "0.005", "0"},
        {"0.0049", "0", "0.0049", "0"},
        {"99999999.995", "100000000", "99999999.995", "100000000"},
    };
    for (const TCase& c : cases) {
        TRow r;
        r.Name = QStringLiteral("x");
        // All three members get the same amount, so the results differ only by the scale of their
        // columns.
        r.Net = r.Price = r.Whole = Money::Parse(QString::fromLatin1(c.Given));
        const TRow back = Load(Map().Insert(db.Connection(), QStringLiteral("wiersz"), r));
        EXPECT_EQ(back.Net.ToString(), QString::fromLatin1(c.Net)) << c.Given;
        EXPECT_EQ(back.Price.ToString(), QString::fromLatin1(c.Price)) << c.Given;
        EXPECT_EQ(back.Whole.ToString(), QString::fromLatin1(c.Whole)) << c.Given;
    }
}

TEST_F(RowMapTest, StoredValuesWrittenByOthersReadByTheOneRules)
{
    // Amounts with more places than four (a float or a text) read back at four,
    // halves to even; a day with a time reads as its day; a text day as well.
    TDbQuery(db.Connection(),
             QStringLiteral("INSERT INTO wiersz (id, nazwa, znacznik, stan, netto, cena, dzien, chwila) VALUES "
                            "(1, 'a', 1, 1, 0.12345, '7.00005', '2026-03-01 23:59:59.999', '2026-03-01'), "
                            "(2, 'b', '1', 0, 5, -0.00015, '2026-03-02', '2026-03-02 08:00')"))
        .ExecSQL();
    // Reading rounds differently from writing: 0.12345 goes to the even 0.1234, where halves away
    // from zero would give 0.1235, and 7.00005 goes to 7.0000, shown as "7".
    const TRow one = Load(1);
    EXPECT_EQ(one.Net.ToString(), QStringLiteral("0.1234"));
    EXPECT_EQ(one.Price.ToString(), QStringLiteral("7"));
    EXPECT_EQ(one.Day, QDate(2026, 3, 1));
    // A stored text without a time reads as midnight of that day.
    EXPECT_EQ(one.Stamp, QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    EXPECT_EQ(one.State, TState::Issued);
    const TRow two = Load(2);
    EXPECT_EQ(two.Net, Money::FromInt(5));
    // The even neighbour can also be the one further from zero: -0.00015 lies between -0.0001 and
    // -0.0002 and becomes -0.0002.
    EXPECT_EQ(two.Price.ToString(), QStringLiteral("-0.0002"));
    EXPECT_TRUE(two.Flag);
    EXPECT_EQ(two.Day, QDate(2026, 3, 2));
    EXPECT_EQ(two.Stamp, QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
}

TEST_F(RowMapTest, UpdateWritesByKeyAndLeavesInsertOnlyColumns)
{
    TRow r;
    r.OwnerId = 5;
    r.Name = QStringLiteral("przed");
    r.Day = QDate(2026, 1, 1);
    r.Id = int(Map().Insert(db.Connection(), QStringLiteral("wiersz"), r));
    // The copy carries the key of the first row, but Insert does not use it and the database
    // assigns the next one. This second row shows whether an update reaches too far.
    TRow other = r;
    other.Name = QStringLiteral("inny");
    Map().Insert(db.Connection(), QStringLiteral("wiersz"), other);

    // Changed in the record only: the column is cfNoUpdate, so the row must still hold 5
    // afterwards.
    r.OwnerId = 99;
    r.Name = QStringLiteral("po");
    // An invalid day has to overwrite the stored date with NULL, not leave it as it was.
    r.Day = QDate();
    r.Net = Money::Parse(u"3.335");
    // The result is the number of rows changed, so 1 means that the key was found and no other row
    // was touched.
    EXPECT_EQ(Map().Update(db.Connection(), QStringLiteral("wiersz"), r), 1);
    const TRow back = Load(r.Id);
    EXPECT_EQ(back.Name, QStringLiteral("po"));
    EXPECT_EQ(back.OwnerId, 5);
    EXPECT_FALSE(back.Day.isValid());
    EXPECT_EQ(back.Net.ToString(), QStringLiteral("3.34"));
    // Relies on the key counting up by one in a fresh table.
    EXPECT_EQ(Load(r.Id + 1).Name, QStringLiteral("inny"));
}

TEST_F(RowMapTest, ReadLeavesMembersOfAbsentColumnsAndBindLeavesOtherParameters)
{
    // The generated insert leaves out the key, so id is asked for as an extra column to store a
    // row under a chosen key.
    TDbQuery ins(db.Connection(), Map().InsertSql(QStringLiteral("wiersz"), TDbDialect::SQLite, true,
                                                  {QStringLiteral("id")}));
    TRow r;
    r.Name = QStringLiteral("z kluczem");
    Map().Bind(ins, r);
    // Set by the caller after Bind, since the value has to be 70 and not the record's own Id,
    // which is 0.
    ins.ParamByName(u"id").SetAsInteger(70);
    EXPECT_EQ(ExecInsertReturningId(ins), 70);

    TDbQuery q(db.Connection(), QStringLiteral("SELECT nazwa FROM wiersz WHERE id = 70"));
    q.Open();
    TRow partial;
    // The query returns only nazwa. A Count of 8, unlike the default 0, shows that Read leaves the
    // member alone instead of resetting it.
    partial.Count = 8;
    Map().Read(q, partial);
    EXPECT_EQ(partial.Name, QStringLiteral("z kluczem"));
    EXPECT_EQ(partial.Count, 8);
}

TEST(RowMapSql, StatementTextsPerDialect)
{
    // The last argument asks for the new key. SQL Server returns it from the insert itself by
    // OUTPUT; the SQLite text has no such clause, though the flag is set there too.
    EXPECT_EQ(InsertSql(QStringLiteral("t"), {QStringLiteral("a"), QStringLiteral("b")}, TDbDialect::SqlServer, true),
              QStringLiteral("INSERT INTO t (a, b) OUTPUT INSERTED.id VALUES (:a, :b)"));
    EXPECT_EQ(InsertSql(QStringLiteral("t"), {QStringLiteral("a"), QStringLiteral("b")}, TDbDialect::SQLite, true),
              QStringLiteral("INSERT INTO t (a, b) VALUES (:a, :b)"));
    EXPECT_EQ(InsertSql(QStringLiteral("t"), {QStringLiteral("a")}, TDbDialect::SqlServer, false),
              QStringLiteral("INSERT INTO t (a) VALUES (:a)"));

    TRowMap<TRow> m;
    m.Key<&TRow::Id>(QStringLiteral("id"))
        .Integer<&TRow::OwnerId>(QStringLiteral("id_wlasciciel"), cfNoUpdate)
        .Text<&TRow::Name>(QStringLiteral("nazwa"))
        .Amount<&TRow::Net>(QStringLiteral("netto"), 2);
    EXPECT_EQ(m.ColumnList(QStringLiteral("w")), QStringLiteral("w.id, w.id_wlasciciel, w.nazwa, w.netto"));
    // Extra columns follow the mapped ones, and the key is missing from both lists.
    EXPECT_EQ(m.InsertSql(QStringLiteral("t_rob"), TDbDialect::SqlServer, true, {QStringLiteral("id_dokument_roboczy")}),
              QStringLiteral("INSERT INTO t_rob (id_wlasciciel, nazwa, netto, id_dokument_roboczy) OUTPUT INSERTED.id "
                             "VALUES (:id_wlasciciel, :nazwa, :netto, :id_dokument_roboczy)"));
    // The key appears only in the condition, and the cfNoUpdate column not at all.
    EXPECT_EQ(m.UpdateSql(QStringLiteral("t")), QStringLiteral("UPDATE t SET nazwa = :nazwa, netto = :netto WHERE id = :id"));
    // A given condition replaces the default one, so it has to name the key itself.
    EXPECT_EQ(m.UpdateSql(QStringLiteral("t"), QStringLiteral("id = :id AND id_wlasciciel = :id_wlasciciel")),
              QStringLiteral("UPDATE t SET nazwa = :nazwa, netto = :netto WHERE id = :id AND id_wlasciciel = :id_wlasciciel"));
    // Column names are compared without regard to case, so NAZWA clashes with nazwa and is refused
    // when it is added.
    EXPECT_THROW(m.Text<&TRow::Note>(QStringLiteral("NAZWA")), EDatabaseError);
}

// A record with a nested part and a stored code: columns reach members of
// members, a custom column binds and reads its own code, an outer column is
// left to the caller in its place.
struct TAddressPart {
    QString Street;
    QDate Since;
};
struct TNested {
    TState State = TState::Draft;
    TAddressPart Address;
    Money Net;
};

// The stored code is one above the enum's number: Issued is 1 and is stored as 2. ReadStateCode
// takes the one off again, so the two must change together.
void BindStateCode(TDbParam& p, const TNested& r) { BindIntegerValue(p, int(r.State) + 1); }
void ReadStateCode(const TDbField& f, TNested& r) { r.State = TState(f.AsInteger() - 1); }

const TRowMap<TNested>& NestedMap()
{
    static const TRowMap<TNested> map = [] {
        TRowMap<TNested> m;
        // An outer column takes its place in the column lists but has no member behind it. Two
        // member pointers in a row form a path, here to the Street inside Address. This map has no
        // key.
        m.Outer(QStringLiteral("id_wlasciciel"))
            .Text<&TNested::Address, &TAddressPart::Street>(QStringLiteral("nazwa"), cfBlankAsNull)
            .Custom(QStringLiteral("stan"), BindStateCode, ReadStateCode)
            .Day<&TNested::Address, &TAddressPart::Since>(QStringLiteral("dzien"))
            .Amount<&TNested::Net>(QStringLiteral("netto"), 2);
        return m;
    }();
    return map;
}

TEST_F(RowMapTest, MemberPathsCustomAndOuterColumns)
{
    EXPECT_EQ(NestedMap().InsertColumns(), (QStringList{QStringLiteral("id_wlasciciel"), QStringLiteral("nazwa"),
                                                         QStringLiteral("stan"), QStringLiteral("dzien"),
                                                         QStringLiteral("netto")}));
    EXPECT_EQ(NestedMap().SetList(),
              QStringLiteral("id_wlasciciel = :id_wlasciciel, nazwa = :nazwa, stan = :stan, dzien = :dzien, "
                             "netto = :netto"));
    TNested r;
    r.State = TState::Issued;
    r.Address.Street = QStringLiteral("Długa 1");
    r.Address.Since = QDate(1899, 12, 30); // the zero date of the stored data: NULL
    r.Net = Money::Parse(u"-0.005");
    // The table does not allow NULL in znacznik and the mapping does not know the column, so it is
    // added as an extra.
    TDbQuery ins(db.Connection(), NestedMap().InsertSql(QStringLiteral("wiersz"), TDbDialect::SQLite, true,
                                                        {QStringLiteral("znacznik")}));
    NestedMap().Bind(ins, r);
    // The outer column and the extra one are the caller's; the mapping left them unbound.
    ins.ParamByName(u"id_wlasciciel").SetAsInteger(12);
    ins.ParamByName(u"znacznik").SetAsBoolean(false);
    // Both of the caller's values must be set before this runs.
    const qint64 id = ExecInsertReturningId(ins);
    // The raw value shows the shifted code, which a round trip alone could not tell from an
    // unshifted one.
    EXPECT_EQ(Stored(id, QStringLiteral("stan")), QStringLiteral("integer:2"));
    EXPECT_EQ(Stored(id, QStringLiteral("id_wlasciciel")), QStringLiteral("integer:12"));
    EXPECT_EQ(Stored(id, QStringLiteral("dzien")), QStringLiteral("null:"));
    // -0.005 is a half at two places and goes away from zero to -0.01.
    EXPECT_EQ(Stored(id, QStringLiteral("netto")), QStringLiteral("real:-0.01"));

    // The star returns columns in the table's order, with some the mapping does not know, so Read
    // has to find its columns by name and pass over the rest.
    TDbQuery q(db.Connection(), QStringLiteral("SELECT * FROM wiersz WHERE id = :id"));
    q.ParamByName(u"id").SetAsLargeInt(id);
    q.Open();
    const TNested back = NestedMap().Read(q);
    EXPECT_EQ(back.State, TState::Issued);
    EXPECT_EQ(back.Address.Street, QStringLiteral("Długa 1"));
    EXPECT_FALSE(back.Address.Since.isValid());
    EXPECT_EQ(back.Net.ToString(), QStringLiteral("-0.01"));
}

} // namespace
