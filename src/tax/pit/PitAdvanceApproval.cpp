// Approving the advances in order, an administrator's undo with a reason, the
// deletion from a period on with the payments carried over to the recomputed
// advances, and the record of a payment. Each write touches only its own
// columns and only a row still in the state that was read: a change saved
// meanwhile on another station is never undone.
#include "tax/pit/PitAdvanceRepository.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "core/Logger.h"
#include "masterdata/owners/Owner.h"
#include "masterdata/owners/TaxSettingsUnlock.h"
#include "masterdata/taxsettings/TaxSettings.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbTransaction.h"
#include "tax/pit/PitAdvanceCompute.h"

#include <algorithm>

namespace vendaro {

namespace {

// Leaves out the payment and unlock columns, so an approval can't overwrite a payment saved on
// another station.
const QStringList& ApprovalColumns()
{
    static const QStringList columns{QStringLiteral("stan"), QStringLiteral("zatwierdzil"),
                                     QStringLiteral("data_zatwierdzenia")};
    return columns;
}

// Includes "stan", which returns the row to computed, but not the approver's columns: the login
// and time of the withdrawn approval stay stored.
const QStringList& UnlockColumns()
{
    static const QStringList columns{QStringLiteral("stan"), QStringLiteral("odblokowal"),
                                     QStringLiteral("powod_odblokowania"), QStringLiteral("data_odblokowania")};
    return columns;
}

const QStringList& PaymentColumns()
{
    static const QStringList columns{QStringLiteral("zaplacono"), QStringLiteral("data_zaplaty")};
    return columns;
}

// Has no "stan" column: the advances that receive these values were just recomputed and keep the
// computed state.
const QStringList& CarriedColumns()
{
    static const QStringList columns{QStringLiteral("zaplacono"), QStringLiteral("data_zaplaty"),
                                     QStringLiteral("odblokowal"), QStringLiteral("powod_odblokowania"),
                                     QStringLiteral("data_odblokowania")};
    return columns;
}

// The period in the program log: the quarter's text, else "2026-03".
QString LogPeriodText(const TPitAdvance& a)
{
    return a.Quarterly ? a.PeriodText() : Format(QStringLiteral("%d-%.2d"), a.Year, a.PeriodMonth);
}

// An invalid date stands for no payment date, so the other one wins; two invalid dates give an
// invalid result.
QDate LaterDay(const QDate& a, const QDate& b)
{
    if (!a.isValid())
        return b;
    if (!b.isValid())
        return a;
    return std::max(a, b);
}

// The recomputed advance of the current periodicity that takes over what a
// deleted one carried: the lowest period at or after its month; -1 when none.
int CarryTarget(const TPitAdvanceArray& fresh, bool quarterly, int month)
{
    int target = -1;
    for (int i = 0; i < fresh.size(); ++i) {
        const TPitAdvance& a = fresh[i];
        // The list may come in any order, because the lowest match is kept during the scan. With
        // quarterly advances 3, 6, 9 and 12, a deleted April goes to 6.
        if (a.Quarterly == quarterly && a.PeriodMonth >= month &&
            (target < 0 || a.PeriodMonth < fresh[target].PeriodMonth))
            target = i;
    }
    return target;
}

} // namespace

// Moves one advance from computed to approved. The checks run from the advance itself to its
// neighbours, and the write comes last, so a refusal leaves the row untouched.
void TPitAdvanceRepository::Approve(int id, const QString& login)
{
    TPitAdvance advance;
    if (!FindAdvance(id, advance))
        throw EPitAdvanceError(QStringLiteral("Zaliczka nie istnieje - przelicz okres."));
    // A repeated approval ends quietly and keeps the first approver and time.
    if (advance.State == pasApproved)
        return;
    if (advance.IsProvisional())
        throw EPitAdvanceError(Format(QString::fromUtf8("Zaliczka za %s jest wstępna - obliczona %s, przed końcem "
                                                        "okresu (%s). Po zakończeniu okresu wybierz „Przelicz” i "
                                                        "dopiero wtedy zatwierdź zaliczkę."),
                                      advance.PeriodText(), FormatDatePl(advance.CalculatedAt.toLocalTime().date()),
                                      FormatDatePl(advance.PeriodEnd())));
    // Approval goes upwards because each later advance is computed from the sum of the earlier
    // ones. Only rows of the same periodicity count: a monthly row left from before a change to
    // quarters doesn't block a quarter.
    for (const TPitAdvance& a : GetAdvances(advance.OwnerId, advance.Year))
        if (a.PeriodMonth < advance.PeriodMonth && a.Quarterly == advance.Quarterly && a.State != pasApproved)
            throw EPitAdvanceError(Format(QString::fromUtf8("Najpierw zatwierdź zaliczkę za %s - okresy zatwierdza "
                                                            "się po kolei."),
                                          a.PeriodText()));
    advance.State = pasApproved;
    advance.ApprovedBy = login;
    advance.ApprovedAt = Now();
    // Code 1 is the computed state. The condition ties the write to the state checked above, in
    // case another station has approved the row since the read.
    WriteColumns(advance, ApprovalColumns(), QStringLiteral("stan = 1"));
}

// The reverse of Approve, for administrators with a reason. An advance that isn't approved returns
// before the permission checks, so that call is a no-op for everyone.
void TPitAdvanceRepository::Unapprove(int id, const TTaxSettingsUnlock& unlock)
{
    TPitAdvance advance;
    if (!FindAdvance(id, advance))
        throw EPitAdvanceError(QStringLiteral("Zaliczka nie istnieje."));
    if (advance.State != pasApproved)
        return;
    if (!unlock.IsAdmin)
        throw EPitAdvanceLocked(QString::fromUtf8("Zatwierdzenie zaliczki może cofnąć tylko administrator, podając "
                                                  "powód."));
    if (!unlock.HasReason())
        throw EPitAdvanceLocked(QString::fromUtf8("Podaj powód cofnięcia zatwierdzenia zaliczki."));
    // Withdrawal goes downwards from the last approved period, since a later approved advance
    // already counts this one among its previous advances. Unlike in Approve, the periodicity
    // doesn't matter here.
    for (const TPitAdvance& a : GetAdvances(advance.OwnerId, advance.Year))
        if (a.PeriodMonth > advance.PeriodMonth && a.State == pasApproved)
            throw EPitAdvanceLocked(Format(QString::fromUtf8("Najpierw cofnij zatwierdzenie zaliczki za %s - cofa "
                                                             "się od ostatniego okresu."),
                                           a.PeriodText()));
    const QString reason = unlock.Reason.trimmed();
    advance.State = pasCalculated;
    advance.UnlockedBy = unlock.UserLogin;
    advance.UnlockReason = reason;
    advance.UnlockedAt = Now();
    // Code 2 is the approved state, the one this method has read and is about to leave.
    WriteColumns(advance, UnlockColumns(), QStringLiteral("stan = 2"));
    LogWarningFmt(QString::fromUtf8("Cofnięto zatwierdzenie zaliczki PIT właściciela %d za %s: %s - %s"),
                  advance.OwnerId, LogPeriodText(advance), unlock.UserLogin, reason);
}

// Returns the reason for a refusal, or an empty text when the deletion may go ahead. Rights and a
// reason are asked for only if at least one advance in the list is approved; DeleteFrom turns the
// text into EPitAdvanceLocked.
QString TPitAdvanceRepository::DeleteLockMessage(const TPitAdvanceArray& advances, const TTaxSettingsUnlock& unlock)
{
    const bool anyApproved = std::any_of(advances.begin(), advances.end(),
                                         [](const TPitAdvance& a) { return a.State == pasApproved; });
    if (!anyApproved)
        return {};
    if (!unlock.IsAdmin)
        return QString::fromUtf8("Zatwierdzoną zaliczkę może usunąć tylko administrator, podając powód.");
    if (!unlock.HasReason())
        return QString::fromUtf8("Podaj powód usunięcia zatwierdzonej zaliczki.");
    return {};
}

// Deletes the advances from a period on, recomputes them under the current settings and moves
// payments and unlock records to the new rows. Refusals raised after the deletion rely on
// RunInTransaction to undo it, so the deleting, recomputing and carrying must stay inside the one
// lambda.
TPitAdvanceArray TPitAdvanceRepository::DeleteFrom(int ownerId, int year, int periodMonth,
                                                   const TTaxSettingsUnlock& unlock)
{
    const TOwner owner = RequireOwner(ownerId);
    const TPitSettings settings = RequirePitSettings(owner, year);
    const bool quarterly = settings.AdvancePeriod == apQuarterly;
    const QString reason = unlock.Reason.trimmed();
    TPitAdvanceArray doomed;
    // Read, checked, deleted and recomputed in one transaction: the rows
    // deleted are the rows read.
    RunInTransaction(*FConnection, [&] {
        doomed = AdvancesFrom(GetAdvances(owner.Id, year), periodMonth);
        if (doomed.isEmpty())
            throw EPitAdvanceError(QString::fromUtf8("Brak zaliczek do usunięcia od wybranego okresu - zaznacz okres "
                                                     "na liście."));
        if (const QString message = DeleteLockMessage(doomed, unlock); !message.isEmpty())
            throw EPitAdvanceLocked(message);
        int lastMonth = 0;
        for (const TPitAdvance& d : doomed)
            lastMonth = std::max(lastMonth, d.PeriodMonth);
        // The recalculation must reach a period that covers the last deleted month. If monthly
        // rows up to May are deleted and the owner now pays quarterly, the first period at or
        // after 5 is 6, so it runs to June.
        int recalcTo = 12;
        for (const int m : PeriodMonths(settings.AdvancePeriod))
            if (m >= lastMonth) {
                recalcTo = m;
                break;
            }
        // Checked before the first row is deleted, so settings that allow no advances are refused
        // while the old rows still stand.
        RequireCalculable(owner, year);
        const QDateTime now = Now();
        // Deletion has to come before the recalculation: RecalculatePeriods keeps approved rows
        // and reuses computed ones, and here both must be built anew.
        for (const TPitAdvance& d : doomed)
            DeleteRow(d.Id);
        {
            TRunScope run(FEntryCache, recalcTo);
            RecalculatePeriods(owner, settings, year, recalcTo);
        }
        // Read again to get the new rows with their ids. The list also holds the earlier periods,
        // but CarryTarget can't pick those, as it looks only at or after a deleted month. The
        // flags in marked run parallel to this list.
        TPitAdvanceArray fresh = GetAdvances(owner.Id, year);
        QList<bool> marked(fresh.size(), false);
        for (const TPitAdvance& d : doomed) {
            const int t = CarryTarget(fresh, quarterly, d.PeriodMonth);
            // A date alone also counts as a payment record and is carried over.
            const bool paid = !d.PaidAmount.IsZero() || d.PaidDate.isValid();
            if (t < 0) {
                // A recorded payment must not vanish with its row, so the whole deletion is
                // refused; an unpaid advance without a target is simply dropped.
                if (paid)
                    throw EPitAdvanceError(Format(QString::fromUtf8("Nie ma możliwości przeniesienia zapłaty "
                                                                    "zaliczki za %s do przeliczonego okresu - "
                                                                    "zaliczki nie zostały usunięte."),
                                                  d.PeriodText()));
                continue;
            }
            TPitAdvance& target = fresh[t];
            if (paid) {
                // Added, not assigned, because several months can land in one quarter: payments of
                // 100, 150 and 200 for April, May and June give 450 on the June row, with the
                // latest of their dates.
                target.PaidAmount += d.PaidAmount;
                target.PaidDate = LaterDay(target.PaidDate, d.PaidDate);
                marked[t] = true;
            }
            // Deleting an approved advance counts as an unlock by the current user and replaces
            // any record the target has already taken over. An older record from a computed
            // advance is inherited only while the target has none.
            if (d.State == pasApproved) {
                target.UnlockedBy = unlock.UserLogin;
                target.UnlockReason = reason;
                target.UnlockedAt = now;
                marked[t] = true;
            } else if (!d.UnlockedBy.isEmpty() && target.UnlockedBy.isEmpty()) {
                target.UnlockedBy = d.UnlockedBy;
                target.UnlockReason = d.UnlockReason;
                target.UnlockedAt = d.UnlockedAt;
                marked[t] = true;
            }
        }
        // Only rows that received something are written. No state condition is passed, since these
        // rows were created in this same transaction.
        for (int i = 0; i < fresh.size(); ++i)
            if (marked[i])
                WriteColumns(fresh[i], CarriedColumns(), QString());
    });
    // Logged after the transaction, so a deletion that ended in an exception leaves no entry. The
    // texts come from the copies in doomed, as the rows are gone.
    QStringList periods;
    for (const TPitAdvance& d : doomed)
        periods << LogPeriodText(d);
    const bool anyApproved =
        std::any_of(doomed.begin(), doomed.end(), [](const TPitAdvance& a) { return a.State == pasApproved; });
    if (anyApproved)
        LogWarningFmt(QString::fromUtf8("Usunięto zaliczki PIT właściciela %d za %s (także zatwierdzone) i "
                                        "przeliczono je ponownie: %s - %s"),
                      owner.Id, periods.join(QStringLiteral(", ")), unlock.UserLogin, reason);
    else
        LogInfoFmt(QString::fromUtf8("Usunięto zaliczki PIT właściciela %d za %s i przeliczono je ponownie: %s"),
                   owner.Id, periods.join(QStringLiteral(", ")), unlock.UserLogin);
    return GetAdvances(owner.Id, year);
}

// Replaces the recorded payment, it doesn't add to it: a second instalment has to be passed as the
// new total. An amount above the advance is accepted and makes Outstanding negative.
void TPitAdvanceRepository::SetPayment(int id, const QDate& date, Money amount)
{
    TPitAdvance advance;
    if (!FindAdvance(id, advance))
        throw EPitAdvanceError(QStringLiteral("Zaliczka nie istnieje."));
    if (amount < Money() || (amount > Money() && !date.isValid()))
        throw EPitAdvanceError(QString::fromUtf8("Podaj datę i kwotę zapłaty (kwota nie może być ujemna)."));
    advance.PaidAmount = amount;
    // A zero amount clears the payment, and the date goes with it even if the caller passed one.
    advance.PaidDate = amount.IsZero() ? QDate() : date;
    // Approved advances take payments too; only the two payment columns change.
    WriteColumns(advance, PaymentColumns(), QString());
}

} // namespace vendaro
