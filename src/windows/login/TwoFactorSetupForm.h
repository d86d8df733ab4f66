#pragma once
// Turning two-factor login on: the window starts a new pending secret, shows
// it as a QR code and as a key to type into the authenticator app, and
// activates it with the first correct code. The activation gives the user's
// recovery codes, which the caller shows once.
#include "core/users/User.h"
#include "ui/framework/AppCodeForm.h"

#include <QStringList>
#include <functional>

class QLineEdit;
class QPushButton;

namespace vendaro {

class TTwoFactorQrCode;
class TUserTwoFactor;

// Copies a text somewhere (the clipboard by default); may raise.
using TCopyTextProc = std::function<void(const QString& text)>;

// The issuer the authenticator app shows above the account.
inline const QString TwoFactorIssuer = QStringLiteral("Halvo Software");

class TfrmTwoFactorSetup : public TAppCodeForm {
    Q_OBJECT
public:
    // Starts the set-up in the database (a failure there leaves the
    // constructor); raises EArgumentNilError without a two-factor store.
    TfrmTwoFactorSetup(QWidget* owner, TUserTwoFactor* twoFactor, const TUser& user, const QString& account,
                       bool required);

    // Shows the window modally; true when two-factor login was activated,
    // with the codes of the activation (else none).
    static bool Execute(TUserTwoFactor* twoFactor, const TUser& user, const QString& account, bool required,
                        QStringList& recoveryCodes);

    // "Włącz": activates the pending secret with the first code.
    bool Confirm();
    // "Kopiuj klucz": the key without the grouping blanks.
    void CopyKey();

    TCopyTextProc CopyText() const { return FCopyText; }
    void SetCopyText(TCopyTextProc copy) { FCopyText = std::move(copy); }
    TTwoFactorQrCode* BarCode() const { return FBarCode; }
    QLineEdit* KeyEdit() const { return FKeyEdit; }
    QLineEdit* CodeEdit() const { return FCodeEdit; }
    QPushButton* EnableButton() const { return FEnableButton; }
    const QString& Secret() const { return FSecret; }
    const QString& Uri() const { return FUri; }
    const QString& Account() const { return FAccount; }
    const QStringList& RecoveryCodes() const { return FRecoveryCodes; }
    bool Done() const { return FDone; }

protected:
    QWidget* InitialFocusControl() const override;

private:
    TUserTwoFactor* FTwoFactor;
    TUser FUser;
    QString FAccount;
    QString FSecret;
    QString FUri;
    TTwoFactorQrCode* FBarCode = nullptr;
    QLineEdit* FKeyEdit = nullptr;
    QPushButton* FCopyButton = nullptr;
    QLineEdit* FCodeEdit = nullptr;
    QPushButton* FEnableButton = nullptr;
    QStringList FRecoveryCodes;
    bool FDone = false;
    TCopyTextProc FCopyText;
};

} // namespace vendaro
