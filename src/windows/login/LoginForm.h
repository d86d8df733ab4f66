#pragma once
// The login window: the password login at start, the forced change of the
// password after a correct one, and the voluntary change of password of a
// logged-in user. The window never touches the database: every check runs
// through a callback that its caller sets, and a feature whose callback is
// empty is switched off (its controls are hidden).
#include "core/users/User.h"
#include "core/users/UserRepository.h"

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace vendaro {

class TfrmLogin;

// The ordinals are the results of Execute.
enum TLoginOutcome : int { loPending = 0, loSuccess = 1, loCancelled = 2, loLocked = 3 };
enum TLoginStage : int { lsCredentials = 0, lsChangePassword = 1, lsFinished = 2 };

// Checks a login and password; fills the user on lrSuccess.
using TAuthenticateFunc = std::function<TLoginResult(const QString& login, const QString& password, TUser& user)>;
// Stores a new password; raises on failure.
using TChangePasswordProc = std::function<void(int userId, const QString& newPassword)>;
// Stores the user's window scale in percent.
using TSaveScaleProc = std::function<void(int userId, int scale)>;
// A last veto after a successful check: false with a message stops the login.
using TCheckUserFunc = std::function<bool(const TUser& user, QString& message)>;
// Checks the login remembered on this computer.
using TRememberedAuthenticateFunc = std::function<TLoginResult(TUser& user)>;
// Remembers the user on this computer.
using TRememberUserProc = std::function<void(const TUser& user)>;
// Runs the password reset for a login (which it may change); true when a new password was set.
using TResetPasswordFunc = std::function<bool(QString& login)>;
// Forgets the remembered login.
using TForgetUserProc = std::function<void()>;
// The caller's set-up of the window, run once before it is shown.
using TLoginConfigureProc = std::function<void(TfrmLogin& window)>;

// Allowed password checks before the window locks.
inline constexpr int LoginMaxAttempts = 3;
// Seconds between the lock-out and the window closing by itself.
inline constexpr int LoginLockOutSeconds = 5;

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget* parent = nullptr);
    ~TfrmLogin() override;

    // Runs the window; the outcome's ordinal (never loPending). On loSuccess
    // `user` holds the user who logged in, otherwise it is empty.
    static int Execute(TUserRepository* repository, TUser& user, const QString& programTitle,
                       const TLoginConfigureProc& configure);
    // The voluntary change of password of `user`; the outcome alone.
    static int ExecuteChangePassword(TUserRepository* repository, const TUser& user, const QString& programTitle);

    // Binds the password check, the password store and the scale store to the repository.
    void UseRepository(TUserRepository* repository);
    void ShowStatus(const QString& text, bool isError);

    bool TryLogin();
    bool TryChangePassword();
    void SetRemembered(const QString& login, const QString& displayName);
    bool TryRememberedLogin();
    void ForgetRemembered();
    bool TryResetPassword();

    // --- callbacks ---------------------------------------------------------
    const TAuthenticateFunc& AuthenticateFunc() const { return FAuthenticateFunc; }
    void SetAuthenticateFunc(TAuthenticateFunc func) { FAuthenticateFunc = std::move(func); }
    const TChangePasswordProc& ChangePasswordProc() const { return FChangePasswordProc; }
    void SetChangePasswordProc(TChangePasswordProc proc) { FChangePasswordProc = std::move(proc); }
    const TSaveScaleProc& SaveScaleProc() const { return FSaveScaleProc; }
    void SetSaveScaleProc(TSaveScaleProc proc) { FSaveScaleProc = std::move(proc); }
    const TCheckUserFunc& CheckUserFunc() const { return FCheckUserFunc; }
    void SetCheckUserFunc(TCheckUserFunc func) { FCheckUserFunc = std::move(func); }
    const TForgetUserProc& ForgetUserProc() const { return FForgetUserProc; }
    void SetForgetUserProc(TForgetUserProc proc) { FForgetUserProc = std::move(proc); }
    // These three refresh the option controls when set.
    const TRememberedAuthenticateFunc& RememberedAuthenticateFunc() const { return FRememberedAuthenticateFunc; }
    void SetRememberedAuthenticateFunc(TRememberedAuthenticateFunc func);
    const TRememberUserProc& RememberUserProc() const { return FRememberUserProc; }
    void SetRememberUserProc(TRememberUserProc proc);
    const TResetPasswordFunc& ResetPasswordFunc() const { return FResetPasswordFunc; }
    void SetResetPasswordFunc(TResetPasswordFunc func);

    // --- state ---------------------------------------------------------------
    const QString& RememberedName() const { return FRememberedName; }
    bool UsedRemembered() const { return FUsedRemembered; }
    bool ScaleChosen() const { return FScaleChosen; }
    int FailedAttempts() const { return FFailedAttempts; }
    int RemainingAttempts() const;
    TLoginStage Stage() const { return FStage; }
    TLoginOutcome Outcome() const { return FOutcome; }
    const TUser& User() const { return FUser; }
    bool StatusIsError() const { return FStatusIsError; }
    QString StatusText() const;
    QString ProgramTitle() const;
    void SetProgramTitle(const QString& title);
    QString InitialLogin() const;
    void SetInitialLogin(const QString& login);
    bool ChangePasswordMode() const { return FChangePasswordMode; }
    void SetChangePasswordMode(bool on);
    int CloseCountdown() const { return FCloseCountdown; }

    // --- controls --------------------------------------------------------------
    QLineEdit* LoginEdit() const { return edLogin; }
    QLineEdit* PasswordEdit() const { return edPassword; }
    QLineEdit* NewPasswordEdit() const { return edNewPassword; }
    QLineEdit* NewPasswordConfirmEdit() const { return edNewPasswordConfirm; }
    QPushButton* LoginButton() const { return btnLogin; }
    QPushButton* CancelButton() const { return btnCancel; }
    QComboBox* ScaleCombo() const { return cbScale; }
    QComboBox* ThemeCombo() const { return FThemeCombo; }
    QWidget* ThemeItem() const { return FThemeItem; }
    QWidget* RememberedGroup() const { return FRememberedGroup; }
    QPushButton* RememberedButton() const { return FRememberedButton; }
    QPushButton* ForgetButton() const { return FForgetButton; }
    QCheckBox* RememberCheck() const { return FRememberCheck; }
    QWidget* RememberCheckItem() const { return FRememberCheckItem; }
    QPushButton* ResetButton() const { return FResetButton; }
    QWidget* ResetItem() const { return FResetItem; }
    QWidget* OptionsRow() const { return FOptionsRow; }
    QGroupBox* CredentialsGroup() const { return grpCredentials; }
    QGroupBox* ChangePasswordGroup() const { return grpChangePassword; }
    QLabel* TitleLabel() const { return lblTitle; }
    QLabel* SubtitleLabel() const { return lblSubtitle; }
    QLabel* ChangeInfoLabel() const { return lblChangeInfo; }
    QTimer* CloseTimer() const { return tmrClose; }

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void BuildHeader(QVBoxLayout* root);
    void BuildCredentials(QVBoxLayout* root);
    void BuildRememberedRow(QVBoxLayout* credentials);
    void BuildLoginFields(QVBoxLayout* credentials);
    void BuildOptionsRow(QVBoxLayout* credentials);
    void BuildWindowLookRow(QVBoxLayout* credentials);
    void BuildPasswordChange(QVBoxLayout* root);
    void BuildFooter(QVBoxLayout* root);
    void UpdateOptionControls();
    void LockOut();
    void BeginPasswordChange();
    void FinishLogin(TLoginOutcome outcome);
    void ApplyUserWindowScale();
    void RememberUserIfChecked();
    void btnLoginClick();
    void tmrCloseTimer();
    void cbScalePropertiesChange();
    void ThemeComboChange();
    void ForgetClick();
    void ThemeChanged();
    void SelectCurrentTheme();
    QString CloseCountdownText() const;

    TAuthenticateFunc FAuthenticateFunc;
    TChangePasswordProc FChangePasswordProc;
    TSaveScaleProc FSaveScaleProc;
    TCheckUserFunc FCheckUserFunc;
    bool FScaleChosen = false;
    bool FLoadingScale = false;
    int FFailedAttempts = 0;
    TLoginStage FStage = lsCredentials;
    TLoginOutcome FOutcome = loPending;
    TUser FUser;
    bool FStatusIsError = false;
    int FCloseCountdown = 0;
    bool FChangePasswordMode = false;
    TRememberedAuthenticateFunc FRememberedAuthenticateFunc;
    TRememberUserProc FRememberUserProc;
    TForgetUserProc FForgetUserProc;
    QString FRememberedLogin;
    QString FRememberedName;
    bool FUsedRemembered = false;
    TResetPasswordFunc FResetPasswordFunc;
    bool FLoadingTheme = false;

    QLabel* imgLogo = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblSubtitle = nullptr;
    QGroupBox* grpCredentials = nullptr;
    QWidget* FRememberedGroup = nullptr;
    QPushButton* FRememberedButton = nullptr;
    QPushButton* FForgetButton = nullptr;
    QLineEdit* edLogin = nullptr;
    QLineEdit* edPassword = nullptr;
    QWidget* FOptionsRow = nullptr;
    QWidget* FRememberCheckItem = nullptr;
    QCheckBox* FRememberCheck = nullptr;
    QWidget* FResetItem = nullptr;
    QPushButton* FResetButton = nullptr;
    QComboBox* cbScale = nullptr;
    QWidget* FThemeItem = nullptr;
    QComboBox* FThemeCombo = nullptr;
    QGroupBox* grpChangePassword = nullptr;
    QLabel* lblChangeInfo = nullptr;
    QLineEdit* edNewPassword = nullptr;
    QLineEdit* edNewPasswordConfirm = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnLogin = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* tmrClose = nullptr;
};

} // namespace vendaro
