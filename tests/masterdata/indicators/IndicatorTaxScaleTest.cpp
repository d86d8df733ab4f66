/*
 * Exercises the progressive tax scale from its indicator codes to the tax it yields. A scale is
 * built either by ParseTaxScale, which asks a callback for one indicator value at a time, or by
 * TTaxScale::Make, which takes rates and thresholds directly. The brackets are then checked
 * through the tax on a slice of income, the amount above the first threshold and the Polish
 * description. Rates are percentages, so 12 means 12%. The tests share no state and can run in any
 * order.
 */
#include "masterdata/indicators/IndicatorTaxScale.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace vendaro;

namespace {

Money M(const char16_t* text) { return Money::Parse(QStringView(text)); }
Money I(qint64 whole) { return Money::FromInt(whole); }

// Wraps a map as the lookup callback that ParseTaxScale expects. The lambda captures the map by
// copy, so it stays usable after the temporary passed in is gone. A missing code clears the output
// and returns false, so a value from an earlier lookup can't leak through.
TTaxScaleValueFunc Values(const QMap<QString, Money>& map)
{
    return [map](const QString& code, Money& value) {
        value = Money();
        if (!map.contains(code))
            return false;
        value = map.value(code);
        return true;
    };
}

} // namespace

TEST(TaxScale, CodesAndTheirRanges)
{
    EXPECT_EQ(TaxScaleRateCode(1), QStringLiteral("PIT_SKALA_STAWKA_1"));
    // The first threshold carries no number; the suffix starts with the second one. Building the
    // code as prefix plus index would miss the first threshold.
    EXPECT_EQ(TaxScaleThresholdCode(1), QStringLiteral("PIT_SKALA_PROG"));
    EXPECT_EQ(TaxScaleThresholdCode(3), QStringLiteral("PIT_SKALA_PROG_3"));
    // Rates and thresholds alternate, starting and ending with a rate: four rates need only three
    // thresholds between them.
    EXPECT_EQ(TaxScaleAllCodes(), QStringList({"PIT_SKALA_STAWKA_1", "PIT_SKALA_PROG", "PIT_SKALA_STAWKA_2",
                                               "PIT_SKALA_PROG_2", "PIT_SKALA_STAWKA_3", "PIT_SKALA_PROG_3",
                                               "PIT_SKALA_STAWKA_4"}));
    EXPECT_EQ(TaxScaleRequiredCodes(), QStringList({"PIT_SKALA_STAWKA_1", "PIT_SKALA_PROG", "PIT_SKALA_STAWKA_2"}));
    try {
        // FAIL() ends the test when nothing is thrown. Index 4 is valid for a rate but not for a
        // threshold, so the two limits are checked apart.
        TaxScaleThresholdCode(4);
        FAIL();
    } catch (const ETaxScaleError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Próg skali podatkowej 4 poza zakresem (1 - 3)."));
    }
    try {
        TaxScaleRateCode(5);
        FAIL();
    } catch (const ETaxScaleError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Skala podatkowa ma najwyżej 4 przedziały (przedział 5)."));
    }
}

TEST(TaxScale, ParseBuildsBracketsFromValues)
{
    const TTaxScale two = ParseTaxScale(Values({{"PIT_SKALA_STAWKA_1", I(12)}, {"PIT_SKALA_PROG", I(120000)},
                                                {"PIT_SKALA_STAWKA_2", I(32)}}));
    // Stops here on a wrong count, because the lines below index the brackets directly.
    ASSERT_EQ(two.TaxScaleBracketCount(), 2);
    EXPECT_EQ(two.Brackets[0].UpperLimit, I(120000));
    EXPECT_EQ(two.Brackets[1].LowerLimit, I(120000));
    // A zero upper limit marks the last bracket as open-ended.
    EXPECT_TRUE(two.Brackets[1].UpperLimit.IsZero());
    EXPECT_EQ(two.Brackets[1].Rate, I(32));

    // Without the first rate the scale comes out empty instead of throwing, and a null callback
    // gives the same result.
    EXPECT_TRUE(ParseTaxScale(Values({{"PIT_SKALA_PROG", I(120000)}, {"PIT_SKALA_STAWKA_2", I(32)}})).TaxScaleIsEmpty());
    EXPECT_TRUE(ParseTaxScale(nullptr).TaxScaleIsEmpty());

    // A threshold that does not rise opens no bracket: its rate gives way to the next.
    const TTaxScale falling = ParseTaxScale(Values({{"PIT_SKALA_STAWKA_1", I(10)}, {"PIT_SKALA_PROG", I(100)},
                                                    {"PIT_SKALA_STAWKA_2", I(20)}, {"PIT_SKALA_PROG_2", I(50)},
                                                    {"PIT_SKALA_STAWKA_3", I(30)}}));
    // The second threshold, 50, is not above 100, so the 20% bracket is dropped and 30% applies
    // from 100 upwards.
    ASSERT_EQ(falling.TaxScaleBracketCount(), 2);
    EXPECT_EQ(falling.Brackets[0].Rate, I(10));
    EXPECT_EQ(falling.Brackets[0].UpperLimit, I(100));
    EXPECT_EQ(falling.Brackets[1].LowerLimit, I(100));
    EXPECT_EQ(falling.Brackets[1].Rate, I(30));
    // Make follows the same rule as parsing.
    EXPECT_EQ(TTaxScale::Make({I(10), I(20), I(30)}, {I(100), I(50)}).Description(),
              QStringLiteral("10% do 100,00 zł, 30% powyżej 100,00 zł"));
}

TEST(TaxScale, MakeRefusesBadCounts)
{
    struct Case {
        int Rates, Thresholds;
        const char16_t* Message;
    };
    // The first case breaks the one-more-rate rule, the second keeps it but exceeds four rates,
    // and the third has no rate at all.
    for (const Case& c : {Case{3, 1, u"Skala podatkowa: stawek 3, progów 1 (stawek o jedną więcej niż progów, najwyżej 4)."},
                          Case{5, 4, u"Skala podatkowa: stawek 5, progów 4 (stawek o jedną więcej niż progów, najwyżej 4)."},
                          Case{0, 0, u"Skala podatkowa: stawek 0, progów 0 (stawek o jedną więcej niż progów, najwyżej 4)."}}) {
        try {
            TTaxScale::Make(std::vector<Money>(size_t(c.Rates), I(10)), std::vector<Money>(size_t(c.Thresholds), I(100)));
            // Non-fatal, so the remaining cases still run.
            ADD_FAILURE() << c.Rates;
        } catch (const ETaxScaleError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf16(c.Message));
        }
    }
}

TEST(TaxScale, TaxOfSlices)
{
    const TTaxScale scale = DefaultTaxScale();
    struct Case {
        // From is where the slice starts, Amount its length, and Above the part of it past the
        // first threshold. From 110 000, a slice of 20 000 splits at 120 000: 10 000 at 12% is
        // 1200 and 10 000 at 32% is 3200, together 4400. A start of -5000 still taxes the full 10
        // 000 at 12%, and a negative amount gives zero. The 0.01 case shows that tax is kept to
        // four decimals, not rounded to two.
        Money From, Amount, Tax, Above;
    };
    for (const Case& c : {Case{I(0), I(100000), I(12000), I(0)},
                          Case{I(0), I(150000), I(24000), I(30000)},
                          Case{I(110000), I(20000), I(4400), I(10000)},
                          Case{I(130000), I(5000), I(1600), I(5000)},
                          Case{I(-5000), I(10000), I(1200), I(0)},
                          Case{I(0), I(0), I(0), I(0)},
                          Case{I(0), I(-10), I(0), I(0)},
                          Case{I(0), M(u"0.01"), M(u"0.0012"), I(0)}}) {
        EXPECT_EQ(scale.TaxScaleTaxFrom(c.From, c.Amount), c.Tax) << c.From.ToString().toStdString() << " "
                                                                << c.Amount.ToString().toStdString();
        EXPECT_EQ(scale.TaxScaleAmountAboveThreshold(c.From, c.Amount), c.Above);
    }
    EXPECT_EQ(scale.TaxScaleTax(I(150000)), I(24000));
    EXPECT_EQ(scale.TaxScaleFirstRate(), I(12));
    EXPECT_EQ(scale.TaxScaleFirstThreshold(), I(120000));
    // With a single rate there is no threshold to exceed, so nothing counts as above it.
    const TTaxScale flat = TTaxScale::Make({I(19)}, {});
    EXPECT_EQ(flat.TaxScaleAmountAboveThreshold(I(0), I(1000)), I(0));
    // An empty scale answers with zeros, so callers need no check for emptiness first.
    EXPECT_EQ(TTaxScale().TaxScaleTax(I(1000)), I(0));
    EXPECT_EQ(TTaxScale().TaxScaleFirstRate(), I(0));
}

TEST(TaxScale, Descriptions)
{
    // The wording depends on position: "do" for the first bracket, "od ... do" for a middle one,
    // "powyżej" for the last, and the bare rate when it is the only one.
    EXPECT_EQ(DefaultTaxScale().Description(), QStringLiteral("12% do 120 000,00 zł, 32% powyżej 120 000,00 zł"));
    EXPECT_EQ(TTaxScale().Description(), QStringLiteral("brak skali podatkowej"));
    EXPECT_EQ(TTaxScale::Make({I(19)}, {}).Description(), QStringLiteral("19%"));
    EXPECT_EQ(TTaxScale::Make({M(u"8.5")}, {}).Description(), QStringLiteral("8,5%"));
    EXPECT_EQ(TTaxScale::Make({I(10), I(20), I(30)}, {I(1000), I(2000)}).Description(),
              QStringLiteral("10% do 1 000,00 zł, 20% od 1 000,00 zł do 2 000,00 zł, 30% powyżej 2 000,00 zł"));
}
