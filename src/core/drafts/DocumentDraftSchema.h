#pragma once
#include "platform/db/DbTypes.h"

#include <QString>
#include <optional>
#include <vector>

namespace vendaro {

class TDbConnection;
class TDbMigrator;

// The migration module of the draft registry and the edit locks.
inline const QString kDocumentDraftsModule = QStringLiteral("DokumentyRobocze");

// Registers the step that creates dokument_roboczy and dokument_blokada.
// Modules with drafts migrate this module before their own steps.
void RegisterDocumentDraftsMigration(TDbMigrator& migrator);
void RegisterDocumentDraftsMigration();

// One column of a table as the database describes it.
struct TDraftColumnInfo {
    QString Name;       // as the database spells it
    QString TypeText;   // the type (and " DEFAULT ..." when there is one), for a working table's DDL
    TFieldType FieldType = ftUnknown; // how values of the column are bound
};

// One row of INFORMATION_SCHEMA.COLUMNS (SQL Server and SQL Server Compact).
struct TDraftServerColumn {
    QString Name;
    QString DataType;
    std::optional<int> MaxLength;
    std::optional<int> Precision;
    std::optional<int> Scale;
    std::optional<int> DateTimePrecision;
    QString Default;
};

// Creation and extension of working tables, called from the migration steps
// of modules whose documents are edited in drafts.
class TDocumentDraftSchema {
public:
    // Creates `draftTable` beside `sourceTable`: the working columns, then every
    // real column except id with its type and default but nullable. A header's
    // working table names no parent; a child's names its parent's working table.
    static void CreateDraftTable(TDbConnection& connection, const QString& sourceTable, const QString& draftTable,
                                 const QString& parentDraftTable = {});
    // Adds to the working table the real columns it lacks; the number added.
    static int AddMissingColumns(TDbConnection& connection, const QString& sourceTable, const QString& draftTable);

    // The columns of a table except id, in the table's order. Raises
    // EDocumentDraftError for a table that does not exist.
    static std::vector<TDraftColumnInfo> ReadColumns(TDbConnection& connection, const QString& table);

    // The type text of a server column ("NVARCHAR(MAX)", "DECIMAL(18,2) DEFAULT ((0))").
    static QString ServerTypeText(const TDraftServerColumn& column, bool compact);
    // How values of a column of that declared type are bound.
    static TFieldType SQLiteFieldType(const QString& declaredType);
    static TFieldType ServerFieldType(const TDraftServerColumn& column);
};

} // namespace vendaro
