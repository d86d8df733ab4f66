/*
 * Turns amounts into grid text by a format of up to three sections: positive, negative and zero.
 * The TGridNumberFormat constructor parses the sections once into patterns of prefix, digits and
 * suffix; Format then picks a pattern by the value's sign, and WriteDigits produces the digits in
 * a stack buffer. AppendTo takes a shorter way for formats that are just digits and writes them
 * straight into the caller's string. GridValueToMoney comes before all this and decides which cell
 * values are amounts.
 */
#include "ui/grid/AppGridFormat.h"

#include "base/Exceptions.h"
#include "base/PolishText.h"

#include <QStringList>
#include <cmath>

namespace vendaro {

namespace {

// The sections of a format, split at ";" outside quotes.
QStringList Sections(const QString& format)
{
    QStringList result;
    QString current;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            // Quote marks stay in the section, because Literal needs them later to tell quoted
            // text from pattern characters.
            current += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            current += c;
        } else if (c == u';') {
            result << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last section is added even when it is empty, so the list has at least one entry.
    result << current;
    return result;
}

using TNumberPattern = TGridNumberFormat::TPattern;

bool IsPatternChar(QChar c) { return c == u'0' || c == u'#' || c == u',' || c == u'.'; }

// Literal text from position i up to the next pattern character (with
// quoted text taken as it is, without its quotes); i ends there.
QString Literal(const QString& section, int& i, bool stopAtPattern)
{
    // A quote without its partner runs to the end of the section, and i then equals the section's
    // size.
    QString text;
    QChar quote;
    for (; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                text += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (stopAtPattern && IsPatternChar(c)) {
            break;
        } else {
            text += c;
        }
    }
    return text;
}

// For #,##0.00 followed by " zł" this gives Thousands, two Decimals and the suffix " zł". The
// count of 0 and # before the point is not kept, so whole parts are not padded with zeros.
TNumberPattern ParsePattern(const QString& section)
{
    TNumberPattern p;
    int i = 0;
    p.Prefix = Literal(section, i, true);
    bool afterPoint = false;
    for (; i < section.size() && IsPatternChar(section.at(i)); ++i) {
        p.HasDigits = true;
        const QChar c = section.at(i);
        if (c == u',')
            p.Thousands = true;
        else if (c == u'.')
            afterPoint = true;
        else if (afterPoint && c == u'0')
            ++p.Decimals;
        else if (afterPoint && c == u'#')
            ++p.Optional;
    }
    // From here on pattern characters are plain text: the format "0 0" has the suffix " 0".
    p.Suffix = Literal(section, i, false);
    return p;
}

// The amount as the pattern's digits: rounded to its decimals (halves away
// from zero), a decimal comma, a space between thousands when asked, the
// optional decimals without their trailing zeros; a minus only for a value
// that does not round to zero. Written from the end of a buffer.
struct TDigits {
    // Large enough for any 64-bit amount: 19 digits, 6 spaces between thousands, a comma and a
    // minus make 27 characters.
    char16_t Buffer[48];
    int Start = 48;
    int End = 48;
    QStringView View() const { return QStringView(Buffer + Start, End - Start); }
};

void WriteDigits(TDigits& out, Money value, const TNumberPattern& p)
{
    static constexpr qint64 Powers[] = {1, 10, 100, 1000, 10000};
    // A format that asks for more decimals than Money keeps is cut to Money::Places, which also
    // keeps the index into Powers from going negative.
    const int places = std::min(p.Decimals + p.Optional, Money::Places);
    const qint64 raw = value.Raw();
    // Negating the lowest qint64 directly would overflow; adding 1 before the negation and again
    // afterwards avoids it.
    quint64 magnitude = raw < 0 ? quint64(-(raw + 1)) + 1 : quint64(raw);
    const quint64 unit = quint64(Powers[Money::Places - places]);
    // Rounds halves up on the magnitude, so away from zero. With Money::Places at 4 and two places
    // shown, unit is 100 and raw 12350 gives 123 with remainder 50, which becomes 124 and prints
    // as 1,24.
    magnitude = magnitude / unit + (magnitude % unit * 2 >= unit ? 1 : 0);
    const quint64 scale = quint64(Powers[places]);
    quint64 fraction = magnitude % scale;
    quint64 whole = magnitude / scale;
    int at = 48;
    // Optional decimals that are zeros at the end are left out.
    int shown = places;
    // With the pattern 0.0# the value 1,50 has the fraction 50; its last zero goes and "1,5"
    // remains. The required decimals are not touched.
    while (shown > p.Decimals && fraction % 10 == 0) {
        fraction /= 10;
        --shown;
    }
    for (int i = 0; i < shown; ++i) {
        out.Buffer[--at] = char16_t(u'0' + fraction % 10);
        fraction /= 10;
    }
    // No comma when the optional decimals have all gone.
    if (shown > 0)
        out.Buffer[--at] = u',';
    int written = 0;
    // Runs at least once, so a value below 1 still gets its 0 before the comma.
    do {
        // Digits are counted from the right, so a space is written before the fourth, the seventh
        // and so on: 1234567 becomes "1 234 567".
        if (p.Thousands && written > 0 && written % 3 == 0)
            out.Buffer[--at] = u' ';
        out.Buffer[--at] = char16_t(u'0' + whole % 10);
        whole /= 10;
        ++written;
    } while (whole > 0);
    // Tested after rounding: -0,001 at two places prints as "0,00".
    if (raw < 0 && magnitude > 0)
        out.Buffer[--at] = u'-';
    out.Start = at;
}

QString Render(Money value, const TNumberPattern& p)
{
    TDigits digits;
    WriteDigits(digits, value, p);
    return digits.View().toString();
}

} // namespace

QString FormatGridNumber(Money value, const QString& format) { return TGridNumberFormat(format).Format(value); }

TGridNumberFormat::TGridNumberFormat(const QString& format)
{
    // An empty format means two decimals with spaces between thousands.
    const QStringList sections = Sections(format.isEmpty() ? QStringLiteral(",0.00") : format);
    FPositive = ParsePattern(sections.value(0));
    // An empty section counts as absent: with "0.00;;" negative values and zero both use the first
    // pattern.
    FHasNegative = sections.size() > 1 && !sections.at(1).isEmpty();
    if (FHasNegative)
        FNegative = ParsePattern(sections.at(1));
    FHasZero = sections.size() > 2 && !sections.at(2).isEmpty();
    if (FHasZero)
        FZero = ParsePattern(sections.at(2));
    // True when one pattern serves all values and nothing surrounds the digits; AppendTo can then
    // skip Format.
    FPlain = !FHasNegative && !FHasZero && FPositive.HasDigits && FPositive.Prefix.isEmpty() &&
             FPositive.Suffix.isEmpty();
}

// The direct way needs no temporary QString, which matters when many cells are written.
void TGridNumberFormat::AppendTo(std::u16string& out, Money value) const
{
    if (!FPlain) {
        const QString text = Format(value);
        out.append(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
        return;
    }
    // A plain number: its digits are the whole text (no "-0" can come out).
    TDigits digits;
    WriteDigits(digits, value, FPositive);
    out.append(digits.Buffer + digits.Start, size_t(digits.End - digits.Start));
}

QString TGridNumberFormat::Format(Money value) const
{
    const Money zero;
    const TNumberPattern* pattern = &FPositive;
    bool negativeSection = false;
    // The choice looks at the exact value, before rounding: a tiny negative amount uses the
    // negative section even if its digits come out as zeros.
    if (value < zero && FHasNegative) {
        pattern = &FNegative;
        negativeSection = true;
    } else if (value == zero && FHasZero) {
        pattern = &FZero;
    }
    // A section of plain text replaces the number: with 0.00;;"-" a zero is shown as "-".
    if (!pattern->HasDigits)
        return pattern->Prefix + pattern->Suffix;
    // The negative section brings its own marks, so the sign is dropped: 0.00;(0.00) shows -5 as
    // "(5,00)".
    const Money shown = negativeSection ? value.Abs() : value;
    QString number = Render(shown, *pattern);
    if (number == QStringLiteral("-0"))
        number = QStringLiteral("0");
    // With the first pattern the minus goes in front of the prefix: "x "0.00 shows -5 as "-x
    // 5,00", not "x -5,00".
    if (number.startsWith(u'-')) {
        const bool allZero = std::all_of(number.begin() + 1, number.end(), [](QChar c) {
            return c == u'0' || c == u',' || c == u' ';
        });
        if (allZero)
            number.remove(0, 1);
        else
            return u'-' + pattern->Prefix + number.mid(1) + pattern->Suffix;
    }
    if (pattern->Prefix.isEmpty() && pattern->Suffix.isEmpty())
        return number;
    return pattern->Prefix + number + pattern->Suffix;
}

// On false the result is left unchanged, so callers must check the return value before using it.
bool GridValueToMoney(const QVariant& value, Money& result)
{
    if (!value.isValid() || value.isNull())
        return false;
    const int type = value.userType();
    // The type id of Money is known at run time and cannot be a case label, so it is compared
    // before the switch.
    if (type == qMetaTypeId<Money>()) {
        result = value.value<Money>();
        return true;
    }
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        result = Money::FromInt(value.toLongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        // NaN, infinity and values beyond the amount range are no amount:
        // the cell stays empty instead of failing on every repaint.
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return false;
        try {
            result = Money::FromDouble(number);
        } catch (const EMoneyOverflow&) {
            return false;
        }
        return true;
    }
    // Texts, dates and booleans are not amounts here; a text that looks like a number is not
    // parsed.
    default:
        return false;
    }
}

} // namespace vendaro
