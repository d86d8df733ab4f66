#pragma once
#include "masterdata/company/BusinessSuspension.h"

#include <QStringList>

#include <memory>

namespace vendaro {

class TDbConnection;
class TCompanyRepository;

inline const QString kBusinessSuspensionModule = QStringLiteral("ZawieszenieDzialalnosci");

// Registers the step of "ZawieszenieDzialalnosci" on the global migrator; safe to call
// more than once. The table is created when the database is prepared at start.
void RegisterBusinessSuspensionMigration();

// The suspension periods of the companies, in `firma_zawieszenie`. Runs on the caller's
// thread and connection; a save checks for overlaps and writes in one transaction
// (joining the caller's), so two users cannot store overlapping periods.
class TBusinessSuspensionRepository {
public:
    explicit TBusinessSuspensionRepository(TDbConnection* connection);
    ~TBusinessSuspensionRepository();
    TBusinessSuspensionRepository(const TBusinessSuspensionRepository&) = delete;
    TBusinessSuspensionRepository& operator=(const TBusinessSuspensionRepository&) = delete;

    bool SchemaExists();
    void CreateSchema();
    // Ordered by the day of suspension, then id; empty without the table.
    TBusinessSuspensions GetSuspensions(int companyId);
    // Inserts (Id 0) or updates; hands back the stored form (whole days, trimmed notes, the id).
    void Save(TBusinessSuspension& item, const QString& user);
    // A period that no longer exists is no error.
    void Delete(int companyId, int id);

    // The statement that creates the table, on a connection's dialect.
    static QString CreateTableSql(const TDbConnection& connection);

private:
    void RequireCompany(int companyId);

    TDbConnection& FConnection;
    std::unique_ptr<TCompanyRepository> FCompanies;
};

}  // namespace vendaro
