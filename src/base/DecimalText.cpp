/*
 * Converts between doubles, decimal texts and digit strings without binary rounding errors.
 * ShortestText turns a double into its shortest text, ParseDecimalText turns a text into an
 * integer mantissa and a power of ten, and FixedDigits rounds that pair on its decimal digits.
 * Chained in this order they round a double as it is read, not as it is stored.
 */
#include "base/DecimalText.h"

#include <algorithm>
#include <charconv>

namespace vendaro {

QString ShortestText(double value)
{
    char buf[64];
    // The shortest form of a double takes at most 24 characters, so the buffer is always large
    // enough.
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

std::optional<TDecimalText> ParseDecimalText(QStringView text)
{
    int i = 0;
    const int n = int(text.size());
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    __int128 mantissa = 0;
    int exponent = 0;
    int digits = 0;
    int significant = 0;
    bool seenPoint = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) {
            ++digits;
            // Leading zeros are not counted: "0.001" has one significant digit and ends as
            // mantissa 1, exponent -3.
            if (mantissa != 0 || c != u'0')
                ++significant;
            // 36 digits stay below 10^36, well inside a signed 128-bit integer, so the mantissa
            // cannot overflow.
            if (significant > 36)
                return std::nullopt;
            mantissa = mantissa * 10 + (c.unicode() - u'0');
            if (seenPoint)
                --exponent;
        } else if ((c == u'.' || c == u',') && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == u'-' || text[i] == u'+')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        int e = 0;
        int expDigits = 0;
        for (; i < n && text[i].isDigit() && text[i].unicode() < 128; ++i) {
            e = e * 10 + (text[i].unicode() - u'0');
            // Stops the exponent long before the int could overflow.
            if (e > 10000)
                return std::nullopt;
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
        exponent += expNegative ? -e : e;
    }
    // The whole text must be used up; a second separator or a trailing letter makes it no number.
    if (i != n)
        return std::nullopt;
    return TDecimalText{negative ? -mantissa : mantissa, exponent};
}

TFixedDigits FixedDigits(const TDecimalText& value, int places)
{
    TFixedDigits out;
    out.Negative = value.Mantissa < 0;
    __int128 m = out.Negative ? -value.Mantissa : value.Mantissa;
    // All digits of the mantissa as text.
    QString digits;
    if (m == 0)
        digits = QStringLiteral("0");
    while (m > 0) {
        digits.prepend(QChar(u'0' + int(m % 10)));
        m /= 10;
    }
    int exponent = value.Exponent;
    // Scale so that the digit string has exactly `places` decimals.
    const int fracDigits = -exponent; // decimals present in mantissa
    if (fracDigits < places) {
        // Mantissa 5 with exponent 2 and one place becomes "500" here and "5000" after the next
        // step, read as 500.0.
        if (exponent > 0)
            digits += QString(exponent, u'0');
        digits += QString(places - std::max(fracDigits, 0), u'0');
    } else if (fracDigits > places) {
        const int drop = fracDigits - places;
        // The first dropped digit would be a zero in front of the mantissa, so the value rounds to
        // 0: 0.001 at one place drops two digits of "1".
        if (drop > digits.size()) {
            digits = QStringLiteral("0");
        } else {
            const QChar first = digits[digits.size() - drop];
            digits.chop(drop);
            // When exactly all digits are dropped, the first can still round up: 0.07 at one place
            // keeps "0", sees 7 and becomes 0.1.
            if (digits.isEmpty())
                digits = QStringLiteral("0");
            if (first >= u'5') {
                // Add one to the last kept digit.
                int k = int(digits.size()) - 1;
                while (k >= 0) {
                    if (digits[k] == u'9') {
                        digits[k] = u'0';
                        --k;
                    } else {
                        digits[k] = QChar(digits[k].unicode() + 1);
                        break;
                    }
                }
                // The carry ran through all the nines: 9.99 at one place goes from "99" to "00" to
                // "100", read as 10.0.
                if (k < 0)
                    digits.prepend(u'1');
            }
        }
    }
    // Guarantees at least one integer digit before the split: "5" with two places becomes "005",
    // read as 0.05.
    if (digits.size() <= places)
        digits = QString(places - digits.size() + 1, u'0') + digits;
    out.IntegerPart = digits.left(digits.size() - places);
    out.Fraction = digits.right(places);
    // Strip leading zeros of the integer part but keep one.
    int lead = 0;
    while (lead < out.IntegerPart.size() - 1 && out.IntegerPart[lead] == u'0')
        ++lead;
    out.IntegerPart = out.IntegerPart.mid(lead);
    const bool allZero = out.IntegerPart == u"0"
        && std::all_of(out.Fraction.cbegin(), out.Fraction.cend(), [](QChar c) { return c == u'0'; });
    // A negative value that rounds to zero loses its sign, so callers do not print "-0,00".
    if (allZero)
        out.Negative = false;
    return out;
}

} // namespace vendaro
