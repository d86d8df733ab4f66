#pragma once
// The arithmetic and the failures shared by products, stock documents, FIFO
// valuation and price lists. Every amount is a Money (four decimals); each
// rounding below is named and applied only where a rule calls for it.
#include "base/Exceptions.h"
#include "base/Money.h"

#include <QString>

namespace vendaro {

// Every product and stock failure that is raised.
VENDARO_EXCEPTION(EProductError, Exception);
// A product or stock row was changed by another user meanwhile.
VENDARO_EXCEPTION(EProductConflictError, EProductError);

// Rounded to 0.01, halves away from zero.
Money RoundTo2(Money amount);
// a x b to 0.0001 (halves to even), then to 0.01 by RoundTo2 when digits is 2.
// The product is exact; a result beyond the Money range raises EProductError
// "Wartość pozycji jest zbyt duża.".
Money MultiplyRounded(Money a, Money b, int digits);
// a / b to 0.0001, halves away from zero (or to even); 0 when b is 0.
Money DivideRounded(Money a, Money b, bool halvesToEven = false);

// "#,##0.####" with Polish settings (space between thousands, decimal comma).
QString FormatQuantity(Money quantity);

} // namespace vendaro
