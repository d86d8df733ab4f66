/*
 * Keeps the trips and odometer readings of one company's vehicles in two tables and reads them
 * back as the records of the mileage module. A save runs the record's own validation, then checks
 * through the vehicle repository that the vehicle belongs to the company, then looks for a
 * duplicate, and only then writes. Failures of these checks reach the caller as EMileageError.
 * CreateSchema has to succeed on a new database before trips or readings can be used, since it
 * builds the vehicle tables first and these two after them. The month check is static and needs
 * only a connection, so other code can ask about a vehicle without building a repository.
 */
#include "purchases/vehicles/VehicleMileageRepository.h"

#include "base/Format.h"
#include "base/Clock.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "purchases/vehicles/VehicleRepository.h"

#include <mutex>

namespace vendaro {

namespace {

// Midnight at the start of the day. Dates are written and compared in this form, which lets the
// range queries use "from midnight" and "before the next midnight".
QDateTime Day(const QDate& date) { return QDateTime(date, QTime(0, 0)); }

// Version 1 of the module. Both tables have foreign keys to `pojazd`, and the trips also to
// `firma`, so those tables must exist before this step runs.
void CreateMileageTablesV1(TDbConnection& c)
{
    const QString key = SqlIdentityPrimaryKey(c);
    const QString date = SqlDateTimeType(c);
    auto text = [&c](int n) { return SqlVarcharType(c, n); };
    // The text widths 256, 128 and 512 are repeated in the cuts of SaveTrip; change them in both
    // places. The unique pair (id_pojazd, numer) lets two vehicles each have a trip number 1, and
    // SaveTrip relies on it to find the row it has just inserted. Kilometres keep one decimal.
    c.ExecDirect(QStringLiteral(
        "CREATE TABLE pojazd_przebieg (id %1, id_firma INTEGER NOT NULL, id_pojazd INTEGER NOT NULL, "
        "numer INTEGER NOT NULL, data %2 NOT NULL, cel %3 NOT NULL, trasa_z %3 NOT NULL, trasa_do %3 NOT NULL, "
        "km DECIMAL(10,1) NOT NULL, kierujacy %4 NOT NULL, uwagi %5 NULL, utworzyl %6 NULL, data_utworzenia %2 NULL, "
        "CONSTRAINT fk_pojazd_przebieg_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
        "CONSTRAINT fk_pojazd_przebieg_pojazd FOREIGN KEY (id_pojazd) REFERENCES pojazd (id), "
        "CONSTRAINT uq_pojazd_przebieg_numer UNIQUE (id_pojazd, numer))")
                     .arg(key, date, text(256), text(128), text(512), text(100)));
    c.ExecDirect(QStringLiteral("CREATE INDEX ix_pojazd_przebieg_data ON pojazd_przebieg (id_pojazd, data)"));
    // The unique key holds one reading of a kind per vehicle and day, so a start and a period end
    // may share a day. SaveReading is stricter for the start and the finish, which it accepts once
    // per vehicle.
    c.ExecDirect(QStringLiteral(
        "CREATE TABLE pojazd_licznik (id %1, id_pojazd INTEGER NOT NULL, dzien %2 NOT NULL, rodzaj SMALLINT NOT NULL, "
        "stan DECIMAL(12,1) NOT NULL, "
        "CONSTRAINT fk_pojazd_licznik_pojazd FOREIGN KEY (id_pojazd) REFERENCES pojazd (id), "
        "CONSTRAINT ck_pojazd_licznik_rodzaj CHECK (rodzaj BETWEEN 1 AND 3), "
        "CONSTRAINT uq_pojazd_licznik_dzien UNIQUE (id_pojazd, dzien, rodzaj))")
                     .arg(key, date));
}

// Fields are taken by name, so the order of the columns in the table does not matter, but the
// query must deliver each of them; GetTrips does so with SELECT *.
TMileageTrip ReadTrip(const TDbQuery& q)
{
    TMileageTrip t;
    t.Id = q.FieldByName(u"id").AsInteger();
    t.CompanyId = q.FieldByName(u"id_firma").AsInteger();
    t.VehicleId = q.FieldByName(u"id_pojazd").AsInteger();
    t.Number = q.FieldByName(u"numer").AsInteger();
    t.TripDate = q.FieldByName(u"data").AsDate();
    t.Purpose = q.FieldByName(u"cel").AsString();
    t.RouteFrom = q.FieldByName(u"trasa_z").AsString();
    t.RouteTo = q.FieldByName(u"trasa_do").AsString();
    t.Kilometers = q.FieldByName(u"km").AsFloat();
    t.Driver = q.FieldByName(u"kierujacy").AsString();
    t.Notes = q.FieldByName(u"uwagi").AsString();
    t.CreatedBy = q.FieldByName(u"utworzyl").AsString();
    t.CreatedAt = q.FieldByName(u"data_utworzenia").AsDateTime();
    return t;
}

TOdometerReading ReadReading(const TDbQuery& q)
{
    TOdometerReading r;
    r.Id = q.FieldByName(u"id").AsInteger();
    r.VehicleId = q.FieldByName(u"id_pojazd").AsInteger();
    r.ReadingDate = q.FieldByName(u"dzien").AsDate();
    r.Kind = OdometerKindFromCode(q.FieldByName(u"rodzaj").AsInteger());
    r.Reading = q.FieldByName(u"stan").AsFloat();
    return r;
}

// A free function on a bare connection, because both GetReadings and the static MonthWarning use
// it. Readings come by day, and within a day by kind code, so a start (code 1) precedes the other
// kinds of the same day.
TOdometerReadings ReadingsOf(TDbConnection& connection, int vehicleId)
{
    TDbQuery q(connection, QStringLiteral("SELECT id, id_pojazd, dzien, rodzaj, stan FROM pojazd_licznik "
                                          "WHERE id_pojazd = :pojazd ORDER BY dzien, rodzaj"));
    q.ParamByName(u"pojazd").SetAsInteger(vehicleId);
    q.Open();
    TOdometerReadings readings;
    for (; !q.Eof(); q.Next())
        readings << ReadReading(q);
    return readings;
}

} // namespace

// May be called any number of times: the flag lets the registration run once per process. The
// vehicle module is registered first because the mileage tables refer to its table.
void RegisterMileageMigrations()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterVehicleMigrations();
        TDbMigrator::Global().AddProc(kMileageMigrationModule, 1,
                                      QStringLiteral("Ewidencja przebiegu pojazdu (wpisy, stany licznika)"),
                                      &CreateMileageTablesV1);
    });
}

// The reference member cannot hold a null, so a null pointer is refused already in the initialiser
// list. The vehicle repository is built last; its constructor throws its own exceptions for a
// closed connection or an unsupported database, and they pass through here unchanged.
TVehicleMileageRepository::TVehicleMileageRepository(TDbConnection* connection, int companyId)
    : FConnection(connection ? *connection
                             : throw EArgumentNilError(
                                   QStringLiteral("Ewidencja przebiegu wymaga połączenia z bazą danych."))),
      FCompanyId(companyId)
{
    if (companyId < 1)
        throw EMileageError(QStringLiteral("Wybierz firmę - ewidencja przebiegu dotyczy pojazdów wybranej firmy."));
    FVehicles = std::make_unique<TVehicleRepository>(FConnection);
}

// Defined here because the header only declares TVehicleRepository, and unique_ptr needs the
// complete type to destroy it.
TVehicleMileageRepository::~TVehicleMileageRepository() = default;

void TVehicleMileageRepository::CreateSchema()
{
    // Errors of the vehicle schema are turned into EMileageError with the same text, so the caller
    // has one type to catch. An EMileageError goes on as it is.
    try {
        FVehicles->CreateSchema();
    } catch (const EMileageError&) {
        throw;
    } catch (const std::exception& e) {
        throw EMileageError(ExceptionText(e));
    }
    // The constructor does not register the mileage module, so this must come before
    // MigrateModule. The migrator reports failure by returning false with a text, which becomes an
    // exception here.
    RegisterMileageMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, kMileageMigrationModule, error))
        throw EMileageError(error);
}

TVehicles TVehicleMileageRepository::GetVehicles() { return FVehicles->GetVehicles(FCompanyId); }

// A vehicle that does not exist and one of another company give the same message. The row is read
// anew at each call, so a vehicle deleted in the meantime is noticed.
void TVehicleMileageRepository::RequireVehicle(int vehicleId)
{
    TVehicle vehicle;
    if (!FVehicles->FindById(vehicleId, vehicle) || vehicle.CompanyId != FCompanyId)
        throw EMileageError(QStringLiteral("Pojazd nie należy do wybranej firmy."));
}

TMileageTrips TVehicleMileageRepository::GetTrips(int vehicleId, const QDate& from, const QDate& to)
{
    // The upper bound is the midnight after `to`, not included. For a period ending on the 31st
    // the condition is "before the 1st of the next month", so a row carrying a time of day on the
    // 31st still counts.
    TDbQuery q(FConnection, QStringLiteral("SELECT * FROM pojazd_przebieg WHERE id_firma = :firma AND id_pojazd = "
                                           ":pojazd AND data >= :od AND data < :do_nastepnego_dnia "
                                           "ORDER BY data, numer"));
    q.ParamByName(u"firma").SetAsInteger(FCompanyId);
    q.ParamByName(u"pojazd").SetAsInteger(vehicleId);
    q.ParamByName(u"od").SetAsDateTime(Day(from));
    q.ParamByName(u"do_nastepnego_dnia").SetAsDateTime(Day(to.addDays(1)));
    q.Open();
    TMileageTrips trips;
    for (; !q.Eof(); q.Next())
        trips << ReadTrip(q);
    return trips;
}

// One above the highest number of the vehicle: after 1, 2 and 5 comes 6, so gaps are not filled,
// but deleting number 5 makes the next one 3. MAX over no rows gives a single NULL row, which has
// to read as 0 for the first trip to get number 1.
int TVehicleMileageRepository::NextNumber(int vehicleId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT MAX(numer) FROM pojazd_przebieg WHERE id_pojazd = :pojazd"));
    q.ParamByName(u"pojazd").SetAsInteger(vehicleId);
    q.Open();
    return (q.Eof() ? 0 : q.Field(0).AsInteger()) + 1;
}

void TVehicleMileageRepository::SaveTrip(TMileageTrip& trip, const QString& user)
{
    // The work is done on a copy, so after an exception the caller's trip is unchanged, without a
    // half-assigned number or id.
    TMileageTrip t = trip;
    // The company is that of the repository, whatever the caller put in the trip.
    t.CompanyId = FCompanyId;
    const QString problem = t.Validate();
    if (!problem.isEmpty())
        throw EMileageError(problem);
    RequireVehicle(t.VehicleId);
    // A number given by the caller is kept; 0 or less asks for the next free one, also when an
    // existing trip is saved.
    if (t.Number < 1)
        t.Number = NextNumber(t.VehicleId);
    {
        // Gives a readable message before the unique constraint would refuse the write. Leaving
        // out the trip's own id lets an edited trip keep its number.
        TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM pojazd_przebieg WHERE id_pojazd = :pojazd AND "
                                               "numer = :numer AND id <> :id"));
        q.ParamByName(u"pojazd").SetAsInteger(t.VehicleId);
        q.ParamByName(u"numer").SetAsInteger(t.Number);
        q.ParamByName(u"id").SetAsInteger(t.Id);
        q.Open();
        if (q.Field(0).AsInteger() > 0)
            throw EMileageError(Format(QStringLiteral("Wpis nr %d jest już w ewidencji tego pojazdu."), t.Number));
    }
    // Binds the parameters that the UPDATE and the INSERT have in common; each branch adds its
    // own. Texts are trimmed and cut to the column widths only on the way to the database.
    auto bindValues = [&t](TDbQuery& q) {
        q.ParamByName(u"pojazd").SetAsInteger(t.VehicleId);
        q.ParamByName(u"numer").SetAsInteger(t.Number);
        q.ParamByName(u"data").SetAsDateTime(Day(t.TripDate));
        q.ParamByName(u"cel").SetAsString(t.Purpose.trimmed().left(256));
        q.ParamByName(u"trasa_z").SetAsString(t.RouteFrom.trimmed().left(256));
        q.ParamByName(u"trasa_do").SetAsString(t.RouteTo.trimmed().left(256));
        q.ParamByName(u"km").SetAsFloat(t.Kilometers);
        q.ParamByName(u"kierujacy").SetAsString(t.Driver.trimmed().left(128));
        q.ParamByName(u"uwagi").SetAsString(t.Notes.trimmed().left(512));
    };
    if (t.Id != 0) {
        // The creator and the creation time are not in the list, so an edit leaves them as first
        // stored. The company in the condition makes a foreign trip look like a missing one: no
        // row changes and the exception follows.
        TDbQuery q(FConnection, QStringLiteral("UPDATE pojazd_przebieg SET id_pojazd = :pojazd, numer = :numer, data = "
                                               ":data, cel = :cel, trasa_z = :trasa_z, trasa_do = :trasa_do, km = :km, "
                                               "kierujacy = :kierujacy, uwagi = :uwagi WHERE id = :id AND id_firma = :firma"));
        bindValues(q);
        q.ParamByName(u"id").SetAsInteger(t.Id);
        q.ParamByName(u"firma").SetAsInteger(FCompanyId);
        if (q.ExecSQL() == 0)
            throw EMileageError(QStringLiteral("Wpis ewidencji nie istnieje - mógł zostać usunięty."));
    } else {
        TDbQuery q(FConnection, QStringLiteral("INSERT INTO pojazd_przebieg (id_firma, id_pojazd, numer, data, cel, "
                                               "trasa_z, trasa_do, km, kierujacy, uwagi, utworzyl, data_utworzenia) "
                                               "VALUES (:firma, :pojazd, :numer, :data, :cel, :trasa_z, :trasa_do, :km, "
                                               ":kierujacy, :uwagi, :utworzyl, :teraz)"));
        bindValues(q);
        q.ParamByName(u"firma").SetAsInteger(FCompanyId);
        q.ParamByName(u"utworzyl").SetAsString(user);
        q.ParamByName(u"teraz").SetAsDateTime(Clock::Now());
        q.ExecSQL();
        // The vehicle and the number together are unique, so this finds exactly the inserted row,
        // with no need for a database-specific way to return the new id.
        TDbQuery id(FConnection, QStringLiteral("SELECT id FROM pojazd_przebieg WHERE id_pojazd = :pojazd AND numer = :numer"));
        id.ParamByName(u"pojazd").SetAsInteger(t.VehicleId);
        id.ParamByName(u"numer").SetAsInteger(t.Number);
        id.Open();
        t.Id = id.Eof() ? 0 : id.Field(0).AsInteger();
    }
    trip = t;
}

// An id that is gone or belongs to another company deletes nothing and raises no error.
void TVehicleMileageRepository::DeleteTrip(int id)
{
    TDbQuery q(FConnection, QStringLiteral("DELETE FROM pojazd_przebieg WHERE id = :id AND id_firma = :firma"));
    q.ParamByName(u"id").SetAsInteger(id);
    q.ParamByName(u"firma").SetAsInteger(FCompanyId);
    q.ExecSQL();
}

TOdometerReadings TVehicleMileageRepository::GetReadings(int vehicleId) { return ReadingsOf(FConnection, vehicleId); }

void TVehicleMileageRepository::SaveReading(TOdometerReading& reading)
{
    const QString problem = reading.Validate();
    if (!problem.isEmpty())
        throw EMileageError(problem);
    RequireVehicle(reading.VehicleId);
    // The start and the finish describe the whole record, so each may exist once per vehicle on
    // whatever day. Period ends repeat, one per day: those of the 30th and the 31st can stand
    // together, while a second start is refused even on another day.
    const bool wholeRecord = reading.Kind == okStart || reading.Kind == okFinish;
    {
        TDbQuery q(FConnection, wholeRecord
                                    ? QStringLiteral("SELECT COUNT(*) FROM pojazd_licznik WHERE id_pojazd = :pojazd AND "
                                                     "rodzaj = :rodzaj AND id <> :id")
                                    : QStringLiteral("SELECT COUNT(*) FROM pojazd_licznik WHERE id_pojazd = :pojazd AND "
                                                     "rodzaj = :rodzaj AND id <> :id AND dzien = :dzien"));
        q.ParamByName(u"pojazd").SetAsInteger(reading.VehicleId);
        q.ParamByName(u"rodzaj").SetAsInteger(OdometerKindCode(reading.Kind));
        q.ParamByName(u"id").SetAsInteger(reading.Id);
        // Only the statement for period ends contains :dzien, so it is bound only then.
        if (!wholeRecord)
            q.ParamByName(u"dzien").SetAsDateTime(Day(reading.ReadingDate));
        q.Open();
        if (q.Field(0).AsInteger() > 0)
            throw EMileageError(Format(QStringLiteral("Stan licznika „%s” %s jest już zapisany."),
                                       OdometerKindCaption(reading.Kind),
                                       wholeRecord ? QStringLiteral("tego pojazdu") : QStringLiteral("z tego dnia")));
    }
    if (reading.Id != 0) {
        // The readings table has no company column, so the company is checked through the vehicle.
        // The vehicle is not in the SET list: an edit cannot move a reading to another vehicle.
        TDbQuery q(FConnection, QStringLiteral("UPDATE pojazd_licznik SET dzien = :dzien, rodzaj = :rodzaj, stan = :stan "
                                               "WHERE id = :id AND id_pojazd IN (SELECT id FROM pojazd WHERE id_firma = "
                                               ":firma)"));
        q.ParamByName(u"dzien").SetAsDateTime(Day(reading.ReadingDate));
        q.ParamByName(u"rodzaj").SetAsInteger(OdometerKindCode(reading.Kind));
        q.ParamByName(u"stan").SetAsFloat(reading.Reading);
        q.ParamByName(u"id").SetAsInteger(reading.Id);
        q.ParamByName(u"firma").SetAsInteger(FCompanyId);
        // A reading that is gone or belongs to another company is not silently kept as saved.
        if (q.ExecSQL() == 0)
            throw EMileageError(QStringLiteral("Stan licznika nie istnieje - mógł zostać usunięty."));
    } else {
        TDbQuery q(FConnection, QStringLiteral("INSERT INTO pojazd_licznik (id_pojazd, dzien, rodzaj, stan) VALUES "
                                               "(:pojazd, :dzien, :rodzaj, :stan)"));
        q.ParamByName(u"pojazd").SetAsInteger(reading.VehicleId);
        q.ParamByName(u"dzien").SetAsDateTime(Day(reading.ReadingDate));
        q.ParamByName(u"rodzaj").SetAsInteger(OdometerKindCode(reading.Kind));
        q.ParamByName(u"stan").SetAsFloat(reading.Reading);
        q.ExecSQL();
        TDbQuery id(FConnection, QStringLiteral("SELECT MAX(id) FROM pojazd_licznik WHERE id_pojazd = :pojazd"));
        id.ParamByName(u"pojazd").SetAsInteger(reading.VehicleId);
        id.Open();
        reading.Id = id.Field(0).AsInteger();
    }
}

// The company is reached through the vehicle, as in the update, and a reading not found is passed
// over silently.
void TVehicleMileageRepository::DeleteReading(int id)
{
    TDbQuery q(FConnection, QStringLiteral("DELETE FROM pojazd_licznik WHERE id = :id AND id_pojazd IN (SELECT id FROM "
                                           "pojazd WHERE id_firma = :firma)"));
    q.ParamByName(u"id").SetAsInteger(id);
    q.ParamByName(u"firma").SetAsInteger(FCompanyId);
    q.ExecSQL();
}

// Any day of the month will do as the date, since only its year and month are used. The readings
// of the vehicle are passed whole, not just those of the month, while the trips are limited to it.
// Several warnings are joined into one line with spaces.
QString TVehicleMileageRepository::MonthWarning(TDbConnection& connection, int vehicleId, const QDate& date)
{
    const int year = date.year();
    const int month = date.month();
    // A database without the mileage tables gives a warning instead of a failing query. The month
    // has two digits: March appears as "03." followed by the year.
    if (!TableExists(connection, QStringLiteral("pojazd_przebieg")))
        return Format(QStringLiteral("Brak ewidencji przebiegu w %.2d.%d."), month, year);
    // From the 1st of the month up to the 1st of the next, not included. addMonths also carries
    // December over into January of the following year.
    const QDate first(year, month, 1);
    TDbQuery q(connection, QStringLiteral("SELECT data, km FROM pojazd_przebieg WHERE id_pojazd = :pojazd AND data >= "
                                          ":od AND data < :do_nastepnego_dnia"));
    q.ParamByName(u"pojazd").SetAsInteger(vehicleId);
    q.ParamByName(u"od").SetAsDateTime(Day(first));
    q.ParamByName(u"do_nastepnego_dnia").SetAsDateTime(Day(first.addMonths(1)));
    q.Open();
    TMileageTrips trips;
    for (; !q.Eof(); q.Next()) {
        // Only the date and the kilometres are filled in; the other fields keep their defaults, so
        // these trips serve the month check and must not be saved.
        TMileageTrip trip;
        trip.TripDate = q.Field(0).AsDate();
        trip.Kilometers = q.Field(1).AsFloat();
        trips << trip;
    }
    return CheckMileageMonth(trips, ReadingsOf(connection, vehicleId), year, month).join(u' ');
}

} // namespace vendaro
