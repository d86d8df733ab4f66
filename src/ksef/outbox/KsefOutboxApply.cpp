// The KSeF outbox: running a plan through the gateway, applying the results,
// and reading what is stored and what still waits.
#include "ksef/outbox/KsefOutbox.h"

#include "ksef/outbox/KsefOutboxInternal.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "platform/db/DbTypes.h"

#include <QSet>

namespace vendaro {

using ksefoutbox::DayField;
using ksefoutbox::TextField;

// Runs without the database and uses nothing but the plan and the gateway, so it can sit on a
// worker. Failures of type Exception become results carrying an error text, which lets Apply
// handle them like other outcomes; anything else thrown passes through to the caller.
std::vector<TKsefSendResult> TInvoiceKsefOutbox::Execute(const TKsefOutboxPlan& plan, IKsefInvoiceGateway& gateway)
{
    std::vector<TKsefSendResult> results;
    if (!plan.Invoices.empty()) {
        try {
            results = gateway.Send(plan.Invoices);
        } catch (const Exception& e) {
            results.clear();
            // Send takes the whole batch in one call, so a throw leaves no result for any invoice.
            // Each one then gets its own entry with the same error: a plan of three invoices gives
            // three failed results, and Apply can match them by Key.
            for (const TKsefOutgoingInvoice& invoice : plan.Invoices) {
                TKsefSendResult r;
                r.Key = invoice.Key;
                r.Error = e.Message();
                results.push_back(r);
            }
        }
    }
    for (const TKsefRefreshItem& item : plan.Refresh) {
        // The try is inside the loop, so one failed refresh does not lose the answers of the
        // others.
        try {
            results.push_back(
                gateway.Refresh(item.InvoiceId, item.SessionReference, item.InvoiceReference, item.UpoOnly));
        } catch (const Exception& e) {
            TKsefSendResult r;
            r.Key = item.InvoiceId;
            // The references are copied back because ApplyResult overwrites both reference columns
            // from the result. Left empty here, they would erase the stored ones and the invoice
            // could no longer be asked about.
            r.SessionReference = item.SessionReference;
            r.InvoiceReference = item.InvoiceReference;
            r.Error = e.Message();
            results.push_back(r);
        }
    }
    return results;
}

// Works in two passes: first the UPO pages of the sessions, then the state of each invoice. The
// plan must be the one given to Execute, since the environment, the UPO-only items and the skipped
// messages are taken from it, while results are matched by Key and not by position.
TKsefOutboxResult TInvoiceKsefOutbox::Apply(const TKsefOutboxPlan& plan, const std::vector<TKsefSendResult>& results,
                                            const QString& user)
{
    Q_UNUSED(user); // the sender of a row is the one who prepared it
    TKsefOutboxResult outcome;
    // Invoices refreshed just for their session UPO. Their results feed the first pass, but their
    // rows must keep the state they have, so the second pass leaves them out.
    QSet<int> upoOnly;
    for (const TKsefRefreshItem& item : plan.Refresh)
        if (item.UpoOnly)
            upoOnly.insert(item.InvoiceId);

    QStringList later;
    // Several invoices of one session can each bring the same pages. Five results with one session
    // reference lead to one store attempt; the comparison ignores letter case.
    QSet<QString> seen;
    for (const TKsefSendResult& r : results) {
        if (r.SessionUpo.isEmpty() || r.SessionReference.isEmpty() || seen.contains(r.SessionReference.toUpper()))
            continue;
        seen.insert(r.SessionReference.toUpper());
        try {
            if (StoreSessionUpo(plan.EnvironmentCode, r.SessionReference, r.SessionUpo))
                ++outcome.SessionUpos;
        } catch (const EDatabaseError& e) {
            // A database error here costs only the pages of this session. It becomes a message and
            // the invoice states below are still written.
            later << Format(QStringLiteral("Nie zapisano UPO sesji %s (%s)"), r.SessionReference, e.Message());
        }
    }

    QStringList notSaved;
    for (const TKsefSendResult& r : results) {
        if (upoOnly.contains(r.Key))
            continue;
        // Fetches the number for the messages and also checks the company: the UPDATE in
        // ApplyResult filters by invoice id alone, so an id that is not found under this company
        // must stop here.
        TDbQuery q(*FConnection, QStringLiteral("SELECT numer FROM faktura WHERE id = :id AND id_firma = :id_firma"));
        SetParamId(q, u"id", r.Key);
        SetParamId(q, u"id_firma", FCompanyId);
        q.Open();
        if (q.Eof())
            continue;
        const QString number = TextField(q, u"numer");
        q.Close();
        try {
            ApplyResult(r.Key, r, outcome, number, later);
        } catch (const Exception& e) {
            // Database errors and a missing outbox row concern one invoice, so the loop goes on
            // with the next. Other exceptions leave Apply at once, and the remaining results are
            // not applied.
            if (!dynamic_cast<const EDatabaseError*>(&e) && !dynamic_cast<const EInvoiceKsefError*>(&e))
                throw;
            ++outcome.NotSaved;
            // When KSeF accepted the invoice but the row could not be updated, the text includes
            // the KSeF number, because the database does not have it.
            notSaved << Format(QStringLiteral("%s: %snie zapisano wyniku KSeF w bazie (%s) - sprawdź stan ponownie"),
                               number,
                               r.Accepted() ? QStringLiteral("przyjęta w KSeF (") + r.AcceptedKsefNumber() +
                                                  QStringLiteral("), ale ")
                                            : QString(),
                               e.Message());
        }
    }
    // Skipped invoices come first, then results that could not be saved, then session UPO errors
    // and the messages of rejected or unsent invoices.
    outcome.Messages = plan.Skipped + notSaved + later;
    return outcome;
}

// Turns one result into the new state of the row and counts it. The counters change only after the
// UPDATE succeeds, so an invoice whose write throws is counted by Apply as NotSaved and nowhere
// else.
void TInvoiceKsefOutbox::ApplyResult(int key, const TKsefSendResult& result, TKsefOutboxResult& outcome,
                                     const QString& number, QStringList& messages)
{
    // State 1 is the fallback: a result that is neither accepted, pending nor failed puts the row
    // back to prepared, not sent. Acceptance is tested first and so wins over the other answers.
    int state = 1;
    if (result.Accepted())
        state = 3;
    else if (result.Pending())
        state = 2;
    else if (result.Status.IsFailed())
        state = 4;
    QDateTime acceptedAt;
    // Without a valid acquisition date from KSeF the local clock stands in, so an accepted row
    // always has an acceptance time. In other states the date stays null.
    if (state == 3)
        acceptedAt = result.Status.AcquisitionDate.isValid() ? result.Status.AcquisitionDate.toLocalTime() : Clock::Now();
    const QString message = result.Message();

    // The two COALESCE calls work in opposite directions: data_wyslania keeps the first send time
    // already stored, while a new UPO replaces the old one and a missing UPO leaves it alone. The
    // other columns are overwritten each time.
    TDbQuery q(*FConnection,
               QStringLiteral("UPDATE faktura_ksef SET stan = :stan, numer_ksef = :numer_ksef, numer_referencyjny = "
                              ":numer_referencyjny, numer_sesji = :numer_sesji, data_wyslania = COALESCE(data_wyslania, "
                              ":data_wyslania), data_przyjecia = :data_przyjecia, upo = COALESCE(:upo, upo), kod_bledu "
                              "= :kod_bledu, opis_bledu = :opis_bledu WHERE id_faktura = :id_faktura"));
    SetParamSmallInt(q, u"stan", qint16(state));
    SetParamTextNullIfBlank(q, u"numer_ksef", state == 3 ? result.AcceptedKsefNumber().toUpper() : QString());
    SetParamTextNullIfBlank(q, u"numer_referencyjny", result.InvoiceReference);
    SetParamTextNullIfBlank(q, u"numer_sesji", result.SessionReference);
    // No invoice reference means no send to record, so a null date is passed and the column stays
    // as it was.
    SetParamDate(q, u"data_wyslania", result.InvoiceReference.isEmpty() ? QDateTime() : Clock::Now());
    SetParamDate(q, u"data_przyjecia", acceptedAt);
    SetParamTextNullIfBlank(q, u"upo", result.Upo, true);
    // Only a rejection carries a code. Other states pass 0, so the code of an earlier rejection
    // does not outlive a later success.
    SetParamInteger(q, u"kod_bledu", state == 4 ? result.Status.Code : 0, true);
    const bool duplicate = state == 3 && result.Status.IsDuplicate();
    // A plain acceptance clears the error text. An acceptance reported as a duplicate keeps its
    // message, so the row still shows how the number was obtained.
    SetParamTextNullIfBlank(q, u"opis_bledu", state == 3 && !duplicate ? QString() : message, true);
    SetParamId(q, u"id_faktura", key);
    // No row updated means the invoice has no outbox row. Throwing makes Apply report it instead
    // of counting a result that was stored nowhere.
    if (q.ExecSQL() == 0)
        throw EInvoiceKsefError(QStringLiteral("brak wysyłki faktury w bazie"));
    switch (state) {
    case 3: ++outcome.Accepted; break;
    // Pending here counts state 2, still processed by KSeF. In TKsefUnfinishedSends the field of
    // the same name counts state 1, and state 2 is called Processing.
    case 2: ++outcome.Pending; break;
    case 4:
        ++outcome.Rejected;
        messages << Format(QStringLiteral("%s: %s"), number, message);
        break;
    default:
        ++outcome.NotSent;
        messages << Format(QStringLiteral("%s: %s"), number, message);
        break;
    }
}

// Returns true only when pages were added now, which is what Apply counts. A session already
// stored for this company and environment is left untouched.
bool TInvoiceKsefOutbox::StoreSessionUpo(const QString& environmentCode, const QString& sessionReference,
                                         const QStringList& pages)
{
    const QString env = environmentCode.trimmed().toUpper();
    TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) AS ile FROM faktura_ksef_upo_sesji WHERE id_firma = "
                                            ":id_firma AND srodowisko = :srodowisko AND numer_sesji = :numer_sesji"));
    SetParamId(q, u"id_firma", FCompanyId);
    SetParamText(q, u"srodowisko", env);
    SetParamText(q, u"numer_sesji", sessionReference);
    q.Open();
    if (q.FieldByName(u"ile").AsInteger() > 0)
        return false;
    q.Close();
    // All pages or none: a session marked stored by its first page alone would never be asked again.
    TDbTransaction transaction(*FConnection);
    const QDateTime now = Clock::Now();
    for (int i = 0; i < pages.size(); ++i) {
        TDbQuery insert(*FConnection,
                        QStringLiteral("INSERT INTO faktura_ksef_upo_sesji (id_firma, srodowisko, numer_sesji, strona, "
                                       "upo, data_pobrania) VALUES (:id_firma, :srodowisko, :numer_sesji, :strona, "
                                       ":upo, :data_pobrania)"));
        SetParamId(insert, u"id_firma", FCompanyId);
        SetParamText(insert, u"srodowisko", env);
        SetParamText(insert, u"numer_sesji", sessionReference);
        // Pages are numbered from 1 in the order received; SessionUpo sorts by this column to give
        // them back in that order.
        SetParamSmallInt(insert, u"strona", qint16(i + 1));
        SetParamMemoNotNull(insert, u"upo", pages[i]);
        SetParamDate(insert, u"data_pobrania", now);
        insert.ExecSQL();
    }
    transaction.Commit();
    return !pages.isEmpty();
}

// The pages belong to the session, not the invoice, so they are found through the session number
// and environment in the invoice's row. The list is empty when the row, the company or the pages
// do not match.
QStringList TInvoiceKsefOutbox::SessionUpo(int invoiceId)
{
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT u.upo FROM faktura_ksef k JOIN faktura f ON f.id = k.id_faktura JOIN "
                              "faktura_ksef_upo_sesji u ON u.id_firma = f.id_firma AND u.srodowisko = k.srodowisko AND "
                              "u.numer_sesji = k.numer_sesji WHERE k.id_faktura = :id AND f.id_firma = :id_firma ORDER "
                              "BY u.strona"));
    SetParamId(q, u"id", invoiceId);
    SetParamId(q, u"id_firma", FCompanyId);
    QStringList pages;
    for (q.Open(); !q.Eof(); q.Next())
        pages << TextField(q, u"upo");
    return pages;
}

QString TInvoiceKsefOutbox::Upo(int invoiceId) { return StoredText(invoiceId, false); }

QString TInvoiceKsefOutbox::SentXml(int invoiceId) { return StoredText(invoiceId, true); }

QString TInvoiceKsefOutbox::StoredText(int invoiceId, bool file)
{
    // A column name cannot be bound as a parameter, so it is put into the text; it is one of two
    // constants, never input. The join to faktura limits the read to this company.
    TDbQuery q(*FConnection, QStringLiteral("SELECT %1 AS tekst FROM faktura_ksef k JOIN faktura f ON f.id = "
                                            "k.id_faktura WHERE k.id_faktura = :id AND f.id_firma = :id_firma")
                                 .arg(file ? QStringLiteral("k.plik_xml") : QStringLiteral("k.upo")));
    SetParamId(q, u"id", invoiceId);
    SetParamId(q, u"id_firma", FCompanyId);
    q.Open();
    return q.Eof() ? QString() : TextField(q, u"tekst");
}

TKsefUnfinishedSends TInvoiceKsefOutbox::Unfinished(const QString& environmentCode)
{
    TKsefUnfinishedSends result;
    result.EnvironmentCode = environmentCode.trimmed().toUpper();
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT k.stan, f.numer FROM faktura_ksef k JOIN faktura f ON f.id = k.id_faktura WHERE "
                              "f.id_firma = :id_firma AND k.srodowisko = :srodowisko AND k.stan IN (1, 2) ORDER BY "
                              "f.data_wystawienia, f.id"));
    SetParamId(q, u"id_firma", FCompanyId);
    SetParamText(q, u"srodowisko", result.EnvironmentCode);
    for (q.Open(); !q.Eof(); q.Next()) {
        const QString number = TextField(q, u"numer");
        // The query lets through states 1 and 2 only, so the else branch is state 1.
        if (q.FieldByName(u"stan").AsInteger() == 2) {
            ++result.Processing;
            result.ProcessingNumbers << number;
        } else {
            ++result.Pending;
            result.PendingNumbers << number;
        }
    }
    return result;
}

// Joins two groups: invoices with an outbox row in this environment that is not accepted, then
// issued invoices with no row at all. Each group is ordered by issue date, and the list as a whole
// is not sorted by urgency.
TKsefReminders TInvoiceKsefOutbox::Reminders(const QString& environmentCode, const QDate& today,
                                             const QDate& notPreparedFrom)
{
    TKsefReminders result;
    result.EnvironmentCode = environmentCode.trimmed().toUpper();
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT f.id, f.numer, f.data_wystawienia, k.stan, k.tryb_offline, k.termin_wysylki, "
                              "k.opis_bledu, k.przyczyna_offline FROM faktura_ksef k JOIN faktura f ON f.id = "
                              "k.id_faktura WHERE f.id_firma = :id_firma AND k.srodowisko = :srodowisko AND k.stan IN "
                              "(1, 2, 4) ORDER BY f.data_wystawienia, f.id"));
    SetParamId(q, u"id_firma", FCompanyId);
    SetParamText(q, u"srodowisko", result.EnvironmentCode);
    for (q.Open(); !q.Eof(); q.Next()) {
        TKsefReminder item;
        item.InvoiceId = q.FieldByName(u"id").AsInteger();
        item.Number = TextField(q, u"numer");
        item.IssueDate = DayField(q, u"data_wystawienia");
        item.Deadline = DayField(q, u"termin_wysylki");
        item.Error = TextField(q, u"opis_bledu");
        item.Reason = KsefOfflineReasonFromCode(q.FieldByName(u"przyczyna_offline").AsInteger());
        const int state = q.FieldByName(u"stan").AsInteger();
        const bool offline = q.FieldByName(u"tryb_offline").AsInteger() != 0;
        // The deadline matters only for offline invoices still in state 1. With today as 10 March,
        // a deadline of 9 March is overdue, 10 March is due today, and 11 March or no deadline is
        // pending.
        if (state == 2)
            item.Kind = krProcessing;
        else if (state == 4)
            item.Kind = offline ? krOfflineRejected : krRejected;
        else if (!offline)
            item.Kind = krNotSent;
        else if (item.Deadline.isValid() && item.Deadline < today)
            item.Kind = krOfflineOverdue;
        else if (item.Deadline.isValid() && item.Deadline == today)
            item.Kind = krOfflineToday;
        else
            item.Kind = krOfflinePending;
        result.Items.push_back(item);
    }

    // This query has no environment condition: a row in any environment, or a mark as issued
    // outside KSeF, keeps the invoice out of the group.
    TDbQuery n(*FConnection,
               QStringLiteral("SELECT f.id, f.numer, f.data_wystawienia FROM faktura f WHERE f.id_firma = :id_firma AND "
                              "f.stan = :stan AND f.spoza_programu = 0 AND f.data_wystawienia >= :od AND NOT EXISTS "
                              "(SELECT 1 FROM faktura_ksef k WHERE k.id_faktura = f.id) AND NOT EXISTS (SELECT 1 FROM "
                              "faktura_poza_ksef z WHERE z.id_faktura = f.id) ORDER BY f.data_wystawienia, f.id"));
    SetParamId(n, u"id_firma", FCompanyId);
    SetParamInteger(n, u"stan", InvoiceStateCode(isIssued));
    // The start day is included. A null date falls back to DefaultKsefStart, so older invoices are
    // not reported as missing.
    SetParamDate(n, u"od", notPreparedFrom.isValid() ? notPreparedFrom : DefaultKsefStart());
    for (n.Open(); !n.Eof(); n.Next()) {
        TKsefReminder item;
        item.InvoiceId = n.FieldByName(u"id").AsInteger();
        item.Number = TextField(n, u"numer");
        item.IssueDate = DayField(n, u"data_wystawienia");
        // There is no outbox row to read, so Deadline stays null and Reason keeps its default,
        // which says nothing about this invoice.
        item.Kind = krNotPrepared;
        result.Items.push_back(item);
    }
    return result;
}

} // namespace vendaro
