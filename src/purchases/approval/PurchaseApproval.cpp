/*
 * Approves purchase invoices in batches and takes approvals back in batches or singly. A batch
 * loads each invoice, sets the new state and gathers errors, warnings and skipped documents in one
 * result, so a refused document does not stop the rest. A revert first looks for a blocker, then
 * saves the invoice and clears the ledgers in one transaction, and writes corrections last. When a
 * corrections hook fails with a std::exception, the failure is logged and reported as a note
 * instead of being thrown.
 */
#include "purchases/approval/PurchaseApproval.h"

#include "base/Format.h"
#include "core/Logger.h"
#include "masterdata/company/Company.h"
#include "platform/db/DbConnection.h"
#include "purchases/invoices/PurchaseLinks.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "purchases/vehicles/VehicleMileageRepository.h"

namespace vendaro {

namespace {

const QString kNoRepository = QStringLiteral("Zatwierdzanie dokumentów zakupu wymaga repozytorium faktur zakupu.");
const QString kNotChecked = QStringLiteral("Nie sprawdzono korekt do zrobienia: %s");

void RequireRepository(TPurchaseRepository* repository)
{
    if (!repository)
        throw EArgumentNilError(kNoRepository);
}

// Trims the notes of a hook and drops blank ones, so " a ", "" and " " leave just "a" and no empty
// warning is shown.
QStringList Cleaned(const QStringList& texts)
{
    QStringList result;
    for (const QString& text : texts) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            result << trimmed;
    }
    return result;
}

// Loads a purchase of the batch; a refusal becomes an error line.
bool LoadForBatch(TPurchaseRepository& repository, int id, TPurchaseInvoice& invoice, TPurchaseApprovalResult& result)
{
    // Only these two kinds of exception count as a refusal of one document; one of another kind
    // ends the whole batch. The caption uses the id, since the number is not known before the load
    // succeeds.
    try {
        invoice = repository.Load(id);
        return true;
    } catch (const EPurchaseError& e) {
        result.AddError(Format(QStringLiteral("id %d"), id), ExceptionText(e));
    } catch (const ECompanyError& e) {
        result.AddError(Format(QStringLiteral("id %d"), id), ExceptionText(e));
    }
    return false;
}

// What the corrections module says about a revert blocked by a ledger.
QStringList RevertBlockedNotes(TPurchaseRepository& repository, const TPurchaseInvoice& invoice,
                               const QString& reason, const QString& user)
{
    const TPurchaseRevertBlockedHook& hook = PurchaseRevertBlockedHook();
    if (!hook)
        return {};
    // The caller is about to refuse the revert, and a failing hook must not replace the reason for
    // it. The failure therefore becomes one more note beside that reason.
    try {
        return Cleaned(hook(repository.Connection(), invoice, reason, user));
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("Cofnięcie zatwierdzenia dokumentu zakupu %s zablokowane - błąd haka korekt: %s"),
                    TPurchaseApproval::DocumentCaption(invoice), ExceptionText(e));
        return {Format(kNotChecked, ExceptionText(e))};
    }
}

} // namespace

void TPurchaseApprovalResult::AddError(const QString& caption, const QString& message)
{
    // A blank message adds nothing, so callers can pass a check's text without testing it first.
    if (!message.trimmed().isEmpty())
        Errors << caption + QStringLiteral(": ") + message.trimmed();
}

void TPurchaseApprovalResult::AddWarning(const QString& caption, const QString& message)
{
    if (!message.trimmed().isEmpty())
        Warnings << caption + QStringLiteral(": ") + message.trimmed();
}

QString TPurchaseApproval::DocumentCaption(const TPurchaseInvoice& invoice)
{
    const QString number = invoice.Number.trimmed();
    // A document without a number is named by its id, as in "id 12".
    return number.isEmpty() ? Format(QStringLiteral("id %d"), invoice.Id) : number;
}

TPurchaseApprovalResult TPurchaseApproval::ApproveInvoices(TPurchaseRepository* repository, const QList<int>& ids,
                                                           const TVehicles& vehicles, const QString& user)
{
    RequireRepository(repository);
    TPurchaseApprovalResult result;
    for (int id : ids) {
        TPurchaseInvoice invoice;
        if (!LoadForBatch(*repository, id, invoice, result))
            continue;
        // Such documents are counted, not reported as errors. An id listed twice is approved the
        // first time and skipped the second, once the saved state is loaded again.
        if (invoice.State == pstApproved || invoice.Rejected || invoice.PreviousProgram) {
            ++result.Skipped;
            continue;
        }
        const QString caption = DocumentCaption(invoice);
        // The state is set before the check because CheckVehicle looks at the mileage log only for
        // an approved invoice. The invoice is a local object, so an error below leaves the stored
        // document as it was.
        invoice.State = pstApproved;
        const TPurchaseVehicleCheck check = CheckVehicle(repository, invoice, vehicles);
        if (!check.Error.isEmpty()) {
            result.AddError(caption, check.Error);
            continue;
        }
        try {
            repository->Save(invoice, user);
        } catch (const EPurchaseError& e) {
            result.AddError(caption, ExceptionText(e));
            continue;
        } catch (const ECompanyError& e) {
            result.AddError(caption, ExceptionText(e));
            continue;
        }
        // Reached only after a successful save, so LastId is the last document really changed, not
        // the last one asked for.
        ++result.Changed;
        result.LastId = invoice.Id;
        result.AddWarning(caption, check.Warning);
        // The approval is already saved here, so what the corrections hook reports can only be a
        // warning.
        for (const QString& note : ApprovalCorrections(repository, invoice, user))
            result.AddWarning(caption, note);
    }
    return result;
}

TPurchaseApprovalResult TPurchaseApproval::RevertInvoices(TPurchaseRepository* repository, const QList<int>& ids,
                                                          const QString& user)
{
    RequireRepository(repository);
    TPurchaseApprovalResult result;
    for (int id : ids) {
        TPurchaseInvoice invoice;
        if (!LoadForBatch(*repository, id, invoice, result))
            continue;
        if (invoice.State != pstApproved || invoice.Rejected || invoice.PreviousProgram) {
            ++result.Skipped;
            continue;
        }
        const QString caption = DocumentCaption(invoice);
        // RevertApproval saves the state it is given and does not set one itself, so the new state
        // has to be in place before the call.
        invoice.State = pstToCheck;
        QStringList warnings;
        QStringList removed;
        try {
            removed = RevertApproval(repository, invoice, user, warnings);
        } catch (const EPurchaseError& e) {
            result.AddError(caption, ExceptionText(e));
            continue;
        } catch (const ECompanyError& e) {
            result.AddError(caption, ExceptionText(e));
            continue;
        }
        ++result.Changed;
        result.LastId = invoice.Id;
        if (!removed.isEmpty())
            result.Removed << caption + QStringLiteral(": ") + removed.join(QStringLiteral("; "));
        for (const QString& warning : warnings)
            result.AddWarning(caption, warning);
    }
    return result;
}

// Returns the first reason found against a revert, or an empty text when there is none. fromLedger
// becomes true only when a ledger itself gave the reason; RevertApproval then asks the corrections
// hook for notes.
QString TPurchaseApproval::RevertBlocker(TPurchaseRepository* repository, const TPurchaseInvoice& invoice,
                                         bool& fromLedger)
{
    fromLedger = false;
    // This needs only the invoice, so it comes before the repository is required.
    for (const TPurchaseLine& line : invoice.Lines)
        if (line.FixedAssetId != 0)
            return QStringLiteral("Z dokumentu utworzono kartę środka trwałego / WNiP - usuń najpierw kartę (albo "
                                  "odłącz ją od dokumentu), zanim cofniesz zatwierdzenie.");
    RequireRepository(repository);
    // The VAT register is asked directly only when no ledger is registered under this name;
    // otherwise that ledger's own Blocker answers in the loop below.
    if (!IsPurchaseRevertLedgerRegistered(QStringLiteral("EwidencjaVAT")) && repository->IsInVatRegister(invoice.Id))
        return QStringLiteral("Dokument jest ujęty w ewidencji VAT - usuń jego wpisy w oknie JPK_VAT, zanim cofniesz "
                              "zatwierdzenie.");
    for (const std::shared_ptr<IPurchaseRevertLedger>& ledger : CreatePurchaseRevertLedgers(repository->Connection())) {
        try {
            const QString reason = ledger->Blocker(invoice);
            if (!reason.isEmpty()) {
                fromLedger = true;
                return reason;
            }
        } catch (const EPurchaseLinkError& e) {
            // A ledger that fails to answer blocks the revert too, but fromLedger stays false, so
            // no notes are asked for.
            return ExceptionText(e);
        }
    }
    return QString();
}

// For callers that do not want the warnings, which are dropped here.
QStringList TPurchaseApproval::RevertApproval(TPurchaseRepository* repository, TPurchaseInvoice& invoice,
                                              const QString& user)
{
    QStringList warnings;
    return RevertApproval(repository, invoice, user, warnings);
}

// Returns what the ledgers removed. The caller sets the new state in invoice beforehand; when this
// throws from the blocker check or the transaction, invoice keeps the values it came with.
QStringList TPurchaseApproval::RevertApproval(TPurchaseRepository* repository, TPurchaseInvoice& invoice,
                                              const QString& user, QStringList& warnings)
{
    RequireRepository(repository);
    warnings.clear();
    const QString caption = DocumentCaption(invoice);
    bool fromLedger = false;
    QString reason = RevertBlocker(repository, invoice, fromLedger);
    if (!reason.isEmpty()) {
        if (fromLedger) {
            const QStringList notes = RevertBlockedNotes(*repository, invoice, reason, user);
            if (!notes.isEmpty())
                reason += u' ' + notes.join(u' ');
        }
        throw EPurchaseError(reason);
    }
    TDbConnection& connection = repository->Connection();
    const QList<std::shared_ptr<IPurchaseRevertLedger>> ledgers = CreatePurchaseRevertLedgers(connection);

    // Asked while the registers still hold the document.
    TPurchaseRevertAction deferred;
    // The hook looks at the registers now but hands back an action to run after the save, so no
    // correction is written for a revert that fails.
    if (const TPurchaseRevertingHook& hook = PurchaseRevertingHook()) {
        try {
            deferred = hook(connection, invoice, user);
        } catch (const std::exception& e) {
            const QString message = ExceptionText(e);
            LogErrorFmt(QStringLiteral("Cofnięcie zatwierdzenia dokumentu zakupu %s - błąd haka korekt: %s"), caption,
                        message);
            // The failure is turned into an action that returns the note, so it reaches warnings
            // by the same path as a real result. The message is captured by value because the
            // exception is gone when the action runs.
            deferred = [message] { return QStringList{Format(kNotChecked, message)}; };
        }
    }

    // Save and the ledgers work on a copy, so a rollback leaves the caller's invoice in step with
    // the database.
    TPurchaseInvoice copy = invoice;
    QStringList removed;
    // Inside a caller's transaction this method neither commits nor rolls back; both are left to
    // the caller, and the corrections below then run before that commit.
    const bool owned = !connection.InTransaction();
    if (owned)
        connection.StartTransaction();
    try {
        repository->Save(copy, user);
        // The ledgers are cleared in the same transaction as the save, so no entry is lost while
        // the document stays approved.
        for (const std::shared_ptr<IPurchaseRevertLedger>& ledger : ledgers)
            removed << ledger->Remove(copy, user);
        if (owned)
            connection.Commit();
    } catch (const EPurchaseLinkError& e) {
        // Asked again because the failure may already have ended the transaction, for example
        // during the commit.
        if (owned && connection.InTransaction())
            connection.Rollback();
        // Raised anew as EPurchaseError, which the batch loop catches as an error of this one
        // document.
        throw EPurchaseError(ExceptionText(e));
    } catch (...) {
        if (owned && connection.InTransaction())
            connection.Rollback();
        throw;
    }
    invoice = copy;

    if (deferred) {
        // The revert itself is done by now, so a failure here becomes a warning and does not undo
        // it.
        try {
            warnings = Cleaned(deferred());
        } catch (const std::exception& e) {
            LogErrorFmt(QStringLiteral("Cofnięcie zatwierdzenia dokumentu zakupu %s - błąd zapisu korekt: %s"), caption,
                        ExceptionText(e));
            warnings = QStringList{Format(kNotChecked, ExceptionText(e))};
        }
    }
    return removed;
}

TPurchaseVehicleCheck TPurchaseApproval::CheckVehicle(TPurchaseRepository* repository,
                                                      const TPurchaseInvoice& invoice, const TVehicles& vehicles)
{
    TPurchaseVehicleCheck check = CheckPurchaseVehicle(invoice, vehicles);
    // Trimming the joined text leaves no stray blank when either warning is empty: "" and "x" give
    // "x".
    if (invoice.State == pstApproved)
        check.Warning = (check.Warning + u' ' + MileageWarning(repository, invoice, vehicles)).trimmed();
    return check;
}

QString TPurchaseApproval::MileageWarning(TPurchaseRepository* repository, const TPurchaseInvoice& invoice,
                                          const TVehicles& vehicles)
{
    // Without a repository there is no log to read, so the vehicle check still works and just says
    // nothing about mileage.
    if (!repository)
        return QString();
    TDbConnection* connection = &repository->Connection();
    return MileageLogWarning(invoice, vehicles, [connection](int vehicleId, const QDate& day) {
        return TVehicleMileageRepository::MonthWarning(*connection, vehicleId, day);
    });
}

QStringList TPurchaseApproval::ApprovalCorrections(TPurchaseRepository* repository, const TPurchaseInvoice& invoice,
                                                   const QString& user)
{
    RequireRepository(repository);
    const TPurchaseApprovalHook& hook = PurchaseApprovalHook();
    // An invoice in another state gets no corrections, even when a hook is registered.
    if (!hook || invoice.State != pstApproved)
        return {};
    // ApproveInvoices calls this after its save, so an exception let out here would stop the batch
    // over a document already approved.
    try {
        return Cleaned(hook(repository->Connection(), invoice, user));
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("Zatwierdzenie dokumentu zakupu %s - błąd haka korekt: %s"),
                    DocumentCaption(invoice), ExceptionText(e));
        return {Format(kNotChecked, ExceptionText(e))};
    }
}

} // namespace vendaro
