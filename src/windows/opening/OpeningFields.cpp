/*
 * Reads a line edit's current text into Money.
 */
#include "windows/opening/OpeningFields.h"

#include "base/TypedNumber.h"

#include <QLineEdit>

namespace vendaro {

bool TypedFieldAmount(const QLineEdit* edit, Money& amount)
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) {
        amount = Money();
        return true;
    }
    // Four decimal places are kept and halves round outward, so 0,00005 becomes 0,0001; a failed
    // parse leaves amount as it was.
    const std::optional<Money> parsed =
        ParseTypedAmount(text, TTypedAmountRules{4, TExcessPlaces::RoundHalfAwayFromZero});
    if (parsed)
        amount = *parsed;
    return parsed.has_value();
}

} // namespace vendaro
