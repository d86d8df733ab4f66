#pragma once
// The companies' vehicles in the table `pojazd`, created and extended by the
// migration module "Pojazdy". Saves normalise and validate the vehicle, keep
// the registration number and the VIN unique in the company, and write in one
// transaction (joining the caller's); a vehicle is deleted only when no other
// table refers to it. No cache: every call reads the database. Main thread of
// its connection only.
#include "purchases/vehicles/Vehicle.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace vendaro {

class TDbConnection;
class TDbQuery;
class TCompanyRepository;

inline const QString kVehiclesMigrationModule = QStringLiteral("Pojazdy");

// Registers the four steps of "Pojazdy" (after "Firmy") on the global migrator,
// once; safe from any thread.
void RegisterVehicleMigrations();

enum TVehicleSqlDialect { vdSqlServer, vdSQLite };

class TVehicleRepository {
public:
    // Refuses a closed connection (EArgumentNilError) and a database kind other
    // than SQL Server or SQLite (EVehicleError).
    explicit TVehicleRepository(TDbConnection& connection);
    explicit TVehicleRepository(TDbConnection* connection);
    ~TVehicleRepository();
    TVehicleRepository(const TVehicleRepository&) = delete;
    TVehicleRepository& operator=(const TVehicleRepository&) = delete;

    // "SQL Server" and "SQLite", letter case ignored.
    static bool IsSupportedProvider(const QString& provider);

    TVehicleSqlDialect Dialect() const { return FDialect; }
    // The company table and `pojazd` exist.
    bool SchemaExists();
    // "Firmy", then "Pojazdy"; a failure raises EVehicleError with the first error's text.
    void CreateSchema();

    // Every vehicle of the company by registration number (Polish, case
    // ignored), then id. The company is not checked.
    TVehicles GetVehicles(int companyId);
    // The row of any company; false and an empty record when absent.
    bool FindById(int id, TVehicle& vehicle);
    int VehicleCount(int companyId);
    // Normalises, checks the company, validates, refuses a registration number
    // or VIN another vehicle of the company has, then inserts or updates. On
    // return the record is the stored row.
    void Save(TVehicle& vehicle);
    // The tables that refer to the vehicle with their row counts,
    // "faktura_zakupu (2), pojazd_przebieg (3)"; empty when none.
    QString DeleteBlockers(int id);
    // A missing vehicle is no error; one that other data refers to is refused.
    void Delete(int id);

    // The statements of one step of "Pojazdy" (1..4) on a connection's dialect.
    static QStringList SchemaStatements(const TDbConnection& connection, int version);
    static int SchemaVersionCount();

private:
    void CheckCompany(int companyId);
    static TVehicle ReadRow(const TDbQuery& query);
    static void BindValues(TDbQuery& query, const TVehicle& vehicle);
    QString Quoted(const QString& identifier) const;

    TDbConnection& FConnection;
    TVehicleSqlDialect FDialect = vdSQLite;
    std::unique_ptr<TCompanyRepository> FCompanies;
};

} // namespace vendaro
