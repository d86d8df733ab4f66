// Committing a draft into the real tables.
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/DbParams.h"
#include "core/drafts/DocumentDrafts.h"
#include "core/drafts/DocumentDraftsInternal.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

namespace vendaro {

namespace {

// Commit checks a draft, writes it into the real tables in one transaction and then removes the
// draft. CommitDraft runs the definition's steps around the write, and CommitTables is the generic
// write: it loads the draft rows, deletes real rows the draft dropped, then inserts or updates the
// rest, parents before children. A shared TCommitState maps draft rows to real ids, which is how
// parent columns and references get translated. References to rows not yet written go in as NULL
// and are filled at the end. Rows or versions changed meanwhile raise a conflict.
[[noreturn]] void RowLeftDocument(int sourceId, const TDraftTableDef& table)
{
    throw EDocumentDraftConflict(Format("Wiersz %d tabeli %s nie należy już do dokumentu (zmiana po rozpoczęciu edycji). Zmian nie zapisano - wersja robocza została zachowana.",
                                        sourceId, table.SourceTable()));
}

// The parameters of the real tables' columns are numbered, never named after
// the columns: a document may have a column of any name, and none may collide
// with the commit's own parameters (the row id, the version checked).
QString ColumnParam(int index) { return QStringLiteral("kol") + QString::number(index + 1); }

// Builds the value list for InsertSql in the order of the column catalogue, which has to match the
// order of NameList. Three columns give ":kol1, :kol2, :kol3"; no columns give an empty text.
QString ColumnParamList(int count)
{
    QString list;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            list += QStringLiteral(", ");
        list += u':' + ColumnParam(i);
    }
    return list;
}

} // namespace

// Validation comes before the transaction, so a draft with errors never reaches CommitDraft, and
// whatever errors the definition collected arrive in one exception. An exception inside the lambda
// has to undo everything, because the conflict messages tell the user that the draft was kept.
int TDocumentDrafts::Commit(int draftId)
{
    const TDocumentDraftInfo info = LoadInfo(draftId);
    EnsureOwner(info);
    {
        TDocumentDraftContext context(*this, info);
        QStringList errors;
        FDefinition->Validate(context, errors);
        if (!errors.isEmpty())
            throw EDocumentDraftValidation(errors);
    }
    int documentId = 0;
    InTransaction([&] {
        documentId = CommitDraft(draftId);
        // Written once the save is really in the database: when the commit
        // joins a caller's transaction, that transaction's end decides.
        const QString line = Format("Zapisano dokument %s (id %d) z wersji roboczej %d%s.",
                                    FDefinition->DocumentType(), documentId, draftId,
                                    info.IsNew() ? QStringLiteral(" - nowy dokument") : QString());
        // The text is captured by value: the callback can run after this lambda and its local
        // variables are gone.
        FConnection->AfterCommit([line] { LogInfo(line); });
    });
    return documentId;
}

int TDocumentDrafts::CommitDraft(int draftId)
{
    // The registry row is read again here because the draft may have been discarded or taken over
    // while validation ran; LoadInfo or EnsureOwner then stops the commit before any write.
    const TDocumentDraftInfo info = LoadInfo(draftId);
    EnsureOwner(info);
    TDocumentDraftContext context(*this, info);
    FDefinition->BeforeCommit(context);
    const int documentId = FDefinition->CommitDocument(context);
    // Real ids start at 1. Stopping here keeps the draft, since DeleteDraft has not run yet.
    if (documentId < 1)
        throw EDocumentDraftError(
            Format("Zapis dokumentu %s nie zwrócił jego identyfikatora.", FDefinition->DocumentType()));
    // Set before the AfterCommit step, so that the definition can find the real document there
    // even if it was new when the commit began.
    context.SetDocumentId(documentId);
    FDefinition->AfterCommit(context);
    // Comes last because the definition's steps above may still read the draft rows through the
    // context.
    DeleteDraft(draftId);
    return documentId;
}

// Returns the draft's rows of one table in id order, with Values parallel to the column catalogue.
// A SourceId of 0 marks a row that was added in the draft and has no real counterpart.
std::vector<TDocumentDrafts::TDraftRow> TDocumentDrafts::ReadDraftRows(const TDraftTableDef& table, int draftId)
{
    const TDraftColumns& columns = TableColumns(table);
    QString sql = QStringLiteral("SELECT id, id_zrodlowy, id_nadrzedny_roboczy");
    if (!columns.Names.isEmpty())
        sql += QStringLiteral(", ") + columns.NameList(QString());
    sql += QStringLiteral(" FROM ") + table.DraftTable()
        + QStringLiteral(" WHERE id_dokument_roboczy = :id_dokument_roboczy ORDER BY id");
    TDbQuery q(*FConnection, sql);
    SetParamInteger(q, u"id_dokument_roboczy", draftId);
    std::vector<TDraftRow> rows;
    const int count = int(columns.Names.size());
    for (q.Open(); !q.Eof(); q.Next()) {
        TDraftRow row;
        row.Id = q.Field(0).AsInteger();
        row.SourceId = q.Field(1).AsInteger();
        row.ParentId = q.Field(2).AsInteger();
        row.Values.reserve(count);
        // Three fixed fields precede the catalogue columns in the SELECT, so column 0 is field 3
        // and column 2 is field 5. Adding a fixed field means changing this offset too.
        for (int i = 0; i < count; ++i)
            row.Values << FieldValue(q, i + 3, columns.Types[size_t(i)]);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Fills state.Rows and state.Alive table by table. It depends on FTables listing a parent before
// its children: the parent's surviving rows must already be in Alive when the children are
// filtered.
void TDocumentDrafts::LoadDraftRows(int draftId, TCommitState& state)
{
    state.Rows.resize(FTables.size());
    for (size_t i = 0; i < FTables.size(); ++i) {
        const TDraftTableDef& table = *FTables[i];
        std::vector<TDraftRow> rows = ReadDraftRows(table, draftId);
        if (!table.IsHeader()) {
            // A row whose parent is gone from the draft goes with it, and so
            // do its own descendants (their parents are not kept alive).
            const TDraftTableDef& parent = *table.Parent();
            for (size_t k = rows.size(); k-- > 0;)
                if (!state.Alive.contains(RowKey(parent, rows[k].ParentId)))
                    rows.erase(rows.begin() + qsizetype(k));
        }
        for (const TDraftRow& row : rows)
            state.Alive.insert(RowKey(table, row.Id));
        state.Rows[i] = std::move(rows);
    }
}

// Binds one draft row to the prepared insert or update, translating draft ids into real ones. The
// version and parent columns take the values passed in, whatever the draft holds for them. A
// reference not yet resolvable is added to deferred with RealId 0, which the caller replaces once
// it knows the row's real id.
void TDocumentDrafts::BindSourceRow(TCommitState& state, TTableStatements& statements, bool forUpdate,
                                    const TDraftTableDef& table, const TDraftRow& row, int realParentId,
                                    int versionValue, std::vector<TDeferredReference>& deferred)
{
    const TDraftColumns& columns = *statements.Columns;
    const std::vector<TDbParam*>& params = forUpdate ? statements.UpdateParams : statements.InsertParams;
    for (int i = 0; i < int(columns.Names.size()); ++i) {
        QVariant value;
        const TDraftTableDef* target = statements.ReferenceTargets[size_t(i)];
        if (i == statements.VersionIndex) {
            value = versionValue;
        } else if (i == statements.ParentIndex) {
            value = realParentId;
        } else if (target && !row.Values[i].isNull()) {
            // Suppose a row refers to draft row 7. If row 7 came from real row 70, CommitTables
            // has already mapped it and 70 is bound at once. If it is new and still unwritten, it
            // is only in Alive, so NULL is bound for now. If it is in neither, the reference
            // points outside the draft and the commit fails.
            const int targetDraftId = row.Values[i].toInt();
            const qint64 key = RowKey(*target, targetDraftId);
            const auto mapped = state.IdMap.constFind(key);
            if (mapped != state.IdMap.constEnd()) {
                value = *mapped;
            } else if (state.Alive.contains(key)) {
                // The target row is written later in this commit: NULL now,
                // the real id once it exists.
                deferred.push_back({&table, 0, columns.Names[i], target, targetDraftId});
            } else {
                throw EDocumentDraftError(Format("Kolumna %s.%s wskazuje wiersz %d, którego nie ma w dokumencie.",
                                                 table.SourceTable(), columns.Names[i], targetDraftId));
            }
        } else {
            value = row.Values[i];
        }
        SetDraftParam(*params[size_t(i)], value, columns.Types[size_t(i)]);
    }
}

// Inserts one row and returns its new real id. The caller must put that id into IdMap, or the
// row's children and the references to it cannot be resolved.
int TDocumentDrafts::InsertSourceRow(TCommitState& state, const TDraftTableDef& table, const TDraftRow& row,
                                     int realParentId, int versionValue)
{
    TTableStatements& statements = StatementsOf(state.Statements, table);
    const TDraftColumns& columns = *statements.Columns;
    // The statement is built for the first row of a table and reused for the rest of the commit.
    // InsertParams points into this query, so the two have to be replaced together.
    if (!statements.Insert) {
        statements.Insert = std::make_unique<TDbQuery>(
            *FConnection,
            InsertSql(table.SourceTable(), columns.NameList(QString()), ColumnParamList(int(columns.Names.size()))));
        for (int i = 0; i < int(columns.Names.size()); ++i)
            statements.InsertParams.push_back(DraftParam(*statements.Insert, ColumnParam(i)));
    }
    // Kept apart from state.Deferred until the insert has returned an id, because each entry needs
    // the real id of the row that holds the reference.
    std::vector<TDeferredReference> deferred;
    BindSourceRow(state, statements, false, table, row, realParentId, versionValue, deferred);
    const int id = ExecInsert(*statements.Insert);
    for (TDeferredReference& reference : deferred) {
        reference.RealId = id;
        state.Deferred.push_back(std::move(reference));
    }
    return id;
}

// Updates an existing real row and treats "no row matched" as a conflict. For a table with a
// version column the row must still have the version seen when the draft was made: with
// SourceVersion 4, the statement sets 5 and matches only while the stored value is 4.
void TDocumentDrafts::UpdateSourceRow(TCommitState& state, const TDraftTableDef& table, const TDraftRow& row,
                                      int realParentId, const TDocumentDraftInfo& info)
{
    TTableStatements& statements = StatementsOf(state.Statements, table);
    const TDraftColumns& columns = *statements.Columns;
    const bool noColumns = columns.Names.isEmpty();
    if (!statements.Update) {
        QString sql;
        if (noColumns) {
            // Nothing to write: the row only has to be there still.
            sql = QStringLiteral("SELECT id FROM ") + table.SourceTable() + QStringLiteral(" WHERE id = :id");
        } else {
            QString assignments;
            for (int i = 0; i < int(columns.Names.size()); ++i) {
                if (!assignments.isEmpty())
                    assignments += QStringLiteral(", ");
                assignments += columns.Names[i] + QStringLiteral(" = :") + ColumnParam(i);
            }
            sql = QStringLiteral("UPDATE ") + table.SourceTable() + QStringLiteral(" SET ") + assignments
                + QStringLiteral(" WHERE id = :id");
            // COALESCE makes a NULL version count as 0, as a plain comparison with NULL would
            // never match and every save of such a document would look like a conflict.
            if (statements.VersionIndex >= 0)
                sql += QStringLiteral(" AND COALESCE(") + columns.Names[statements.VersionIndex]
                    + QStringLiteral(", 0) = :wersja_zrodla");
        }
        statements.Update = std::make_unique<TDbQuery>(*FConnection, sql);
        for (int i = 0; i < int(columns.Names.size()); ++i)
            statements.UpdateParams.push_back(DraftParam(*statements.Update, ColumnParam(i)));
        statements.UpdateId = DraftParam(*statements.Update, QStringLiteral("id"));
        statements.UpdateVersion = DraftParam(*statements.Update, QStringLiteral("wersja_zrodla"));
    }
    std::vector<TDeferredReference> deferred;
    BindSourceRow(state, statements, true, table, row, realParentId, info.SourceVersion + 1, deferred);
    statements.UpdateId->SetAsInteger(row.SourceId);
    // The parameter exists only when the version condition was added above; otherwise DraftParam
    // gave nullptr.
    if (statements.UpdateVersion)
        statements.UpdateVersion->SetAsInteger(info.SourceVersion);
    bool found;
    // A table without catalogue columns has a SELECT here instead of an UPDATE, so existence is
    // read from the result. Closing it lets the same statement run again for the next row.
    if (noColumns) {
        statements.Update->Open();
        found = !statements.Update->Eof();
        statements.Update->Close();
    } else {
        found = statements.Update->ExecSQL() > 0;
    }
    if (!found) {
        if (!table.IsHeader())
            throw EDocumentDraftConflict(Format("Wiersz %d tabeli %s został usunięty po rozpoczęciu edycji. Zmian nie zapisano - wersja robocza została zachowana.",
                                                row.SourceId, table.SourceTable()));
        // A header update can miss because the document is gone or because its version moved on.
        // This second look-up, by id alone, tells the two apart for the message.
        TDbQuery q(*FConnection,
                   QStringLiteral("SELECT id FROM ") + table.SourceTable() + QStringLiteral(" WHERE id = :id"));
        SetParamInteger(q, u"id", row.SourceId);
        q.Open();
        if (q.Eof())
            throw EDocumentDraftConflict(QStringLiteral("Dokument został usunięty po rozpoczęciu edycji. Zmian nie zapisano - wersja robocza została zachowana."));
        throw EDocumentDraftConflict(QStringLiteral("Dokument został zmieniony po rozpoczęciu edycji (przez innego użytkownika lub program). Zmian nie zapisano - wersja robocza została zachowana."));
    }
    for (TDeferredReference& reference : deferred) {
        reference.RealId = row.SourceId;
        state.Deferred.push_back(std::move(reference));
    }
}

// Deletes the real rows that the draft no longer carries. It has to run before new rows are
// inserted: they would show up among the document's current rows without being carried over, and
// would be deleted again.
void TDocumentDrafts::DeleteRemovedRows(TCommitState& state, int documentId)
{
    // A document deleted meanwhile took its rows with it; say so rather than
    // name the first of its rows that is gone.
    {
        TDbQuery q(*FConnection,
                   QStringLiteral("SELECT id FROM ") + FTables.front()->SourceTable() + QStringLiteral(" WHERE id = :id"));
        SetParamInteger(q, u"id", documentId);
        q.Open();
        if (q.Eof())
            throw EDocumentDraftConflict(QStringLiteral("Dokument został usunięty po rozpoczęciu edycji. Zmian nie zapisano - wersja robocza została zachowana."));
    }
    // The rows the real document has now, table by table.
    std::vector<TDraftRowIdArray> current(FTables.size());
    // The search starts from the header id and goes down the tree. Each table is queried once per
    // parent id found earlier, so parents must come first in FTables.
    current[0] = {documentId};
    for (size_t i = 1; i < FTables.size(); ++i) {
        const TDraftTableDef& table = *FTables[i];
        const TDraftColumns& columns = TableColumns(table);
        const QString& parentField = columns.Names[columns.IndexOf(table.ParentField())];
        TDbQuery q(*FConnection, QStringLiteral("SELECT id FROM ") + table.SourceTable() + QStringLiteral(" WHERE ")
                                     + parentField + QStringLiteral(" = :") + parentField
                                     + QStringLiteral(" ORDER BY id"));
        for (int parentId : current[size_t(TableIndex(*table.Parent()))]) {
            SetParamInteger(q, parentField, parentId);
            for (q.Open(); !q.Eof(); q.Next())
                current[i].push_back(q.Field(0).AsInteger());
            q.Close();
        }
    }
    // Every row the draft carries over must still belong to the document.
    std::vector<QSet<int>> carried(FTables.size());
    for (size_t i = 1; i < FTables.size(); ++i) {
        const QSet<int> now(current[i].begin(), current[i].end());
        // Membership is checked per table and not per parent, so a row moved to another parent
        // within the same document passes. A row that is now under a different document, or
        // deleted, does not.
        for (const TDraftRow& row : state.Rows[i]) {
            if (row.SourceId == 0)
                continue;
            if (!now.contains(row.SourceId))
                RowLeftDocument(row.SourceId, *FTables[i]);
            carried[i].insert(row.SourceId);
        }
    }
    // What the draft no longer has is deleted, children before parents.
    for (size_t i = FTables.size(); i-- > 1;) {
        TDbQuery q(*FConnection,
                   QStringLiteral("DELETE FROM ") + FTables[i]->SourceTable() + QStringLiteral(" WHERE id = :id"));
        // With current rows 10, 11 and 12 and a draft carrying 10, 12 and one new row, only 11 is
        // deleted. The outer loop stops at index 1, so the header itself is never removed here.
        for (int id : current[i]) {
            if (carried[i].contains(id))
                continue;
            SetParamInteger(q, u"id", id);
            q.ExecSQL();
        }
    }
}

// Must run after all tables are written, when IdMap covers the new rows as well. Each entry gets
// its own UPDATE, since table and column differ from one to the next.
void TDocumentDrafts::ApplyDeferredReferences(TCommitState& state)
{
    for (const TDeferredReference& reference : state.Deferred) {
        const auto mapped = state.IdMap.constFind(RowKey(*reference.Target, reference.TargetDraftId));
        if (mapped == state.IdMap.constEnd())
            throw EDocumentDraftError(Format("Kolumna %s.%s wskazuje wiersz %d, którego nie zapisano.",
                                             reference.Table->SourceTable(), reference.Field,
                                             reference.TargetDraftId));
        TDbQuery q(*FConnection, QStringLiteral("UPDATE ") + reference.Table->SourceTable() + QStringLiteral(" SET ")
                                     + reference.Field + QStringLiteral(" = :wartosc WHERE id = :id"));
        SetParamInteger(q, u"wartosc", *mapped);
        SetParamInteger(q, u"id", reference.RealId);
        q.ExecSQL();
    }
}

// Writes all rows of the draft and returns the real document id. It needs a surrounding
// transaction: removed rows are deleted before the header's version is checked, so a conflict
// found then has to bring them back.
int TDocumentDrafts::CommitTables(const TDocumentDraftInfo& info)
{
    TCommitState state;
    state.Info = &info;
    LoadDraftRows(info.Id, state);
    if (state.Rows[0].size() != 1)
        throw EDocumentDraftError(Format("Wersja robocza %d nie ma nagłówka dokumentu.", info.Id));

    // Rows that already exist are mapped before anything is written, so references to them resolve
    // immediately, whatever the table order. Only references to new rows can end up deferred.
    for (size_t i = 0; i < FTables.size(); ++i)
        for (const TDraftRow& row : state.Rows[i])
            if (row.SourceId >= 1)
                state.IdMap.insert(RowKey(*FTables[i], row.Id), row.SourceId);

    const TDraftTableDef& header = *FTables.front();
    const TDraftRow& headerRow = state.Rows[0].front();
    int documentId;
    if (info.IsNew()) {
        if (headerRow.SourceId != 0)
            throw EDocumentDraftError(
                Format("Wersja robocza %d nowego dokumentu wskazuje istniejący nagłówek.", info.Id));
        // A new document has no real rows yet: a row that names one would be
        // taken away from another document.
        for (size_t i = 1; i < FTables.size(); ++i)
            for (const TDraftRow& row : state.Rows[i])
                if (row.SourceId != 0)
                    RowLeftDocument(row.SourceId, *FTables[i]);
        // A new document starts at version 1. The parent id 0 is a filler, as the header has no
        // parent.
        documentId = InsertSourceRow(state, header, headerRow, 0, 1);
        state.IdMap.insert(RowKey(header, headerRow.Id), documentId);
    } else {
        if (headerRow.SourceId != info.DocumentId)
            throw EDocumentDraftError(
                Format("Wersja robocza %d wskazuje inny dokument niż w rejestrze.", info.Id));
        documentId = info.DocumentId;
        DeleteRemovedRows(state, documentId);
        UpdateSourceRow(state, header, headerRow, 0, info);
    }

    for (size_t i = 1; i < FTables.size(); ++i) {
        const TDraftTableDef& table = *FTables[i];
        const TDraftTableDef& parent = *table.Parent();
        for (const TDraftRow& row : state.Rows[i]) {
            // The parent is always mapped by now: orphans were dropped on loading, and the
            // parent's table was written earlier. If header draft row 3 became document 50, a line
            // with ParentId 3 gets 50 here.
            const int realParentId = state.IdMap.value(RowKey(parent, row.ParentId));
            if (row.SourceId == 0)
                state.IdMap.insert(RowKey(table, row.Id), InsertSourceRow(state, table, row, realParentId, 0));
            else
                UpdateSourceRow(state, table, row, realParentId, info);
        }
    }
    ApplyDeferredReferences(state);
    return documentId;
}

} // namespace vendaro
