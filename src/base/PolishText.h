#pragma once
#include "base/MoneyFwd.h"

#include <optional>

#include <QDate>
#include <QDateTime>
#include <QString>

namespace vendaro {

// Shown and printed forms, independent of the machine's locale.
// "1 234 567,89": a plain space between thousands, a decimal comma; the amount
// rounded half away from zero to `decimals` places.
QString FormatAmountPl(Money value, int decimals = 2);
// A percentage "0.##": at most two decimals (rounded half away from zero),
// trailing zeros dropped, a decimal comma, then "%": "8,5%", "12%", "-0,25%".
QString FormatPercentPl(Money value);
// "1 234 567" for whole numbers.
QString FormatIntegerPl(qint64 value);
// The month's name in the nominative, "styczeń" .. "grudzień"; an empty text
// for any number outside 1..12.
QString PolishMonthName(int month);
// "dd.mm.yyyy"; an empty text for the zero (invalid) date.
QString FormatDatePl(const QDate& date);
// "dd.mm.yyyy hh:mm" (with seconds when asked); empty for an invalid value.
QString FormatDateTimePl(const QDateTime& value, bool withSeconds = false);
// "mm.yyyy", the month and year of a day; an empty text for the zero date.
QString FormatMonthYearPl(const QDate& date);
// Reads "dd.mm.yyyy" (also "d.m.yyyy"); an invalid date on anything else.
QDate ParseDatePl(const QString& text);
// A sentence that ends in a name ends with one full stop: "." is added
// unless the text already ends with a full stop, "!", "?" or "…"
// ("Wybrano odbiorcę: Zbożex Sp. z o.o." never gets a second one).
QString EndSentence(const QString& text);

// The 18 Polish letters (ą ć ę ł ń ó ś ź ż and their capitals) as their Latin
// base letters; every other character stays. The one fold of the program:
// search keys, file texts for banks, header keys of bank files.
QString RemovePolishDiacritics(const QString& text);

// No white space at either end, one blank for every inner run of white space
// or control characters.
QString CollapseSpaces(const QString& text);
// The first character in upper case (Polish letters too), the rest unchanged.
QString CapitalizeFirst(const QString& text);

// The Polish word that a count takes: `one` for 1; `few` when the last digit is
// 2, 3 or 4 and the last two digits are not 12, 13 or 14; `many` otherwise
// (0, 5 to 21, 25 to 31, ...). Negative counts take the form of their size.
QString PolishPlural(qint64 count, const QString& one, const QString& few, const QString& many);

} // namespace vendaro
