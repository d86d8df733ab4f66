#pragma once
// Comparisons of codes and names that fold only the ASCII letters, as the
// settlements match currencies, numbers and counterparties: AsciiUpper and
// SameTextAscii of the earlier modules, and the ordering beside them.
#include "core/users/User.h"
#include "stock/products/Product.h"

#include <QString>

namespace vendaro {

// Negative, 0 or positive as a sorts before, with or after b; only a-z fold.
int CompareTextAscii(const QString& a, const QString& b);

} // namespace vendaro
