#pragma once
// The SMTP account through which mail goes out: a company's ("Poczta e-mail
// firmy") or the program's own one for password-reset codes ("Konto e-mail
// programu"). The window tries the entered values with a test message before
// anything is stored, and stores them on "Zapisz".
#include "core/mail/MailSettings.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vendaro {

class TProgramParameters;

// An SMTP account as a settings page's fields give it (CopyToSelf and
// SavedByAdmin false); an empty password field keeps storedPassword.
TMailSettings MailSettingsFromFields(const QLineEdit* host, const QSpinBox* port, const QCheckBox* ssl,
                                     const QLineEdit* user, const QLineEdit* password, const QString& storedPassword,
                                     const QLineEdit* from, const QLineEdit* fromName);
// The test message of an account: to its own sender address, saying which
// settings (account, e.g. "poczty firmy Alfa") work and through which server.
TMailMessage MailTestMessage(const TMailSettings& settings, const QString& account);

class TfrmMailSettings : public TAppCodeForm {
    Q_OBJECT
public:
    // `isAdmin` is the logged-in user's administrator flag: it marks what the
    // user saves, and only an administrator reaches the program account.
    TfrmMailSettings(QWidget* owner, TProgramParameters* parameters, const TCompany& company, bool canEdit,
                     bool isAdmin);
    ~TfrmMailSettings() override;

    // The company record that stands for the program's own account (id 0).
    static TCompany ProgramAccount();
    // Shows the window modally; true when it was closed by a successful save.
    static bool Execute(TProgramParameters* parameters, const TCompany& company, bool canEdit, bool isAdmin);

    // The settings as the controls give them (SavedByAdmin false).
    TMailSettings Settings() const;
    // Sends a test message with the entered values to the sender's own
    // mailbox; stores nothing.
    bool SendTest();
    // Stores the entered values; an empty server removes the account.
    bool Save();

    bool IsProgramAccount() const { return FCompany.Id == ProgramMailAccountId; }

    QLineEdit* HostEdit() const { return FHostEdit; }
    QSpinBox* PortEdit() const { return FPortEdit; }
    QCheckBox* SslCheck() const { return FSslCheck; }
    QLineEdit* UserEdit() const { return FUserEdit; }
    QLineEdit* PasswordEdit() const { return FPasswordEdit; }
    QLabel* PasswordInfo() const { return FPasswordInfo; }
    QLineEdit* FromEdit() const { return FFromEdit; }
    QLineEdit* FromNameEdit() const { return FFromNameEdit; }
    QCheckBox* CopyCheck() const { return FCopyCheck; }
    QPushButton* TestButton() const { return FTestButton; }
    QPushButton* SaveButton() const { return FSaveButton; }
    // Only in a company's window; nullptr in the program account's.
    QPushButton* ProgramAccountButton() const { return FProgramAccountButton; }
    QTabWidget* Pages() const;

protected:
    QWidget* InitialFocusControl() const override;

private:
    void LoadSettings();
    void ProgramAccountClick();
    // "konta e-mail programu" or "poczty firmy <short name>".
    QString AccountText() const;
    // The company's short name, or "Konto e-mail programu".
    QString LogName() const;

    TProgramParameters* FParameters = nullptr;
    TCompany FCompany;
    bool FCanEdit = false;
    bool FIsAdmin = false;
    QString FStoredPassword;

    TAppGroup* FTabs = nullptr;
    QLineEdit* FHostEdit = nullptr;
    QSpinBox* FPortEdit = nullptr;
    QCheckBox* FSslCheck = nullptr;
    QLineEdit* FUserEdit = nullptr;
    QLineEdit* FPasswordEdit = nullptr;
    QLabel* FPasswordInfo = nullptr;
    QLineEdit* FFromEdit = nullptr;
    QLineEdit* FFromNameEdit = nullptr;
    QCheckBox* FCopyCheck = nullptr;
    QPushButton* FTestButton = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FProgramAccountButton = nullptr;
};

} // namespace vendaro
