// a × b / c through a 128-bit product, rounded half away from zero.
#include "base/Exceptions.h"
#include "base/MulDiv.h"

#include <gtest/gtest.h>

using namespace vendaro;

// Unit multiplies the divisor: 1000 * 1000 / (3 * 100) is 3333.33, which gives 3333. A tie such as
// 10 / 4 = 2.5 goes to 3, and to -3 whichever operand carries the minus sign.
TEST(MulDiv, RoundsHalfAwayFromZeroWithoutOverflow)
{
    struct TCase {
        std::int64_t A, B, C, Unit, Expected;
    };
    // In the last row INT64_MAX is odd, so halving it drops 1; times 6 and divided by 3 that gives
    // INT64_MAX - 1, although the product is about three times INT64_MAX.
    const TCase cases[] = {
        {10, 1, 4, 1, 3},    {-10, 1, 4, 1, -3},  {10, 1, -4, 1, -3}, {9, 1, 4, 1, 2},
        {7, 1, 2, 1, 4},     {-7, 1, 2, 1, -4},   {0, 5, 3, 1, 0},    {1000, 1000, 3, 100, 3333},
        // The product overflows 64 bits, the quotient does not.
        {INT64_MAX / 2, 6, 3, 1, INT64_MAX - 1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MulDiv(c.A, c.B, c.C, c.Unit), c.Expected) << c.A << "*" << c.B << "/" << c.C;
    // A zero divisor and a quotient beyond 64 bits are told apart by exception type.
    EXPECT_THROW(MulDiv(1, 1, 0), EArgumentError);
    EXPECT_THROW(MulDiv(INT64_MAX, 4, 1), EMoneyOverflow);
}

TEST(MulDiv, SharesOfAnAmountToTheGrosz)
{
    const auto m = [](const char* t) { return Money::Parse(QString::fromLatin1(t)); };
    // 410 / 1230 is one third and 820 / 1230 two thirds, so these two shares, 333.33 and 666.67,
    // add up to the whole 1000 again.
    EXPECT_EQ(MulDivToGrosz(m("1000"), m("410"), m("1230")), m("333.33"));
    EXPECT_EQ(MulDivToGrosz(m("1000"), m("820"), m("1230")), m("666.67"));
    EXPECT_EQ(MulDivToGrosz(m("230"), m("410"), m("1230")), m("76.67"));
    EXPECT_EQ(MulDivToGrosz(m("0.01"), m("1"), m("2")), m("0.01"));
    EXPECT_EQ(MulDivToGrosz(m("-0.01"), m("1"), m("2")), m("-0.01"));
    // Amounts near the top of the range keep every grosz.
    EXPECT_EQ(MulDivToGrosz(m("900000000000000"), m("1"), m("3")), m("300000000000000"));
}

TEST(MulDiv, NamedRoundings)
{
    struct TCase {
        std::int64_t A, C;
        TRoundingMode Mode;
        std::int64_t Expected;
    };
    // Only a true tie looks at the even neighbour: 5 / 2 stays at 2 and 7 / 2 goes to 4, while 11
    // / 4 = 2.75 simply goes to the nearer 3. An exact 6 / 3 is not moved by Ceiling.
    const TCase cases[] = {
        {5, 2, TRoundingMode::HalfEven, 2},          {7, 2, TRoundingMode::HalfEven, 4},
        {-5, 2, TRoundingMode::HalfEven, -2},        {-7, 2, TRoundingMode::HalfEven, -4},
        {11, 4, TRoundingMode::HalfEven, 3},         {5, 2, TRoundingMode::HalfAwayFromZero, 3},
        {-7, 3, TRoundingMode::TowardZero, -2},      {7, 3, TRoundingMode::AwayFromZero, 3},
        {-7, 3, TRoundingMode::AwayFromZero, -3},    {-7, 3, TRoundingMode::Floor, -3},
        {7, 3, TRoundingMode::Floor, 2},             {-7, 3, TRoundingMode::Ceiling, -2},
        {7, 3, TRoundingMode::Ceiling, 3},           {6, 3, TRoundingMode::Ceiling, 2},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MulDiv(c.A, 1, c.C, 1, c.Mode), c.Expected) << c.A << "/" << c.C << " mode " << int(c.Mode);
    const auto m = [](const char* t) { return Money::Parse(QString::fromLatin1(t)); };
    // 0.125 of a zloty: halves to even stay at 0.12, away from zero go to 0.13.
    EXPECT_EQ(MulDivToGrosz(m("0.25"), m("1"), m("2"), TRoundingMode::HalfEven), m("0.12"));
    EXPECT_EQ(MulDivToGrosz(m("0.25"), m("1"), m("2"), TRoundingMode::HalfAwayFromZero), m("0.13"));
    // 0.35 / 2 is 0.175, and the even neighbour of 17.5 grosz is 18, so HalfEven goes up here.
    EXPECT_EQ(MulDivToGrosz(m("0.35"), m("1"), m("2"), TRoundingMode::HalfEven), m("0.18"));
}
