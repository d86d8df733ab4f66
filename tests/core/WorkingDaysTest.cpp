/*
 * Checks the Polish calendar of days off: Easter, public holidays, working days, and deadlines
 * moved off free days. Easter carries the others, since the movable holidays are counted from it
 * and a deadline is pushed on until it meets a working day. The functions take their dates as
 * arguments, so no clock has to be fixed.
 */
#include "core/WorkingDays.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

TEST(WorkingDays, EasterSundays)
{
    // The years reach close to both ends of the possible range: 23 March 2008 is one day after the
    // earliest date, and 25 April 2038 is the latest.
    const std::pair<int, QDate> known[] = {
        {2000, QDate(2000, 4, 23)}, {2008, QDate(2008, 3, 23)}, {2011, QDate(2011, 4, 24)},
        {2019, QDate(2019, 4, 21)}, {2024, QDate(2024, 3, 31)}, {2025, QDate(2025, 4, 20)},
        {2026, QDate(2026, 4, 5)},  {2038, QDate(2038, 4, 25)},
    };
    for (const auto& [year, easter] : known)
        EXPECT_EQ(EasterSunday(year), easter) << year;
}

TEST(WorkingDays, HolidaysAndWorkingDays)
{
    // Two flags are needed because they are not opposites: a plain Saturday is neither a holiday
    // nor a business day, and neither is an invalid date.
    struct TCase {
        QDate Day;
        bool Holiday;
        bool Business;
    };
    // The rules depend on the year, so 6 January and 24 December appear on both sides of their
    // change. The movable days follow Easter, 20 April in 2025: Pentecost is 49 days later, on 8
    // June, and Corpus Christi 60 days later, on 19 June.
    const TCase cases[] = {
        {QDate(2026, 1, 6), true, false},    // Epiphany
        {QDate(2010, 1, 6), false, true},    // not yet a day off in 2010
        {QDate(2025, 4, 21), true, false},   // Easter Monday
        {QDate(2025, 6, 8), true, false},    // Pentecost (a Sunday anyway)
        {QDate(2025, 6, 19), true, false},   // Corpus Christi
        {QDate(2024, 12, 24), false, true},  // Christmas Eve became a day off in 2025
        {QDate(2025, 12, 24), true, false},
        {QDate(2026, 11, 11), true, false},
        {QDate(2026, 11, 12), false, true},
        {QDate(2026, 12, 19), false, false}, // a Saturday
        {QDate(), false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Day.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(IsPublicHoliday(c.Day), c.Holiday);
        EXPECT_EQ(IsBusinessDay(c.Day), c.Business);
    }
}

TEST(WorkingDays, DeadlinesMoveToTheNextWorkingDay)
{
    // A day that is already a working day comes back unchanged.
    EXPECT_EQ(NextWorkingDay(QDate(2026, 12, 23)), QDate(2026, 12, 23));
    EXPECT_EQ(NextWorkingDay(QDate(2026, 12, 24)), QDate(2026, 12, 28));  // Eve, Christmas, weekend
    EXPECT_EQ(NextWorkingDay(QDate(2026, 4, 4)), QDate(2026, 4, 7));      // Saturday, Easter, Easter Monday
    EXPECT_EQ(WorkingDayDeadline(2025, 13, 25), QDate(2026, 1, 26));      // month 13: January, the 25th a Sunday
    // 25 and 26 December 2025 are holidays and the next two days a weekend, which leads to Monday
    // the 29th.
    EXPECT_EQ(WorkingDayDeadline(2025, 12, 25), QDate(2025, 12, 29));
    EXPECT_EQ(WorkingDayDeadline(2025, 4, 30), QDate(2025, 4, 30));
    // Months run on past 12: month 25 is 24 months after January 2028, so January 2030.
    EXPECT_EQ(WorkingDayDeadline(2028, 25, 2), QDate(2030, 1, 2));        // two years on
}

TEST(WorkingDays, MonthsAndQuarters)
{
    EXPECT_EQ(FirstDayOfMonth(QDate(2026, 2, 28)), QDate(2026, 2, 1));
    // The days lie at the edges of the quarters, where an error in dividing the months would show.
    const std::pair<QDate, int> quarters[] = {
        {QDate(2026, 1, 1), 1}, {QDate(2026, 3, 31), 1}, {QDate(2026, 4, 1), 2}, {QDate(2026, 9, 30), 3},
        {QDate(2026, 12, 31), 4},
    };
    for (const auto& [day, quarter] : quarters)
        EXPECT_EQ(QuarterOf(day), quarter);
    EXPECT_EQ(FirstDayOfQuarter(QDate(2026, 8, 15)), QDate(2026, 7, 1));
    EXPECT_TRUE(IsFirstDayOfQuarter(QDate(2026, 10, 1)));
    // The first of a month that does not open a quarter; the next case is the right month but not
    // its first day.
    EXPECT_FALSE(IsFirstDayOfQuarter(QDate(2026, 11, 1)));
    EXPECT_FALSE(IsFirstDayOfQuarter(QDate(2026, 4, 2)));
}

}  // namespace
