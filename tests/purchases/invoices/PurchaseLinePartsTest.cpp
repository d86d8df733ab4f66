/*
 * Checks how a purchase line for a financed car is split into parts, how much of those parts
 * counts as cost, and the Polish note that explains what was left out. Parts come from the line's
 * name and net amount, or from the line itself when it already carries some. ComputeLinePartCost
 * applies a vehicle cost rule to the parts, and LinePartCostNote turns the same rule and result
 * into text. LeaseRule builds rules by hand for the cost tests, while the last test derives them
 * from a vehicle and a date.
 */
#include "purchases/invoices/PurchaseLineParts.h"
#include "purchases/invoices/PurchaseTestSupport.h"
#include "purchases/vehicles/Vehicle.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

using test::M;

// Labelled amounts are accepted when they add up to the line's net: 1500 + 250.50 matches 1750.50,
// but against 1800.00 the same name yields no parts at all. A name that has a keyword but no
// amount gives the whole net to one part. A zero net yields nothing, even with a keyword. The
// table also covers spelling without Polish letters, capitals, non-breaking spaces and a decimal
// point.
TEST(PurchaseLineParts, DetectedFromTheLineName)
{
    struct TCase {
        const char* Name;
        const char* Net;
        QList<TPurchaseLinePart> Parts;
    };
    const QList<TCase> cases = {
        {"Rata leasingowa 5/36 Kapitał: 1 500,00 zł Odsetki: 250,50 zł", "1750.50",
         {TPurchaseLinePart::Make(plpCapital, M("1500")), TPurchaseLinePart::Make(plpInterest, M("250.50"))}},
        {"Rata leasingowa 5/36 Kapitał: 1 500,00 zł Odsetki: 250,50 zł", "1800.00", {}},
        {"Rata 7 Kapital: 100 PLN Dodatki: 20 PLN", "120.00",
         {TPurchaseLinePart::Make(plpCapital, M("100")), TPurchaseLinePart::Make(plpGap, M("20"))}},
        {"Rata 7 KAPITAŁ:\u00a01\u00a0000.5 zł", "1000.50", {TPurchaseLinePart::Make(plpCapital, M("1000.50"))}},
        {"Opłata wstępna", "10000.00", {TPurchaseLinePart::Make(plpCapital, M("10000"))}},
        {"Pierwsza rata leasingu", "500.00", {TPurchaseLinePart::Make(plpCapital, M("500"))}},
        {"Czynsz inicjalny umowa 12/2026", "800.00", {TPurchaseLinePart::Make(plpCapital, M("800"))}},
        {"Rata 3 - kapitał", "300.00", {TPurchaseLinePart::Make(plpCapital, M("300"))}},
        {"Rata 3 - odsetki", "30.00", {TPurchaseLinePart::Make(plpInterest, M("30"))}},
        {"Rata 3 - odsetki", "0", {}},
        {"Paliwo", "250.00", {}},
        {"   ", "250.00", {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(DetectLineParts(QString::fromUtf8(c.Name), M(c.Net)), c.Parts) << c.Name << " / " << c.Net;

    // By its name this line would be detected as capital, so getting the fee back shows that parts
    // stored on the line win over detection.
    TPurchaseLine own = NewPurchaseLine(QStringLiteral("Opłata wstępna"), QStringLiteral("23"), M("100"), M("23"), pluCost);
    own.Parts = {TPurchaseLinePart::Make(plpFee, M("100"))};
    EXPECT_EQ(PurchaseLineParts(own), own.Parts);
}

TEST(PurchaseLineParts, LabelledAmountsAndTexts)
{
    Money amount;
    EXPECT_TRUE(TryParsePartAmount(QStringLiteral("1 234,56"), amount));
    EXPECT_EQ(amount, M("1234.56"));
    EXPECT_FALSE(TryParsePartAmount(QStringLiteral("abc"), amount));
    // The number here has no currency after it and is not taken as an amount. The next text ends
    // in PLN and is found, with a different letter case, no colon and a minus sign.
    EXPECT_FALSE(TryFindLabelledAmount(QStringLiteral("Odsetki: 20"), QStringLiteral("Odsetki"), amount));
    EXPECT_TRUE(TryFindLabelledAmount(QStringLiteral("odsetki -20,5 PLN"), QStringLiteral("Odsetki"), amount));
    EXPECT_EQ(amount, M("-20.50"));

    // The insured sum is printed in brackets for the AC part; the capital part has none to show.
    EXPECT_EQ(LinePartsText({TPurchaseLinePart::Make(plpCapital, M("1500")),
                             TPurchaseLinePart::Make(plpAc, M("2000"), M("300000"))}),
              QStringLiteral("rata - kapitał (spłata wartości) 1 500,00; ubezpieczenie AC 2 000,00 (suma ubezpieczenia "
                             "300 000,00)"));
    // Percentages are shown with at most two decimals here, and a whole percentage has no trailing
    // zeros.
    EXPECT_EQ(PartPercentText(0.75), QStringLiteral("75%"));
    EXPECT_EQ(PartPercentText(1.0 / 3), QStringLiteral("33,33%"));
    // Halves round away from zero, so -2.345 becomes -2.35. The binary double nearest to 1.005
    // lies slightly below it, so plain scaling and rounding could give 1.00; the expected 1.01
    // guards against that.
    EXPECT_EQ(RoundPartAmount(-2.345), M("-2.35"));
    EXPECT_EQ(RoundPartAmount(1.005), M("1.01"));
    EXPECT_TRUE(LooksLikeVehicleFinanceLine(QStringLiteral("LEASING operacyjny")));
    EXPECT_TRUE(LooksLikeVehicleFinanceLine(QStringLiteral("Polisa OC")));
    // "Ratalny" merely starts with the word for an instalment, so a prefix match is not enough.
    EXPECT_FALSE(LooksLikeVehicleFinanceLine(QStringLiteral("Ratalny zakup")));
}

// Starts from the neutral rule, so flags not set here keep their neutral values. The capital share
// is passed in rather than worked out from the limit and the vehicle value, which lets a test vary
// it alone.
TPurchaseVehicleCostRule LeaseRule(double share, int pitPercent)
{
    TPurchaseVehicleCostRule rule = TPurchaseVehicleCostRule::Neutral();
    rule.VehicleName = QStringLiteral("WE12345 Skoda Octavia");
    rule.CapitalShare = share;
    rule.PitPercent = pitPercent;
    rule.InsuranceLimit = M("150000");
    rule.VehicleValue = M("200000");
    return rule;
}

// Capital counts at 75%, 1000 x 0.75 = 750, and interest counts in full, 750 + 230 = 980.
// PitPercent is 75 too, yet UseExcluded stays zero: the use percentage does not touch capital or
// interest.
TEST(PurchaseLineParts, LeaseInstalmentAboveTheLimit)
{
    const TPurchaseVehicleCostRule rule = LeaseRule(0.75, 75);
    const TPurchaseLinePartCost cost = ComputeLinePartCost(
        {TPurchaseLinePart::Make(plpCapital, M("1000")), TPurchaseLinePart::Make(plpInterest, M("230"))}, M("1230.00"),
        rule);
    EXPECT_EQ(cost.Cost, M("980.00"));
    EXPECT_EQ(cost.CapitalExcluded, M("250.00"));
    EXPECT_TRUE(cost.UseExcluded.IsZero());
    EXPECT_TRUE(cost.HasCapital);
    EXPECT_EQ(LinePartCostNote(rule, cost),
              QStringLiteral("Samochód WE12345 Skoda Octavia: poza kosztami 250,00 zł - kapitał ponad limit wartości "
                             "250,00 zł (w kosztach 75%)."));
}

TEST(PurchaseLineParts, InsuranceAboveTheLimitAndUsePercent)
{
    // The limit is compared with the part's own insured sum: 150000 / 300000 leaves half of 2000.
    // Using the vehicle value of 200000 instead would give 1500.
    const TPurchaseLineParts ac = {TPurchaseLinePart::Make(plpAc, M("2000"), M("300000"))};
    TPurchaseLinePartCost cost = ComputeLinePartCost(ac, M("2000"), LeaseRule(1, 100));
    EXPECT_EQ(cost.Cost, M("1000"));
    EXPECT_EQ(cost.InsuranceExcluded, M("1000"));

    // The use percentage works on what the insurance limit has left. Of 2000, 1000 falls above the
    // limit, then 75% of the remaining 1000 is 750, so 1000 + 250 = 1250 is excluded.
    const TPurchaseVehicleCostRule mixed = LeaseRule(1, 75);
    cost = ComputeLinePartCost(ac, M("2000"), mixed);
    EXPECT_EQ(cost.Cost, M("750"));
    EXPECT_EQ(cost.UseExcluded, M("250"));
    EXPECT_EQ(cost.InsuranceExcluded, M("1000"));
    EXPECT_EQ(cost.Excluded(), M("1250"));
    EXPECT_EQ(LinePartCostNote(mixed, cost),
              QStringLiteral("Samochód WE12345 Skoda Octavia: poza kosztami 1 250,00 zł - AC / GAP ponad limit 150 000,00 "
                             "zł - 1 000,00 zł; 75% wydatków na używanie (art. 23 ust. 1 pkt 46a) - poza kosztami 250,00 "
                             "zł."));

    // With neither an insured sum nor a vehicle value there is no ratio to apply, so the full 2000
    // is cost and the result is flagged. As nothing is excluded, the note holds just the
    // assumption, without the car's name.
    TPurchaseVehicleCostRule noValue = LeaseRule(1, 100);
    noValue.VehicleValue = Money();
    cost = ComputeLinePartCost({TPurchaseLinePart::Make(plpAc, M("2000"))}, M("2000"), noValue);
    EXPECT_EQ(cost.Cost, M("2000"));
    EXPECT_TRUE(cost.InsuredValueAssumed);
    EXPECT_EQ(LinePartCostNote(noValue, cost),
              QStringLiteral("Bez sumy ubezpieczenia AC / GAP - przyjęto wartość samochodu z kartoteki."));
}

TEST(PurchaseLineParts, NeutralRuleAndMissingValue)
{
    const TPurchaseLineParts parts = {TPurchaseLinePart::Make(plpCapital, M("1000")),
                                      TPurchaseLinePart::Make(plpAc, M("500"), M("900000")),
                                      TPurchaseLinePart::Make(plpOc, M("300"))};
    const TPurchaseLinePartCost neutral = ComputeLinePartCost(parts, M("1800"), TPurchaseVehicleCostRule::Neutral());
    EXPECT_EQ(neutral.Cost, M("1800"));
    EXPECT_TRUE(neutral.Excluded().IsZero());
    // Without parts the amount passes through unchanged, however strict the rule is.
    EXPECT_EQ(ComputeLinePartCost({}, M("99.99"), LeaseRule(0.5, 20)).Cost, M("99.99"));

    // A share of 1 excludes nothing, but the missing value still has to reach the user through the
    // note.
    TPurchaseVehicleCostRule rule = LeaseRule(1, 100);
    rule.ValueMissing = true;
    const TPurchaseLinePartCost cost = ComputeLinePartCost({TPurchaseLinePart::Make(plpCapital, M("1000"))}, M("1000"), rule);
    EXPECT_EQ(LinePartCostNote(rule, cost),
              QStringLiteral("Samochód WE12345 Skoda Octavia bez wartości w kartotece pojazdów - kapitał rat w całości "
                             "(uzupełnij wartość netto z umowy)."));
}

// The registration number is put in capitals and loses its space. A share of 0.5 on a value of
// 200000 means a capital limit of 100000, while the insurance limit is 150000, so the two limits
// are kept apart.
TEST(PurchaseLineParts, RuleOfAVehicle)
{
    TVehicle car = NewVehicle(1, QDate(2026, 1, 10));
    car.RegistrationNumber = QStringLiteral("wx 1234a");
    car.Make = QStringLiteral("Skoda");
    car.Model = QStringLiteral("Superb");
    car.Ownership = voOperatingLease;
    car.Co2Emission = 120;
    car.Value = M("200000");
    TPurchaseVehicleCostRule rule = TPurchaseVehicleCostRule::FromVehicle(car, QDate(2026, 2, 10));
    EXPECT_EQ(rule.VehicleName, QStringLiteral("WX1234A Skoda Superb"));
    EXPECT_DOUBLE_EQ(rule.CapitalShare, 0.5);
    EXPECT_EQ(rule.PitPercent, 75);
    EXPECT_FALSE(rule.CapitalNotCost);
    EXPECT_EQ(rule.InsuranceLimit, M("150000"));
    EXPECT_FALSE(rule.ValueMissing);

    // From here the same car is changed step by step and its value stays empty, so the later
    // checks on ownership and kind do not depend on a value.
    car.Value = Money();
    EXPECT_TRUE(TPurchaseVehicleCostRule::FromVehicle(car, QDate(2026, 2, 10)).ValueMissing);
    car.Ownership = voOwn;
    EXPECT_TRUE(TPurchaseVehicleCostRule::FromVehicle(car, QDate(2026, 2, 10)).CapitalNotCost);
    car.Kind = vkVan;
    rule = TPurchaseVehicleCostRule::FromVehicle(car, QDate(2026, 2, 10));
    EXPECT_TRUE(rule.InsuranceLimit.IsZero());
    EXPECT_EQ(rule.PitPercent, 100);
}

} // namespace
} // namespace vendaro
