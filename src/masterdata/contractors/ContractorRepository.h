#pragma once
#include "base/Exceptions.h"
#include "masterdata/company/Contractor.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;
class TDbQuery;
class TContractorChangeHistory;

// The migration module of the contractor tables.
inline const QString kContractorMigrationModule = QStringLiteral("Kontrahenci");

// Registers the steps of "Kontrahenci" (migrated at start-up). Safe to call more
// than once and from any thread.
void RegisterContractorMigrations();

enum TContractorSqlDialect { cdSqlServer, cdSQLite };

// Refusals of the contractor repository.
VENDARO_EXCEPTION(EContractorError, Exception);

// The one class through which the whole program reads and writes contractors:
// the card (`kontrahent`), its bank accounts (`kontrahent_rachunek`) and its
// links to other contractors (`kontrahent_powiazanie`), scoped to one company.
// Every module that needs contractors builds one on its connection and the
// chosen company, uses it and frees it. It caches no data; every operation runs
// on the caller's connection, inside the caller's transaction when one is open.
// Each write and its change-log entries commit (or vanish) together.
//
// The schema is created by the start-up migration (or CreateSchema); the
// repository does not migrate by itself.
class TContractorRepository {
public:
    // A repository without company: it sees only contractors of no company.
    // A closed connection raises EArgumentNilError, another database kind EContractorError.
    explicit TContractorRepository(TDbConnection& connection);
    // A repository of one company (an id below 1 raises EContractorError). The
    // company's expired history entries are anonymised once per process run.
    TContractorRepository(TDbConnection& connection, int companyId);
    ~TContractorRepository();
    TContractorRepository(const TContractorRepository&) = delete;
    TContractorRepository& operator=(const TContractorRepository&) = delete;

    // "SQL Server" and "SQLite", letter case ignored.
    static bool IsSupportedProvider(const QString& provider);

    TDbConnection& Connection() const { return FConnection; }
    TContractorSqlDialect Dialect() const { return FDialect; }
    int CompanyId() const { return FCompanyId; }
    // The change log of the repository's company, its tables made sure of.
    TContractorChangeHistory& ChangeHistory();

    bool SchemaExists();
    // Runs "Firmy", "Kontrahenci" and "HistoriaKontrahentow"; the first failure
    // raises EContractorError with the migrator's text.
    void CreateSchema();

    // ---- reading ----
    // All contractors of the company with parent summary, accounts and links,
    // by short name in the Polish alphabet (letter case ignored), then by id.
    // Four statements whatever the number of contractors.
    TContractors GetContractors(bool activeOnly = false);
    bool FindById(int id, TContractor& contractor);
    bool ResolveContractor(int id, TContractor& contractor) { return FindById(id, contractor); }
    // The best matching top-level contractor: active first, then the lowest id.
    bool FindByTaxId(TTaxIdType type, const QString& country, const QString& taxId, TContractor& contractor);
    // Whether another contractor of the company (subordinate units too) has the identifier.
    bool TaxIdExists(TTaxIdType type, const QString& country, const QString& taxId, int exceptId);
    TContractors GetChildren(int parentId);
    int ContractorCount();
    // A text that changes whenever contractors, accounts, links or change-log
    // entries are added, removed or modified; compare for equality only.
    QString ChangeStamp();
    // Empty when the contractor is not in scope.
    TContractorBankAccounts GetBankAccounts(int contractorId);
    TContractorLinks GetLinks(int contractorId);
    // Replaces the process-wide list of VIES-active NIPs (all companies).
    void RefreshViesActiveNips();
    // Brings that list up to date after one card changed from before to after.
    void UpdateViesActiveNips(const TContractor& before, const TContractor& after);

    // ---- writing ----
    // Inserts (id 0) or updates the card alone; accounts and links of the record
    // are validated with it but not stored. On return the record is as stored.
    void Save(TContractor& contractor, const QString& source);
    // Deletes the contractor with its accounts and links, unless data refer to it.
    void Delete(int contractorId, const QString& source);
    // What still refers to the contractor; empty when it may be deleted.
    QString DeleteBlockers(int contractorId);
    void SaveBankAccount(int contractorId, TContractorBankAccount& account, const QString& source);
    void DeleteBankAccount(int accountId, const QString& source);
    void SetDefaultBankAccount(int accountId, const QString& source);
    void SaveLink(int contractorId, TContractorLink& link, const QString& source);
    void DeleteLink(int linkId, const QString& source);

    // The rows of the whole database that refer to `id` through a column named
    // `column` or `column_...` (the columns of its own child tables aside):
    // "table (count)" joined with ", "; empty when none.
    QString FindReferences(const QString& column, int id, const QStringList& excludedTables);

    // The statements of the repository, per dialect (the SQL Server texts are
    // checked as text only).
    static QString ContractorColumns();
    static QString InsertSql(TContractorSqlDialect dialect);
    static QString UpdateSql();
    static QString ChangeStampSql(bool hasCompany, bool withChangeLog);
    static QStringList SchemaStatements(const TDbConnection& connection, int version);
    static int SchemaVersionCount();

private:
    QString CompanyFilter(const QString& alias = QString()) const;
    void BindCompany(TDbQuery& query) const;
    bool InScope(int contractorId);
    bool ReadOne(int id, TContractor& contractor);
    TContractorBankAccounts LoadAccounts(int contractorId);
    TContractorLinks LoadLinks(int contractorId);
    int InsertReturningId(const QString& table, const QStringList& columns, const std::function<void(TDbQuery&)>& bind);
    int NextOrder(const QString& table, int contractorId);
    void NormalizeDefaultAccounts(int contractorId);
    int AccountOwner(int accountId);
    int LinkOwner(int linkId);
    QString NamesInScope(const QString& sql, int id, QStringView idParam);

    TDbConnection& FConnection;
    TContractorSqlDialect FDialect = cdSQLite;
    int FCompanyId = 0;
    std::unique_ptr<TContractorChangeHistory> FChanges;
};

} // namespace vendaro
