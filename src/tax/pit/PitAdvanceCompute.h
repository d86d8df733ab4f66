#pragma once
// Working out an owner's income-tax advance: cumulative from 1 January, the
// tax of the whole stretch less the advances due before. Pure: the same input
// always gives the same result, and every step leaves a line in Polish.
#include "tax/pit/PitAdvance.h"

namespace vendaro {

TPitAdvanceResult ComputePitAdvance(const TPitAdvanceInput& input);
// Fills `result` for simplified advances (a twelfth of the tax on an earlier
// year's income); called by ComputePitAdvance.
void ComputeSimplifiedAdvance(const TPitAdvanceInput& input, TPitAdvanceResult& result);

// The scale tax of `base` less the tax-reducing amount, not below 0, to 0.0001 zł.
Money ScaleTaxAfterReduction(Money base, const TPitRates& rates);
// The input's rates, without the tax-reducing amount when the owner's settings
// ask for it (scale only).
TPitRates EffectiveRates(const TPitAdvanceInput& input);
QString TaxReductionText(const TPitAdvanceInput& input);
// The income that simplified advances must exceed: reduction × 100 / first rate.
Money SimplifiedAdvanceThreshold(const TPitRates& rates);

// The closing months of the periods of a year.
QList<int> PeriodMonths(TAdvancePeriod period);
// Amounts per period from cumulative ones; a fall never gives a negative period.
QList<Money> CumulativeToPeriods(const QList<Money>& cumulative);

} // namespace vendaro
