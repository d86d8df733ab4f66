/*
 * Keeps lists of amounts per lump-sum rate: adding, looking up, totalling and bringing them to a
 * normal form. That form has one entry per rate, no zero amounts and a fixed order of rates given
 * by LumpSumRateOrder.
 */
#include "masterdata/taxsettings/LumpSumRates.h"

#include <array>

namespace vendaro {

int RateAmountCount(const TLedgerRateAmountArray& items) { return int(items.size()); }

void AddRateAmount(TLedgerRateAmountArray& items, Money rate, Money amount)
{
    // Merging on entry keeps rates unique in a list built only through here; a new rate is
    // appended even with a zero amount.
    for (TLedgerRateAmount& item : items)
        if (item.Rate == rate) {
            item.Amount += amount;
            return;
        }
    items.append(TLedgerRateAmount::Make(rate, amount));
}

Money RateAmountOf(const TLedgerRateAmountArray& items, Money rate)
{
    Money sum;
    // Goes through the whole list, since one built elsewhere may repeat a rate. An absent rate
    // gives zero.
    for (const TLedgerRateAmount& item : items)
        if (item.Rate == rate)
            sum += item.Amount;
    return sum;
}

Money RateAmountsTotal(const TLedgerRateAmountArray& items)
{
    Money sum;
    for (const TLedgerRateAmount& item : items)
        sum += item.Amount;
    return sum;
}

std::int64_t LumpSumRateOrder(Money rate)
{
    static constexpr std::array<std::int64_t, 9> usual{170000, 150000, 140000, 125000, 120000,
                                                       100000, 85000,  55000,  30000};
    // Usual rates take positions 0 to 8, from 17 down to 3.
    for (size_t i = 0; i < usual.size(); ++i)
        if (rate.Raw() == usual[i])
            return std::int64_t(i);
    // rate x 100 is the raw count of ten-thousandths divided by 100.
    const std::int64_t raw = rate.Raw();
    std::int64_t q = raw / 100;
    const std::int64_t r = raw % 100; // same sign as raw
    const std::int64_t twice = 2 * (r < 0 ? -r : r);
    // Rounds halves to even: raw 20050 gives 200, raw 20150 gives 202.
    if (twice > 100 || (twice == 100 && q % 2 != 0))
        q += raw < 0 ? -1 : 1;
    // Higher rates come first: 20 gives 10100 - 2000 = 8100, 2 gives 9900. Rates up to 100 give at
    // least 100 and so follow the usual ones.
    return 10100 - q;
}

TLedgerRateAmountArray TLedgerRateAmountArrayHelper::Normalized(const TLedgerRateAmountArray& items)
{
    TLedgerRateAmountArray result;
    result.reserve(items.size());
    for (const TLedgerRateAmount& item : items)
        if (!item.Amount.IsZero())
            AddRateAmount(result, item.Rate, item.Amount);
    // Merging can cancel out, as 50 and -50 do, hence a second removal. Going backwards keeps the
    // indices still to be visited valid.
    for (qsizetype i = result.size() - 1; i >= 0; --i)
        if (result[i].Amount.IsZero())
            result.removeAt(i);
    // An entry holds a rate or two: a stable insertion sort, without the
    // buffer std::stable_sort would allocate for each of a year's entries.
    for (qsizetype i = 1; i < result.size(); ++i) {
        // A copy, because the shifting below overwrites this slot.
        const TLedgerRateAmount item = result[i];
        const std::int64_t order = LumpSumRateOrder(item.Rate);
        qsizetype j = i;
        // The strict comparison leaves entries of equal order in their original sequence.
        for (; j > 0 && LumpSumRateOrder(result[j - 1].Rate) > order; --j)
            result[j] = result[j - 1];
        result[j] = item;
    }
    return result;
}

} // namespace vendaro
