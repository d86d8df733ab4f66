/*
 * Edits or shows one transfer. Initialize copies it into FTransfer, the base record, and FChecked,
 * the record behind the white list display, and then fills the editors. GetTransfer goes the other
 * way: it lays the editors over FTransfer and normalizes the result, which the title preview, the
 * white list text, the check and Save all work from. FLoading is raised while code fills the
 * editors, so their change signals do not act on a half-filled form. Save validates, stores and
 * makes the stored record the new base, after which Execute can hand it to the caller.
 */
#include "windows/transfers/TransferForm.h"

#include "base/DecimalText.h"
#include "base/TypedNumber.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "finance/transfers/TransferRepository.h"
#include "finance/transfers/TransferService.h"
#include "finance/transfers/TransferTitles.h"
#include "masterdata/whitelist/WhiteList.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "windows/transfers/CompanyAccountForm.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Przelew");
// Compared with the title's length in UpdateFullTitle, where exceeding it changes the colour but
// does not cut the text.
constexpr int kBankTitleLimit = 140;
// Characters of the joined document numbers shown in the label; the tooltip lists the documents
// uncut.
constexpr int kDocumentListLimit = 60;

// Typed in upper case.
void UpperCaseAsTyped(QLineEdit* edit)
{
    // textEdited is sent for typing but not for setText, so replacing the text here does not call
    // the handler again. setText moves the cursor to the end, hence the restored position: typing
    // m into "2610" after the 6 gives "26M10" with the cursor still at 3 instead of 5.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int position = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(position);
        }
    });
}

// Decides whether a white list result still applies. Account and NIP are compared in the form the
// white list functions give them, not as typed. Name and address are left out, so correcting those
// keeps the result.
bool SameRecipient(const TTransfer& a, const TTransfer& b)
{
    return WhiteListAccount(a.RecipientAccount) == WhiteListAccount(b.RecipientAccount)
        && WhiteListNip(a.RecipientNip) == WhiteListNip(b.RecipientNip);
}

} // namespace

// Builds the controls and connects them, without any transfer data. Lists that depend on the
// transfer, such as the payer accounts, stay empty until Initialize.
TfrmTransfer::TfrmTransfer(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    setObjectName(QStringLiteral("frmTransfer"));
    setWindowTitle(kTitle);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    TAppGroup* columns = AddPanel("pnlColumns", Body(), ldHorizontal);
    TAppGroup* left = AddPanel("pnlLeft", columns);
    TAppGroup* right = AddPanel("pnlRight", columns);

    TAppGroup* transfer = AddGroup("grpTransfer", left, QStringLiteral("Przelew"));
    QStringList kinds;
    // The order matters: Initialize, GetTransfer and ApplyKind take the list position as the
    // kind's code minus one, so a kind inserted in the middle would shift the others.
    for (TTransferKind kind : {tkStandard, tkSplitPayment, tkTax})
        kinds << TransferKindText(kind);
    cbKind = AddCombo("cbKind", transfer, QStringLiteral("Rodzaj:"), kinds, 220);
    cbAccount = AddCombo("cbAccount", transfer, QStringLiteral("Z rachunku:"), {});
    TAppGroup* dateRow = AddPanel("pnlDateAmount", transfer, ldHorizontal);
    deExecution = AddDate("deExecution", dateRow, QStringLiteral("Data realizacji:"));
    edAmount = AddText("edAmount", dateRow, QStringLiteral("Kwota (PLN):"), 20, 130);
    edAmount->setAlignment(Qt::AlignRight);
    edAmount->setToolTip(QStringLiteral("Kwota w złotych, np. 1234,56"));

    TAppGroup* recipient = AddGroup("grpRecipient", left, QStringLiteral("Odbiorca"));
    edRecipientName = AddText("edRecipientName", recipient, QStringLiteral("Nazwa:"), 70);
    edAddress1 = AddText("edAddress1", recipient, QStringLiteral("Adres:"), 35);
    edAddress2 = AddText("edAddress2", recipient, QStringLiteral("Kod, miejscowość:"), 35);
    edNip = AddText("edNip", recipient, QStringLiteral("NIP:"), 13, 130);
    edNip->setToolTip(
        QStringLiteral("NIP odbiorcy - wymagany przy podzielonej płatności i sprawdzeniu białej listy"));
    edRecipientAccount = AddText("edRecipientAccount", recipient, QStringLiteral("Rachunek:"), 40);
    edRecipientAccount->setToolTip(QStringLiteral("Numer rachunku NRB (26 cyfr) lub IBAN PL"));
    btnSelectRecipient = TAppCodeForm::AddButton("btnSelectRecipient", recipient,
                                                 QStringLiteral("Wybierz z kontrahentów"), aiContractor,
                                                 [this] { SelectRecipient(); });

    grpTitle = AddGroup("grpTitle", right, QStringLiteral("Tytuł"));
    edTitle = AddText("edTitle", grpTitle, QStringLiteral("Tytuł:"), 140);
    lblFullTitle = AddLabel("lblFullTitle", grpTitle, QString());
    lblFullTitle->setWordWrap(true);
    edNotes = AddText("edNotes", grpTitle, QStringLiteral("Uwagi:"), 250);
    lblDocuments = AddLabel("lblDocuments", grpTitle, QString());
    lblDocuments->setWordWrap(true);

    grpSplit = AddGroup("grpSplitPayment", right, QStringLiteral("Podzielona płatność (MPP)"), ldHorizontal);
    edInvoice = AddText("edInvoice", grpSplit, QStringLiteral("Numer KSeF / faktury:"), 35, 230);
    edVat = AddText("edVat", grpSplit, QStringLiteral("Kwota VAT:"), 20, 110);
    edVat->setAlignment(Qt::AlignRight);

    grpTax = AddGroup("grpTax", right, QStringLiteral("Przelew do urzędu skarbowego"));
    TAppGroup* idRow = AddPanel("pnlTaxId", grpTax, ldHorizontal);
    QStringList idTypes;
    // Filled in the order of TaxIdentifierTypes, so that a list position can be used directly as
    // an index into it.
    for (const QString& code : TaxIdentifierTypes())
        idTypes << TaxIdentifierTypeText(code);
    cbTaxIdType = AddCombo("cbTaxIdType", idRow, QStringLiteral("Typ identyfikatora:"), idTypes, 180);
    edTaxId = AddText("edTaxId", idRow, QStringLiteral("Identyfikator:"), 14, 140);
    TAppGroup* periodRow = AddPanel("pnlTaxPeriod", grpTax, ldHorizontal);
    edTaxPeriod = AddText("edTaxPeriod", periodRow, QStringLiteral("Okres:"), 7, 80);
    edTaxPeriod->setToolTip(QStringLiteral("Okres: RR + R (rok) / P (półrocze) / K (kwartał) / M (miesiąc) / "
                                           "D (dekada) / J (dzień), np. 26M10, 26K03, 26R"));
    edTaxForm = AddText("edTaxForm", periodRow, QStringLiteral("Symbol formularza:"), 7, 80);
    edTaxForm->setToolTip(
        QStringLiteral("Symbol formularza lub płatności, np. VAT-7, PIT-5L, PIT-36L, PPL, CIT-8"));
    UpperCaseAsTyped(edTaxPeriod);
    UpperCaseAsTyped(edTaxForm);
    edTaxObligation = AddText("edTaxObligation", grpTax, QStringLiteral("Identyfikacja zobowiązania:"), 21);

    grpWhiteList = AddGroup("grpWhiteList", right, QStringLiteral("Biała lista"), ldHorizontal);
    lblWhiteList = AddLabel("lblWhiteList", grpWhiteList, QString());
    lblWhiteList->setWordWrap(true);
    btnCheckWhiteList = TAppCodeForm::AddButton("btnCheckWhiteList", grpWhiteList,
                                                QStringLiteral("Sprawdź na białej liście"), aiVerify,
                                                [this] { CheckWhiteList(); });

    // The window closes with mrOk after a successful Save. On a failure it stays open with the
    // entries and the error in the status line.
    btnSave = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    btnSave->setDefault(true);
    btnCancel = AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    btnCancel->setAutoDefault(false);
    // A focused auto-default button would take Enter away from btnSave, the default button.
    for (QPushButton* button : {btnSelectRecipient, btnCheckWhiteList})
        button->setAutoDefault(false);

    // The kind has a handler of its own because it also decides which groups are visible, and that
    // has to be settled along with the texts.
    connect(cbKind, &QComboBox::currentIndexChanged, this, [this] {
        if (FLoading)
            return;
        ApplyKind();
        UpdateFullTitle();
        UpdateWhiteList();
    });
    // textChanged, unlike textEdited, is also sent when code calls setText. That is why
    // EditorChanged has to test FLoading.
    for (QLineEdit* edit : {edAmount, edRecipientName, edAddress1, edAddress2, edNip, edRecipientAccount, edTitle,
                            edInvoice, edVat, edTaxId, edTaxPeriod, edTaxForm, edTaxObligation})
        connect(edit, &QLineEdit::textChanged, this, [this] { EditorChanged(); });
    for (QComboBox* combo : {cbAccount, cbTaxIdType})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { EditorChanged(); });

    SetStatus(QString());
    resize(1040, 620);
}

TfrmTransfer::~TfrmTransfer() = default;

// The caller's transfer is both input and result, and it is overwritten only after mrOk. On cancel
// it keeps its old values, even if a white list check was made in the meantime.
bool TfrmTransfer::Execute(TTransferService* service, TTransfer& transfer, bool readOnly,
                           TTransferSelectRecipientFunc selectRecipient, QWidget* owner)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmTransfer>(owner);
    form->Initialize(service, transfer, readOnly, std::move(selectRecipient));
    if (RunModal(*form) != mrOk)
        return false;
    transfer = form->Transfer();
    return true;
}

// Sets value in every case: to the parsed amount, or to zero when the text cannot be read or
// breaks the rules. GetTransfer relies on this, since an unreadable text would otherwise leave the
// amount of the base record in place.
bool TfrmTransfer::TryParseAmount(const QString& text, Money& value)
{
    // Brought to grosze once, on all typed digits, halves to even; ten
    // trillion złoty is beyond any transfer.
    TTypedAmountRules rules;
    rules.Limit = Money::FromInt(10'000'000'000'000LL);
    rules.AllowExponent = true;
    const std::optional<Money> parsed = ParseTypedAmount(text, rules);
    value = parsed.value_or(Money());
    return parsed.has_value();
}

// A zero amount becomes an empty text, so a new transfer opens with a blank field instead of
// "0,00"; 1234.56 becomes "1234,56".
QString TfrmTransfer::AmountText(Money value)
{
    return value.IsZero() ? QString() : value.ToFixed(2, u',');
}

// Can be called with a null service, which leaves the account list empty and the white list button
// disabled. Service and transfer are stored first because FillAccounts reads both.
void TfrmTransfer::Initialize(TTransferService* service, const TTransfer& transfer, bool readOnly,
                              TTransferSelectRecipientFunc selectRecipient)
{
    FService = service;
    FTransfer = transfer;
    // A check result that came with the transfer is thereby shown until the recipient is changed.
    FChecked = transfer;
    // A transfer that no longer allows editing is opened for viewing even when the caller asked
    // for editing.
    FReadOnly = readOnly || !transfer.CanEdit();
    FSelectRecipient = std::move(selectRecipient);
    // Each setter below can send a change signal. Handled at once, it would make GetTransfer mix
    // new values with editors not filled yet.
    FLoading = true;
    try {
        FillAccounts();
        cbKind->setCurrentIndex(TransferKindToCode(transfer.Kind) - 1);
        // A transfer without a valid date is offered for today.
        deExecution->SetDate(transfer.ExecutionDate.isValid() ? transfer.ExecutionDate : Clock::Today());
        edAmount->setText(AmountText(transfer.Amount));
        edVat->setText(AmountText(transfer.VatAmount));
        edRecipientName->setText(transfer.RecipientName);
        edAddress1->setText(transfer.RecipientAddress1);
        edAddress2->setText(transfer.RecipientAddress2);
        edNip->setText(transfer.RecipientNip);
        edRecipientAccount->setText(FormatNrb(WhiteListAccount(transfer.RecipientAccount)));
        edTitle->setText(transfer.Title);
        edInvoice->setText(transfer.InvoiceNumber);
        edTaxId->setText(transfer.TaxIdentifier);
        edTaxPeriod->setText(transfer.TaxPeriod);
        edTaxForm->setText(transfer.TaxForm);
        edTaxObligation->setText(transfer.TaxObligationId);
        edNotes->setText(transfer.Notes);
        // A type that is not in the list gives -1, which is raised to 0, so the first type is
        // selected.
        cbTaxIdType->setCurrentIndex(std::max<int>(0, TaxIdentifierTypes().indexOf(transfer.TaxIdentifierType)));
    } catch (...) {
        // Lowered before the exception goes on, or the form would ignore every later change in its
        // editors.
        FLoading = false;
        throw;
    }
    FLoading = false;

    // An Id of 0 marks a transfer that has not been stored yet; FillAccounts uses the same test.
    SetTitle(kTitle, transfer.Id == 0 ? QStringLiteral("Nowy przelew")
                                      : Format("Przelew nr %d - %s", transfer.Id, TransferStatusText(transfer.Status)));
    setWindowTitle(kTitle);
    SetControlVisible(btnSelectRecipient, bool(FSelectRecipient));
    for (QWidget* control : EditControls())
        SetControlEnabled(control, !FReadOnly);
    SetControlEnabled(btnCheckWhiteList, !FReadOnly && FService);

    // These calls replace the updates held back during loading. They have to come after FLoading
    // is lowered, as UpdateFullTitle returns at once while it is set.
    ApplyKind();
    UpdateWhiteList();
    UpdateDocuments();
    UpdateFullTitle();
    SetStatus(QString());
    if (FReadOnly && FService)
        SetStatus(Format("Przelew w stanie \"%s\" - tylko podgląd.", TransferStatusText(transfer.Status)));
}

// The controls that are disabled in view mode, btnSave among them. btnCheckWhiteList is missing
// because it also depends on the service and is set separately, and btnCancel because it must stay
// usable.
QList<QWidget*> TfrmTransfer::EditControls() const
{
    return {cbKind,      cbAccount, deExecution, edAmount,  edRecipientName, edAddress1, edAddress2,
            edNip,       edRecipientAccount,     btnSelectRecipient,         edTitle,    edInvoice,
            edVat,       cbTaxIdType,            edTaxId,   edTaxPeriod,     edTaxForm,  edTaxObligation,
            edNotes,     btnSave};
}

// Fills FAccounts and cbAccount in step, so the combo's index is also the index in FAccounts. An
// inactive account is left out unless the transfer already uses it. With accounts 4 (active), 7
// (inactive) and 9 (active), a transfer paid from 7 gets all three, while one paid from 9 gets 4
// and 9 and index 1.
void TfrmTransfer::FillAccounts()
{
    FAccounts.clear();
    cbAccount->clear();
    if (FService && FService->Repository()) {
        for (const TCompanyBankAccount& account : FService->Repository()->GetAccounts(FTransfer.CompanyId, false)) {
            if (!account.Active && account.Id != FTransfer.CompanyAccountId)
                continue;
            FAccounts << account;
            cbAccount->addItem(account.Describe() + (account.Active ? QString() : QStringLiteral(" - nieaktywny")));
        }
    }
    // A new transfer without a matching account gets the first one. A stored transfer whose
    // account is gone keeps -1, so it is not moved to another account unnoticed.
    int index = IndexOfAccount(FAccounts, FTransfer.CompanyAccountId);
    if (index < 0 && !FAccounts.isEmpty() && FTransfer.Id == 0)
        index = 0;
    // Set even when it is -1, because a combo box selects its first entry by itself when items are
    // added to an empty list.
    cbAccount->setCurrentIndex(index);
}

// Starts from a copy of FTransfer, so whatever has no editor, such as the Id, the documents and
// the contractor, is carried along. Nothing in the form changes, which lets the preview call it on
// each keystroke.
TTransfer TfrmTransfer::GetTransfer() const
{
    TTransfer t = FTransfer;
    const int kind = cbKind->currentIndex();
    // Turns the list position back into a code: index 0 is code 1. No selection counts as a
    // standard transfer.
    t.Kind = kind < 0 ? tkStandard : TransferKindFromCode(kind + 1);
    const int account = cbAccount->currentIndex();
    if (account >= 0 && account < FAccounts.size()) {
        t.CompanyAccountId = FAccounts[account].Id;
        t.PayerAccount = FAccounts[account].AccountNumber;
    } else {
        // Without a selected account both fields are cleared, so the account of the base record
        // cannot slip through.
        t.CompanyAccountId = 0;
        t.PayerAccount.clear();
    }
    t.ExecutionDate = deExecution->IsEmpty() ? QDate() : deExecution->Date();
    // The result is ignored here and an unreadable amount arrives as zero. Save therefore parses
    // the text itself before it relies on this record.
    TryParseAmount(edAmount->text(), t.Amount);
    TryParseAmount(edVat->text(), t.VatAmount);
    t.RecipientName = edRecipientName->text();
    t.RecipientAddress1 = edAddress1->text();
    t.RecipientAddress2 = edAddress2->text();
    t.RecipientNip = edNip->text();
    t.RecipientAccount = edRecipientAccount->text();
    t.Title = edTitle->text();
    t.InvoiceNumber = edInvoice->text();
    t.TaxIdentifier = edTaxId->text();
    t.TaxPeriod = edTaxPeriod->text();
    t.TaxForm = edTaxForm->text();
    t.TaxObligationId = edTaxObligation->text();
    t.Notes = edNotes->text();
    const int type = cbTaxIdType->currentIndex();
    t.TaxIdentifierType = type >= 0 && type < TaxIdentifierTypes().size() ? TaxIdentifierTypes()[type] : QString();
    // Callers get the normalized form, so preview, check, validation and storing all see the same
    // values, which may differ from the text in the editors.
    return NormalizeTransfer(t);
}

// Finds the caption through the form layout, as the form keeps just a pointer to the editor. Null
// when the group has no form layout or the label is of another type.
QLabel* TfrmTransfer::TitleCaption() const
{
    QFormLayout* form = grpTitle->FormLayout();
    return form ? qobject_cast<QLabel*>(form->labelForField(edTitle)) : nullptr;
}

// Shows the groups that belong to the kind: grpSplit for split payment, grpTax for tax, and
// grpWhiteList for all but tax. Hiding a group does not clear its editors, so their entries are
// back when the user returns to that kind.
void TfrmTransfer::ApplyKind()
{
    const int index = cbKind->currentIndex();
    const TTransferKind kind = index < 0 ? tkStandard : TransferKindFromCode(index + 1);
    grpSplit->setVisible(kind == tkSplitPayment);
    grpTax->setVisible(kind == tkTax);
    grpWhiteList->setVisible(kind != tkTax);
    if (QLabel* caption = TitleCaption())
        caption->setText(kind == tkStandard ? QStringLiteral("Tytuł:") : QStringLiteral("Opis (TXT):"));
}

void TfrmTransfer::EditorChanged()
{
    if (FLoading)
        return;
    UpdateFullTitle();
    UpdateWhiteList();
}

QString TfrmTransfer::FullTitleText() const { return lblFullTitle->text(); }
QString TfrmTransfer::WhiteListText() const { return lblWhiteList->text(); }
// isHidden tests the label's own state. isVisible would also be false as long as the window itself
// is not shown.
QString TfrmTransfer::DocumentsText() const { return lblDocuments->isHidden() ? QString() : lblDocuments->text(); }

// Shows the title built from the current entries with its length, for example "(152/140)" in the
// error colour. Exactly 140 characters still have the normal colour, and an empty title is shown
// as "-" with length 0.
void TfrmTransfer::UpdateFullTitle()
{
    if (FLoading)
        return;
    const QString title = GetTransfer().BankTitle();
    lblFullTitle->setText(Format("Tytuł dla banku (%d/%d): %s", int(title.size()), kBankTitleLimit,
                                 title.isEmpty() ? QStringLiteral("-") : title));
    SetTextColor(lblFullTitle, title.size() > kBankTitleLimit ? ThemeErrorColor() : ThemeTextColor());
}

void TfrmTransfer::UpdateWhiteList()
{
    // While the editors are being filled, the base record is the reliable source.
    const TTransfer t = FLoading ? FTransfer : GetTransfer();
    if (!t.RequiresWhiteList()) {
        lblWhiteList->setText(QStringLiteral("Nie dotyczy - przelew do 15 000 zł lub podatkowy."));
        SetTextColor(lblWhiteList, ThemeTextColor());
        return;
    }
    // The last result counts only for the recipient it was obtained for. After a check of account
    // A, typing account B brings up the reminder to check; typing A again brings the result back
    // without another query, because FChecked is not cleared.
    const TTransferWhiteListStatus status = SameRecipient(t, FChecked) ? FChecked.WhiteListStatus : twsNotChecked;
    const QString date = FChecked.WhiteListDate.date().toString(QStringLiteral("yyyy-MM-dd"));
    if (status == twsListed) {
        lblWhiteList->setText(Format("Rachunek na wykazie (%s, %s).", date, FChecked.WhiteListEvidence));
        SetTextColor(lblWhiteList, ThemeSuccessColor());
    } else if (status == twsNotListed) {
        lblWhiteList->setText(Format("Rachunek spoza wykazu (%s)! Zapłata powyżej 15 000 zł - brak kosztu "
                                     "podatkowego, chyba że złożysz ZAW-NR w ciągu 7 dni.",
                                     date));
        SetTextColor(lblWhiteList, ThemeErrorColor());
    } else {
        lblWhiteList->setText(
            QStringLiteral("Kwota powyżej 15 000 zł - sprawdź rachunek odbiorcy na białej liście w dniu zlecenia."));
        SetTextColor(lblWhiteList, ThemeWarningColor());
    }
}

// Works from FTransfer alone, since the documents cannot be edited here. The label is hidden
// unless there are several invoices or a collective identifier.
void TfrmTransfer::UpdateDocuments()
{
    if (!FTransfer.IsMultiInvoice() && FTransfer.CollectiveId.isEmpty()) {
        lblDocuments->clear();
        lblDocuments->setToolTip(QString());
        SetControlVisible(lblDocuments, false);
        return;
    }
    QString numbers = TransferDocumentNumbers(FTransfer.Documents, QStringLiteral(", "));
    // Cuts the list at 60 characters, possibly inside a number, and drops spaces left at the end
    // so that the dots follow the text directly. If the 60th character is a space, 59 characters
    // and "..." remain. The count in front still covers all documents.
    if (numbers.size() > kDocumentListLimit) {
        numbers = numbers.left(kDocumentListLimit);
        while (!numbers.isEmpty() && numbers.back().isSpace())
            numbers.chop(1);
        numbers += QStringLiteral("...");
    }
    QString text = Format("Faktury (%d): %s", int(FTransfer.Documents.size()), numbers);
    if (!FTransfer.CollectiveId.isEmpty())
        text = QStringLiteral("Identyfikator zbiorczy KSeF ") + FTransfer.CollectiveId + QStringLiteral(" - ") + text;
    QStringList hint;
    for (const TTransferDocument& document : FTransfer.Documents)
        hint << Format("%s: %s PLN%s", document.Number, AmountText(document.Amount),
                       document.KsefNumber.isEmpty() ? QString() : QStringLiteral(" (KSeF ") + document.KsefNumber + u')');
    lblDocuments->setText(text);
    lblDocuments->setToolTip(hint.join(QStringLiteral("\r\n")));
    SetControlVisible(lblDocuments, true);
}

// Takes the current entries, lets the record apply the recipient and writes the recipient fields
// back to the editors. Other entries, such as amount and title, stay as typed.
void TfrmTransfer::ApplyRecipient(const TTransferRecipient& recipient)
{
    TTransfer t = GetTransfer();
    t.ApplyRecipient(recipient);
    // The contractor has no editor and t is discarded at the end, so the id must go into the base
    // record for GetTransfer to find it.
    FTransfer.ContractorId = recipient.ContractorId;
    // Five setText calls would otherwise each refresh the texts with a mix of old and new
    // recipient; one refresh follows at the end.
    FLoading = true;
    edRecipientName->setText(t.RecipientName);
    edAddress1->setText(t.RecipientAddress1);
    edAddress2->setText(t.RecipientAddress2);
    edNip->setText(t.RecipientNip);
    edRecipientAccount->setText(FormatNrb(t.RecipientAccount));
    FLoading = false;
    UpdateFullTitle();
    UpdateWhiteList();
}

// False when the choice was cancelled, failed or is not available; the editors are then unchanged.
bool TfrmTransfer::SelectRecipient()
{
    if (FReadOnly || !FSelectRecipient)
        return false;
    TTransferRecipient recipient;
    try {
        if (!FSelectRecipient(recipient))
            return false;
    } catch (const std::exception& e) {
        // The recipients are read from the company's contractors when asked for.
        SetStatus(ExceptionText(e), true);
        return false;
    }
    ApplyRecipient(recipient);
    SetStatus(EndSentence(QStringLiteral("Wybrano odbiorcę: ") + recipient.Name));
    return true;
}

// Returns whether the check ran, not whether the account is listed: an account outside the list
// also gives true, with the message shown as an error.
bool TfrmTransfer::CheckWhiteList()
{
    if (!FService || FReadOnly)
        return false;
    TTransfer t = GetTransfer();
    // Compared with the base record and not with FChecked, since the question is whether the
    // result belongs to the transfer as it was loaded or last saved.
    const bool other = !SameRecipient(t, FTransfer);
    // A changed recipient is checked without recording on the stored transfer.
    const int id = t.Id;
    if (other)
        t.Id = 0;
    QString message;
    bool ran = false;
    {
        // Override cursors are stacked, so this one needs exactly one restore on either way out,
        // or the wait cursor would stay.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            ran = FService->CheckWhiteList(t, message);
        } catch (const std::exception& e) {
            QApplication::restoreOverrideCursor();
            SetStatus(ExceptionText(e), true);
            return false;
        }
        QApplication::restoreOverrideCursor();
    }
    // The real Id goes back in before t is kept in FChecked.
    t.Id = id;
    // A check that did not run leaves FChecked alone, so an earlier result stays on display.
    if (ran) {
        FChecked = t;
        // The result enters the base record only for that record's own recipient. From there
        // GetTransfer carries it into what Save stores.
        if (SameRecipient(t, FTransfer)) {
            FTransfer.WhiteListStatus = t.WhiteListStatus;
            FTransfer.WhiteListDate = t.WhiteListDate;
            FTransfer.WhiteListEvidence = t.WhiteListEvidence;
        }
    }
    UpdateWhiteList();
    SetStatus(message, !ran || t.WhiteListStatus == twsNotListed);
    return ran;
}

// Leads from a validation error to the control to focus. The currency has no editor and points to
// the amount, an address error to the first address line. Null for other fields, in which case
// Save shows the message without moving the focus.
QWidget* TfrmTransfer::FieldControl(TTransferField field) const
{
    switch (field) {
    case tfPayerAccount: return cbAccount;
    case tfRecipientName: return edRecipientName;
    case tfRecipientAddress: return edAddress1;
    case tfRecipientAccount: return edRecipientAccount;
    case tfRecipientNip: return edNip;
    case tfAmount:
    case tfCurrency: return edAmount;
    case tfTitle: return edTitle;
    case tfExecutionDate: return deExecution;
    case tfInvoiceNumber: return edInvoice;
    case tfVatAmount: return edVat;
    case tfTaxIdentifier: return edTaxId;
    case tfTaxPeriod: return edTaxPeriod;
    case tfTaxForm: return edTaxForm;
    default: return nullptr;
    }
}

// Checks in order: amount text, validation, storing. The first failure ends it with a message and
// false, and FTransfer is not touched until the service has saved without an exception.
bool TfrmTransfer::Save()
{
    if (!FService || FReadOnly)
        return false;
    Money amount;
    // Tested on the text itself, because in GetTransfer an unreadable amount can no longer be told
    // from zero.
    if (!TryParseAmount(edAmount->text(), amount)) {
        SetStatus(QStringLiteral("Podaj kwotę przelewu, np. 1234,56."), true);
        FocusControl(edAmount);
        return false;
    }
    TTransfer t = GetTransfer();
    const TTransferValidationResult check = ValidateTransfer(t);
    if (!check.IsValid()) {
        SetStatus(check.Message, true);
        if (QWidget* control = FieldControl(check.Field))
            FocusControl(control);
        return false;
    }
    try {
        FService->Save(t);
    } catch (const std::exception& e) {
        SetStatus(QStringLiteral("Nie zapisano przelewu: ") + ExceptionText(e), true);
        return false;
    }
    // The stored record becomes the base for further editing and for the white list display, so
    // both now refer to the same recipient.
    FTransfer = t;
    FChecked = t;
    UpdateWhiteList();
    SetStatus(QStringLiteral("Zapisano przelew: ") + t.Describe() + u'.');
    return true;
}

void TfrmTransfer::SetStatus(const QString& text, bool isError) { SetAccountWindowStatus(*this, text, isError); }

// Label and status colours were fixed with the old theme's values when the texts were set, so the
// texts are built again to take the new ones.
void TfrmTransfer::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    SetStatus(StatusText(), StatusIsError());
    UpdateWhiteList();
    UpdateDocuments();
    UpdateFullTitle();
}

// In view mode the editors are disabled and cannot take the focus, so it goes to btnCancel.
QWidget* TfrmTransfer::InitialFocusControl() const
{
    return FReadOnly ? static_cast<QWidget*>(btnCancel) : edRecipientName;
}

} // namespace vendaro
