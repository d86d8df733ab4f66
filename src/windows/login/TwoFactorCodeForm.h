#pragma once
// The window that asks for a two-factor code: at login (after the password)
// and before sensitive changes of the account's two-factor settings. It takes
// the 6-digit code of the authenticator app or an 8-digit recovery code.
#include "core/users/User.h"
#include "ui/framework/AppCodeForm.h"
#include "windows/login/TwoFactorLogin.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TUserTwoFactor;

class TfrmTwoFactorCode : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a two-factor store.
    TfrmTwoFactorCode(QWidget* owner, TUserTwoFactor* twoFactor, const TUser& user, TTwoFactorCodeMode mode,
                      const QString& action = QString());

    // Shows the window modally; true when a correct code was typed. The
    // message is RefusalMessage.
    static bool ExecuteLogin(TUserTwoFactor* twoFactor, const TUser& user, QString& message);
    static bool ExecuteConfirm(TUserTwoFactor* twoFactor, const TUser& user, const QString& action,
                               QString& message);

    // Checks the typed code ("Zaloguj" / "Potwierdź").
    bool Confirm();
    // Empty after a correct code; the lock message when the codes got locked;
    // otherwise the cancellation message at login and empty when confirming.
    QString RefusalMessage() const;

    QLineEdit* CodeEdit() const { return FCodeEdit; }
    QLabel* TrustLabel() const { return FTrustLabel; }
    QPushButton* OkButton() const { return FOkButton; }
    TTwoFactorCodeMode Mode() const { return FMode; }
    bool Verified() const { return FVerified; }
    bool Locked() const { return FLocked; }

protected:
    QWidget* InitialFocusControl() const override;

private:
    TUserTwoFactor* FTwoFactor;
    TUser FUser;
    TTwoFactorCodeMode FMode;
    QLineEdit* FCodeEdit = nullptr;
    QLabel* FTrustLabel = nullptr;
    QPushButton* FOkButton = nullptr;
    bool FVerified = false;
    bool FLocked = false;
    QString FRefusal;
};

} // namespace vendaro
