#pragma once
// The logged-in user's own two-factor settings: the state, turning it on,
// new recovery codes, forgetting trusted computers, turning it off. Turning
// off and new codes are confirmed with a current code. Also the main window's
// command that opens the window.
#include "core/users/User.h"
#include "core/users/UserTwoFactor.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QObject;
class QPushButton;

namespace vendaro {

class TDbConnection;
class TUserRepository;

class TfrmTwoFactorAccount : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a connection; a failing state read
    // leaves the constructor.
    TfrmTwoFactorAccount(QWidget* owner, TDbConnection* connection, const TUser& user);
    ~TfrmTwoFactorAccount() override;

    // Nothing without a connection or for user id 0. A database without the
    // two-factor tables gets an information dialog instead of the window.
    static void Execute(TDbConnection* connection, const TUser& user);

    void RefreshState();
    bool EnableTwoFactor();
    bool NewRecoveryCodes();
    bool ForgetTrusted();
    bool DisableTwoFactor();

    TUserTwoFactor* TwoFactor() const { return FTwoFactor.get(); }
    const TTwoFactorState& State() const { return FState; }
    QLabel* StateLabel() const { return FStateLabel; }
    QLabel* ComputerLabel() const { return FComputerLabel; }
    QLabel* RequiredLabel() const { return FRequiredLabel; }
    QPushButton* EnableButton() const { return FEnableButton; }
    QPushButton* NewCodesButton() const { return FNewCodesButton; }
    QPushButton* ForgetButton() const { return FForgetButton; }
    QPushButton* DisableButton() const { return FDisableButton; }

private:
    bool ConfirmAction(const QString& action);

    TDbConnection* FConnection;
    TUser FUser;
    std::unique_ptr<TUserTwoFactor> FTwoFactor;
    TTwoFactorState FState;
    QLabel* FStateLabel = nullptr;
    QLabel* FComputerLabel = nullptr;
    QLabel* FRequiredLabel = nullptr;
    QPushButton* FEnableButton = nullptr;
    QPushButton* FNewCodesButton = nullptr;
    QPushButton* FForgetButton = nullptr;
    QPushButton* FDisableButton = nullptr;
};

// The main window's command "Logowanie dwuetapowe". The main window places
// it on its ribbon right after "Zmień hasło" and gives it the logged-in user
// and the session's user repository.
class TTwoFactorButton {
public:
    TTwoFactorButton() = delete;

    using TUserFunc = std::function<TUser()>;
    using TUsersFunc = std::function<TUserRepository*()>;

    static QString Caption();
    static QString Hint();
    static TAppIcon Icon() { return aiVerify; }

    // Opens the account window for the user on the repository's connection;
    // nothing for user id 0, without a repository or without functions.
    static void Click(const TUserFunc& user, const TUsersFunc& users);
    // An action with the caption, hint and icons whose trigger runs Click,
    // owned by `owner`, for the ribbon to show as a large button.
    static QAction* CreateAction(QObject* owner, TUserFunc user, TUsersFunc users);
};

} // namespace vendaro
