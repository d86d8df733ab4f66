#pragma once
// The progressive income-tax scale built from dated indicator values, so a
// change of the statutory brackets needs only new values: at most four rates
// and three thresholds.
#include "base/Exceptions.h"
#include "base/Money.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace vendaro {

VENDARO_EXCEPTION(ETaxScaleError, Exception);

struct TTaxScaleBracket {
    Money LowerLimit;
    Money UpperLimit; // 0: no upper limit (the last bracket only)
    Money Rate;       // percent: 12.0000 is 12 %
};

// Answers the value of one scale code, false when it has none.
using TTaxScaleValueFunc = std::function<bool(const QString& code, Money& value)>;

struct TTaxScale {
    std::vector<TTaxScaleBracket> Brackets; // ascending; empty: no scale

    // 1..4 rates, one threshold fewer; raises ETaxScaleError on other counts.
    static TTaxScale Make(const std::vector<Money>& rates, const std::vector<Money>& thresholds);

    int TaxScaleBracketCount() const { return int(Brackets.size()); }
    bool TaxScaleIsEmpty() const { return Brackets.empty(); }
    Money TaxScaleFirstRate() const;
    Money TaxScaleFirstThreshold() const;
    // The tax on the slice of income from `from`, `amount` long, to 0.0001.
    Money TaxScaleTaxFrom(Money from, Money amount) const;
    Money TaxScaleTax(Money income) const { return TaxScaleTaxFrom(Money(), income); }
    // How much of that slice lies above the first threshold.
    Money TaxScaleAmountAboveThreshold(Money from, Money amount) const;
    QString Description() const;
};

inline constexpr int TaxScaleMaxRates = 4;
inline constexpr int TaxScaleMaxThresholds = 3;

QString TaxScaleRateCode(int n);      // PIT_SKALA_STAWKA_n, n = 1..4
QString TaxScaleThresholdCode(int n); // PIT_SKALA_PROG, PIT_SKALA_PROG_2, PIT_SKALA_PROG_3
QStringList TaxScaleAllCodes();
QStringList TaxScaleRequiredCodes();

TTaxScale ParseTaxScale(const TTaxScaleValueFunc& values);
// 12 % up to 120 000 zł, 32 % above.
TTaxScale DefaultTaxScale();

} // namespace vendaro
