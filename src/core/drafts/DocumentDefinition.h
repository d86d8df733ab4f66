#pragma once
#include "base/Exceptions.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace vendaro {

class TDbConnection;
class TDocumentDrafts;
class TDocumentDraftContext;

// Ids of working rows, in ascending id order.
using TDraftRowIdArray = std::vector<int>;

// Table and column names of a document kind go into SQL text, so they are held
// to plain identifiers: a Latin letter or "_" first, then Latin letters, digits
// and "_". Nothing else (quotes, blanks, semicolons, comments) can get through.
bool IsDraftIdentifier(QStringView name);
// Raises EDocumentDraftError "<label> "<name>": niepoprawna nazwa ..." when the
// name is not an identifier.
void CheckDraftName(const QString& label, const QString& name);
// id, id_dokument_roboczy, id_zrodlowy, id_nadrzedny_roboczy (any letter case):
// the working tables' own columns.
bool IsReservedDraftColumn(QStringView name);
// Names of tables and columns compare without regard to letter case.
bool SameDraftName(QStringView a, QStringView b);
// A start time as shown in draft messages: "dd.mm.yyyy hh:mm"; empty for none.
QString DraftDateTimeText(const QDateTime& value);

// An internal reference: a column of a table that holds the id of a row of
// another table of the same document.
struct TDraftReference {
    QString Field;
    QString TargetSourceTable;
};

// One table of a document's tree: the real table, its working table, the
// column that links a row to its parent row, its child tables and its
// internal references. A table owns its children.
class TDraftTableDef {
public:
    // Without a parent the table is the header and has no parent column. An
    // empty working table name gives the real table's name with "_rob".
    TDraftTableDef(TDraftTableDef* parent, const QString& sourceTable, const QString& parentField,
                   const QString& draftTable = {});
    ~TDraftTableDef();
    TDraftTableDef(const TDraftTableDef&) = delete;
    TDraftTableDef& operator=(const TDraftTableDef&) = delete;

    TDraftTableDef* Parent() const { return FParent; }
    const QString& SourceTable() const { return FSourceTable; }
    const QString& DraftTable() const { return FDraftTable; }
    const QString& ParentField() const { return FParentField; }
    const std::vector<std::unique_ptr<TDraftTableDef>>& Children() const { return FChildren; }
    int ChildCount() const { return int(FChildren.size()); }
    // Raises EArgumentError for an index outside the list.
    TDraftTableDef& GetChild(int index) const;
    const std::vector<TDraftReference>& References() const { return FReferences; }
    bool IsHeader() const { return FParent == nullptr; }

    // Adds a child table linked to this one by `parentField` (a column of the
    // child's real table); refuses a table that is already in the tree.
    TDraftTableDef& AddChild(const QString& sourceTable, const QString& parentField, const QString& draftTable = {});
    // Declares that column `field` of this table holds the id of a row of
    // `targetSourceTable` of the same document.
    void AddReference(const QString& field, const QString& targetSourceTable);

    // This table or one below it, by real table name; nullptr when absent.
    const TDraftTableDef* Find(QStringView sourceTable) const;
    const TDraftTableDef* FindByDraftTable(QStringView draftTable) const;
    const TDraftTableDef* Root() const;
    // This table, then every child's subtree in order (parents before children).
    void CollectTables(std::vector<const TDraftTableDef*>& list) const;

private:
    bool NameInTree(QStringView name) const;

    TDraftTableDef* FParent;
    QString FSourceTable;
    QString FDraftTable;
    QString FParentField;
    std::vector<std::unique_ptr<TDraftTableDef>> FChildren;
    std::vector<TDraftReference> FReferences;
};

// Who works with drafts: the chosen company and the logged-in user.
struct TDocumentDraftOwner {
    int CompanyId = 0;     // 0: none
    int UserId = 0;        // 0: none
    QString UserName;      // as shown in messages
    QString Station;       // empty: this computer's name
    bool IsAdministrator = false;

    // The workstation written to the registry: Station trimmed, else the
    // computer's name; at most 100 characters.
    QString StationName() const;
};

// One draft as the registry dokument_roboczy holds it.
struct TDocumentDraftInfo {
    int Id = 0;
    QString DocumentType;
    int DocumentId = 0;   // 0: a document never saved
    int HeaderRowId = 0;  // the header's working row, where it was read
    int CompanyId = 0;
    int UserId = 0;
    QString UserName;
    QString Station;
    int SourceVersion = 0;
    QDateTime Started;
    QDateTime Modified;
    bool Changed = false;
    QString Caption;

    bool IsNew() const { return DocumentId == 0; }
    // "<user> (stanowisko <station>) od <start>", "-" for an empty name or station.
    QString OwnerText() const;
};

VENDARO_EXCEPTION(EDocumentDraftError, Exception);

// The document already has a draft (the user's own when SameUser).
class EDocumentDraftLocked : public EDocumentDraftError {
public:
    EDocumentDraftLocked(const TDocumentDraftInfo& info, bool sameUser);
    const TDocumentDraftInfo& Info() const { return FInfo; }
    bool SameUser() const { return FSameUser; }

private:
    TDocumentDraftInfo FInfo;
    bool FSameUser;
};

// A commit refused because the real document changed after the draft began.
VENDARO_EXCEPTION(EDocumentDraftConflict, EDocumentDraftError);

// A commit refused by the document kind's validation; Errors holds its lines.
class EDocumentDraftValidation : public EDocumentDraftError {
public:
    explicit EDocumentDraftValidation(const QStringList& errors);
    const QStringList& Errors() const { return FErrors; }

private:
    QStringList FErrors;
};

// The description of one document kind: its code, the tree of its tables, the
// version column of its header, and the operations the drafts service calls at
// fixed points of a draft's life. A kind subclasses it and builds its tree in
// its constructor; the definition outlives every service made with it.
class TDocumentDefinition {
public:
    TDocumentDefinition(const QString& documentType, const QString& headerSourceTable,
                        const QString& headerDraftTable = {});
    virtual ~TDocumentDefinition();
    TDocumentDefinition(const TDocumentDefinition&) = delete;
    TDocumentDefinition& operator=(const TDocumentDefinition&) = delete;

    const QString& DocumentType() const { return FDocumentType; }
    TDraftTableDef& Header() { return *FHeader; }
    const TDraftTableDef& Header() const { return *FHeader; }
    // The header's column counting saves; empty switches version checking off.
    const QString& VersionField() const { return FVersionField; }
    void SetVersionField(const QString& value);

    // A new document: fill its header (and rows) through the context.
    virtual void InitializeNew(TDocumentDraftContext& context);
    // A copy of an existing document: reset what a copy must not keep.
    virtual void InitializeCopy(TDocumentDraftContext& context);
    // Before a commit: one line per error stops it.
    virtual void Validate(TDocumentDraftContext& context, QStringList& errors);
    // Inside the commit's transaction, before the document is written.
    virtual void BeforeCommit(TDocumentDraftContext& context);
    // Before editing begins: false refuses, with a reason.
    virtual bool CanEdit(TDbConnection& connection, int documentId, QString& reason);
    // Writes the working copy into the real tables on the drafts' connection
    // and returns the document id; the base does the generic write.
    virtual int CommitDocument(TDocumentDraftContext& context);
    // Inside the commit's transaction, once the document id is known.
    virtual void AfterCommit(TDocumentDraftContext& context);
    // Warnings to show before a saved draft is resumed.
    virtual void CheckRestore(TDocumentDraftContext& context, QStringList& warnings);
    // The description stored in the registry.
    virtual QString Caption(TDocumentDraftContext& context);

private:
    QString FDocumentType;
    std::unique_ptr<TDraftTableDef> FHeader;
    QString FVersionField;
};

// The view of one draft that the service hands to a definition's operations.
// Its value operations neither re-read the registry nor check the owner nor
// mark the draft changed: they run inside the service's own steps.
class TDocumentDraftContext {
public:
    TDocumentDraftContext(TDocumentDrafts& drafts, const TDocumentDraftInfo& info);

    TDocumentDrafts& Drafts() const { return FDrafts; }
    TDbConnection& Connection() const;
    const TDocumentDraftInfo& Info() const { return FInfo; }
    TDocumentDraftOwner Owner() const;
    int DocumentId() const { return FInfo.DocumentId; }
    // Whether the draft was of a new document when the context was made; it
    // stays so after the commit has given the document its id.
    bool IsNew() const { return FIsNew; }

    QVariant GetHeaderValue(const QString& field) const;
    void SetHeaderValue(const QString& field, const QVariant& value);
    QVariant GetValue(const QString& sourceTable, int rowId, const QString& field) const;
    void SetValue(const QString& sourceTable, int rowId, const QString& field, const QVariant& value);
    // The draft's rows of the table, only those under `parentRowId` unless it is 0.
    TDraftRowIdArray RowIds(const QString& sourceTable, int parentRowId = 0) const;
    int RowCount(const QString& sourceTable) const;

private:
    friend class TDocumentDrafts;
    void SetDocumentId(int id) { FInfo.DocumentId = id; }

    TDocumentDrafts& FDrafts;
    TDocumentDraftInfo FInfo;
    bool FIsNew;
};

} // namespace vendaro
