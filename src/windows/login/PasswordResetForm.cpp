/*
 * Puts both reset steps in one window on top of a TPasswordReset supplied by the caller. SendCode
 * and SavePassword pass the typed texts to it and show its message; UpdateState then unlocks the
 * code and password fields only while a code is pending for the login in the edit. FSentLogin ties
 * that code to the typed login. Execute runs the window and hands the login back after a
 * successful save.
 */
#include "windows/login/PasswordResetForm.h"

#include "ui/framework/AppModal.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

namespace {

// The hourglass while the mail goes out; put back also when sending raises.
class TWaitCursor {
public:
    // Override cursors form a stack in Qt, so each set needs exactly one restore. Copying is
    // deleted because a copy's destructor would pop one too many.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

TfrmPasswordReset::TfrmPasswordReset(QWidget* owner, TPasswordReset* reset, const QString& login)
    : TAppCodeForm(owner, QStringLiteral("Nie pamiętam hasła"), QStringLiteral("nowe hasło kodem wysłanym e-mailem")),
      FReset(reset)
{
    // The other methods use FReset without testing it, so a null is refused here. The object must
    // outlive the window.
    if (!reset)
        throw EArgumentNilError(QStringLiteral("Okno resetu hasła wymaga obsługi resetu (TPasswordReset)."));
    setObjectName(QStringLiteral("frmPasswordReset"));
    resize(560, height());

    TAppGroup* send = AddGroup(Body(), QStringLiteral("1. Kod na adres e-mail"));
    TAppGroup* row = AddPanel(send, ldHorizontal);
    FLoginEdit = AddText("edLogin", row, QStringLiteral("Login:"), 50, 200);
    FLoginEdit->setText(login.trimmed());
    FSendButton = AddButton("btnSend", row, QStringLiteral("Wyślij kod"), aiMail, [this] { SendCode(); });
    row->BoxLayout()->addStretch(1);
    AddLabel(send,
             QStringLiteral("Kod przyjdzie na adres e-mail użytkownika zapisany w kartotece użytkowników programu. Kod jest ważny 15 minut."),
             true);

    FCodeGroup = AddGroup(Body(), QStringLiteral("2. Kod i nowe hasło"));
    FCodeEdit = AddText("edCode", FCodeGroup, QStringLiteral("Kod z e-maila:"), 10, 120);
    FPasswordEdit = AddText("edPassword", FCodeGroup, QStringLiteral("Nowe hasło:"), 0, 240);
    FPasswordEdit->setEchoMode(QLineEdit::Password);
    FConfirmEdit = AddText("edConfirm", FCodeGroup, QStringLiteral("Powtórz nowe hasło:"), 0, 240);
    FConfirmEdit->setEchoMode(QLineEdit::Password);

    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz nowe hasło"), aiSave, [this] { SavePassword(); });
    QPushButton* cancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    // Qt makes dialog buttons auto-default, and a focused one would then take Enter. Switching
    // this off leaves the choice to UpdateState.
    for (QPushButton* button : {FSendButton, FSaveButton, cancel})
        button->setAutoDefault(false);

    // Connected only after the login was filled in and the other controls exist, since UpdateState
    // touches them all. The direct call below sets the starting state.
    connect(FLoginEdit, &QLineEdit::textChanged, this, [this] { UpdateState(); });
    UpdateState();
    SetStatus(QStringLiteral("Podaj login i wyślij kod na adres e-mail."));
}

// With a login already filled in, focus starts on the send button, so the user can send at once.
QWidget* TfrmPasswordReset::InitialFocusControl() const
{
    return FLoginEdit->text().trimmed().isEmpty() ? static_cast<QWidget*>(FLoginEdit) : FSendButton;
}

bool TfrmPasswordReset::Execute(TPasswordReset* reset, QString& login)
{
    TfrmPasswordReset form(nullptr, reset, login);
    RunModal(form);
    // The caller's login changes only on success, and then to the spelling in the user records,
    // not the typed one.
    if (form.IsDone())
        login = reset->User().Login;
    return form.IsDone();
}

// After a code for "anna", typing "jan" locks the fields and " Anna " unlocks them again. An
// expired or used-up code fails the first test.
bool TfrmPasswordReset::CodeMatchesLogin() const
{
    return FReset->HasCode() && FLoginEdit->text().trimmed().compare(FSentLogin, Qt::CaseInsensitive) == 0;
}

void TfrmPasswordReset::UpdateState()
{
    const bool codeReady = CodeMatchesLogin();
    for (QWidget* control : {static_cast<QWidget*>(FCodeEdit), static_cast<QWidget*>(FPasswordEdit),
                             static_cast<QWidget*>(FConfirmEdit), static_cast<QWidget*>(FSaveButton)})
        SetControlEnabled(control, codeReady);
    // Enter sends the code until one is pending, then saves the password.
    FSendButton->setDefault(!codeReady);
    FSaveButton->setDefault(codeReady);
}

void TfrmPasswordReset::FocusField(TPasswordResetField field)
{
    switch (field) {
    case prfNone:
        break;
    case prfLogin:
        FocusControl(FLoginEdit);
        break;
    case prfCode:
        FocusControl(FCodeEdit);
        break;
    case prfPassword:
        FocusControl(FPasswordEdit);
        break;
    case prfPasswordConfirm:
        FocusControl(FConfirmEdit);
        break;
    }
}

bool TfrmPasswordReset::SendCode()
{
    QString message;
    TPasswordResetField field = prfNone;
    bool sent = false;
    {
        // The block ends the hourglass before the status and focus change.
        TWaitCursor wait;
        sent = FReset->SendCode(FLoginEdit->text(), message, field);
    }
    SetStatus(message, !sent);
    if (sent) {
        // Keeps the typed login, because CodeMatchesLogin compares it with the edit later.
        FSentLogin = FLoginEdit->text().trimmed();
        FCodeEdit->clear();
        // Must come before the focus call: the code field is disabled until this enables it, and a
        // disabled control cannot take focus.
        UpdateState();
        FocusControl(FCodeEdit);
    } else {
        // A code sent earlier (from another window, or before another login
        // was tried) is still the user's to type while they wait for the next.
        const QString typed = FLoginEdit->text().trimmed();
        // Example: the window is reopened within the resend wait, so FSentLogin is empty and
        // sending is refused, yet the code for this user is still valid; adopting the login
        // unlocks the fields. The last test keeps a half-typed code when the login was already
        // matched.
        if (FReset->HasCode() && FReset->User().Login.compare(typed, Qt::CaseInsensitive) == 0
            && FSentLogin.compare(typed, Qt::CaseInsensitive) != 0) {
            FSentLogin = typed;
            FCodeEdit->clear();
        }
        UpdateState();
        FocusField(field);
    }
    return sent;
}

bool TfrmPasswordReset::SavePassword()
{
    // Checked again because the code may have expired while the window stood open with the button
    // still enabled.
    if (!CodeMatchesLogin()) {
        SetStatus(QStringLiteral("Najpierw wyślij kod na adres e-mail."), true);
        UpdateState();
        return false;
    }
    QString message;
    TPasswordResetField field = prfNone;
    const bool saved =
        FReset->ResetPassword(FCodeEdit->text(), FPasswordEdit->text(), FConfirmEdit->text(), message, field);
    SetStatus(message, !saved);
    if (saved) {
        // Set before the window closes, because Execute asks IsDone afterwards.
        FDone = true;
        done(mrOk);
        return true;
    }
    UpdateState();
    // Expiry or the last wrong try ends the code and disables its field, so focus goes to the
    // login, where the user starts again.
    if (FReset->HasCode())
        FocusField(field);
    else
        FocusControl(FLoginEdit);
    return false;
}

} // namespace vendaro
