#pragma once
// The built-in history of the rates that arrears interest needs for the days
// before 1 January 2025 (NBP reference and lombard rates, the interest rates
// that follow from them, the tax-interest threshold, the minimum wage); later
// values come from the indicator catalogue under the same codes.
#include "finance/arrears/ArrearsRateTimeline.h"

namespace vendaro {

class TArrearsRateHistory {
public:
    // Adds the items dated before the limit day (at most 2025-01-01); the
    // timeline is not cleared first.
    static void Fill(TArrearsRateTimeline& timeline, const QDate& upTo);
    static QDate FirstDay() { return QDate(2016, 1, 1); }
    static QDate LastDay() { return QDate(2024, 12, 31); }
    // The NBP rates in force on a day of the history; false (both 0) outside it.
    static bool TryNbpRates(const QDate& date, Money& reference, Money& lombard);
};

} // namespace vendaro
