#pragma once
// Internal to the drafts service: what its units share.
#include "core/drafts/DocumentDrafts.h"
#include "platform/db/DbQuery.h"

namespace vendaro {

// The statements of one table kept for the rows of one copy or one commit,
// with the parameters of each column found once, and the roles of its columns.
class TDocumentDrafts::TTableStatements {
public:
    const TDraftColumns* Columns = nullptr;
    int ParentIndex = -1;  // the parent column in the catalogue
    int VersionIndex = -1; // the header's version column
    std::vector<const TDraftTableDef*> ReferenceTargets; // per column; nullptr when not a reference

    std::unique_ptr<TDbQuery> Insert;
    std::vector<TDbParam*> InsertParams; // per column
    TDbParam* InsertDraftId = nullptr;
    TDbParam* InsertSourceId = nullptr;
    TDbParam* InsertParentId = nullptr;

    std::unique_ptr<TDbQuery> Update; // with no columns: a look-up of the row
    std::vector<TDbParam*> UpdateParams;
    TDbParam* UpdateId = nullptr;
    TDbParam* UpdateVersion = nullptr;
};

// The work state of one generic write of a draft.
struct TDocumentDrafts::TCommitState {
    const TDocumentDraftInfo* Info = nullptr;
    std::vector<std::vector<TDraftRow>> Rows; // per table of the pre-order list
    QSet<qint64> Alive;
    QHash<qint64, int> IdMap;
    std::vector<TDeferredReference> Deferred;
    TTableStatementMap Statements;
};

// "SELECT id, typ_dokumentu, ... FROM dokument_roboczy"
extern const QString kDraftRegistrySelect;

// The parameter of the query by name, or nullptr.
TDbParam* DraftParam(TDbQuery& query, const QString& name);

// Binds a value of a column of the given field type the way each database
// needs it: a typed NULL, long texts as memos on SQL Server, exact decimals.
void BindDraftValue(TDbParam& param, const QVariant& value, TFieldType fieldType, bool sqlServer, bool sqlCompact);

} // namespace vendaro
