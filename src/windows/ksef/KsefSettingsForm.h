/*
 * Holds the working state of one settings window, placed between the service that stores the
 * settings and the widgets on its tabs. Two environments matter here: the one chosen in the combo,
 * which requests and imports of login certificates follow, and the active one in FSettings, which
 * the offline certificate follows. The interactive and slow steps go through replaceable
 * std::function hooks. With RunInBackground set, a certificate request leaves the GUI thread while
 * FChecking holds off a second one. Its result comes back to the GUI thread, is applied through
 * the certificate manager, and the window is then reloaded.
 */
#pragma once
// The KSeF settings of the selected company: the active environment, the
// obligation date, the access data of each environment, background sending
// and downloading, and a check of the connection.
#include "core/users/User.h"
#include "ksef/certificates/KsefCertificateManager.h"
#include "ksef/outbox/KsefOutbox.h"
#include "ksef/session/KsefService.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppDateEdit;

using TKsefConnectionCheckFunc = std::function<bool(const TKsefConnectionInfo& info, QString& note)>;
using TKsefUnfinishedSendsFunc = std::function<TKsefUnfinishedSends(const QString& environmentCode)>;
using TKsefSignInFunc = std::function<bool()>;
using TKsefCertificateEnrollmentFunc = std::function<TKsefOfflineEnrollmentResult(
    const TKsefCertificateRequest& request, const IKsefSignerPtr& signer, const QString& signedXml)>;
using TKsefEnrollmentSignatureFunc =
    std::function<bool(const TKsefConnectionInfo& info, IKsefSignerPtr& signer, QString& signedXml)>;
struct TKsefCertificateImportResult;
using TKsefCertificateImportFunc = std::function<bool(TKsefEnvironment environment, TKsefCertificateImportResult& result)>;

// The address of the public trusted-profile signing service named in the
// external-signature text; a program setting.
QString KsefTrustedProfileAddress();

// A widget, so its methods belong to the GUI thread. Background work gets copies of what it needs
// and reports back through a queued call, which first checks that the window still exists.
class TfrmKsefSettings : public TAppCodeForm {
    Q_OBJECT
public:
    // The service is shared with the caller, while the company and the user are kept by value, so
    // later changes to the caller's objects do not reach an open window.
    TfrmKsefSettings(QWidget* owner, std::shared_ptr<TKsefService> service, const TCompany& company,
                     const TUser& user, bool canEdit);
    ~TfrmKsefSettings() override;

    static void Execute(std::shared_ptr<TKsefService> service, const TCompany& company, const TUser& user,
                        bool canEdit, TKsefUnfinishedSendsFunc unfinishedSends);

    void LoadSettings();
    // The environment being viewed, which can differ from the active FSettings.Environment. Code
    // that asks about stored data has to pick the right one of the two.
    TKsefEnvironment SelectedEnvironment() const;
    bool SelectEnvironment(TKsefEnvironment environment);
    TKsefAuthMethod SelectedMethod() const;
    bool SelectMethod(TKsefAuthMethod method);
    void LoadCertificates();
    bool SelectCertificate(const QString& thumbprint);
    const TKsefCertificateList& Certificates() const { return FCertificates; }
    QComboBox* CertificateCombo() const { return FCertificate; }
    std::function<TKsefCertificateList()> CertificateProvider;
    TKsefCredentials EditedCredentials() const;
    bool SaveCredentials();
    bool DeleteCredentials();
    bool ActivateSelected();
    bool CheckConnection();
    // Works for the selected environment, even one that is not active yet. With RunInBackground
    // set, true means that the request has started, not that a certificate was issued; the outcome
    // arrives later in the status text.
    bool RequestKsefCertificate();
    // True means that a certificate was read in, even when switching the login method to it failed
    // afterwards; that failure shows in the status text.
    bool ImportKsefCertificate();
    // Unlike the login certificate, this one needs an administrator with edit rights, a configured
    // KSeF and a login method that the manager accepts for requests.
    bool RequestOfflineCertificate();
    bool CanRequestOfflineCertificate() const;
    QDate EditedObligation() const;
    bool SaveObligation();
    bool SaveAutoSend(bool enabled);
    bool SaveAutoDownload(bool enabled);

    const TKsefCompanySettings& Settings() const { return FSettings; }
    bool Configured() const { return FConfigured; }
    bool Checking() const { return FChecking; }
    // The reference points into an object owned by the window and must not be kept after the
    // window is gone.
    TKsefCertificateManager& CertificateManager() const { return *FManager; }
    QComboBox* EnvironmentCombo() const { return FEnvironment; }
    QComboBox* MethodCombo() const { return FMethod; }
    QLineEdit* TokenEdit() const { return FToken; }
    QComboBox* SubjectCombo() const { return FSubject; }
    QLabel* ActiveInfoLabel() const { return FActiveInfo; }
    QLabel* EnvironmentInfoLabel() const { return FEnvironmentInfo; }
    QLabel* CredentialsInfoLabel() const { return FCredentialsInfo; }
    QLabel* MethodInfoLabel() const { return FMethodInfo; }
    QLabel* TokenWarningLabel() const { return FTokenWarning; }
    QLabel* KsefCertificateInfoLabel() const { return FKsefCertificateInfo; }
    QLabel* ConnectionInfoLabel() const { return FConnectionInfo; }
    QPushButton* RequestCertificateButton() const { return FRequestButton; }
    QPushButton* ImportCertificateButton() const { return FImportButton; }
    QPushButton* OfflineButton() const { return FOfflineButton; }
    QLabel* OfflineInfoLabel() const { return FOfflineInfo; }
    QPushButton* ActivateButton() const { return FActivateButton; }
    QPushButton* CheckButton() const { return FCheckButton; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QCheckBox* AutoSendCheck() const { return FAutoSend; }
    QCheckBox* AutoDownloadCheck() const { return FAutoDownload; }
    QComboBox* ObligationCombo() const { return FObligation; }
    TAppDateEdit* ObligationDateEdit() const { return FObligationDate; }
    QPushButton* ObligationButton() const { return FObligationButton; }
    QLabel* ObligationInfoLabel() const { return FObligationInfo; }

    std::function<QDateTime()> Clock; // local time; empty: the program's clock
    TKsefConnectionCheckFunc ConnectionCheck;
    TKsefUnfinishedSendsFunc UnfinishedSends;
    TKsefSignInFunc SignIn; // default: the sign-in window for the company
    // Called from a worker thread when RunInBackground is true, so an implementation must not
    // touch widgets. It gets an empty signer and an empty signedXml when the stored credentials
    // can sign by themselves.
    TKsefCertificateEnrollmentFunc CertificateEnrollment;
    // Called in the GUI thread, and just when the stored credentials cannot sign the request.
    // Returning false, or leaving the hook empty, ends the request with a "no signature" status.
    TKsefEnrollmentSignatureFunc EnrollmentSignature;
    // Returning false ends the import without a message, as when the user gives up. On true the
    // result must be filled, since its purpose decides whether the login question follows.
    TKsefCertificateImportFunc CertificateImport;
    // Set to false, a certificate request runs in the calling thread and its result is applied
    // before the method returns.
    bool RunInBackground = true;

    // The default connection check: a new session by the credentials method, closed at once.
    bool CheckAuthentication(const TKsefConnectionInfo& info, QString& note);
    void ShowConnectionResult(bool success, const QString& text);

protected:
    bool CanClose() override;
    void ThemeChanged() override;

private:
    void InstallDefaultHooks();
    void BuildEnvironmentTab(TAppGroup* tabs);
    void BuildAccessTab(TAppGroup* tabs);
    void BuildConnectionTab(TAppGroup* tabs);
    // Stores one on/off setting through store; on success keeps it and shows the text of the new state.
    bool SaveSwitch(const std::function<void()>& store, bool& setting, bool enabled, const QString& onText,
                    const QString& offText);
    QDateTime LocalNow() const;
    bool FindSelectedCredentials(TKsefCredentials& credentials) const;
    void ShowEnvironment();
    void ShowMethod();
    void ShowTokenWarning();
    // Draws from FAuthCertificate, FAuthPending and FAuthError without reading the database, so
    // those fields must be up to date before the call.
    void ShowKsefCertificate();
    void ShowObligation();
    void UpdateControls();
    void LoadAuthCertificate();
    TKsefAuthCertificate StoredAuthCertificate() const;
    QString AuthCertificateText() const;
    void ShowOfflineCertificate();
    // Tells whether a request can go out without asking the user for a one-time signature.
    bool CanSignRequest(const TKsefCredentials& credentials) const;
    TKsefCertificateRequest BuildCertificateRequest(TKsefCertificateType purpose, TKsefEnvironment environment);
    bool SignCertificateRequest(const TKsefConnectionInfo& info, IKsefSignerPtr& signer, QString& signedXml);
    // Expects a non-empty CertificateEnrollment hook and a caller that has already tested
    // FChecking.
    bool RunCertificateRequest(const TKsefCertificateRequest& request, const IKsefSignerPtr& signer,
                               const QString& signedXml, const QString& progress);
    void ApplyCertificateResult(const TKsefCertificateRequest& request, const TKsefOfflineEnrollmentResult& result);
    // Returns a sentence with a leading space, ready to append to a status text. The two flags are
    // reset on entry, so callers need not prepare them.
    QString OfferUseForLogin(TKsefEnvironment environment, const QString& summary, bool& failed, bool& asked);
    void RequestButtonClick();
    void OfflineButtonClick();
    void ObligationChanged();
    void AutoSendChanged();
    void AutoDownloadChanged();
    void SaveButtonClick();
    void DeleteButtonClick();
    void ActivateButtonClick();
    TKsefUnfinishedSends UnfinishedSendsFor(TKsefEnvironment environment) const;
    // Its text is appended to the sentence that confirms the new login method, so it is called
    // after that method has been stored.
    QString ActivateIfUnconfigured(TKsefEnvironment environment);
    void SetLabel(QLabel* label, const QString& text, const QColor& color);
    void FinishCheck(const QString& outcome);

    // Shared ownership matters here: a worker thread keeps its own copy, so the service outlives a
    // window closed during the work.
    std::shared_ptr<TKsefService> FService;
    std::unique_ptr<TKsefCertificateManager> FManager;
    TCompany FCompany;
    TUser FUser;
    bool FCanEdit = false;
    // Its Environment is the active one, and it is relied on for lookups just when FConfigured is
    // true.
    TKsefCompanySettings FSettings;
    bool FConfigured = false;
    std::vector<TKsefEnvironment> FEnvironments;
    TKsefAuthMethods FMethods;
    TKsefCertificateList FCertificates;
    QComboBox* FCertificate = nullptr;
    // Meaningful while FHasAuthCertificate is true; test the flag before reading a field.
    TKsefStoredOfflineCertificate FAuthCertificate;
    bool FHasAuthCertificate = false;
    // A request already sent and still waiting for its certificate; valid while FHasAuthPending is
    // true, which also turns the request button into a check of that request.
    TKsefStoredOfflineCertificate FAuthPending;
    bool FHasAuthPending = false;
    // When not empty, it takes the place of the certificate text and is shown in the error colour.
    QString FAuthError;
    // Set before the worker starts and cleared in the GUI thread when its result arrives, so it
    // needs no lock.
    bool FChecking = false;
    bool FLoading = false;

    QLabel* FActiveInfo = nullptr;
    QComboBox* FEnvironment = nullptr;
    QLabel* FEnvironmentInfo = nullptr;
    QPushButton* FActivateButton = nullptr;
    QLabel* FCredentialsInfo = nullptr;
    QComboBox* FMethod = nullptr;
    QLineEdit* FToken = nullptr;
    QComboBox* FSubject = nullptr;
    QLabel* FMethodInfo = nullptr;
    QLabel* FTokenWarning = nullptr;
    QLabel* FKsefCertificateInfo = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FCheckButton = nullptr;
    QPushButton* FRequestButton = nullptr;
    QPushButton* FImportButton = nullptr;
    QPushButton* FOfflineButton = nullptr;
    QLabel* FOfflineInfo = nullptr;
    QLabel* FConnectionInfo = nullptr;
    QComboBox* FObligation = nullptr;
    TAppDateEdit* FObligationDate = nullptr;
    QPushButton* FObligationButton = nullptr;
    QLabel* FObligationInfo = nullptr;
    QCheckBox* FAutoSend = nullptr;
    QCheckBox* FAutoDownload = nullptr;
};

} // namespace vendaro
