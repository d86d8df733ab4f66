#pragma once
// "Pliki JPK_PKPIR / JPK_EWP": the income JPK files of one company, of all
// years. The user creates an owner's file for a year or some months, sends it
// to the Ministry of Finance (authorisation data, a qualified signature from
// the program's certificate folder, or metadata signed outside the program),
// follows its status, saves its XML and UPO, previews both and deletes files
// not sent. The window owns the service, the store and the sender; the
// gateway calls run on a worker while the window waits.
#include "core/users/User.h"
#include "gateways/JpkGateway.h"
#include "ksef/client/KsefCertificates.h"
#include "ledger/jpk/JpkIncomeRepository.h"
#include "ledger/jpk/JpkIncomeSender.h"
#include "ledger/jpk/JpkIncomeService.h"
#include "masterdata/company/Company.h"
#include "masterdata/owners/Owner.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QProgressDialog;

namespace vendaro {

class TAppGridView;
class TJpkSendRunner;
class TLedgerRepository;
class TXmlSchemaValidator;

// Suggested file name → the chosen path; empty when cancelled.
using TJpkIncomeFileSaverFunc = std::function<QString(const QString& suggestedName)>;
// → the chosen path; empty when cancelled.
using TJpkIncomeFileOpenerFunc = std::function<QString()>;
// A question → true for Yes.
using TJpkIncomeConfirmFunc = std::function<bool(const QString& question)>;

class TfrmJpkIncome : public TAppCodeForm {
    Q_OBJECT
public:
    // The first year offered: the files exist from 2026.
    static constexpr int kFirstYear = 2026;

    // Refuses a missing ledger (EArgumentNilError). Without a validator no
    // file is validated; a null transport is the program's HTTPS transport.
    TfrmJpkIncome(QWidget* owner, TLedgerRepository* ledger, const TXmlSchemaValidator* validator,
                  const TCompany& company, int year, const QString& login, IJpkTransportPtr transport = nullptr);
    ~TfrmJpkIncome() override;

    // The modal window with the user's rights: creating needs the edit
    // right, "Usuń" the delete level and the gateway commands the send level.
    static void Execute(TLedgerRepository* ledger, const TXmlSchemaValidator* validator, const TCompany& company,
                        int year, const QString& login, bool canEdit, bool canDelete, bool canSend);

    // Owner index (-1: none), year, months and purpose; then the owner change.
    void SetSelection(int ownerIndex, int year, int monthFrom, int monthTo, TJpkIncomePurpose purpose);
    // 0 keeps the focused row.
    void LoadSubmissions(int focusId);
    // The focused row's file; an empty record (Id 0) for none.
    TJpkIncomeSubmission SelectedSubmission() const;

    bool CreateFile();
    bool SendSelected();
    // An empty path asks through FileSaver / FileOpener.
    bool ExportUnsigned(const QString& path = QString());
    bool SendSigned(const QString& path = QString());
    bool RefreshSelected();
    bool SaveSelectedXml(const QString& path = QString());
    bool SaveSelectedUpo(const QString& path = QString());
    bool PreviewSelected();
    bool PreviewSelectedUpo();
    // Asks, then DeleteSelected.
    bool ConfirmDeleteSelected();
    bool DeleteSelected();

    TJpkIncomeService& Service() const { return *FService; }
    TJpkIncomeSender& Sender() const { return *FSender; }
    const TJpkIncomeSubmissions& Submissions() const { return FSubmissions; }
    const TJpkIncomeFile& LastFile() const { return FLastFile; }
    const TOwners& Owners() const { return FOwners; }
    bool IsPartnership() const { return FIsPartnership; }
    TJpkEnvironment Environment() const;
    TJpkVatAuthMethod AuthMethod() const;
    void SetAuthMethod(TJpkVatAuthMethod method);
    int Year() const;
    bool IsBusy() const;

    bool CanSend() const { return FCanSend; }
    void SetCanSend(bool canSend);
    bool CanEdit() const { return FCanEdit; }
    bool CanDelete() const { return FCanDelete; }
    void SetRights(bool canEdit, bool canDelete);

    TJpkIncomeFileSaverFunc FileSaver;
    TJpkIncomeFileOpenerFunc FileOpener;
    TJpkIncomeConfirmFunc ConfirmFunc;
    // Told when the progress dialog of a gateway call shows.
    std::function<void(QProgressDialog& progress)> ProgressShown;

    TAppGridView* View() const { return FView; }
    QComboBox* OwnerCombo() const { return FOwner; }
    QComboBox* YearCombo() const { return FYear; }
    QComboBox* FromMonthCombo() const { return FFromMonth; }
    QComboBox* ToMonthCombo() const { return FToMonth; }
    QComboBox* PurposeCombo() const { return FPurpose; }
    QComboBox* EnvironmentCombo() const { return FEnvironment; }
    QComboBox* AuthMethodCombo() const { return FAuthMethod; }
    TAppNumberEdit* AmountEdit() const { return FAmount; }
    QComboBox* CertificateCombo() const { return FCertificate; }
    QLabel* InfoLabel() const { return FInfo; }
    QPushButton* CreateButton() const { return FCreateButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    const QList<QPushButton*>& SendButtons() const { return FSendButtons; }

protected:
    bool CanClose() override { return !IsBusy(); }

private:
    void BuildNewFileGroup();
    void BuildSendingGroup();
    void BuildColumns();
    QWidget* WrapRow(const char* name, TAppGroup* parent);
    void YearChanged();
    void FillOwners();
    void OwnerChanged();
    void WayChanged();
    void LoadCertificates();
    void UpdateButtons();
    QString TaxpayerText(const TJpkIncomeSubmission& submission) const;
    QString PartnershipText() const;
    // Runs an action; the module's refusals go to the status line as errors.
    bool RunAction(const std::function<void()>& action, const QString& successText);
    bool CheckSendRight();
    bool CheckRight(bool held, TUserPermission level);
    bool RunSend(const TJpkIncomeSubmission& file, const std::function<TJpkIncomeSendJob()>& prepare);
    bool WriteFile(const QString& path, const QString& text);

    TLedgerRepository* FLedger;
    std::unique_ptr<TJpkIncomeService> FService;
    std::unique_ptr<TJpkIncomeRepository> FRepository;
    std::unique_ptr<TJpkIncomeSender> FSender;
    std::unique_ptr<TJpkSendRunner> FRunner;
    TCompany FCompany;
    QString FLogin;
    bool FIsPartnership = false;
    TOwners FAllOwners;
    TOwners FOwners;
    TJpkIncomeSubmissions FSubmissions;
    TGridBinding<TJpkIncomeSubmission> FColumns;
    TKsefCertificateList FCertificates;
    bool FCertificatesLoaded = false;
    TJpkIncomeFile FLastFile;
    bool FCanSend = false;
    bool FCanEdit = true;
    bool FCanDelete = true;
    bool FUpdating = false;

    QComboBox* FOwner = nullptr;
    QComboBox* FYear = nullptr;
    QComboBox* FFromMonth = nullptr;
    QComboBox* FToMonth = nullptr;
    QComboBox* FPurpose = nullptr;
    QPushButton* FCreateButton = nullptr;
    QLabel* FInfo = nullptr;
    TAppGridView* FView = nullptr;
    QComboBox* FEnvironment = nullptr;
    QComboBox* FAuthMethod = nullptr;
    TAppGroup* FAmountPanel = nullptr;
    TAppNumberEdit* FAmount = nullptr;
    TAppGroup* FCertificatePanel = nullptr;
    QComboBox* FCertificate = nullptr;
    QList<QPushButton*> FSendButtons;
    QPushButton* FDeleteButton = nullptr;
};

} // namespace vendaro
