#pragma once
#include <QString>
#include <QStringView>
#include <optional>

namespace vendaro {

// A decimal number as mantissa * 10^exponent, exact.
struct TDecimalText {
    __int128 Mantissa = 0;
    int Exponent = 0;
};

// The shortest text that reads back as the same double ("2.345", "1e-07").
QString ShortestText(double value);

// Reads "-12", "12.5", "-0,01", "1.5E-3" (dot or comma, optional exponent).
// No thousands separators, no surrounding text. Up to 36 significant digits.
std::optional<TDecimalText> ParseDecimalText(QStringView text);

// Digits of |value| with exactly `places` decimals, rounded half away from zero
// on the decimal value (so 2.345 with two places gives "2.35"); the sign is
// returned apart so that callers can place it. `places` from 0 to 30.
struct TFixedDigits {
    bool Negative = false;
    QString IntegerPart;
    QString Fraction;
};
TFixedDigits FixedDigits(const TDecimalText& value, int places);

} // namespace vendaro
