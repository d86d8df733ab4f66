#pragma once
#include "base/MoneyFwd.h"

#include <QDate>
#include <QString>
#include <array>
#include <cstdint>
#include <span>

namespace vendaro {

// Separators and currency of one way of writing numbers.
struct TFormatSettings {
    QChar DecimalSeparator;
    QChar ThousandSeparator;
    QString CurrencyString;
    int CurrencyDecimals = 2;
};

// Polish: "1 234,56" with a plain space, "zł".
const TFormatSettings& PolishFormatSettings();
// For files and machine texts: "1,234.56".
const TFormatSettings& InvariantFormatSettings();

// One argument of Format.
class TFormatArg {
public:
    enum class TKind { Signed, Unsigned, Float, Text, Amount, Pointer };

    TFormatArg(int v) : FKind(TKind::Signed), FSigned(v) {}
    TFormatArg(long v) : FKind(TKind::Signed), FSigned(v) {}
    TFormatArg(long long v) : FKind(TKind::Signed), FSigned(v) {}
    TFormatArg(unsigned v) : FKind(TKind::Unsigned), FUnsigned(v) {}
    TFormatArg(unsigned long v) : FKind(TKind::Unsigned), FUnsigned(v) {}
    TFormatArg(unsigned long long v) : FKind(TKind::Unsigned), FUnsigned(v) {}
    TFormatArg(double v) : FKind(TKind::Float), FFloat(v) {}
    TFormatArg(const QString& v) : FKind(TKind::Text), FText(v) {}
    TFormatArg(QStringView v) : FKind(TKind::Text), FText(v.toString()) {}
    TFormatArg(const char* v) : FKind(TKind::Text), FText(QString::fromUtf8(v)) {}
    TFormatArg(const char16_t* v) : FKind(TKind::Text), FText(QString::fromUtf16(v)) {}
    TFormatArg(QChar v) : FKind(TKind::Text), FText(v) {}
    TFormatArg(Money v);
    TFormatArg(const void* v) : FKind(TKind::Pointer), FUnsigned(reinterpret_cast<std::uintptr_t>(v)) {}

    TKind Kind() const { return FKind; }
    std::int64_t Signed() const { return FSigned; }
    std::uint64_t Unsigned() const { return FUnsigned; }
    double Float() const { return FFloat; }
    const QString& Text() const { return FText; }
    Money Amount() const;

private:
    TKind FKind;
    std::int64_t FSigned = 0;
    std::uint64_t FUnsigned = 0;
    double FFloat = 0;
    QString FText;
    std::int64_t FAmountRaw = 0; // an amount in ten-thousandths
};

// Delphi-style formatting: %s %d %u %x %f %e %g %n %m %p with index ("%1:s"),
// left-justify ("-"), width and precision ("%5.2d", "%.2f", "%*d") and "%%".
// Raises EConvertError when an argument is missing or of the wrong kind.
QString FormatV(const QString& format, std::span<const TFormatArg> args, const TFormatSettings& settings);

// Messages shown to the user: Polish separators.
template <typename... TArgs>
QString Format(const QString& format, const TArgs&... args)
{
    const std::array<TFormatArg, sizeof...(TArgs)> list{TFormatArg(args)...};
    return FormatV(format, list, PolishFormatSettings());
}

// Texts written to files and protocols: a dot for decimals.
template <typename... TArgs>
QString FormatInvariant(const QString& format, const TArgs&... args)
{
    const std::array<TFormatArg, sizeof...(TArgs)> list{TFormatArg(args)...};
    return FormatV(format, list, InvariantFormatSettings());
}

// A day as QDate::toString gives it with "yyyy-MM-dd" (or "yyyyMMdd" without
// the dashes), made without a format parser: lists and logs write thousands.
// An invalid day gives an empty text.
QString IsoDayText(const QDate& day, bool dashes = true);

} // namespace vendaro
