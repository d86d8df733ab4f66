/*
 * Checks the VAT corrections computed for a fixed asset when its right to deduct changes after
 * purchase. The helpers build one standard card, changes of its use and disposals, and the tests
 * compare the resulting list with amounts worked out by hand. Two modes are covered: yearly
 * corrections with an extra entry for a sale, and monthly corrections for vehicles. Differences
 * are taken in percent of the input VAT, then scaled by the years or months they concern. The last
 * test covers the decision whether an asset counts as a vehicle.
 */
#include "assets/vat/VatAdjustment91.h"
#include "base/Format.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// Parsing raises on malformed text, so a mistyped amount in a test fails loudly and does not turn
// into zero.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
QString S(const char* text) { return QString::fromUtf8(text); }

// Used in March 2025 (a five-year period when above the limit), input VAT 23%.
TFixedAsset Card(const char* value, const char* inputVat, const char* deducted)
{
    TFixedAsset a = TFixedAsset::New(1, fakTangible, QDate(2025, 3, 10));
    a.Id = 1;
    // The blanks around the number are part of the test: expected documents read KOR-91/ST/1/2025,
    // so the number has to be trimmed before it is used.
    a.InventoryNumber = QStringLiteral(" ST/1 ");
    a.Name = QStringLiteral("Maszyna");
    a.KstSymbol = QStringLiteral("491");
    // The initial value decides how long the correction period is, the input VAT is the amount
    // spread over it, and the deducted percent is what yearly corrections are measured against.
    a.InitialValue = M(value);
    a.Rate = M("20");
    a.InputVat = M(inputVat);
    a.VatDeductionPercent = M(deducted);
    return a;
}

TFixedAssetChange UseChange(const QDate& day, const char* rate, int assetId = 1)
{
    TFixedAssetChange c;
    // Changes for another asset can be mixed into the same list; the id is what tells them apart.
    c.AssetId = assetId;
    c.Kind = fckVatUseChange;
    c.Date = day;
    c.Rate = M(rate);
    return c;
}

TFixedAsset Disposed(TFixedAsset card, TDisposalKind kind, const QDate& day, const char* rate)
{
    // The card comes in by value, so one base card can be disposed of in several ways without the
    // cases affecting each other.
    card.DisposalKind = kind;
    card.DisposalDate = day;
    card.DisposalValue = M("10000");
    card.DisposalVatRate = QString::fromLatin1(rate);
    return card;
}

TVatAdjustments Compute(const TFixedAsset& card, const TFixedAssetChanges& changes = {},
                        const TFinalProportionFunc& proportion = {})
{
    // The false selects the yearly corrections. Vehicle tests call the function directly with
    // true.
    return ComputeVatAdjustments(card, changes, false, proportion);
}

} // namespace

TEST(VatAdjustment91, PeriodsAndValueLimit)
{
    struct TCase {
        const char* Value;
        const char* Kst;
        int Years;
        int Months;
    };
    // The limit itself still counts as low value: 15000 gives one year and 12 months, 15000.01 the
    // full period. Above it the symbol picks 5 or 10 years, while the vehicle period stays at 60
    // months for either. The blank in " 290" must not hide the leading digit.
    for (const TCase& c : std::vector<TCase>{{"15000", "491", 1, 12},
                                             {"15000.01", "491", 5, 60},
                                             {"15000.01", "101", 10, 60},
                                             {"15000", "101", 1, 12},
                                             {"200000", " 290", 10, 60}}) {
        TFixedAsset card = Card(c.Value, "100", "100");
        card.KstSymbol = QString::fromLatin1(c.Kst);
        EXPECT_EQ(VatAdjustmentYears(card), c.Years) << c.Value << c.Kst;
        EXPECT_EQ(VehicleAdjustmentMonths(card), c.Months) << c.Value << c.Kst;
    }
    TFixedAsset noVat = Card("100000", "0", "100");
    EXPECT_EQ(VatAdjustmentYears(noVat), 0);
    EXPECT_EQ(VehicleAdjustmentMonths(noVat), 0);
    TFixedAsset unused = Card("100000", "23000", "100");
    // Without a day of first use there is no yearly period, yet the vehicle period still counts
    // from the acquisition date. Only when that is cleared too does it drop to zero.
    unused.UseDate = QDate();
    EXPECT_EQ(VatAdjustmentYears(unused), 0);
    EXPECT_EQ(VehicleAdjustmentMonths(unused), 60);
    unused.AcquisitionDate = QDate();
    EXPECT_EQ(VehicleAdjustmentMonths(unused), 0);
    // Nothing to correct without input VAT or a date.
    noVat.VatDeductionPercent = M("0");
    EXPECT_TRUE(Compute(noVat, {UseChange(QDate(2025, 6, 1), "50")}).isEmpty());
    EXPECT_TRUE(ComputeVatAdjustments(unused, {UseChange(QDate(2025, 6, 1), "50")}, true, {}).isEmpty());
    EXPECT_TRUE(Compute(unused, {UseChange(QDate(2025, 6, 1), "50")}).isEmpty());

    // Symbol 101 gives a tangible asset ten years above, so here it is the kind alone that rules
    // out real estate.
    TFixedAsset intangible = Card("100000", "23000", "100");
    intangible.Kind = fakIntangible;
    intangible.KstSymbol = QStringLiteral("101");
    EXPECT_FALSE(IsRealEstateAsset(intangible));
}

TEST(VatAdjustment91, AnnualCorrectionsUnderTheProportion)
{
    TFixedAsset card = Card("100000", "23000", "60");
    card.VatProportion = true;
    // The yearly share is 23000 / 5 = 4600 and 60% was deducted at purchase. 2025 gives 15% of it,
    // 690; 2028 gives 20%, 920; 2029 gives 690 again. 2027 equals the deducted percent and leaves
    // no entry, and the negative result for 2026 means the year is skipped, not corrected to zero.
    const TFinalProportionFunc finals = [](int year) {
        switch (year) {
        case 2025: return 75;
        case 2027: return 60;
        case 2028: return 80;
        case 2029: return 75;
        default: return -1; // 2026 has no final proportion yet
        }
    };
    const TVatAdjustments list = Compute(card, {}, finals);
    // An ASSERT ends the test on a wrong size, which keeps the indexing below within the list.
    ASSERT_EQ(list.size(), 3);
    const TVatAdjustment& first = list[0];
    EXPECT_EQ(first.Kind, vakAnnual);
    EXPECT_EQ(first.AssetId, 1);
    EXPECT_EQ(first.Year, 2025);
    EXPECT_EQ(first.Years, 1);
    // A year's correction is entered in January of the following year, so Year and RecordYear
    // differ here, unlike for a sale.
    EXPECT_EQ(first.RecordYear, 2026);
    EXPECT_EQ(first.RecordMonth, 1);
    EXPECT_EQ(first.Percent, M("75"));
    EXPECT_EQ(first.Amount, M("690"));
    EXPECT_EQ(first.DocumentNumber, QStringLiteral("KOR-91/ST/1/2025"));
    EXPECT_EQ(first.PeriodText(), QStringLiteral("01.2026"));
    EXPECT_EQ(first.Description,
              S("Korekta art. 91 za 2025 r. (1/5 podatku ST/1 Maszyna (491)): odliczenie 75% zamiast 60%"));
    EXPECT_EQ(list[1].Year, 2028);
    EXPECT_EQ(list[1].Amount, M("920"));
    EXPECT_EQ(list[2].Year, 2029);
    EXPECT_EQ(VatAdjustmentCount(list), 3);
    EXPECT_EQ(VatAdjustmentTotal(list), M("2300"));
    // Without the function every year of the proportion is skipped.
    EXPECT_TRUE(Compute(card).isEmpty());
}

TEST(VatAdjustment91, SalesAndOtherDisposals)
{
    // The two cards start from opposite ends: from 0% a taxed sale can only raise the deduction,
    // from 100% an exempt one can only lower it.
    const TFixedAsset zero = Card("100000", "23000", "0");
    const TFixedAsset full = Card("100000", "23000", "100");
    struct TCase {
        const char* Title;
        TFixedAsset Card;
        TFixedAssetChanges Changes;
        std::vector<std::pair<int, const char*>> Annual; // year, amount
        const char* Sale;                                // empty: none
        const char* Description;
    };
    // A sale settles the remaining years at once, its own year included: in 2027 that is 3/5 of
    // 23000 = 13800, plus for a taxed sale and minus for an exempt one. It is measured from the
    // percent deducted at purchase, so the change to 40% adds 1840 for 2026 but leaves the 13800
    // as it is. Disposals without VAT and sales after 2029 add no such entry; the yearly ones then
    // run up to the year of disposal or the end of the period. A change in June corrects the whole
    // year's share: 50% of 4600 = 2300.
    const std::vector<TCase> cases{
        {"taxed sale in year 3", Disposed(zero, dkSale, QDate(2027, 5, 10), "23"), {}, {}, "13800",
         "Korekta art. 91 ust. 4-6 - sprzedaż opodatkowana ST/1 Maszyna (491) (3/5 podatku za lata 2027-2029)"},
        {"taxed sale after a change of use", Disposed(zero, dkSale, QDate(2027, 5, 10), "23"),
         {UseChange(QDate(2026, 2, 1), "40")}, {{2026, "1840"}}, "13800", nullptr},
        {"exempt sale", Disposed(full, dkSale, QDate(2027, 5, 10), "zw"), {}, {}, "-13800",
         "Korekta art. 91 ust. 4-6 - sprzedaż zwolniona ST/1 Maszyna (491) (3/5 podatku za lata 2027-2029)"},
        {"donation with VAT", Disposed(zero, dkDonation, QDate(2029, 1, 10), "23"), {}, {}, "4600",
         "Korekta art. 91 ust. 4-6 - darowizna, nieodpłatne przekazanie ST/1 Maszyna (491), dostawa opodatkowana "
         "(1/5 podatku za lata 2029-2029)"},
        {"donation without VAT", Disposed(full, dkDonation, QDate(2027, 1, 10), ""),
         {UseChange(QDate(2025, 6, 1), "50")}, {{2025, "-2300"}, {2026, "-2300"}, {2027, "-2300"}}, "", nullptr},
        {"sale after the period", Disposed(full, dkSale, QDate(2031, 1, 10), "23"),
         {UseChange(QDate(2025, 6, 1), "50")},
         {{2025, "-2300"}, {2026, "-2300"}, {2027, "-2300"}, {2028, "-2300"}, {2029, "-2300"}}, "", nullptr},
        {"liquidation", Disposed(full, dkLiquidation, QDate(2026, 8, 1), ""), {UseChange(QDate(2025, 6, 1), "50")},
         {{2025, "-2300"}, {2026, "-2300"}}, "", nullptr},
    };
    for (const TCase& c : cases) {
        const TVatAdjustments list = Compute(c.Card, c.Changes);
        const int sales = *c.Sale ? 1 : 0;
        // Comparing the size first also proves that no zero entries and no surplus years slipped
        // in.
        ASSERT_EQ(list.size(), int(c.Annual.size()) + sales) << c.Title;
        for (size_t i = 0; i < c.Annual.size(); ++i) {
            EXPECT_EQ(list[int(i)].Kind, vakAnnual) << c.Title;
            EXPECT_EQ(list[int(i)].Year, c.Annual[i].first) << c.Title;
            EXPECT_EQ(list[int(i)].Amount, M(c.Annual[i].second)) << c.Title;
        }
        if (!sales)
            continue;
        // The sale entry comes after all yearly ones, so it is found at the end of the list.
        const TVatAdjustment& sale = list.last();
        EXPECT_EQ(sale.Kind, vakSale) << c.Title;
        EXPECT_EQ(sale.Amount, M(c.Sale)) << c.Title;
        EXPECT_EQ(sale.Year, c.Card.DisposalDate.year()) << c.Title;
        // The period of the card runs from 2025 to 2029, and the year of sale belongs to the years
        // still to settle: 2027 gives 2029 - 2027 + 1 = 3.
        EXPECT_EQ(sale.Years, 2029 - c.Card.DisposalDate.year() + 1) << c.Title;
        // Unlike a yearly correction, this one is entered in the month of the sale itself.
        EXPECT_EQ(sale.RecordYear, c.Card.DisposalDate.year()) << c.Title;
        EXPECT_EQ(sale.RecordMonth, c.Card.DisposalDate.month()) << c.Title;
        EXPECT_EQ(sale.DocumentNumber, Format("KOR-91/ST/1/%d/S", c.Card.DisposalDate.year())) << c.Title;
        if (c.Description) {
            EXPECT_EQ(sale.Description, S(c.Description)) << c.Title;
        }
    }
}

TEST(VatAdjustment91, RoundingOnceHalfAwayFromZero)
{
    // 0,01 × (50 − 100) / 100 = −0,005
    TFixedAsset card = Card("100", "0.01", "100");
    // The value of 100 is below the limit, so the whole tax falls on a single year and the half
    // grosz arises from the percentage alone. It rounds away from zero, to -0.01.
    const TVatAdjustments list = Compute(card, {UseChange(QDate(2025, 6, 1), "50")});
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Amount, M("-0.01"));
    // One year's share is not rounded on its own: 1 000,024 × 3 years, not 1 000,02 × 3.
    TFixedAsset three = Disposed(Card("100000", "5000.12", "0"), dkSale, QDate(2027, 2, 1), "23");
    // 5000.12 / 5 = 1000.024, and three years make 3000.072, which rounds to 3000.07. Rounding
    // each year first would give 3000.06.
    const TVatAdjustments sale = Compute(three);
    ASSERT_EQ(sale.size(), 1);
    EXPECT_EQ(sale[0].Amount, M("3000.07"));
}

TEST(VatAdjustment91, DeductionPercentAtADay)
{
    const TFixedAsset card = Card("100000", "23000", "100");
    // The list is deliberately out of date order, with the April change last, so taking the last
    // element or stopping at the first match would give wrong answers. The two changes of 1 June
    // differ only in their place in the list.
    const TFixedAssetChanges changes{UseChange(QDate(2025, 6, 1), "50"), UseChange(QDate(2025, 6, 1), "30"),
                                     UseChange(QDate(2025, 9, 1), "70"), UseChange(QDate(2025, 4, 1), "10")};
    struct TCase {
        QDate Day;
        const char* Percent;
    };
    // Before the first change the card's own percent holds, and a change applies from its very
    // day: 31 March still gives 100, 1 April gives 10.
    for (const TCase& c : std::vector<TCase>{{QDate(2025, 3, 31), "100"},
                                             {QDate(2025, 4, 1), "10"},
                                             {QDate(2025, 6, 1), "30"}, // the later of one day wins
                                             {QDate(2025, 8, 31), "30"},
                                             {QDate(2026, 1, 1), "70"}})
        EXPECT_EQ(VatDeductionPercentAt(card, changes, c.Day), M(c.Percent)) << c.Day.toString().toStdString();
}

TEST(VatAdjustment91, VehicleCorrections)
{
    TFixedAsset car = Card("100000", "23000", "50");
    car.KstSymbol = QStringLiteral("741");
    // The later change stands first, one belongs to asset 2, and the one of March 2030 falls when
    // all 60 months from March 2025 have passed. Two entries remain, in date order.
    const TFixedAssetChanges changes{UseChange(QDate(2026, 1, 1), "50"), UseChange(QDate(2025, 9, 15), "100"),
                                     UseChange(QDate(2025, 9, 15), "100", 2), UseChange(QDate(2030, 3, 1), "0")};
    const TVatAdjustments list = ComputeVatAdjustments(car, changes, true, {});
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].Kind, vakVehicle);
    EXPECT_EQ(list[0].Year, 2025);
    EXPECT_EQ(list[0].RecordYear, 2025);
    EXPECT_EQ(list[0].RecordMonth, 9);
    // March to August 2025 are six months used up, and the month of the change counts as
    // remaining: 60 - 6 = 54. The amount is 23000 × 50% × 54/60 = 10350.
    EXPECT_EQ(list[0].Years, 54);
    EXPECT_EQ(list[0].Percent, M("100"));
    EXPECT_EQ(list[0].Amount, M("10350"));
    EXPECT_EQ(list[0].DocumentNumber, QStringLiteral("KOR-90b/ST/1/2025-09"));
    EXPECT_EQ(list[0].Description, S("Korekta art. 90b - zmiana wykorzystania pojazdu ST/1 Maszyna (741): "
                                     "odliczenie 100% zamiast 50% (54/60 podatku)"));
    // This change is measured from the 100% set in September, not from the card's 50%: 23000 ×
    // -50% × 50/60 = -9583.33.
    EXPECT_EQ(list[1].Years, 50);
    EXPECT_EQ(list[1].Amount, M("-9583.33"));
    EXPECT_EQ(list[1].DocumentNumber, QStringLiteral("KOR-90b/ST/1/2026-01"));

    // A change after the disposal is not counted, yet the next one starts from it.
    TFixedAsset sold = car;
    sold.DisposalKind = dkLiquidation;
    sold.DisposalDate = QDate(2025, 12, 31);
    const TVatAdjustments afterSale = ComputeVatAdjustments(sold, changes, true, {});
    // The change of January 2026 falls after the disposal on 31 December 2025, so only the
    // September entry is left.
    ASSERT_EQ(afterSale.size(), 1);
    EXPECT_EQ(afterSale[0].RecordMonth, 9);
}

TEST(VatAdjustment91, WhatCountsAsAVehicle)
{
    TVehicles vehicles;
    TVehicle truck;
    truck.Id = 5;
    truck.Kind = vkTruck;
    TVehicle van;
    van.Id = 6;
    van.Kind = vkVan;
    vehicles << truck << van;
    TFixedAsset card = Card("100000", "23000", "50");
    card.KstSymbol = QStringLiteral(" 741 ");
    EXPECT_TRUE(IsVatVehicleAsset(card, vehicles)); // no vehicle named: the classification decides
    // A vehicle found in the list outranks the classification, both ways: the truck rules the card
    // out despite symbol 741, and below the van lets it in despite 491. An id missing from the
    // list falls back to the symbol.
    card.VehicleId = 5;
    EXPECT_FALSE(IsVatVehicleAsset(card, vehicles));
    card.VehicleId = 9; // not in the list
    EXPECT_TRUE(IsVatVehicleAsset(card, vehicles));
    card.KstSymbol = QStringLiteral("491");
    card.VehicleId = 6;
    EXPECT_TRUE(IsVatVehicleAsset(card, vehicles));
    card.VehicleId = 0;
    EXPECT_FALSE(IsVatVehicleAsset(card, vehicles));
    card.Kind = fakIntangible;
    card.KstSymbol = QStringLiteral("741");
    EXPECT_FALSE(IsVatVehicleAsset(card, vehicles));
}

} // namespace vendaro::test
