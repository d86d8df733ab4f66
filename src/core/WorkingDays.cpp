/*
 * Works out Polish days off from the date alone: fixed holidays by month and day, movable ones by
 * their distance from a computed Easter Sunday. The deadline functions step forward through these
 * tests until a business day is met. Invalid dates raise nothing: the tests answer false,
 * QuarterOf answers 0, and functions returning a date give an invalid one back.
 */
#include "core/WorkingDays.h"

namespace vendaro {

QDate EasterSunday(int year)
{
    // The anonymous Gregorian algorithm (Meeus/Jones/Butcher).
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    // For 2024 h is 4, l is 5 and m is 0, so the sum is 123: 123 / 31 gives month 3 and 123 % 31 +
    // 1 gives day 31.
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(year, month, day);
}

bool IsPublicHoliday(const QDate& date)
{
    if (!date.isValid())
        return false;
    const int year = date.year();
    const int month = date.month();
    const int day = date.day();
    switch (month) {
    case 1:
        if (day == 1 || (day == 6 && year >= 2011))
            return true;
        break;
    case 5:
        if (day == 1 || day == 3)
            return true;
        break;
    case 8:
        if (day == 15)
            return true;
        break;
    case 11:
        if (day == 1 || day == 11)
            return true;
        break;
    case 12:
        if (day == 25 || day == 26 || (day == 24 && year >= 2025))
            return true;
        break;
    default:
        break;
    }
    const QDate easter = EasterSunday(year);
    const qint64 offset = easter.daysTo(date);
    // In order: Easter Sunday, Easter Monday, Pentecost and Corpus Christi.
    return offset == 0 || offset == 1 || offset == 49 || offset == 60;
}

bool IsBusinessDay(const QDate& date)
{
    return date.isValid() && date.dayOfWeek() <= 5 && !IsPublicHoliday(date);
}

QDate NextWorkingDay(const QDate& date)
{
    // An invalid date is never a business day, so without this check the loop below would not end.
    if (!date.isValid())
        return date;
    QDate day = date;
    while (!IsBusinessDay(day))
        day = day.addDays(1);
    return day;
}

QDate WorkingDayDeadline(int year, int month, int day)
{
    // Month 14 of 2024 becomes February 2025: 13 / 12 adds one year and 13 % 12 + 1 is 2.
    const int carriedYear = year + (month - 1) / 12;
    const int carriedMonth = (month - 1) % 12 + 1;
    return NextWorkingDay(QDate(carriedYear, carriedMonth, day));
}

QDate FirstDayOfMonth(const QDate& date)
{
    return date.isValid() ? QDate(date.year(), date.month(), 1) : date;
}

int QuarterOf(const QDate& date) { return date.isValid() ? (date.month() - 1) / 3 + 1 : 0; }

QDate FirstDayOfQuarter(const QDate& date)
{
    return date.isValid() ? QDate(date.year(), (QuarterOf(date) - 1) * 3 + 1, 1) : date;
}

bool IsFirstDayOfQuarter(const QDate& date)
{
    return date.isValid() && date.day() == 1 && (date.month() - 1) % 3 == 0;
}

}  // namespace vendaro
