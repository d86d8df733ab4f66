// Rows and values of the working tables.
#include "base/Format.h"
#include "core/db/DbParams.h"
#include "core/drafts/DocumentDrafts.h"
#include "core/drafts/DocumentDraftsInternal.h"
#include "platform/db/DbQuery.h"

namespace vendaro {

namespace {

// A row id that does not exist and one that belongs to another draft both end here, because the
// callers' queries match on id and draft together. The message names the source table, not the
// working table behind it.
[[noreturn]] void RowNotInDraft(int rowId, const TDraftTableDef& table, int draftId)
{
    throw EDocumentDraftError(
        Format("Wiersz %d tabeli %s nie należy do wersji roboczej %d.", rowId, table.SourceTable(), draftId));
}

// Binds the pair used by the statements that address one row within its draft. The row id alone
// would also match rows of other drafts, since all drafts share the same working table.
void BindRow(TDbQuery& q, int rowId, int draftId)
{
    SetParamInteger(q, u"id", rowId);
    SetParamInteger(q, u"id_dokument_roboczy", draftId);
}

} // namespace

bool TDocumentDrafts::RowExists(int draftId, const TDraftTableDef& table, int rowId)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT id FROM ") + table.DraftTable()
                                 + QStringLiteral(" WHERE id = :id AND id_dokument_roboczy = :id_dokument_roboczy"));
    BindRow(q, rowId, draftId);
    q.Open();
    return !q.Eof();
}

// The field is looked up in the column list first, and the name taken from that list goes into the
// SQL, because a column name cannot be bound as a parameter. An unknown field therefore raises
// before a query is built.
QVariant TDocumentDrafts::ReadRowValue(int draftId, const TDraftTableDef& table, int rowId, const QString& field)
{
    const TDraftColumns& columns = TableColumns(table);
    const int index = columns.IndexOf(field);
    if (index < 0)
        throw EDocumentDraftError(Format("Tabela %s nie ma kolumny %s.", table.SourceTable(), field));
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + columns.Names[index] + QStringLiteral(" FROM ")
                                 + table.DraftTable()
                                 + QStringLiteral(" WHERE id = :id AND id_dokument_roboczy = :id_dokument_roboczy"));
    BindRow(q, rowId, draftId);
    q.Open();
    if (q.Eof())
        RowNotInDraft(rowId, table, draftId);
    // The query selects a single column, hence field 0. Types runs parallel to Names, so the index
    // found above fits both.
    return FieldValue(q, 0, columns.Types[size_t(index)]);
}

// Leaves ownership, the transaction and the change mark to the caller; SetValue supplies all
// three.
void TDocumentDrafts::WriteRowValue(int draftId, const TDraftTableDef& table, int rowId, const QString& field,
                                    const QVariant& value)
{
    const TDraftColumns& columns = TableColumns(table);
    const int index = columns.IndexOf(field);
    if (index < 0)
        throw EDocumentDraftError(Format("Tabela %s nie ma kolumny %s.", table.SourceTable(), field));
    const QString& column = columns.Names[index];
    TDbQuery q(*FConnection, QStringLiteral("UPDATE ") + table.DraftTable() + QStringLiteral(" SET ") + column
                                 + QStringLiteral(" = :") + column
                                 + QStringLiteral(" WHERE id = :id AND id_dokument_roboczy = :id_dokument_roboczy"));
    SetDraftParam(q, column, value, columns.Types[size_t(index)]);
    BindRow(q, rowId, draftId);
    // The update itself shows whether the row is in the draft, so no RowExists call comes first:
    // zero affected rows counts as not found.
    if (q.ExecSQL() == 0)
        RowNotInDraft(rowId, table, draftId);
}

// Parent ids here are ids of working rows, not of source rows. A parentRowId of 0 drops the parent
// condition and returns the rows of the whole table within the draft.
TDraftRowIdArray TDocumentDrafts::DoRowIds(int draftId, const TDraftTableDef& table, int parentRowId)
{
    QString sql = QStringLiteral("SELECT id FROM ") + table.DraftTable()
        + QStringLiteral(" WHERE id_dokument_roboczy = :id_dokument_roboczy");
    if (parentRowId != 0)
        sql += QStringLiteral(" AND id_nadrzedny_roboczy = :id_nadrzedny_roboczy");
    sql += QStringLiteral(" ORDER BY id");
    return QueryIds(sql, [&](TDbQuery& q) {
        SetParamInteger(q, u"id_dokument_roboczy", draftId);
        SetParamInteger(q, u"id_nadrzedny_roboczy", parentRowId);
    });
}

// Deletes depth first, so children are gone before the row they hang on. The final DELETE matches
// on id alone, so the row must already be known to belong to the draft: DeleteRow checks it with
// RowExists, and the recursion gets its ids from DoRowIds. A rowId of 0 must not come in, as
// DoRowIds would then return the child rows of the whole draft.
void TDocumentDrafts::DeleteRowTree(int draftId, const TDraftTableDef& table, int rowId)
{
    for (const auto& child : table.Children())
        for (int childRow : DoRowIds(draftId, *child, rowId))
            DeleteRowTree(draftId, *child, childRow);
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM ") + table.DraftTable() + QStringLiteral(" WHERE id = :id"));
    SetParamInteger(q, u"id", rowId);
    q.ExecSQL();
}

// parentRowId is the working id of a row in the parent table. The new row gets only its draft and
// parent links; its other columns are left out of the insert, id_zrodlowy included.
int TDocumentDrafts::AddRow(int draftId, const QString& sourceTable, int parentRowId)
{
    const TDocumentDraftInfo info = LoadInfo(draftId);
    EnsureOwner(info);
    const TDraftTableDef& table = TableDefOf(sourceTable);
    // The header is refused before table.Parent() is dereferenced below, as it is the root of the
    // table tree.
    if (table.IsHeader())
        throw EDocumentDraftError(QStringLiteral("Nagłówek dokumentu jest jeden - nie można dodać kolejnego."));
    const TDraftColumns& columns = TableColumns(table);
    const TDraftTableDef& parent = *table.Parent();
    if (!RowExists(draftId, parent, parentRowId))
        throw EDocumentDraftError(Format("Wiersz nadrzędny %d tabeli %s nie należy do wersji roboczej %d.",
                                         parentRowId, parent.SourceTable(), draftId));
    // The parent field has to be among the table's columns, since the index is used unchecked.
    const QString& parentField = columns.Names[columns.IndexOf(table.ParentField())];
    int rowId = 0;
    // The insert and the change mark go together: a draft must never hold a
    // row while still marked unchanged, or the clean-up of unchanged drafts
    // would throw the work away.
    InTransaction([&] {
        rowId = InsertReturningId(table.DraftTable(),
                                  QStringLiteral("id_dokument_roboczy, id_nadrzedny_roboczy, ") + parentField,
                                  QStringLiteral(":id_dokument_roboczy, :id_nadrzedny_roboczy, :") + parentField,
                                  [&](TDbQuery& q) {
                                      SetParamInteger(q, u"id_dokument_roboczy", draftId);
                                      SetParamInteger(q, u"id_nadrzedny_roboczy", parentRowId);
                                      // The table's own parent column gets the working id too,
                                      // just as InsertDraftRow writes it for copied rows, so both
                                      // links agree within the draft.
                                      SetParamInteger(q, parentField, parentRowId);
                                  });
        UpdateRegistry(info, true);
    });
    return rowId;
}

// Removes the row with everything below it. The RowExists check has to come first, because
// DeleteRowTree does not look at the draft of the row it is given.
void TDocumentDrafts::DeleteRow(int draftId, const QString& sourceTable, int rowId)
{
    const TDocumentDraftInfo info = LoadInfo(draftId);
    EnsureOwner(info);
    const TDraftTableDef& table = TableDefOf(sourceTable);
    if (table.IsHeader())
        throw EDocumentDraftError(QStringLiteral("Nie można usunąć nagłówka dokumentu - odrzuć wersję roboczą."));
    if (!RowExists(draftId, table, rowId))
        RowNotInDraft(rowId, table, draftId);
    // One transaction, so a failure halfway cannot leave a partly removed tree or a deletion
    // without its change mark.
    InTransaction([&] {
        DeleteRowTree(draftId, table, rowId);
        UpdateRegistry(info, true);
    });
}

// Reading calls no EnsureOwner, unlike the methods that change rows.
QVariant TDocumentDrafts::GetValue(int draftId, const QString& sourceTable, int rowId, const QString& field)
{
    LoadInfo(draftId);
    return ReadRowValue(draftId, TableDefOf(sourceTable), rowId, field);
}

void TDocumentDrafts::SetValue(int draftId, const QString& sourceTable, int rowId, const QString& field,
                               const QVariant& value)
{
    const TDocumentDraftInfo info = LoadInfo(draftId);
    EnsureOwner(info);
    const TDraftTableDef& table = TableDefOf(sourceTable);
    // If WriteRowValue throws for an unknown field or a row outside the draft, UpdateRegistry is
    // not reached and the draft gets no change mark.
    InTransaction([&] {
        WriteRowValue(draftId, table, rowId, field, value);
        UpdateRegistry(info, true);
    });
}

// Pass 0 as parentRowId to get the table's rows under all parents; as in GetValue, ownership is
// not checked.
TDraftRowIdArray TDocumentDrafts::RowIds(int draftId, const QString& sourceTable, int parentRowId)
{
    LoadInfo(draftId);
    return DoRowIds(draftId, TableDefOf(sourceTable), parentRowId);
}

} // namespace vendaro
