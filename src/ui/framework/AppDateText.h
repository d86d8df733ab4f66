#pragma once
// Dates as every window, status text and message shows them: an empty date
// gives an empty text, and the month-year form follows the short date format.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace vendaro {

// How dates and times are shown; Qt date patterns ("dd.MM.yyyy", "hh:mm").
struct TDateFormatSettings {
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:mm");
};

// The program's settings: Polish, whatever the machine's locale.
const TDateFormatSettings& AppDateFormatSettings();

// The date in the short date format; empty for the zero (invalid) date.
QString DateText(const QDate& date, const TDateFormatSettings& settings = AppDateFormatSettings());
// The day of a date-time; empty when the value has no valid date.
QString DateText(const QDateTime& value, const TDateFormatSettings& settings = AppDateFormatSettings());
// Short date, one space, short time; empty for the zero (invalid) value.
QString DateTimeText(const QDateTime& value, const TDateFormatSettings& settings = AppDateFormatSettings());
// The short date format without its day: "dd.MM.yyyy" gives "MM.yyyy"; a
// format without month or year gives "MM/yyyy".
QString MonthYearFormat(const TDateFormatSettings& settings = AppDateFormatSettings());
// The first day of the month in MonthYearFormat; empty when the year is below
// 1 or the month outside 1 to 12.
QString MonthYearText(int year, int month, const TDateFormatSettings& settings = AppDateFormatSettings());

} // namespace vendaro
