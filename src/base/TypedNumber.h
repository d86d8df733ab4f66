#pragma once
#include "base/Money.h"

#include <QStringView>
#include <optional>

namespace vendaro {

// What happens to digits typed past the places a value keeps.
enum class TExcessPlaces {
    RoundHalfEven,         // to the even last place: 12,345 -> 12,34
    RoundHalfAwayFromZero, // 12,345 -> 12,35
    Refuse,                // not a value ("Kwota z dokładnością do groszy.")
};

struct TTypedAmountRules {
    int Places = 2; // 0..4
    TExcessPlaces Excess = TExcessPlaces::RoundHalfEven;
    // Amounts whose magnitude reaches this (after rounding) are not amounts.
    Money Limit = Money::Max();
    // "1,2e3" read as 1200 (a few older fields took it).
    bool AllowExponent = false;
};

// The one reading of a number typed by a user (or found in a document's text):
// blanks (space, no-break and narrow no-break space) between digit groups are
// dropped, a decimal comma or dot, an optional leading minus or plus; no
// other characters (an exponent only where the rules allow it). An empty text
// is no number.
//
// An amount takes all its typed digits and is rounded once, to `Places`:
// "12,3450001" is 12,35 at two places, never 12,345 first and 12,34 then.
std::optional<Money> ParseTypedAmount(QStringView text, const TTypedAmountRules& rules = {});

// A quantity, price or rate kept as a floating-point number: the same reading,
// and with `maxPlaces` >= 0 more typed decimal places than that are refused.
std::optional<double> ParseTypedQuantity(QStringView text, int maxPlaces = -1);

} // namespace vendaro
