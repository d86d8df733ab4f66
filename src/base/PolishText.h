#pragma once
#include "base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace vendaro {

// Shown and printed forms, independent of the machine's locale.
// "1 234 567,89": a plain space between thousands, a decimal comma; the amount
// rounded half away from zero to `decimals` places.
QString FormatAmountPl(Money value, int decimals = 2);
// "1 234 567" for whole numbers.
QString FormatIntegerPl(qint64 value);
// "dd.mm.yyyy"; an empty text for the zero (invalid) date.
QString FormatDatePl(const QDate& date);
// "dd.mm.yyyy hh:mm" (with seconds when asked); empty for an invalid value.
QString FormatDateTimePl(const QDateTime& value, bool withSeconds = false);
// Reads "dd.mm.yyyy" (also "d.m.yyyy"); an invalid date on anything else.
QDate ParseDatePl(const QString& text);

} // namespace vendaro
