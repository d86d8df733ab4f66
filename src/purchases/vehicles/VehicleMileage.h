#pragma once
// The mileage record of a company vehicle: trips and odometer readings, their
// validation, and the check that readings and trips agree over a period.
#include "base/Exceptions.h"
#include "core/print/PrintDocument.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vendaro {

struct TVehicle;

VENDARO_EXCEPTION(EMileageError, Exception);

enum TOdometerKind : unsigned char { okStart, okPeriodEnd, okFinish };

struct TMileageTrip {
    int Id = 0;
    int CompanyId = 0;
    int VehicleId = 0;
    int Number = 0;
    QDate TripDate;
    QString Purpose;
    QString RouteFrom;
    QString RouteTo;
    double Kilometers = 0;
    QString Driver;
    QString Notes;
    QString CreatedBy;
    QDateTime CreatedAt;

    // The first problem; empty when complete.
    QString Validate() const;
    QString RouteText() const;
};
using TMileageTrips = QList<TMileageTrip>;

struct TOdometerReading {
    int Id = 0;
    int VehicleId = 0;
    QDate ReadingDate;
    TOdometerKind Kind = okPeriodEnd;
    double Reading = 0;

    QString Validate() const;
};
using TOdometerReadings = QList<TOdometerReading>;

int OdometerKindCode(TOdometerKind kind);
// 1 start, 3 finish, anything else a period end.
TOdometerKind OdometerKindFromCode(int code);
QString OdometerKindCaption(TOdometerKind kind);

void AppendTrip(TMileageTrips& trips, const TMileageTrip& trip);
void AppendReading(TOdometerReadings& readings, const TOdometerReading& reading);
// Trips from the day of `from` to the day of `to`, both included.
double SumTripKilometers(const TMileageTrips& trips, const QDate& from, const QDate& to);
bool FindStartReading(const TOdometerReadings& readings, TOdometerReading& reading);
bool FindReadingOn(const TOdometerReadings& readings, const QDate& date, TOdometerReading& reading);
// "1 234,5"; "1 234" for a whole number.
QString KilometersText(double kilometers);
// The warnings of a period; empty when the record agrees.
QStringList CheckMileage(const TMileageTrips& trips, const TOdometerReadings& readings, const QDate& from,
                         const QDate& to);
QStringList CheckMileageMonth(const TMileageTrips& trips, const TOdometerReadings& readings, int year, int month);
// The printed record of a vehicle over a period, month by month, with the warnings of the period.
TPrintDocument BuildMileagePrint(const QString& companyName, const TVehicle& vehicle, const QDate& from,
                                 const QDate& to, const TMileageTrips& trips, const TOdometerReadings& readings);

} // namespace vendaro
