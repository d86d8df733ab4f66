/*
 * Works out late-payment interest by splitting the delay into runs of days at one rate and
 * rounding each run by itself. CalculateLateInterest does this for a fixed principal with the
 * daily rate from InterestRateOn, which adds a margin to what ReferenceRateOn finds. The variant
 * with payments cuts the time at the payment days and calls it for the spans that still have
 * principal left. The rate lists come from the built-in table or the XML reader, and the lookup
 * relies on their ascending order. A missing rate or a start that is too early is reported in the
 * Error text, not by an exception.
 */
#include "finance/interest/LatePaymentInterest.h"

#include "base/AmountRounding.h"
#include "base/Format.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>

namespace vendaro {

namespace {

QString DayText(const QDate& day) { return day.toString(QStringLiteral("dd.MM.yyyy")); }

// The first day of the half-year of the day: commercial interest takes the
// reference rate in force then and keeps it for the whole half-year.
QDate HalfYearStart(const QDate& day) { return QDate(day.year(), day.month() <= 6 ? 1 : 7, 1); }

// principal × rate in fixed point (four places), then days / 36 500 on a
// 365-day year, leap years too, rounded to the grosz.
Money PeriodInterest(Money principal, Money rate, int days)
{
    const double product = (principal * rate).ToDouble();
    // For 1 000.00 at 14.00 percent over 30 days the product is 14 000, and 14 000 × 30 / 36 500 =
    // 11.5068, which gives 11.51.
    return RoundAmountToGrosz(product * days / 36500.0);
}

// The word boundary keeps a search for "id" from matching the end of a longer word. Only values in
// double quotes are found, and a missing attribute looks the same as an empty one.
QString XmlAttributeValue(const QString& attributes, const QString& name)
{
    const QRegularExpression re(QStringLiteral("\\b") + QRegularExpression::escape(name)
                                + QStringLiteral("\\s*=\\s*\"([^\"]*)\""));
    const QRegularExpressionMatch m = re.match(attributes);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

bool ReadRate(QString text, Money& rate)
{
    // Both decimal signs become a comma, so "5.75" and "5,75" read alike, while "1.234,5" ends up
    // with two commas and is refused.
    text.replace(u'.', u',');
    if (text.count(u',') > 1 || text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!(c.isDigit() && c.unicode() <= u'9') && c != u',' && c != u'-' && c != u'+')
            return false;
    const std::optional<Money> value = Money::TryParse(text);
    if (!value)
        return false;
    rate = *value;
    return true;
}

} // namespace

TReferenceRate MakeReferenceRate(int year, int month, int day, Money rate)
{
    return TReferenceRate{QDate(year, month, day), rate};
}

TReferenceRates BuiltInReferenceRates()
{
    struct TRow {
        int Y, M, D;
        const char16_t* Rate;
    };
    // Keep the rows ascending by day with no day repeated, since they are returned in this order
    // without sorting. Rows before 2016 still count: the rate of 2015-03-05 is the one in force on
    // 2016-01-01.
    static const TRow rows[] = {
        {2014, 10, 9, u"2.00"}, {2015, 3, 5, u"1.50"},  {2020, 3, 18, u"1.00"}, {2020, 4, 9, u"0.50"},
        {2020, 5, 29, u"0.10"}, {2021, 10, 7, u"0.50"}, {2021, 11, 4, u"1.25"}, {2021, 12, 9, u"1.75"},
        {2022, 1, 5, u"2.25"},  {2022, 2, 9, u"2.75"},  {2022, 3, 9, u"3.50"},  {2022, 4, 7, u"4.50"},
        {2022, 5, 6, u"5.25"},  {2022, 6, 9, u"6.00"},  {2022, 7, 8, u"6.50"},  {2022, 9, 8, u"6.75"},
        {2023, 9, 7, u"6.00"},  {2023, 10, 5, u"5.75"}, {2025, 5, 8, u"5.25"},  {2025, 7, 3, u"5.00"},
        {2025, 9, 4, u"4.75"},  {2025, 10, 9, u"4.50"}, {2025, 11, 6, u"4.25"}, {2025, 12, 4, u"4.00"},
        {2026, 3, 5, u"3.75"},
    };
    TReferenceRates rates;
    rates.reserve(std::size(rows));
    for (const TRow& r : rows)
        rates.push_back(MakeReferenceRate(r.Y, r.M, r.D, Money::Parse(QStringView(r.Rate))));
    return rates;
}

bool TryParseIsoDate(const QString& text, QDate& day)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch m = re.match(text);
    // The day is null after a text of the wrong shape, so no earlier value of the caller's
    // variable survives. Text such as "2025-02-30" has the right shape but fails the validity
    // check at the end.
    day = QDate();
    if (!m.hasMatch())
        return false;
    day = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return day.isValid();
}

// Scans the opening tags in document order without building an XML tree. A "pozycje" tag sets the
// day for the entries after it, and a "pozycja" tag with the id "ref" gives a rate. Entries
// without a usable day or rate are skipped, so text of another kind gives an empty list and no
// error.
TReferenceRates ParseReferenceRatesXml(const QString& xml)
{
    static const QRegularExpression tag(QStringLiteral("<(pozycje|pozycja)\\b([^>]*)>"),
                                        QRegularExpression::CaseInsensitiveOption);
    TReferenceRates result;
    QDate blockDay;
    for (auto it = tag.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString attributes = m.captured(2);
        if (m.captured(1).compare(u"pozycje", Qt::CaseInsensitive) == 0) {
            if (!TryParseIsoDate(XmlAttributeValue(attributes, QStringLiteral("obowiazuje_od")), blockDay))
                blockDay = QDate();
            continue;
        }
        if (XmlAttributeValue(attributes, QStringLiteral("id")).compare(u"ref", Qt::CaseInsensitive) != 0)
            continue;
        QDate day;
        // The entry's own day goes before the day of its block.
        if (!TryParseIsoDate(XmlAttributeValue(attributes, QStringLiteral("obowiazuje_od")), day))
            day = blockDay;
        Money rate;
        if (!day.isValid() || !ReadRate(XmlAttributeValue(attributes, QStringLiteral("oprocentowanie")), rate)
            || rate < Money())
            continue;
        // Merging one entry at a time keeps the list sorted, and a later entry for the same day
        // replaces the earlier one.
        result = MergeReferenceRates(result, {TReferenceRate{day, rate}});
    }
    return result;
}

TReferenceRates MergeReferenceRates(const TReferenceRates& first, const TReferenceRates& second)
{
    // The map gives both properties of a rate list at once: ascending days and one entry a day,
    // whatever the order of the inputs.
    std::map<QDate, Money> byDay;
    for (const TReferenceRate& r : first)
        byDay[r.EffectiveFrom] = r.Rate;
    for (const TReferenceRate& r : second)
        byDay[r.EffectiveFrom] = r.Rate;
    TReferenceRates merged;
    merged.reserve(byDay.size());
    for (const auto& [day, rate] : byDay)
        merged.push_back(TReferenceRate{day, rate});
    return merged;
}

bool ReferenceRateOn(const TReferenceRates& rates, const QDate& day, Money& rate)
{
    bool found = false;
    rate = Money();
    for (const TReferenceRate& r : rates) {
        // The last entry not after the day is the one in force. On an unsorted list this stop
        // could miss later entries that apply. Before the first entry the rate is zero, so callers
        // must look at the returned flag.
        if (r.EffectiveFrom > day)
            break;
        rate = r.Rate;
        found = true;
    }
    return found;
}

QString InterestKindCaption(TInterestKind kind)
{
    return kind == ikStatutory ? QStringLiteral("odsetki ustawowe za opóźnienie")
                               : QStringLiteral("odsetki za opóźnienie w transakcjach handlowych");
}

QString InterestKindLegalBasis(TInterestKind kind)
{
    return kind == ikStatutory
               ? QStringLiteral("art. 481 § 1 i 2 ustawy z dnia 23 kwietnia 1964 r. - Kodeks cywilny")
               : QStringLiteral("art. 7 ust. 1 i art. 4 pkt 3 ustawy z dnia 8 marca 2013 r. o przeciwdziałaniu "
                                "nadmiernym opóźnieniom w transakcjach handlowych");
}

QDate LateInterestStartDate() { return QDate(2016, 1, 1); }

bool InterestRateOn(TInterestKind kind, const TReferenceRates& rates, const QDate& day, Money& rate)
{
    rate = Money();
    if (!day.isValid() || day < LateInterestStartDate())
        return false;
    Money reference;
    // Statutory interest follows the reference rate from day to day. On 2026-03-05 the built-in
    // rate is 3.75, which gives 9.25.
    if (kind == ikStatutory) {
        if (!ReferenceRateOn(rates, day, reference))
            return false;
        rate = reference + Money::Parse(u"5.5");
        return true;
    }
    const QDate start = HalfYearStart(day);
    if (!ReferenceRateOn(rates, start, reference))
        return false;
    // The margin depends on the half-year's first day, as the reference rate does. For 2026-03-05
    // that is 2026-01-01 with 4.00 in force, so the result is 14.00 although the reference rate
    // has just changed to 3.75.
    rate = reference + Money::FromInt(start >= QDate(2020, 1, 1) ? 10 : 8);
    return true;
}

// Interest runs from the day after the due day up to and including toDate. Statutory interest on 1
// 000.00 due 2025-10-31 up to 2025-11-30 gives 5 days at 10.00 (1.37) and 25 days at 9.75 (6.68),
// together 8.05 with the built-in rates.
TInterestCalculation CalculateLateInterest(const TReferenceRates& rates, TInterestKind kind, Money amount,
                                           const QDate& dueDate, const QDate& toDate)
{
    TInterestCalculation result;
    result.Kind = kind;
    result.Amount = amount;
    result.DueDate = dueDate;
    result.ToDate = toDate;
    // Nothing is owed yet or the input is incomplete: the result has no periods and no error, so
    // callers can't tell these cases apart by the Error text.
    if (!dueDate.isValid() || amount <= Money() || !toDate.isValid() || dueDate >= toDate)
        return result;
    const QDate start = dueDate.addDays(1);
    // A due day of 2015-12-31 is the earliest accepted, because its interest starts on 2016-01-01.
    if (start < LateInterestStartDate()) {
        result.Error = Format("Odsetki za okres przed %s nie są obliczane (inne zasady).",
                              DayText(LateInterestStartDate()));
        return result;
    }
    result.Days = int(dueDate.daysTo(toDate));
    for (QDate from = start; from <= toDate;) {
        Money rate;
        if (!InterestRateOn(kind, rates, from, rate)) {
            result.Error = Format("Brak stopy referencyjnej NBP na dzień %s - pobierz stopy z NBP.", DayText(from));
            result.Periods.clear();
            result.Interest = Money();
            return result;
        }
        QDate to = from;
        // Extends the period while the next day has the same rate, so a new reference rate that
        // leaves the yearly rate unchanged does not split it. Each split matters for the total, as
        // periods are rounded separately.
        for (Money next; to < toDate && InterestRateOn(kind, rates, to.addDays(1), next) && next == rate;)
            to = to.addDays(1);
        TInterestPeriod period;
        period.Amount = amount;
        period.DateFrom = from;
        period.DateTo = to;
        period.Days = int(from.daysTo(to)) + 1;
        period.Rate = rate;
        period.Interest = PeriodInterest(amount, rate, period.Days);
        result.Interest += period.Interest;
        result.Periods.push_back(period);
        from = to.addDays(1);
    }
    return result;
}

namespace {

// Interest on the principal over one span of days, added to the result;
// false (with the result cleared to the error) when the span fails.
bool AddInterestSpan(TInterestCalculation& result, const TReferenceRates& rates, Money principal,
                     const QDate& from, const QDate& to)
{
    // The callee starts on the day after its due day, so the day before the span is passed to have
    // the first day charged.
    const TInterestCalculation span = CalculateLateInterest(rates, result.Kind, principal, from.addDays(-1), to);
    if (!span.Error.isEmpty()) {
        result.Error = span.Error;
        result.Periods.clear();
        result.Interest = Money();
        result.Days = 0;
        return false;
    }
    result.Periods.insert(result.Periods.end(), span.Periods.begin(), span.Periods.end());
    result.Interest += span.Interest;
    return true;
}

} // namespace

// A payment day is still charged on the principal before the payment. For 1 000.00 due 2025-11-30
// with 400.00 paid on 2025-12-10, interest up to 2025-12-31 runs on 1 000.00 for December 1 to 10
// and on 600.00 for December 11 to 31.
TInterestCalculation CalculateLateInterestWithPayments(const TReferenceRates& rates, TInterestKind kind,
                                                       Money amount, const QDate& dueDate, const QDate& toDate,
                                                       const TInterestPayments& payments)
{
    TInterestCalculation result;
    result.Kind = kind;
    result.Amount = amount;
    result.DueDate = dueDate;
    result.ToDate = toDate;
    if (!dueDate.isValid() || !toDate.isValid() || dueDate >= toDate)
        return result;
    Money principal = amount;
    // The first day not charged yet; spans start here, so no day is counted twice.
    QDate next = dueDate.addDays(1);
    QDate lastComputed;
    for (const TInterestPayment& payment : SortedPayments(payments)) {
        if (payment.PaymentDate > toDate)
            break;
        // False for a payment made by the due day and for a further payment on a day already
        // charged. Such a payment only lowers the principal.
        const bool reachesNext = payment.PaymentDate >= next;
        if (reachesNext && principal > Money()) {
            if (!AddInterestSpan(result, rates, principal, next, payment.PaymentDate))
                return result;
            lastComputed = payment.PaymentDate;
        }
        principal -= payment.Amount;
        if (reachesNext)
            next = payment.PaymentDate.addDays(1);
    }
    if (principal > Money() && toDate >= next) {
        if (!AddInterestSpan(result, rates, principal, next, toDate))
            return result;
        lastComputed = toDate;
    }
    // Days end with the last day that bore interest: a debt due 2025-11-30 and paid in full on
    // 2025-12-10 gives 10, however late toDate is.
    result.Days = lastComputed.isValid() ? int(dueDate.daysTo(lastComputed)) : 0;
    return result;
}

TInterestPayments SortedPayments(const TInterestPayments& payments)
{
    TInterestPayments sorted = payments;
    // The stable sort keeps payments of one day in the order they were passed.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TInterestPayment& a, const TInterestPayment& b) {
        return a.PaymentDate < b.PaymentDate;
    });
    return sorted;
}

Money PaidUpTo(const TInterestPayments& payments, const QDate& day)
{
    Money sum;
    for (const TInterestPayment& p : payments)
        if (p.PaymentDate <= day)
            sum += p.Amount;
    return sum;
}

QDate LastPaymentOnOrBefore(const TInterestPayments& payments, const QDate& day)
{
    QDate last;
    for (const TInterestPayment& p : payments)
        if (p.PaymentDate.isValid() && p.PaymentDate <= day && (!last.isValid() || p.PaymentDate > last))
            last = p.PaymentDate;
    return last;
}

int RecoveryCompensationEur(Money amount)
{
    // Both limits belong to the outer steps: 5 000.00 gives 40, 5 000.01 and 49 999.99 give 70,
    // and 50 000.00 gives 100.
    if (amount <= Money::FromInt(5000))
        return 40;
    if (amount >= Money::FromInt(50000))
        return 100;
    return 70;
}

QDate CompensationRateDate(const QDate& dueDate)
{
    if (!dueDate.isValid())
        return {};
    // The added day matters at the end of a month: a due day of 2025-12-31 gives 2026-01-01, while
    // 2025-12-30 gives 2025-12-01.
    const QDate next = dueDate.addDays(1);
    return QDate(next.year(), next.month(), 1);
}

} // namespace vendaro
