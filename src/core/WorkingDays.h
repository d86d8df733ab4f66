#pragma once
// The one calendar of Polish working days: public holidays, working days and the
// deadlines that move to the next working day (tax returns, KSeF, payments, rates).
#include <QDate>

namespace vendaro {

// Easter Sunday of the year (Gregorian computus).
QDate EasterSunday(int year);
// Statutory days off: 1 and 6 January (the latter from 2011), Easter Sunday and Monday,
// 1 and 3 May, Pentecost, Corpus Christi, 15 August, 1 and 11 November, 24 December
// (from 2025), 25 and 26 December.
bool IsPublicHoliday(const QDate& date);
// Monday to Friday and not a public holiday.
bool IsBusinessDay(const QDate& date);
// The day itself when it is a working day, else the first later working day.
QDate NextWorkingDay(const QDate& date);
// That day of the month, months above 12 carried into the next years, moved to a working day.
QDate WorkingDayDeadline(int year, int month, int day);
QDate FirstDayOfMonth(const QDate& date);
// 1 to 4.
int QuarterOf(const QDate& date);
QDate FirstDayOfQuarter(const QDate& date);
bool IsFirstDayOfQuarter(const QDate& date);

}  // namespace vendaro
