#pragma once
// a × b / c with a 128-bit product, so that shares of large amounts never
// overflow and never pass through a floating-point number.
#include "base/Money.h"

#include <cstdint>

namespace vendaro {

// a × b / (c × unit), rounded half away from zero. Raises EArgumentError for a
// zero divisor and EMoneyOverflow when the quotient does not fit in 64 bits.
std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t unit = 1);
// The same quotient brought to a whole number by the named rounding.
std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t unit, TRoundingMode mode);

// amount × part / whole to the grosz, halves away from zero (a share of an
// amount, e.g. of a VAT field by the paid part of the gross).
Money MulDivToGrosz(Money amount, Money part, Money whole);
// amount × part / whole to the grosz by the named rounding.
Money MulDivToGrosz(Money amount, Money part, Money whole, TRoundingMode mode);

} // namespace vendaro
