/*
 * Pins down how a Money amount becomes Polish display text under a spreadsheet-style format, and
 * which cell values count as an amount at all. The first test drives FormatGridNumber from a table
 * of inputs. The other two drive GridValueToMoney, whose result says whether the value was taken
 * and whose output argument must keep its old content when it was not.
 */
#include "ui/grid/AppGridFormat.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace vendaro;

namespace {

TEST(AppGridFormat, NumbersInTheSpreadsheetStyle)
{
    struct TCase {
        const char* Value;
        const char16_t* Format;
        const char16_t* Expected;
    };
    // Rounding goes half away from zero: 0.005 gives 0,01, while -0.004 gives 0,00 with no minus
    // left over. Thousands are grouped only when the format has a comma, so 1234.5 under "0" is
    // 1235. Semicolons split the format into positive, negative and zero sections.
    const TCase cases[] = {
        {"1234.56", u",0.00", u"1 234,56"},
        {"1234567.891", u",0.00", u"1 234 567,89"},
        {"-1234.5", u",0.00", u"-1 234,50"},
        {"0.005", u",0.00", u"0,01"},
        {"-0.004", u",0.00", u"0,00"},
        {"2.5", u",0.####", u"2,5"},
        {"2", u",0.####", u"2"},
        {"1234.56789", u",0.####", u"1 234,5679"},
        {"1234.4", u",0", u"1 234"},
        {"1234.5", u"0", u"1235"},
        {"7", u",0.00 \"zł\"", u"7,00 zł"},
        {"-7", u",0.00;(,0.00)", u"(7,00)"},
        {"0", u",0.00;-,0.00;\"-\"", u"-"},
        {"12.5", u"0.0%", u"12,5%"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FormatGridNumber(Money::Parse(QString::fromLatin1(c.Value)), QString::fromUtf16(c.Format)),
                  QString::fromUtf16(c.Expected))
            << c.Value << " " << QString::fromUtf16(c.Format).toStdString();
}

TEST(AppGridFormat, CellValuesAsAmounts)
{
    Money amount;
    EXPECT_TRUE(GridValueToMoney(QVariant::fromValue(Money::Parse(u"1.25")), amount));
    EXPECT_EQ(amount, Money::Parse(u"1.25"));
    EXPECT_TRUE(GridValueToMoney(2.345, amount));
    EXPECT_EQ(amount, Money::Parse(u"2.345"));
    EXPECT_TRUE(GridValueToMoney(7, amount));
    EXPECT_EQ(amount, Money::FromInt(7));
    // Text is refused even when it reads as a number, and so is a bool, although QVariant could
    // convert both.
    EXPECT_FALSE(GridValueToMoney(QStringLiteral("7"), amount));
    EXPECT_FALSE(GridValueToMoney(QVariant(), amount));
    EXPECT_FALSE(GridValueToMoney(true, amount));
}

TEST(AppGridFormat, NonFiniteAndOutOfRangeFloatsAreNoAmount)
{
    // The upper bound lies between 922337203685477, accepted below, and 922337203685478, refused
    // here. Float values are listed next to doubles because QVariant keeps them as a separate
    // type.
    const QVariant values[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e19, 922337203685478.0,
                               QVariant(std::nanf("")), QVariant(HUGE_VALF), QVariant(-1e30f)};
    for (const QVariant& value : values) {
        // Starting from 5 tells an untouched amount from one reset to zero.
        Money amount = Money::FromInt(5);
        EXPECT_FALSE(GridValueToMoney(value, amount)) << value.toDouble();
        EXPECT_EQ(amount, Money::FromInt(5)) << "left as it was";
    }
    Money amount;
    EXPECT_TRUE(GridValueToMoney(922337203685477.0, amount));
    EXPECT_EQ(amount, Money::Parse(u"922337203685477"));
}

} // namespace
