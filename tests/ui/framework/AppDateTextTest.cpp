/*
 * Checks the functions that turn dates, and a year with a month, into display text under given
 * format settings. Input that is no valid date or month is expected to give an empty string rather
 * than an error or a placeholder.
 */
#include "ui/framework/AppDateText.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

TEST(AppDateText, EmptyDatesGiveEmptyTexts)
{
    EXPECT_EQ(DateText(QDate(2025, 3, 14)), QStringLiteral("14.03.2025"));
    EXPECT_EQ(DateText(QDate()), QString());
    EXPECT_EQ(DateText(QDateTime(QDate(2025, 3, 14), QTime(23, 59))), QStringLiteral("14.03.2025"));
    // A time without a day is no date.
    EXPECT_EQ(DateText(QDateTime(QDate(), QTime(12, 0))), QString());
    // Seconds are cut, not rounded: 08:05:59 stays 08:05.
    EXPECT_EQ(DateTimeText(QDateTime(QDate(2025, 3, 14), QTime(8, 5, 59))), QStringLiteral("14.03.2025 08:05"));
    EXPECT_EQ(DateTimeText(QDateTime()), QString());
}

TEST(AppDateText, MonthYearFormatDropsTheDayAndItsSeparator)
{
    struct TCase {
        const char* ShortDate;
        const char* MonthYear;
    };
    // The separator goes with the day wherever it stands: "dd.MM.yyyy" loses "dd." and
    // "MM/dd/yyyy" loses the middle "dd/". A format that lacks month or year falls back to
    // MM/yyyy.
    const TCase cases[] = {
        {"dd.MM.yyyy", "MM.yyyy"},
        {"yyyy-MM-dd", "yyyy-MM"},
        {"d/M/yy", "M/yy"},
        {"MM/dd/yyyy", "MM/yyyy"},
        {"dd.MM", "MM/yyyy"},    // no year
        {"yyyy", "MM/yyyy"},     // no month
        {"yyyy.MM", "yyyy.MM"},  // no day to drop
    };
    for (const TCase& c : cases) {
        TDateFormatSettings settings;
        settings.ShortDateFormat = QString::fromLatin1(c.ShortDate);
        EXPECT_EQ(MonthYearFormat(settings), QString::fromLatin1(c.MonthYear)) << c.ShortDate;
    }
}

TEST(AppDateText, MonthYearTextOfValidMonthsOnly)
{
    EXPECT_EQ(MonthYearText(2025, 3), QStringLiteral("03.2025"));
    EXPECT_EQ(MonthYearText(2025, 12), QStringLiteral("12.2025"));
    // Months outside 1 to 12 and year 0 give no text.
    EXPECT_EQ(MonthYearText(2025, 0), QString());
    EXPECT_EQ(MonthYearText(2025, 13), QString());
    EXPECT_EQ(MonthYearText(0, 5), QString());
    TDateFormatSettings iso;
    iso.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    EXPECT_EQ(MonthYearText(2024, 2, iso), QStringLiteral("2024-02"));
}

} // namespace
