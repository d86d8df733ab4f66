// The panel of the chosen operation in the bank statement window: the
// candidate invoices, the offered actions, the enabling of the controls and
// the white-list details.
#include "base/Format.h"
#include "base/PolishText.h"
#include "finance/statements/BankWhiteListCheck.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppTheme.h"
#include "windows/statements/BankStatementForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

namespace {

// A blank currency code counts as PLN, and trimming and upper-casing let the exact comparison in
// FillCandidates work: " eur " becomes "EUR".
QString OperationCurrency(const TStoredBankOperation& o)
{
    const QString code = o.CurrencyCode.trimmed().toUpper();
    return code.isEmpty() ? QStringLiteral("PLN") : code;
}

} // namespace

// An index outside the list, such as the -1 of an empty selection, counts as not open, so the
// selected index can be passed unchecked.
bool TfrmBankStatement::IsOpen(int index) const
{
    return index >= 0 && index < FOperations.size() && FOperations[index].State == bosOpen;
}

// Remaining and SurplusCount are alternatives on purpose: with nothing remaining but one surplus
// entry booked, the operation still qualifies, so that FillActions can offer the undo.
bool TfrmBankStatement::CanHandleSurplus(int index) const
{
    if (index < 0 || index >= FOperations.size())
        return false;
    const TStoredBankOperation& o = FOperations[index];
    return o.State == bosSettled && o.HasDocumentLinks() && !o.Linked
           && (o.Remaining() > Money() || o.SurplusCount > 0);
}

// Matches and operations are paired by index, and the loop stops at the shorter list. The state is
// checked as well because a strong match of an operation that is no longer open must not enable
// the button.
int TfrmBankStatement::StrongCount() const
{
    int count = 0;
    for (int i = 0; i < FMatches.size() && i < FOperations.size(); ++i)
        if (FMatches[i].Level == bmlStrong && FOperations[i].State == bosOpen)
            ++count;
    return count;
}

int TfrmBankStatement::ProposedCount() const
{
    int count = 0;
    for (int i = 0; i < FAdvice.size() && i < FOperations.size(); ++i) {
        if (FOperations[i].State != bosOpen)
            continue;
        // Only linking and the three skips count. An open operation whose proposal is of another
        // kind, such as bakLedgerCost, adds nothing and does not enable the button for proposed
        // actions.
        const TBankActionKind proposed = FAdvice[i].Proposed();
        if (proposed == bakLink || proposed == bakSkipOwnTransfer || proposed == bakSkipOwner
            || proposed == bakSkipTax)
            ++count;
    }
    return count;
}

QString TfrmBankStatement::CandidateText(int documentIndex) const
{
    const TBankDocument& d = FDocuments[documentIndex];
    return Format(QStringLiteral("%s (pozostało %s %s)"), d.Describe(), FormatAmountPl(d.Outstanding),
                  d.CurrencyOrPln());
}

// The index list and the combo grow together, so entry n of the combo stands for FCandidates[n].
// Adding to one alone would make the chosen text point at another document.
void TfrmBankStatement::AddCandidate(int documentIndex)
{
    FCandidates << documentIndex;
    FCandidate->addItem(CandidateText(documentIndex));
}

// Must run before FillActions, which offers bsaInvoice only when candidates exist. An open
// reversal and a settled operation without a remaining surplus end with an empty list.
void TfrmBankStatement::FillCandidates()
{
    FCandidates.clear();
    FCandidate->clear();
    const int i = SelectedIndex();
    // CanHandleSurplus also proves that the index is in range, so it has to come before the access
    // to FOperations.
    if (CanHandleSurplus(i) && FOperations[i].Remaining() > Money()) {
        for (int index : FSettlement->SurplusDocuments(FOperations[i], FDocuments))
            AddCandidate(index);
    } else if (IsOpen(i) && !FOperations[i].Operation.Reversal) {
        const TStoredBankOperation& o = FOperations[i];
        const QString currency = OperationCurrency(o);
        const bool expense = o.Operation.Amount <= Money();
        // Relies on FMatches holding an entry at the same index as the operation.
        const TBankMatch& m = FMatches[i];
        if (m.IsCollective()) {
            Money sum;
            for (int index : m.DocumentIndexes)
                if (index >= 0 && index < FDocuments.size())
                    sum += FDocuments[index].Outstanding;
            // The -1 stands for the whole collective match, not for a document. Two invoices with
            // 100 and 250 outstanding give one entry showing 350, and the loop below can still
            // list each of them singly.
            FCandidates << -1;
            FCandidate->addItem(Format(QStringLiteral("%s (pozostało razem %s %s)"), m.Describe(FDocuments),
                                       FormatAmountPl(sum), currency));
        } else if (m.DocumentIndex >= 0 && m.DocumentIndex < FDocuments.size()) {
            // The matched document goes in first, so it is the entry preselected at the end.
            AddCandidate(m.DocumentIndex);
        }
        const TBankDocumentKind ownSide = expense ? bdkPurchase : bdkSale;
        // Pass 0 takes documents of the operation's own side, pass 1 the others: for an expense,
        // purchases come first and the remaining kinds after them. The contains test keeps the
        // matched document from appearing twice.
        for (int pass = 0; pass < 2; ++pass)
            for (int index = 0; index < FDocuments.size(); ++index) {
                const TBankDocument& d = FDocuments[index];
                if (FCandidates.contains(index) || d.CurrencyOrPln() != currency || (d.Kind == ownSide) != (pass == 0))
                    continue;
                AddCandidate(index);
            }
    }
    FCandidate->setCurrentIndex(FCandidates.isEmpty() ? -1 : 0);
}

QString TfrmBankStatement::ActionText(int index, TBankActionKind action) const
{
    const QString caption = BankActionKindText(action);
    const TBankOperationAdvice& advice = FAdvice[index];
    switch (action) {
    case bakLink:
        if (advice.InProgram() && advice.KnownIndex >= 0 && advice.KnownIndex < FContext.Known.size())
            return caption + QStringLiteral(": ") + FContext.Known[advice.KnownIndex].Caption;
        return caption;
    case bakSettleInvoice: return QStringLiteral("Rozlicz z fakturą wybraną poniżej");
    case bakLedgerCost:
        return caption + (advice.Kind == bokBankFee ? QStringLiteral(" (opłata bankowa, kol. 15)")
                                                    : QStringLiteral(" (kol. 15)"));
    // The month is padded to two digits: month 3 of 2024 reads "03.2024".
    case bakZusPayment: return Format(QStringLiteral("%s za %.2d.%d"), caption, advice.ZusMonth, advice.ZusYear);
    case bakSkipTax:
        return advice.TaxText.isEmpty() ? caption : caption + QStringLiteral(" (") + advice.TaxText + u')';
    default: return caption;
    }
}

// The index must be valid, as it is not checked here. The amount's sign sets the refund's
// direction: for money paid out the surplus comes back from the counterparty, for money received
// it goes back to them.
QString TfrmBankStatement::SurplusActionText(int index, TBankSurplusAction action) const
{
    const TStoredBankOperation& o = FOperations[index];
    const QString surplus = Format(QStringLiteral("nadwyżka %s %s"), FormatAmountPl(o.Remaining()), o.CurrencyOrPln());
    switch (action) {
    case bsaInvoice: return Format(QStringLiteral("Zalicz na fakturę wybraną poniżej (%s)"), surplus);
    case bsaRefund:
        return Format(QStringLiteral("%s (%s)"),
                      o.Operation.Amount <= Money() ? QStringLiteral("Zwrot od kontrahenta")
                                                    : QStringLiteral("Zwrot do kontrahenta"),
                      surplus);
    case bsaOther: return Format(QStringLiteral("Odsetki / inne (%s, bez zapisu w KPiR)"), surplus);
    case bsaUndo: return QStringLiteral("Cofnij rozliczenie nadwyżki");
    }
    return QString();
}

// At most one of the two action lists is filled, and entry n of the combo matches element n of
// that list. Both are cleared first because UpdateControls reads them to tell which mode the panel
// is in.
void TfrmBankStatement::FillActions()
{
    FActions.clear();
    FSurplusActions.clear();
    FAction->clear();
    const int i = SelectedIndex();
    if (i >= 0 && i < FAdvice.size() && FOperations[i].State == bosOpen) {
        for (TBankActionKind action : FAdvice[i].Actions) {
            // Adding a purchase needs the editor callback, so without one the action is not
            // offered.
            if (action == bakAddPurchase && !FPurchaseEditor)
                continue;
            FActions << action;
            FAction->addItem(ActionText(i, action));
        }
    } else if (CanHandleSurplus(i)) {
        const TStoredBankOperation& o = FOperations[i];
        // With 50 remaining, one surplus entry booked and no candidates, the list reads refund,
        // other, undo. With nothing remaining, only the undo is left.
        if (o.Remaining() > Money()) {
            if (!FCandidates.isEmpty())
                FSurplusActions << bsaInvoice;
            FSurplusActions << bsaRefund << bsaOther;
        }
        if (o.SurplusCount > 0)
            FSurplusActions << bsaUndo;
        for (TBankSurplusAction action : FSurplusActions)
            FAction->addItem(SurplusActionText(i, action));
    }
    FAction->setCurrentIndex(FAction->count() > 0 ? 0 : -1);
}

// Reads the candidates and actions as they were last filled for the selection, so FillCandidates
// and then FillActions must come first.
void TfrmBankStatement::UpdateControls()
{
    const int i = SelectedIndex();
    const bool selected = i >= 0;
    const bool open = IsOpen(i);
    const bool surplusMode = !open && !FSurplusActions.isEmpty();
    const bool notListed = selected && FOperations[i].WhiteList.Status == bwsNotListed;
    const bool filed = notListed && FOperations[i].WhiteList.ZawNrDate.isValid();
    const bool hasCandidates = !FCandidates.isEmpty();
    SetControlEnabled(FLoadButton, FCanEdit);
    SetControlEnabled(FStrongButton, FCanEdit && StrongCount() > 0);
    SetControlEnabled(FProposedButton, FCanEdit && ProposedCount() > 0);
    SetControlEnabled(FWhiteListButton, FCanEdit && FChecker != nullptr);
    const bool actions = FCanEdit && ((open && !FActions.isEmpty()) || surplusMode);
    SetControlEnabled(FAction, actions);
    SetControlEnabled(FRunButton, actions);
    // Surplus mode implies a valid index, since FillActions fills that list only for one. The note
    // is hidden when undo is the only surplus action.
    const bool note = surplusMode && FOperations[i].Remaining() > Money();
    SetControlVisible(FSurplusNote, note);
    SetControlEnabled(FSurplusNote, note && FCanEdit);
    SetControlEnabled(FCandidate, FCanEdit && (open || surplusMode) && hasCandidates);
    SetControlEnabled(FSettleButton, FCanEdit && open && hasCandidates);
    SetControlEnabled(FSkipButton, FCanEdit && open);
    SetControlEnabled(FUndoButton, FCanEdit && selected && !open);
    // Once a filing date is stored the date field is locked, but the button beside it stays
    // enabled because it then undoes the filing. Printing needs no edit right.
    SetControlEnabled(FZawNrDate, FCanEdit && notListed && !filed);
    SetControlEnabled(FZawNrButton, FCanEdit && notListed);
    SetControlEnabled(FZawNrPrintButton, notListed);
    UpdateWhiteListPanel();
}

// Each call sets the date field again, to the stored filing date or to today, so a date typed but
// not saved does not survive a refresh.
void TfrmBankStatement::UpdateWhiteListPanel()
{
    const int i = SelectedIndex();
    QPalette palette = FWhiteListInfo->palette();
    // Without a selection the text, colour, button caption and date are all reset, otherwise those
    // of the previously chosen operation would stay visible.
    if (i < 0) {
        FWhiteListInfo->clear();
        palette.setColor(QPalette::WindowText, ThemeTextColor());
        FWhiteListInfo->setPalette(palette);
        FZawNrButton->setText(QStringLiteral("Zapisz złożenie ZAW-NR"));
        FZawNrDate->SetDate(Today());
        return;
    }
    const TStoredBankOperation& o = FOperations[i];
    FWhiteListInfo->setText(BankWhiteListDetailText(o, Today()));
    palette.setColor(QPalette::WindowText,
                     TBankWhiteListChecker::NeedsAttention(o) ? ThemeErrorColor() : ThemeTextColor());
    FWhiteListInfo->setPalette(palette);
    const bool filed = o.WhiteList.ZawNrDate.isValid();
    FZawNrButton->setText(filed ? QStringLiteral("Cofnij ZAW-NR") : QStringLiteral("Zapisz złożenie ZAW-NR"));
    FZawNrDate->SetDate(filed ? o.WhiteList.ZawNrDate : Today());
}

} // namespace vendaro
