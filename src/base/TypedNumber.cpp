/*
 * Reads numbers as people type them. ReadTyped drops the grouping blanks, checks the shape of the
 * whole text and hands it on as a decimal mantissa with a power of ten. Amounts are then scaled
 * and rounded in 128-bit integers, while quantities use that reading only as a check and convert
 * the text to a double. Every refusal is an empty optional, not an exception.
 */
#include "base/TypedNumber.h"

#include "base/DecimalText.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace vendaro {

namespace {

// The typed text without grouping blanks, as a decimal; the whole text must be
// the number ("12,5zł" and "1,2,3" are none).
std::optional<TDecimalText> ReadTyped(QStringView text, bool allowExponent)
{
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u != u' ' && u != 0x00A0 && u != 0x202F && u != u'\t')
            plain += c;
    }
    const qsizetype n = plain.size();
    qsizetype i = 0;
    auto isDigit = [&](qsizetype k) { return k < n && plain[k].unicode() >= u'0' && plain[k].unicode() <= u'9'; };
    if (i < n && (plain[i] == u'-' || plain[i] == u'+'))
        ++i;
    int digits = 0;
    int points = 0;
    for (; i < n; ++i) {
        if (isDigit(i))
            ++digits;
        else if (plain[i] == u'.' || plain[i] == u',')
            ++points;
        else
            break;
    }
    // Dots and commas are counted together, so "1.234,50" is refused: a dot is never taken as a
    // thousands separator.
    if (digits == 0 || points > 1)
        return std::nullopt;
    if (i < n && allowExponent && (plain[i] == u'e' || plain[i] == u'E')) {
        ++i;
        if (i < n && (plain[i] == u'-' || plain[i] == u'+'))
            ++i;
        if (!isDigit(i))
            return std::nullopt;
        while (isDigit(i))
            ++i;
    }
    // Whatever the scan did not consume makes the text no number, including an "e" where exponents
    // are not allowed.
    if (i != n)
        return std::nullopt;
    return ParseDecimalText(plain);
}

__int128 Pow10(int n)
{
    __int128 v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

} // namespace

std::optional<Money> ParseTypedAmount(QStringView text, const TTypedAmountRules& rules)
{
    const std::optional<TDecimalText> decimal = ReadTyped(text, rules.AllowExponent);
    if (!decimal)
        return std::nullopt;
    const int places = std::clamp(rules.Places, 0, Money::Places);
    // Units of the last kept place, e.g. grosze for two places.
    __int128 units = decimal->Mantissa;
    const int shift = decimal->Exponent + places;
    // One unit above the limit, because the division cuts off a fraction. This rough bound keeps
    // the products below within 128 bits; the exact test comes last.
    const __int128 limitUnits = __int128(rules.Limit.Raw()) / Pow10(Money::Places - places) + 1;
    if (shift > 0) {
        // Zero never meets the bound in the loop, so a large exponent would run through all its
        // steps.
        if (units == 0)
            return Money();
        for (int i = 0; i < shift; ++i) {
            units *= 10;
            if (units > limitUnits || units < -limitUnits)
                return std::nullopt;
        }
    } else if (shift < 0) {
        if (rules.Excess == TExcessPlaces::Refuse)
            return std::nullopt;
        // 10 to the 38th is the largest power of ten that fits in __int128.
        if (-shift > 38) {
            units = 0; // at most 36 digits are read: far below the last place
        } else {
            const __int128 divisor = Pow10(-shift);
            const bool negative = units < 0;
            const __int128 magnitude = negative ? -units : units;
            __int128 whole = magnitude / divisor;
            const __int128 rest = magnitude % divisor;
            // For "12,345" at two places, 12345 / 10 gives whole 1234 and rest 5, exactly half:
            // half-even keeps the even 1234 (12,34), half away from zero makes it 1235 (12,35).
            const bool half = rest == divisor - rest;
            if (rest > divisor - rest
                || (half && (rules.Excess == TExcessPlaces::RoundHalfAwayFromZero || whole % 2 != 0)))
                ++whole;
            units = negative ? -whole : whole;
        }
    }
    if (units > limitUnits || units < -limitUnits)
        return std::nullopt;
    const __int128 raw = units * Pow10(Money::Places - places);
    // Tested after rounding: with a limit of 1000,00, "999,995" becomes 1000,00 and is refused.
    if (raw >= __int128(rules.Limit.Raw()) || raw <= -__int128(rules.Limit.Raw()))
        return std::nullopt;
    return Money::FromRaw(std::int64_t(raw));
}

std::optional<double> ParseTypedQuantity(QStringView text, int maxPlaces)
{
    const std::optional<TDecimalText> decimal = ReadTyped(text, false);
    if (!decimal)
        return std::nullopt;
    if (maxPlaces >= 0 && -decimal->Exponent > maxPlaces)
        return std::nullopt;
    QString plain;
    for (const QChar c : text)
        if (c != u' ' && c.unicode() != 0x00A0 && c.unicode() != 0x202F && c != u'\t')
            plain += c == u',' ? QChar(u'.') : c;
    bool ok = false;
    const double value = plain.toDouble(&ok); // the C locale: a dot, no grouping
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace vendaro
