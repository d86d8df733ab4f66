/*
 * Creates the database tables behind drafts: the registry and lock tables as a migration, and
 * working tables that mirror the columns of real ones. ReadColumns queries the catalogue in the
 * way each engine needs and turns every column but "id" into a type text and a field type;
 * CreateDraftTable and AddMissingColumns join those texts into DDL. DDL cannot take names or types
 * as bound parameters, so both are checked before they are joined in. Tables must be made from the
 * top down, because a header's working table refers to dokument_roboczy and a child's to its
 * parent's working table.
 */
#include "core/drafts/DocumentDraftSchema.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "core/drafts/DocumentDefinition.h"
#include "platform/db/DbQuery.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

// The order matters: dokument_blokada has a foreign key to dokument_roboczy, so the registry comes
// first. The type helpers supply the column types for the connected engine.
void CreateRegistryTables(TDbConnection& c)
{
    const QString pk = SqlIdentityPrimaryKey(c);
    const QString integer = SqlIntegerType(c);
    const QString v30 = SqlVarcharType(c, 30);
    const QString v100 = SqlVarcharType(c, 100);
    const QString v400 = SqlVarcharType(c, 400);
    const QString dt = SqlDateTimeType(c);
    const QString small = SqlSmallIntType(c);
    // id_dokument may be null here, since a draft of a new document has no id yet; in
    // dokument_blokada it is part of the key and may not.
    c.ExecDirect(QStringLiteral("CREATE TABLE dokument_roboczy (id ") + pk + QStringLiteral(", typ_dokumentu ") + v30
                 + QStringLiteral(" NOT NULL, id_dokument ") + integer + QStringLiteral(", id_firma ") + integer
                 + QStringLiteral(", id_uzytkownik ") + integer + QStringLiteral(", uzytkownik ") + v100
                 + QStringLiteral(", stanowisko ") + v100 + QStringLiteral(", wersja_zrodla ") + integer
                 + QStringLiteral(", rozpoczeto ") + dt + QStringLiteral(" NOT NULL, zmieniono ") + dt
                 + QStringLiteral(" NOT NULL, zmieniony ") + small + QStringLiteral(" DEFAULT 0 NOT NULL, opis ") + v400
                 + QStringLiteral(")"));
    c.ExecDirect(
        QStringLiteral("CREATE INDEX ix_dokument_roboczy_uzytkownik ON dokument_roboczy (id_firma, id_uzytkownik)"));
    // This index is not unique. What limits a document to one lock is the primary key of
    // dokument_blokada.
    c.ExecDirect(
        QStringLiteral("CREATE INDEX ix_dokument_roboczy_dokument ON dokument_roboczy (typ_dokumentu, id_dokument)"));
    // The key (typ_dokumentu, id_dokument) makes the database refuse a second lock on the same
    // document, even when two stations try at once. The cascade drops the lock together with its
    // draft; SQLite does so only while foreign key enforcement is on.
    c.ExecDirect(QStringLiteral("CREATE TABLE dokument_blokada (typ_dokumentu ") + v30
                 + QStringLiteral(" NOT NULL, id_dokument ") + integer + QStringLiteral(" NOT NULL, id_dokument_roboczy ")
                 + integer
                 + QStringLiteral(" NOT NULL, CONSTRAINT pk_dokument_blokada PRIMARY KEY (typ_dokumentu, id_dokument), CONSTRAINT fk_dokument_blokada_roboczy FOREIGN KEY (id_dokument_roboczy) REFERENCES dokument_roboczy (id) ON DELETE CASCADE)"));
    // The cascade looks locks up by draft id, which the primary key cannot serve because it starts
    // with typ_dokumentu.
    c.ExecDirect(QStringLiteral("CREATE INDEX ix_dokument_blokada_roboczy ON dokument_blokada (id_dokument_roboczy)"));
}

// Keeps null apart from 0: ServerTypeText writes TIME(0) for a precision of 0 but a bare TIME for
// a missing one.
std::optional<int> OptionalInt(const TDbQuery& q, int index)
{
    const TDbField f = q.Field(index);
    if (f.IsNull())
        return std::nullopt;
    return f.AsInteger();
}

bool HasColumn(const std::vector<TDraftColumnInfo>& columns, const QString& name)
{
    for (const TDraftColumnInfo& c : columns)
        if (SameDraftName(c.Name, name))
            return true;
    return false;
}

// Such a column would appear twice in the CREATE TABLE text, once copied and once as the working
// table's own. "id" does not get this far, because ReadColumns leaves it out.
void RefuseReserved(const QString& sourceTable, const TDraftColumnInfo& column)
{
    if (IsReservedDraftColumn(column.Name))
        throw EDocumentDraftError(
            Format("Tabela %s: kolumna %s jest zarezerwowana dla tabel roboczych.", sourceTable, column.Name));
}

// A declared type read from the catalogue goes into the DDL of a working
// table only as a plain type name (words of letters, digits and underscores)
// with an optional size "(n)" or "(p, s)"; anything else is refused rather than
// copied into SQL.
void CheckPlainType(const QString& column, const QString& type)
{
    // The anchors \A and \z make the whole text match, without even a line break at the end.
    // "DECIMAL(10, 2)" and "DOUBLE PRECISION" pass; "INT); DROP" does not. An empty type passes
    // too, since SQLite allows columns without one.
    static const QRegularExpression plain(QStringLiteral(
        R"(\A[A-Za-z_][A-Za-z0-9_]*(?:[ \t]+[A-Za-z_][A-Za-z0-9_]*)*(?:[ \t]*\([ \t]*[+-]?[0-9]+[ \t]*(?:,[ \t]*[+-]?[0-9]+[ \t]*)?\))?\z)"));
    if (!type.isEmpty() && !plain.match(type).hasMatch())
        throw EDocumentDraftError(
            Format("Kolumna %s: typ \"%s\" nie jest obsługiwany w tabelach roboczych.", column, type));
}

// The default of a SQLite column as pragma table_info gives it: an expression
// default comes without the parentheses it was declared in ("1 + 1"), so it
// goes back into them. A single literal stays as it is, and so does a bare
// word (an identifier SQLite takes as text): in parentheses it would name a
// column.
QString SqliteDefaultClause(const QString& def)
{
    // Matches one complete literal or word: 0, -1.5e3, 'it''s' and CURRENT_TIMESTAMP stay bare,
    // while datetime('now') does not match as a whole and becomes DEFAULT (datetime('now')).
    static const QRegularExpression word(QStringLiteral(
        R"(\A(?:[A-Za-z_][A-Za-z0-9_]*|"[^"]*"|\[[^\]]*\]|`[^`]*`|'(?:[^']|'')*'|[+-]?[0-9]+(?:\.[0-9]*)?(?:[eE][+-]?[0-9]+)?)\z)"));
    if (word.match(def).hasMatch())
        return QStringLiteral(" DEFAULT ") + def;
    return QStringLiteral(" DEFAULT (") + def + u')';
}

// One statement of DDL: run as a single prepared statement, so that a text
// from the catalogue can never carry a second statement with it.
void ExecDdl(TDbConnection& connection, const QString& sql)
{
    TDbQuery q(connection, sql);
    q.ExecSQL();
}

// The comparison is exact, so callers pass a value already in lower case.
bool IsOneOf(const QString& value, std::initializer_list<const char16_t*> list)
{
    for (const char16_t* item : list)
        if (value == QStringView(item))
            return true;
    return false;
}

} // namespace

// Only registers the step and creates no table itself; the overload below does the same with the
// shared TDbMigrator::Global().
void RegisterDocumentDraftsMigration(TDbMigrator& migrator)
{
    migrator.AddProc(kDocumentDraftsModule, 1, QStringLiteral("Rejestr wersji roboczych dokumentów i blokady"),
                     &CreateRegistryTables);
}

void RegisterDocumentDraftsMigration() { RegisterDocumentDraftsMigration(TDbMigrator::Global()); }

// Rebuilds the declaration from its catalogue parts: nvarchar with length 50 gives NVARCHAR(50),
// decimal with 10 and 2 gives DECIMAL(10,2), and a default of ((0)) adds DEFAULT ((0)). The
// default goes in as the server reports it, already in parentheses.
QString TDocumentDraftSchema::ServerTypeText(const TDraftServerColumn& column, bool compact)
{
    const QString type = column.DataType.trimmed().toLower();
    CheckPlainType(column.Name, type);
    // The server fills such columns itself and refuses a value written to them, so a working copy
    // could not hold the original's.
    if (type == u"timestamp" || type == u"rowversion")
        throw EDocumentDraftError(
            Format("Kolumna %s: typ rowversion nie jest obsługiwany w tabelach roboczych.", column.Name));
    QString text;
    if (IsOneOf(type, {u"nvarchar", u"varchar", u"nchar", u"char", u"varbinary", u"binary"})) {
        // The catalogue reports a length of -1 for the "max" types.
        const int length = column.MaxLength.value_or(0);
        text = type + u'(' + (length < 0 ? QStringLiteral("max") : QString::number(length)) + u')';
    } else if (type == u"decimal" || type == u"numeric") {
        text = Format("%s(%d,%d)", type, column.Precision.value_or(0), column.Scale.value_or(0));
    } else if (!compact && IsOneOf(type, {u"datetime2", u"time", u"datetimeoffset"})) {
        text = column.DateTimePrecision ? Format("%s(%d)", type, *column.DateTimePrecision) : type;
    } else {
        text = type;
    }
    // Upper-casing comes before the default is added, so that a text such as 'Nowy' in the default
    // keeps its letters.
    text = text.toUpper();
    const QString def = column.Default.trimmed();
    if (!def.isEmpty())
        text += QStringLiteral(" DEFAULT ") + def;
    return text;
}

// SQLite keeps a declared type as free text, so this looks for parts of words, and the order of
// the tests decides. INT comes first, as in SQLite's own affinity rules: "POINT" counts as an
// integer. "VARCHAR(50)" gives ftWideString, "TEXT" ftWideMemo and "DECIMAL(10,2)" ftBCD.
TFieldType TDocumentDraftSchema::SQLiteFieldType(const QString& declaredType)
{
    const QString t = declaredType.trimmed().toUpper();
    if (t.isEmpty())
        return ftUnknown;
    if (t.contains(u"INT")) {
        if (t.startsWith(u"BIGINT"))
            return ftLargeint;
        if (t.startsWith(u"SMALLINT") || t.startsWith(u"TINYINT"))
            return ftSmallint;
        return ftInteger;
    }
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT"))
        return (t.contains(u"TEXT") || t.contains(u"CLOB") || t.contains(u"(MAX)")) ? ftWideMemo : ftWideString;
    if (t.contains(u"BLOB") || t.contains(u"BINARY"))
        return ftBlob;
    if (t.contains(u"DEC") || t.contains(u"NUMERIC") || t.contains(u"MONEY"))
        return ftBCD;
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB"))
        return ftFloat;
    if (t.contains(u"DATE") || t.contains(u"TIME"))
        return ftDateTime;
    if (t.contains(u"BOOL") || t.startsWith(u"BIT"))
        return ftBoolean;
    return ftUnknown;
}

// Compares whole names, since the server gives the size separately. An unlisted type such as
// uniqueidentifier gives ftUnknown, yet its column is still copied, because the DDL uses TypeText
// and not this value.
TFieldType TDocumentDraftSchema::ServerFieldType(const TDraftServerColumn& column)
{
    const QString type = column.DataType.trimmed().toLower();
    if (type == u"int")
        return ftInteger;
    if (type == u"smallint" || type == u"tinyint")
        return ftSmallint;
    if (type == u"bigint")
        return ftLargeint;
    if (type == u"bit")
        return ftBoolean;
    if (IsOneOf(type, {u"decimal", u"numeric", u"money", u"smallmoney"}))
        return ftBCD;
    if (type == u"float" || type == u"real")
        return ftFloat;
    if (IsOneOf(type, {u"date", u"datetime", u"datetime2", u"smalldatetime", u"datetimeoffset", u"time"}))
        return ftDateTime;
    if (IsOneOf(type, {u"nvarchar", u"varchar", u"nchar", u"char"}))
        return column.MaxLength.value_or(0) < 0 ? ftWideMemo : ftWideString;
    if (IsOneOf(type, {u"ntext", u"text", u"xml"}))
        return ftWideMemo;
    if (IsOneOf(type, {u"varbinary", u"binary", u"image"}))
        return ftBlob;
    return ftUnknown;
}

std::vector<TDraftColumnInfo> TDocumentDraftSchema::ReadColumns(TDbConnection& connection, const QString& table)
{
    // AddMissingColumns has no check of its own and relies on this one before it puts the working
    // table's name into ALTER TABLE.
    CheckDraftName(QStringLiteral("Tabela"), table);
    const bool sqlite = IsSQLiteConnection(connection);
    const bool compact = !sqlite && IsSqlCompactConnection(connection);
    QString sql;
    if (sqlite) {
        sql = QStringLiteral("SELECT name, type, dflt_value FROM pragma_table_info(:table_name) ORDER BY cid");
    } else if (compact) {
        sql = QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, COLUMN_DEFAULT FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = :table_name ORDER BY ORDINAL_POSITION");
    } else if (IsSqlServerConnection(connection)) {
        // Without the schema condition, a table of the same name in another schema would add its
        // columns to the result.
        sql = QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, DATETIME_PRECISION, COLUMN_DEFAULT FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = :table_name AND TABLE_SCHEMA = SCHEMA_NAME() ORDER BY ORDINAL_POSITION");
    } else {
        throw EDocumentDraftError(Format("Tabele robocze: nieobsługiwany typ bazy danych %s.",
                                         ConnectionProviderName(connection)));
    }
    TDbQuery q(connection, sql);
    SetParamTextNotNull(q, u"table_name", table);
    q.Open();
    // The catalogue answers an unknown table with no rows instead of an error. A table that has
    // only "id" passes this test and gives an empty list.
    if (q.Eof())
        throw EDocumentDraftError(Format("Tabela %s nie istnieje.", table));
    std::vector<TDraftColumnInfo> columns;
    const QString nameLabel = Format("Kolumna tabeli %s", table);
    for (; !q.Eof(); q.Next()) {
        TDraftColumnInfo info;
        info.Name = q.Field(0).AsString();
        // The working table gets an "id" of its own from CreateDraftTable, so the real one is not
        // copied.
        if (SameDraftName(info.Name, u"id"))
            continue;
        // Column names go into the SQL of working tables and of every draft
        // operation; a name that is not a plain identifier is refused here.
        CheckDraftName(nameLabel, info.Name);
        if (sqlite) {
            const QString type = q.Field(1).AsString().trimmed();
            const QString def = q.Field(2).AsString().trimmed();
            CheckPlainType(info.Name, type);
            // INTEGER with default 0 gives "INTEGER DEFAULT 0". Without a type the text starts
            // with a blank, which the callers trim.
            info.TypeText = def.isEmpty() ? type : type + SqliteDefaultClause(def);
            info.FieldType = SQLiteFieldType(type);
        } else {
            TDraftServerColumn column;
            column.Name = info.Name;
            column.DataType = q.Field(1).AsString();
            column.MaxLength = OptionalInt(q, 2);
            column.Precision = OptionalInt(q, 3);
            column.Scale = OptionalInt(q, 4);
            // The Compact query has no DATETIME_PRECISION column, so its default stands at index 5
            // instead of 6.
            if (compact) {
                column.Default = q.Field(5).AsString();
            } else {
                column.DateTimePrecision = OptionalInt(q, 5);
                column.Default = q.Field(6).AsString();
            }
            info.TypeText = ServerTypeText(column, compact);
            info.FieldType = ServerFieldType(column);
        }
        columns.push_back(std::move(info));
    }
    return columns;
}

// Builds the whole CREATE TABLE text first and runs it as one statement; an empty
// `parentDraftTable` marks the header. Tables that already exist are extended by AddMissingColumns
// instead.
void TDocumentDraftSchema::CreateDraftTable(TDbConnection& connection, const QString& sourceTable,
                                            const QString& draftTable, const QString& parentDraftTable)
{
    CheckDraftName(QStringLiteral("Tabela dokumentu"), sourceTable);
    CheckDraftName(QStringLiteral("Tabela robocza"), draftTable);
    if (!parentDraftTable.isEmpty())
        CheckDraftName(QStringLiteral("Nadrzędna tabela robocza"), parentDraftTable);
    if (TableExists(connection, draftTable))
        throw EDocumentDraftError(Format("Tabela robocza %s już istnieje.", draftTable));
    // Reading and checking every column before the first DDL statement means that a refused column
    // leaves nothing half made.
    const std::vector<TDraftColumnInfo> columns = ReadColumns(connection, sourceTable);
    for (const TDraftColumnInfo& column : columns)
        RefuseReserved(sourceTable, column);

    const QString integer = SqlIntegerType(connection);
    QString sql = QStringLiteral("CREATE TABLE ") + draftTable + QStringLiteral(" (id ")
        + SqlIdentityPrimaryKey(connection) + QStringLiteral(", id_dokument_roboczy ") + integer
        + QStringLiteral(" NOT NULL, id_zrodlowy ") + integer + QStringLiteral(", id_nadrzedny_roboczy ") + integer;
    // ReadColumns does not report NOT NULL, so no copied column is declared with it and a draft
    // may hold unfinished rows.
    for (const TDraftColumnInfo& column : columns)
        sql += QStringLiteral(", ") + column.Name + u' ' + column.TypeText.trimmed();
    // The UNIQUE constraint allows one header row per draft. Deleting the registry row removes the
    // header row, and from there the children follow level by level through their parent rows. A
    // child has no foreign key to dokument_roboczy: a second cascade path to the same table is
    // something SQL Server refuses.
    if (parentDraftTable.isEmpty()) {
        sql += QStringLiteral(", CONSTRAINT uq_") + draftTable
            + QStringLiteral("_roboczy UNIQUE (id_dokument_roboczy), CONSTRAINT fk_") + draftTable
            + QStringLiteral("_roboczy FOREIGN KEY (id_dokument_roboczy) REFERENCES dokument_roboczy (id) ON DELETE CASCADE");
    } else {
        sql += QStringLiteral(", CONSTRAINT fk_") + draftTable
            + QStringLiteral("_nadrzedny FOREIGN KEY (id_nadrzedny_roboczy) REFERENCES ") + parentDraftTable
            + QStringLiteral(" (id) ON DELETE CASCADE");
    }
    sql += u')';
    ExecDdl(connection, sql);
    // The header needs no index here, as its UNIQUE constraint already provides one. The second
    // index lets a cascade find the rows under a deleted parent.
    if (!parentDraftTable.isEmpty()) {
        connection.ExecDirect(QStringLiteral("CREATE INDEX ix_") + draftTable + QStringLiteral("_roboczy ON ")
                              + draftTable + QStringLiteral(" (id_dokument_roboczy)"));
        connection.ExecDirect(QStringLiteral("CREATE INDEX ix_") + draftTable + QStringLiteral("_nadrzedny ON ")
                              + draftTable + QStringLiteral(" (id_nadrzedny_roboczy)"));
    }
}

// Compares by name only, so a column whose type changed or that has gone from the real table stays
// as it is in the working one. A repeated call finds nothing missing and returns 0.
int TDocumentDraftSchema::AddMissingColumns(TDbConnection& connection, const QString& sourceTable,
                                            const QString& draftTable)
{
    const std::vector<TDraftColumnInfo> real = ReadColumns(connection, sourceTable);
    const std::vector<TDraftColumnInfo> working = ReadColumns(connection, draftTable);
    int added = 0;
    for (const TDraftColumnInfo& column : real) {
        if (HasColumn(working, column.Name))
            continue;
        RefuseReserved(sourceTable, column);
        // The trim removes the blank left behind the name when a SQLite column has neither type
        // nor default.
        ExecDdl(connection, QStringLiteral("ALTER TABLE ") + draftTable + QStringLiteral(" ADD ")
                                + (column.Name + u' ' + column.TypeText).trimmed());
        ++added;
    }
    return added;
}

} // namespace vendaro
