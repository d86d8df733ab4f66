#pragma once
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>

namespace vendaro {

// How a value is brought to fewer decimal places.
enum class TRoundingMode {
    HalfAwayFromZero, // 2.345 -> 2.35, -2.345 -> -2.35 (the usual commercial rule)
    HalfEven,         // 2.345 -> 2.34, 2.355 -> 2.36 (bankers')
    TowardZero,       // truncation
    AwayFromZero,
    Floor,
    Ceiling,
};

// An amount as a 64-bit count of ten-thousandths: the program's currency type.
// Never a floating-point number inside; every rounding is explicit.
class Money {
public:
    static constexpr std::int64_t Scale = 10000;
    static constexpr int Places = 4;

    constexpr Money() = default;
    static constexpr Money FromRaw(std::int64_t raw) { Money m; m.FRaw = raw; return m; }
    static Money FromInt(std::int64_t whole);
    // A floating-point value enters through its shortest decimal text, so 2.345
    // stays 2.345; digits past the fourth place round half to even.
    static Money FromDouble(double value);
    // Exact parse of "1234.5678", "-0,01", "12", "1.5E-3"; more than four places
    // round half to even. Raises EConvertError on anything else.
    static Money Parse(QStringView text);
    static std::optional<Money> TryParse(QStringView text);
    static Money Max() { return FromRaw(INT64_MAX); }
    static Money Min() { return FromRaw(INT64_MIN + 1); }

    constexpr std::int64_t Raw() const { return FRaw; }
    double ToDouble() const { return double(FRaw) / double(Scale); }
    // Shortest exact text with a dot: "1234.5678", "12.5", "-0.01", "0".
    QString ToString() const;
    // Text with exactly `places` (0..4) decimals, rounded half away from zero.
    QString ToFixed(int places, QChar decimalSeparator = u'.') const;

    constexpr bool IsZero() const { return FRaw == 0; }
    constexpr int Sign() const { return FRaw > 0 ? 1 : (FRaw < 0 ? -1 : 0); }
    Money Abs() const;

    Money operator-() const;
    Money operator+(Money other) const;
    Money operator-(Money other) const;
    Money& operator+=(Money other) { return *this = *this + other; }
    Money& operator-=(Money other) { return *this = *this - other; }

    // Products and quotients keep four places, halves to even.
    Money operator*(std::int64_t factor) const;
    Money operator*(int factor) const { return *this * std::int64_t(factor); }
    Money operator*(Money factor) const;
    Money operator*(double factor) const;
    Money operator/(std::int64_t divisor) const;
    Money operator/(int divisor) const { return *this / std::int64_t(divisor); }
    Money operator/(Money divisor) const;
    Money operator/(double divisor) const;

    constexpr auto operator<=>(const Money&) const = default;
    constexpr bool operator==(const Money&) const = default;

private:
    std::int64_t FRaw = 0;
};

inline Money operator*(std::int64_t factor, Money m) { return m * factor; }
inline Money operator*(int factor, Money m) { return m * factor; }
inline Money operator*(double factor, Money m) { return m * factor; }

// Named roundings, to be called where a rule says so.
Money RoundTo(Money value, int places, TRoundingMode mode);
inline Money RoundToGrosz(Money v) { return RoundTo(v, 2, TRoundingMode::HalfAwayFromZero); }
inline Money RoundToGroszHalfEven(Money v) { return RoundTo(v, 2, TRoundingMode::HalfEven); }
inline Money TruncToGrosz(Money v) { return RoundTo(v, 2, TRoundingMode::TowardZero); }
inline Money RoundToZloty(Money v) { return RoundTo(v, 0, TRoundingMode::HalfAwayFromZero); }

} // namespace vendaro

Q_DECLARE_METATYPE(vendaro::Money)
