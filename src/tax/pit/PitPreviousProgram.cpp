// PIT advances of the periods before the transition day, computed and paid in
// the program the company used before: typed in from the opening data window
// or saved by the data import, and stored as approved advances of their own,
// so that the later periods subtract them and the year's settlement counts them.
#include "tax/pit/PitAdvanceRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/Owner.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "tax/pit/PitAdvanceCompute.h"

namespace vendaro {

namespace {

// The opening words must keep matching the first prefix in IsPreviousProgram, otherwise advances
// typed in the window would no longer be recognised.
const QString kWindowNote = QStringLiteral("Zaliczka z poprzedniego programu wpisana w danych początkowych - kwota "
                                           "należna za okres i zapłata według dotychczasowego programu.");

} // namespace

// The origin is read from the start of `Details`, as no separate field is consulted. Rewording
// that text, or its letter case, changes the answer, and an advance that is not approved never
// qualifies.
bool TPitAdvanceRepository::IsPreviousProgram(const TPitAdvance& advance)
{
    return advance.State == pasApproved &&
           (advance.Details.startsWith(QStringLiteral("Zaliczka z poprzedniego programu"), Qt::CaseSensitive) ||
            advance.Details.startsWith(QStringLiteral("Zaliczka z programu "), Qt::CaseSensitive));
}

// Gives the stored advance of each period that ended before the transition day, or an unsaved
// blank with its deadline where none is stored. The list is empty without a transition day, for a
// January transition and under the tax card. SavePrevious accepts only periods from this list.
TPitAdvanceArray TPitAdvanceRepository::PeriodsBeforeTransition(int ownerId)
{
    TPitAdvanceArray periods;
    const TOwner owner = RequireOwner(ownerId);
    TOpeningBalance balance;
    if (!TOpeningBalanceRepository(FConnection).Find(owner.CompanyId, balance) || !balance.HasTransition())
        return periods;
    const QDate transition = balance.TransitionDate;
    if (transition.month() == 1)
        return periods;
    const int year = transition.year();
    const TPitSettings settings = RequirePitSettings(owner, year);
    if (settings.TaxForm == tfTaxCard)
        return periods;
    const TPitAdvanceArray stored = GetAdvances(owner.Id, year);
    for (int month : PeriodMonths(settings.AdvancePeriod)) {
        // The last day of the period's closing month must fall before the transition. With 15
        // April, March (ending on the 31st) is included and April (ending on the 30th) stops the
        // loop.
        if (QDate(year, month, 1).addMonths(1).addDays(-1) >= transition)
            break;
        const int index = IndexOfAdvancePeriod(stored, month);
        if (index >= 0) {
            periods << stored[index];
            continue;
        }
        TPitAdvance period;
        period.CompanyId = owner.CompanyId;
        period.OwnerId = owner.Id;
        period.Year = year;
        period.PeriodMonth = month;
        period.Quarterly = settings.AdvancePeriod == apQuarterly;
        period.TaxForm = settings.TaxForm;
        period.Deadline = PitAdvanceDueDate(year, month);
        periods << period;
    }
    return periods;
}

TPitAdvance TPitAdvanceRepository::SavePrevious(int ownerId, int periodMonth, Money advance, Money paidAmount,
                                                const QDate& paidDate, const QString& login)
{
    // Zero is allowed for both amounts, so a period with nothing due can be recorded as well.
    if (advance < Money() || paidAmount < Money())
        throw EPitAdvanceError(QStringLiteral("Kwoty zaliczki i zapłaty nie mogą być ujemne."));
    // The date is required only for a real payment; with a zero payment any date given is dropped
    // below.
    if (paidAmount > Money() && !paidDate.isValid())
        throw EPitAdvanceError(QStringLiteral("Podaj datę zapłaty zaliczki."));
    const TPitAdvanceArray periods = PeriodsBeforeTransition(ownerId);
    const int index = IndexOfAdvancePeriod(periods, periodMonth);
    if (index < 0)
        throw EPitAdvanceError(QStringLiteral("Zaliczkę z poprzedniego programu wpisuje się tylko za okresy roku "
                                              "przejścia zakończone przed dniem przejścia (Dane początkowe)."));
    const TPitAdvance& period = periods[index];
    // An approved advance from the transition day on was calculated with the earlier ones already
    // subtracted, so changing them now would leave it out of step. Approved periods before the
    // transition do not block.
    for (const TPitAdvance& stored : GetAdvances(ownerId, period.Year))
        if (stored.State == pasApproved && IndexOfAdvancePeriod(periods, stored.PeriodMonth) < 0)
            throw EPitAdvanceError(Format(QStringLiteral("Zaliczka za %s (od dnia przejścia) jest zatwierdzona - "
                                                         "najpierw cofnij jej zatwierdzenie w oknie Zaliczki PIT."),
                                          stored.PeriodText()));

    TPitAdvance taken;
    // Carrying over the id lets SaveImported replace an advance that is already approved, so a
    // typed amount can be corrected.
    taken.Id = period.Id;
    taken.CompanyId = period.CompanyId;
    taken.OwnerId = ownerId;
    taken.Year = period.Year;
    taken.PeriodMonth = period.PeriodMonth;
    taken.Quarterly = period.Quarterly;
    taken.TaxForm = period.TaxForm;
    taken.Deadline = period.Deadline.isValid() ? period.Deadline : PitAdvanceDueDate(period.Year, period.PeriodMonth);
    // Takes the advances of the earlier periods from the same list, so they should be entered in
    // order of time.
    taken.PreviousAdvances = AdvancesDueBefore(periods, periodMonth);
    taken.Advance = advance;
    taken.PaidAmount = paidAmount;
    taken.PaidDate = paidAmount > Money() ? paidDate : QDate();
    taken.Details = kWindowNote;
    SaveImported(taken, login);
    return taken;
}

// Works on a copy and changes `advance` only by reading the saved record back, so a refusal leaves
// the caller's object as it was.
void TPitAdvanceRepository::SaveImported(TPitAdvance& advance, const QString& login)
{
    const TOwner owner = RequireOwner(advance.OwnerId);
    TPitAdvance copy = advance;
    copy.CompanyId = owner.CompanyId;
    const TPitAdvanceArray stored = GetAdvances(owner.Id, copy.Year);
    if (const int index = IndexOfAdvancePeriod(stored, copy.PeriodMonth); index >= 0) {
        const TPitAdvance& existing = stored[index];
        // An approved advance may be replaced only under its own id. An import without that id is
        // refused, while an unapproved advance for the same period gives up its id and is
        // overwritten, so the period keeps one record.
        if (existing.Id != copy.Id && existing.State == pasApproved)
            throw EPitAdvanceLocked(Format(QStringLiteral("Zaliczka za %s jest zatwierdzona w programie - zaliczka z "
                                                          "poprzedniego programu nie została zapisana."),
                                           existing.PeriodText()));
        copy.Id = existing.Id;
    }
    copy.State = pasApproved;
    copy.ApprovedBy = login;
    // FToday, when set, stands in for the clock, and both timestamps share the one value.
    const QDateTime now = FToday.isValid() ? FToday : Clock::Now();
    copy.ApprovedAt = now;
    copy.CalculatedAt = now;
    WriteAdvance(copy);
    if (!FindAdvance(copy.Id, advance))
        throw EPitAdvanceError(QStringLiteral("Nie znaleziono zapisanej zaliczki."));
}

} // namespace vendaro
