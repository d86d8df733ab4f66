#pragma once
#include "masterdata/company/Company.h"

#include <QString>
#include <QStringList>

namespace vendaro {

class TDbConnection;
class TDbQuery;

// The migration module of the company table.
inline const QString kCompanyMigrationModule = QStringLiteral("Firmy");

// Registers the steps of the module "Firmy" on the global migrator. Safe to call
// more than once and from any thread; the repository calls it itself, and the
// program calls it at start with the other modules.
void RegisterCompanyMigrations();

enum TCompanySqlDialect { cpdSqlServer, cpdSQLite };

// The companies of the database, in the table `firma`. A plain class on a
// connection it does not own; it keeps no cache, every call reads the database.
// Runs on SQL Server and SQLite only. Main thread of its connection only.
class TCompanyRepository {
public:
    // Refuses a closed connection (EArgumentNilError) and a database kind other
    // than SQL Server or SQLite (ECompanyError), then brings the module "Firmy"
    // up to date (ECompanyError with the migrator's text when that fails).
    explicit TCompanyRepository(TDbConnection& connection);
    TCompanyRepository(const TCompanyRepository&) = delete;
    TCompanyRepository& operator=(const TCompanyRepository&) = delete;

    // "SQL Server" and "SQLite", letter case ignored.
    static bool IsSupportedProvider(const QString& provider);

    TCompanySqlDialect Dialect() const { return FDialect; }
    bool SchemaExists();
    // Runs the module "Firmy" through the migrator.
    void CreateSchema();

    // All companies by short name under the Polish collation, letter case
    // ignored; equal names by id.
    TCompanies GetCompanies();
    // False and an empty record when there is no such company.
    bool FindById(int id, TCompany& company);
    // The digits of the NIP (a PL prefix, spaces and dashes are dropped).
    bool FindByNip(const QString& nip, TCompany& company);
    int CompanyCount();
    // ECompanyError "Firma o identyfikatorze %d nie istnieje." when absent.
    TCompany Load(int id);
    // Normalises, validates, checks the kind and the uniqueness of NIP and
    // e-mail, then inserts or updates in one transaction (joining the caller's).
    // An update needs the version the record was read with; a lost race raises
    // ECompanyConflictError. On return the record is the row as stored.
    void Save(TCompany& company);
    // Refused with ECompanyError while other tables hold rows of the company.
    void Delete(int id);

    // The statements of the repository, per dialect (the SQL Server texts are
    // checked by tests that have no SQL Server to run them on).
    static QString SelectSql();
    static QString SelectAllSql(TCompanySqlDialect dialect);
    static QString InsertSql(TCompanySqlDialect dialect);
    static QString UpdateSql();
    // The statements of one step of the module "Firmy" on a connection's dialect.
    static QStringList SchemaStatements(const TDbConnection& connection, int version);
    static int SchemaVersionCount();

private:
    static TCompany ReadRow(const TDbQuery& query);
    static void BindValues(TDbQuery& query, const TCompany& company);
    static bool ReadFirst(TDbQuery& query, TCompany& company);
    int Insert(const TCompany& company);
    void Update(const TCompany& company);

    TDbConnection& FConnection;
    TCompanySqlDialect FDialect = cpdSQLite;
};

// The conflict message of a company saved meanwhile by another user.
QString CompanyConflictMessage(const QString& shortName);

} // namespace vendaro
