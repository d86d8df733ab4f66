#pragma once
// Rounding of floating-point amounts to the grosz, beside the named roundings
// of Money.h: interest and transfer amounts computed in doubles end here.
#include "base/Money.h"

namespace vendaro {

// Halves away from zero: trunc(x * 100 + 0.5 + 1e-9) / 100 with the sign put
// back; the nudge absorbs the error of decimal halves held in a double (2.675
// is 2.67499... there).
Money RoundAmountToGrosz(double value);

} // namespace vendaro
