#include "DraftTestDocument.h"
#include "base/Money.h"

#include "core/db/DbDialect.h"

using namespace vendaro;
using namespace vendaro::test;

namespace {

struct TPragmaColumn {
    QString Name;
    QString Type;
    bool NotNull;
    QString Default;
};

std::vector<TPragmaColumn> PragmaColumns(TDbConnection& c, const QString& table)
{
    TDbQuery q(c, QStringLiteral("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(:t) ORDER BY cid"));
    q.ParamByName(u"t").SetAsString(table);
    std::vector<TPragmaColumn> list;
    for (q.Open(); !q.Eof(); q.Next())
        list.push_back({q.Field(0).AsString(), q.Field(1).AsString(), q.Field(2).AsInteger() != 0, q.Field(3).AsString()});
    return list;
}

class DocumentDraftSchema : public TDraftsFixture {};

TEST_F(DocumentDraftSchema, MigrationCreatesRegistryAndLocks)
{
    // Tables and indexes both have their row in sqlite_master, so one query by name serves for the
    // two kinds.
    for (const char* name : {"dokument_roboczy", "dokument_blokada", "ix_dokument_roboczy_uzytkownik",
                             "ix_dokument_roboczy_dokument", "ix_dokument_blokada_roboczy"})
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = '%1'").arg(QLatin1String(name))), 1)
            << name;
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'DokumentyRobocze' AND wersja = 1 "
                                   "AND opis = 'Rejestr wersji roboczych dokumentów i blokady'")),
              1);
    // The lock's primary key is what makes a lock exclusive.
    C().ExecDirect(QStringLiteral("INSERT INTO dokument_roboczy (typ_dokumentu, rozpoczeto, zmieniono) VALUES "
                                  "('X', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000')"));
    C().ExecDirect(QStringLiteral("INSERT INTO dokument_blokada VALUES ('X', 5, 1)"));
    EXPECT_THROW(C().ExecDirect(QStringLiteral("INSERT INTO dokument_blokada VALUES ('X', 5, 1)")), EDatabaseError);
    // The INSERT left zmieniony out, so the 0 comes from the column's default. It is the flag, not
    // the time stamp zmieniono beside it.
    EXPECT_EQ(Count(QStringLiteral("SELECT zmieniony FROM dokument_roboczy")), 0);
}

TEST_F(DocumentDraftSchema, WorkingTableKeepsTypesAndDefaultsButNotNotNull)
{
    // A working table starts with four bookkeeping columns, and the real table's columns follow in
    // their own order without its id. Index 4 is therefore numer and index 6 is kwota.
    const auto columns = PragmaColumns(C(), QStringLiteral("tdok_rob"));
    QStringList names;
    for (const auto& c : columns)
        names << c.Name;
    EXPECT_EQ(names.join(u','),
              QStringLiteral("id,id_dokument_roboczy,id_zrodlowy,id_nadrzedny_roboczy,numer,data_dok,kwota,uwagi,wersja"));
    // The draft's id stays mandatory, since a working row without it would belong to no draft.
    EXPECT_TRUE(columns[1].NotNull);
    // The loop starts behind the bookkeeping columns. NOT NULL is dropped from the copied ones
    // because a row being edited may still be incomplete; AddRow, for one, makes rows without a
    // name.
    for (size_t i = 4; i < columns.size(); ++i)
        EXPECT_FALSE(columns[i].NotNull) << columns[i].Name.toStdString();
    EXPECT_EQ(columns[4].Type, QStringLiteral("VARCHAR(30)"));
    EXPECT_EQ(columns[6].Type, QStringLiteral("DECIMAL(18,2)"));
    EXPECT_EQ(columns[6].Default, QStringLiteral("0"));
    // The lines' working table also gets two indexes, one for the draft and one for the parent
    // row.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                                   "('ix_tdok_poz_rob_roboczy', 'ix_tdok_poz_rob_nadrzedny')")),
              2);

    // ReadColumns describes the real table and leaves out its id, so its indexes are four lower
    // than those above: kwota is 2 here and 6 there.
    const auto read = TDocumentDraftSchema::ReadColumns(C(), kHeader);
    ASSERT_EQ(read.size(), 5u);
    EXPECT_EQ(read[2].TypeText, QStringLiteral("DECIMAL(18,2) DEFAULT 0"));
    EXPECT_EQ(read[2].FieldType, ftBCD);
    EXPECT_EQ(read[1].FieldType, ftDateTime);
    EXPECT_EQ(read[3].FieldType, ftWideMemo);
}

TEST_F(DocumentDraftSchema, CreateRefusesExistingMissingAndReservedTables)
{
    EXPECT_EQ(Msg([&] { TDocumentDraftSchema::CreateDraftTable(C(), kHeader, QStringLiteral("tdok_rob")); }),
              QStringLiteral("Tabela robocza tdok_rob już istnieje."));
    EXPECT_EQ(Msg([&] { TDocumentDraftSchema::CreateDraftTable(C(), QStringLiteral("brak"), QStringLiteral("brak_rob")); }),
              QStringLiteral("Tabela brak nie istnieje."));
    C().ExecDirect(QStringLiteral("CREATE TABLE zly (id INTEGER PRIMARY KEY, nazwa TEXT, id_zrodlowy INTEGER)"));
    EXPECT_EQ(Msg([&] { TDocumentDraftSchema::CreateDraftTable(C(), QStringLiteral("zly"), QStringLiteral("zly_rob")); }),
              QStringLiteral("Tabela zly: kolumna id_zrodlowy jest zarezerwowana dla tabel roboczych."));
    // The reserved column is found before anything is created, or else the table is removed again;
    // either way none is left.
    EXPECT_FALSE(TableExists(C(), QStringLiteral("zly_rob")));
    // The parent's name ends up in the DDL text, so it goes through the same identifier rule as
    // other names.
    EXPECT_EQ(Msg([&] {
                  TDocumentDraftSchema::CreateDraftTable(C(), kLines, QStringLiteral("x_rob"), QStringLiteral("a b"));
              }),
              QStringLiteral("Nadrzędna tabela robocza \"a b\": niepoprawna nazwa (litery łacińskie, cyfry, podkreślenie)."));
}

TEST_F(DocumentDraftSchema, AddMissingColumnsAddsOnlyWhatIsMissing)
{
    EXPECT_EQ(TDocumentDraftSchema::AddMissingColumns(C(), kLines, QStringLiteral("tdok_poz_rob")), 0);
    // SQLite demands a default value other than NULL when a NOT NULL column is added, hence
    // DEFAULT 0. The working copy keeps the default and loses the NOT NULL.
    C().ExecDirect(QStringLiteral("ALTER TABLE tdok_poz ADD rabat DECIMAL(5,2) DEFAULT 0 NOT NULL"));
    C().ExecDirect(QStringLiteral("ALTER TABLE tdok_poz ADD jm VARCHAR(10)"));
    // The result is the number of columns added. They go to the end of the table, which is why
    // they are read from the back, and a second run finds nothing to do.
    EXPECT_EQ(TDocumentDraftSchema::AddMissingColumns(C(), kLines, QStringLiteral("tdok_poz_rob")), 2);
    const auto columns = PragmaColumns(C(), QStringLiteral("tdok_poz_rob"));
    EXPECT_EQ(columns[columns.size() - 2].Name, QStringLiteral("rabat"));
    EXPECT_EQ(columns[columns.size() - 2].Default, QStringLiteral("0"));
    EXPECT_FALSE(columns[columns.size() - 2].NotNull);
    EXPECT_EQ(columns.back().Name, QStringLiteral("jm"));
    EXPECT_EQ(TDocumentDraftSchema::AddMissingColumns(C(), kLines, QStringLiteral("tdok_poz_rob")), 0);
}

TEST_F(DocumentDraftSchema, ExpressionDefaultsKeepTheirParentheses)
{
    // Each column has another kind of default. SQLite reports an expression default without its
    // outer parentheses, so they must be put back in the copied DDL. The ':y' must not be taken
    // for a parameter, and the doubled quote and bracket in e must stay inside their string.
    C().ExecDirect(QStringLiteral("CREATE TABLE wyr (id INTEGER PRIMARY KEY, a INTEGER DEFAULT (1 + 1), "
                                  "b TEXT DEFAULT ('x' || ':y'), c TEXT DEFAULT abc, d INTEGER DEFAULT -3, "
                                  "e TEXT DEFAULT 'z'' )')"));
    TDocumentDraftSchema::CreateDraftTable(C(), QStringLiteral("wyr"), QStringLiteral("wyr_rob"));
    // Added after the working table exists, so this default goes through AddMissingColumns instead
    // of CreateDraftTable.
    C().ExecDirect(QStringLiteral("ALTER TABLE wyr ADD f INTEGER DEFAULT (2 * 21)"));
    EXPECT_EQ(TDocumentDraftSchema::AddMissingColumns(C(), QStringLiteral("wyr"), QStringLiteral("wyr_rob")), 1);
    C().ExecDirect(QStringLiteral("INSERT INTO dokument_roboczy (typ_dokumentu, rozpoczeto, zmieniono) VALUES "
                                  "('X', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000')"));
    // The row names just its draft, so the other values come from the copied defaults. Joined they
    // give 1 + 1 = 2, x:y, abc, -3, z' ) and 2 * 21 = 42; one lost default would make the whole
    // text NULL.
    C().ExecDirect(QStringLiteral("INSERT INTO wyr_rob (id_dokument_roboczy) SELECT MAX(id) FROM dokument_roboczy"));
    EXPECT_EQ(ScalarValue(C(), QStringLiteral("SELECT a || '|' || b || '|' || c || '|' || d || '|' || e || '|' || f "
                                              "FROM wyr_rob")),
              QVariant(QStringLiteral("2|x:y|abc|-3|z' )|42")));
}

TEST_F(DocumentDraftSchema, DeclaredTypesGoIntoDdlOnlyAsPlainTypeNames)
{
    // SQLite accepts a quoted string as a declared type. Pasted unchanged into a CREATE TABLE, the
    // one below would close the column list and drop this table, so the table's survival is part
    // of the check.
    C().ExecDirect(QStringLiteral("CREATE TABLE ofiara (id INTEGER PRIMARY KEY)"));
    C().ExecDirect(QStringLiteral("CREATE TABLE zly (id INTEGER PRIMARY KEY, a \"x); DROP TABLE ofiara; --\")"));
    const QString refused = QStringLiteral("Kolumna a: typ \"x); DROP TABLE ofiara; --\" nie jest obsługiwany w "
                                           "tabelach roboczych.");
    EXPECT_EQ(Msg([&] { TDocumentDraftSchema::CreateDraftTable(C(), QStringLiteral("zly"), QStringLiteral("zly_rob")); }),
              refused);
    EXPECT_FALSE(TableExists(C(), QStringLiteral("zly_rob")));
    // The same type must also be refused when it arrives later. The working table is made while
    // zly2 has ordinary columns, so the refusal comes from AddMissingColumns.
    C().ExecDirect(QStringLiteral("CREATE TABLE zly2 (id INTEGER PRIMARY KEY, n TEXT)"));
    TDocumentDraftSchema::CreateDraftTable(C(), QStringLiteral("zly2"), QStringLiteral("zly2_rob"));
    C().ExecDirect(QStringLiteral("ALTER TABLE zly2 ADD a \"x); DROP TABLE ofiara; --\""));
    EXPECT_EQ(Msg([&] { TDocumentDraftSchema::AddMissingColumns(C(), QStringLiteral("zly2"), QStringLiteral("zly2_rob")); }),
              refused);
    EXPECT_TRUE(TableExists(C(), QStringLiteral("ofiara")));

    // Plain names with a size, one or several words, go through.
    C().ExecDirect(QStringLiteral("CREATE TABLE dobre (id INTEGER PRIMARY KEY, a UNSIGNED BIG INT, b NUMERIC( 10 , -2 ), "
                                  "c DOUBLE PRECISION, d, e VARCHAR(40))"));
    TDocumentDraftSchema::CreateDraftTable(C(), QStringLiteral("dobre"), QStringLiteral("dobre_rob"));
    QStringList types;
    for (const auto& column : PragmaColumns(C(), QStringLiteral("dobre_rob")))
        types << column.Type;
    // mid(4) skips the bookkeeping columns. Types pass through unchanged, inner spaces of NUMERIC(
    // 10 , -2 ) included, and a column declared without a type stays without one.
    EXPECT_EQ(types.mid(4), (QStringList{QStringLiteral("UNSIGNED BIG INT"), QStringLiteral("NUMERIC( 10 , -2 )"),
                                         QStringLiteral("DOUBLE PRECISION"), QString(), QStringLiteral("VARCHAR(40)")}));

    // A type name of SQL Server is checked the same way.
    TDraftServerColumn column{QStringLiteral("k"), QStringLiteral("int) ; DROP TABLE x --"), {}, {}, {}, {}, {}};
    // The message shows the type in small letters, so the name is lowered before it is checked.
    EXPECT_EQ(Msg([&] { TDocumentDraftSchema::ServerTypeText(column, false); }),
              QStringLiteral("Kolumna k: typ \"int) ; drop table x --\" nie jest obsługiwany w tabelach roboczych."));
}

TEST(DocumentDraftSchemaTypes, ServerColumnTypeTexts)
{
    // In the initialisers the name and type are followed by the length, precision, scale, fraction
    // digits of the time and the default. Length -1 becomes MAX. A size is written just for types
    // that take one: int drops its 10 and 0, ntext its length. Compact leaves out the digits of
    // datetime2.
    struct TCase {
        TDraftServerColumn Column;
        bool Compact;
        QString Expected;
    };
    const std::vector<TCase> cases = {
        {{QStringLiteral("opis"), QStringLiteral("nvarchar"), -1, {}, {}, {}, {}}, false, QStringLiteral("NVARCHAR(MAX)")},
        {{QStringLiteral("nazwa"), QStringLiteral(" NVARCHAR "), 100, {}, {}, {}, {}}, false, QStringLiteral("NVARCHAR(100)")},
        {{QStringLiteral("kod"), QStringLiteral("char"), std::nullopt, {}, {}, {}, {}}, false, QStringLiteral("CHAR(0)")},
        {{QStringLiteral("kwota"), QStringLiteral("decimal"), {}, 18, 2, {}, QStringLiteral(" ((0)) ")}, false,
         QStringLiteral("DECIMAL(18,2) DEFAULT ((0))")},
        {{QStringLiteral("czas"), QStringLiteral("datetime2"), {}, {}, {}, std::nullopt, {}}, false, QStringLiteral("DATETIME2")},
        {{QStringLiteral("czas"), QStringLiteral("datetime2"), {}, {}, {}, 7, {}}, false, QStringLiteral("DATETIME2(7)")},
        {{QStringLiteral("czas"), QStringLiteral("datetime2"), {}, {}, {}, 7, {}}, true, QStringLiteral("DATETIME2")},
        {{QStringLiteral("n"), QStringLiteral("int"), {}, 10, 0, {}, QStringLiteral("(1)")}, false, QStringLiteral("INT DEFAULT (1)")},
        {{QStringLiteral("t"), QStringLiteral("ntext"), 536870911, {}, {}, {}, {}}, true, QStringLiteral("NTEXT")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TDocumentDraftSchema::ServerTypeText(c.Column, c.Compact), c.Expected) << c.Expected.toStdString();
    // Length -1 makes the field a memo, matching the NVARCHAR(MAX) text above.
    EXPECT_EQ(TDocumentDraftSchema::ServerFieldType({QStringLiteral("o"), QStringLiteral("nvarchar"), -1, {}, {}, {}, {}}),
              ftWideMemo);
    // SQL Server has two names for this type, and the message gives rowversion for both. The
    // server fills such a column itself, so a draft could not write it back.
    for (const char* type : {"rowversion", "TIMESTAMP"})
        EXPECT_EQ(Msg([&] {
                      TDocumentDraftSchema::ServerTypeText(
                          {QStringLiteral("znacznik"), QString::fromLatin1(type), 8, {}, {}, {}, {}}, false);
                  }),
                  QStringLiteral("Kolumna znacznik: typ rowversion nie jest obsługiwany w tabelach roboczych."));
}

TEST(DocumentDraftSchemaTypes, SQLiteDeclaredTypes)
{
    struct TCase {
        const char* Declared;
        TFieldType Type;
    };
    // The size in brackets does not affect the field type, and an empty declaration gives
    // ftUnknown.
    const std::vector<TCase> cases = {
        {"INTEGER", ftInteger},        {"SMALLINT", ftSmallint},  {"BIGINT", ftLargeint},
        {"VARCHAR(100)", ftWideString}, {"TEXT", ftWideMemo},      {"DECIMAL(18,2)", ftBCD},
        {"TIMESTAMP", ftDateTime},     {"DOUBLE", ftFloat},       {"BLOB", ftBlob},
        {"", ftUnknown},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TDocumentDraftSchema::SQLiteFieldType(QString::fromLatin1(c.Declared)), c.Type) << c.Declared;
}

} // namespace

#include "core/drafts/DocumentDraftsInternal.h"

namespace {

TEST(DocumentDraftBinding, ValuesAreTypedPerDatabase)
{
    // Turned below into the two flags of BindDraftValue; for SQLite both are false.
    enum TDb { SQLite, Server, Compact };
    struct TCase {
        const char* Name;
        QVariant Value;
        TFieldType Column;
        TDb Db;
        TFieldType Bound;
        bool Null;
    };
    // NVARCHAR(n) holds at most 4000 characters on SQL Server, so one more switches the parameter
    // to a memo there. SQLite and Compact keep the string type.
    const QString text4000(4000, u'a');
    const QString text4001(4001, u'a');
    // Column is the field type of the table, Bound the type the parameter must end up with. A NULL
    // of a memo or unknown column is bound as a string, while a NULL integer keeps its type.
    // Amounts become currency, except for Compact, which gets BCD.
    const std::vector<TCase> cases = {
        {"4000 znaków", text4000, ftWideString, Server, ftWideString, false},
        {"4001 znaków", text4001, ftWideString, Server, ftWideMemo, false},
        {"4001 znaków SQLite", text4001, ftWideString, SQLite, ftWideString, false},
        {"4001 znaków Compact", text4001, ftWideString, Compact, ftWideString, false},
        {"memo", QStringLiteral("krótki"), ftWideMemo, Server, ftWideMemo, false},
        {"NULL memo", QVariant(), ftWideMemo, SQLite, ftWideString, true},
        {"NULL memo serwer", QVariant(), ftWideMemo, Server, ftWideString, true},
        {"NULL nieznany", QVariant(), ftUnknown, Server, ftWideString, true},
        {"NULL liczba", QVariant(), ftInteger, SQLite, ftInteger, true},
        {"kwota", 12.345, ftBCD, SQLite, ftCurrency, false},
        {"kwota Compact", 12.345, ftBCD, Compact, ftBCD, false},
        {"mała liczba", QVariant::fromValue<qint16>(7), ftSmallint, Server, ftSmallint, false},
        {"liczba", 7, ftInteger, SQLite, ftUnknown, false},
    };
    for (const TCase& c : cases) {
        TDbParam param(QStringLiteral("p"));
        param.SetAsInteger(1); // a type left from an earlier row must not stay
        BindDraftValue(param, c.Value, c.Column, c.Db == Server, c.Db == Compact);
        EXPECT_EQ(param.DataType(), c.Bound) << c.Name;
        EXPECT_EQ(param.IsNull(), c.Null) << c.Name;
    }
    // The double must arrive as an exact Money, equal to the one parsed from the text 12.345.
    TDbParam amount(QStringLiteral("kwota"));
    BindDraftValue(amount, 12.345, ftBCD, false, false);
    EXPECT_EQ(amount.Value().value<Money>(), Money::Parse(u"12.345"));
}

} // namespace
