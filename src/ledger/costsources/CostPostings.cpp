/*
 * Turns payroll, business trip and accrual records into ledger entries, or into a skip. Each
 * builder first rules out revenue records and zero amounts, then has NewPostingEntry open an entry
 * from a source, a source id and a cost day, and puts the money in one amount column.
 * Contributions and PPK share one helper and take a cost day and note that the caller has already
 * settled, while wages get their day from PayrollCostDate. Accruals differ in that one record
 * gives two entries, told apart by the side.
 */
#include "ledger/costsources/CostPostings.h"

#include "base/Format.h"
#include "ledger/costtiming/CostTiming.h"

namespace vendaro {

namespace {

// One limit per kind of field: document numbers, contractor names and descriptions, and notes, in
// that order.
constexpr int kNumberLimit = 100;
constexpr int kTextLimit = 200;
constexpr int kNotesLimit = 500;

QString Iso(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

QString WageMonth(const char* pattern, const TPayrollLedgerEntry& payroll)
{
    // The patterns are plain char literals with Polish letters, so they are read as UTF-8; March
    // 2024 gives "03/2024".
    return Format(QString::fromUtf8(pattern), payroll.Month, payroll.Year);
}

QString PayrollNotes(const TPayrollLedgerEntry& payroll, const QDate& costDay)
{
    const QString paid = payroll.PaymentDate.isValid() ? Iso(payroll.PaymentDate) : QStringLiteral("-");
    // PayrollCostDate leaves the wage month only for a payment after the 10th of the next month,
    // so a different month or year here is enough to pick the late-payment text.
    if (costDay.year() != payroll.Year || costDay.month() != payroll.Month)
        return Format(QStringLiteral("Wypłata %s po 10. dniu następnego miesiąca - koszt w dniu wypłaty (art. 22 ust. 6b "
                                     "ustawy o PIT)."),
                      paid);
    // Without a valid payment date this cannot match, because the cost day is then the month end;
    // the last text is used with "-" as the date.
    if (costDay == payroll.PaymentDate)
        return Format(QStringLiteral("Wypłata %s."), paid);
    return Format(QStringLiteral("Wypłata %s - koszt w miesiącu, za który należne wynagrodzenia (art. 22 ust. 6a ustawy "
                                 "o PIT)."),
                  paid);
}

// The contributions and the PPK share one shape: another amount, payee, text and opening notes.
TLedgerPosting PayrollCostPosting(const TPayrollLedgerEntry& payroll, TLedgerSource source, Money amount,
                                  const QString& contractor, const QString& description, const QString& notes,
                                  const QDate& costDay, const QString& note, const TLedgerPostingContext& context)
{
    // Unlike in PayrollPosting, a cost day before the transition is skipped without a reason here.
    if (context.Kind == lkRevenueRecord || amount.IsZero() || IsBeforeTransition(costDay, context))
        return TLedgerPosting::Skip({});
    TLedgerEntry e = NewPostingEntry(context, source, payroll.Id, costDay);
    e.DocumentNo = ShortenText(payroll.Number, kNumberLimit);
    // Stored without shortening, since both callers pass a short fixed name; a longer or variable
    // one would need ShortenText.
    e.ContractorName = contractor;
    e.Description = ShortenText(description, kTextLimit);
    e.OtherCosts = amount;
    // Trimming removes the joining space when either the opening notes or the rule's note is
    // empty.
    e.Notes = ShortenText((notes + u' ' + note).trimmed(), kNotesLimit);
    return TLedgerPosting::Make(e);
}

// The sign at this side picks the wording, not the side number. For year 2024 a bring-back reads
// "Koszt 2025 dotyczący 2024" where it adds; another kind reads "Koszt przeniesiony z 2024".
QString AccrualLead(const TCostAccrual& a, int side)
{
    const bool negative = a.SignAt(side) < 0;
    if (a.Kind == cakBringBack)
        return negative ? Format(QStringLiteral("Wyksięgowanie kosztu ujętego w %d"), a.Year)
                        : Format(QStringLiteral("Koszt %d dotyczący %d"), a.Year + 1, a.Year);
    return negative ? Format(QStringLiteral("Przeniesienie kosztu na %d"), a.Year + 1)
                    : Format(QStringLiteral("Koszt przeniesiony z %d"), a.Year);
}

QString AccrualNotes(const TCostAccrual& a)
{
    if (a.Kind == cakBringBack)
        return Format(QStringLiteral("Metoda memoriałowa (art. 22 ust. 5a): koszt udokumentowany w %d przed złożeniem "
                                     "zeznania, dotyczy przychodów %d."),
                      a.Year + 1, a.Year);
    // A valid PeriodFrom alone decides both the cited paragraph, 5c instead of 5, and whether the
    // period and its amount are added.
    const bool period = a.PeriodFrom.isValid();
    QString notes = Format(QStringLiteral("Metoda memoriałowa (art. 22 ust. 5%s): koszt dotyczy roku %d."),
                           period ? QStringLiteral("c") : QString(), a.Year + 1);
    if (period)
        notes += Format(QStringLiteral(" Okres %s - %s, koszt okresu %s zł."), Iso(a.PeriodFrom), Iso(a.PeriodTo),
                        FormatLedgerMoney(a.PeriodAmount));
    return notes;
}

} // namespace

TLedgerPosting PayrollPosting(const TPayrollLedgerEntry& payroll, const TLedgerPostingContext& context)
{
    if (context.Kind == lkRevenueRecord || payroll.Gross.IsZero())
        return TLedgerPosting::Skip({});
    // The same day goes to the entry and to PayrollNotes, which compares it with the wage month to
    // explain the cost; the two must not be worked out differently.
    const QDate costDay = PayrollCostDate(payroll);
    if (IsBeforeTransition(costDay, context))
        return TLedgerPosting::Skip(
            Format(QStringLiteral("%s - koszt przed dniem przejścia do programu (w księdze dotychczasowego programu)."),
                   payroll.Caption()));
    TLedgerEntry e = NewPostingEntry(context, lsPayroll, payroll.Id, costDay);
    e.DocumentNo = ShortenText(payroll.Number, kNumberLimit);
    e.ContractorName = ShortenText(Format(QStringLiteral("Pracownicy (%d) - lista płac"), payroll.EmployeeCount), kTextLimit);
    e.Description = ShortenText(WageMonth("Wynagrodzenia za %.2d/%d", payroll), kTextLimit);
    e.Salaries = payroll.Gross;
    e.Notes = ShortenText(PayrollNotes(payroll, costDay), kNotesLimit);
    return TLedgerPosting::Make(e);
}

TLedgerPosting PayrollContributionsPosting(const TPayrollLedgerEntry& payroll, const QDate& costDay,
                                           const QString& note, const TLedgerPostingContext& context)
{
    return PayrollCostPosting(payroll, lsPayrollContributions, payroll.PayerContributions(),
                              QStringLiteral("Zakład Ubezpieczeń Społecznych"),
                              WageMonth("Składki ZUS płatnika od wynagrodzeń za %.2d/%d", payroll),
                              payroll.ContributionsText(), costDay, note, context);
}

TLedgerPosting PayrollPpkPosting(const TPayrollLedgerEntry& payroll, const QDate& costDay, const QString& note,
                                 const TLedgerPostingContext& context)
{
    return PayrollCostPosting(payroll, lsPayrollPpk, payroll.PpkEmployer, QStringLiteral("Instytucja finansowa PPK"),
                              WageMonth("Wpłaty PPK pracodawcy od wynagrodzeń za %.2d/%d", payroll), payroll.PpkText(),
                              costDay, note, context);
}

TLedgerPosting BusinessTripPosting(const TBusinessTripLedgerEntry& trip, const TLedgerPostingContext& context)
{
    // Column15Pln is both the amount tested here and the amount posted below, so a trip whose
    // exempt or tax cost part is zero leaves no entry.
    if (context.Kind == lkRevenueRecord || trip.Column15Pln().IsZero())
        return TLedgerPosting::Skip({});
    if (IsBeforeTransition(trip.CostDate, context))
        return TLedgerPosting::Skip(Format(
            QStringLiteral("Delegacja %s - koszt przed dniem przejścia do programu (w księdze dotychczasowego programu)."),
            trip.Number));
    TLedgerEntry e = NewPostingEntry(context, lsBusinessTrip, trip.Id, trip.CostDate);
    e.DocumentNo = ShortenText(trip.Number, kNumberLimit);
    e.ContractorName = ShortenText(trip.PersonName, kTextLimit);
    e.Description = ShortenText(trip.Caption(), kTextLimit);
    e.OtherCosts = trip.Column15Pln();
    e.Notes = ShortenText(trip.Notes(), kNotesLimit);
    return TLedgerPosting::Make(e);
}

TLedgerPosting CostAccrualPosting(const TCostAccrual& accrual, int side, const TLedgerPostingContext& context)
{
    if (context.Kind == lkRevenueRecord || accrual.Amount.IsZero())
        return TLedgerPosting::Skip({});
    // The two sides need distinct source ids: accrual 7 gives 14 and 15, accrual 8 gives 16 and
    // 17. This holds only for sides 0 and 1, as side 2 of accrual 7 would collide with accrual 8.
    TLedgerEntry e = NewPostingEntry(context, lsCostAccrual, accrual.Id * 2 + side, accrual.DateAt(side));
    const QString number = accrual.DocumentNo.trimmed();
    // An accrual without a document number, or with only spaces in it, gets one from its year,
    // such as "RK/2024".
    e.DocumentNo = ShortenText(number.isEmpty() ? Format(QStringLiteral("RK/%d"), accrual.Year) : number, kNumberLimit);
    e.ContractorName = ShortenText(accrual.Contractor.trimmed(), kTextLimit);
    e.Description = ShortenText(AccrualLead(accrual, side) + QStringLiteral(": ") + accrual.Description.trimmed(),
                                kTextLimit);
    // SignAt makes the amount negative on the side that takes the cost out of a year, matching the
    // text AccrualLead chose.
    const Money amount = accrual.Amount * accrual.SignAt(side);
    switch (accrual.Column) {
    case cacIncidental: e.IncidentalCosts = amount; break;
    case cacSalaries: e.Salaries = amount; break;
    // Any column other than the two above lands in the other costs.
    default: e.OtherCosts = amount; break;
    }
    e.Notes = ShortenText(AccrualNotes(accrual), kNotesLimit);
    return TLedgerPosting::Make(e);
}

} // namespace vendaro
