/*
 * Checks the money type, which keeps amounts as a 64-bit count of ten-thousandths, and the Polish
 * texts made from it. The tests go from parsing and conversion of doubles, through roundings and
 * arithmetic, to overflow and display. Two of them run many values against an independent
 * reference, the parsed shortest text for doubles and a long double product for multiplication.
 * Throughout, a result that does not fit must raise an error and never wrap.
 */
#include "base/DecimalText.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/Money.h"
#include "base/PolishText.h"
#include "base/TypedNumber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

using namespace vendaro;

namespace {

// The text is read as UTF-8 because one of the rejected samples contains a Polish letter.
Money M(const char* text) { return Money::Parse(QString::fromUtf8(text)); }

TEST(Money, ParsesAndPrintsExactly)
{
    struct Case {
        const char* Text;
        std::int64_t Raw;
        const char* Canonical;
    };
    // Raw is the amount times 10000, so 1234.5678 is 12345678. Both comma and point are accepted
    // and outer blanks are ignored. At the fifth place 0.00015 is one and a half units and goes to
    // the even 2, while 0.00005 goes to 0. The last row is the largest amount that can be held.
    const Case cases[] = {
        {"1234.5678", 12345678, "1234.5678"},
        {"-0,01", -100, "-0.01"},
        {"12", 120000, "12"},
        {"  7.50 ", 75000, "7.5"},
        {"0.00005", 0, "0"},     // half to even at the fifth place
        {"0.00015", 2, "0.0002"},
        {"1.5E-3", 15, "0.0015"},
        {"-0", 0, "0"},
        {"922337203685477.5807", INT64_MAX, "922337203685477.5807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const Money m = M(c.Text);
        EXPECT_EQ(m.Raw(), c.Raw);
        EXPECT_EQ(m.ToString(), QString::fromUtf8(c.Canonical));
    }
    // 922337203685477.5808 is one unit beyond the largest amount. The blank in "1 234" is refused
    // here, though ParseTypedAmount accepts such grouping from a user.
    for (const char* bad : {"", "abc", "1.2.3", "1 234", "12zł", "922337203685477.5808", "--1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Money::TryParse(QString::fromUtf8(bad)).has_value());
        EXPECT_THROW(M(bad), EConvertError);
    }
}

TEST(Money, DoubleEntersThroughShortestText)
{
    EXPECT_EQ(Money::FromDouble(2.345).Raw(), 23450);
    EXPECT_EQ(RoundToGrosz(Money::FromDouble(2.345)), M("2.35"));
    EXPECT_EQ(Money::FromDouble(0.1 + 0.2), M("0.3")); // 0.30000000000000004 rounds to 4 places
    // -1.00005 is -10000.5 units, and the half goes to the even -10000. Converting through the
    // shortest text makes it an exact half in the first place.
    EXPECT_EQ(Money::FromDouble(-1.00005).Raw(), -10000);
    EXPECT_EQ(Money::FromDouble(1e-20).Raw(), 0);
    EXPECT_THROW(Money::FromDouble(1e300), EMoneyOverflow);
}

// Amounts of four places or fewer take a shorter way in; every double, on it
// or beside it, still comes out as its shortest text parsed.
TEST(Money, DoublesOfFourPlacesComeOutAsTheirShortestText)
{
    // The reference goes the long way through text, so any difference is the fault of the shorter
    // way in.
    const auto shortest = [](double v) { return Money::Parse(ShortestText(v)); };
    std::vector<double> values{0.0, -0.0, 0.0001, -0.0001, 0.00005, 0.30000000000000004, 99999999999.9999,
                               100000000000.0, 123456789.0123, -98765432.1099, 1e-5, 2.5e-5};
    // The seed is fixed, so each run tests the same numbers and a failure can be repeated.
    // Unsigned overflow in the next step is well defined, and the shift leaves 44 bits, which fit
    // the signed type without turning negative.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const std::int64_t raw = std::int64_t(state >> 20) % 1000000000000000ll - 500000000000000ll;
        const double v = double(raw) / 10000.0;
        // The amount, its neighbours either side, and an amount of more places.
        values.insert(values.end(), {v, std::nextafter(v, 1e300), std::nextafter(v, -1e300), v + 0.00003,
                                     double(raw % 100000000) / 100.0});
    }
    // Counts the values that, times 10000, lie within 0.001 of a whole number. The bound after the
    // loop stops the test from passing with too few amounts of four places or fewer.
    int fast = 0;
    for (double v : values) {
        // Seventeen digits identify a double exactly, so the message is enough to reproduce the
        // case.
        ASSERT_EQ(Money::FromDouble(v).Raw(), shortest(v).Raw()) << QString::number(v, 'g', 17).toStdString();
        fast += std::fabs(v * 10000.0 - std::round(v * 10000.0)) < 1e-3;
    }
    EXPECT_GT(fast, 20000);
}

TEST(Money, NamedRoundings)
{
    struct Case {
        const char* Value;
        const char* HalfAway;
        const char* HalfEven;
        const char* Trunc;
        const char* Zloty;
    };
    // 2.345 separates the modes: half away gives 2.35, half to even 2.34. With 2.355 both give
    // 2.36, as 6 is even. Truncation goes towards zero, so -2.345 becomes -2.34, and whole złoty
    // round halves away from zero, -2.5 to -3.
    const Case cases[] = {
        {"2.345", "2.35", "2.34", "2.34", "2"},
        {"2.355", "2.36", "2.36", "2.35", "2"},
        {"-2.345", "-2.35", "-2.34", "-2.34", "-2"},
        {"2.5", "2.5", "2.5", "2.5", "3"},
        {"-2.5", "-2.5", "-2.5", "-2.5", "-3"},
        {"0.0049", "0", "0", "0", "0"},
        {"0.005", "0.01", "0", "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(RoundToGrosz(M(c.Value)), M(c.HalfAway));
        EXPECT_EQ(RoundToGroszHalfEven(M(c.Value)), M(c.HalfEven));
        EXPECT_EQ(TruncToGrosz(M(c.Value)), M(c.Trunc));
        EXPECT_EQ(RoundToZloty(M(c.Value)), M(c.Zloty));
    }
}

TEST(Money, ArithmeticKeepsFourPlacesHalfToEven)
{
    // Money * Money: 0.0001 * 0.5 = 0.00005 -> 0.0000 (even), 0.0003 * 0.5 -> 0.0002
    EXPECT_EQ(M("0.0001") * M("0.5"), M("0"));
    EXPECT_EQ(M("0.0003") * M("0.5"), M("0.0002"));
    EXPECT_EQ(M("100") * M("0.23"), M("23"));
    EXPECT_EQ(M("12.3456") * 3, M("37.0368"));
    // Floating-point factors go through their decimal text: 0.23 is 0.23.
    EXPECT_EQ(M("100.01") * 0.23, M("23.0023"));
    // As a double 0.015 is not exact; taken at its decimal text the product is exactly 15.
    EXPECT_EQ(M("1000") * 0.015, M("15"));
    EXPECT_EQ(M("0.0001") * 0.5, M("0"));
    EXPECT_EQ(M("0.0003") * 0.5, M("0.0002"));
    EXPECT_EQ(M("10") / 3, M("3.3333"));
    // Division rounds as multiplication does: half a unit goes to 0, one and a half units to 2.
    EXPECT_EQ(M("0.0001") / 2, M("0"));
    EXPECT_EQ(M("0.0003") / 2, M("0.0002"));
    EXPECT_EQ(M("10") / M("4"), M("2.5"));
    EXPECT_EQ(M("1") / 3.0, M("0.3333"));
    EXPECT_EQ(M("5") + M("-7.25"), M("-2.25"));
    EXPECT_EQ(-M("3.5"), M("-3.5"));
    EXPECT_LT(M("-0.01"), M("0"));
    // Division by zero raises the same error as an overflow, for whole and money divisors alike.
    EXPECT_THROW(M("1") / 0, EMoneyOverflow);
    EXPECT_THROW(M("1") / Money(), EMoneyOverflow);
}

TEST(Money, OverflowIsAnErrorNeverAWrap)
{
    const Money big = Money::Max();
    // 0.0001 is the smallest step, so this is the first sum out of range.
    EXPECT_THROW(big + M("0.0001"), EMoneyOverflow);
    EXPECT_THROW(Money::Min() - M("0.0001"), EMoneyOverflow);
    EXPECT_THROW(big * 2, EMoneyOverflow);
    EXPECT_THROW(big * M("1.5"), EMoneyOverflow);
    EXPECT_THROW(big * 1.5, EMoneyOverflow);
    // 10^15 would fit as an integer, but as ten-thousandths it is 10^19, above the limit of about
    // 9.22 × 10^18.
    EXPECT_THROW(Money::FromInt(1'000'000'000'000'000), EMoneyOverflow);
    // The product of the two raw values is 10000 times too large for 64 bits before it is scaled
    // back, so the range may be judged only on the final result.
    EXPECT_NO_THROW(big * M("1"));
}

// Every product either is the exact amount or raises: none may wrap round.
// The reference is the product in long double; cases within a hair of the
// limit are left out, as long double cannot tell them apart.
TEST(Money, EveryProductBeyondTheRangeRaises)
{
    const std::vector<Money> amounts{Money::Max(), Money::Min(), Money::FromRaw(1), Money::FromRaw(-1),
                                     M("1"), M("-922337203685.4775"), M("0.0001"), Money::FromRaw(INT64_MAX / 3),
                                     Money::FromRaw(1LL << 62), Money::FromRaw(-(1LL << 40))};
    // The values around 10^18 to 10^20 sit near the limits of 64-bit integers, the others far
    // beyond or far below them. In the case noted within the list, 2^62 × 2^36 × 10^30 contains 62
    // + 36 + 30 = 128 factors of two, so its low 128 bits are all zero.
    const std::vector<double> doubles{1e17, 1e18, 1e19, 1e20, 1e25, 1e29, 1e30, 9.99e30, -1e20, 9.2233720368547758e18,
                                      -9.2233720368547758e18, 1.7e308, 1e-30, 3.0, -2.5,
                                      // 2^36 * 10^30: with 2^62 ten-thousandths the 128-bit product wraps to zero
                                      6.8719476736e40, 1.099511627776e42};
    const std::vector<std::int64_t> integers{INT64_MAX, INT64_MIN, INT64_MIN + 1, 2, -2, 1, 0, 1LL << 62};
    const std::vector<Money> factors{Money::Max(), Money::Min(), Money::FromRaw(INT64_MIN), M("1"), M("-1"),
                                     M("1.0001"), M("10000"), M("0.0001"), M("-100000000")};
    const long double limit = static_cast<long double>(INT64_MAX);
    // The branch must be chosen at compile time, since std::to_string does not accept Money.
    auto text = [](auto factor) {
        if constexpr (std::is_same_v<decltype(factor), Money>)
            return factor.ToString().toStdString();
        else
            return std::to_string(factor);
    };
    // exactRaw is the expected product in ten-thousandths. Beyond the limit an error is required,
    // below it a value, and a band of one part in ten thousand on either side is not judged. An
    // ASSERT in here leaves only this lambda, so the remaining combinations still run.
    auto check = [&](Money amount, auto factor, long double exactRaw, const char* kind) {
        SCOPED_TRACE(testing::Message() << kind << ": " << amount.ToString().toStdString() << " * " << text(factor));
        const long double magnitude = exactRaw < 0 ? -exactRaw : exactRaw;
        if (magnitude > limit * 1.0001L) {
            EXPECT_THROW(amount * factor, EMoneyOverflow);
        } else if (magnitude < limit * 0.9999L) {
            Money product;
            ASSERT_NO_THROW(product = amount * factor);
            // One unit is allowed for rounding to four places. For large products the allowance
            // grows with the size, because the reference is itself inexact.
            EXPECT_LE(std::fabs(static_cast<long double>(product.Raw()) - exactRaw),
                      std::max(1.0L, magnitude * 1e-15L));
        }
    };
    for (const Money amount : amounts) {
        const long double raw = static_cast<long double>(amount.Raw());
        for (const double factor : doubles)
            check(amount, factor, raw * static_cast<long double>(factor), "double");
        for (const std::int64_t factor : integers)
            check(amount, factor, raw * static_cast<long double>(factor), "int64");
        // Both raw values carry the factor 10000, so one of them has to be divided out: 1 × 1.5 is
        // 10000 × 15000 / 10000 = 15000.
        for (const Money factor : factors)
            check(amount, factor, raw * static_cast<long double>(factor.Raw()) / Money::Scale, "Money");
    }
    // The two extremes that used to give zero.
    EXPECT_THROW(Money::FromRaw(1LL << 62) * 6.8719476736e40, EMoneyOverflow);
    EXPECT_THROW(Money::Max() * 1e30, EMoneyOverflow);
    EXPECT_THROW(Money::Min() * -1e20, EMoneyOverflow);
    // A divisor beyond any amount gives zero, never a wrapped quotient.
    EXPECT_EQ(Money::Max() / 1.2345e40, Money());
    // Even the largest amount divided by such a number is far below half a unit, so zero is the
    // correctly rounded answer and not an error.
    EXPECT_EQ(Money::Max() / 9.99e37, M("0"));
    EXPECT_EQ(Money::Max() / 6.8719476736e46, Money());
}

TEST(Money, PolishTexts)
{
    EXPECT_EQ(FormatAmountPl(M("1234567.891")), QStringLiteral("1 234 567,89"));
    // The sign is decided after rounding: -0.005 becomes -0,01, but -0.004 becomes zero and loses
    // its minus.
    EXPECT_EQ(FormatAmountPl(M("-0.005")), QStringLiteral("-0,01"));
    EXPECT_EQ(FormatAmountPl(M("-0.004")), QStringLiteral("0,00"));
    // The carry adds a digit, so grouping has to be done on the rounded number.
    EXPECT_EQ(FormatAmountPl(M("999.995")), QStringLiteral("1 000,00"));
    EXPECT_EQ(FormatAmountPl(M("12.5"), 0), QStringLiteral("13"));
    // The same text as the general formatter for every sign, size and number of places.
    for (const char* text : {"0", "-0.004", "0.005", "-0.005", "1", "-12.3456", "999.995", "-999.995", "1000",
                             "-1000", "123456.7", "-1234567.891", "9999999999.9999", "-100000000000"})
        for (int decimals = 0; decimals <= 4; ++decimals)
            EXPECT_EQ(FormatAmountPl(M(text), decimals),
                      FormatV(QStringLiteral("%.*n"), std::array<TFormatArg, 2>{decimals, M(text)},
                              PolishFormatSettings()))
                << text << " " << decimals;
    EXPECT_EQ(FormatIntegerPl(-1234567), QStringLiteral("-1 234 567"));
    EXPECT_EQ(M("1234.5").ToFixed(2, u','), QStringLiteral("1234,50"));
    EXPECT_EQ(ParseTypedAmount(QStringLiteral("1 234,56")), M("1234.56"));
    EXPECT_EQ(FormatDatePl(QDate(2026, 3, 5)), QStringLiteral("05.03.2026"));
    EXPECT_EQ(FormatDatePl(QDate()), QString());
    // Written digit by digit: the same text as the calendar's "dd.MM.yyyy" at the edges.
    for (const QDate& day : {QDate(1, 1, 1), QDate(999, 12, 31), QDate(2024, 2, 29), QDate(9999, 12, 31)})
        EXPECT_EQ(FormatDatePl(day), day.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(FormatMonthYearPl(QDate(2026, 3, 15)), QStringLiteral("03.2026"));
    EXPECT_EQ(FormatMonthYearPl(QDate()), QString());
    EXPECT_EQ(FormatPercentPl(M("8.5")), QStringLiteral("8,5%"));
    // Percentages show at most two places and drop trailing zeros, hence 8,5% above and 0% below.
    EXPECT_EQ(FormatPercentPl(M("33.335")), QStringLiteral("33,34%"));
    EXPECT_EQ(FormatPercentPl(M("-0.004")), QStringLiteral("0%"));
    EXPECT_EQ(ParseDatePl(QStringLiteral("5.3.2026")), QDate(2026, 3, 5));
    // A day that does not exist gives an invalid date; it is not moved on into March.
    EXPECT_FALSE(ParseDatePl(QStringLiteral("31.02.2026")).isValid());
}

} // namespace
