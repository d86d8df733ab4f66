/*
 * Checks the vehicle record without a database: codes and captions, normalisation, validation, and
 * the tax limits and texts derived from the record. Most tests start from ValidCar, change the few
 * fields that matter and compare the exact Polish text or amount. Validation reports one result,
 * with a kind, a field and a message, so a case has to leave the other checks satisfied. Limits
 * depend on a date, which may be the acquisition, the expense or today. Tests in which today
 * matters therefore hold the clock with TFixedToday, which releases it at the end of the scope.
 */
#include "base/Clock.h"
#include "purchases/vehicles/Vehicle.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

#include <functional>

namespace vendaro {
namespace {

// Parsing from text keeps amounts such as 0.03 or 500.01 exact, which a double literal could not
// promise.
Money M(const char* text)
{
    return Money::Parse(QString::fromLatin1(text));
}

// Passed to ValidateVehicle as the current day, so the results do not change with the calendar. A
// date of 2026-07-01 is then one day in the future.
const QDate Reference(2026, 6, 30);

// Holds "today" at a fixed day for the life of a test: the limit of a lease
// shown without an expense date is the limit of today.
class TFixedToday {
public:
    explicit TFixedToday(const QDate& day) { Clock::SetFixed(QDateTime(day, QTime(12, 0))); }
    // An ASSERT leaves the test body early, but the destructor still runs, so the fixed clock does
    // not leak into the next test.
    ~TFixedToday() { Clock::Reset(); }
};

// A passenger car that passes every check without a warning.
TVehicle ValidCar()
{
    // The date becomes UsedFrom, the first day on which the car counts as being in use.
    TVehicle v = NewVehicle(1, QDate(2025, 5, 1));
    v.RegistrationNumber = QStringLiteral("PO12345");
    v.Make = QStringLiteral("Skoda");
    v.Model = QStringLiteral("Octavia");
    v.Kind = vkPassengerCar;
    v.Powertrain = vpPetrol;
    v.Co2Emission = 130;
    v.Ownership = voOwn;
    // An acquisition before 2026 puts the car under the previous rules with a limit of 150 000 zł.
    // Cases about the newer limits must move this date.
    v.AcquisitionDate = QDate(2025, 5, 1);
    // Below 100 000 zł, the lowest car limit in these tests, so the value fits whichever limit
    // applies.
    v.Value = M("90000");
    return v;
}

TEST(VehicleCodes, CodesAndCaptions)
{
    EXPECT_EQ(VehicleKindCode(vkOther), 5);
    EXPECT_EQ(VehiclePowertrainFromCode(8), vpHydrogen);
    EXPECT_EQ(VehicleOwnershipFromCode(5), voPrivate);
    EXPECT_EQ(VehicleUseFromCode(2), vuBusinessOnly);
    // Each enumeration has its own range of codes. Kind 6 and use 3 are one past the last valid
    // code, and powertrain 0 shows that codes do not start at zero.
    struct TCase {
        std::function<void()> Read;
        const char* Message;
    };
    const TCase cases[] = {
        {[] { VehicleKindFromCode(6); }, "Nieznany rodzaj pojazdu: 6."},
        {[] { VehiclePowertrainFromCode(0); }, "Nieznany rodzaj napędu: 0."},
        {[] { VehicleOwnershipFromCode(9); }, "Nieznana forma władania pojazdem: 9."},
        {[] { VehicleUseFromCode(3); }, "Nieznany sposób wykorzystania pojazdu: 3."},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(test::Raised<EArgumentOutOfRangeError>(c.Read), QString::fromUtf8(c.Message));
    // A caption is more lenient than a code: an unknown value gives an empty text, not an
    // exception.
    EXPECT_EQ(VehicleKindCaption(TVehicleKind(9)), QString());
    EXPECT_EQ(VehicleEnergyText(vpPlugInHybrid), QStringLiteral("paliwo i ładowanie"));
    EXPECT_EQ(VehicleValueCaption(voRental), QStringLiteral("Wartość do limitu (netto + VAT nieodliczony)"));
    EXPECT_EQ(VehicleMoneyText(M("150000")), QStringLiteral("150 000 zł"));
    // The amount is shown in full złoty with the half rounded up, so 1234.50 reads 1 235. The
    // stored value is not affected.
    EXPECT_EQ(VehicleMoneyText(M("1234.50")), QStringLiteral("1 235 zł"));
}

TEST(VehicleRecord, NormalisationAndHelpers)
{
    EXPECT_EQ(NormalizeRegistrationNumber(QStringLiteral("  po-12 345 ")), QStringLiteral("PO12345"));
    // A no-break space, as often pasted from documents, is removed like an ordinary one.
    EXPECT_EQ(NormalizeRegistrationNumber(QStringLiteral("po\u00a012")), QStringLiteral("PO12"));
    // Polish letters are neither changed to capitals nor dropped. They stay in the number so that
    // validation can refuse them with its own message.
    EXPECT_EQ(NormalizeRegistrationNumber(QStringLiteral("łó1")), QStringLiteral("łó1"));

    TVehicle v = ValidCar();
    v.Kind = vkTruck;
    v.PrivateUseExcluded = true;
    v.DirectDebit = true;
    v.NetValue = M("1000");
    v.Make = QStringLiteral("  Man ");
    // The result is a separate record. For this owned truck the private-use flag, the direct debit
    // and the net contract value are cleared, so data entered for another kind or form of
    // ownership is not kept.
    const TVehicle n = NormalizeVehicle(v);
    EXPECT_FALSE(n.PrivateUseExcluded);
    EXPECT_FALSE(n.DirectDebit);
    EXPECT_TRUE(n.NetValue.IsZero());
    EXPECT_EQ(n.Make, QStringLiteral("Man"));
    EXPECT_EQ(n.Caption(), QStringLiteral("PO12345 Man Octavia"));

    TVehicle plain;
    plain.RegistrationNumber = QStringLiteral("PO1");
    // With make and model empty the caption is the number alone, without trailing spaces.
    EXPECT_EQ(plain.Caption(), QStringLiteral("PO1"));

    TVehicles list;
    TVehicle a = ValidCar(), b = ValidCar();
    a.Id = 1;
    b.Id = 2;
    b.Powertrain = vpElectric;
    // UsedTo is the last day of use and still counts: both cars are in use on 31 December 2025 and
    // one of them on 1 January 2026. On 30 April 2025, the day before UsedFrom, there are none.
    b.UsedTo = QDate(2025, 12, 31);
    AppendVehicle(list, a);
    AppendVehicle(list, b);
    // The search goes by Id and returns a position, so Id 2 is found at index 1.
    EXPECT_EQ(VehicleIndexOf(list, 2), 1);
    EXPECT_EQ(VehiclesInUseCount(list, QDate(2025, 12, 31)), 2);
    EXPECT_EQ(ZeroEmissionVehiclesInUseCount(list, QDate(2025, 12, 31)), 1);
    EXPECT_EQ(VehiclesInUseCount(list, QDate(2026, 1, 1)), 1);
    EXPECT_EQ(VehiclesInUseCount(list, QDate(2025, 4, 30)), 0);
}

TEST(VehicleValidation, FirstFailedCheck)
{
    // Change receives a fresh valid car and spoils one thing. Extra assignments in a case clear
    // the way for the check it is meant to reach.
    struct TCase {
        const char* Name;
        std::function<void(TVehicle&)> Change;
        TVehicleField Field;
        const char* Message;
    };
    // Many values sit just past a limit: 51 characters where 50 are allowed, 60001 kg, a power of
    // 2001, an emission of 1001. The number " - " contains nothing once spaces and hyphens are
    // gone, so it counts as missing and not as malformed.
    const QList<TCase> cases = {
        {"registration", [](TVehicle& v) { v.RegistrationNumber = QStringLiteral(" - "); }, vfRegistrationNumber,
         "Podaj numer rejestracyjny pojazdu."},
        {"polish letter", [](TVehicle& v) { v.RegistrationNumber = QStringLiteral("PÓ12345"); }, vfRegistrationNumber,
         "Numer rejestracyjny może zawierać tylko litery (bez polskich znaków) i cyfry, np. PO 12345."},
        {"make", [](TVehicle& v) { v.Make.clear(); }, vfMake, "Podaj markę pojazdu."},
        {"make length", [](TVehicle& v) { v.Make = QString(51, u'a'); }, vfMake, "Marka może mieć najwyżej 50 znaków."},
        {"model length", [](TVehicle& v) { v.Model = QString(51, u'a'); }, vfModel, "Model może mieć najwyżej 50 znaków."},
        {"vin with O", [](TVehicle& v) { v.Vin = QStringLiteral("WVWZZZ1JZ3W38675O"); }, vfVin,
         "Numer VIN ma 17 znaków - cyfry i litery bez I, O i Q."},
        {"vin of 16", [](TVehicle& v) { v.Vin = QStringLiteral("WVWZZZ1JZ3W38675"); }, vfVin,
         "Numer VIN ma 17 znaków - cyfry i litery bez I, O i Q."},
        {"production year", [](TVehicle& v) { v.ProductionYear = 2028; }, vfProductionYear,
         "Rok produkcji jest niepoprawny."},
        {"first registration", [](TVehicle& v) { v.FirstRegistrationDate = QDate(2026, 7, 1); }, vfFirstRegistration,
         "Data pierwszej rejestracji jest niepoprawna."},
        {"registration before production",
         [](TVehicle& v) {
             v.ProductionYear = 2024;
             // The last day before the production year, so the date is wrong only in relation to
             // that year.
             v.FirstRegistrationDate = QDate(2023, 12, 31);
         },
         vfFirstRegistration, "Pierwsza rejestracja nie może być wcześniejsza niż rok produkcji."},
        {"weight", [](TVehicle& v) { v.GrossWeight = 60001; }, vfGrossWeight,
         "Dopuszczalna masa całkowita jest niepoprawna."},
        {"heavy car", [](TVehicle& v) { v.GrossWeight = 3600; }, vfGrossWeight,
         "Dopuszczalna masa całkowita 3600 kg przekracza 3,5 t - wybierz rodzaj „Samochód ciężarowy powyżej 3,5 t”."},
        {"light truck",
         [](TVehicle& v) {
             v.Kind = vkTruck;
             // Exactly 3500 kg is not above 3,5 t, so the boundary belongs to the lighter kind and
             // a truck is refused.
             v.GrossWeight = 3500;
         },
         vfGrossWeight,
         "Dopuszczalna masa całkowita 3500 kg nie przekracza 3,5 t - wybierz rodzaj „Samochód ciężarowy / dostawczy do "
         "3,5 t”."},
        {"electric capacity",
         [](TVehicle& v) {
             v.Powertrain = vpElectric;
             // The 130 g/km of ValidCar would be an error of its own for an electric car. Clearing
             // it leaves the engine capacity as the single fault.
             v.Co2Emission = 0;
             v.EngineCapacity = 1200;
         },
         vfEngineCapacity,
         "Pojazd z napędem „Elektryczny (BEV)” nie ma silnika spalinowego - pojemność skokowa musi być pusta."},
        {"electric emission",
         [](TVehicle& v) {
             v.Powertrain = vpElectric;
             v.Co2Emission = 5;
         },
         vfCo2Emission, "Pojazd z napędem „Elektryczny (BEV)” nie emituje CO2 - pole emisji musi być puste."},
        {"capacity", [](TVehicle& v) { v.EngineCapacity = -1; }, vfEngineCapacity,
         "Pojemność skokowa silnika jest niepoprawna."},
        {"power", [](TVehicle& v) { v.EnginePower = 2001; }, vfEnginePower, "Moc silnika jest niepoprawna."},
        {"emission", [](TVehicle& v) { v.Co2Emission = 1001; }, vfCo2Emission, "Emisja CO2 jest niepoprawna."},
        {"battery of petrol", [](TVehicle& v) { v.BatteryCapacity = M("10"); }, vfBatteryCapacity,
         "Pojemność baterii trakcyjnej podaje się tylko dla pojazdów elektrycznych, wodorowych i hybrydowych."},
        {"battery",
         [](TVehicle& v) {
             // A petrol car may have no battery capacity at all, so the range check can be seen
             // only with a powertrain that allows one.
             v.Powertrain = vpHybrid;
             v.BatteryCapacity = M("500.01");
         },
         vfBatteryCapacity, "Pojemność baterii jest niepoprawna."},
        {"used from", [](TVehicle& v) { v.UsedFrom = QDate(); }, vfUsedFrom,
         "Podaj datę, od której pojazd jest używany w firmie."},
        {"used from year", [](TVehicle& v) { v.UsedFrom = QDate(1899, 12, 31); }, vfUsedFrom,
         "Data rozpoczęcia używania jest niepoprawna."},
        {"used to", [](TVehicle& v) { v.UsedTo = QDate(2025, 4, 30); }, vfUsedTo,
         "Koniec używania nie może być wcześniejszy niż jego początek."},
        {"acquisition", [](TVehicle& v) { v.AcquisitionDate = QDate(2026, 7, 1); }, vfAcquisitionDate,
         "Data nabycia (zawarcia umowy) jest niepoprawna."},
        {"value", [](TVehicle& v) { v.Value = M("100000000"); }, vfValue, "Wartość samochodu jest niepoprawna."},
        {"net value",
         [](TVehicle& v) {
             // The net value comes from a contract and NormalizeVehicle clears it for an owned
             // vehicle, so the case needs a rental.
             v.Ownership = voRental;
             v.NetValue = M("-1");
         },
         vfNetValue, "Wartość netto z umowy jest niepoprawna."},
        {"vat-26", [](TVehicle& v) { v.Vat26Date = QDate(1899, 1, 1); }, vfVat26Date,
         "Data złożenia VAT-26 jest niepoprawna."},
        {"contract", [](TVehicle& v) { v.ContractNumber = QString(51, u'1'); }, vfContractNumber,
         "Numer umowy może mieć najwyżej 50 znaków."},
        {"notes", [](TVehicle& v) { v.Notes = QString(1001, u'x'); }, vfNotes, "Uwagi mogą mieć najwyżej 1000 znaków."},
    };
    for (const TCase& c : cases) {
        // Built anew for each case, so changes do not add up from one to the next.
        TVehicle v = ValidCar();
        c.Change(v);
        const TVehicleValidationResult r = ValidateVehicle(v, Reference);
        EXPECT_TRUE(r.IsError()) << c.Name;
        EXPECT_EQ(r.Field, c.Field) << c.Name;
        EXPECT_EQ(r.Message, QString::fromUtf8(c.Message)) << c.Name;
    }
}

TEST(VehicleValidation, WarningsAndSuccess)
{
    // ValidateVehicle gets the reference day as an argument, but the limit quoted in a lease
    // warning is taken for the day of the clock. Both are set to the same day.
    const TFixedToday today(Reference);
    struct TCase {
        const char* Name;
        std::function<void(TVehicle&)> Change;
        TStatusKind Kind;
        TVehicleField Field;
        const char* Message;
    };
    const QList<TCase> cases = {
        {"valid", [](TVehicle&) {}, skSuccess, vfNone, "Dane pojazdu poprawne."},
        {"empty vin, truck of weight 0",
         [](TVehicle& v) {
             v.Kind = vkTruck;
             // Zero means that the weight was not given. It passes even for a truck, although a
             // weight of 3500 kg would be refused.
             v.GrossWeight = 0;
         },
         skSuccess, vfNone, "Dane pojazdu poprawne."},
        {"electric",
         [](TVehicle& v) {
             v.Powertrain = vpElectric;
             v.Co2Emission = 0;
             v.BatteryCapacity = M("77");
         },
         skSuccess, vfNone, "Dane pojazdu poprawne."},
        {"private business-only",
         [](TVehicle& v) {
             v.Ownership = voPrivate;
             // No VAT-26 date is set either, but the doubt about the ownership is reported first.
             // The next case, with an owned car, gets the VAT-26 warning.
             v.Use = vuBusinessOnly;
         },
         skWarning, vfOwnership,
         "Samochód prywatny spoza ewidencji środków trwałych zwykle nie jest używany wyłącznie w działalności - sprawdź "
         "formę władania."},
        {"no vat-26", [](TVehicle& v) { v.Use = vuBusinessOnly; }, skWarning, vfVat26Date,
         "Złóż VAT-26 w ciągu 7 dni od pierwszego wydatku na pojazd i prowadź ewidencję przebiegu - inaczej odliczysz 50% "
         "VAT."},
        {"no value", [](TVehicle& v) { v.Value = Money(); }, skWarning, vfValue,
         "Uzupełnij pole „Cena zakupu / wartość początkowa” - od wartości zależy, jaka część odpisów trafi do kosztów "
         "(limit 150 000 zł)."},
        {"lease without value",
         [](TVehicle& v) {
             v.Ownership = voOperatingLease;
             v.AcquisitionDate = QDate(2026, 2, 1);
             v.UsedFrom = QDate(2026, 2, 1);
             // For a lease the warning points to the net contract value and speaks of instalments;
             // for the owned car above it points to the purchase price. The limit is 100 000 zł
             // because 130 g/km is not below 50.
             v.Value = Money();
         },
         skWarning, vfNetValue,
         "Uzupełnij pole „Wartość netto z umowy” - od wartości zależy, jaka część rat (spłaty wartości) trafi do kosztów "
         "(limit 100 000 zł)."},
        {"no emission",
         [](TVehicle& v) {
             // The car must be acquired in 2026 for this warning, as the previous rules give 150
             // 000 zł whatever the emission.
             v.AcquisitionDate = QDate(2026, 2, 1);
             v.UsedFrom = QDate(2026, 2, 1);
             // For a petrol car zero means an unknown emission, not a clean one, so the lower
             // limit is assumed and the user is asked for the figure.
             v.Co2Emission = 0;
         },
         skWarning, vfCo2Emission,
         "Podaj emisję CO2 z dowodu rejestracyjnego (pole V.7) - bez niej przyjęto limit 100 000 zł; emisja poniżej 50 "
         "g/km daje limit 150 000 zł."},
    };
    for (const TCase& c : cases) {
        TVehicle v = ValidCar();
        c.Change(v);
        const TVehicleValidationResult r = ValidateVehicle(v, Reference);
        EXPECT_EQ(r.Kind, c.Kind) << c.Name;
        EXPECT_EQ(r.Field, c.Field) << c.Name;
        EXPECT_EQ(r.Message, QString::fromUtf8(c.Message)) << c.Name;
    }
}

TEST(VehicleValidation, NullReferenceDateIsToday)
{
    // A null reference date falls back to the clock. With today on 1 March 2026, an acquisition on
    // 2 March lies in the future and is refused, while one on 1 March passes.
    const TFixedToday today(QDate(2026, 3, 1));
    TVehicle v = ValidCar();
    v.AcquisitionDate = QDate(2026, 3, 2);
    EXPECT_EQ(ValidateVehicle(v, QDate()).Field, vfAcquisitionDate);
    v.AcquisitionDate = QDate(2026, 3, 1);
    EXPECT_FALSE(ValidateVehicle(v, QDate()).IsError());
}

TEST(VehicleLimits, CarLimitsAroundTheNewRules)
{
    struct TCase {
        const char* Name;
        TVehicleOwnership Ownership;
        TVehiclePowertrain Powertrain;
        int Co2;
        QDate Acquired;
        // A null date here means that no expense is given. An owned car is judged by its
        // acquisition date anyway.
        QDate Expense;
        TVehicleLimitKind Kind;
        const char* Amount;
    };
    // For an owned petrol car the rules change with an acquisition on 1 January 2026, and from
    // then on 49 g/km or less would be needed for 150 000 zł: 40 qualifies and 50 does not. The
    // two operating leases share a contract of 2024 and differ only in the expense date, which
    // moves the limit from 150 000 to 100 000 zł. The electric car has 225 000 zł although it
    // dates from 2020.
    const TCase cases[] = {
        {"2025-12-31, 40 g/km", voOwn, vpPetrol, 40, {2025, 12, 31}, {}, vlPreviousRules, "150000"},
        {"2026-01-01, 40 g/km", voOwn, vpPetrol, 40, {2026, 1, 1}, {}, vlLowEmission, "150000"},
        {"2026-01-01, 50 g/km", voOwn, vpPetrol, 50, {2026, 1, 1}, {}, vlStandard, "100000"},
        {"2026-01-01, no emission", voFinanceLease, vpDiesel, 0, {2026, 1, 1}, {}, vlStandard, "100000"},
        {"electric of 2020", voOwn, vpElectric, 0, {2020, 6, 1}, {}, vlZeroEmission, "225000"},
        {"lease, expense 2025-12-15", voOperatingLease, vpPetrol, 120, {2024, 1, 1}, {2025, 12, 15}, vlPreviousRules,
         "150000"},
        {"lease, expense 2026-01-15", voOperatingLease, vpPetrol, 120, {2024, 1, 1}, {2026, 1, 15}, vlStandard,
         "100000"},
        {"private", voPrivate, vpPetrol, 120, {2026, 1, 1}, {}, vlNone, "0"},
    };
    for (const TCase& c : cases) {
        TVehicle v = ValidCar();
        v.Ownership = c.Ownership;
        v.Powertrain = c.Powertrain;
        v.Co2Emission = c.Co2;
        v.AcquisitionDate = c.Acquired;
        const TVehicleCostLimit limit = VehicleCostLimitAt(v, c.Expense);
        EXPECT_EQ(limit.LimitKind, c.Kind) << c.Name;
        EXPECT_EQ(limit.LimitAmount, M(c.Amount)) << c.Name;
    }
    TVehicle van = ValidCar();
    // The value limit concerns passenger cars, so a van has none, whatever its date or emission.
    van.Kind = vkVan;
    EXPECT_EQ(VehicleCostLimitAt(van, {}).LimitKind, vlNone);
}

TEST(VehicleLimits, ShareAndPercents)
{
    TVehicle v = ValidCar();
    v.Co2Emission = 40;
    v.AcquisitionDate = QDate(2026, 2, 1);
    v.Value = M("300000");
    // The share is limit / value, here 150 000 / 300 000 = 0.5. It stops at 1.0, which a value
    // equal to the limit already reaches.
    EXPECT_DOUBLE_EQ(VehicleCostLimitAt(v, {}).LimitShare, 0.5);
    v.Value = M("150000");
    EXPECT_DOUBLE_EQ(VehicleCostLimitAt(v, {}).LimitShare, 1.0);

    struct TCase {
        TVehicleKind Kind;
        TVehicleOwnership Ownership;
        TVehicleUse Use;
        bool PrivateUseExcluded;
        int Vat, Pit;
        bool Vat26;
    };
    // Private use lowers VAT to 50% for the cars and the motorcycle, but PIT falls to 75% or 20%
    // for passenger cars only. The van shows that PrivateUseExcluded gives 100% without VAT-26
    // even with mixed use.
    const TCase cases[] = {
        {vkPassengerCar, voOwn, vuMixed, false, 50, 75, false},
        {vkPassengerCar, voOwn, vuBusinessOnly, false, 100, 100, true},
        {vkPassengerCar, voPrivate, vuMixed, false, 50, 20, false},
        {vkVan, voOwn, vuMixed, true, 100, 100, false},
        {vkTruck, voOwn, vuMixed, false, 100, 100, false},
        {vkMotorcycle, voRental, vuMixed, false, 50, 100, false},
    };
    for (const TCase& c : cases) {
        TVehicle x = ValidCar();
        x.Kind = c.Kind;
        x.Ownership = c.Ownership;
        x.Use = c.Use;
        x.PrivateUseExcluded = c.PrivateUseExcluded;
        const TVehicleCostLimit limit = VehicleCostLimitAt(x, {});
        EXPECT_EQ(limit.VatPercent, c.Vat) << int(c.Kind) << "/" << int(c.Ownership);
        EXPECT_EQ(limit.PitPercent, c.Pit) << int(c.Kind) << "/" << int(c.Ownership);
        EXPECT_EQ(limit.Vat26Required, c.Vat26);
        // Compared with the same column as VAT-26, because the mileage record and the notification
        // are required together in these cases.
        EXPECT_EQ(limit.MileageRequired, c.Vat26);
    }
}

TEST(VehicleLimits, VatDeductionOfAnExpense)
{
    TVehicle van = ValidCar();
    van.Kind = vkVan;
    van.Use = vuBusinessOnly;
    // Business use alone is not enough for an actual expense: without a VAT-26 date the deduction
    // stays at 50%.
    EXPECT_EQ(VehicleVatDeductionAt(van, QDate(2026, 3, 3)), 50);
    EXPECT_EQ(VehicleVatDeductionText(van, QDate(2026, 3, 3)),
              QStringLiteral("50% - pojazd wyłącznie w działalności, ale bez złożonego VAT-26 (uzupełnij datę w "
                             "kartotece pojazdów)"));
    // The notification reaches back seven days: filed on 10 March, it covers an expense of 3 March
    // and not one of 2 March.
    van.Vat26Date = QDate(2026, 3, 10);
    EXPECT_EQ(VehicleVatDeductionAt(van, QDate(2026, 3, 3)), 100);
    EXPECT_EQ(VehicleVatDeductionAt(van, QDate(2026, 3, 2)), 50);
    EXPECT_EQ(VehicleVatDeductionText(van, QDate(2026, 3, 3)),
              QStringLiteral("100% - wyłącznie w działalności (VAT-26 z 10.03.2026, ewidencja przebiegu)"));
    EXPECT_EQ(VehicleVatDeductionText(van, QDate(2026, 3, 2)),
              QStringLiteral("50% - wydatek sprzed zgłoszenia VAT-26 z 10.03.2026 (art. 86a ust. 12 ustawy o VAT)"));

    TVehicle truck = ValidCar();
    truck.Kind = vkTruck;
    // A truck needs neither a notification nor an expense date for its 100%.
    EXPECT_EQ(VehicleVatDeductionText(truck, {}),
              QStringLiteral("100% - samochód ciężarowy powyżej 3,5 t bez ograniczenia odliczenia (art. 86a ustawy o "
                             "VAT)"));
    EXPECT_EQ(VehicleVatDeductionText(ValidCar(), {}), QStringLiteral("50% - użytek mieszany (art. 86a ust. 1 ustawy o VAT)"));
}

TEST(VehicleLimits, ValueForLimitOfALease)
{
    // VAT at 23% of 100 000 is 23 000; with 50% deductible, the other 11 500 is added to the net
    // value. With nothing deductible the full 23 000 is added.
    EXPECT_EQ(VehicleValueForLimit(M("100000"), 50), M("111500"));
    EXPECT_EQ(VehicleValueForLimit(M("100000"), 100), M("100000"));
    EXPECT_EQ(VehicleValueForLimit(M("100000"), 0), M("123000"));
    // A percentage above 100 is treated as 100. Otherwise the non-deductible part would turn
    // negative, -11 500 here, and lower the value.
    EXPECT_EQ(VehicleValueForLimit(M("100000"), 150), M("100000"));
    EXPECT_EQ(VehicleValueForLimit(M("0.03"), 50), M("0.03")); // 0.00345 rounds to 0.00
    EXPECT_EQ(VehicleValueForLimit(M("0.05"), 50), M("0.06")); // 0.00575 rounds to 0.01
}

TEST(VehicleTexts, LimitTextAndTaxNotes)
{
    const TFixedToday today(QDate(2026, 3, 1));
    TVehicle v = ValidCar();
    v.Ownership = voOperatingLease;
    v.AcquisitionDate = QDate(2026, 2, 1);
    v.Co2Emission = 40;
    v.NetValue = M("200000");
    // The value equals the net amount plus half of the 23% VAT: 200 000 + 23 000. The share is
    // then 150 000 / 223 000 = 0.6726, shown as 67,26%.
    v.Value = M("223000");
    EXPECT_EQ(VehicleLimitText(v),
              QStringLiteral("67,26% (limit 150 000 zł / wartość 223 000 zł = netto 200 000 zł + VAT nieodliczony "
                             "23 000 zł)"));
    v.Value = M("120000");
    // Without a net value the text leaves out the breakdown and compares Value with the limit
    // directly.
    v.NetValue = Money();
    EXPECT_EQ(VehicleLimitText(v), QStringLiteral("100% - wartość 120 000 zł w limicie 150 000 zł"));
    v.Value = Money();
    EXPECT_EQ(VehicleLimitText(v), QStringLiteral("podaj wartość - limit 150 000 zł"));
    v.Kind = vkVan;
    EXPECT_EQ(VehicleLimitText(v), QStringLiteral("nie dotyczy - bez limitu wartości"));

    TVehicle car = ValidCar();
    // Twice the limit of 150 000 zł that applies to an acquisition in 2025, so half of the
    // depreciation counts as a cost.
    car.Value = M("300000");
    car.UsedTo = QDate(2026, 12, 31);
    // The doubled percent sign is plain text in a QStringLiteral, so the replace reduces it to one
    // before the comparison. Notes are joined with \r\n and have no line break at the end.
    EXPECT_EQ(VehicleTaxNotes(car),
              QStringLiteral("Nabycie przed 2026 rokiem - limit 150 000 zł (przepisy dotychczasowe): wartość 300 000 zł, "
                             "do kosztów 50%% odpisów amortyzacyjnych.\r\n"
                             "Składka AC i GAP - w proporcji 150 000 zł do wartości samochodu z polisy (art. 23 ust. 1 "
                             "pkt 47); OC, NNW i assistance - bez limitu wartości.\r\n"
                             "VAT: odliczenie 50% od wydatków na pojazd (użytek mieszany, art. 86a ust. 1 ustawy o "
                             "VAT).\r\n"
                             "PIT: wydatki na używanie (paliwo, naprawy, OC) - 75% (użytek mieszany, art. 23 ust. 1 pkt "
                             "46a lit. a ustawy o PIT).\r\n"
                             "Pojazd używany w firmie do 31.12.2026.")
                  .replace(QStringLiteral("%%"), QStringLiteral("%")));

    TVehicle priv = ValidCar();
    priv.Ownership = voPrivate;
    // The powertrain changes the wording from fuel to charging. The insurance note still quotes
    // 150 000 zł, although an owned electric car has a depreciation limit of 225 000 zł.
    priv.Powertrain = vpElectric;
    priv.Co2Emission = 0;
    EXPECT_EQ(VehicleTaxNotes(priv),
              QStringLiteral("Samochód prywatny poza ewidencją środków trwałych - bez amortyzacji.\r\n"
                             "Składka AC i GAP - w proporcji 150 000 zł do wartości samochodu z polisy (art. 23 ust. 1 "
                             "pkt 47); OC, NNW i assistance - bez limitu wartości.\r\n"
                             "VAT: odliczenie 50% od wydatków na pojazd (użytek mieszany, art. 86a ust. 1 ustawy o "
                             "VAT).\r\n"
                             "PIT: wydatki na używanie (ładowanie, naprawy, OC) - 20% (art. 23 ust. 1 pkt 46a lit. b "
                             "ustawy o PIT)."));

    TVehicle truck = ValidCar();
    truck.Kind = vkTruck;
    // Business-only use adds no VAT-26 or mileage duty for a truck, and the notes on depreciation
    // and insurance disappear with the value limit.
    truck.Use = vuBusinessOnly;
    EXPECT_EQ(VehicleTaxNotes(truck),
              QStringLiteral("VAT: odliczenie 100% - samochód ciężarowy powyżej 3,5 t nie podlega ograniczeniu art. 86a "
                             "ustawy o VAT.\r\n"
                             "PIT: wydatki na używanie (paliwo, naprawy, OC) - w całości."));

    TVehicle business = ValidCar();
    business.Use = vuBusinessOnly;
    business.AcquisitionDate = QDate(2026, 1, 5);
    // An unknown emission in 2026 gives the limit of 100 000 zł, and the 90 000 zł of ValidCar
    // still fits, so the note names the missing figure but allows the full depreciation.
    business.Co2Emission = 0;
    const QStringList lines = VehicleTaxNotes(business).split(QStringLiteral("\r\n"));
    // Has to hold before the notes are read by index.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Brak emisji CO2 w danych - przyjęto limit 100 000 zł: wartość 90 000 zł mieści się "
                                       "w limicie - odpisów amortyzacyjnych w całości w kosztach."));
    EXPECT_EQ(lines[2], QStringLiteral("VAT: odliczenie 100% - pojazd wyłącznie w działalności: złóż VAT-26 w ciągu 7 dni "
                                       "od pierwszego wydatku i prowadź ewidencję przebiegu."));
    EXPECT_EQ(lines[3],
              QStringLiteral("PIT: wydatki na używanie (paliwo, naprawy, OC) - w całości (z ewidencją przebiegu)."));
}

TEST(VehicleRecord, LimitDateAndDefaults)
{
    const TFixedToday today(QDate(2026, 4, 15));
    TVehicle v = ValidCar();
    v.Ownership = voRental;
    // A rental follows the date of the expense, or today when there is none. An owned car ignores
    // the expense date and uses its acquisition, then UsedFrom if the acquisition is missing.
    EXPECT_EQ(v.LimitDate({}), QDate(2026, 4, 15));
    EXPECT_EQ(v.LimitDate(QDate(2025, 1, 2)), QDate(2025, 1, 2));
    v.Ownership = voOwn;
    EXPECT_EQ(v.LimitDate(QDate(2025, 1, 2)), QDate(2025, 5, 1));
    v.AcquisitionDate = QDate();
    EXPECT_EQ(v.LimitDate({}), v.UsedFrom);
    // UsedFrom stays at 1 May 2025 throughout. It counts as a default when there is no acquisition
    // date, or when the record was created on that same day; an acquisition date without a
    // matching creation day makes it a deliberate entry.
    EXPECT_TRUE(v.UsedFromIsDefault());
    v.AcquisitionDate = QDate(2025, 5, 1);
    EXPECT_FALSE(v.UsedFromIsDefault());
    v.CreatedAt = QDateTime(v.UsedFrom, QTime(10, 0));
    EXPECT_TRUE(v.UsedFromIsDefault());
    v.Ownership = voRental;
    v.DirectDebit = true;
    EXPECT_TRUE(v.HasDirectDebit());
    // The flag itself stays set. HasDirectDebit also looks at the ownership, so the debit has no
    // effect once the car is owned.
    v.Ownership = voOwn;
    EXPECT_FALSE(v.HasDirectDebit());
}

} // namespace
} // namespace vendaro
