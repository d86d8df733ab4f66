/*
 * Works out a × b / (c × unit) exactly in 128 bits and rounds once at the end, on magnitudes, with
 * the sign put back last. The shorter overloads pass HalfAwayFromZero on to the full ones, and the
 * money versions feed raw four-place counts through the same division.
 */
#include "base/MulDiv.h"

#include "base/Exceptions.h"

namespace vendaro {

std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t unit)
{
    return MulDiv(a, b, c, unit, TRoundingMode::HalfAwayFromZero);
}

std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t unit, TRoundingMode mode)
{
    const __int128 divisor = __int128(c) * __int128(unit);
    if (divisor == 0)
        throw EArgumentError(QStringLiteral("Dzielenie przez zero."));
    __int128 product = __int128(a) * __int128(b);
    const bool negative = (product < 0) != (divisor < 0);
    const unsigned __int128 n = product < 0 ? (unsigned __int128)(-product) : (unsigned __int128)product;
    const unsigned __int128 d = divisor < 0 ? (unsigned __int128)(-divisor) : (unsigned __int128)divisor;
    unsigned __int128 q = n / d;
    const unsigned __int128 r = n % d;
    bool up = false;
    switch (mode) {
    // The remainder is compared doubled, so an exact half needs no fraction: 5 / 2 leaves r = 1, d
    // = 2, and 2 >= 2 rounds up to 3.
    case TRoundingMode::HalfAwayFromZero: up = r * 2 >= d; break;
    case TRoundingMode::HalfEven: up = r * 2 > d || (r * 2 == d && (q & 1) != 0); break;
    case TRoundingMode::TowardZero: up = false; break;
    case TRoundingMode::AwayFromZero: up = r != 0; break;
    case TRoundingMode::Floor: up = r != 0 && negative; break;
    case TRoundingMode::Ceiling: up = r != 0 && !negative; break;
    }
    if (up)
        ++q;
    if (q > (unsigned __int128)INT64_MAX)
        throw EMoneyOverflow(QStringLiteral("Przekroczenie zakresu kwoty."));
    return negative ? -std::int64_t(q) : std::int64_t(q);
}

Money MulDivToGrosz(Money amount, Money part, Money whole)
{
    return MulDivToGrosz(amount, part, whole, TRoundingMode::HalfAwayFromZero);
}

Money MulDivToGrosz(Money amount, Money part, Money whole, TRoundingMode mode)
{
    // The quotient in grosze (a hundredth of the four-place unit), back to four places.
    return Money::FromRaw(MulDiv(amount.Raw(), part.Raw(), whole.Raw(), Money::Scale / 100, mode) *
                          (Money::Scale / 100));
}

} // namespace vendaro
