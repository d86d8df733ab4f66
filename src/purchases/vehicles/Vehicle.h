#pragma once
// A vehicle the company uses in its business, and the tax rules tied to it:
// the income-tax value limit of a passenger car, the VAT deduction share of its
// expenses, the income-tax share of the costs of its use, and the checks and
// texts of the vehicle windows. Pure rules: no state, no database.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "masterdata/contractors/ContractorValidation.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

VENDARO_EXCEPTION(EVehicleError, Exception);

enum TVehicleKind : unsigned char { vkPassengerCar, vkVan, vkTruck, vkMotorcycle, vkOther };
enum TVehiclePowertrain : unsigned char {
    vpPetrol, vpDiesel, vpLpg, vpCng, vpHybrid, vpPlugInHybrid, vpElectric, vpHydrogen
};
enum TVehicleOwnership : unsigned char { voOwn, voFinanceLease, voOperatingLease, voRental, voPrivate };
enum TVehicleUse : unsigned char { vuMixed, vuBusinessOnly };

// The field a validation message belongs to.
enum TVehicleField : unsigned char {
    vfNone, vfRegistrationNumber, vfMake, vfModel, vfVin, vfProductionYear, vfFirstRegistration, vfKind,
    vfPowertrain, vfEngineCapacity, vfEnginePower, vfCo2Emission, vfBatteryCapacity, vfGrossWeight, vfOwnership,
    vfAcquisitionDate, vfUsedFrom, vfUsedTo, vfValue, vfUse, vfVat26Date, vfPrivateUseExcluded, vfNotes,
    vfContractNumber, vfNetValue,
};

// Which income-tax value limit applies to a passenger car.
enum TVehicleLimitKind : unsigned char { vlNone, vlZeroEmission, vlLowEmission, vlStandard, vlPreviousRules };

struct TVehicle {
    int Id = 0;
    int CompanyId = 0;
    QString RegistrationNumber;
    QString Make;
    QString Model;
    QString Vin;
    int ProductionYear = 0;
    QDate FirstRegistrationDate;
    TVehicleKind Kind = vkPassengerCar;
    TVehiclePowertrain Powertrain = vpPetrol;
    int EngineCapacity = 0; // cm3
    int EnginePower = 0;    // kW
    int Co2Emission = 0;    // g/km
    Money BatteryCapacity;  // kWh
    int GrossWeight = 0;    // kg
    TVehicleOwnership Ownership = voOwn;
    QDate AcquisitionDate;
    QDate UsedFrom;
    QDate UsedTo; // null: still in use
    Money Value;    // compared with the limit
    Money NetValue; // operating lease and rental only
    TVehicleUse Use = vuMixed;
    QDate Vat26Date;
    bool PrivateUseExcluded = false;
    QString ContractNumber;
    bool DirectDebit = false;
    QString Notes;
    QDateTime CreatedAt;
    QDateTime ModifiedAt;

    bool operator==(const TVehicle&) const = default;

    QString Caption() const;
    bool IsUsedAt(const QDate& date) const;
    bool HasDirectDebit() const;
    bool UsedFromIsDefault() const;
    // The date that selects the limit: for a lease or rental the given date
    // (today when null), otherwise the acquisition date, else the start of use.
    QDate LimitDate(const QDate& date) const;
};
using TVehicles = QList<TVehicle>;

struct TVehicleValidationResult {
    TStatusKind Kind = skSuccess;
    TVehicleField Field = vfNone;
    QString Message;

    bool IsError() const { return Kind == skError; }
};

struct TVehicleCostLimit {
    TVehicleLimitKind LimitKind = vlNone;
    Money LimitAmount;       // 0 when none applies
    double LimitShare = 1.0; // limit / value when the value is above the limit
    int VatPercent = 100;    // 100 or 50
    int PitPercent = 100;    // 100, 75 or 20
    bool MileageRequired = false;
    bool Vat26Required = false;
};

// Codes (ordinal + 1) and captions; an unknown code raises EArgumentOutOfRangeError.
int VehicleKindCode(TVehicleKind value);
int VehiclePowertrainCode(TVehiclePowertrain value);
int VehicleOwnershipCode(TVehicleOwnership value);
int VehicleUseCode(TVehicleUse value);
TVehicleKind VehicleKindFromCode(int code);
TVehiclePowertrain VehiclePowertrainFromCode(int code);
TVehicleOwnership VehicleOwnershipFromCode(int code);
TVehicleUse VehicleUseFromCode(int code);
QString VehicleKindCaption(TVehicleKind value);
QString VehiclePowertrainCaption(TVehiclePowertrain value);
QString VehicleOwnershipCaption(TVehicleOwnership value);
QString VehicleUseCaption(TVehicleUse value);
QString VehicleEnergyText(TVehiclePowertrain value);
QString VehicleValueCaption(TVehicleOwnership value);

bool IsVatLimitedVehicleKind(TVehicleKind kind);
bool IsZeroEmissionPowertrain(TVehiclePowertrain powertrain);
bool HasTractionBattery(TVehiclePowertrain powertrain);
bool IsFixedAssetOwnership(TVehicleOwnership ownership);
bool IsLeaseOrRentalOwnership(TVehicleOwnership ownership);
bool IsDirectDebitOwnership(TVehicleOwnership ownership);

TVehicle NewVehicle(int companyId, const QDate& date);
QString NormalizeRegistrationNumber(const QString& text);
TVehicle NormalizeVehicle(const TVehicle& vehicle);
bool IsValidVin(const QString& text);

void AppendVehicle(TVehicles& list, const TVehicle& vehicle);
int VehicleIndexOf(const TVehicles& list, int id);
int VehiclesInUseCount(const TVehicles& list, const QDate& date);
int ZeroEmissionVehiclesInUseCount(const TVehicles& list, const QDate& date);

// A null reference date means today.
TVehicleValidationResult ValidateVehicle(const TVehicle& vehicle, const QDate& referenceDate);
// The date is the expense date (it matters for leases and rentals); null to show the vehicle.
TVehicleCostLimit VehicleCostLimitAt(const TVehicle& vehicle, const QDate& date);
Money VehicleValueForLimit(Money netValue, int vatDeductionPercent);
int VehicleVatDeductionAt(const TVehicle& vehicle, const QDate& expenseDate);
QString VehicleVatDeductionText(const TVehicle& vehicle, const QDate& expenseDate);
QString VehicleLimitText(const TVehicle& vehicle);
QString VehicleTaxNotes(const TVehicle& vehicle);
// Whole złoty, "150 000 zł".
QString VehicleMoneyText(Money amount);

} // namespace vendaro
