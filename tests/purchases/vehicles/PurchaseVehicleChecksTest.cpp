/*
 * Checks how purchase invoices work with the firm's vehicles: whether the deduction agrees with
 * the vehicle, when the mileage log matters, when a direct debit becomes a payment, and which
 * vehicle to suggest. Vehicles and separately settled lines come from the small builders below,
 * and the functions get the vehicle list as an argument. A suggestion passes through three steps:
 * text is gathered from the invoice, matched together with fuel and supplier history into a hint,
 * and the hint is then applied to the invoice. Messages are compared in full, so their wording is
 * part of what is checked.
 */
#include "purchases/vehicles/PurchaseVehicleChecks.h"
#include "../invoices/PurchaseTestSupport.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

using test::Invoice;
using test::M;

// Decodes literals as UTF-8, which the Polish letters need, and lets the case tables hold plain
// const char* values.
QString U(const char* text) { return QString::fromUtf8(text); }

// Builds a passenger car in use from 1 January 2025 with no end date. Mixed use, the default,
// allows a 50% deduction.
TVehicle Car(int id, const char* registration, TVehicleUse use = vuMixed)
{
    TVehicle v = NewVehicle(1, QDate(2025, 1, 1));
    v.Id = id;
    v.RegistrationNumber = U(registration);
    v.Make = U("Skoda");
    v.Model = U("Octavia");
    v.Kind = vkPassengerCar;
    v.Use = use;
    // Full deduction needs a filed VAT-26 as well as business-only use, so such a car gets a date
    // here. A test that wants the 50% fallback clears it again.
    if (use == vuBusinessOnly)
        v.Vat26Date = QDate(2025, 1, 5);
    return v;
}

// A line settled on its own: its vehicle and percentage apply in place of those on the invoice.
// OwnSettlement has to be set for that.
TPurchaseLine OwnLine(int position, int vehicleId, int percent)
{
    TPurchaseLine l = test::Line("Paliwo", "23", "100", "23");
    l.Position = position;
    l.OwnSettlement = true;
    l.VehicleId = vehicleId;
    l.VatDeductionPercent = percent;
    return l;
}

// ---- checks -------------------------------------------------------------------------------

TEST(PurchaseVehicleChecks, LineAndInvoiceDeductionAgainstTheVehicle)
{
    const TVehicles vehicles{Car(7, "WX 1234A")};
    TPurchaseInvoice inv = Invoice();
    inv.VehicleId = 7;
    inv.VatDeductionPercent = 50;
    inv.Lines << test::Line("Serwis", "23", "200", "46") << OwnLine(0, 7, 100);

    // The line's Position is 0, so the message falls back to its place in the list: second line,
    // hence "Pozycja 2". A position that is set, such as 5, is shown as it is.
    const QString line = U("Pozycja 2, pojazd WX 1234A Skoda Octavia: odliczenie VAT 50% - użytek mieszany (art. 86a "
                           "ust. 1 ustawy o VAT), a w pozycji 100%. Ustaw odliczenie pozycji według pojazdu albo 0% "
                           "lub popraw pojazd w kartotece pojazdów.");
    struct TCase {
        const char* Name;
        TPurchaseState State;
        // Position given to the separately settled line; a negative value removes that line,
        // leaving only the invoice's own deduction to check.
        int LinePosition;
        int InvoicePercent;
        // Error and Warning hold keys that the lambda below turns into full messages; an empty key
        // means that no message is expected.
        const char* Error;
        const char* Warning;
    };
    const QString invoiceMessage = U("Pojazd WX 1234A Skoda Octavia: odliczenie VAT 50% - użytek mieszany (art. 86a "
                                     "ust. 1 ustawy o VAT), a na fakturze 100%. Ustaw odliczenie według pojazdu albo "
                                     "0% (faktura bez prawa do odliczenia) lub popraw pojazd w kartotece pojazdów.");
    // The same mismatch is an error on an approved invoice but only a warning on one still to be
    // checked. An invoice at 0% passes although the car allows 50%, because taking no deduction is
    // always permitted.
    const std::vector<TCase> cases{
        {"approved, line without position", pstApproved, 0, 50, "line", ""},
        {"to check, line without position", pstToCheck, 0, 50, "", "line"},
        {"line at position 5", pstApproved, 5, 50, "line5", ""},
        {"invoice at 100, approved", pstApproved, -1, 100, "invoice", ""},
        {"invoice at 100, to check", pstToCheck, -1, 100, "", "invoice"},
        {"invoice at 0", pstApproved, -1, 0, "", ""},
    };
    const auto text = [&](const char* key) {
        const QString k = U(key);
        if (k == U("line"))
            return line;
        if (k == U("line5"))
            return QString(line).replace(U("Pozycja 2"), U("Pozycja 5"));
        return k == U("invoice") ? invoiceMessage : QString();
    };
    for (const TCase& c : cases) {
        // Each row works on a copy, since removing the line or changing its position would
        // otherwise carry over to the next row.
        TPurchaseInvoice x = inv;
        x.State = c.State;
        x.VatDeductionPercent = c.InvoicePercent;
        if (c.LinePosition < 0)
            x.Lines.removeLast();
        else
            x.Lines.last().Position = c.LinePosition;
        const TPurchaseVehicleCheck check = CheckPurchaseVehicle(x, vehicles);
        EXPECT_EQ(check.Error.toStdString(), text(c.Error).toStdString()) << c.Name;
        EXPECT_EQ(check.Warning.toStdString(), text(c.Warning).toStdString()) << c.Name;
    }
    TPurchaseInvoice fine = inv;
    fine.Lines.removeLast();
    // The first invoice has the bad line, the second is in order and the third claims 100% for a
    // mixed-use car. The result holds positions in the list, not invoice ids: the three are copies
    // of one invoice, so ids could not tell them apart.
    const TPurchaseInvoices all{inv, fine, [&] { TPurchaseInvoice x = fine; x.VatDeductionPercent = 100; return x; }()};
    EXPECT_EQ(PurchasesWithVehicleProblems(all, vehicles), (QList<int>{0, 2}));
}

TEST(PurchaseVehicleChecks, UseInTheFirmAndTheVat26Notice)
{
    TVehicle car = Car(7, "WX 1234A");
    // The car's last day in use is one day before the invoice date, which checks the edge of the
    // period.
    car.UsedTo = QDate(2026, 3, 31);
    TPurchaseInvoice inv = Invoice(QDate(2026, 4, 1));
    inv.VehicleId = 7;
    inv.VatDeductionPercent = 0; // no deduction: never a mismatch, still the warning
    EXPECT_EQ(CheckPurchaseVehicle(inv, {car}).Warning,
              U("Pojazd WX 1234A Skoda Octavia nie był używany w firmie w dniu 01.04.2026 (od 01.01.2025 do "
                "31.03.2026) - sprawdź pojazd albo datę zakupu."));
    EXPECT_EQ(CheckPurchaseVehicle(inv, {car}).Error, QString());

    TVehicle late = Car(8, "WX 5555B", vuBusinessOnly);
    // Without the VAT-26 date a business-only car allows just 50%. The invoice at 50% therefore
    // agrees with the car, yet the user is still told why the rate is not higher.
    late.Vat26Date = QDate();
    TPurchaseInvoice fuel = Invoice();
    fuel.VehicleId = 8;
    fuel.VatDeductionPercent = 50;
    EXPECT_EQ(CheckPurchaseVehicle(fuel, {late}).Warning,
              U("Pojazd WX 5555B Skoda Octavia: 50% - pojazd wyłącznie w działalności, ale bez złożonego VAT-26 "
                "(uzupełnij datę w kartotece pojazdów)."));
}

TEST(PurchaseVehicleChecks, FullDeductionAndMileageLog)
{
    const TVehicles vehicles{Car(1, "WX 1111A", vuBusinessOnly), Car(2, "WX 2222B"), Car(3, "WX 3333C", vuBusinessOnly)};
    TPurchaseInvoice inv = Invoice();
    inv.VehicleId = 1;
    inv.VatDeductionPercent = 100;
    // The first line has no settlement of its own and so falls under vehicle 1 from the invoice.
    // Vehicle 3 is named by two lines but listed once. Vehicle 2 is left out despite its 100%
    // line, because its use is mixed. Vehicles from the lines come before the invoice's own, which
    // gives 3, then 1.
    inv.Lines << test::Line("Myjnia", "23", "50", "11.50") << OwnLine(2, 3, 100) << OwnLine(3, 2, 100)
              << OwnLine(4, 3, 100);
    const TVehicles full = FullDeductionVehicles(inv, vehicles);
    ASSERT_EQ(full.size(), 2);
    EXPECT_EQ(full[0].Id, 3);
    EXPECT_EQ(full[1].Id, 1);

    QList<int> asked;
    // Stands in for the mileage log: a text means gaps, an empty string means none. Only vehicle 1
    // reports gaps, so vehicle 3 is asked about but missing from the message. The spaces around
    // the text check that it is trimmed before being joined. The expected day is the date
    // test::Invoice() gives when none is passed.
    const TMileageLogCallback gaps = [&](int id, const QDate& day) {
        asked << id;
        EXPECT_EQ(day, QDate(2026, 3, 10));
        return id == 1 ? U(" Brak wpisów przebiegu za marzec. ") : QString();
    };
    EXPECT_EQ(MileageLogWarning(inv, vehicles, gaps),
              U("Pojazd WX 1111A Skoda Octavia (odliczenie 100%): Brak wpisów przebiegu za marzec. Bez ewidencji "
                "przebiegu odliczenie wynosi 50% (art. 86a ust. 6 i 7 ustawy o VAT)."));
    EXPECT_EQ(asked, (QList<int>{3, 1}));
    // An empty callback means there is no log to ask, and must give no warning instead of being
    // called.
    EXPECT_EQ(MileageLogWarning(inv, vehicles, {}), QString());
    // Every line settled on its own: the invoice's vehicle does not count.
    inv.Lines.removeFirst();
    EXPECT_EQ(FullDeductionVehicles(inv, vehicles).size(), 1);
}

TEST(PurchaseVehicleChecks, SettingTheVehicle)
{
    // Setting the vehicle also fits the percentage to it: 100% drops to 50% for this mixed-use
    // car, but 0% stays, as it marks an invoice without the right to deduct. The return value
    // tells whether anything changed, so repeating the call gives false.
    const TVehicle car = Car(7, "WX 1234A");
    TPurchaseInvoice none = Invoice();
    none.VatDeductionPercent = 0;
    EXPECT_TRUE(SetPurchaseVehicle(none, car));
    EXPECT_EQ(none.VehicleId, 7);
    EXPECT_EQ(none.VatDeductionPercent, 0);
    TPurchaseInvoice full = Invoice();
    full.VatDeductionPercent = 100;
    EXPECT_TRUE(SetPurchaseVehicle(full, car));
    EXPECT_EQ(full.VatDeductionPercent, 50);
    EXPECT_FALSE(SetPurchaseVehicle(full, car));
    // A vehicle without a registration number is listed by make and model.
    EXPECT_EQ(VehicleListText({car, [] { TVehicle v = Car(9, ""); return v; }()}), U("WX 1234A, Skoda Octavia"));
}

TEST(PurchaseVehicleChecks, DirectDebitPaymentOnTheNextWorkingDay)
{
    TVehicle leased = Car(7, "WX 1234A");
    leased.Ownership = voOperatingLease;
    leased.DirectDebit = true;
    struct TCase {
        const char* Name;
        QDate Due;
        const char* Paid;
        QDate Expected; // null: no payment
    };
    // A due date on a day off moves to the next working day: Saturday 14 March 2026 to Monday the
    // 16th, and Saturday 4 April past Easter Monday to Tuesday the 7th. An invoice with any part
    // already paid gets no payment, so the full amount cannot be booked on top of it.
    const std::vector<TCase> cases{
        {"Saturday", QDate(2026, 3, 14), "0", QDate(2026, 3, 16)},
        {"Saturday before Easter Monday", QDate(2026, 4, 4), "0", QDate(2026, 4, 7)},
        {"working day", QDate(2026, 3, 17), "0", QDate(2026, 3, 17)},
        {"partly paid", QDate(2026, 3, 14), "100", QDate()},
        {"no due date", QDate(), "0", QDate()},
    };
    for (const TCase& c : cases) {
        TPurchaseInvoice inv = Invoice();
        inv.Id = 42;
        inv.VehicleId = 7;
        inv.TotalGross = M("1230");
        inv.DueDate = c.Due;
        inv.PaidAmount = M(c.Paid);
        TPurchasePayment payment;
        EXPECT_EQ(DirectDebitPayment(inv, {leased}, payment), c.Expected.isValid()) << c.Name;
        // When no payment is made, the expected date is null, so the output argument must keep its
        // empty date.
        EXPECT_EQ(payment.PaymentDate, c.Expected) << c.Name;
        if (c.Expected.isValid()) {
            EXPECT_EQ(payment.PurchaseId, 42);
            EXPECT_EQ(payment.Amount, M("1230"));
            EXPECT_EQ(payment.PaymentForm, pfTransfer);
            EXPECT_EQ(payment.Notes,
                      U("Polecenie zapłaty (pojazd WX 1234A Skoda Octavia) - zapłata w terminie płatności"));
        }
    }
    // DirectDebit stays set in this copy, so the ownership alone is what stops the payment.
    TVehicle own = leased;
    own.Ownership = voOwn;
    TPurchaseInvoice inv = Invoice();
    inv.VehicleId = 7;
    inv.TotalGross = M("1230");
    inv.DueDate = QDate(2026, 3, 14);
    TPurchasePayment payment;
    EXPECT_FALSE(DirectDebitPayment(inv, {own}, payment));
    EXPECT_EQ(NextWorkingDayOrZero(QDate()), QDate());
}

// ---- the suggestion -----------------------------------------------------------------------

TEST(PurchaseVehicleHint, TextMatchingRules)
{
    // Tokens are upper-cased and split at punctuation, with Polish letters kept whole.
    // NormalizeMatchText only upper-cases and reduces runs of white space to one space, keeping
    // the slash that contract numbers need.
    EXPECT_EQ(TokenizeForMatch(U("Rata leasingowa: WX 1234A, żółty")),
              (QStringList{U("RATA"), U("LEASINGOWA"), U("WX"), U("1234A"), U("ŻÓŁTY")}));
    EXPECT_EQ(NormalizeMatchText(U("umowa  nr\t12/a")), U("UMOWA NR 12/A"));
    EXPECT_TRUE(ContainsWholeCode(U("UMOWA NR 123/2024 Z DNIA"), U("123/2024")));
    // A code must not be part of a longer number. The 4 in front of 123/2024 rules it out, and so
    // does "1," since a comma right between digits belongs to the number. In "12, 123/2024." the
    // space after the comma separates them, and the final full stop does no harm.
    EXPECT_FALSE(ContainsWholeCode(U("KWOTA 4123/2024,50"), U("123/2024")));
    EXPECT_FALSE(ContainsWholeCode(U("KWOTA 1,123/2024"), U("123/2024")));
    EXPECT_TRUE(ContainsWholeCode(U("X 12, 123/2024."), U("123/2024")));
    EXPECT_FALSE(ContainsWholeCode(U("ABC"), QString()));
    // The code is spread over three tokens, WX + 12 + 34A, so it is found when the last argument
    // is 3 and not when it is 2.
    EXPECT_TRUE(ContainsTokenRun({U("WX"), U("12"), U("34A")}, U("WX1234A"), 3));
    EXPECT_FALSE(ContainsTokenRun({U("WX"), U("12"), U("34A")}, U("WX1234A"), 2));
    // Digits alone could be any number on an invoice and three characters are too few, so neither
    // is searched for as a registration.
    EXPECT_FALSE(IsPlausibleRegistration(U("12345")));
    EXPECT_FALSE(IsPlausibleRegistration(U("W12")));
    EXPECT_TRUE(IsPlausibleRegistration(U("WX1234A")));

    // Both forms of the text are needed: the normalized one keeps separators for the search of the
    // whole code, while the tokens let a number with letters match despite different separators,
    // as "leas ab 77" does LEAS/AB/77.
    const QStringList tokens = TokenizeForMatch(U("umowa 123/2024 oraz LEAS/AB/77 kwota 4123/2024,50"));
    const QString text = NormalizeMatchText(U("umowa 123/2024 oraz LEAS/AB/77 kwota 4123/2024,50"));
    EXPECT_TRUE(MatchContractNumber(text, tokens, U("123/2024")));
    EXPECT_TRUE(MatchContractNumber(text, tokens, U("leas ab 77")));  // letters: found as a run of tokens
    EXPECT_FALSE(MatchContractNumber(text, tokens, U("2024 50")));   // digits only: no run of tokens
    EXPECT_FALSE(MatchContractNumber(text, tokens, U("1/2")));       // shorter than four
}

TEST(PurchaseVehicleHint, NumbersInTheInvoiceText)
{
    TVehicle car = Car(1, "WX-1234A");
    TVehicle digits = Car(2, "12345");
    TVehicle vinCar = Car(3, "KR 9999");
    vinCar.Vin = U("WVWZZZ1JZXW000001");
    TVehicle leased = Car(4, "PO 1A");
    leased.ContractNumber = U("123/2024");
    const TVehicles vehicles{car, digits, vinCar, leased};

    struct TCase {
        const char* Name;
        const char* Text;
        int VehicleId;
        const char* Reason;
        // Filled only when the user has to choose; it stays empty when one vehicle is found, as
        // well as when none is.
        int Candidates;
    };
    // Separators in a registration do not matter: WX-1234A in the records matches both "WX 1234A"
    // and "WX1234A". A VIN has to stand in one piece. Two vehicles found give id 0 and two
    // candidates, so no vehicle is picked by chance.
    const std::vector<TCase> cases{
        {"registration", "Rata leasingowa WX 1234A | ", 1, "numer rejestracyjny WX-1234A na fakturze", 0},
        {"digits only", "Naprawa 12345 | ", 0, "", 0},
        {"contract", "Opłata wg umowy nr 123/2024 z dnia 1.02 | ", 4, "numer umowy 123/2024 na fakturze", 0},
        {"amount is not the contract", "kwota 4123/2024,50", 0, "", 0},
        {"VIN", "VIN: WVWZZZ1JZXW000001", 3, "numer VIN pojazdu na fakturze", 0},
        {"VIN split", "VIN: WVWZZZ1JZ XW000001", 0, "", 0},
        {"two vehicles", "Opony WX1234A i KR 9999",
         0, "na fakturze są numery 2 pojazdów (WX-1234A, KR 9999) - wybierz pojazd albo rozlicz pozycje osobno", 2},
    };
    for (const TCase& c : cases) {
        const TPurchaseVehicleHint hint = SuggestPurchaseVehicle(Invoice(), U(c.Text), vehicles, {});
        EXPECT_EQ(hint.VehicleId, c.VehicleId) << c.Name;
        EXPECT_EQ(hint.Reason.toStdString(), std::string(c.Reason)) << c.Name;
        EXPECT_EQ(hint.Candidates.size(), c.Candidates) << c.Name;
    }
    TPurchaseInvoice inv = Invoice();
    inv.Lines << test::Line("Rata leasingowa WX 1234A", "23", "1000", "230");
    inv.Description = U("marzec");
    // Line names, the description and the XML content are joined with " | ". Each tag turns into a
    // space, which keeps neighbouring values apart and explains the three spaces before VIN: one
    // from the separator and two from the opening tags.
    EXPECT_EQ(PurchaseVehicleSearchText(inv, U("<a><P_7>VIN</P_7></a>")), U("Rata leasingowa WX 1234A | marzec |   VIN  "));
    const TPurchaseVehicleHint hint = SuggestPurchaseVehicle(inv, PurchaseVehicleSearchText(inv, {}), vehicles, {});
    EXPECT_EQ(hint.Text(vehicles), U("Podpowiedź pojazdu: WX-1234A Skoda Octavia - numer rejestracyjny WX-1234A na fakturze."));
    QString text;
    EXPECT_TRUE(AssignHintedVehicle(inv, hint, vehicles, text));
    EXPECT_EQ(inv.VehicleId, 1);
    EXPECT_FALSE(text.isEmpty());
    // An invoice that has a vehicle keeps it, and no text is given.
    EXPECT_FALSE(AssignHintedVehicle(inv, hint, vehicles, text));
    EXPECT_EQ(text, QString());
}

TEST(PurchaseVehicleHint, FuelKinds)
{
    struct TCase {
        const char* Lines;
        TFuelKinds Kinds;
    };
    // Fuel kinds form a bit mask with one bit per TFuelKind value, so one invoice can hold
    // several; 0 means no fuel was recognised.
    const auto kinds = [](std::initializer_list<TFuelKind> list) {
        TFuelKinds k = 0;
        for (TFuelKind f : list)
            k |= TFuelKinds(1u << f);
        return k;
    };
    // Short names need context: ON means diesel, but not in "ON LINE", and 95 counts after PB but
    // not after "Paliwo" alone. AdBlue counts as diesel because it is used in diesel vehicles.
    const std::vector<TCase> cases{
        {"Olej napędowy ON", kinds({fkDiesel})},
        {"Abonament ON LINE", 0},
        {"PB 95", kinds({fkPetrol})},
        {"Paliwo 95", 0},
        {"Verva 98", kinds({fkPetrol})},
        {"AdBlue 10 l", kinds({fkDiesel})},
        {"Ad Blue", kinds({fkDiesel})},
        {"Autogaz", kinds({fkLpg})},
        {"Ładowanie AC 22 kW", kinds({fkCharging})},
        {"Benzyna bezołowiowa; ładowanie", kinds({fkPetrol, fkCharging})},
        {"Wodór H2", kinds({fkHydrogen})},
        {"CNG", kinds({fkCng})},
    };
    for (const TCase& c : cases) {
        TPurchaseInvoice inv = Invoice();
        inv.Lines << test::Line(c.Lines, "23", "100", "23");
        // All rows get the unit "l", including those that expect 0, so a unit of litres alone must
        // not make a line count as fuel.
        inv.Lines.last().UnitName = U("l");
        EXPECT_EQ(PurchaseFuelKinds(inv), c.Kinds) << c.Lines;
    }
    // With no lines to read, the description is searched instead.
    TPurchaseInvoice noLines = Invoice();
    noLines.Description = U("Tankowanie ON");
    EXPECT_EQ(PurchaseFuelKinds(noLines), kinds({fkDiesel}));

    TVehicle plugIn = Car(1, "WX 1");
    plugIn.Powertrain = vpPlugInHybrid;
    TVehicle electric = Car(2, "WX 2");
    electric.Powertrain = vpElectric;
    EXPECT_TRUE(VehicleAcceptsFuel(plugIn, kinds({fkCharging, fkPetrol})));
    EXPECT_FALSE(VehicleAcceptsFuel(electric, kinds({fkPetrol})));
    // An invoice without a recognised fuel gives no reason to exclude a vehicle.
    EXPECT_TRUE(VehicleAcceptsFuel(electric, 0));
    EXPECT_EQ(FuelKindsText(kinds({fkPetrol, fkCharging})), U("benzyna i ładowanie"));
}

TEST(PurchaseVehicleHint, SupplierAndFuel)
{
    TVehicle diesel = Car(1, "WX 1111A");
    diesel.Powertrain = vpDiesel;
    TVehicle petrol = Car(2, "WX 2222B");
    TVehicle lpg = Car(3, "WX 3333C");
    lpg.Powertrain = vpLpg;
    TVehicle sold = Car(4, "WX 4444D");
    sold.Powertrain = vpDiesel;
    // This car left the firm before the invoice date in March 2026. It must be skipped, or diesel
    // would fit two vehicles and point to neither.
    sold.UsedTo = QDate(2025, 12, 31);
    const TVehicles vehicles{diesel, petrol, lpg, sold};
    const auto invoice = [](const char* line) {
        TPurchaseInvoice inv = Invoice();
        inv.Lines << test::Line(line, "23", "300", "69");
        return inv;
    };
    struct TCase {
        const char* Name;
        const char* Line;
        // Vehicle ids from the supplier's earlier invoices. Repeats are allowed: {2, 2} counts as
        // one vehicle. Messages keep the order given, so {2, 1} names WX 2222B first.
        QList<int> Supplier;
        int VehicleId;
        const char* Reason;
    };
    // Fuel narrows the supplier's vehicles: of 2 and 1 only the diesel car 1 remains. If it fits
    // none of them, the whole firm is searched and the reason mentions the earlier vehicles.
    // Petrol fits two because an LPG car also takes it, next to car 2, which keeps the powertrain
    // NewVehicle gives it.
    const std::vector<TCase> cases{
        {"diesel among the supplier's two", "Olej napędowy ON", {2, 1}, 1,
         "wcześniejsze faktury tego dostawcy (WX 2222B, WX 1111A), olej napędowy pasuje tylko do tego pojazdu"},
        {"the supplier's one vehicle", "Usługa", {2, 2}, 2, "wcześniejsze faktury tego dostawcy"},
        {"the supplier's two, no fuel", "Usługa", {1, 2}, 0,
         "wcześniejsze faktury tego dostawcy dotyczą 2 pojazdów (WX 1111A, WX 2222B) - wybierz pojazd"},
        {"the only diesel in use", "Olej napędowy", {}, 1, "olej napędowy na fakturze - jedyny taki pojazd w firmie"},
        {"other fuel than the supplier's", "Olej napędowy", {2}, 1,
         "olej napędowy na fakturze - jedyny taki pojazd w firmie (wcześniejsze faktury dostawcy: WX 2222B - inne "
         "paliwo)"},
        {"petrol fits two", "Benzyna PB95", {}, 0,
         "benzyna na fakturze pasuje do 2 pojazdów (WX 2222B, WX 3333C) - wybierz pojazd"},
        {"nothing", "Usługa", {}, 0, ""},
    };
    for (const TCase& c : cases) {
        // The search text is empty, so no registration, contract or VIN can decide; the fuel comes
        // from the invoice line.
        const TPurchaseVehicleHint hint = SuggestPurchaseVehicle(invoice(c.Line), QString(), vehicles, c.Supplier);
        EXPECT_EQ(hint.VehicleId, c.VehicleId) << c.Name;
        EXPECT_EQ(hint.Reason.toStdString(), std::string(c.Reason)) << c.Name;
    }
    // An undecided hint opens with "Pojazd:", while one that names a single vehicle opens with
    // "Podpowiedź pojazdu:".
    const TPurchaseVehicleHint two = SuggestPurchaseVehicle(invoice("Benzyna"), QString(), vehicles, {});
    EXPECT_EQ(two.Text(vehicles), U("Pojazd: benzyna na fakturze pasuje do 2 pojazdów (WX 2222B, WX 3333C) - wybierz pojazd."));
    TPurchaseInvoice inv = invoice("Benzyna");
    QString text;
    EXPECT_FALSE(AssignHintedVehicle(inv, two, vehicles, text)); // candidates are never applied
    EXPECT_EQ(inv.VehicleId, 0);
    // The text is filled even though nothing was assigned, so the caller can still show the
    // choice; for an invoice that already has a vehicle it is empty.
    EXPECT_EQ(text, two.Text(vehicles));
}

} // namespace
} // namespace vendaro
