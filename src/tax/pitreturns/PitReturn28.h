#pragma once
// The annual return of an owner taxed by the lump sum on recorded revenue:
// PIT-28 with PIT/O and, for a partner, PIT-28/B. The lump sum is computed per
// rate: the deductions from revenue are spread over the rates in proportion to
// the revenue and each rate's base is taxed at that rate.
#include "tax/pitreturns/PitReturn.h"

#include <array>

namespace vendaro {

inline constexpr int Pit28SlotCount = 12;

// The rate slots of the file in percent. 8.5 and 12.5 appear twice: the
// first of each pair (slots 3 and 7) never receives revenue.
inline constexpr std::array<Money, Pit28SlotCount> Pit28RateTable = {
    Money::FromRaw(2'0000),  Money::FromRaw(3'0000),  Money::FromRaw(5'5000),  Money::FromRaw(8'5000),
    Money::FromRaw(8'5000),  Money::FromRaw(10'0000), Money::FromRaw(12'0000), Money::FromRaw(12'5000),
    Money::FromRaw(12'5000), Money::FromRaw(14'0000), Money::FromRaw(15'0000), Money::FromRaw(17'0000),
};

// The slots of the per-rate positions that leave out the 2 % rate.
inline constexpr std::array<int, 9> Pit28FormSlots = {1, 2, 4, 5, 6, 8, 9, 10, 11};

// Amounts by slot.
using TPit28RateAmounts = std::array<Money, Pit28SlotCount>;

struct TPitReturn28Amounts {
    TPit28RateAmounts Revenue{}; // a partner's: his part
    Money Total;
    TPit28RateAmounts Shares{}; // percent of the total, two decimals
    Money SocialDeduction;
    Money HealthDeduction;
    Money LossDeduction;
    Money OtherDeduction;
    Money Deductions; // social + loss + other; the health deduction is spread apart
    Money RevenueAfterDeductions;
    TPit28RateAmounts DeductionByRate{};
    TPit28RateAmounts HealthByRate{}; // never on the 2 % revenue
    TPit28RateAmounts AfterDeductions{};
    Money AfterDeductionsTotal;
    TPit28RateAmounts Base{}; // whole złoty
    TPit28RateAmounts TaxByRate{};
    Money CalculatedTax;
    Money Tax; // whole złoty
    Money AdvancesDue;
    Money AdvancesPaid;
    Money ToPay;
    Money Overpayment;
    TPitReturnPeriodArray Periods;
    QString Unsupported; // rates with revenue the file cannot hold, "7%, 9%"
};

class TPitReturn28 {
public:
    static TPitReturn28Amounts Calculate(const TPitReturnData& data);
    // The lump-sum findings; `partnershipRevenue` is the whole partnership's
    // revenue by rate.
    static TPitReturnIssueArray Validate(const TPitReturnData& data, const TLedgerRateAmountArray& partnershipRevenue);
    // The XML; the caller has run the checks.
    static QString Build(const TPitReturnData& data, const TLedgerRateAmountArray& partnershipRevenue);
};

// The slot of a rate; -1 for a rate the file has no place for.
int RateSlot(Money rate);
// "8,5%", "2%".
QString RateText(Money rate);
// The amount in proportion to the weights, in grosze; the last slot with a
// weight takes the rest, so the parts add up to the amount.
TPit28RateAmounts SpreadByRate(Money amount, const TPit28RateAmounts& weights, Money total);

} // namespace vendaro
