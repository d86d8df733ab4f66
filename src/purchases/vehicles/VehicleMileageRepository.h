#pragma once
// All SQL of the mileage record of one company's vehicles: trips
// (`pojazd_przebieg`, numbered per vehicle) and odometer readings
// (`pojazd_licznik`), kept within the company's vehicles, and the migration
// module "PrzebiegPojazdu". MonthWarning tells, for any vehicle and month,
// whether the record of that month is complete.
#include "purchases/vehicles/VehicleMileage.h"
#include "purchases/vehicles/Vehicle.h"

#include <memory>

namespace vendaro {

class TDbConnection;
class TVehicleRepository;

inline const QString kMileageMigrationModule = QStringLiteral("PrzebiegPojazdu");

// Registers "PrzebiegPojazdu" (after "Pojazdy") with the global migrator once.
void RegisterMileageMigrations();

class TVehicleMileageRepository {
public:
    TVehicleMileageRepository(TDbConnection* connection, int companyId);
    ~TVehicleMileageRepository();
    TVehicleMileageRepository(const TVehicleMileageRepository&) = delete;
    TVehicleMileageRepository& operator=(const TVehicleMileageRepository&) = delete;

    void CreateSchema();
    TVehicles GetVehicles();
    TMileageTrips GetTrips(int vehicleId, const QDate& from, const QDate& to);
    int NextNumber(int vehicleId);
    void SaveTrip(TMileageTrip& trip, const QString& user);
    void DeleteTrip(int id);
    TOdometerReadings GetReadings(int vehicleId);
    void SaveReading(TOdometerReading& reading);
    void DeleteReading(int id);

    // The gaps of the vehicle's record in the month of the date; empty when complete.
    static QString MonthWarning(TDbConnection& connection, int vehicleId, const QDate& date);

private:
    void RequireVehicle(int vehicleId);

    TDbConnection& FConnection;
    int FCompanyId = 0;
    std::unique_ptr<TVehicleRepository> FVehicles;
};

} // namespace vendaro
