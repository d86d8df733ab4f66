#pragma once
#include "core/drafts/DocumentDefinition.h"
#include "platform/db/DbTypes.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vendaro {

class TDbConnection;
class TDbQuery;
class TDbParam;

// Working copies of the documents of one kind, on one connection, for one
// owner (the logged-in user in the chosen company). Every edit is stored at
// once in the working tables; a commit writes the draft into the real tables
// in one transaction. An instance belongs to one thread and one connection.
class TDocumentDrafts {
public:
    // The column catalogue of one table: names as the real table spells them
    // and how their values are bound.
    struct TDraftColumns {
        QStringList Names;
        std::vector<TFieldType> Types;
        int IndexOf(QStringView name) const;
        QString NameList(const QString& prefix) const;
    };

    // One row read from a working or a real table.
    struct TDraftRow {
        int Id = 0;
        int SourceId = 0;
        int ParentId = 0;
        QVariantList Values; // in the catalogue's order
    };

    // A reference that can be written only once its target row exists.
    struct TDeferredReference {
        const TDraftTableDef* Table = nullptr;
        int RealId = 0;
        QString Field;
        const TDraftTableDef* Target = nullptr;
        int TargetDraftId = 0;
    };

    // Nothing touches the database here.
    TDocumentDrafts(TDbConnection* connection, TDocumentDefinition* definition, const TDocumentDraftOwner& owner);
    ~TDocumentDrafts();
    TDocumentDrafts(const TDocumentDrafts&) = delete;
    TDocumentDrafts& operator=(const TDocumentDrafts&) = delete;

    TDbConnection& Connection() const { return *FConnection; }
    TDocumentDefinition& Definition() const { return *FDefinition; }
    const TDocumentDraftOwner& Owner() const { return FOwner; }
    // The working table of a real table of the definition.
    QString DraftTableName(const QString& sourceTable) const;

    // Registry, owners and locks.
    TDocumentDraftInfo Get(int draftId);
    bool FindForDocument(int documentId, TDocumentDraftInfo& info);
    std::vector<TDocumentDraftInfo> List(bool allUsers = false);
    static std::vector<TDocumentDraftInfo> ListForUser(TDbConnection* connection, const TDocumentDraftOwner& owner);
    // For kinds that write their working tables with their own SQL: check
    // before, mark the draft changed after.
    void CheckOwner(int draftId);
    void Touch(int draftId);
    void Discard(int draftId);
    void TakeOver(int draftId);
    // Discards the owner's drafts of this kind that hold no change; the number found.
    int DiscardUnchanged();
    void RestoreWarnings(int draftId, QStringList& warnings);

    // Rows and values.
    int AddRow(int draftId, const QString& sourceTable, int parentRowId);
    void DeleteRow(int draftId, const QString& sourceTable, int rowId);
    QVariant GetValue(int draftId, const QString& sourceTable, int rowId, const QString& field);
    void SetValue(int draftId, const QString& sourceTable, int rowId, const QString& field, const QVariant& value);
    TDraftRowIdArray RowIds(int draftId, const QString& sourceTable, int parentRowId = 0);

    // Starting drafts.
    TDocumentDraftInfo BeginNew();
    TDocumentDraftInfo BeginEdit(int documentId);
    TDocumentDraftInfo BeginCopy(int sourceDocumentId);

    // Validates the draft and writes it into the real tables; the document id.
    int Commit(int draftId);
    // The generic write of a draft into the real tables (the base of
    // TDocumentDefinition::CommitDocument); runs inside the commit's transaction.
    int CommitTables(const TDocumentDraftInfo& info);

private:
    friend class TDocumentDraftContext;
    class TTableStatements;
    struct TCommitState;
    using TTableStatementMap = std::map<const TDraftTableDef*, std::unique_ptr<TTableStatements>>;

    enum class TDbKind { SQLite, SqlServer, SqlCompact, Other };

    // Core.
    const TDraftTableDef& TableDefOf(const QString& sourceTable) const;
    int TableIndex(const TDraftTableDef& table) const;
    const TDraftColumns& TableColumns(const TDraftTableDef& table);
    void InTransaction(const std::function<void()>& step);
    TDraftRowIdArray QueryIds(const QString& sql, const std::function<void(TDbQuery&)>& bind);
    int InsertReturningId(const QString& table, const QString& columns, const QString& params,
                          const std::function<void(TDbQuery&)>& bind);
    QString InsertSql(const QString& table, const QString& columns, const QString& params) const;
    int ExecInsert(TDbQuery& query);
    TTableStatements& StatementsOf(TTableStatementMap& map, const TDraftTableDef& table);
    void SetDraftParam(TDbQuery& query, QStringView name, const QVariant& value, TFieldType fieldType) const;
    void SetDraftParam(TDbParam& param, const QVariant& value, TFieldType fieldType) const;
    QVariant FieldValue(const TDbQuery& query, int index, TFieldType fieldType) const;

    // Registry.
    bool TryReadInfo(int draftId, TDocumentDraftInfo& info);
    TDocumentDraftInfo LoadInfo(int draftId);
    int HeaderRowIdOf(int draftId);
    void EnsureOwner(const TDocumentDraftInfo& info) const;
    int CreateRegistry(int documentId, int sourceVersion);
    void CreateLock(int documentId, int draftId);
    void UpdateRegistry(const TDocumentDraftInfo& info, bool changed);
    void DeleteDraft(int draftId);

    // Rows.
    bool RowExists(int draftId, const TDraftTableDef& table, int rowId);
    QVariant ReadRowValue(int draftId, const TDraftTableDef& table, int rowId, const QString& field);
    void WriteRowValue(int draftId, const TDraftTableDef& table, int rowId, const QString& field,
                       const QVariant& value);
    TDraftRowIdArray DoRowIds(int draftId, const TDraftTableDef& table, int parentRowId);
    void DeleteRowTree(int draftId, const TDraftTableDef& table, int rowId);

    // Starting.
    int ReadSourceVersion(int documentId);
    std::vector<TDraftRow> ReadSourceRows(const TDraftTableDef& table, const QString& keyField, int keyValue);
    int InsertDraftRow(TTableStatements& statements, const TDraftTableDef& table, int draftId, int sourceId,
                       int parentDraftId, const TDraftRow& row);
    void CopySourceRows(const TDraftTableDef& table, const QString& keyField, int keyValue, int draftId,
                        int parentDraftId, bool keepSourceIds, QHash<qint64, int>& idMap,
                        TTableStatementMap& statements);
    int CopyDocument(int draftId, int documentId, bool keepSourceIds);
    void RemapReferences(int draftId, const QHash<qint64, int>& idMap);

    // Committing.
    int CommitDraft(int draftId);
    std::vector<TDraftRow> ReadDraftRows(const TDraftTableDef& table, int draftId);
    void LoadDraftRows(int draftId, TCommitState& state);
    void BindSourceRow(TCommitState& state, TTableStatements& statements, bool forUpdate, const TDraftTableDef& table,
                       const TDraftRow& row, int realParentId, int versionValue,
                       std::vector<TDeferredReference>& deferred);
    int InsertSourceRow(TCommitState& state, const TDraftTableDef& table, const TDraftRow& row, int realParentId,
                        int versionValue);
    void UpdateSourceRow(TCommitState& state, const TDraftTableDef& table, const TDraftRow& row, int realParentId,
                         const TDocumentDraftInfo& info);
    void DeleteRemovedRows(TCommitState& state, int documentId);
    void ApplyDeferredReferences(TCommitState& state);

    // A key of (table, row id) that tells rows of all tables apart.
    qint64 RowKey(const TDraftTableDef& table, int rowId) const;

    TDbConnection* FConnection;
    TDocumentDefinition* FDefinition;
    TDocumentDraftOwner FOwner;
    TDbKind FKind;
    std::map<const TDraftTableDef*, std::unique_ptr<TDraftColumns>> FColumns;
    std::vector<const TDraftTableDef*> FTables;
};

// "<working table>|<id>": how the rows of a draft are told apart across tables.
QString DraftRowKey(const TDraftTableDef& table, int rowId);

} // namespace vendaro
