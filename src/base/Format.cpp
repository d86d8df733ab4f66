/*
 * Expands Delphi-style format strings. FormatV scans the string once, copies plain characters and
 * reads the parts of each specifier; it takes arguments through one running index, lets
 * FormatPiece write the value and then pads the piece to the width. FormatPiece chooses by type
 * letter: Fixed rounds on decimal digits, while Scientific and General print a double. A missing
 * argument, a wrong kind or a cut-off specifier raises EConvertError, so no partial text comes
 * back. IsoDayText stands apart and writes a date digit by digit.
 */
#include "base/Format.h"
#include "base/Money.h"
#include "base/DecimalText.h"
#include "base/Exceptions.h"

#include <cmath>
#include <cstdio>

namespace vendaro {

// Keeps the raw integer, so an amount reaches %f, %n and %m without passing through a double.
TFormatArg::TFormatArg(Money v) : FKind(TKind::Amount), FAmountRaw(v.Raw()) {}

Money TFormatArg::Amount() const { return Money::FromRaw(FAmountRaw); }

const TFormatSettings& PolishFormatSettings()
{
    static const TFormatSettings s{u',', u' ', QStringLiteral("zł"), 2};
    return s;
}

const TFormatSettings& InvariantFormatSettings()
{
    static const TFormatSettings s{u'.', u',', QString(), 2};
    return s;
}

namespace {

[[noreturn]] void Invalid(const QString& format)
{
    throw EConvertError(QStringLiteral("Format \"%1\" jest nieprawidłowy lub niezgodny z argumentem.").arg(format));
}

QString GroupThousands(const QString& digits, QChar separator)
{
    QString out;
    const int n = int(digits.size());
    out.reserve(n + n / 3);
    for (int i = 0; i < n; ++i) {
        // A separator goes where the count of digits still to come is a multiple of three:
        // "1234567" is split before 2 and before 5.
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

TDecimalText DecimalOf(const TFormatArg& arg, const QString& format)
{
    switch (arg.Kind()) {
    case TFormatArg::TKind::Float: {
        // Fixed writes NaN and infinities itself before it asks for digits; this return keeps the
        // parser from ever seeing such a text.
        if (!std::isfinite(arg.Float()))
            return {};
        // The text of a finite double always parses, so the optional can be read unchecked.
        return *ParseDecimalText(ShortestText(arg.Float()));
    }
    case TFormatArg::TKind::Amount:
        // An amount is already a decimal: 12.5 is raw 125000 with exponent -4.
        return {arg.Amount().Raw(), -Money::Places};
    default:
        Invalid(format);
    }
}

QString NonFinite(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

QString Fixed(const TFormatArg& arg, int places, bool group, const TFormatSettings& s, const QString& format)
{
    if (arg.Kind() == TFormatArg::TKind::Float && !std::isfinite(arg.Float()))
        return NonFinite(arg.Float());
    const TFixedDigits d = FixedDigits(DecimalOf(arg, format), std::min(places, 18));
    QString out = group ? GroupThousands(d.IntegerPart, s.ThousandSeparator) : d.IntegerPart;
    // With zero places there is no fraction and no separator either.
    if (!d.Fraction.isEmpty())
        out += s.DecimalSeparator + d.Fraction;
    if (d.Negative)
        out.prepend(u'-');
    return out;
}

double AsDouble(const TFormatArg& arg, const QString& format)
{
    if (arg.Kind() == TFormatArg::TKind::Float)
        return arg.Float();
    if (arg.Kind() == TFormatArg::TKind::Amount)
        return arg.Amount().ToDouble();
    Invalid(format);
}

QString Scientific(const TFormatArg& arg, int precision, const TFormatSettings& s, const QString& format)
{
    const double v = AsDouble(arg, format);
    if (!std::isfinite(v))
        return NonFinite(v);
    char buf[64];
    // Precision counts all significant digits, while the C format counts those after the point,
    // hence one less.
    std::snprintf(buf, sizeof buf, "%.*E", std::max(precision - 1, 0), v);
    QString text = QString::fromLatin1(buf);
    // Delphi writes at least three exponent digits: 1.5E+003.
    const qsizetype e = text.indexOf(u'E');
    QString mantissa = text.left(e);
    // Skips the E and the sign, which C always writes, so just the exponent digits are padded.
    QString exponent = text.mid(e + 2);
    const QChar sign = text[e + 1];
    while (exponent.size() < 3)
        exponent.prepend(u'0');
    mantissa.replace(u'.', s.DecimalSeparator);
    return mantissa + u'E' + sign + exponent;
}

QString General(const TFormatArg& arg, int precision, const TFormatSettings& s, const QString& format)
{
    const double v = AsDouble(arg, format);
    if (!std::isfinite(v))
        return NonFinite(v);
    char buf[64];
    // 17 significant digits are enough to tell any two doubles apart, and they keep the text
    // within the buffer.
    std::snprintf(buf, sizeof buf, "%.*G", std::clamp(precision, 1, 17), v);
    QString text = QString::fromLatin1(buf);
    text.replace(u'.', s.DecimalSeparator);
    return text;
}

// One argument in the form of its type letter; width and justification are the caller's.
QString FormatPiece(QChar type, const TFormatArg& arg, int precision, const TFormatSettings& settings,
                    const QString& format)
{
    QString piece;
    switch (type.unicode()) {
    case u'd':
    case u'u': {
        std::uint64_t magnitude;
        bool negative = false;
        if (arg.Kind() == TFormatArg::TKind::Signed) {
            negative = arg.Signed() < 0;
            // Negating the lowest int64 would overflow, so one is added before the negation and
            // given back in unsigned arithmetic: -5 goes to -4, 4 and 5.
            magnitude = negative ? std::uint64_t(-(arg.Signed() + 1)) + 1 : std::uint64_t(arg.Signed());
        } else if (arg.Kind() == TFormatArg::TKind::Unsigned) {
            magnitude = arg.Unsigned();
        } else {
            Invalid(format);
        }
        piece = QString::number(magnitude);
        // For integers the precision is a minimum digit count. The sign is added afterwards, so -5
        // with "%.3d" gives "-005".
        if (precision > piece.size())
            piece = piece.rightJustified(precision, u'0');
        if (negative)
            piece.prepend(u'-');
        break;
    }
    case u'x': {
        std::uint64_t v;
        // A negative number shows its 64-bit two's complement: -1 gives sixteen F digits, even
        // when it was passed as an int.
        if (arg.Kind() == TFormatArg::TKind::Signed)
            v = std::uint64_t(arg.Signed());
        else if (arg.Kind() == TFormatArg::TKind::Unsigned)
            v = arg.Unsigned();
        else
            Invalid(format);
        piece = QString::number(v, 16).toUpper();
        if (precision > piece.size())
            piece = piece.rightJustified(precision, u'0');
        break;
    }
    case u'p':
        if (arg.Kind() != TFormatArg::TKind::Pointer)
            Invalid(format);
        piece = QString::number(arg.Unsigned(), 16).toUpper().rightJustified(16, u'0');
        break;
    case u's':
        if (arg.Kind() != TFormatArg::TKind::Text)
            Invalid(format);
        // For text the precision is a maximum length; without one the text stays whole.
        piece = precision >= 0 ? arg.Text().left(precision) : arg.Text();
        break;
    case u'f':
        piece = Fixed(arg, precision < 0 ? 2 : precision, false, settings, format);
        break;
    case u'n':
        piece = Fixed(arg, precision < 0 ? 2 : precision, true, settings, format);
        break;
    case u'm': {
        // Without a precision the settings decide the decimals. The currency follows the number
        // after a space, and an empty currency string adds neither.
        piece = Fixed(arg, precision < 0 ? settings.CurrencyDecimals : precision, true, settings, format);
        if (!settings.CurrencyString.isEmpty())
            piece += u' ' + settings.CurrencyString;
        break;
    }
    case u'e':
        piece = Scientific(arg, precision < 0 ? 15 : precision, settings, format);
        break;
    case u'g':
        piece = General(arg, precision < 0 ? 15 : precision, settings, format);
        break;
    default:
        Invalid(format);
    }
    return piece;
}

} // namespace

QString FormatV(const QString& format, std::span<const TFormatArg> args, const TFormatSettings& settings)
{
    QString out;
    out.reserve(format.size() + 16 * qsizetype(args.size()));
    // One index serves values, "*" widths and "*" precisions, so their order in the argument list
    // is the order in the format string.
    size_t argIndex = 0;
    const int n = int(format.size());
    auto nextArg = [&]() -> const TFormatArg& {
        if (argIndex >= args.size())
            Invalid(format);
        return args[argIndex++];
    };
    auto readNumber = [&](int& i, int& value) -> bool {
        if (i < n && format[i] == u'*') {
            // "%*d" therefore takes two arguments, the width first and the value second.
            const TFormatArg& a = nextArg();
            if (a.Kind() != TFormatArg::TKind::Signed)
                Invalid(format);
            value = int(a.Signed());
            ++i;
            return true;
        }
        bool any = false;
        value = 0;
        while (i < n && format[i].isDigit()) {
            value = value * 10 + (format[i].unicode() - u'0');
            ++i;
            any = true;
        }
        return any;
    };

    for (int i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        ++i;
        if (i >= n)
            Invalid(format);
        if (format[i] == u'%') {
            out += u'%';
            continue;
        }
        // [index:] [-] [width] [.precision] type
        {
            // Looks ahead without moving i, because digits are an index only if a colon follows.
            // In "%1:s" they choose the argument; in "%10d" they are read again below as the
            // width.
            int j = i;
            int index = 0;
            while (j < n && format[j].isDigit()) {
                index = index * 10 + (format[j].unicode() - u'0');
                ++j;
            }
            if (j < n && format[j] == u':') {
                // Later specifiers go on from here: "%1:s %s" uses arguments 1 and 2, counted from
                // zero.
                argIndex = size_t(index);
                i = j + 1;
            }
        }
        bool leftJustify = false;
        if (i < n && format[i] == u'-') {
            leftJustify = true;
            ++i;
        }
        int width = 0;
        readNumber(i, width);
        // A negative width can come from "*" only, since the minus sign in the text is already
        // consumed; -8 means left-justified in 8 characters.
        if (width < 0) {
            leftJustify = true;
            width = -width;
        }
        // -1 stands for no precision, which lets each type use its own default; a point without
        // digits means 0.
        int precision = -1;
        if (i < n && format[i] == u'.') {
            ++i;
            if (!readNumber(i, precision))
                precision = 0;
        }
        if (i >= n)
            Invalid(format);
        const QChar type = format[i].toLower();
        // The value is taken after width and precision, which may have used arguments of their
        // own.
        const TFormatArg& arg = nextArg();
        QString piece = FormatPiece(type, arg, precision, settings, format);
        // The width only pads; a longer piece is never cut.
        if (piece.size() < width)
            piece = leftJustify ? piece.leftJustified(width, u' ') : piece.rightJustified(width, u' ');
        out += piece;
    }
    return out;
}

QString IsoDayText(const QDate& day, bool dashes)
{
    if (!day.isValid())
        return QString();
    int year = 0, month = 0, dayOfMonth = 0;
    day.getDate(&year, &month, &dayOfMonth);
    if (year < 1 || year > 9999) // signs and longer years: Qt's own rules
        return day.toString(dashes ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyyMMdd"));
    // The text starts uninitialized, so each of its 8 or 10 positions must be written below.
    QString text(dashes ? 10 : 8, Qt::Uninitialized);
    QChar* d = text.data();
    const auto digit = [](int value) { return QChar(char16_t(u'0' + value)); };
    d[0] = digit(year / 1000);
    d[1] = digit(year / 100 % 10);
    d[2] = digit(year / 10 % 10);
    d[3] = digit(year % 10);
    int at = 4;
    if (dashes)
        d[at++] = QChar(u'-');
    d[at++] = digit(month / 10);
    d[at++] = digit(month % 10);
    if (dashes)
        d[at++] = QChar(u'-');
    d[at++] = digit(dayOfMonth / 10);
    d[at] = digit(dayOfMonth % 10);
    return text;
}

} // namespace vendaro
