/*
 * Turns a recurring invoice template into dated occurrences and into the texts printed for each of
 * them. A template is either filled in by hand and checked with Validate, or derived from an
 * issued invoice by FromSourceInvoice, which replaces month and quarter names in the texts with a
 * placeholder. The schedule then computes each issue date from the first date and an index,
 * derives the billing period from that date, and ApplyTokens puts the period back into the text.
 * Nothing is stored here and no state is kept between calls, so the same template and index give
 * the same occurrence.
 */
#include "sales/recurring/RecurringInvoice.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "sales/invoices/Invoice.h"

#include <QRegularExpression>
#include <algorithm>

namespace vendaro {

namespace {

// Indexed by month minus one and held as UTF-8, which is why MonthName decodes with fromUtf8.
// TokenizePeriods builds its pattern from the same names, so changing a spelling here also changes
// what is recognised in invoice texts.
const char* const kMonthNames[12] = {"styczeń", "luty",     "marzec",   "kwiecień", "maj",         "czerwiec",
                                     "lipiec",  "sierpień", "wrzesień", "październik", "listopad", "grudzień"};

// Floor division: negative month offsets go back across years.
int FloorDiv(int a, int b)
{
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Shortens the day to the length of the month, so day 31 gives 28 February 2025 and 30 April. Only
// the upper end is limited; callers must pass a day of at least 1.
QDate DayInMonth(const QDate& monthStart, int day)
{
    return QDate(monthStart.year(), monthStart.month(), std::min(day, monthStart.daysInMonth()));
}

} // namespace

int AddLineName(TRecurringLineNames& names, const TRecurringLineName& name)
{
    names.append(name);
    return int(names.size()) - 1;
}

// The first entry with the line number wins, as AddLineName does not check for duplicates. On a
// miss the output is cleared, so no name from an earlier call is left in it.
bool FindLineName(const TRecurringLineNames& names, int lineNo, QString& name)
{
    for (const TRecurringLineName& n : names)
        if (n.LineNo == lineNo) {
            name = n.Name;
            return true;
        }
    name.clear();
    return false;
}

int AddOccurrence(TRecurringOccurrences& occurrences, const TRecurringOccurrence& occurrence)
{
    occurrences.append(occurrence);
    return int(occurrences.size()) - 1;
}

// ---- the template -----------------------------------------------------------------------

int TRecurringTemplate::IntervalMonths() const
{
    switch (Cycle) {
    case rcMonth: return 1;
    case rcQuarter: return 3;
    case rcYear: return 12;
    // Months counts only for this cycle. The clamp also covers a template that has not passed
    // Validate: an interval of 0 would put every occurrence after the first in the same month.
    case rcMonths: return std::clamp(Months, 1, 60);
    }
    return 1;
}

// An open-ended template is stored with the NoEndDate marker, so a valid LastDate alone does not
// mean that the schedule ends.
bool TRecurringTemplate::HasEnd() const
{
    return LastDate.isValid() && LastDate < TRecurringSchedule::NoEndDate();
}

// Returns the message for the first broken rule, or an empty string when the template is valid.
// The order matters for the dates: both are checked for validity before they are compared. The
// name is measured after trimming, the line names as they stand.
QString TRecurringTemplate::Validate() const
{
    const QString name = Name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Podaj nazwę szablonu faktury cyklicznej.");
    if (name.size() > 100)
        return QStringLiteral("Nazwa szablonu może mieć najwyżej 100 znaków.");
    if (SourceInvoiceId <= 0)
        return QStringLiteral("Wybierz fakturę wzorcową (wystawioną fakturę, którą program będzie kopiował).");
    if (Cycle == rcMonths && (Months < 1 || Months > 60))
        return QStringLiteral("Podaj, co ile miesięcy wystawiać fakturę (1 - 60).");
    if (IssueDay < 1 || IssueDay > 31)
        return QStringLiteral("Podaj dzień wystawienia (1 - 31; 31 - ostatni dzień miesiąca).");
    if (PaymentDays < 0 || PaymentDays > 365)
        return QStringLiteral("Termin płatności podaje się w dniach od wystawienia (0 - 365).");
    if (!FirstDate.isValid())
        return QStringLiteral("Podaj datę pierwszego wystawienia.");
    if (!LastDate.isValid())
        return QStringLiteral("Podaj datę ostatniego wystawienia albo zaznacz „bez końca”.");
    if (LastDate < FirstDate)
        return QStringLiteral("Data ostatniego wystawienia jest wcześniejsza niż pierwszego.");
    if (LastDate > TRecurringSchedule::NoEndDate())
        return QStringLiteral("Data ostatniego wystawienia - najpóźniej 2099-12-31 (bez końca).");
    for (const TRecurringLineName& n : LineNames)
        if (n.Name.size() > 512)
            return Format(QStringLiteral("Nazwa pozycji %d może mieć najwyżej 512 znaków."), n.LineNo);
    return {};
}

QString TRecurringTemplate::Describe() const
{
    // CycleText has only a general "N" for this cycle, so the real interval is written here: every
    // 2 months on day 31 in the current period gives "co 2 mies., 31. dnia, bieżący okres (z
    // góry)".
    const QString cycle = Cycle == rcMonths ? Format(QStringLiteral("co %d mies."), IntervalMonths())
                                            : TRecurringSchedule::CycleText(Cycle);
    return cycle + Format(QStringLiteral(", %d. dnia, %s"), IssueDay, TRecurringSchedule::PeriodModeText(PeriodMode));
}

// Proposes a template from an issued invoice: monthly, without an end, with the remaining settings
// guessed from the invoice's dates and texts. The invoice must already have its Id, since Validate
// rejects a template without a source.
TRecurringTemplate TRecurringTemplate::FromSourceInvoice(const TInvoice& invoice)
{
    using S = TRecurringSchedule;
    TRecurringTemplate t;
    const QDate d = invoice.IssueDate;
    t.CompanyId = invoice.CompanyId;
    t.SourceInvoiceId = invoice.Id;

    const QString buyer = invoice.HasParty(ipkBuyer) ? invoice.PartyOf(ipkBuyer).Name.trimmed() : QString();
    QString candidate = buyer;
    for (const TInvoiceLine& line : invoice.Lines) {
        if (line.Before || line.Name.trimmed().isEmpty())
            continue;
        // Takes the period out of the first named line so that the template's name does not carry
        // one month. For a buyer "Alfa" and the line "Abonament - styczeń 2025" the text becomes
        // "Abonament - {okres}", then "Abonament - ", and after stripping the edges "Abonament",
        // which gives "Alfa - Abonament".
        QString cleaned = S::TokenizePeriods(line.Name).trimmed();
        cleaned.remove(QStringLiteral("{okres}"), Qt::CaseInsensitive);
        const auto strip = [](QChar c) {
            return c == u' ' || c == u'-' || c == u',' || c == QChar(0x2013);
        };
        qsizetype start = 0, end = cleaned.size();
        while (start < end && strip(cleaned[start]))
            ++start;
        while (end > start && strip(cleaned[end - 1]))
            --end;
        cleaned = cleaned.mid(start, end - start);
        candidate = buyer.isEmpty() ? cleaned : buyer + QStringLiteral(" - ") + cleaned;
        break;
    }
    // Falls back to the invoice number when there is neither a buyer nor a usable line. The cut at
    // 100 characters matches the limit in Validate.
    t.Name = (candidate.isEmpty() ? QStringLiteral("Faktura ") + invoice.Number : candidate).left(100);

    t.Cycle = rcMonth;
    t.Months = 1;
    t.IssueDay = d.isValid() ? d.day() : 1;

    t.PeriodMode = rpmCurrent;
    t.SaleDate = rsdIssueDate;
    // Reads the billing habit from the sale date. Issued on 2025-02-05 with a sale on 2025-01-31,
    // the invoice bills the previous period; with a sale on 2025-02-28 it bills the current one.
    // The month-end test comes before any thought of the issue date, so an invoice issued and sold
    // on the last day of a month also counts as period end.
    if (d.isValid() && invoice.SaleDate.isValid()) {
        if (invoice.SaleDate == S::MonthEnd(d)) {
            t.SaleDate = rsdPeriodEnd;
        } else if (invoice.SaleDate == S::MonthEnd(S::MonthStart(d, -1))) {
            t.SaleDate = rsdPeriodEnd;
            t.PeriodMode = rpmPrevious;
        }
    }

    t.PaymentDays = 14;
    if (d.isValid())
        for (const TInvoicePaymentTerm& term : invoice.PaymentTerms)
            if (term.DueDate.isValid()) {
                // Only the first term with a valid date is used. A due date before the issue date
                // becomes 0 days, and the upper limit is the one Validate accepts.
                t.PaymentDays = int(std::clamp<qint64>(d.daysTo(term.DueDate), 0, 365));
                break;
            }

    // Starts in the month after the source invoice, which has already been issued for its own
    // month. A source from 2025-01-31 gives 2025-02-28, while IssueDay stays 31, so the next date
    // is 2025-03-31.
    t.FirstDate = d.isValid() ? DayInMonth(S::MonthStart(d, 1), t.IssueDay) : Clock::Today();
    t.LastDate = S::NoEndDate();
    t.Active = true;

    for (const TInvoiceLine& line : invoice.Lines)
        if (!line.Before)
            AddLineName(t.LineNames, {line.LineNo, S::TokenizePeriods(line.Name)});
    return t;
}

// ---- codes and texts --------------------------------------------------------------------

TRecurringCycle TRecurringSchedule::CycleFromCode(int code)
{
    if (code < 1 || code > 4)
        throw ERecurringInvoiceError(Format(QStringLiteral("Nieznany cykl faktury cyklicznej: %d."), code));
    return TRecurringCycle(code - 1);
}

TRecurringPeriodMode TRecurringSchedule::PeriodModeFromCode(int code)
{
    if (code < 1 || code > 2)
        throw ERecurringInvoiceError(Format(QStringLiteral("Nieznany okres faktury cyklicznej: %d."), code));
    return TRecurringPeriodMode(code - 1);
}

TRecurringSaleDate TRecurringSchedule::SaleDateFromCode(int code)
{
    if (code < 1 || code > 2)
        throw ERecurringInvoiceError(
            Format(QStringLiteral("Nieznany rodzaj daty sprzedaży faktury cyklicznej: %d."), code));
    return TRecurringSaleDate(code - 1);
}

QString TRecurringSchedule::CycleText(TRecurringCycle cycle)
{
    switch (cycle) {
    case rcQuarter: return QStringLiteral("co kwartał");
    case rcYear: return QStringLiteral("co rok");
    case rcMonths: return QStringLiteral("co N miesięcy");
    default: return QStringLiteral("co miesiąc");
    }
}

QString TRecurringSchedule::PeriodModeText(TRecurringPeriodMode mode)
{
    return mode == rpmPrevious ? QStringLiteral("poprzedni okres (z dołu)") : QStringLiteral("bieżący okres (z góry)");
}

QString TRecurringSchedule::SaleDateText(TRecurringSaleDate saleDate)
{
    return saleDate == rsdIssueDate ? QStringLiteral("data wystawienia") : QStringLiteral("ostatni dzień okresu");
}

QString TRecurringSchedule::MonthName(int month)
{
    return month >= 1 && month <= 12 ? QString::fromUtf8(kMonthNames[month - 1]) : QString();
}

// Takes a month, not a quarter number: month 5 gives (5 - 1) / 3 = 1, which is "II". A month
// outside 1 - 12 gives an empty text, as in MonthName.
QString TRecurringSchedule::QuarterName(int month)
{
    static const char* const quarters[4] = {"I", "II", "III", "IV"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(quarters[(month - 1) / 3]) : QString();
}

// ---- the schedule -----------------------------------------------------------------------

QDate TRecurringSchedule::MonthStart(const QDate& date, int months)
{
    const int k = date.month() + months - 1;
    const int years = FloorDiv(k, 12);
    return QDate(date.year() + years, k - 12 * years + 1, 1);
}

QDate TRecurringSchedule::MonthEnd(const QDate& date)
{
    return QDate(date.year(), date.month(), date.daysInMonth());
}

// Index 0 is FirstDate exactly as given, even when it differs from IssueDay. Later dates are
// counted from the month of FirstDate and not from the previous date, so a short month does not
// shift the rest: quarterly from 2025-01-31 on day 31 gives 2025-04-30 and then 2025-07-31.
QDate TRecurringSchedule::IssueDateAt(const TRecurringTemplate& t, int index)
{
    if (index < 1 || !t.FirstDate.isValid())
        return t.FirstDate;
    return DayInMonth(MonthStart(t.FirstDate, index * t.IntervalMonths()), std::clamp(t.IssueDay, 1, 31));
}

// Quarters and years follow the calendar, whatever month the schedule starts in, while a period of
// N months begins with the month of issue. For August the quarter starts at 7 / 3 * 3 + 1 = 7,
// July. The previous mode moves the start back by one full period: every 2 months, issued in March
// 2025, covers 2025-01-01 to 2025-02-28.
void TRecurringSchedule::PeriodOf(const TRecurringTemplate& t, const QDate& issueDate, QDate& from, QDate& to)
{
    if (!issueDate.isValid()) {
        from = to = QDate();
        return;
    }
    QDate s;
    int n = 1;
    switch (t.Cycle) {
    case rcQuarter:
        s = QDate(issueDate.year(), (issueDate.month() - 1) / 3 * 3 + 1, 1);
        n = 3;
        break;
    case rcYear:
        s = QDate(issueDate.year(), 1, 1);
        n = 12;
        break;
    case rcMonths:
        s = MonthStart(issueDate, 0);
        n = t.IntervalMonths();
        break;
    default:
        s = MonthStart(issueDate, 0);
        n = 1;
        break;
    }
    if (t.PeriodMode == rpmPrevious)
        s = MonthStart(s, -n);
    from = s;
    to = MonthEnd(MonthStart(s, n - 1));
}

// Indexes start at 0. The template's last date is not checked here; the two list functions below
// do that.
TRecurringOccurrence TRecurringSchedule::OccurrenceAt(const TRecurringTemplate& t, int index)
{
    TRecurringOccurrence o;
    o.TemplateId = t.Id;
    o.Index = index;
    o.IssueDate = IssueDateAt(t, index);
    PeriodOf(t, o.IssueDate, o.PeriodFrom, o.PeriodTo);
    return o;
}

QDate TRecurringSchedule::LastScheduleDate(const TRecurringTemplate& t)
{
    return t.LastDate.isValid() ? t.LastDate : NoEndDate();
}

// Both the given day and the last date are inclusive. Dates rise with the index by at least one
// calendar month, so the loop can stop at the first one past the limit. MaxOccurrences bounds the
// work for a distant day.
TRecurringOccurrences TRecurringSchedule::OccurrencesUntil(const TRecurringTemplate& t, const QDate& day)
{
    TRecurringOccurrences out;
    if (!t.FirstDate.isValid())
        return out;
    const QDate limit = std::min(day, LastScheduleDate(t));
    for (int i = 0; i < MaxOccurrences; ++i) {
        TRecurringOccurrence o = OccurrenceAt(t, i);
        if (o.IssueDate > limit)
            break;
        out.append(std::move(o));
    }
    return out;
}

// Works without reference to a current day. The list may be shorter than asked when the schedule
// ends or the cap is reached, and it is empty for a count of 0 or less.
TRecurringOccurrences TRecurringSchedule::FirstOccurrences(const TRecurringTemplate& t, int count)
{
    TRecurringOccurrences out;
    if (!t.FirstDate.isValid())
        return out;
    const QDate last = LastScheduleDate(t);
    const int n = std::min(count, MaxOccurrences);
    for (int i = 0; i < n; ++i) {
        TRecurringOccurrence o = OccurrenceAt(t, i);
        if (o.IssueDate > last)
            break;
        out.append(std::move(o));
    }
    return out;
}

// ---- texts and tokens -------------------------------------------------------------------

QString TRecurringSchedule::MonthYearText(const QDate& date)
{
    return Format(QStringLiteral("%s %d"), MonthName(date.month()), date.year());
}

QString TRecurringSchedule::PeriodText(const TRecurringTemplate& t, const QDate& from, const QDate& to)
{
    switch (t.Cycle) {
    case rcQuarter: return Format(QStringLiteral("%s kwartał %d"), QuarterName(from.month()), from.year());
    case rcYear: return Format(QStringLiteral("rok %d"), from.year());
    default:
        // The range form is needed only when an interval of N months spans more than one: "styczeń
        // 2025 - luty 2025".
        if (from.year() == to.year() && from.month() == to.month())
            return MonthYearText(from);
        return MonthYearText(from) + QStringLiteral(" - ") + MonthYearText(to);
    }
}

QString TRecurringSchedule::ApplyTokens(const QString& text, const TRecurringTemplate& t,
                                        const TRecurringOccurrence& occurrence)
{
    const QDate from = occurrence.PeriodFrom;
    QString out = text;
    const auto put = [&out](const QString& token, const QString& value) {
        out.replace(token, value, Qt::CaseInsensitive);
    };
    put(QStringLiteral("{okres}"), PeriodText(t, from, occurrence.PeriodTo));
    put(QStringLiteral("{miesiac}"), MonthName(from.month()));
    put(QStringLiteral("{miesiąc}"), MonthName(from.month()));
    put(QStringLiteral("{kwartal}"), QuarterName(from.month()));
    put(QStringLiteral("{kwartał}"), QuarterName(from.month()));
    put(QStringLiteral("{rok}"), QString::number(from.year()));
    put(QStringLiteral("{od}"), from.toString(QStringLiteral("yyyy.MM.dd")));
    put(QStringLiteral("{do}"), occurrence.PeriodTo.toString(QStringLiteral("yyyy.MM.dd")));
    return out;
}

// The reverse of ApplyTokens for period names: "Abonament II kwartał 2025" becomes "Abonament
// {okres}". Only the listed month forms followed by a year from 1900 to 2099 match, so "stycznia
// 2025" stays as it is. Both patterns are built once and reused.
QString TRecurringSchedule::TokenizePeriods(const QString& name)
{
    // Case-insensitive only: \b, \s and \d keep their ASCII meaning, while the
    // Polish capitals of the month names still fold ("PAŹDZIERNIK").
    static const QRegularExpression quarter(QStringLiteral("\\b(I|II|III|IV)\\s+kwarta(ł|l)\\s+(19|20)\\d\\d\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression month = [] {
        QStringList names;
        for (int m = 1; m <= 12; ++m)
            names << MonthName(m);
        return QRegularExpression(QStringLiteral("(") + names.join(u'|') + QStringLiteral(")\\s+(19|20)\\d\\d\\b"),
                                  QRegularExpression::CaseInsensitiveOption);
    }();
    QString out = name;
    out.replace(quarter, QStringLiteral("{okres}"));
    out.replace(month, QStringLiteral("{okres}"));
    return out;
}

} // namespace vendaro
