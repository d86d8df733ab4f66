#pragma once
// Polish numbers and amounts in words, as printed on cash documents, invoices
// and pay slips: "jeden tysiąc dwieście trzydzieści cztery złote 56/100".
#include "base/MoneyFwd.h"

#include <QString>

namespace vendaro {

// The form a counted noun takes: 0 for 1; 1 when the last digit is 2, 3 or 4
// and the last two digits are not 12, 13 or 14; 2 otherwise.
int PolishPluralForm(qint64 n);
// The words of 0..999; empty for 0.
QString HundredsInWords(int n);
// The words of a whole number ("zero" for 0), in groups of three digits up
// to the bilion (10^12); a negative number is spelled by its size.
QString NumberInWords(qint64 n);
// "%s %s %.2d/100": the whole złoty in words, the currency word ("złoty",
// "złote", "złotych" for PLN or a blank code, else the code) and the grosze,
// rounded halves to even; "minus " before a negative amount.
QString AmountInWords(Money amount, const QString& currency);

} // namespace vendaro
