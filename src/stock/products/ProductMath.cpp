/*
 * Rounds and formats amounts held as whole ten-thousandths. Products and quotients are formed in
 * 128-bit integers, so nothing is lost before the rounding step, and each rounded result returns
 * to 64 bits through Narrow, which raises the error when it does not fit.
 */
#include "stock/products/ProductMath.h"

#include <cstdint>

namespace vendaro {

namespace {

using i128 = __int128;

[[noreturn]] void ValueTooLarge() { throw EProductError(QStringLiteral("Wartość pozycji jest zbyt duża.")); }

std::int64_t Narrow(i128 value)
{
    // INT64_MIN is refused too, so whatever passes can also be negated within 64 bits.
    if (value > i128(INT64_MAX) || value < -i128(INT64_MAX))
        ValueTooLarge();
    return std::int64_t(value);
}

} // namespace

Money RoundTo2(Money amount)
{
    const i128 raw = amount.Raw();
    const i128 magnitude = raw < 0 ? -raw : raw;
    // Working on the magnitude sends halves away from zero on both sides: raw 12350 gives 12400
    // and -12350 gives -12400.
    const i128 rounded = (magnitude + 50) / 100 * 100;
    return Money::FromRaw(Narrow(raw < 0 ? -rounded : rounded));
}

Money MultiplyRounded(Money a, Money b, int digits)
{
    // Exact product in units of 1e-8, brought to 1e-4 with ties to even.
    const i128 product = i128(a.Raw()) * i128(b.Raw());
    const i128 scale = Money::Scale;
    i128 quotient = product / scale;
    const i128 remainder = product % scale;
    const i128 twice = (remainder < 0 ? -remainder : remainder) * 2;
    // The quotient was cut toward zero, so the correction moves away from it: raw 3 x 5000 leaves
    // 1 and a tie, giving 2, while 5 x 5000 leaves 2 and a tie, and stays 2.
    if (twice > scale || (twice == scale && (quotient % 2) != 0))
        quotient += product < 0 ? -1 : 1;
    const Money result = Money::FromRaw(Narrow(quotient));
    return digits == 2 ? RoundTo2(result) : result;
}

Money DivideRounded(Money a, Money b, bool halvesToEven)
{
    if (b.IsZero())
        return Money();
    // q = a / b in units of 1e-4, computed exactly.
    i128 numerator = i128(a.Raw()) * i128(Money::Scale);
    i128 denominator = b.Raw();
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const bool negative = numerator < 0;
    const i128 magnitude = negative ? -numerator : numerator;
    i128 quotient = magnitude / denominator;
    const i128 twice = (magnitude % denominator) * 2;
    if (twice > denominator || (twice == denominator && (!halvesToEven || quotient % 2 != 0)))
        ++quotient;
    return Money::FromRaw(Narrow(negative ? -quotient : quotient));
}

QString FormatQuantity(Money quantity)
{
    // Trailing zeros of the four decimals are dropped, as "#,##0.####" does.
    QString text = quantity.Abs().ToFixed(4);
    // The decimal point stops this loop, so 100.0000 becomes 100 and keeps the zeros of its whole
    // part.
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    const int dot = text.indexOf(u'.');
    QString whole = dot < 0 ? text : text.left(dot);
    const QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, u' ');
    QString result = quantity.Sign() < 0 && text != u"0" ? QStringLiteral("-") + whole : whole;
    if (!fraction.isEmpty())
        result += u',' + fraction;
    return result;
}

} // namespace vendaro
