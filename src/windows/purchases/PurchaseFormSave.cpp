// The purchase editor's save road: the vehicle check, the withdrawn approval,
// the card and direct-debit payments, and the update of the KPiR entry.
#include "windows/purchases/PurchaseForm.h"

#include "base/Format.h"
#include "masterdata/company/Company.h"
#include "purchases/approval/PurchaseApproval.h"
#include "purchases/invoices/PurchaseLinks.h"
#include "ui/framework/AppDateText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace vendaro {

// ---- saving --------------------------------------------------------------------------------------------

bool TfrmPurchase::Save()
{
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian - faktura tylko do podglądu."), true);
        return false;
    }
    // The edits go into a separate copy. FInvoice keeps the previous state for the comparisons
    // below and is replaced only after the document has been written.
    TPurchaseInvoice doc = EditedInvoice();
    const TPurchaseVehicleCheck check = TPurchaseApproval::CheckVehicle(FRepository, doc, FVehicles);
    // An error from the vehicle check stops the save before anything is written. A warning lets it
    // continue and is added to the final status.
    if (!check.Error.isEmpty()) {
        SetStatus(check.Error, true);
        return false;
    }
    // Both flags compare the edited copy with the previous FInvoice, so they must be computed
    // before it is reloaded. A card payment is due for a new invoice or a change to card, so
    // saving a card invoice again does not raise the flag.
    const bool cardDue = doc.PaymentForm == pfCard && (FInvoice.Id == 0 || FInvoice.PaymentForm != pfCard);
    const bool debitDue = FInvoice.Id == 0 || FInvoice.VehicleId != doc.VehicleId || FInvoice.DueDate != doc.DueDate;
    // The current setting is remembered because approving switches notifications off for a while.
    // Each way out of the try block has to put it back.
    const bool notify = FRepository->NotifyChanges();
    QString revertText;
    QString correctionsText;
    QString cardText;
    QString debitText;
    try {
        TPurchaseInvoice stored;
        // Withdrawal and approval are judged against the stored record, not against FInvoice. A
        // new document has Id 0 and skips the lookup, and the fields of the stored record are read
        // only when it was found.
        const bool hasStored = doc.Id != 0 && FRepository->FindById(doc.Id, stored);
        const bool withdrawing = hasStored && stored.State == pstApproved && doc.State != pstApproved
                                 && !stored.Rejected && !stored.PreviousProgram;
        const bool approving = doc.State == pstApproved && !doc.Rejected && !doc.PreviousProgram
                               && !(hasStored && stored.State == pstApproved);
        QStringList notes;
        // Withdrawing an approval goes through RevertApproval instead of Save. The entries it
        // removed are named in the status, and its warnings join the notes.
        if (withdrawing) {
            QStringList warnings;
            const QStringList removed = TPurchaseApproval::RevertApproval(FRepository, doc, FLogin, warnings);
            if (!removed.isEmpty())
                revertText = QStringLiteral(" Cofnięto zatwierdzenie - usunięto wpisy: ") + removed.join(QStringLiteral("; "))
                             + u'.';
            notes << warnings;
        } else {
            FRepository->Save(doc, FLogin);
            notes << FRepository->CorrectionNotes();
        }
        // Reloading uses doc.Id, so for a new document Save must have filled it in. The payment
        // steps below need the stored Id and totals.
        FInvoice = FRepository->Load(doc.Id);
        // Notifications stay off while the automatic payments are added and are restored before
        // ApprovalCorrections runs.
        if (approving)
            FRepository->SetNotifyChanges(false);
        // The card payment is for the whole gross total, so it is added only when nothing has been
        // paid yet and the total is not zero.
        if (cardDue && FInvoice.PaidAmount == Money() && FInvoice.TotalGross != Money()) {
            TPurchasePayment payment;
            payment.PurchaseId = FInvoice.Id;
            payment.PaymentDate = FInvoice.PurchaseDate.isValid() ? FInvoice.PurchaseDate : FInvoice.IssueDate;
            payment.Amount = FInvoice.TotalGross;
            payment.PaymentForm = pfCard;
            payment.Notes = QStringLiteral("Płatność kartą - zapłata w dniu zakupu");
            // The invoice is already stored here, so a refused payment is only reported in the
            // status and the save goes on.
            try {
                FRepository->AddPayment(payment, FLogin);
                notes << FRepository->CorrectionNotes();
                FInvoice = FRepository->Load(FInvoice.Id);
                cardText = Format(QStringLiteral(" Płatność kartą - zapisano zapłatę z dnia %s."),
                                  DateText(payment.PaymentDate));
            } catch (const EPurchaseError& e) {
                cardText = QStringLiteral(" Zapłaty kartą nie zapisano: ") + ExceptionText(e);
            } catch (const ECompanyError& e) {
                cardText = QStringLiteral(" Zapłaty kartą nie zapisano: ") + ExceptionText(e);
            }
        }
        TPurchasePayment debit;
        // FInvoice has been reloaded if a card payment was added, so this decision already sees
        // the new paid amount.
        if (debitDue && DirectDebitPayment(FInvoice, FVehicles, debit)) {
            try {
                FRepository->AddPayment(debit, FLogin);
                notes << FRepository->CorrectionNotes();
                FInvoice = FRepository->Load(FInvoice.Id);
                debitText = Format(QStringLiteral(" Polecenie zapłaty - zapisano zapłatę z dnia %s."),
                                   DateText(debit.PaymentDate));
            } catch (const EPurchaseError& e) {
                debitText = QStringLiteral(" Zapłaty z polecenia zapłaty nie zapisano: ") + ExceptionText(e);
            } catch (const ECompanyError& e) {
                debitText = QStringLiteral(" Zapłaty z polecenia zapłaty nie zapisano: ") + ExceptionText(e);
            }
        }
        FRepository->SetNotifyChanges(notify);
        if (approving)
            notes << TPurchaseApproval::ApprovalCorrections(FRepository, FInvoice, FLogin);
        for (const QString& note : notes)
            correctionsText += u' ' + note;
        FTitleNumber = FInvoice.Number;
        // The loaded record is converted and normalised before LoadControls fills the editors from
        // it. The supplier check follows, and a newly saved invoice now has the Id that check
        // requires.
        FInvoice.ConvertAmountsToLines();
        NormalizePurchaseInvoice(FInvoice);
        LoadControls();
        RunSupplierCheck();
    } catch (const EPurchaseError& e) {
        FRepository->SetNotifyChanges(notify);
        SetStatus(ExceptionText(e), true);
        return false;
    } catch (const ECompanyError& e) {
        FRepository->SetNotifyChanges(notify);
        SetStatus(ExceptionText(e), true);
        return false;
    } catch (...) {
        // Any other exception also restores the notification setting and is then passed on to the
        // caller.
        FRepository->SetNotifyChanges(notify);
        throw;
    }
    QString status = Format(FOtherDocument ? QStringLiteral("Zapisano dokument %s.") : QStringLiteral("Zapisano fakturę %s."),
                            FInvoice.Number)
                     + revertText + correctionsText + cardText + debitText;
    if (!check.Warning.isEmpty())
        status += QStringLiteral(" Uwaga: ") + check.Warning;
    // Correction notes raise the warning state just as a vehicle warning does, although the save
    // itself succeeded.
    SetStatus(status, !check.Warning.isEmpty() || !correctionsText.isEmpty());
    return true;
}

bool TfrmPurchase::UpdateLedger(bool confirm)
{
    if (!PurchaseLedgerSyncAvailable()) {
        SetStatus(QStringLiteral("W programie nie ma KPiR - nie ma czego aktualizować."), true);
        return false;
    }
    if (FInvoice.Id == 0) {
        SetStatus(QStringLiteral("Najpierw zapisz fakturę."), true);
        return false;
    }
    // The invoice is saved first, so the ledger entry is compared with the stored state and not
    // with unsaved edits. On failure the status set by Save remains.
    if (!Save())
        return false;
    try {
        std::shared_ptr<IPurchaseLedgerSync> sync = CreatePurchaseLedgerSync(FRepository->Connection());
        if (!sync->SchemaExists()) {
            SetStatus(QStringLiteral("W bazie nie ma KPiR - nie ma czego aktualizować."), true);
            return false;
        }
        // A message from Prepare means the entry cannot be updated, and the text is shown as the
        // reason.
        const TPurchaseLedgerPreview preview = sync->Prepare(FInvoice);
        if (!preview.Message.isEmpty()) {
            SetStatus(preview.Message, true);
            return false;
        }
        // An entry that already agrees with the invoice counts as success, and nothing is written.
        if (!preview.Changed) {
            SetStatus(Format(QStringLiteral("Zapis KPiR %s jest zgodny z fakturą."), preview.EntryText));
            return true;
        }
        // With confirm false the question is skipped. Declining leaves the ledger entry as it was,
        // but the invoice has already been saved by then.
        if (confirm
            && !Ask(Format(QStringLiteral("Zaktualizować zapis KPiR %s według faktury %s?\r\n\r\n%s\r\n\r\nUwagi zapisu: %s"),
                           preview.EntryText, FInvoice.Number, preview.ChangesText, preview.Notes),
                    QStringLiteral("Aktualizuj KPiR"), QStringLiteral("Aktualizuj")))
            return false;
        // Apply receives only the login, so it depends on the Prepare call made earlier on the
        // same object.
        sync->Apply(FLogin);
        SetStatus(Format(QStringLiteral("Zaktualizowano zapis KPiR %s: %s."), preview.EntryText, preview.ChangesText));
        return true;
    } catch (const EPurchaseLinkError& e) {
        SetStatus(ExceptionText(e), true);
    } catch (const ECompanyError& e) {
        SetStatus(ExceptionText(e), true);
    }
    return false;
}

} // namespace vendaro
