/*
 * Does exact arithmetic on amounts held as a 64-bit count of ten-thousandths. Products and
 * quotients are formed in 128 bits, rounded by DivRound, half to even in the operators, and
 * brought back by Narrow, which raises on overflow. Doubles and texts first become a decimal
 * mantissa and exponent, so a factor of 0.1 counts as exactly one tenth. ToFixed and RoundTo round
 * on the same integers.
 */
#include "base/Money.h"
#include "base/Exceptions.h"
#include "base/DecimalText.h"

#include <charconv>
#include <cmath>

namespace vendaro {

namespace {

using i128 = __int128;

const QString kOverflow = QStringLiteral("Przekroczenie zakresu kwoty.");

[[noreturn]] void Overflow() { throw EMoneyOverflow(kOverflow); }

std::int64_t Narrow(i128 v)
{
    // The lowest int64 is refused too, so the range is symmetric and a result can always be
    // negated.
    if (v > i128(INT64_MAX) || v < -i128(INT64_MAX))
        Overflow();
    return std::int64_t(v);
}

// a * b, raising when the product leaves the 128-bit range (it is then far
// outside any amount).
i128 MulChecked(i128 a, i128 b)
{
    i128 r;
    if (__builtin_mul_overflow(a, b, &r))
        Overflow();
    return r;
}

// 10^38 is the largest power that fits, so callers must limit n before the call.
i128 Pow10(int n)
{
    i128 r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

// n / d rounded by `mode`; d != 0.
i128 DivRound(i128 n, i128 d, TRoundingMode mode)
{
    // Division truncates toward zero and the remainder takes the sign of n. For -25 / 10, q is -2
    // and r is -5, an exact half: HalfEven keeps -2, HalfAwayFromZero and Floor give -3, Ceiling
    // gives -2.
    i128 q = n / d;
    i128 r = n % d;
    if (r == 0)
        return q;
    // The sign comes from the operands because q may be 0: -3 / 10 must still floor to -1.
    const bool negative = (n < 0) != (d < 0);
    const i128 away = negative ? -1 : 1;
    // Comparing twice the remainder with the divisor finds the half without a fraction, for odd
    // divisors as well.
    const i128 twice = (r < 0 ? -r : r) * 2;
    const i128 absD = d < 0 ? -d : d;
    switch (mode) {
    case TRoundingMode::HalfAwayFromZero:
        return twice >= absD ? q + away : q;
    case TRoundingMode::HalfEven:
        if (twice > absD)
            return q + away;
        // A tie moves only an odd quotient: 25 / 10 stays 2, 35 / 10 becomes 4.
        if (twice == absD)
            return (q % 2 != 0) ? q + away : q;
        return q;
    case TRoundingMode::TowardZero:
        return q;
    case TRoundingMode::AwayFromZero:
        return q + away;
    case TRoundingMode::Floor:
        return negative ? q - 1 : q;
    case TRoundingMode::Ceiling:
        return negative ? q : q + 1;
    }
    return q;
}

// A decimal number mantissa * 10^exponent taken from a double's shortest text.
struct TDecimal {
    i128 Mantissa = 0;
    int Exponent = 0;
};

TDecimal DecimalOf(double value)
{
    if (!std::isfinite(value))
        throw EConvertError(QStringLiteral("Nieprawidłowa wartość liczbowa kwoty."));
    // The text of a finite double always parses, so the result is used unchecked.
    auto parsed = ParseDecimalText(ShortestText(value));
    return {parsed->Mantissa, parsed->Exponent};
}

// raw ten-thousandths from mantissa * 10^exponent (in units), rounded half to even.
std::int64_t RawFromDecimal(i128 mantissa, int exponent)
{
    const int shift = exponent + Money::Places;
    if (shift >= 0) {
        if (shift > 30)
            Overflow();
        const i128 p = Pow10(shift);
        // Compares before multiplying, because the product itself could leave 128 bits. The factor
        // 10 leaves room for the truncated division; Narrow then applies the exact limit.
        if (mantissa != 0 && (mantissa > i128(INT64_MAX) * 10 / p || mantissa < -i128(INT64_MAX) * 10 / p))
            Overflow();
        return Narrow(mantissa * p);
    }
    // A mantissa has at most 36 digits, so dividing it by 10^37 or more gives less than a tenth,
    // which rounds to 0.
    if (-shift > 36)
        return 0;
    return Narrow(DivRound(mantissa, Pow10(-shift), TRoundingMode::HalfEven));
}

} // namespace

Money Money::FromInt(std::int64_t whole) { return FromRaw(Narrow(i128(whole) * Scale)); }

Money Money::FromDouble(double value)
{
    // Most stored amounts have at most four places: when the nearest raw
    // value reads back as this very double, it is the shortest decimal text
    // too (below 1e11 two decimals of four places never meet in one double),
    // so the result is the one of the text, without writing and parsing it.
    if (std::fabs(value) < 1e11) {
        const std::int64_t raw = std::llround(value * double(Scale));
        if (double(raw) / double(Scale) == value)
            return FromRaw(raw);
    }
    // NaN and infinities fail the comparison above and arrive here, where DecimalOf raises. Values
    // with more places round half to even: 0.00015 is 15 * 10^-5 and becomes raw 2.
    const TDecimal d = DecimalOf(value);
    return FromRaw(RawFromDecimal(d.Mantissa, d.Exponent));
}

std::optional<Money> Money::TryParse(QStringView text)
{
    auto parsed = ParseDecimalText(text.trimmed());
    if (!parsed)
        return std::nullopt;
    try {
        return FromRaw(RawFromDecimal(parsed->Mantissa, parsed->Exponent));
    } catch (const EMoneyOverflow&) {
        return std::nullopt;
    }
}

Money Money::Parse(QStringView text)
{
    auto parsed = ParseDecimalText(text.trimmed());
    if (parsed) {
        // An amount out of range falls through to the same conversion error as a text that is no
        // number.
        try {
            return FromRaw(RawFromDecimal(parsed->Mantissa, parsed->Exponent));
        } catch (const EMoneyOverflow&) {
        }
    }
    throw EConvertError(QStringLiteral("\"%1\" nie jest prawidłową kwotą.").arg(text));
}

QString Money::ToString() const
{
    // Writing all four decimals first keeps the stripping out of the integer part: "100.0000"
    // shrinks to "100." and then to "100".
    QString s = ToFixed(Places);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s == u"-0" ? QStringLiteral("0") : s;
}

QString Money::ToFixed(int places, QChar decimalSeparator) const
{
    if (places < 0 || places > Places)
        throw EArgumentError(QStringLiteral("Liczba miejsc po przecinku kwoty musi być od 0 do 4."));
    // Rounds first, so the digits cut off later are all zeros: 1.235 at two places becomes raw
    // 12400, fraction "2400", printed as "24".
    const std::int64_t r = RoundTo(*this, places, TRoundingMode::HalfAwayFromZero).Raw();
    const bool negative = r < 0;
    // Takes the magnitude without negating the lowest int64, which would overflow.
    const std::uint64_t a = negative ? std::uint64_t(-(r + 1)) + 1 : std::uint64_t(r);
    QString result = QString::number(a / Scale);
    if (places > 0) {
        QString frac = QString::number(a % Scale).rightJustified(Places, u'0');
        result += decimalSeparator;
        result += frac.left(places);
    }
    if (negative && r != 0)
        result.prepend(u'-');
    return result;
}

Money Money::Abs() const { return FRaw < 0 ? -*this : *this; }

Money Money::operator-() const
{
    if (FRaw == INT64_MIN)
        Overflow();
    return FromRaw(-FRaw);
}

Money Money::operator+(Money other) const
{
    std::int64_t r;
    // The lowest int64 counts as overflow here as well, which keeps sums inside the symmetric
    // range.
    if (__builtin_add_overflow(FRaw, other.FRaw, &r) || r == INT64_MIN)
        Overflow();
    return FromRaw(r);
}

Money Money::operator-(Money other) const
{
    std::int64_t r;
    if (__builtin_sub_overflow(FRaw, other.FRaw, &r) || r == INT64_MIN)
        Overflow();
    return FromRaw(r);
}

Money Money::operator*(std::int64_t factor) const { return FromRaw(Narrow(MulChecked(FRaw, factor))); }

Money Money::operator*(Money factor) const
{
    // Both factors carry the scale, so one is divided out: 1.5 * 2.5 is 15000 * 25000 / 10000 =
    // 37500, or 3.75.
    return FromRaw(Narrow(DivRound(MulChecked(FRaw, factor.FRaw), Scale, TRoundingMode::HalfEven)));
}

Money Money::operator*(double factor) const
{
    // Uses the factor as it is written in decimal: 100 * 0.23 is 1000000 * 23 / 10^2 = 230000,
    // exactly 23.
    const TDecimal d = DecimalOf(factor);
    const i128 product = MulChecked(FRaw, d.Mantissa); // |raw| < 2^63, |mantissa| < 10^17
    if (d.Exponent >= 0) {
        if (d.Exponent > 30)
            Overflow();
        return FromRaw(Narrow(MulChecked(product, Pow10(d.Exponent))));
    }
    // The product is below 10^36, so dividing by 10^38 or more rounds to zero, and Pow10 is not
    // asked for a power it cannot hold.
    if (-d.Exponent > 37)
        return Money();
    return FromRaw(Narrow(DivRound(product, Pow10(-d.Exponent), TRoundingMode::HalfEven)));
}

Money Money::operator/(std::int64_t divisor) const
{
    if (divisor == 0)
        throw EMoneyOverflow(QStringLiteral("Dzielenie kwoty przez zero."));
    return FromRaw(Narrow(DivRound(FRaw, divisor, TRoundingMode::HalfEven)));
}

Money Money::operator/(Money divisor) const
{
    if (divisor.FRaw == 0)
        throw EMoneyOverflow(QStringLiteral("Dzielenie kwoty przez zero."));
    // Multiplying by the scale first keeps four decimals in the quotient: 10 / 4 is 100000 * 10000
    // / 40000 = 25000, or 2.5.
    return FromRaw(Narrow(DivRound(i128(FRaw) * Scale, divisor.FRaw, TRoundingMode::HalfEven)));
}

Money Money::operator/(double divisor) const
{
    const TDecimal d = DecimalOf(divisor);
    if (d.Mantissa == 0)
        throw EMoneyOverflow(QStringLiteral("Dzielenie kwoty przez zero."));
    // raw / (m * 10^e) = raw * 10^-e / m
    if (d.Exponent <= 0) {
        if (-d.Exponent > 18)
            Overflow();
        // 10 / 2.5 becomes 100000 * 10 / 25 = 40000, or 4. With at most 18 decimals the product
        // stays below 10^37, inside 128 bits.
        return FromRaw(Narrow(DivRound(i128(FRaw) * Pow10(-d.Exponent), d.Mantissa, TRoundingMode::HalfEven)));
    }
    // A divisor beyond the 128-bit range is more than twice any amount: the
    // quotient rounds to zero.
    i128 whole;
    // The exponent is tested first, so Pow10 runs only for powers that fit.
    if (d.Exponent > 36 || __builtin_mul_overflow(d.Mantissa, Pow10(d.Exponent), &whole))
        return Money();
    return FromRaw(Narrow(DivRound(i128(FRaw), whole, TRoundingMode::HalfEven)));
}

Money RoundTo(Money value, int places, TRoundingMode mode)
{
    if (places >= Money::Places)
        return value;
    if (places < 0)
        places = 0;
    // The step in raw units: two places give 100, so 1.235 is 123.5 steps, and HalfEven takes it
    // to 124 steps, raw 12400.
    const i128 unit = Pow10(Money::Places - places);
    // A value already on the step needs no rounding (and no 128-bit division).
    if (value.Raw() % std::int64_t(unit) == 0)
        return value;
    return Money::FromRaw(Narrow(DivRound(value.Raw(), unit, mode) * unit));
}

} // namespace vendaro
