// Recomputing an owner's advances of a year: the check that they can be
// computed at all, the periods recomputed in one transaction with the
// approved ones kept, and the questions the window asks before it: the
// period of a month, the months not yet posted and the missing depreciation.
#include "tax/pit/PitAdvanceRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/db/RowMap.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/Owner.h"
#include "masterdata/taxsettings/TaxSettings.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "tax/pit/PitAdvanceCompute.h"

#include <QSet>

namespace vendaro {

namespace {

// What a recalculation writes over a row that is still computed: the figures,
// the period and its kind; approvals, payments and unlocks stay as stored.
const QStringList& ComputedColumns()
{
    // "stan" is written here too, always as computed; WriteComputed limits the update to rows
    // already in that state, so it can't withdraw an approval.
    static const QStringList columns{
        QStringLiteral("id_firma"),          QStringLiteral("id_wlasciciel"), QStringLiteral("rok"),
        QStringLiteral("miesiac"),           QStringLiteral("kwartalnie"),    QStringLiteral("forma_opodatkowania"),
        QStringLiteral("przychod"),          QStringLiteral("koszty"),        QStringLiteral("dochod"),
        QStringLiteral("skladki_spoleczne"), QStringLiteral("skladka_zdrowotna"), QStringLiteral("strata"),
        QStringLiteral("podstawa"),          QStringLiteral("podatek"),       QStringLiteral("zaliczki_poprzednie"),
        QStringLiteral("zaliczka"),          QStringLiteral("termin"),        QStringLiteral("stan"),
        QStringLiteral("opis"),              QStringLiteral("data_obliczenia")};
    return columns;
}

} // namespace

// A valid FToday replaces the clock for the computing, approving and unlocking times alike, which
// keeps IsProvisional consistent with the other stamps.
QDateTime TPitAdvanceRepository::Now() const { return FToday.isValid() ? FToday : Clock::Now(); }

// Runs a trial computation for January with no previous advances and uses only its refusal text.
// One month is enough, as the refusals in ComputePitAdvance depend on the tax form, the rates and
// the simplified income, not on the month.
void TPitAdvanceRepository::RequireCalculable(const TOwner& owner, int year)
{
    const TPitAdvanceResult result = ComputePitAdvance(BuildInput(owner.Id, year, 1, Money()));
    if (!result.Unsupported.isEmpty())
        throw EPitAdvanceError(result.Unsupported);
}

// Recomputes from the first period of the year up to toMonth, never a single period alone, because
// each advance depends on those before it. The returned list is the whole year, so it can also
// hold later advances that this run didn't touch.
TPitAdvanceArray TPitAdvanceRepository::Calculate(int ownerId, int year, int toMonth)
{
    const TOwner owner = RequireOwner(ownerId);
    const TPitSettings settings = RequirePitSettings(owner, year);
    RequireCalculable(owner, year);
    // The advances and the ledger are read inside the write transaction
    // (BEGIN IMMEDIATE on SQLite), so no other station changes them between
    // the read and the write.
    RunInTransaction(*FConnection, [&] {
        TRunScope run(FEntryCache, toMonth);
        RecalculatePeriods(owner, settings, year, toMonth);
    });
    return GetAdvances(ownerId, year);
}

// Expects to run inside the caller's transaction, as in Calculate and DeleteFrom. It walks the
// periods upwards and carries the sum of the advances due in previous.
void TPitAdvanceRepository::RecalculatePeriods(const TOwner& owner, const TPitSettings& settings, int year,
                                               int toMonth)
{
    // Taken before the first write and not refreshed: the lookups and the cleanup at the end both
    // work on the rows as they were.
    const TPitAdvanceArray existing = GetAdvances(owner.Id, year);
    const bool quarterly = settings.AdvancePeriod == apQuarterly;
    const QDateTime stamp = Now();
    Money previous;
    QSet<int> rewritten;
    for (const int m : PeriodMonths(settings.AdvancePeriod)) {
        // A period is included only if its last month is within toMonth: for quarters and toMonth
        // 5, only March is computed.
        if (m > toMonth)
            break;
        const int i = IndexOfAdvancePeriod(existing, m);
        // An approved advance isn't recomputed, yet its stored amount still counts, so later
        // periods build on what was approved.
        if (i >= 0 && existing[i].State == pasApproved) {
            previous += existing[i].Advance;
            continue;
        }
        const TPitAdvanceInput input = BuildInput(owner.Id, year, m, previous);
        const TPitAdvanceResult result = ComputePitAdvance(input);
        // Starting from the stored row keeps its id, payment and unlock record. The match is by
        // month alone, so after a change from months to quarters the March row becomes the first
        // quarter.
        TPitAdvance a = i >= 0 ? existing[i] : TPitAdvance();
        a.CompanyId = owner.CompanyId;
        a.OwnerId = owner.Id;
        a.Year = year;
        a.PeriodMonth = m;
        a.Quarterly = quarterly;
        a.TaxForm = settings.TaxForm;
        a.Revenue = settings.TaxForm == tfLumpSum ? RateAmountsTotal(input.RevenueByRate) : input.Revenue;
        a.Costs = input.Costs;
        a.Income = result.Income;
        a.SocialDeduction = result.SocialDeduction;
        a.HealthDeduction = result.HealthDeduction;
        a.LossDeduction = result.LossDeduction;
        a.Base = result.Base;
        a.Tax = result.Tax;
        a.Advance = result.Advance;
        a.PreviousAdvances = previous;
        a.Deadline = PitAdvanceDueDate(year, m);
        a.State = pasCalculated;
        a.Details = result.Lines.join(QStringLiteral("\r\n"));
        a.CalculatedAt = stamp;
        WriteComputed(a);
        // The snapshot still shows the old periodicity of a reused row, so without this note the
        // cleanup below would delete the row just written.
        if (i >= 0)
            rewritten.insert(existing[i].Id);
        // With tax from 1 January of 300 in January and 500 in February, the advances are 300 and
        // 200, and March starts from 500. When the tax falls, the advance is 0 and the sum stays.
        previous += result.Advance;
    }
    // Computed advances of the other periodicity are what a change of the
    // advance period left behind; approved ones stay.
    for (const TPitAdvance& a : existing)
        if (a.State != pasApproved && a.Quarterly != quarterly && !rewritten.contains(a.Id))
            DeleteRow(a.Id);
}

// An advance with Id 0 is new and is written whole. A stored one gets only the computed columns,
// and only while its state code is still 1.
void TPitAdvanceRepository::WriteComputed(TPitAdvance& advance)
{
    if (advance.Id == 0) {
        WriteAdvance(advance);
        return;
    }
    WriteColumns(advance, ComputedColumns(), QStringLiteral("stan = 1"));
}

// Doesn't look at the state, so callers must have dealt with approved rows first:
// RecalculatePeriods skips them, DeleteFrom asks DeleteLockMessage.
void TPitAdvanceRepository::DeleteRow(int id)
{
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM zaliczka_pit WHERE id = :id"));
    q.ParamByName(u"id").SetAsInteger(id);
    q.ExecSQL();
}

// Finds the period that contains a month: for quarters, 5 gives 6; for monthly or simplified
// advances it stays 5. A month above 12 gives 12.
int TPitAdvanceRepository::PeriodMonthOf(int ownerId, int year, int month)
{
    const TOwner owner = RequireOwner(ownerId);
    const TPitSettings settings = RequirePitSettings(owner, year);
    for (const int m : PeriodMonths(settings.AdvancePeriod))
        if (m >= month)
            return m;
    return 12;
}

QList<int> TPitAdvanceRepository::UnpostedMonths(int ownerId, int year, int fromMonth, int toMonth)
{
    const TOwner owner = RequireOwner(ownerId);
    TPitSettings settings;
    // Missing settings yield an empty list here, not an exception, and a tax card has no advances
    // that would need a ledger.
    if (!FLedger->TaxSettings().FindPit(owner.Id, year, settings) || settings.TaxForm == tfTaxCard)
        return {};
    const TLedgerKind kind = settings.TaxForm == tfLumpSum ? lkRevenueRecord : lkBook;
    int from = std::max(fromMonth, 1);
    TOpeningBalanceRepository openings(FConnection);
    TOpeningBalance opening;
    // Months before the transition date aren't expected in the ledger. With a transition in April
    // and fromMonth 1, the check starts at 4; a year before the transition gives no months at all.
    if (openings.Find(owner.CompanyId, opening) && opening.HasTransition()) {
        if (year < opening.TransitionDate.year())
            return {};
        if (year == opening.TransitionDate.year())
            from = std::max(from, opening.TransitionDate.month());
    }
    const int to = std::min(toMonth, 12);
    // If the start lies after the end, the loop doesn't run and the list stays empty.
    QList<int> months;
    for (int m = from; m <= to; ++m)
        if (!FLedger->WasPosted(owner.CompanyId, kind, year, m))
            months << m;
    return months;
}

// Returns an empty text when there is nothing to warn about. Lump sum and tax card are left out
// because costs don't lower their tax, so unposted depreciation wouldn't change an advance.
QString TPitAdvanceRepository::DepreciationWarning(int ownerId, int year, int toMonth)
{
    const TOwner owner = RequireOwner(ownerId);
    TPitSettings settings;
    if (!FLedger->TaxSettings().FindPit(owner.Id, year, settings) || settings.TaxForm == tfLumpSum ||
        settings.TaxForm == tfTaxCard)
        return {};
    const QList<int> months = FLedger->DepreciationOutsideLedger(owner.CompanyId, year, toMonth);
    if (months.isEmpty())
        return {};
    QStringList texts;
    for (const int m : months)
        texts << FormatMonthYearPl(QDate(year, m, 1));
    return Format(QString::fromUtf8("Odpisy amortyzacyjne za %s nie są w KPiR - zaksięguj te miesiące w KPiR i "
                                    "przelicz zaliczki (zaliczka liczy koszty z KPiR)."),
                  texts.join(QStringLiteral(", ")));
}

} // namespace vendaro
