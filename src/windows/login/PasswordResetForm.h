#pragma once
// "Nie pamiętam hasła": the two-step window of the password reset. Step one
// sends a code to the user's e-mail address, step two takes the code and the
// new password. The window reaches the database and the mail only through
// the reset service it is given.
#include "core/users/PasswordReset.h"
#include "ui/framework/AppCodeForm.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TfrmPasswordReset : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a reset service.
    TfrmPasswordReset(QWidget* owner, TPasswordReset* reset, const QString& login);

    // Shows the window modally with the login filled in. True when a new
    // password was saved; the login is then the login of the user the code
    // was sent to.
    static bool Execute(TPasswordReset* reset, QString& login);

    // "Wyślij kod" and "Zapisz nowe hasło".
    bool SendCode();
    bool SavePassword();
    void UpdateState();

    QLineEdit* LoginEdit() const { return FLoginEdit; }
    QPushButton* SendButton() const { return FSendButton; }
    TAppGroup* CodeGroup() const { return FCodeGroup; }
    QLineEdit* CodeEdit() const { return FCodeEdit; }
    QLineEdit* PasswordEdit() const { return FPasswordEdit; }
    QLineEdit* ConfirmEdit() const { return FConfirmEdit; }
    QPushButton* SaveButton() const { return FSaveButton; }
    bool IsDone() const { return FDone; }

protected:
    QWidget* InitialFocusControl() const override;

private:
    bool CodeMatchesLogin() const;
    void FocusField(TPasswordResetField field);

    TPasswordReset* FReset;
    QLineEdit* FLoginEdit = nullptr;
    QPushButton* FSendButton = nullptr;
    TAppGroup* FCodeGroup = nullptr;
    QLineEdit* FCodeEdit = nullptr;
    QLineEdit* FPasswordEdit = nullptr;
    QLineEdit* FConfirmEdit = nullptr;
    QPushButton* FSaveButton = nullptr;
    QString FSentLogin;
    bool FDone = false;
};

} // namespace vendaro
