// The mileage record: its checks of a month against the odometer, the
// repository's numbering and refusals, and the month warning the purchase
// approval asks for.
#include "purchases/vehicles/VehicleMileageRepository.h"

#include "purchases/invoices/PurchaseRepositoryTestSupport.h"
#include "purchases/vehicles/VehicleRepository.h"

namespace vendaro::test {

namespace {

// Number is left unset here, so SaveTrip chooses it unless a test fills it in. Only the vehicle,
// the date and the distance vary between calls.
TMileageTrip Trip(int vehicleId, const QDate& date, double km)
{
    TMileageTrip t;
    t.VehicleId = vehicleId;
    t.TripDate = date;
    t.Purpose = S("Spotkanie z klientem");
    t.RouteFrom = S("Warszawa");
    t.RouteTo = S("Radom");
    t.Kilometers = km;
    t.Driver = S("Jan Kowalski");
    return t;
}

TOdometerReading Reading(int vehicleId, const QDate& date, TOdometerKind kind, double value)
{
    TOdometerReading r;
    r.VehicleId = vehicleId;
    r.ReadingDate = date;
    r.Kind = kind;
    r.Reading = value;
    return r;
}

TEST(MileageChecks, TripsAreComparedWithTheOdometer)
{
    // The odometer shows 1350 - 1000 = 350 km between 5 and 31 January. The trips add up to 200 +
    // 149.6 = 349.6 km in the first case, which passes, and to 349 km in the second, which is
    // reported. A gap of 0.4 km is thus tolerated and a gap of a full kilometre is not.
    const TOdometerReadings readings = {Reading(1, QDate(2026, 1, 5), okStart, 1000),
                                        Reading(1, QDate(2026, 1, 31), okPeriodEnd, 1350)};
    struct TCase {
        double Second;
        QStringList Expected;
    };
    const TCase cases[] = {
        {149.6, {}},
        {149, {S("Od 2026.01.05 do 2026.01.31 licznik wskazuje 350 km, a wpisy - 349 km (każde wykorzystanie pojazdu "
                 "musi być wpisane).")}},
    };
    for (const TCase& c : cases) {
        const TMileageTrips trips = {Trip(1, QDate(2026, 1, 10), 200), Trip(1, QDate(2026, 1, 20), c.Second)};
        EXPECT_EQ(CheckMileageMonth(trips, readings, 2026, 1), c.Expected) << c.Second;
    }
    // A month without trips gives this one message; the missing April readings are not reported
    // beside it.
    EXPECT_EQ(CheckMileageMonth({}, readings, 2026, 4), QStringList{S("Brak wpisów ewidencji przebiegu w 04.2026.")});
    EXPECT_EQ(KilometersText(1234.5), S("1 234,5"));
    EXPECT_EQ(KilometersText(1234), S("1 234"));
}

TEST(MileageChecks, TripValidation)
{
    // The limit of 10000 km for one trip is inclusive: 10000 passes and 10000.1 is refused. Zero
    // counts as a distance that was not given, so it has its own message.
    EXPECT_EQ(Trip(1, QDate(2026, 1, 1), 10000).Validate(), QString());
    EXPECT_EQ(Trip(1, QDate(2026, 1, 1), 10000.1).Validate(), S("Liczba kilometrów jednego wyjazdu jest za duża."));
    EXPECT_EQ(Trip(1, QDate(2026, 1, 1), 0).Validate(), S("Podaj liczbę przejechanych kilometrów."));
}

class VehicleMileageRepositoryTest : public PurchaseDbTest {
protected:
    // Save writes the new key into v, which is why the Id can be returned straight after it. The
    // company decides later whether a mileage repository accepts the vehicle.
    int AddVehicle(int companyId, const char* registration)
    {
        TVehicleRepository vehicles(Conn());
        TVehicle v = NewVehicle(companyId, QDate(2026, 1, 1));
        v.RegistrationNumber = S(registration);
        v.Make = S("Skoda");
        v.Model = S("Octavia");
        vehicles.Save(v);
        return v.Id;
    }
};

TEST_F(VehicleMileageRepositoryTest, MonthWarningWithoutTheRecordTables)
{
    // CreateSchema is not called in this test. MonthWarning is static and works from the
    // connection alone, and it answers with the missing-record sentence instead of raising.
    EXPECT_EQ(TVehicleMileageRepository::MonthWarning(Conn(), 1, QDate(2026, 3, 15)),
              S("Brak ewidencji przebiegu w 03.2026."));
}

TEST_F(VehicleMileageRepositoryTest, TripsAreNumberedAndKeptWithinTheCompany)
{
    const int own = AddVehicle(FCompanyId, "WA12345");
    const int other = AddVehicle(FOtherCompanyId, "WB54321");
    TVehicleMileageRepository repo(&Conn(), FCompanyId);
    repo.CreateSchema();

    TMileageTrip first = Trip(own, QDate(2026, 3, 31), 200);
    repo.SaveTrip(first, S("jkowalski"));
    EXPECT_EQ(first.Number, 1);
    // The trip falls in another month than the first one, yet number 1 is still refused: numbers
    // are unique for the vehicle, not for the month.
    TMileageTrip duplicate = Trip(own, QDate(2026, 4, 1), 50);
    duplicate.Number = 1;
    EXPECT_EQ(Raised<EMileageError>([&] { repo.SaveTrip(duplicate, S("jkowalski")); }),
              S("Wpis nr 1 jest już w ewidencji tego pojazdu."));
    // Zero asks the repository to assign a number, so the same trip can now be saved.
    duplicate.Number = 0;
    repo.SaveTrip(duplicate, S("jkowalski"));
    // Both ends of the range count. The trip of 31 March is found and the one of 1 April is left
    // out.
    EXPECT_EQ(repo.GetTrips(own, QDate(2026, 3, 1), QDate(2026, 3, 31)).size(), 1);

    // The vehicle exists, but it belongs to the other company, while repo was built for
    // FCompanyId.
    TMileageTrip foreign = Trip(other, QDate(2026, 3, 2), 10);
    EXPECT_EQ(Raised<EMileageError>([&] { repo.SaveTrip(foreign, S("jkowalski")); }),
              S("Pojazd nie należy do wybranej firmy."));

    // A reading that is gone is not silently "saved".
    TOdometerReading start = Reading(own, QDate(2026, 3, 1), okStart, 1000);
    repo.SaveReading(start);
    // A different date and value do not help: a vehicle has one okStart reading.
    TOdometerReading second = Reading(own, QDate(2026, 3, 20), okStart, 1100);
    EXPECT_EQ(Raised<EMileageError>([&] { repo.SaveReading(second); }),
              S("Stan licznika „rozpoczęcie ewidencji” tego pojazdu jest już zapisany."));
    repo.DeleteReading(start.Id);
    // start still carries the Id of the deleted row, so this save is an update of a row that is
    // gone. It has to raise, not insert the reading again.
    start.Reading = 1001;
    EXPECT_THROW(repo.SaveReading(start), EMileageError);

    // With the tables there: the month's gaps.
    EXPECT_EQ(TVehicleMileageRepository::MonthWarning(Conn(), own, QDate(2026, 3, 10)),
              S("Brak stanu licznika na dzień rozpoczęcia ewidencji. Brak stanu licznika na koniec okresu 03.2026."));
}

} // namespace

} // namespace vendaro::test

namespace vendaro::test {
namespace {

TEST(MileagePrint, MonthsTotalsAndWarnings)
{
    TVehicle vehicle = NewVehicle(1, QDate(2026, 1, 1));
    vehicle.RegistrationNumber = S("WA12345");
    vehicle.Make = S("Skoda");
    vehicle.Model = S("Octavia");
    TMileageTrip a = Trip(1, QDate(2026, 1, 10), 200);
    a.Number = 1;
    // January agrees with the odometer (1200 - 1000 = 200 km, as in trip a). February has a trip
    // but no period-end reading, which is what produces the warning in the notes.
    TMileageTrip b = Trip(1, QDate(2026, 2, 3), 149);
    b.Number = 2;
    const TOdometerReadings readings = {Reading(1, QDate(2026, 1, 5), okStart, 1000),
                                        Reading(1, QDate(2026, 1, 31), okPeriodEnd, 1200)};
    const TPrintDocument doc = BuildMileagePrint(S("Firma"), vehicle, QDate(2026, 1, 1), QDate(2026, 2, 28), {a, b},
                                                 readings);
    EXPECT_EQ(doc.Validate(), QString());
    EXPECT_EQ(doc.Subtitle, S("Firma - WA12345, okres 2026.01.01 - 2026.02.28"));
    const TPrintSection& s = doc.Sections[0];
    // The two trips and a total for each of the two months make four rows, so index 1 is the
    // January total. The assertion stops the test before a missing row is indexed.
    ASSERT_EQ(s.Rows.size(), 4);
    EXPECT_EQ(s.Rows[1].Cells, (QStringList{S(""), S(""), S("Razem 2026.01"), S("licznik 1 200 km"), S("200"), S("")}));
    EXPECT_EQ(s.Totals[0].Cells[4], S("349"));
    EXPECT_TRUE(s.Notes.contains(S("Uwaga: Brak stanu licznika na koniec okresu 02.2026.")));
    EXPECT_TRUE(s.Notes.endsWith(S("data i podpis podatnika")));
}

} // namespace
} // namespace vendaro::test
