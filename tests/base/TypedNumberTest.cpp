/*
 * Checks how typed text becomes an amount or a quantity. Amounts go through ParseTypedAmount,
 * whose optional rules set the number of decimal places, what happens to digits beyond them and a
 * bound on the size. Quantities go through ParseTypedQuantity, which refuses excess places instead
 * of rounding them. Both return an empty optional for text that is not a number, so a caller must
 * test the result before using it.
 */
#include "base/TypedNumber.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

TEST(TypedNumber, AmountsAtTwoPlacesHalvesToEven)
{
    struct TCase {
        const char* Typed; // UTF-8
        const char* Value; // nullptr: not an amount
    };
    // Ties go to the even grosz: 12,345 gives 12.34 and 12,355 gives 12.36, but 12,3450001 is past
    // the tie and gives 12.35. Plain, no-break and narrow no-break spaces may group digits; a
    // second comma, or a point together with a comma, makes the text invalid.
    const TCase cases[] = {
        {"1,015", "1.02"},
        {"12,3450001", "12.35"},
        {"0,0050001", "0.01"},
        {"12,345", "12.34"},
        {"12,355", "12.36"},
        {"1 234,56", "1234.56"},
        {"1234.56", "1234.56"},
        {"1\u00a0234\u00a0567,8", "1234567.8"},
        {"1\u202f234,5", "1234.5"},
        {"  -1 234,565 ", "-1234.56"},
        {"-0,005", "0"},
        {"-0,015", "-0.02"},
        {"+7", "7"},
        {",5", "0.5"},
        {"5,", "5"},
        {"0,00000000000000000000000000000000001", "0"},
        {"", nullptr},
        {"   ", nullptr},
        {"-", nullptr},
        {"abc", nullptr},
        {"12,5 zł", nullptr},
        {"1,2,3", nullptr},
        {"1.234,56", nullptr},
        {"1e3", nullptr},
        {"--1", nullptr},
        {"1-", nullptr},
        {"99999999999999999999999999999999", nullptr},
    };
    for (const TCase& c : cases) {
        const std::optional<Money> v = ParseTypedAmount(QString::fromUtf8(c.Typed));
        // Comparing the optional itself with a Money makes an unexpected refusal a failed check
        // instead of a read of an empty optional.
        if (c.Value == nullptr)
            EXPECT_FALSE(v.has_value()) << c.Typed;
        else
            EXPECT_EQ(v, M(c.Value)) << c.Typed;
    }
}

TEST(TypedNumber, AmountRulesOfTheCallers)
{
    // Halves away from zero, as an amount edit shows its value.
    const TTypedAmountRules away{2, TExcessPlaces::RoundHalfAwayFromZero};
    // The default rules would give 12.34 for the same text, because 4 is even.
    EXPECT_EQ(ParseTypedAmount(u"12,345", away), M("12.35"));
    EXPECT_EQ(ParseTypedAmount(u"-12,345", away), M("-12.35"));
    // Rounded once on all digits, never at four places first.
    EXPECT_EQ(ParseTypedAmount(u"1,0049999", away), M("1"));
    // Exact to the grosz or refused.
    const TTypedAmountRules exact{2, TExcessPlaces::Refuse};
    // Refuse judges the places, not the grouping: the space is accepted, the third decimal is not.
    EXPECT_EQ(ParseTypedAmount(u"1 234,56", exact), M("1234.56"));
    EXPECT_FALSE(ParseTypedAmount(u"12,345", exact).has_value());
    // Four places (indicator values, catalogue files).
    const TTypedAmountRules four{4, TExcessPlaces::Refuse};
    EXPECT_EQ(ParseTypedAmount(u"0,1234", four), M("0.1234"));
    EXPECT_FALSE(ParseTypedAmount(u"0,12345", four).has_value());
    // With only the places given, excess digits are rounded half to even, so the tie 0,12345 ends
    // at the even 0.1234.
    EXPECT_EQ(ParseTypedAmount(u"0,12345", {4}), M("0.1234"));
    // A bound: ten trillion złoty is no transfer amount, a grosz less is.
    const TTypedAmountRules transfer{2, TExcessPlaces::RoundHalfEven, Money::FromInt(10'000'000'000'000LL)};
    EXPECT_FALSE(ParseTypedAmount(u"10000000000000", transfer).has_value());
    EXPECT_FALSE(ParseTypedAmount(u"-10000000000000", transfer).has_value());
    // The bound is checked after rounding: 9999999999999.995 is below it as typed, but the tie
    // rounds up to ten trillion, which is refused.
    EXPECT_FALSE(ParseTypedAmount(u"9999999999999,995", transfer).has_value());
    EXPECT_EQ(ParseTypedAmount(u"9 999 999 999 999,99", transfer), M("9999999999999.99"));
    // Whole złoty.
    EXPECT_EQ(ParseTypedAmount(u"2,5", {0, TExcessPlaces::RoundHalfAwayFromZero}), M("3"));
    // Twenty digits do not fit the type; the answer is an empty optional, not an exception.
    EXPECT_EQ(ParseTypedAmount(u"99999999999999999999", {0}), std::nullopt);
}

TEST(TypedNumber, QuantitiesAndPrices)
{
    struct TCase {
        const char* Typed;
        int MaxPlaces;
        bool Valid;
        double Value;
    };
    // Places are counted as typed, so 0,1250 has four and fails a limit of three although its
    // value would fit. A limit of -1 means no limit. Exponents, "inf" and a trailing unit are
    // refused.
    const TCase cases[] = {
        {"1 234,5", 4, true, 1234.5},
        {"0,125", 3, true, 0.125},
        {"0,1250", 3, false, 0},
        {"-2", 0, true, -2},
        {"4,3215", -1, true, 4.3215},
        {"", 2, false, 0},
        {"1e5", -1, false, 0},
        {"inf", -1, false, 0},
        {"1,5 kg", 2, false, 0},
    };
    for (const TCase& c : cases) {
        const std::optional<double> v = ParseTypedQuantity(QString::fromUtf8(c.Typed), c.MaxPlaces);
        EXPECT_EQ(v.has_value(), c.Valid) << c.Typed;
        // The second condition keeps a wrongly refused text from dereferencing an empty optional
        // after the check above has failed.
        if (c.Valid && v) {
            EXPECT_DOUBLE_EQ(*v, c.Value) << c.Typed;
        }
    }
}

} // namespace
