// Starting drafts: a new document, an edit of a document, a copy of one.
#include "base/Format.h"
#include "core/db/DbParams.h"
#include "core/drafts/DocumentDrafts.h"
#include "core/drafts/DocumentDraftsInternal.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

namespace vendaro {

// Also serves as the existence check for a document. Without a version field the query selects id
// instead, so a missing document still raises, and the version returned is 0.
int TDocumentDrafts::ReadSourceVersion(int documentId)
{
    const TDraftTableDef& header = *FTables.front();
    const TDraftColumns& columns = TableColumns(header);
    const QString& versionField = FDefinition->VersionField();
    const QString column =
        versionField.isEmpty() ? QStringLiteral("id") : columns.Names[columns.IndexOf(versionField)];
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + header.SourceTable()
                                 + QStringLiteral(" WHERE id = :id"));
    SetParamInteger(q, u"id", documentId);
    q.Open();
    if (q.Eof())
        throw EDocumentDraftError(
            Format("Dokument %s o id %d nie istnieje.", FDefinition->DocumentType(), documentId));
    return versionField.isEmpty() ? 0 : q.Field(0).AsInteger();
}

// Reads the rows whose keyField equals keyValue: the header by its id, child rows by their parent
// field. They are collected in a vector so that this query is finished before CopySourceRows
// starts inserting and descending.
std::vector<TDocumentDrafts::TDraftRow> TDocumentDrafts::ReadSourceRows(const TDraftTableDef& table,
                                                                        const QString& keyField, int keyValue)
{
    const TDraftColumns& columns = TableColumns(table);
    QString sql = QStringLiteral("SELECT id");
    if (!columns.Names.isEmpty())
        sql += QStringLiteral(", ") + columns.NameList(QString());
    // DoRowIds sorts by working id, so inserting in source id order keeps the rows in their
    // original sequence as long as generated ids grow.
    sql += QStringLiteral(" FROM ") + table.SourceTable() + QStringLiteral(" WHERE ") + keyField + QStringLiteral(" = :")
        + keyField + QStringLiteral(" ORDER BY id");
    TDbQuery q(*FConnection, sql);
    SetParamInteger(q, keyField, keyValue);
    std::vector<TDraftRow> rows;
    const int count = int(columns.Names.size());
    for (q.Open(); !q.Eof(); q.Next()) {
        TDraftRow row;
        row.Id = q.Field(0).AsInteger();
        row.Values.reserve(count);
        // Field 0 is the id, so column i sits in field i + 1: with two columns, Values[0] comes
        // from field 1 and Values[1] from field 2.
        for (int i = 0; i < count; ++i)
            row.Values << FieldValue(q, i + 1, columns.Types[size_t(i)]);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Inserts one row and returns its working id. For example, source row 12 under source parent 5,
// whose working row is 41, gets 41 in both id_nadrzedny_roboczy and its own parent column;
// id_zrodlowy is 12 in an edit and NULL in a copy.
int TDocumentDrafts::InsertDraftRow(TTableStatements& statements, const TDraftTableDef& table, int draftId,
                                    int sourceId, int parentDraftId, const TDraftRow& row)
{
    const TDraftColumns& columns = *statements.Columns;
    // The statement is built on the first row of a table and its parameters are looked up by name
    // once; later rows only set new values.
    if (!statements.Insert) {
        QString names = QStringLiteral("id_dokument_roboczy, id_zrodlowy, id_nadrzedny_roboczy");
        QString params = QStringLiteral(":id_dokument_roboczy, :id_zrodlowy, :id_nadrzedny_roboczy");
        if (!columns.Names.isEmpty()) {
            names += QStringLiteral(", ") + columns.NameList(QString());
            params += QStringLiteral(", ") + columns.NameList(QStringLiteral(":"));
        }
        statements.Insert = std::make_unique<TDbQuery>(*FConnection, InsertSql(table.DraftTable(), names, params));
        statements.InsertDraftId = DraftParam(*statements.Insert, QStringLiteral("id_dokument_roboczy"));
        statements.InsertSourceId = DraftParam(*statements.Insert, QStringLiteral("id_zrodlowy"));
        statements.InsertParentId = DraftParam(*statements.Insert, QStringLiteral("id_nadrzedny_roboczy"));
        // InsertParams follows the order of columns.Names, so one index fits the names, types,
        // parameters and row.Values in the loop below.
        for (const QString& name : columns.Names)
            statements.InsertParams.push_back(DraftParam(*statements.Insert, name));
    }
    statements.InsertDraftId->SetAsInteger(draftId);
    // An id of 0 means none and is stored as NULL: the source id in a copy, the parent of the
    // header row.
    auto setId = [](TDbParam* param, int id) {
        if (id == 0)
            param->SetNull(ftInteger);
        else
            param->SetAsInteger(id);
    };
    setId(statements.InsertSourceId, sourceId);
    setId(statements.InsertParentId, parentDraftId);
    for (int i = 0; i < int(columns.Names.size()); ++i) {
        TDbParam* param = statements.InsertParams[size_t(i)];
        // The source value of the parent column is dropped here, because it names a row of the
        // source table while the draft's rows must point at each other.
        if (i == statements.ParentIndex)
            setId(param, parentDraftId);
        else
            SetDraftParam(*param, row.Values[i], columns.Types[size_t(i)]);
    }
    return ExecInsert(*statements.Insert);
}

// Copies the matching rows and, below each, its child rows. A parent goes in before its children
// because they need its new working id. The idMap entries written on the way are what
// RemapReferences needs later.
void TDocumentDrafts::CopySourceRows(const TDraftTableDef& table, const QString& keyField, int keyValue, int draftId,
                                     int parentDraftId, bool keepSourceIds, QHash<qint64, int>& idMap,
                                     TTableStatementMap& statements)
{
    // The reference is used again after the recursive calls have looked up other tables in the
    // same map, so it has to stay valid across those lookups.
    TTableStatements& own = StatementsOf(statements, table);
    const std::vector<TDraftRow> rows = ReadSourceRows(table, keyField, keyValue);
    for (const TDraftRow& row : rows) {
        const int draftRowId =
            InsertDraftRow(own, table, draftId, keepSourceIds ? row.Id : 0, parentDraftId, row);
        // The key joins table and id, since rows of different tables can share an id.
        idMap.insert(RowKey(table, row.Id), draftRowId);
        for (const auto& child : table.Children()) {
            const TDraftColumns& childColumns = TableColumns(*child);
            const QString& parentField = childColumns.Names[childColumns.IndexOf(child->ParentField())];
            // Children are found by the source id of this row but attached to its working id,
            // hence both are passed.
            CopySourceRows(*child, parentField, row.Id, draftId, draftRowId, keepSourceIds, idMap, statements);
        }
    }
}

// Returns the working id of the header row. Run it inside a transaction, as the Begin methods do,
// because it can throw after rows have been inserted.
int TDocumentDrafts::CopyDocument(int draftId, int documentId, bool keepSourceIds)
{
    const TDraftTableDef& header = *FTables.front();
    QHash<qint64, int> idMap;
    {
        // The inner block releases the prepared inserts before RemapReferences runs its own
        // statements.
        TTableStatementMap statements;
        CopySourceRows(header, QStringLiteral("id"), documentId, draftId, 0, keepSourceIds, idMap, statements);
    }
    // A missing document yields no header row and so no map entry, which is how it is noticed here
    // without a further query.
    const auto headerRow = idMap.constFind(RowKey(header, documentId));
    if (headerRow == idMap.constEnd())
        throw EDocumentDraftError(
            Format("Dokument %s o id %d nie istnieje.", FDefinition->DocumentType(), documentId));
    const int headerDraftId = *headerRow;
    // Has to wait for the whole tree: a reference may point at a row that was copied after the one
    // holding it.
    RemapReferences(draftId, idMap);
    return headerDraftId;
}

// InsertDraftRow replaced only the parent links, so reference columns still hold source ids at
// this point. A value 12 whose target row was copied to working row 57 becomes 57. Run this once
// per draft; a second run would look up working ids as if they were source ids.
void TDocumentDrafts::RemapReferences(int draftId, const QHash<qint64, int>& idMap)
{
    for (const TDraftTableDef* table : FTables) {
        if (table->References().empty())
            continue;
        const TDraftColumns& columns = TableColumns(*table);
        for (const TDraftReference& reference : table->References()) {
            const TDraftTableDef& target = TableDefOf(reference.TargetSourceTable);
            const QString& column = columns.Names[columns.IndexOf(reference.Field)];
            // The pairs are collected and the query closed first, so the updates do not change a
            // column that is still being read.
            std::vector<std::pair<int, int>> pairs;
            {
                TDbQuery q(*FConnection, QStringLiteral("SELECT id, ") + column + QStringLiteral(" FROM ")
                                             + table->DraftTable()
                                             + QStringLiteral(" WHERE id_dokument_roboczy = :id_dokument_roboczy AND ")
                                             + column + QStringLiteral(" IS NOT NULL"));
                SetParamInteger(q, u"id_dokument_roboczy", draftId);
                for (q.Open(); !q.Eof(); q.Next())
                    pairs.emplace_back(q.Field(0).AsInteger(), q.Field(1).AsInteger());
            }
            if (pairs.empty())
                continue;
            TDbQuery update(*FConnection, QStringLiteral("UPDATE ") + table->DraftTable() + QStringLiteral(" SET ")
                                              + column + QStringLiteral(" = :") + column
                                              + QStringLiteral(" WHERE id = :id"));
            for (const auto& [rowId, value] : pairs) {
                // A value without a map entry points outside the copied document. Raising stops
                // the start of the draft rather than leaving a source id in a column of working
                // ids. NULL references never get here, as the query skips them.
                const auto mapped = idMap.constFind(RowKey(target, value));
                if (mapped == idMap.constEnd())
                    throw EDocumentDraftError(
                        Format("Kolumna %s.%s = %d wskazuje wiersz spoza dokumentu (to nie jest odwołanie wewnętrzne).",
                               table->SourceTable(), column, value));
                SetParamInteger(update, column, *mapped);
                SetParamInteger(update, u"id", rowId);
                update.ExecSQL();
            }
        }
    }
}

// Both zeros given to CreateRegistry stand for no source document and no version. The header row
// is inserted before InitializeNew so that the definition has a row to fill.
TDocumentDraftInfo TDocumentDrafts::BeginNew()
{
    int draftId = 0;
    InTransaction([&] {
        draftId = CreateRegistry(0, 0);
        InsertReturningId(FTables.front()->DraftTable(), QStringLiteral("id_dokument_roboczy"),
                          QStringLiteral(":id_dokument_roboczy"),
                          [&](TDbQuery& q) { SetParamInteger(q, u"id_dokument_roboczy", draftId); });
        TableColumns(*FTables.front());
        const TDocumentDraftInfo info = LoadInfo(draftId);
        {
            TDocumentDraftContext context(*this, info);
            FDefinition->InitializeNew(context);
        }
        // No change mark is passed, unlike in SetValue and AddRow: starting values are not the
        // user's work.
        UpdateRegistry(info, false);
    });
    // Loaded again, because the info read inside the transaction predates UpdateRegistry.
    return LoadInfo(draftId);
}

// Checks for an existing draft first, then asks the definition, and only then writes. Registry
// entry, lock and copied rows share one transaction, so a failure in any step leaves no
// half-started draft.
TDocumentDraftInfo TDocumentDrafts::BeginEdit(int documentId)
{
    if (documentId < 1)
        throw EDocumentDraftError(QStringLiteral("Podaj dokument do edycji."));
    TDocumentDraftInfo holder;
    // The flag tells the caller whether the current user holds the draft, as opposed to someone
    // else.
    if (FindForDocument(documentId, holder))
        throw EDocumentDraftLocked(holder, holder.UserId == FOwner.UserId);
    QString reason;
    if (!FDefinition->CanEdit(*FConnection, documentId, reason))
        throw EDocumentDraftError(reason.trimmed().isEmpty() ? QStringLiteral("Tego dokumentu nie można zmieniać.")
                                                             : reason);
    int draftId = 0;
    try {
        InTransaction([&] {
            // Raises for a missing document before anything has been written.
            const int version = ReadSourceVersion(documentId);
            draftId = CreateRegistry(documentId, version);
            // Needs the draft id from the registry, and comes before the copy so that a lock held
            // by another workstation is met before the rows are read and inserted.
            CreateLock(documentId, draftId);
            // Keeping the source ids records in id_zrodlowy which document row each working row
            // came from.
            CopyDocument(draftId, documentId, true);
            UpdateRegistry(LoadInfo(draftId), false);
        });
    } catch (const EDocumentDraftError&) {
        // These errors already carry their message. Only other failures, such as a database error
        // on the lock row, are examined for a lost race.
        throw;
    } catch (...) {
        // Another workstation may have started a draft of the document after
        // the check above; its lock row won. Inside a caller's transaction the
        // caller decides what the failure means.
        if (FConnection->InTransaction())
            throw;
        // No transaction is open any more, so the lookup can see a draft committed by the other
        // workstation. If there is none, the original error goes on unchanged.
        if (FindForDocument(documentId, holder))
            throw EDocumentDraftLocked(holder, holder.UserId == FOwner.UserId);
        throw;
    }
    return LoadInfo(draftId);
}

// The source is only read: there is no lock, no CanEdit call and no search for a running draft, so
// a document being edited can still be copied. The registry gets document 0 and the rows no source
// ids, which leaves the draft unconnected to its source.
TDocumentDraftInfo TDocumentDrafts::BeginCopy(int sourceDocumentId)
{
    if (sourceDocumentId < 1)
        throw EDocumentDraftError(QStringLiteral("Podaj dokument do skopiowania."));
    int draftId = 0;
    InTransaction([&] {
        // Called only for its exception on a missing document; the version is not used.
        ReadSourceVersion(sourceDocumentId);
        draftId = CreateRegistry(0, 0);
        CopyDocument(draftId, sourceDocumentId, false);
        const TDocumentDraftInfo info = LoadInfo(draftId);
        {
            TDocumentDraftContext context(*this, info);
            // Runs after CopyDocument, so the definition finds the complete rows with their
            // references remapped and can overwrite copied values.
            FDefinition->InitializeCopy(context);
        }
        UpdateRegistry(info, false);
    });
    return LoadInfo(draftId);
}

} // namespace vendaro
