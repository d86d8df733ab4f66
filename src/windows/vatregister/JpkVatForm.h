#pragma once
// "Ewidencja VAT i JPK_VAT": the VAT register of one month of the chosen
// company (its entries, totals and the register commands) and the company's
// JPK_VAT files of that month or year. The window holds no SQL: everything
// goes through one JPK_VAT service, which the opener ties to the window.
#include "core/users/User.h"
#include "ksef/client/KsefCertificates.h"
#include "ksef/inbox/KsefReconciliation.h"
#include "masterdata/company/Company.h"
#include "tax/jpkvat/JpkSendSettings.h"
#include "tax/jpkvat/JpkVat.h"
#include "tax/jpkvat/JpkVatSubmission.h"
#include "tax/vatregister/VatRegisterTypes.h"
#include "ui/framework/AppCodeForm.h"
#include "windows/jpkvat/JpkVatDeclarationForm.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressDialog;
class QSpinBox;

namespace vendaro {

class TAppElidedLabel;
class TAppGridSearch;
class TAppGridView;
class TJpkSendRunner;
class TJpkVatService;
struct TJpkVatSendJob;

// Replaces the entry editor: true when the entry was saved (it then holds
// the saved values).
using TVatEntryEditor = std::function<bool(TVatRegisterEntry& entry)>;
// Replaces the declaration window: true to go on with the file.
using TJpkVatDeclarationEditor = std::function<bool(TJpkVatRequest& request)>;

class TfrmJpkVat : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmJpkVat(QWidget* owner = nullptr);
    ~TfrmJpkVat() override;

    // The modal window over a service the caller keeps.
    static void Execute(TJpkVatService* service, const TCompany& company, const TUser& user, bool canSend,
                        QWidget* owner = nullptr);

    // Binds the service and loads the month before the date (today when invalid).
    void Initialize(TJpkVatService* service, const TCompany& company, const TUser& user, const QDate& date = {});
    void LoadPeriod(int year, int month);
    // Caption and hint of the status line; the error colour for errors.
    void SetStatus(const QString& text, bool isError);
    static bool TryParseAmount(const QString& text, Money& amount);

    // --- the register tab
    bool ImportInvoices();
    // Index in Entries() of the focused row, -1 for none.
    int SelectedEntryIndex() const;
    bool SelectEntry(int index);
    bool AddEntry(TVatRegisterKind kind);
    bool EditEntry(int index);
    // No question here: the button asks.
    bool DeleteEntry(int index);
    void EditPayments();
    bool ReconcileWithKsef();
    bool PrintRegister();
    // What the month's declaration gives, for the totals line.
    static QString DeclarationSummaryText(const TJpkVatRequest& request);

    // --- the files tab
    // Focuses the file at that index (none for an index out of range).
    void SelectSubmission(int index);
    TKsefReconciliationResult CheckKsef();
    bool GenerateFile();
    bool SaveXml();
    bool PreviewSelected();
    // No question here: the button asks.
    bool DeleteFile();
    bool SaveUpo();
    bool OpenCorrection();
    bool PrintDeclaration();
    bool PrintUpo();
    // The send button: the status of a sent file, else the send after a question.
    void SendOrRefresh();
    // How the next send authenticates; isError when it cannot.
    QString SendDescription(bool& isError);
    bool ResolveCertificate(TKsefCertificateInfo& certificate, QString& message);
    bool SendSelected();
    bool SendWithSigner(const IKsefSignerPtr& signer);
    bool ExportUnsigned(QString& xml);
    bool SendSigned(const QString& signedXml);
    bool SendWithExternalSignature();
    bool RefreshSelected();
    // Reads a file signed outside the program: UTF-8 unless a byte-order mark
    // says otherwise, at most 10 MB.
    static bool ReadSignedFile(const QString& path, QString& text, QString& error);

    // --- state
    const TVatRegisterEntries& Entries() const { return FEntries; }
    const TJpkVatSubmissions& Submissions() const { return FSubmissions; }
    // The file of the focused row; an empty record (Id 0) for none.
    TJpkVatSubmission SelectedSubmission() const;
    QCheckBox* WholeYearCheck() const { return FWholeYear; }
    int Year() const { return FYear; }
    int Month() const { return FMonth; }
    TJpkEnvironment Environment() const { return FEnvironment; }
    void SetEnvironment(TJpkEnvironment environment) { FEnvironment = environment; }
    const TJpkSendSettings& SendSettings() const { return FSendSettings; }
    // Stores a copy, sends to production and refreshes the file commands.
    void SetSendSettings(const TJpkSendSettings& settings);
    TJpkVatAuthMethod AuthMethod() const { return FSendSettings.AuthMethod; }
    // jamNone is ignored.
    void SetAuthMethod(TJpkVatAuthMethod method);
    bool CanSend() const { return FCanSend; }
    void SetCanSend(bool canSend);
    QString StatusText() const;
    bool StatusIsError() const { return FStatusIsError; }
    // Read once per window from the program's certificate folder.
    const TKsefCertificateList& Certificates();
    void SetCertificates(const TKsefCertificateList& certificates);
    // The icon of the send button as last set (9 status, 12 send).
    int SendButtonIcon() const;
    bool IsBusy() const;

    // --- hooks: replace the dialogs (all empty in the program)
    TVatEntryEditor EntryEditor;
    std::function<void()> PaymentsEditor;
    TJpkVatDeclarationEditor DeclarationEditor;
    TJpkVatPrinter Printer;
    std::function<void()> ReconciliationViewer;
    std::function<bool(const QString& question)> KsefErrorsConfirm;
    // Replace the file dialogs: the chosen path, empty when cancelled.
    std::function<QString(const QString& proposedName, const QString& filter, const QString& defaultExtension)>
        SaveFileDialog;
    std::function<QString(const QString& filter, const QString& folder)> OpenFileDialog;
    // Replaces the signer of the program's certificate folder.
    std::function<IKsefSignerPtr(const TKsefCertificateInfo& certificate)> SignerFactory;
    // Told when the progress dialog of a gateway call shows.
    std::function<void(QProgressDialog& progress)> ProgressShown;

    // --- controls
    QSpinBox* YearEdit() const { return edYear; }
    QComboBox* MonthCombo() const { return cbMonth; }
    TAppElidedLabel* PeriodInfoLabel() const { return lblPeriodInfo; }
    TAppElidedLabel* TotalsLabel() const { return lblTotals; }
    TAppElidedLabel* StatusLine() const { return lblStatus; }
    TAppGridView* EntriesView() const { return tvEntries; }
    TAppGroup* TabsGroup() const { return grpTabs; }
    TAppGridSearch* GridSearch() const { return FGridSearch; }
    TAppGridView* SubmissionsView() const { return tvSubmissions; }
    QLineEdit* ReasonEdit() const { return edReason; }
    TAppElidedLabel* SubmissionInfoLabel() const { return lblSubmissionInfo; }
    QPushButton* CreateFileButton() const { return btnCreateFile; }
    QPushButton* SaveXmlButton() const { return btnSaveXml; }
    QPushButton* PreviewButton() const { return FPreviewButton; }
    QPushButton* DeleteFileButton() const { return btnDeleteFile; }
    QPushButton* SendButton() const { return btnSendStatus; }
    QPushButton* SaveUpoButton() const { return btnSaveUpo; }
    QPushButton* OpenCorrectionButton() const { return btnOpenCorrection; }
    QPushButton* PrintDeclarationButton() const { return btnPrintDeclaration; }
    QPushButton* PrintUpoButton() const { return btnPrintUpo; }

protected:
    void ThemeChanged() override;
    bool CanClose() override { return !IsBusy(); }

private:
    void BuildPeriodBar();
    void BuildEntriesTab();
    void BuildFilesTab();
    void BuildEntryColumns();
    void PeriodChanged();
    // The period line; `entries` gets the month's entries when the request read them.
    QString PeriodInformation(std::optional<TVatRegisterEntries>& entries);
    void FillEntries();
    bool EditEntryRecord(TVatRegisterEntry entry);
    void ConfirmDeleteEntry();
    bool IsCashMethod();
    void UpdateEntryCommands();
    // Runs a command that changes data; the module's failures go to the status line.
    bool RunAction(const std::function<void()>& action, const QString& successText);
    static TAppElidedLabel* LineLabel(QWidget* owner, const char* name);
    static void SetLineText(QLabel* label, const QString& text);
    // Files tab.
    void UpdatePeriodBarItems();
    void UpdateFilesHint();
    void WholeYearChanged();
    void LoadSubmissions();
    void FillSubmissions(int preferredId);
    QString SubmissionInfo(const TJpkVatSubmission& submission) const;
    void UpdateFileCommands();
    void UpdateSendButton();
    void ConfirmDeleteFile();
    void ConfirmOpenCorrection();
    QString AskSavePath(const QString& proposedName, const QString& filter);
    QString AskOpenPath(const QString& filter, const QString& folder);
    static bool WriteTextFile(const QString& path, const QString& text, QString& error);
    bool PrintSubmission(const QString& missing, const QString& done,
                         const std::function<TPrintDocument(const TJpkVatSubmission&)>& build);
    // Sending.
    bool CheckCanSend();
    // The exchange runs on a worker; its exception is raised again here.
    void RunExchange(const QString& text, const std::function<void(const std::atomic_bool& cancel)>& exchange);
    TJpkVatSubmission RunSend(TJpkVatSendJob job, const QString& fileName);
    bool RunSendAction(const TJpkVatSubmission& file, const std::function<TJpkVatSendJob()>& prepare);
    void RefreshAfterSend(const TJpkVatSubmission& file);

    TAppGridSearch* FGridSearch = nullptr;
    TJpkVatService* FService = nullptr;
    TCompany FCompany;
    TUser FUser;
    int FYear = 0;
    int FMonth = 0;
    TVatRegisterEntries FEntries;
    QString FDeclarationText;
    TJpkVatSubmissions FSubmissions;
    TJpkSendSettings FSendSettings;
    TJpkEnvironment FEnvironment = jgeProduction;
    TKsefCertificateList FCertificates;
    bool FCertificatesLoaded = false;
    // Mode last shown by the send button: -1 none yet, 0 send, 1 status check.
    int FSendMode = -1;
    bool FFillingFiles = false;
    std::unique_ptr<TJpkSendRunner> FRunner;
    bool FLoading = false;
    bool FCanSend = false;
    bool FStatusIsError = false;

    QSpinBox* edYear = nullptr;
    QComboBox* cbMonth = nullptr;
    TAppGroup* pnlPeriod = nullptr;
    TAppGroup* pnlPeriodTexts = nullptr;
    TAppElidedLabel* lblPeriodInfo = nullptr;
    TAppElidedLabel* lblStatus = nullptr;
    QPushButton* btnReconcile = nullptr;
    TAppGroup* grpTabs = nullptr;
    TAppGroup* tabEntries = nullptr;
    TAppGroup* tabFiles = nullptr;
    TAppGridView* tvEntries = nullptr;
    TAppElidedLabel* lblTotals = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnNewSale = nullptr;
    QPushButton* btnNewPurchase = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDeleteEntry = nullptr;
    QPushButton* btnPayments = nullptr;
    QPushButton* btnPrintRegister = nullptr;
    QCheckBox* FWholeYear = nullptr;
    TAppGridView* tvSubmissions = nullptr;
    QLineEdit* edReason = nullptr;
    QPushButton* btnCreateFile = nullptr;
    QPushButton* btnSaveXml = nullptr;
    QPushButton* FPreviewButton = nullptr;
    QPushButton* btnDeleteFile = nullptr;
    QPushButton* btnSendStatus = nullptr;
    QPushButton* btnSaveUpo = nullptr;
    QPushButton* btnOpenCorrection = nullptr;
    QPushButton* btnPrintDeclaration = nullptr;
    QPushButton* btnPrintUpo = nullptr;
    TAppElidedLabel* lblSubmissionInfo = nullptr;
};

} // namespace vendaro
