/*
 * Edits one bank account in a dialog and keeps its white-list answer in step with the number in
 * the box. LoadAccount fills the controls, a user's change goes through EditorChange to refresh
 * the status texts, and Save takes ReadAccount's result through validation and the caller's
 * callback. FAccount stays the last loaded or saved account, and ReadAccount compares the number
 * with it. FUpdating marks changes made by code, so loading a record or tidying a box doesn't
 * count as typing.
 */
#include "windows/contractors/BankAccountForm.h"

#include "masterdata/company/TaxIdentifiers.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

TfrmBankAccount::TfrmBankAccount(QWidget* owner) : TContractorDialog(owner, QStringLiteral("Rachunek bankowy"))
{
    setObjectName(QStringLiteral("frmBankAccount"));
    setWindowTitle(QStringLiteral("Rachunek bankowy"));
    resize(560, 420);
    FAccount.Currency = QStringLiteral("PLN");

    TAppGroup* group = AddGroup("grpAccount", Body(), QStringLiteral("Rachunek"));
    edNumber = AddText("edNumber", group, QStringLiteral("Numer rachunku:"), 50);
    edNumber->setToolTip(
        QStringLiteral("FA(3): Platnosc/RachunekBankowy/NrRB - NRB (26 cyfr) lub IBAN; spacje są usuwane."));
    QStringList currencies;
    FillCurrencyList(currencies);
    cbCurrency = AddCombo("cbCurrency", group, QStringLiteral("Waluta:"), currencies, 120);
    cbCurrency->setMaxVisibleItems(15);
    cbCurrency->setToolTip(
        QStringLiteral("Waluta rachunku - na fakturę w tej walucie trafia rachunek domyślny waluty."));
    edSwift = AddText("edSwift", group, QStringLiteral("SWIFT:"), 11, 140);
    edSwift->setToolTip(QStringLiteral("FA(3): RachunekBankowy/SWIFT - 8 lub 11 znaków, opcjonalny."));
    edBankName = AddText("edBankName", group, QStringLiteral("Nazwa banku:"), 256);
    edBankName->setToolTip(QStringLiteral("FA(3): RachunekBankowy/NazwaBanku."));
    edDescription = AddText("edDescription", group, QStringLiteral("Opis:"), 256);
    edDescription->setToolTip(QStringLiteral("FA(3): RachunekBankowy/OpisRachunku."));
    chkDefault = AddCheck("chkDefault", group, QStringLiteral("Rachunek domyślny w tej walucie"));
    chkDefault->setToolTip(QStringLiteral("Rachunek podstawiany na fakturach w swojej walucie."));
    lblWhiteList = new QLabel;
    lblWhiteList->setObjectName(QStringLiteral("lblWhiteList"));
    AddItem(group, lblWhiteList, QStringLiteral("Biała lista:"));

    for (QLineEdit* edit : {edNumber, edSwift, edBankName, edDescription}) {
        connect(edit, &QLineEdit::textChanged, this, [this] { EditorChange(); });
        edit->installEventFilter(this);
    }
    connect(cbCurrency, &QComboBox::currentTextChanged, this, [this] { EditorChange(); });
    connect(chkDefault, &QCheckBox::toggled, this, [this] { EditorChange(); });

    QPushButton* save = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    save->setDefault(true);
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);

    // Runs with the signals already connected; FUpdating inside LoadAccount keeps this first fill
    // from counting as an edit.
    LoadAccount(FAccount, QString());
    ApplyWindowScale(this);
}

// The account is written back only after mrOk, so it keeps its value on cancel; on success it
// carries what the callback put in, such as an id.
bool TfrmBankAccount::Execute(TContractorBankAccount& account, const QString& contractorName,
                              TBankAccountSaveFunc saveFunc)
{
    InitializeAppTheme();
    TfrmBankAccount form;
    form.SetSaveFunc(std::move(saveFunc));
    form.LoadAccount(account, contractorName);
    if (RunModal(form) != mrOk)
        return false;
    account = form.Account();
    return true;
}

void TfrmBankAccount::LoadAccount(const TContractorBankAccount& account, const QString& contractorName)
{
    FAccount = account;
    FUpdating = true;
    edNumber->setText(account.FormattedNumber());
    // findText matches case by default, hence the upper case: "eur" selects EUR, and an empty
    // currency selects PLN.
    const QString currency = account.Currency.isEmpty() ? QStringLiteral("PLN") : account.Currency.toUpper();
    // A code outside the list is added, otherwise findText would give -1 and the account's
    // currency would vanish from the box.
    if (cbCurrency->findText(currency) < 0)
        cbCurrency->addItem(currency);
    cbCurrency->setCurrentIndex(cbCurrency->findText(currency));
    edSwift->setText(account.Swift);
    edBankName->setText(account.BankName);
    edDescription->setText(account.Description);
    chkDefault->setChecked(account.IsDefault);
    FUpdating = false;
    const QString title =
        account.Id != 0 ? QStringLiteral("Rachunek bankowy") : QStringLiteral("Nowy rachunek bankowy");
    SetTitle(title, contractorName.isEmpty() ? QString() : QStringLiteral("Kontrahent: ") + contractorName);
    setWindowTitle(title);
    // A new account starts with a hint instead of a complaint about its empty number; a stored one
    // is checked at once.
    FShowValidation = account.Id != 0;
    RefreshWhiteList();
    RefreshStatus();
}

TContractorBankAccount TfrmBankAccount::ReadAccount() const
{
    TContractorBankAccount account = FAccount;
    account.AccountNumber = edNumber->text();
    account.Currency = cbCurrency->currentText();
    account.Swift = edSwift->text();
    account.BankName = edBankName->text();
    account.Description = edDescription->text();
    account.IsDefault = chkDefault->isChecked();
    account = NormalizeContractorBankAccount(account);
    // Both sides are normalised, so a difference that normalising removes keeps the answer.
    // FAccount isn't touched, so typing the old number again brings its status and date back.
    if (account.AccountNumber != NormalizeContractorBankAccount(FAccount).AccountNumber) {
        // Another number: the white-list answer was about the old one.
        account.WhiteListStatus = account.IsDomestic() ? wlNotChecked : wlNotApplicable;
        account.WhiteListDate = QDateTime();
        account.WhiteListRequestId.clear();
    }
    return account;
}

QString TfrmBankAccount::WhiteListText() const { return lblWhiteList->text(); }

void TfrmBankAccount::RefreshWhiteList()
{
    // Reads the boxes, not FAccount, so the label drops an old answer as soon as the number
    // differs.
    const TContractorBankAccount account = ReadAccount();
    QString text = WhiteListStatusCaption(account.WhiteListStatus);
    if (account.WhiteListDate.isValid())
        text += QStringLiteral(" (") + DateText(account.WhiteListDate.date()) + u')';
    lblWhiteList->setText(text);
    SetTextColor(lblWhiteList, account.WhiteListStatus == wlListed      ? ThemeSuccessColor()
                               : account.WhiteListStatus == wlNotListed ? ThemeErrorColor()
                                                                        : ThemeTextColor());
}

void TfrmBankAccount::RefreshStatus()
{
    if (!FShowValidation) {
        ShowStatus(QStringLiteral("Wpisz numer rachunku i wybierz walutę."), skInfo);
        return;
    }
    const TValidationResult result = ValidateBankAccount(ReadAccount(), {});
    ShowStatus(result.Message, result.Kind);
}

void TfrmBankAccount::EditorChange()
{
    if (FUpdating)
        return;
    // From the first change on, the validation result replaces the hint, even if the boxes are
    // emptied again.
    FShowValidation = true;
    RefreshWhiteList();
    RefreshStatus();
}

void TfrmBankAccount::EditorExit(QLineEdit* edit)
{
    if (FUpdating)
        return;
    // Without the flag, a setText that alters the text would run EditorChange for a change the
    // user didn't type.
    FUpdating = true;
    if (edit == edNumber) {
        TContractorBankAccount typed;
        // The temporary account serves only to reach FormattedNumber, which LoadAccount uses too,
        // so a typed number ends up looking like a loaded one.
        typed.AccountNumber = RemoveWhitespace(edit->text()).toUpper();
        edit->setText(typed.FormattedNumber());
    } else if (edit == edSwift) {
        edit->setText(RemoveWhitespace(edit->text()).toUpper());
    } else {
        edit->setText(CollapseWhitespace(edit->text()));
    }
    FUpdating = false;
}

// The event isn't swallowed after the tidying; the base class still decides what becomes of it.
bool TfrmBankAccount::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut)
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            EditorExit(edit);
    return TAppCodeForm::eventFilter(watched, event);
}

// Gives nullptr for fields this dialog has no control for; SaveChecked then moves no focus.
QWidget* TfrmBankAccount::FieldControl(TContractorField field) const
{
    switch (field) {
    case cfAccountNumber:
        return edNumber;
    case cfAccountCurrency:
        return cbCurrency;
    case cfAccountSwift:
        return edSwift;
    case cfAccountBankName:
        return edBankName;
    case cfAccountDescription:
        return edDescription;
    default:
        return nullptr;
    }
}

bool TfrmBankAccount::Save()
{
    FShowValidation = true;
    TContractorBankAccount account = ReadAccount();
    const TValidationResult result = ValidateBankAccount(account, {});
    // The lambda holds account by reference, so an id assigned by the callback reaches FAccount
    // below. With no callback the empty function makes SaveChecked skip storing, and the save
    // succeeds once validation passes.
    const auto store = FSaveFunc ? std::function<bool(QString&)>([&](QString& message) { return FSaveFunc(account, message); })
                                 : std::function<bool(QString&)>();
    if (!SaveChecked(result, FieldControl(result.Field), store, QStringLiteral("Nie udało się zapisać rachunku."),
                     QStringLiteral("Zapisano rachunek.")))
        return false;
    FAccount = account;
    return true;
}

void TfrmBankAccount::ThemeChanged()
{
    TContractorDialog::ThemeChanged();
    // The label is created after the boxes, so once it exists RefreshWhiteList can read them all;
    // its colour comes from the theme and must be set again.
    if (lblWhiteList)
        RefreshWhiteList();
}

} // namespace vendaro
