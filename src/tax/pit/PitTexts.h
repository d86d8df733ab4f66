#pragma once
// The money, percent and scale texts of the income-tax advances, also used by
// the annual settlement and the health-contribution basis.
#include "base/Money.h"
#include "masterdata/indicators/IndicatorTaxScale.h"

#include <QString>

namespace vendaro {

// "1 234,50 zł", "-20,00 zł".
QString FormatPitMoney(Money amount);
// "19%", "8,5%".
QString FormatPitPercent(Money percent);
// "12% do 120 000,00 zł, ponad - 32%"; the scale's own description when empty.
QString TaxScaleText(const TTaxScale& scale);

} // namespace vendaro
