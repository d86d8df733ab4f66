/*
 * Turns amounts, percentages, dates and counts into Polish text, and does the small text repairs
 * that go with it. The functions keep no state between calls apart from constant tables and one
 * compiled pattern. Amounts and percentages are rounded by Money first and only then edited as
 * text, so grouping and trimming never change a value. Dates that are not valid give an empty text
 * instead of an error.
 */
#include "base/PolishText.h"
#include "base/Money.h"
#include "base/Format.h"

#include <QRegularExpression>

namespace vendaro {

QString FormatAmountPl(Money value, int decimals)
{
    // A number of places that ToFixed does not take goes to the general formatter.
    if (decimals < 0 || decimals > Money::Places)
        return FormatV(QStringLiteral("%.*n"), std::array<TFormatArg, 2>{decimals, value}, PolishFormatSettings());
    // The fixed text with its digits grouped by a space: what "%.*n" writes
    // with the Polish settings, without the general formatter, since lists and
    // hashed notes write an amount per row.
    const QString fixed = value.ToFixed(decimals, u',');
    const qsizetype sign = fixed.startsWith(u'-') ? 1 : 0;
    const qsizetype comma = fixed.indexOf(u',');
    const qsizetype integerEnd = comma < 0 ? fixed.size() : comma;
    const qsizetype digits = integerEnd - sign;
    if (digits <= 3)
        return fixed;
    QString text;
    text.reserve(fixed.size() + digits / 3);
    text.append(QStringView(fixed).left(sign));
    for (qsizetype i = sign; i < integerEnd; ++i) {
        // A space goes in wherever a multiple of three integer digits is still to come: in
        // "1234567,89" that is before i = 1 and i = 4, giving "1 234 567,89". The test on the sign
        // keeps a space from standing before the first digit, as in "-123 456,00".
        if (i > sign && (integerEnd - i) % 3 == 0)
            text.append(u' ');
        text.append(fixed.at(i));
    }
    text.append(QStringView(fixed).mid(integerEnd));
    return text;
}

QString FormatPercentPl(Money value)
{
    QString text = RoundTo(value, 2, TRoundingMode::HalfAwayFromZero).ToFixed(2, u',');
    // The two decimals guarantee a comma, which stops this loop before it reaches the integer
    // digits: "100,00" becomes "100," and then "100", not "1".
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u','))
        text.chop(1);
    // A small negative value can round to zero, and its sign must not remain once the decimals are
    // gone.
    if (text == u"-0")
        text = QStringLiteral("0");
    return text + u'%';
}

QString PolishMonthName(int month)
{
    static const char16_t* const names[] = {u"styczeń", u"luty",     u"marzec",   u"kwiecień", u"maj",         u"czerwiec",
                                            u"lipiec",  u"sierpień", u"wrzesień", u"październik", u"listopad", u"grudzień"};
    if (month < 1 || month > 12)
        return {};
    return QString::fromUtf16(names[month - 1]);
}

QString FormatIntegerPl(qint64 value)
{
    return FormatV(QStringLiteral("%.0n"), std::array<TFormatArg, 1>{Money::FromInt(value)}, PolishFormatSettings());
}

QString EndSentence(const QString& text)
{
    // A blank text comes back as it was, untrimmed and without a full stop; any other text is
    // returned trimmed.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return text;
    const QChar last = trimmed.back();
    if (last == u'.' || last == u'!' || last == u'?' || last == u'\u2026')
        return trimmed;
    return trimmed + u'.';
}

QString FormatDatePl(const QDate& date)
{
    if (!date.isValid())
        return {};
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    // The array below has exactly four places for the year, so other years take the slower
    // formatter.
    if (year < 1 || year > 9999)
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    // Written digit by digit: long lists and hashed notes write a date per row,
    // and the calendar's formatter costs more than the rest of such a row.
    const char16_t text[10] = {char16_t(u'0' + day / 10),    char16_t(u'0' + day % 10),
                               u'.',
                               char16_t(u'0' + month / 10),  char16_t(u'0' + month % 10),
                               u'.',
                               char16_t(u'0' + year / 1000), char16_t(u'0' + year / 100 % 10),
                               char16_t(u'0' + year / 10 % 10), char16_t(u'0' + year % 10)};
    // The array has no terminating zero, so the length must be given.
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

QString FormatDateTimePl(const QDateTime& value, bool withSeconds)
{
    if (!value.isValid())
        return {};
    // In Qt's patterns "MM" is the month and "mm" the minutes; "hh" without an AM/PM mark runs
    // from 00 to 23.
    return value.toString(withSeconds ? QStringLiteral("dd.MM.yyyy hh:mm:ss") : QStringLiteral("dd.MM.yyyy hh:mm"));
}

QString FormatMonthYearPl(const QDate& date)
{
    if (!date.isValid())
        return {};
    return date.toString(QStringLiteral("MM.yyyy"));
}

QDate ParseDatePl(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    // The pattern checks only the shape. "31.02.2024" matches it, and QDate then yields an invalid
    // date, the same answer as for a mismatch.
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

QString RemovePolishDiacritics(const QString& text)
{
    // The two strings are paired by position, so a letter added to one needs its base letter at
    // the same index in the other.
    static const QString from = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    static const QString to = QStringLiteral("acelnoszzACELNOSZZ");
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 0x80)
            continue;
        const qsizetype at = from.indexOf(c);
        if (at >= 0)
            c = to.at(at);
    }
    return out;
}

QString PolishPlural(qint64 count, const QString& one, const QString& few, const QString& many)
{
    const qint64 n = count < 0 ? -(count + 1) + 1 : count;
    // The whole number is compared, not its last digit: 21 takes `many`.
    if (n == 1)
        return one;
    const qint64 lastDigit = n % 10;
    const qint64 lastTwo = n % 100;
    if (lastDigit >= 2 && lastDigit <= 4 && (lastTwo < 12 || lastTwo > 14))
        return few;
    return many;
}

QString CollapseSpaces(const QString& text)
{
    // White space or a control character (tabs, line breaks, NBSP, DEL).
    const auto blank = [](QChar c) {
        const char16_t u = c.unicode();
        return c.isSpace() || u < 0x20 || (u >= 0x7F && u <= 0x9F);
    };
    QString result;
    result.reserve(text.size());
    bool pendingBlank = false;
    for (const QChar c : text) {
        if (blank(c)) {
            // A blank is only remembered here and written when a visible character follows, so
            // leading and trailing runs leave nothing: "\t A\r\n B " becomes "A B".
            pendingBlank = !result.isEmpty();
            continue;
        }
        if (pendingBlank)
            result.append(u' ');
        pendingBlank = false;
        result.append(c);
    }
    return result;
}

QString CapitalizeFirst(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

} // namespace vendaro
