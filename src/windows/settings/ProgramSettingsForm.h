/*
 * Declares a settings window whose contents follow from one options struct filled by the opener.
 * The white list, registry, exchange-rate and KSeF sections each have a flag of their own and a
 * second flag for editing. A caller normally hands the struct to Execute and looks only at the
 * result; Initialize and Save are public as well, so the same steps can be driven on an existing
 * window. The controls are public pointers, while the options, the saved flag and the helper lists
 * stay private.
 */
#pragma once
// "Parametry programu": window size, colour theme and idle closing for
// everyone; for the whole database the automatic backups, the white list, the
// exchange-rate check, the program's mail account, the KSeF status-bar warning
// and the registry keys, editable where the options allow (administrators).
#include "core/admin/DbAutoBackup.h"
#include "core/db/DbConnectionConfig.h"
#include "core/mail/MailSettings.h"
#include "masterdata/settings/ProgramSwitches.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppTheme.h"

// Forward declarations are enough because the header only holds pointers to these widgets; a
// source that calls their members must include the Qt headers itself.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace vendaro {

class TProgramParameters;

struct TProgramSettingsOptions {
    // A plain pointer: copying the options copies the address and not the parameters, so the
    // object must outlive the window that holds the copy.
    TProgramParameters* Parameters = nullptr; // none: the appearance tab only
    // ProgramSettingsOptionsOf clears the password here for a user who is not an administrator, so
    // code that opens this connection cannot count on having one.
    TDbConnectionParams ConnectionParams;     // its provider and database decide the backup tab
    // The flags from here on default to false, so an opener that leaves one unset grants less, not
    // more. ProgramSettingsOptionsOf fills this flag and CurrentUserIsAdmin from the same value.
    bool CanEditBackup = false;
    bool WhiteList = false;
    bool CanEditWhiteList = false;
    bool Registries = false;
    bool CanEditRegistries = false;
    bool ExchangeRates = false;
    bool CanEditExchangeRates = false;
    bool Ksef = false;
    bool CanEditKsef = false;
    // The logged-in user is an administrator: the mail account and who saved it.
    bool CurrentUserIsAdmin = false;
};

class TfrmProgramSettings : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmProgramSettings(QWidget* owner = nullptr);
    ~TfrmProgramSettings() override;

    // True when the window closed after a successful save.
    static bool Execute(const TProgramSettingsOptions& options);
    static bool Execute();

    void Initialize(const TProgramSettingsOptions& options);
    bool Save();
    bool SendMailTest();
    void RefreshLastBackup();

    // This reader and those below it return by value, so a result stays usable after the window is
    // gone.
    int SelectedScale() const;
    TAppThemeMode SelectedTheme() const;
    TDbAutoBackupSettings BackupSettings() const;
    TWhiteListSettings WhiteListSettings() const;
    QString CeidgToken() const;
    QString RegonKey() const;
    TMailSettings MailSettings() const;
    // Returns a reference to the window's own copy, valid only while the window exists.
    const TProgramSettingsOptions& Options() const { return FOptions; }
    bool IsTabShown(QWidget* page) const;

    // --- controls (named as the window's designers name them) ---
    QTabWidget* Tabs = nullptr;
    // The page pointers identify pages for IsTabShown and SetTabShown, which take the page widget
    // and not a tab position.
    QWidget* tsAppearance = nullptr;
    QWidget* tsBackup = nullptr;
    QWidget* tsWhiteList = nullptr;
    QWidget* tsRates = nullptr;
    QWidget* tsMail = nullptr;
    QWidget* tsKsef = nullptr;
    QWidget* tsRegistries = nullptr;

    QComboBox* cbScale = nullptr;
    QComboBox* FThemeCombo = nullptr;
    QSpinBox* FIdleSpin = nullptr;

    QCheckBox* chkBackupEnabled = nullptr;
    QComboBox* cbBackupFrequency = nullptr;
    QLineEdit* edBackupDirectory = nullptr;
    QCheckBox* chkBackupZip = nullptr;
    QSpinBox* seBackupKeepCount = nullptr;
    QSpinBox* seBackupReminderDays = nullptr;
    QLabel* lblBackupHint = nullptr;
    QLabel* lblBackupLast = nullptr;
    QPushButton* btnBackupNow = nullptr;

    QCheckBox* chkWhiteListAuto = nullptr;
    QLineEdit* edWhiteListDirectory = nullptr;
    QLabel* lblWhiteListHint = nullptr;

    QCheckBox* FRatesBackgroundCheck = nullptr;
    QLabel* FRatesHint = nullptr;

    QLineEdit* FMailHost = nullptr;
    QSpinBox* FMailPort = nullptr;
    QCheckBox* FMailSsl = nullptr;
    QLineEdit* FMailUser = nullptr;
    QLineEdit* FMailPassword = nullptr;
    QLineEdit* FMailFrom = nullptr;
    QLineEdit* FMailFromName = nullptr;
    QPushButton* FMailTestButton = nullptr;
    QLabel* FMailHint = nullptr;

    QCheckBox* FKsefTokenWarningCheck = nullptr;
    QLabel* FKsefHint = nullptr;

    QLineEdit* edCeidgToken = nullptr;
    QLineEdit* edRegonKey = nullptr;
    QCheckBox* chkShowRegistryKeys = nullptr;
    QLabel* lblRegistriesHint = nullptr;

    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void ThemeChanged() override;

private:
    TAppGroup* AddPage(TAppGroup* tabs, const QString& caption, const char* name);
    void BuildAppearancePage(TAppGroup* tabs);
    void BuildBackupPage(TAppGroup* tabs);
    void BuildWhiteListPage(TAppGroup* tabs);
    void BuildRatesPage(TAppGroup* tabs);
    void BuildMailPage(TAppGroup* tabs);
    void BuildKsefPage(TAppGroup* tabs);
    void BuildRegistriesPage(TAppGroup* tabs);
    void ShowDefaults();
    void ShowWhiteList(const TProgramSettingsOptions& options);
    void ShowRegistryKeys(const TProgramSettingsOptions& options);
    void ShowExchangeRates(const TProgramSettingsOptions& options, const QString& adminOnly);
    void ShowMail(const TProgramSettingsOptions& options);
    void ShowKsef(const TProgramSettingsOptions& options, const QString& adminOnly);
    void ShowBackup(const TProgramSettingsOptions& options);
    QLabel* AddHint(TAppGroup* group);
    void SetTabShown(QWidget* page, bool shown);
    void ApplyBackupEnableRules();
    void BackupNow();
    void Fail(const QString& message, QWidget* focus);
    void FitHeight();

    // Held by value: a later change to the opener's struct does not reach the window, but a change
    // to the object behind Parameters does.
    TProgramSettingsOptions FOptions;
    QString FMailStoredPassword;
    bool FSaved = false;
    // Plain pointers that own nothing; clearing or shortening either list deletes no widget.
    QList<QLabel*> FHints;
    QList<QWidget*> FPages;
};

} // namespace vendaro
