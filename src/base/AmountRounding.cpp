/*
 * Rounds the magnitude, so one truncation serves both signs, and builds the Money from whole
 * grosze as an integer.
 */
#include "base/AmountRounding.h"

#include <cmath>
#include <cstdint>

namespace vendaro {

Money RoundAmountToGrosz(double value)
{
    const double magnitude = std::trunc(std::fabs(value) * 100.0 + 0.5 + 0.000000001);
    const Money grosze = Money::FromRaw(std::int64_t(magnitude) * (Money::Scale / 100));
    return value < 0 ? -grosze : grosze;
}

} // namespace vendaro
