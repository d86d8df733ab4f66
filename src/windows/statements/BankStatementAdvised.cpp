// The actions of the bank statement window over its suggestions and advice:
// every strong match settled at once, the advised action of the chosen
// operation, and the proposed actions of all listed operations.
#include "base/Format.h"
#include "base/PolishText.h"
#include "finance/statements/BankStatementRepository.h"
#include "purchases/invoices/Purchase.h"
#include "ui/framework/AppDialog.h"
#include "windows/statements/BankStatementForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

namespace {

// The caption shared by the confirmation dialogs of this window's buttons.
const QString kTitle = QStringLiteral("Wyciąg bankowy");

// The outcome of a white-list check arrives only as display text, so this phrase is what tells a
// warning from an ordinary result. If the text returned by CheckWhiteListFor were reworded, the
// warnings would drop out of the status line unnoticed.
bool IsWhiteListWarning(const QString& text) { return text.contains(QStringLiteral("SPOZA WYKAZU")); }

// The actions that RunProposed may carry out in bulk: linking to an existing record and the skips
// that have a stated reason. New purchases, book costs, ZUS payments, invoice settlements and the
// plain skip stay out, so those are run one operation at a time.
bool IsProposedAction(TBankActionKind action)
{
    return action == bakLink || action == bakSkipOwnTransfer || action == bakSkipOwner || action == bakSkipTax;
}

} // namespace

// Settles the strong matches through the settlement object and returns how many succeeded. It asks
// nothing itself; the confirmation belongs to the button handler.
int TfrmBankStatement::SettleStrong()
{
    if (!FCanEdit)
        return 0;
    // The ids are collected before anything is settled, because Reload later replaces FOperations
    // and FMatches and the positions would no longer fit.
    QList<int> ids;
    for (int i = 0; i < FMatches.size() && i < FOperations.size(); ++i)
        if (FMatches[i].Level == bmlStrong)
            ids << FOperations[i].Id;
    QString errors;
    const int settled = FSettlement->SettleStrong(FOperations, FDocuments, FMatches, FUser, errors);
    QString whiteList;
    if (settled > 0) {
        FChanged = true;
        whiteList = CheckWhiteListFor(ids);
    }
    Reload(0);
    // The status is set after Reload, since Reload ends in UpdateSurplusStatus, which may write
    // its own text there. Partial success is not flagged as an error: with 3 settled and one
    // failure the message carries both, and only 0 settled with errors raises the flag.
    QString text = Format(QStringLiteral("Rozliczono operacji: %d."), settled);
    if (!errors.isEmpty())
        text += u' ' + errors;
    if (IsWhiteListWarning(whiteList))
        text += u' ' + whiteList;
    SetStatus(text, !errors.isEmpty() && settled == 0);
    return settled;
}

// Performs one action on one operation and returns the text for the status line. Failures leave as
// exceptions for RunSelected or RunProposed to catch, and an empty result means that no purchase
// invoice was saved. The list is not reloaded here, so a loop over indexes stays valid.
QString TfrmBankStatement::RunAction(int index, TBankActionKind action)
{
    const TStoredBankOperation o = FOperations[index];
    const TBankOperationAdvice advice = FAdvice[index];
    switch (action) {
    case bakLink: {
        // KnownIndex points into FContext.Known, which Reload rebuilds together with FAdvice. The
        // range check keeps an operation without a matching record from reading outside that list.
        if (!advice.InProgram() || advice.KnownIndex < 0 || advice.KnownIndex >= FContext.Known.size())
            throw EBankStatementRepositoryError(QStringLiteral("Operacja nie ma zapisu w programie."));
        const TBankKnownRecord record = FContext.Known[advice.KnownIndex];
        FSettlement->Link(o, record, FUser);
        return QStringLiteral("Powiązano: ") + record.Caption + u'.';
    }
    case bakAddPurchase: {
        if (!FPurchaseEditor)
            throw EBankStatementRepositoryError(QStringLiteral("Nowa faktura zakupu niedostępna w tym oknie."));
        TPurchaseInvoice invoice = FSettlement->NewPurchase(o);
        // A cancelled editor or an invoice still without an id means there is nothing to settle,
        // and the operation stays open.
        if (!FPurchaseEditor(invoice) || invoice.Id == 0)
            return QString();
        // Set before the settlement step, because the invoice already exists by now. Even if
        // settling throws, the caller of the window still learns that the purchase list has to be
        // read again.
        FChanged = true;
        return FSettlement->SettleNewPurchase(o, invoice.Id, FUser);
    }
    case bakLedgerCost: {
        // A bank fee passes an empty description, while other costs pass their title: " Paliwo
        // 12/03 " becomes "Wydatek: Paliwo 12/03".
        const QString description =
            advice.Kind == bokBankFee ? QString() : QStringLiteral("Wydatek: ") + o.Operation.Title.trimmed();
        return FSettlement->AddLedgerCost(o, description, FUser);
    }
    case bakZusPayment: return FSettlement->AddZusPayment(o, advice.ZusYear, advice.ZusMonth, FUser);
    case bakSkipOwnTransfer:
    case bakSkipOwner:
    case bakSkipTax:
    case bakSkip: {
        // The reason is passed to Skip and repeated in the message. Without a reason the message
        // ends in "(bez dokumentu)" instead.
        const QString reason = BankSkipReasonText(action);
        FSettlement->Skip(o, reason, FUser);
        return QStringLiteral("Operację pominięto") + (reason.isEmpty() ? QStringLiteral(" (bez dokumentu)")
                                                                         : QStringLiteral(": ") + reason)
               + u'.';
    }
    // Settling needs an invoice picked in the candidate box, which this method does not receive.
    // RunSelected diverts this action to SettleSelected before it gets here.
    case bakSettleInvoice:
        throw EBankStatementRepositoryError(
            QStringLiteral("Wybierz fakturę w polu „Faktura” i użyj „Rozlicz z wybraną fakturą”."));
    }
    return QString();
}

// Runs the action at the given position of the action box, or the box's current one when the
// argument is negative. Returns true only when the action was carried out.
bool TfrmBankStatement::RunSelected(int action)
{
    const int i = SelectedIndex();
    if (!FCanEdit || i < 0)
        return false;
    // For an operation that is no longer open the same box position is looked up in
    // FSurplusActions, not in FActions, so the state has to be tested before the index is
    // interpreted.
    if (FOperations[i].State != bosOpen)
        return CanHandleSurplus(i) && RunSurplusAction(action);
    if (action < 0)
        action = FAction->currentIndex();
    if (action < 0 || action >= FActions.size()) {
        SetStatus(QStringLiteral("Wybierz czynność dla operacji."), true);
        return false;
    }
    const TBankActionKind kind = FActions[action];
    if (kind == bakSettleInvoice)
        return SettleSelected(-1);
    // The id is kept because the index loses its meaning once Reload has replaced the lists.
    const int id = FOperations[i].Id;
    QString result;
    try {
        result = RunAction(i, kind);
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    if (result.isEmpty()) {
        SetStatus(QStringLiteral("Nie zapisano faktury - operacja nadal do rozliczenia."));
        return false;
    }
    // These two actions mark the change here, after success. A new purchase has already set the
    // flag inside RunAction, and links and skips do not set it.
    if (kind == bakLedgerCost || kind == bakZusPayment)
        FChanged = true;
    // Only actions that tie the operation to a document or record are followed by a white-list
    // check. Unlike the bulk methods, the full result is shown here, even when it is no warning.
    const QString whiteList = kind == bakLink || kind == bakAddPurchase ? CheckWhiteListFor({id}) : QString();
    Reload(id);
    SetStatus(whiteList.isEmpty() ? result : result + u' ' + whiteList, IsWhiteListWarning(whiteList));
    return true;
}

// Runs the proposed action of each listed open operation and returns the number that succeeded.
// One failure does not stop the rest.
int TfrmBankStatement::RunProposed()
{
    if (!FCanEdit)
        return 0;
    int count = 0;
    QList<int> linked;
    QStringList errors;
    // No Reload happens inside the loop, so the index keeps pointing at the same operation in
    // FOperations and FAdvice. The state is read from the list loaded before the run.
    for (int i = 0; i < FOperations.size() && i < FAdvice.size(); ++i) {
        const TBankActionKind proposed = FAdvice[i].Proposed();
        if (FOperations[i].State != bosOpen || !IsProposedAction(proposed))
            continue;
        try {
            RunAction(i, proposed);
        } catch (const Exception& e) {
            // The message is prefixed with the operation's description, as several errors may be
            // joined into one status line. The continue keeps a failed operation out of both the
            // count and the white-list check.
            errors << FOperations[i].Operation.Describe() + QStringLiteral(": ") + e.Message();
            continue;
        }
        ++count;
        if (proposed == bakLink)
            linked << FOperations[i].Id;
    }
    const QString whiteList = linked.isEmpty() ? QString() : CheckWhiteListFor(linked);
    Reload(0);
    QString text = Format(QStringLiteral("Wykonano czynności: %d."), count);
    if (!errors.isEmpty())
        text += u' ' + errors.join(u' ');
    if (IsWhiteListWarning(whiteList))
        text += u' ' + whiteList;
    SetStatus(text, !errors.isEmpty() && count == 0);
    return count;
}

// Translates a position in the action box into one of the surplus operations. A negative argument
// means the box's current choice.
bool TfrmBankStatement::RunSurplusAction(int action)
{
    if (action < 0)
        action = FAction->currentIndex();
    if (action < 0 || action >= FSurplusActions.size()) {
        SetStatus(QStringLiteral("Wybierz czynność dla nadwyżki operacji."), true);
        return false;
    }
    switch (FSurplusActions[action]) {
    case bsaInvoice: return ApplySurplusSelected(-1);
    case bsaRefund: return CloseSurplusSelected(bskRefund, QString());
    case bsaOther: return CloseSurplusSelected(bskOther, QString());
    case bsaUndo: return UndoSurplusSelected();
    }
    return false;
}

// Credits the unsettled surplus to an invoice chosen by its position in the candidate box, or by
// the box's current row when the argument is negative.
bool TfrmBankStatement::ApplySurplusSelected(int candidate)
{
    const int i = SelectedIndex();
    if (!FCanEdit || !CanHandleSurplus(i))
        return false;
    if (FOperations[i].Remaining() <= Money()) {
        SetStatus(QStringLiteral("Operacja nie ma nierozliczonej nadwyżki."), true);
        return false;
    }
    if (candidate < 0)
        candidate = FCandidate->currentIndex();
    // FCandidates maps box rows to positions in FDocuments, and a negative entry is a row without
    // a document. Both levels must be checked before FDocuments is indexed.
    if (candidate < 0 || candidate >= FCandidates.size() || FCandidates[candidate] < 0) {
        SetStatus(QStringLiteral("Wybierz fakturę, na którą zaliczyć nadwyżkę."), true);
        return false;
    }
    const TBankDocument document = FDocuments[FCandidates[candidate]];
    return SurplusStep(FOperations[i], true,
                       [&](const TStoredBankOperation& o) { return FSettlement->ApplySurplus(o, document, FUser); });
}

// Closes the surplus without a document. A description given by the caller wins over the note
// typed in the window; both are trimmed, and blank text counts as missing.
bool TfrmBankStatement::CloseSurplusSelected(TBankSurplusKind kind, const QString& description)
{
    const int i = SelectedIndex();
    if (!FCanEdit || !CanHandleSurplus(i))
        return false;
    const QString text = description.trimmed().isEmpty() ? FSurplusNote->text().trimmed() : description.trimmed();
    return SurplusStep(FOperations[i], false, [&](const TStoredBankOperation& o) {
        const QString result = FSettlement->CloseSurplus(o, kind, text, FUser);
        // Reached only when CloseSurplus did not throw, so after a failure the typed note is still
        // there for another try.
        FSurplusNote->clear();
        return result;
    });
}

// Takes back the surplus settlement of the selected operation; payments may go with it, so the
// step is marked as changing them.
bool TfrmBankStatement::UndoSurplusSelected()
{
    const int i = SelectedIndex();
    if (!FCanEdit || !CanHandleSurplus(i))
        return false;
    if (FOperations[i].SurplusCount == 0) {
        SetStatus(QStringLiteral("Operacja nie ma rozliczenia nadwyżki do cofnięcia."), true);
        return false;
    }
    return SurplusStep(FOperations[i], true, [&](const TStoredBankOperation& o) { return FSettlement->UndoSurplus(o); });
}

// The common frame of the surplus steps: run, mark the change, reload, then show the result. The
// operation is taken by value so that it does not depend on FOperations, which Reload replaces.
// After an exception neither the change flag nor the list is touched.
bool TfrmBankStatement::SurplusStep(TStoredBankOperation operation, bool changesPayments,
                                    const std::function<QString(const TStoredBankOperation&)>& step)
{
    QString text;
    try {
        text = step(operation);
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    if (changesPayments)
        FChanged = true;
    Reload(operation.Id);
    SetStatus(text);
    return true;
}

// Connects the buttons to the methods above and adds the questions. Calling those methods directly
// skips the confirmation.
void TfrmBankStatement::WireAdvisedActions()
{
    connect(FStrongButton, &QPushButton::clicked, this, [this] {
        const int n = StrongCount();
        if (n > 0
            && AskConfirmation(
                Format(QStringLiteral("Utworzyć zapłaty faktur dla operacji z dopasowaniem pewnym (%d)?"), n), kTitle,
                true, QStringLiteral("Zatwierdź")))
            SettleStrong();
    });
    connect(FProposedButton, &QPushButton::clicked, this, [this] {
        const int n = ProposedCount();
        if (n > 0
            && AskConfirmation(Format(QStringLiteral("Wykonać proponowane czynności dla operacji (%d): powiązania z "
                                                     "zapisami w programie i pominięcia (przeksięgowania własne, "
                                                     "wpłaty / wypłaty właściciela, podatki)?"),
                                      n),
                               kTitle, true, QStringLiteral("Wykonaj")))
            RunProposed();
    });
    connect(FRunButton, &QPushButton::clicked, this, [this] {
        const int i = SelectedIndex();
        const int chosen = FAction->currentIndex();
        // Only the undo of a surplus is confirmed, since it deletes payments. FSurplusActions may
        // be consulted only for an operation that is not open, as the box otherwise holds the
        // FActions choices.
        if (i >= 0 && FOperations[i].State != bosOpen && chosen >= 0 && chosen < FSurplusActions.size()
            && FSurplusActions[chosen] == bsaUndo) {
            const TStoredBankOperation& o = FOperations[i];
            if (!AskConfirmation(Format(QStringLiteral("Cofnąć rozliczenie nadwyżki operacji %s (%d) i usunąć "
                                                       "utworzone przy nim zapłaty faktur? Rozliczenie faktur "
                                                       "operacji zostaje."),
                                        FormatAmountPl(o.Operation.Amount), o.SurplusCount),
                                 kTitle, false, QStringLiteral("Cofnij")))
                return;
        }
        RunSelected(-1);
    });
}

} // namespace vendaro
