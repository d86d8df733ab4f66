#pragma once
// The store of other revenues (przychod_pozostaly, migration module
// "PozostalePrzychody").
#include "ledger/otherrevenue/OtherRevenue.h"
#include "masterdata/company/Company.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace vendaro {

class TCompanyRepository;
class TDbConnection;
class TDbMigrator;
class TDbQuery;

inline const QString kOtherRevenueMigrationModule = QStringLiteral("PozostalePrzychody");

// The statements of step 1 on the connection's dialect; refuses another database kind.
QStringList OtherRevenueSchemaStatements(const TDbConnection& connection);
// Registers, once, "Firmy" and then "PozostalePrzychody" on the global migrator.
void RegisterOtherRevenueMigrations();
void RegisterOtherRevenueMigrations(TDbMigrator& migrator);

class TOtherRevenueRepository {
public:
    // Refuses no connection (EArgumentNilError) and a database kind other than
    // SQL Server or SQLite (EOtherRevenueError).
    explicit TOtherRevenueRepository(TDbConnection* connection);
    ~TOtherRevenueRepository();
    TOtherRevenueRepository(const TOtherRevenueRepository&) = delete;
    TOtherRevenueRepository& operator=(const TOtherRevenueRepository&) = delete;
    static std::unique_ptr<TOtherRevenueRepository> Create(TDbConnection* connection);

    static bool IsSupportedProvider(const QString& provider);

    bool SchemaExists();
    void CreateSchema();

    // Dated from the day of `from` to the day of `to`, both included, whatever
    // the time; by date, then id.
    TOtherRevenueArray GetRevenues(int companyId, const QDate& from, const QDate& to);
    TOtherRevenueArray GetForPeriod(int companyId, int year, int month);
    // Any company; false and a cleared record when absent.
    bool FindById(int id, TOtherRevenue& revenue);
    // "PP/n/yyyy" after the highest PP number of the documents dated in the year.
    QString NextDocumentNo(int companyId, int year);
    // Inserts or updates; the record comes back as stored. A refusal leaves it as it was.
    void Save(TOtherRevenue& revenue);
    // A missing id does nothing.
    void Delete(int id);

    // The statements of a save, per dialect.
    static QString InsertSql(bool sqlServer);
    static QString UpdateSql();

private:
    TCompany LoadCompany(int companyId);
    TOtherRevenueArray QueryRevenues(const QString& where, const std::function<void(TDbQuery&)>& setParams);

    TDbConnection* FConnection;
    bool FIsSqlServer = false;
    std::unique_ptr<TCompanyRepository> FCompanies;
};

} // namespace vendaro
