// The invoice list's KSeF actions: sending, the state refresh, the offline
// issue and its end, the undoing of an outside-KSeF mark, and saving the UPO.
#include "windows/sales/InvoicesForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/users/User.h"
#include "ui/widgets/AppDateRange.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

namespace vendaro {

namespace {

// The text goes to a temporary file first and replaces the target only on commit, so a failed save
// leaves an existing file as it was. Both failures are thrown, and SaveKsefUpo shows them as the
// status.
void WriteUtf8WithBom(const QString& fileName, const QString& text)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInvoiceError(Format(QStringLiteral("Nie można zapisać pliku \"%s\": %s"), fileName, file.errorString()));
    // The UTF-8 byte order mark has to come before the text.
    file.write("\xEF\xBB\xBF");
    file.write(text.toUtf8());
    // The results of the writes above are not looked at one by one: commit fails if one of them
    // did, so this check covers them.
    if (!file.commit())
        throw EInvoiceError(Format(QStringLiteral("Nie można zapisać pliku \"%s\": %s"), fileName, file.errorString()));
}

} // namespace

// --- KSeF ------------------------------------------------------------------------------

void TfrmInvoices::KsefSendClicked()
{
    // With nothing pending the click ends without a word; SendToKsef would report it in the
    // status.
    const QList<int> ids = PendingKsefIds();
    if (ids.isEmpty())
        return;
    // Each code but PROD, in any letter case, counts as the test environment. This changes only
    // the wording of the question, not where the invoices go.
    const bool test = FKsefEnvironment.compare(QStringLiteral("PROD"), Qt::CaseInsensitive) != 0;
    // The empty list makes SendToKsef collect the pending ids again after the answer, so the ids
    // above serve only for the count in the question.
    if (Confirm(Format(QStringLiteral("Wysłać do KSeF faktury wystawione, a jeszcze nieprzyjęte (%d)? Faktura przyjęta "
                                      "w KSeF%s jest dokumentem i nie można jej zmienić ani usunąć."),
                       int(ids.size()), test ? QStringLiteral(" testowym") : QString()),
                QStringLiteral("Wysyłka do KSeF"), true, QStringLiteral("Wyślij")))
        SendToKsef({});
}

void TfrmInvoices::KsefOfflineClicked()
{
    TInvoiceListItem item;
    const int index = SelectedIndex();
    if (!Row(index, item))
        return;
    // One button works both ways: an invoice already marked as outside KSeF can only have the mark
    // undone here, and the question defaults to no because the invoice then waits for sending
    // again.
    if (item.KsefOutside) {
        if (Confirm(Format(QStringLiteral("Cofnąć oznaczenie „poza KSeF” faktury %s? Faktura znów będzie czekać na "
                                          "wysyłkę do KSeF."),
                           item.Number),
                    QStringLiteral("Awaria całkowita KSeF"), false, QStringLiteral("Cofnij")))
            UndoOutsideKsef(index);
        return;
    }
    // The chooser gets both values by reference and puts the answer into them. CanIssueOffline is
    // asked before the dialog opens, and once more in IssueKsefOffline, which can also be called
    // without this click.
    TKsefOfflineReason reason = korOffline24;
    QDate endDate;
    if (CanIssueOffline(item) && OfflineChooser && OfflineChooser(item, reason, endDate))
        IssueKsefOffline(index, reason, endDate);
}

void TfrmInvoices::KsefOfflineEndClicked()
{
    TKsefOfflineReason reason = korFailure;
    QDate endDate;
    if (OfflineEndChooser && OfflineEndChooser(reason, endDate))
        SetKsefOfflineEnd(reason, endDate);
}

bool TfrmInvoices::SendToKsef(const QList<int>& invoiceIds)
{
    // The result tells whether an exchange was run or started, not whether KSeF accepted anything;
    // that comes later in ApplyKsefResults. FBusy keeps a second exchange from starting while one
    // is in the background.
    if (!FCanEdit || FBusy || !FKsefOutbox || !FKsefGateway)
        return false;
    if (!FCanSend) {
        SetStatus(PermissionDeniedMessage(upSend), true);
        return false;
    }
    // An empty list stands for all pending invoices, not for none.
    const QList<int> ids = invoiceIds.isEmpty() ? PendingKsefIds() : invoiceIds;
    if (ids.isEmpty()) {
        SetStatus(QStringLiteral("Brak faktur do wysłania do KSeF."));
        return false;
    }
    IInvoicesKsefGatewayPtr gateway;
    TInvoicesKsefPlan plan;
    // The gateway comes before the plan because getting it can fail, for example at the sign-in;
    // PrepareSend is then never reached.
    try {
        gateway = FKsefGateway();
        plan = FKsefOutbox->PrepareSend(ids, FKsefEnvironment, FDraftOwner.UserName);
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    // There were ids, but the outbox took none of them into the plan. Its reasons, joined with
    // spaces, become the message.
    if (plan.InvoiceCount == 0) {
        LoadInvoices(0);
        SetStatus(QStringLiteral("Nic nie wysłano. ") + plan.Skipped.join(u' '), true);
        return false;
    }
    return RunKsef(plan, gateway);
}

bool TfrmInvoices::RefreshKsef()
{
    if (!FCanEdit || FBusy || !FKsefOutbox || !FKsefGateway)
        return false;
    if (!FCanSend) {
        SetStatus(PermissionDeniedMessage(upSend), true);
        return false;
    }
    try {
        // The plan comes before the gateway here, the reverse of SendToKsef: with nothing to
        // refresh the user is not asked to sign in.
        const TInvoicesKsefPlan plan = FKsefOutbox->PrepareRefresh(FKsefEnvironment);
        if (plan.IsEmpty()) {
            SetStatus(QStringLiteral("Brak faktur przetwarzanych w KSeF - stany i zbiorcze UPO sesji są aktualne."));
            return false;
        }
        return RunKsef(plan, FKsefGateway());
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmInvoices::RunKsef(const TInvoicesKsefPlan& plan, const IInvoicesKsefGatewayPtr& gateway)
{
    if (!gateway) {
        SetStatus(QStringLiteral("Brak połączenia z KSeF - nic nie wysłano."), true);
        return false;
    }
    // Without the background mode the results are already applied when this returns true;
    // otherwise true means only that the work was queued.
    if (!RunInBackground) {
        const TInvoicesKsefExchange exchange = ExchangeKsef(*FKsefOutbox, plan, *gateway);
        ApplyKsefResults(plan, exchange.Results, gateway, exchange.Error);
        return true;
    }
    // Set before the work is queued, so that sending, refreshing and the offline actions refuse to
    // run until the callback clears it.
    FBusy = true;
    UpdateButtons();
    SetStatus(QStringLiteral("Trwa komunikacja z KSeF..."));
    // The window can be closed before the answer comes. The callback therefore holds the guard and
    // a QPointer, and checks both before it touches the window.
    std::shared_ptr<TInvoicesFormGuard> guard = FGuard;
    QPointer<TfrmInvoices> window(this);
    ExchangeKsefInBackground(FKsefOutbox, plan, gateway,
                             [guard, plan, gateway, window](const TInvoicesKsefExchange& exchange) {
                                 if (!guard->Alive || !window)
                                     return;
                                 // Cleared before the results are applied, because
                                 // ApplyKsefResults ends with UpdateButtons, which should find the
                                 // form idle.
                                 window->FBusy = false;
                                 window->ApplyKsefResults(plan, exchange.Results, gateway, exchange.Error);
                             });
    return true;
}

void TfrmInvoices::ApplyKsefResults(const TInvoicesKsefPlan& plan, const std::shared_ptr<const void>& results,
                                    const IInvoicesKsefGatewayPtr& gateway, const QString& workerError)
{
    try {
        // Finish comes before the error check, so the gateway is closed off after a failed
        // exchange too. With an error there may be no results, and the throw keeps them from
        // reaching Apply.
        gateway->Finish();
        if (!workerError.isEmpty())
            throw EInvoiceError(workerError);
        const TInvoicesKsefResult result = FKsefOutbox->Apply(plan, results, FDraftOwner.UserName);
        // The list is loaded before the status is built, since KsefNextStepText looks through
        // FAllItems.
        LoadInvoices(0);
        // The two conditions differ: with 5 accepted and 1 rejected the status is flagged but gets
        // no advice to send again; with 1 not sent it gets both.
        SetStatus(result.NotSent > 0 ? result.Summary + KsefNextStepText() : result.Summary,
                  result.Rejected > 0 || result.NotSent > 0 || result.NotSaved > 0);
    } catch (const std::exception& e) {
        const QString message = ExceptionText(e);
        LoadInvoices(0);
        // A plan with no invoices to send, as in a mere refresh, leaves nothing to send again, so
        // the advice is left out.
        SetStatus(plan.InvoiceCount > 0 ? message + KsefNextStepText() : message, true);
    }
    UpdateButtons();
}

QString TfrmInvoices::KsefNextStepText() const
{
    // Offline is for an invoice issued while KSeF does not answer: issued
    // today, it still has until the end of the next working day to get there.
    const QDate today = Clock::Today();
    // One matching invoice is enough for the longer advice. If the only pending invoice was issued
    // yesterday, the text speaks just of sending again.
    const QList<int> pending = PendingKsefIds();
    bool offline = false;
    for (const TInvoiceListItem& item : FAllItems)
        offline = offline || (item.IssueDate == today && CanIssueOffline(item) && !item.KsefOffline &&
                              pending.contains(item.Id));
    return offline ? QStringLiteral(" Co dalej: wyślij ponownie później („Wyślij do KSeF”) albo, gdy KSeF nie działa, "
                                    "wystaw fakturę offline („Wystaw offline”) - trafi do KSeF do końca następnego dnia "
                                    "roboczego.")
                   : QStringLiteral(" Co dalej: wyślij ponownie później („Wyślij do KSeF”).");
}

bool TfrmInvoices::IssueKsefOffline(int index, TKsefOfflineReason reason, const QDate& endDate)
{
    TInvoiceListItem item;
    // The order matters: Row fills item, and CanIssueOffline reads it.
    if (!FCanEdit || FBusy || !FKsefOutbox || !Row(index, item) || !CanIssueOffline(item))
        return false;
    try {
        // A total failure only marks the invoice: there is no later sending, hence no deadline,
        // and endDate is not used.
        if (reason == korTotalFailure) {
            FKsefOutbox->MarkOutsideKsef(item.Id, FDraftOwner.UserName);
            LoadInvoices(item.Id);
            SetStatus(Format(QStringLiteral("Faktura %s wystawiona poza KSeF (awaria całkowita KSeF) - wydrukuj ją bez "
                                            "kodów QR i przekaż nabywcy. Nie wysyła się jej do KSeF; w JPK oznaczenie "
                                            "BFK."),
                             item.Number));
            return true;
        }
        const QDate deadline =
            FKsefOutbox->PrepareOffline(item.Id, FKsefEnvironment, FDraftOwner.UserName, reason, endDate);
        LoadInvoices(item.Id);
        const QString mode = reason == korOffline24
                                 ? QStringLiteral("w trybie offline")
                                 : QStringLiteral("w trybie offline (") + KsefOfflineReasonName(reason) + u')';
        QString status = Format(QStringLiteral("Faktura %s wystawiona %s - wydrukuj ją (dwa kody QR) i przekaż nabywcy. "),
                                item.Number, mode);
        // An invalid date means that the deadline is not known until the end of the failure is
        // announced, so the user is pointed to the button that enters it.
        status += deadline.isValid()
                      ? Format(QStringLiteral("Wyślij ją do KSeF najpóźniej %s („Wyślij do KSeF”)."), FormatDatePl(deadline))
                      : QStringLiteral("Termin wysyłki - po ogłoszeniu końca: wpisz go przyciskiem „Koniec awarii "
                                       "KSeF”.");
        SetStatus(status);
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmInvoices::UndoOutsideKsef(int index)
{
    TInvoiceListItem item;
    if (!FCanEdit || FBusy || !FKsefOutbox || !Row(index, item) || !item.KsefOutside)
        return false;
    try {
        FKsefOutbox->UnmarkOutsideKsef(item.Id);
        LoadInvoices(item.Id);
        SetStatus(Format(QStringLiteral("Cofnięto oznaczenie „poza KSeF” faktury %s - wyślij ją do KSeF."), item.Number));
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmInvoices::SetKsefOfflineEnd(TKsefOfflineReason reason, const QDate& endDate)
{
    if (!FCanEdit || FBusy || !FKsefOutbox)
        return false;
    try {
        // The end date applies to the environment and the reason, not to the selected row. The
        // count returned may be 0, which gives a plain message and the result false, not an error.
        const int n = FKsefOutbox->SetOfflineEnd(FKsefEnvironment, reason, endDate, FDraftOwner.UserName);
        LoadInvoices(0);
        if (n != 0)
            SetStatus(Format(QStringLiteral("Koniec %s: %s - termin wysyłki faktur offline (%d): %s."),
                             KsefOfflineReasonName(reason), FormatDatePl(endDate), n,
                             FormatDatePl(KsefOfflineDeadline(reason, endDate, endDate))));
        else
            SetStatus(Format(QStringLiteral("Brak faktur offline (%s) czekających na ogłoszenie końca."),
                             KsefOfflineReasonName(reason)));
        return n > 0;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmInvoices::SaveKsefUpo(int index, const QString& fileName)
{
    TInvoiceListItem item;
    if (!FKsefOutbox || !Row(index, item))
        return false;
    try {
        // Read before a file name is asked for, so no dialog opens when there is nothing to save.
        const QString upo = FKsefOutbox->Upo(item.Id);
        if (upo.isEmpty()) {
            SetStatus(Format(QStringLiteral("Faktura %s nie ma jeszcze UPO - pobierz je przyciskiem „Stan KSeF”."),
                             item.Number),
                      true);
            return false;
        }
        // A name given by the caller wins over the hook. No hook or a cancelled dialog gives an
        // empty name, and the method ends without a message.
        const QString file = fileName.isEmpty() ? (UpoFile ? UpoFile(item.Number) : QString()) : fileName;
        if (file.isEmpty())
            return false;
        // The invoice's own UPO is written first, so it stays on disk even if a session file fails
        // afterwards.
        WriteUtf8WithBom(file, upo);
        const QStringList sessions = FKsefOutbox->SessionUpo(item.Id);
        const QFileInfo info(file);
        // Only the last suffix is dropped: "UPO 1.2.xml" gives "UPO 1.2_sesja.xml" for one
        // session, and "UPO 1.2_sesja_1.xml" and "UPO 1.2_sesja_2.xml" for two.
        const QString stem = QDir(info.absolutePath()).filePath(info.completeBaseName()) + QStringLiteral("_sesja");
        for (int i = 0; i < sessions.size(); ++i)
            WriteUtf8WithBom(stem + (sessions.size() >= 2 ? u'_' + QString::number(i + 1) : QString()) +
                                 QStringLiteral(".xml"),
                             sessions[i]);
        SetStatus(Format(QStringLiteral("Zapisano UPO faktury %s w pliku %s%s."), item.Number, file,
                         sessions.isEmpty() ? QStringLiteral(" (zbiorczego UPO sesji jeszcze nie ma - „Stan KSeF”)")
                                            : QStringLiteral(" (obok zbiorcze UPO sesji)")));
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

} // namespace vendaro
