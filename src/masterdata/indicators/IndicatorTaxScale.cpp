/*
 * Builds a progressive tax scale from single coded values, computes the tax on a slice of income
 * and describes the scale in Polish. ParseTaxScale is the one builder: it asks a lookup function
 * for rates and thresholds by code, and TTaxScale::Make sends plain vectors down the same path by
 * acting as such a lookup. The resulting brackets start at 0, adjoin one another and end with one
 * whose zero upper limit means no limit. The calculations and the description rely on that order,
 * and on an empty list meaning no scale.
 */
#include "masterdata/indicators/IndicatorTaxScale.h"

#include "base/Format.h"
#include "base/PolishText.h"

#include <algorithm>

namespace vendaro {

namespace {

QString RateText(Money rate)
{
    // The two fixed decimals protect the whole digits: 20 becomes "20,00", the loop drops zeros
    // until the comma stops it, and "20" is left. 12.5 ends as "12,5".
    QString text = RoundTo(rate, 2, TRoundingMode::HalfAwayFromZero).ToFixed(2, u',');
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u','))
        text.chop(1);
    return text + u'%';
}

QString AmountText(Money amount) { return FormatAmountPl(amount, 2) + QStringLiteral(" zł"); }

} // namespace

QString TaxScaleRateCode(int n)
{
    if (n < 1 || n > TaxScaleMaxRates)
        throw ETaxScaleError(Format("Skala podatkowa ma najwyżej %d przedziały (przedział %d).", TaxScaleMaxRates, n));
    return QStringLiteral("PIT_SKALA_STAWKA_") + QString::number(n);
}

QString TaxScaleThresholdCode(int n)
{
    if (n < 1 || n > TaxScaleMaxThresholds)
        throw ETaxScaleError(Format("Próg skali podatkowej %d poza zakresem (1 - %d).", n, TaxScaleMaxThresholds));
    return n == 1 ? QStringLiteral("PIT_SKALA_PROG") : QStringLiteral("PIT_SKALA_PROG_") + QString::number(n);
}

QStringList TaxScaleAllCodes()
{
    QStringList codes;
    for (int n = 1; n <= TaxScaleMaxThresholds; ++n)
        codes << TaxScaleRateCode(n) << TaxScaleThresholdCode(n);
    codes << TaxScaleRateCode(TaxScaleMaxRates);
    return codes;
}

QStringList TaxScaleRequiredCodes() { return {TaxScaleRateCode(1), TaxScaleThresholdCode(1), TaxScaleRateCode(2)}; }

TTaxScale ParseTaxScale(const TTaxScaleValueFunc& values)
{
    TTaxScale scale;
    if (!values)
        return scale;
    Money rate;
    // Without the first rate there is no scale at all, so the result stays empty instead of
    // starting at a later rate.
    if (!values(TaxScaleRateCode(1), rate))
        return scale;
    Money lower;
    for (int n = 1; n <= TaxScaleMaxThresholds; ++n) {
        Money threshold, next;
        // A further bracket needs both the threshold and the rate above it. The first gap ends the
        // search, and the last rate read then applies without limit.
        if (!values(TaxScaleThresholdCode(n), threshold) || !values(TaxScaleRateCode(n + 1), next))
            break;
        // A threshold that does not rise opens no bracket; its rate gives way to the next.
        if (threshold > lower) {
            // With rates 12, 20, 32 and thresholds 100000, 100000 the second threshold does not
            // rise, so 20 is dropped and 32 applies above 100000.
            scale.Brackets.push_back({lower, threshold, rate});
            lower = threshold;
        }
        rate = next;
    }
    scale.Brackets.push_back({lower, Money(), rate});
    return scale;
}

TTaxScale TTaxScale::Make(const std::vector<Money>& rates, const std::vector<Money>& thresholds)
{
    if (rates.empty() || rates.size() > size_t(TaxScaleMaxRates) || rates.size() != thresholds.size() + 1)
        throw ETaxScaleError(Format("Skala podatkowa: stawek %d, progów %d (stawek o jedną więcej niż progów, najwyżej %d).",
                                    int(rates.size()), int(thresholds.size()), TaxScaleMaxRates));
    return ParseTaxScale([&](const QString& code, Money& value) {
        value = Money();
        for (size_t i = 0; i < rates.size(); ++i)
            if (code == TaxScaleRateCode(int(i + 1))) {
                value = rates[i];
                return true;
            }
        for (size_t j = 0; j < thresholds.size(); ++j)
            if (code == TaxScaleThresholdCode(int(j + 1))) {
                value = thresholds[j];
                return true;
            }
        return false;
    });
}

TTaxScale DefaultTaxScale() { return TTaxScale::Make({Money::FromInt(12), Money::FromInt(32)}, {Money::FromInt(120000)}); }

Money TTaxScale::TaxScaleFirstRate() const { return Brackets.empty() ? Money() : Brackets.front().Rate; }
// Zero comes back for an empty scale and also for a single-rate one, whose only bracket has no
// upper limit.
Money TTaxScale::TaxScaleFirstThreshold() const { return Brackets.empty() ? Money() : Brackets.front().UpperLimit; }

Money TTaxScale::TaxScaleTaxFrom(Money from, Money amount) const
{
    if (amount.Sign() <= 0 || Brackets.empty())
        return Money();
    const Money start = from.Sign() < 0 ? Money() : from;
    const Money end = start + amount;
    double tax = 0.0;
    for (const TTaxScaleBracket& b : Brackets) {
        // The slice is cut to the part inside this bracket. On the default scale 50000 from 100000
        // gives 20000 at 12 % and 30000 at 32 %: 2400 + 9600 = 12000.
        const Money lo = std::max(b.LowerLimit, start);
        Money hi = end;
        if (!b.UpperLimit.IsZero() && b.UpperLimit < hi)
            hi = b.UpperLimit;
        if (lo < hi)
            tax += (hi - lo).ToDouble() * b.Rate.ToDouble() / 100.0;
    }
    return RoundTo(Money::FromDouble(tax), 4, TRoundingMode::HalfEven);
}

Money TTaxScale::TaxScaleAmountAboveThreshold(Money from, Money amount) const
{
    if (amount.Sign() <= 0 || Brackets.size() < 2)
        return Money();
    // The room is what is still free below the first threshold: from 100000 with a threshold of
    // 120000 it is 20000, so 30000 of a 50000 slice lies above. Past the threshold the room is 0
    // and the whole amount counts.
    Money room = TaxScaleFirstThreshold() - (from.Sign() < 0 ? Money() : from);
    if (room.Sign() < 0)
        room = Money();
    return amount - std::min(amount, room);
}

QString TTaxScale::Description() const
{
    if (Brackets.empty())
        return QStringLiteral("brak skali podatkowej");
    QStringList parts;
    for (size_t i = 0; i < Brackets.size(); ++i) {
        const TTaxScaleBracket& b = Brackets[i];
        const QString rate = RateText(b.Rate);
        if (Brackets.size() == 1)
            parts << rate;
        else if (i == 0)
            parts << Format("%s do %s", rate, AmountText(b.UpperLimit));
        else if (!b.UpperLimit.IsZero())
            parts << Format("%s od %s do %s", rate, AmountText(b.LowerLimit), AmountText(b.UpperLimit));
        else
            parts << Format("%s powyżej %s", rate, AmountText(b.LowerLimit));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace vendaro
