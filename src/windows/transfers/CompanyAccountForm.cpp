/*
 * Holds the helpers of the account windows and the modal editor of one company bank account.
 * Initialize fills the controls from an account, GetAccount lays their values over the copy kept
 * in FAccount, and Save validates and stores the result. A successful Save replaces FAccount and
 * closes the window with mrOk, and Execute then copies FAccount back to the caller. Initialize has
 * to come before Save, since it supplies the repository. The free functions take a form or a view
 * as a parameter, so other windows can share them.
 */
#include "windows/transfers/CompanyAccountForm.h"

#include "base/Exceptions.h"
#include "masterdata/whitelist/WhiteList.h"
#include "finance/transfers/TransferRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppWindowState.h"
#include "ui/framework/AppTheme.h"

#include "ui/grid/AppGridTable.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QTableView>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <memory>

namespace vendaro {

void SetAccountWindowStatus(TAppCodeForm& form, const QString& text, bool isError)
{
    // The qualified name picks the base version; the form's own SetStatus leads back here.
    form.TAppCodeForm::SetStatus(text, isError);
    // An error or an empty text keeps the colour the base call gave it.
    if (!isError && !text.isEmpty())
        SetTextColor(form.StatusLabel(), ThemeSuccessColor());
}

void ApplyPlainTransferList(QTableView* view)
{
    TAppGridTable* table = TAppGridTable::Find(view);
    if (!table)
        return;
    table->ClearGrouping();
    table->SetGroupByBoxVisible(false);
    table->SetAllowGrouping(false);
    for (TAppGridColumn* column : table->Columns())
        column->SetGroupable(false);
}

// Meant to be called from an event filter: a true result means the key has been used up, while the
// show event is only observed and still returns false.
bool HandleTransferListEvent(QTableView* view, QObject* watched, QEvent* event, const std::function<void()>& edit,
                             const std::function<void()>& add, const std::function<void()>& remove)
{
    if (watched != view)
        return false;
    // The zero timer runs after the current event is finished, so the plain layout is applied
    // last. With the view as context, the call is dropped if the view is destroyed first.
    if (event->type() == QEvent::Show)
        QTimer::singleShot(0, view, [view] { ApplyPlainTransferList(view); });
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the numeric keypad carries KeypadModifier, so that flag is masked out. Any other
    // modifier, as in Shift+Delete, leaves the key alone.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const std::function<void()>* action = nullptr;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        action = &edit;
    else if (key->key() == Qt::Key_Insert)
        action = &add;
    else if (key->key() == Qt::Key_Delete)
        action = &remove;
    // Covers both a key with no role here and an empty function from the caller, which would throw
    // when called.
    if (!action || !*action)
        return false;
    (*action)();
    return true;
}

TfrmCompanyAccount::TfrmCompanyAccount(QWidget* owner) : TAppCodeForm(owner, QStringLiteral("Rachunek firmy"))
{
    setObjectName(QStringLiteral("frmCompanyAccount"));
    setWindowTitle(QStringLiteral("Rachunek firmy"));
    // A dialog with only a close button in its title bar.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    TAppGroup* group = AddGroup(Body(), QStringLiteral("Rachunek bankowy"));
    group->setObjectName(QStringLiteral("grpAccount"));
    edName = AddText(group, QStringLiteral("Opis rachunku:"), 100);
    edName->setObjectName(QStringLiteral("edName"));
    edNumber = AddText(group, QStringLiteral("Numer rachunku:"), 40, 320);
    edNumber->setObjectName(QStringLiteral("edNumber"));
    edNumber->setToolTip(QStringLiteral("Numer rachunku NRB (26 cyfr) lub IBAN PL - spacje są pomijane"));
    edCurrency = AddText(group, QStringLiteral("Waluta:"), 3, 60);
    edCurrency->setObjectName(QStringLiteral("edCurrency"));
    // The currency is upper-cased as it is typed.
    connect(edCurrency, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited fires for typing but not for setText, so the replacement doesn't come back
        // here. setText moves the cursor to the end: with "l" typed between "P" and "N", the saved
        // position 2 keeps it before the "N".
        const QString upper = text.toUpper();
        if (upper != text) {
            const int position = edCurrency->cursorPosition();
            edCurrency->setText(upper);
            edCurrency->setCursorPosition(position);
        }
    });
    chkDefault = AddCheck(group, QStringLiteral("Rachunek domyślny dla waluty"));
    chkDefault->setObjectName(QStringLiteral("chkDefault"));
    chkActive = AddCheck(group, QStringLiteral("Rachunek aktywny (dostępny w nowych przelewach)"));
    chkActive->setObjectName(QStringLiteral("chkActive"));

    // A refused save skips done, so the window stays open with the input and the reason.
    btnSave = AddFooterButton(QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    btnCancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Keeps the focused button from taking over Enter from the default "Zapisz".
    btnCancel->setAutoDefault(false);

    SetStatus(QString());
    // The window fits its content when it is first shown (and centres on its owner);
    // placing it here would keep it from being centred.
    resize(580, 300);
}

TfrmCompanyAccount::~TfrmCompanyAccount() = default;

bool TfrmCompanyAccount::Execute(TTransferRepository* repository, TCompanyBankAccount& account, QWidget* owner)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmCompanyAccount>(owner);
    form->Initialize(repository, account);
    if (RunModal(*form) != mrOk)
        return false;
    // Reached only after mrOk, so a cancelled edit leaves the caller's account untouched.
    account = form->Account();
    return true;
}

void TfrmCompanyAccount::SetStatus(const QString& text, bool isError) { SetAccountWindowStatus(*this, text, isError); }

void TfrmCompanyAccount::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The success colour was looked up when the text was set, so the same text and error state are
    // set again to pick up the new theme.
    SetStatus(StatusText(), StatusIsError());
}

QWidget* TfrmCompanyAccount::InitialFocusControl() const { return edName; }

void TfrmCompanyAccount::Initialize(TTransferRepository* repository, const TCompanyBankAccount& account)
{
    FRepository = repository;
    FAccount = account;
    edName->setText(account.Name);
    edNumber->setText(FormatNrb(WhiteListAccount(account.AccountNumber)));
    edCurrency->setText(account.CurrencyCode.isEmpty() ? QStringLiteral("PLN") : account.CurrencyCode);
    chkDefault->setChecked(account.IsDefault);
    // Id 0 marks a new account, which starts ticked even if its Active is false; a stored inactive
    // one stays unticked.
    chkActive->setChecked(account.Active || account.Id == 0);
    SetTitle(QStringLiteral("Rachunek firmy"),
             account.Id != 0 ? QStringLiteral("Zmiana rachunku firmy") : QStringLiteral("Nowy rachunek firmy"));
    setWindowTitle(QStringLiteral("Rachunek firmy"));
    SetStatus(QString());
}

TCompanyBankAccount TfrmCompanyAccount::GetAccount() const
{
    // Starting from the copy keeps the Id and whatever else the window doesn't edit.
    TCompanyBankAccount account = FAccount;
    account.Name = edName->text();
    account.AccountNumber = edNumber->text();
    account.CurrencyCode = edCurrency->text();
    account.IsDefault = chkDefault->isChecked();
    account.Active = chkActive->isChecked();
    return account;
}

// Works on a local account, so FAccount stays as it was on each path that returns false.
bool TfrmCompanyAccount::Save()
{
    TCompanyBankAccount account = GetAccount();
    const QString message = account.Validate();
    if (!message.isEmpty()) {
        SetStatus(message, true);
        return false;
    }
    if (!FRepository) {
        SetStatus(QStringLiteral("Nie zapisano rachunku: brak połączenia z bazą danych."), true);
        return false;
    }
    try {
        FRepository->SaveAccount(account);
    } catch (const std::exception& e) {
        SetStatus(QStringLiteral("Nie zapisano rachunku: ") + ExceptionText(e), true);
        return false;
    }
    // Taken over only once SaveAccount has returned without throwing; a later Save starts from
    // this state.
    FAccount = account;
    SetStatus(QStringLiteral("Zapisano rachunek: ") + account.Describe() + u'.');
    return true;
}

} // namespace vendaro
