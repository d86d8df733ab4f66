/*
 * Rounds, formats, checks and dates the currency rates that the repository stores. Rounding and
 * formatting share one path: RateUnits turns a double into a whole number of 10^-8 units and
 * UnitsText prints such a number, so the stored text and the text shown to users come from the
 * same rounded value. NormalizeExchangeRate has to run before ValidateExchangeRate, which takes
 * the record as it stands: "eur" fails the check until it has been upper-cased. The calendar
 * functions all rest on IsNbpPublicationDay.
 */
#include "masterdata/rates/ExchangeRate.h"

#include "base/DecimalText.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/WorkingDays.h"
#include "core/db/DbParams.h"

#include <cmath>

namespace vendaro {

namespace {

constexpr int kRatePlaces = 8;
constexpr double kMaxRate = 100000;
// The same widths as the columns numer_tabeli and wprowadzil in SchemaStatements; change a limit
// and its column together.
constexpr int kMaxTableNo = 20;
constexpr int kMaxEnteredBy = 100;

// The value rounded to 8 places as mantissa * 10^-8, halves to even on the
// decimal form of the double (its shortest text), so 0.123456785 rounds down.
__int128 RateUnits(double value)
{
    const auto parsed = ParseDecimalText(ShortestText(value));
    if (!parsed)
        return 0;
    __int128 m = parsed->Mantissa;
    int e = parsed->Exponent;
    // Scales up to the 8th place: 4.3012 as 43012 * 10^-4 becomes 430120000 units, with nothing to
    // round.
    while (e > -kRatePlaces) {
        m *= 10;
        --e;
    }
    if (e == -kRatePlaces)
        return m;
    // Drop all digits but the last one below the 8th place, remembering whether
    // anything non-zero went, then round on the last one.
    bool sticky = false;
    // For 0.1234567851 the last 1 is dropped and sets sticky; the digit left is 5, and as the
    // value lies above the half it rounds up to 12345679 although 12345678 is even.
    while (e < -kRatePlaces - 1) {
        sticky = sticky || (m % 10 != 0);
        m /= 10;
        ++e;
    }
    const bool negative = m < 0;
    __int128 a = negative ? -m : m;
    const int digit = int(a % 10);
    a /= 10;
    if (digit > 5 || (digit == 5 && (sticky || (a % 2) != 0)))
        ++a;
    return negative ? -a : a;
}

// With 430000000 units, 4 places and a comma this gives "4,3000"; with 0 places and a dot, "4.3".
QString UnitsText(__int128 units, int minPlaces, QChar separator)
{
    const bool negative = units < 0;
    __int128 a = negative ? -units : units;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(a % 10)));
        a /= 10;
    } while (a > 0);
    // Pads to at least nine digits, so one is left for the whole part: 5 units become "000000005"
    // and then "0.00000005".
    while (digits.size() <= kRatePlaces)
        digits.prepend(u'0');
    QString whole = digits.left(digits.size() - kRatePlaces);
    QString fraction = digits.right(kRatePlaces);
    while (fraction.size() > minPlaces && fraction.endsWith(u'0'))
        fraction.chop(1);
    QString text = negative ? QStringLiteral("-") : QString();
    text += whole;
    if (!fraction.isEmpty())
        text += separator + fraction;
    return text;
}

QString DayText(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

int ExchangeRateSourceCode(TExchangeRateSource source) { return int(source) + 1; }

TExchangeRateSource ExchangeRateSourceFromCode(int code)
{
    switch (code) {
    case 1:
        return ersNbp;
    case 2:
        return ersManual;
    default:
        throw EExchangeRateError(Format("Nieznane źródło kursu waluty (kod %d).", code));
    }
}

QString ExchangeRateSourceText(TExchangeRateSource source)
{
    return source == ersManual ? QStringLiteral("Ręczny") : QStringLiteral("NBP");
}

QString NormalizeCurrencyCode(const QString& text)
{
    QString s = text;
    s.remove(u' ');
    return TrimControl(s).toUpper();
}

double RoundExchangeRate(double value)
{
    // NaN and the infinities pass through unchanged, so that ValidateExchangeRate can still refuse
    // them.
    if (!std::isfinite(value))
        return value;
    // Both operands are exact doubles (the units stay below 2^53 for any rate
    // the program accepts) and division rounds correctly, so this is the double
    // nearest to the rounded decimal, as parsing its text would give.
    const __int128 units = RateUnits(value);
    // 2^53 units are about 90 million złoty, far above kMaxRate; such a value can still arrive
    // here, as rounding comes before validation.
    if (units > (__int128(1) << 53) || units < -(__int128(1) << 53))
        return UnitsText(units, 0, u'.').toDouble();
    return double(qint64(units)) / 1e8;
}

QString ExchangeRateDecimalText(double value) { return UnitsText(RateUnits(value), 0, u'.'); }

QString FormatExchangeRate(double value) { return UnitsText(RateUnits(value), 4, u','); }

TExchangeRate NormalizeExchangeRate(const TExchangeRate& rate)
{
    TExchangeRate r = rate;
    r.CurrencyCode = NormalizeCurrencyCode(rate.CurrencyCode);
    r.RateDate = rate.RateDate;
    r.Rate = RoundExchangeRate(rate.Rate);
    r.TableNo = TrimControl(rate.TableNo);
    r.EnteredBy = TrimControl(rate.EnteredBy);
    return r;
}

// Only the ASCII letters A to Z pass, so "ŁÓD" fails although upper-casing leaves it as it is.
bool IsCurrencyCodeShape(const QString& text)
{
    if (text.size() != 3)
        return false;
    for (const QChar c : text)
        if (c < u'A' || c > u'Z')
            return false;
    return true;
}

// A NaN rate counts as not assigned, because its comparison with 0 is false.
bool IsRateAssigned(const TExchangeRate& rate)
{
    return !rate.CurrencyCode.isEmpty() && rate.RateDate.isValid() && rate.Rate > 0;
}

QString ExchangeRateText(const TExchangeRate& rate)
{
    // The table number takes precedence over the source: a manual rate that has one is shown with
    // its table, not as entered by hand.
    QString text = Format("%s %s z %s", rate.CurrencyCode, FormatExchangeRate(rate.Rate), DayText(rate.RateDate));
    if (!rate.TableNo.isEmpty())
        text += Format(" (tabela %s)", rate.TableNo);
    else if (rate.Source == ersManual)
        text += QStringLiteral(" (kurs wpisany ręcznie)");
    return text;
}

bool ValidateExchangeRate(const TExchangeRate& rate, QString& message)
{
    // The order of the rules decides which message the user sees. NaN needs its own test, since it
    // is neither <= 0 nor >= kMaxRate and would pass both. On normalised input, 0.000000004 has
    // already become 0 and is refused here.
    message.clear();
    if (rate.CurrencyCode.isEmpty())
        message = QStringLiteral("Podaj kod waluty.");
    else if (!IsCurrencyCodeShape(rate.CurrencyCode))
        message = QStringLiteral("Nieprawidłowy kod waluty \"") + rate.CurrencyCode
                  + QStringLiteral("\" - podaj trzy litery kodu ISO 4217 (np. EUR).");
    else if (rate.CurrencyCode == u"PLN")
        message = QStringLiteral("Kurs złotego (PLN) wynosi zawsze 1 - nie trzeba go wpisywać.");
    else if (!rate.RateDate.isValid() || rate.RateDate < QDate(1995, 1, 1))
        message = QStringLiteral("Podaj prawidłowy dzień kursu.");
    else if (std::isnan(rate.Rate) || rate.Rate <= 0)
        message = QStringLiteral("Kurs waluty musi być większy od zera.");
    else if (rate.Rate >= kMaxRate)
        message = Format("Kurs waluty musi być mniejszy od %s.", FormatIntegerPl(qint64(kMaxRate)));
    else if (rate.TableNo.size() > kMaxTableNo)
        message = Format("Numer tabeli może mieć najwyżej %d znaków.", kMaxTableNo);
    else if (rate.EnteredBy.size() > kMaxEnteredBy)
        message = Format("Nazwa użytkownika może mieć najwyżej %d znaków.", kMaxEnteredBy);
    return message.isEmpty();
}

// The functions below do not apply this limit: NbpPublicationDays also lists earlier working days.
QDate FirstNbpTableDate() { return QDate(2002, 1, 2); }

bool IsNbpHoliday(const QDate& date)
{
    // The bank publishes on working days; 12 November 2018 was a one-off day off
    // (the centenary of independence) without a table.
    return IsPublicHoliday(date) || date == QDate(2018, 11, 12);
}

bool IsNbpPublicationDay(const QDate& date)
{
    return date.isValid() && date.dayOfWeek() <= 5 && !IsNbpHoliday(date);
}

QDate PreviousNbpPublicationDay(const QDate& date)
{
    if (!date.isValid())
        return {};
    // For 13 November 2018 this steps over the one-off day off on the 12th, Sunday and Saturday,
    // and returns Friday the 9th.
    QDate d = date.addDays(-1);
    while (!IsNbpPublicationDay(d))
        d = d.addDays(-1);
    return d;
}

QList<QDate> NbpPublicationDays(const QDate& from, const QDate& to)
{
    QList<QDate> days;
    if (!from.isValid() || !to.isValid())
        return days;
    // A range whose start lies after its end gives an empty list.
    for (QDate d = from; d <= to; d = d.addDays(1))
        if (IsNbpPublicationDay(d))
            days.append(d);
    return days;
}

bool ContainsDate(const QList<QDate>& dates, const QDate& date) { return dates.contains(date); }

} // namespace vendaro
