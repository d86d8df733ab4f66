/*
 * Holds the groundwork on which a draft's rows are stored, read back and written out. The
 * constructor recognises the database and lists the definition's tables. The first use of a table
 * reads its columns, compares the real table with its working table and caches the result, which
 * the statement data then indexes by column position. Inserts are built and run as a pair, because
 * each database reports a new id in its own way. Values pass out through BindDraftValue and come
 * back through FieldValue, both led by the column's field type. TDocumentDraftContext forwards to
 * the row methods with one draft's ids filled in.
 */
#include "core/drafts/DocumentDrafts.h"
#include "base/Format.h"
#include "base/Money.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "core/drafts/DocumentDraftSchema.h"
#include "core/drafts/DocumentDraftsInternal.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

namespace vendaro {

namespace {

// A text longer than this is bound as a long text on SQL Server.
constexpr int kShortTextLimit = 4000;

// The prefix goes before each name, so one list of names gives both halves of an INSERT in the
// same order: A and B give "A, B" with no prefix and ":A, :B" with a colon.
QString ColumnList(const QStringList& names, const QString& prefix)
{
    QString list;
    for (const QString& name : names) {
        if (!list.isEmpty())
            list += QStringLiteral(", ");
        list += prefix + name;
    }
    return list;
}

// An exact amount of a variant: floats through their shortest decimal text,
// texts through the invariant form.
std::optional<Money> ExactMoney(const QVariant& value)
{
    // Money is not a built-in Qt type, so it is tested by its own metatype before the switch on
    // built-in ids.
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: return Money::FromDouble(value.toDouble());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return Money::FromInt(value.toLongLong());
    case QMetaType::Bool: return Money::FromInt(value.toBool() ? 1 : 0);
    case QMetaType::QString: return Money::TryParse(value.toString().trimmed());
    // No amount tells BindDraftValue to bind the value as it stands instead of as money.
    default: return std::nullopt;
    }
}

double DoubleOf(const QVariant& value)
{
    // QVariant has no built-in conversion from Money to double, so Money converts itself.
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().ToDouble();
    return value.toDouble();
}

bool IsSmallInteger(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
    }
}

} // namespace

// The text ends at the table name, so a WHERE or ORDER BY can be appended. Code that reads the
// fields by position depends on this column order.
const QString kDraftRegistrySelect = QStringLiteral(
    "SELECT id, typ_dokumentu, id_dokument, id_firma, id_uzytkownik, uzytkownik, stanowisko, wersja_zrodla, rozpoczeto, zmieniono, zmieniony, opis FROM dokument_roboczy");

TDbParam* DraftParam(TDbQuery& query, const QString& name) { return query.FindParam(name); }

QString DraftRowKey(const TDraftTableDef& table, int rowId)
{
    return table.DraftTable() + u'|' + QString::number(rowId);
}

// ---- TDraftColumns --------------------------------------------------------

int TDocumentDrafts::TDraftColumns::IndexOf(QStringView name) const
{
    // The position found serves Names, Types and the values of a row alike. SameDraftName decides
    // what counts as equal, and -1 means that the table has no such column.
    for (qsizetype i = 0; i < Names.size(); ++i)
        if (SameDraftName(Names[i], name))
            return int(i);
    return -1;
}

QString TDocumentDrafts::TDraftColumns::NameList(const QString& prefix) const { return ColumnList(Names, prefix); }

// ---- TDocumentDrafts: core -----------------------------------------------

TDocumentDrafts::TDocumentDrafts(TDbConnection* connection, TDocumentDefinition* definition,
                                 const TDocumentDraftOwner& owner)
    : FConnection(connection), FDefinition(definition), FOwner(owner), FKind(TDbKind::Other)
{
    // Both pointers are checked before their first use below. They are kept but never deleted
    // here, so the connection and the definition must outlive this object.
    if (!connection)
        throw EDocumentDraftError(QStringLiteral("Wersje robocze dokumentów: brak połączenia z bazą danych."));
    if (!definition)
        throw EDocumentDraftError(QStringLiteral("Wersje robocze dokumentów: brak definicji typu dokumentu."));
    // A connection that matches none of these stays TDbKind::Other. It is not refused here;
    // InsertSql and ExecInsert raise the error.
    if (IsSQLiteConnection(*connection))
        FKind = TDbKind::SQLite;
    else if (IsSqlCompactConnection(*connection))
        FKind = TDbKind::SqlCompact;
    else if (IsSqlServerConnection(*connection))
        FKind = TDbKind::SqlServer;
    // The order collected here gives each table the index that RowKey builds on.
    definition->Header().CollectTables(FTables);
}

TDocumentDrafts::~TDocumentDrafts() = default;

QString TDocumentDrafts::DraftTableName(const QString& sourceTable) const
{
    return TableDefOf(sourceTable).DraftTable();
}

const TDraftTableDef& TDocumentDrafts::TableDefOf(const QString& sourceTable) const
{
    const TDraftTableDef* table = FDefinition->Header().Find(sourceTable);
    if (!table)
        throw EDocumentDraftError(
            Format("Dokument typu %s nie ma tabeli %s.", FDefinition->DocumentType(), sourceTable));
    return *table;
}

int TDocumentDrafts::TableIndex(const TDraftTableDef& table) const
{
    // Tables are matched by address, not by name, so the argument must be the definition's own
    // object; a copy of it would raise the error below.
    for (size_t i = 0; i < FTables.size(); ++i)
        if (FTables[i] == &table)
            return int(i);
    throw EDocumentDraftError(
        Format("Dokument typu %s nie ma tabeli %s.", FDefinition->DocumentType(), table.SourceTable()));
}

qint64 TDocumentDrafts::RowKey(const TDraftTableDef& table, int rowId) const
{
    // The table's index fills the upper 32 bits and the row id the lower 32: index 2 with row 5
    // gives 2 * 4294967296 + 5 = 8589934597. The cast to quint32 keeps the sign of a negative id
    // from spreading into the table's half.
    return (qint64(TableIndex(table)) << 32) | qint64(quint32(rowId));
}

const TDocumentDrafts::TDraftColumns& TDocumentDrafts::TableColumns(const TDraftTableDef& table)
{
    // The database is asked once per table; a later change of its columns is not seen by this
    // instance. A failed check throws before anything is cached, so the next call checks again.
    auto cached = FColumns.find(&table);
    if (cached != FColumns.end())
        return *cached->second;

    const std::vector<TDraftColumnInfo> real = TDocumentDraftSchema::ReadColumns(*FConnection, table.SourceTable());
    // The working table has columns of its own under the reserved names, so a real column with
    // such a name could not be told apart from them.
    for (const TDraftColumnInfo& column : real)
        if (IsReservedDraftColumn(column.Name))
            throw EDocumentDraftError(Format("Tabela %s: kolumna %s jest zarezerwowana dla tabel roboczych.",
                                             table.SourceTable(), column.Name));
    auto columns = std::make_unique<TDraftColumns>();
    for (const TDraftColumnInfo& column : real) {
        columns->Names << column.Name;
        columns->Types.push_back(column.FieldType);
    }

    const std::vector<TDraftColumnInfo> working = TDocumentDraftSchema::ReadColumns(*FConnection, table.DraftTable());
    // Only the names are filled, since this catalogue serves just the comparison by IndexOf.
    TDraftColumns workingNames;
    for (const TDraftColumnInfo& column : working)
        workingNames.Names << column.Name;
    QStringList missing;
    // The tables are compared in both directions. A missing working column would leave a real
    // value with no place to go; an extra one would be absent from the catalogue built from the
    // real table.
    for (const QString& name : std::as_const(columns->Names))
        if (workingNames.IndexOf(name) < 0)
            missing << name;
    QStringList extra;
    for (const QString& name : std::as_const(workingNames.Names))
        if (!IsReservedDraftColumn(name) && columns->IndexOf(name) < 0)
            extra << name;
    if (!missing.isEmpty())
        throw EDocumentDraftError(Format("Tabela robocza %s nie ma kolumn tabeli %s: %s. Dodaj krok migracji (TDocumentDraftSchema.AddMissingColumns).",
                                         table.DraftTable(), table.SourceTable(), missing.join(QStringLiteral(", "))));
    if (!extra.isEmpty())
        throw EDocumentDraftError(
            Format("Tabela robocza %s ma kolumny, których nie ma w tabeli %s: %s. Usuń je krokiem migracji.",
                   table.DraftTable(), table.SourceTable(), extra.join(QStringLiteral(", "))));

    // StatementsOf takes the positions of the parent, version and reference columns without
    // testing for -1, so their presence is settled here.
    if (!table.IsHeader() && columns->IndexOf(table.ParentField()) < 0)
        throw EDocumentDraftError(
            Format("Tabela %s nie ma kolumny %s (wiersz nadrzędny).", table.SourceTable(), table.ParentField()));
    if (table.IsHeader() && !FDefinition->VersionField().isEmpty()
        && columns->IndexOf(FDefinition->VersionField()) < 0)
        throw EDocumentDraftError(
            Format("Tabela %s nie ma kolumny wersji %s.", table.SourceTable(), FDefinition->VersionField()));
    for (const TDraftReference& reference : table.References()) {
        if (columns->IndexOf(reference.Field) < 0)
            throw EDocumentDraftError(
                Format("Tabela %s nie ma kolumny odwołania %s.", table.SourceTable(), reference.Field));
        // Called only for its exception: a reference must point to a table of the same definition.
        TableDefOf(reference.TargetSourceTable);
    }

    // The reference stays good after the move, because the map takes over the pointer while the
    // catalogue itself stays where it is.
    const TDraftColumns& result = *columns;
    FColumns.emplace(&table, std::move(columns));
    return result;
}

void TDocumentDrafts::InTransaction(const std::function<void()>& step) { RunInTransaction(*FConnection, step); }

TDraftRowIdArray TDocumentDrafts::QueryIds(const QString& sql, const std::function<void(TDbQuery&)>& bind)
{
    TDbQuery q(*FConnection, sql);
    if (bind)
        bind(q);
    TDraftRowIdArray ids;
    // The id must be the first column of the SELECT. No rows give an empty array.
    for (q.Open(); !q.Eof(); q.Next())
        ids.push_back(q.Field(0).AsInteger());
    return ids;
}

QString TDocumentDrafts::InsertSql(const QString& table, const QString& columns, const QString& params) const
{
    if (FKind == TDbKind::Other)
        throw EDocumentDraftError(Format("Wersje robocze dokumentów: nieobsługiwany typ bazy danych %s.",
                                         ConnectionProviderName(*FConnection)));
    // SQL Server hands the new id back as a result row of the INSERT itself; the other kinds get
    // the plain statement, and ExecInsert asks for the id afterwards.
    const bool server = FKind == TDbKind::SqlServer;
    // With no columns to set, an empty pair of lists would not be valid SQL, so the row is made
    // from the defaults.
    if (columns.isEmpty())
        return QStringLiteral("INSERT INTO ") + table
            + (server ? QStringLiteral(" OUTPUT INSERTED.id DEFAULT VALUES") : QStringLiteral(" DEFAULT VALUES"));
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns
        + (server ? QStringLiteral(") OUTPUT INSERTED.id VALUES (") : QStringLiteral(") VALUES (")) + params
        + QStringLiteral(")");
}

int TDocumentDrafts::ExecInsert(TDbQuery& query)
{
    // The query must carry SQL from InsertSql for the same kind: the SQL Server branch opens it
    // and reads the OUTPUT row, while the others execute it and then ask the connection.
    switch (FKind) {
    case TDbKind::SqlServer: {
        query.Open();
        const int id = query.Field(0).AsInteger();
        query.Close();
        return id;
    }
    case TDbKind::SQLite:
        // The rowid that SQLite gives the insert just run on this connection
        // (what "SELECT last_insert_rowid()" would read).
        query.ExecSQL();
        return int(query.LastInsertId());
    case TDbKind::SqlCompact: {
        query.ExecSQL();
        // @@IDENTITY gives the last identity value of the connection, so this must run on the same
        // connection, before another insert.
        TDbQuery identity(*FConnection, QStringLiteral("SELECT @@IDENTITY"));
        identity.Open();
        return identity.Field(0).AsInteger();
    }
    case TDbKind::Other: break;
    }
    throw EDocumentDraftError(Format("Wersje robocze dokumentów: nieobsługiwany typ bazy danych %s.",
                                     ConnectionProviderName(*FConnection)));
}

int TDocumentDrafts::InsertReturningId(const QString& table, const QString& columns, const QString& params,
                                       const std::function<void(TDbQuery&)>& bind)
{
    TDbQuery q(*FConnection, InsertSql(table, columns, params));
    if (bind)
        bind(q);
    return ExecInsert(q);
}

TDocumentDrafts::TTableStatements& TDocumentDrafts::StatementsOf(TTableStatementMap& map, const TDraftTableDef& table)
{
    // The caller owns the map and so decides how long the entries live. Their Columns pointers
    // lead into FColumns, which lasts as long as this object.
    auto found = map.find(&table);
    if (found != map.end())
        return *found->second;
    auto statements = std::make_unique<TTableStatements>();
    const TDraftColumns& columns = TableColumns(table);
    statements->Columns = &columns;
    if (!table.IsHeader())
        statements->ParentIndex = columns.IndexOf(table.ParentField());
    if (table.IsHeader() && !FDefinition->VersionField().isEmpty())
        statements->VersionIndex = columns.IndexOf(FDefinition->VersionField());
    // One slot per column, null where the column is no reference. With columns A, B, C and a
    // reference from B to table T, the slots are null, T, null.
    statements->ReferenceTargets.assign(size_t(columns.Names.size()), nullptr);
    for (const TDraftReference& reference : table.References())
        statements->ReferenceTargets[size_t(columns.IndexOf(reference.Field))] =
            &TableDefOf(reference.TargetSourceTable);
    TTableStatements& result = *statements;
    map.emplace(&table, std::move(statements));
    return result;
}

void TDocumentDrafts::SetDraftParam(TDbQuery& query, QStringView name, const QVariant& value,
                                    TFieldType fieldType) const
{
    // A parameter that the SQL does not contain is passed over without an error.
    if (TDbParam* param = query.FindParam(name))
        SetDraftParam(*param, value, fieldType);
}

void TDocumentDrafts::SetDraftParam(TDbParam& param, const QVariant& value, TFieldType fieldType) const
{
    BindDraftValue(param, value, fieldType, FKind == TDbKind::SqlServer, FKind == TDbKind::SqlCompact);
}

void BindDraftValue(TDbParam& param, const QVariant& value, TFieldType fieldType, bool sqlServer, bool sqlCompact)
{
    if (!value.isValid() || value.isNull()) {
        // A null still needs a type. Unknown and long text columns send it as a plain wide string;
        // the rest use their own type.
        param.SetNull(fieldType == ftUnknown || fieldType == ftWideMemo ? ftWideString : fieldType);
        return;
    }
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString();
        // The length counts UTF-16 units: 4000 still binds as a short text, 4001 as a long one. A
        // text stays a text even for a numeric column, since this branch returns before the field
        // type is looked at.
        const bool isLong = fieldType == ftWideMemo || text.size() > kShortTextLimit;
        if (isLong && sqlServer)
            param.SetAsMemo(text);
        else
            param.SetAsString(text);
        return;
    }
    // SQL Server Compact gets amounts as BCD, ahead of the money binding used for the other kinds.
    // A value with no exact amount falls through to the generic binding at the end.
    if (sqlCompact && (fieldType == ftCurrency || fieldType == ftBCD)) {
        if (const std::optional<Money> amount = ExactMoney(value)) {
            param.SetAsBCD(*amount);
            return;
        }
    }
    switch (fieldType) {
    case ftSmallint: param.SetAsSmallInt(qint16(value.toInt())); return;
    case ftFloat: param.SetAsFloat(DoubleOf(value)); return;
    case ftCurrency:
    case ftBCD:
        if (const std::optional<Money> amount = ExactMoney(value)) {
            param.SetAsMoney(*amount);
            return;
        }
        break;
    default: break;
    }
    // Bound as the value is, so that nothing is converted on the way.
    param.SetDataType(ftUnknown);
    // Integers narrower than int are widened first; other values keep their own type.
    param.SetValue(IsSmallInteger(value) ? QVariant(value.toInt()) : value);
}

QVariant TDocumentDrafts::FieldValue(const TDbQuery& query, int index, TFieldType fieldType) const
{
    const TDbField field = query.Field(index);
    const TDbValueKind kind = field.Kind();
    // An invalid variant stands for NULL, and BindDraftValue turns it back into NULL on writing.
    if (kind == TDbValueKind::Null)
        return QVariant();
    const bool number = kind == TDbValueKind::Integer || kind == TDbValueKind::Float;
    // The declared type chooses the form and the stored kind must fit it. On a mismatch the case
    // breaks, and the raw value at the end is returned rather than lost.
    switch (fieldType) {
    case ftInteger:
    case ftSmallint:
        if (kind == TDbValueKind::Integer) {
            const qint64 v = field.AsLargeInt();
            // A value outside the int range stays 64-bit instead of being cut: 2147483647 comes
            // back as int, 2147483648 as qint64.
            return v >= INT32_MIN && v <= INT32_MAX ? QVariant(int(v)) : QVariant(v);
        }
        break;
    case ftLargeint:
        if (kind == TDbValueKind::Integer)
            return QVariant(field.AsLargeInt());
        break;
    case ftBoolean:
        // Booleans stored as integers: zero is false, any other number true.
        if (kind == TDbValueKind::Integer)
            return QVariant(field.AsLargeInt() != 0);
        break;
    case ftCurrency:
    case ftBCD:
        if (number)
            return QVariant::fromValue(field.AsMoney());
        // An amount stored as text is parsed after trimming; text that is no amount goes back
        // unchanged.
        if (kind == TDbValueKind::Text)
            if (const std::optional<Money> amount = Money::TryParse(field.AsString().trimmed()))
                return QVariant::fromValue(*amount);
        break;
    case ftFloat:
        if (number)
            return QVariant(field.AsFloat());
        break;
    case ftDateTime: {
        const QDateTime when = field.AsDateTime();
        // Content that gives no valid date falls through to the raw value.
        if (when.isValid())
            return QVariant(when);
        break;
    }
    default: break;
    }
    return field.Value();
}

// ---- TDocumentDraftContext ------------------------------------------------

TDocumentDraftContext::TDocumentDraftContext(TDocumentDrafts& drafts, const TDocumentDraftInfo& info)
    : FDrafts(drafts), FInfo(info), FIsNew(info.IsNew())
{
}

TDbConnection& TDocumentDraftContext::Connection() const { return FDrafts.Connection(); }

TDocumentDraftOwner TDocumentDraftContext::Owner() const { return FDrafts.Owner(); }

QVariant TDocumentDraftContext::GetHeaderValue(const QString& field) const
{
    // The header's row id comes from FInfo, so no lookup is needed to find the row.
    return FDrafts.ReadRowValue(FInfo.Id, FDrafts.Definition().Header(), FInfo.HeaderRowId, field);
}

void TDocumentDraftContext::SetHeaderValue(const QString& field, const QVariant& value)
{
    FDrafts.WriteRowValue(FInfo.Id, FDrafts.Definition().Header(), FInfo.HeaderRowId, field, value);
}

QVariant TDocumentDraftContext::GetValue(const QString& sourceTable, int rowId, const QString& field) const
{
    // TableDefOf raises an error for a table outside the definition before any row is read.
    return FDrafts.ReadRowValue(FInfo.Id, FDrafts.TableDefOf(sourceTable), rowId, field);
}

void TDocumentDraftContext::SetValue(const QString& sourceTable, int rowId, const QString& field,
                                     const QVariant& value)
{
    FDrafts.WriteRowValue(FInfo.Id, FDrafts.TableDefOf(sourceTable), rowId, field, value);
}

TDraftRowIdArray TDocumentDraftContext::RowIds(const QString& sourceTable, int parentRowId) const
{
    return FDrafts.DoRowIds(FInfo.Id, FDrafts.TableDefOf(sourceTable), parentRowId);
}

// Fetches the ids and counts them, so its cost grows with the number of rows. The 0 is the same
// parent value that TDocumentDrafts::RowIds uses by default.
int TDocumentDraftContext::RowCount(const QString& sourceTable) const { return int(RowIds(sourceTable, 0).size()); }

} // namespace vendaro
