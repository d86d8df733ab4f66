#pragma once
// Revenue split by lump-sum rate: the ledger's revenue record keeps it per
// entry, and the income-tax advances of a lump-sum owner are computed from it,
// so it lives below both.
#include "base/Money.h"

#include <QList>
#include <cstdint>

namespace vendaro {

// Revenue at one lump-sum rate (percent: 8.5 means 8.5 %).
struct TLedgerRateAmount {
    Money Rate;
    Money Amount;

    static TLedgerRateAmount Make(Money rate, Money amount) { return {rate, amount}; }
    bool operator==(const TLedgerRateAmount&) const = default;
};
using TLedgerRateAmountArray = QList<TLedgerRateAmount>;

int RateAmountCount(const TLedgerRateAmountArray& items);
// Adds to the first item of exactly that rate, else appends one.
void AddRateAmount(TLedgerRateAmountArray& items, Money rate, Money amount);
Money RateAmountOf(const TLedgerRateAmountArray& items, Money rate);
Money RateAmountsTotal(const TLedgerRateAmountArray& items);

// The sort key of a lump-sum rate: the nine usual rates from 17 % down to 3 %
// take 0..8; any other rate 10100 - rate x 100 (halves to even), so 2 % is 9900.
// Computed on the exact value, never through a floating-point number.
std::int64_t LumpSumRateOrder(Money rate);

struct TLedgerRateAmountArrayHelper {
    // Merged by rate, without zero amounts, in LumpSumRateOrder.
    static TLedgerRateAmountArray Normalized(const TLedgerRateAmountArray& items);
};

} // namespace vendaro
