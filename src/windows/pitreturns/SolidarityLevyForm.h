#pragma once
// "Danina solidarnościowa (DSF-1)": the solidarity levy of one owner of the
// chosen company for one income year. The window shows where the income comes
// from, takes the incomes taxed outside the program and the amounts that
// reduce the base, shows the calculation by DSF-1 positions with its remarks,
// and keeps the generated DSF-1 files with their filing through the
// e-Declarations gateway. The levy service prepares, calculates and stores;
// the window prepares, shows and drives the send panel.
#include "core/print/PrintDocument.h"
#include "masterdata/company/Company.h"
#include "masterdata/owners/Owner.h"
#include "tax/pitreturns/SolidarityLevyService.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppElidedLabel;
class TAppGridSearch;
class TAppGridView;
class TAppNumberEdit;
class TEDeclarationSendControls;

// Shows a print document.
using TSolidarityLevyPrinterProc = std::function<void(const TPrintDocument& document)>;
// Proposed file name and dialog filter → the chosen path; empty when cancelled.
using TSolidarityLevyFileSaverFunc = std::function<QString(const QString& proposedName, const QString& filter)>;

class TfrmSolidarityLevy : public TAppCodeForm {
    Q_OBJECT
public:
    static constexpr int kFirstYear = TSolidarityLevyXml::FirstIncomeYear;

    explicit TfrmSolidarityLevy(QWidget* owner);
    ~TfrmSolidarityLevy() override;

    // Binds the window to a company and shows the first request; EArgumentNilError
    // without a service. The window does not own the service.
    void Initialize(TSolidarityLevyService* service, const TCompany& company, const QString& login, bool canEdit,
                    int ownerId, int year);

    // 0 when no owner is selected.
    int OwnerId() const;
    // The previous calendar year when no year is selected.
    int Year() const;
    void SetSelection(int ownerIndex, int year);
    void LoadData();
    TSolidarityLevyEntered Entered() const;
    void SetEntered(const TSolidarityLevyEntered& entered);

    bool SaveData();
    bool GenerateFile();
    bool SendFile(int fileId);
    bool RefreshFile(int fileId);
    bool DeleteFile(int fileId);
    bool PrintCurrent();
    bool PrintFile(int fileId);
    TSolidarityLevyFile FocusedFile() const;
    // The buttons "Zapisz XML", "Zapisz UPO", "Podgląd" and "Podgląd UPO".
    void SaveXml();
    void SaveUpo();
    void Preview();
    void PreviewUpo();

    TEDeclarationSendControls* Send() const { return FSend; }
    bool CanSend() const;
    void SetCanSend(bool canSend);
    const TSolidarityLevyRequest& Request() const { return FRequest; }
    bool IsLoaded() const { return FLoaded; }
    const TSolidarityLevyFiles& Files() const { return FFiles; }
    const TOwners& Owners() const { return FOwners; }
    QList<int> Years() const { return FYears; }
    // The remarks as "kind: text" lines joined by CR LF.
    QString IssuesText() const;

    // The replaceable collaborators: the print preview, the question, the save dialog.
    TSolidarityLevyPrinterProc Printer;
    std::function<bool(const QString& question)> ConfirmFunc;
    TSolidarityLevyFileSaverFunc FileSaver;
    // Told after every stored change; unset by the main window.
    std::function<void()> OnChanged;

    TAppGridView* FilesView() const { return FFilesView; }
    TAppGridView* CalculationView() const { return FCalculation; }
    TAppGridView* IssuesView() const { return FIssues; }
    TAppGridSearch* GridSearch() const { return FGridSearch; }
    TAppElidedLabel* SummaryLabel() const { return FSummary; }
    QLabel* BusinessLabel() const { return FBusiness; }
    QComboBox* OwnerCombo() const { return FOwner; }
    QComboBox* YearCombo() const { return FYear; }
    TAppNumberEdit* OtherIncomeEdit() const { return FOtherIncome; }
    TAppNumberEdit* OtherContributionsEdit() const { return FOtherContributions; }
    TAppNumberEdit* CfcDeductionEdit() const { return FCfcDeduction; }
    TAppNumberEdit* ForeignTaxEdit() const { return FForeignTax; }
    QCheckBox* FiledOutsideCheck() const { return FFiledOutside; }
    QLineEdit* NotesEdit() const { return FNotes; }
    TAppGroup* Tabs() const { return FTabs; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* GenerateButton() const { return FGenerateButton; }
    QPushButton* SendButton() const { return FSendButton; }
    QPushButton* RefreshButton() const { return FRefreshButton; }
    QPushButton* DeleteFileButton() const { return FDeleteFileButton; }

private:
    void BuildTopRow();
    void BuildIncomeTab(TAppGroup* tab);
    void BuildCalculationTab(TAppGroup* tab);
    void BuildFilesTab(TAppGroup* tab);
    void ShowData();
    void RefreshFiles();
    void FocusFile(int fileId);
    void UpdateButtons();
    void NotifyChanged();
    static Money ReadAmount(const TAppNumberEdit* edit);
    bool Guarded(const std::function<bool()>& action);

    TSolidarityLevyService* FService = nullptr;
    TCompany FCompany;
    QString FLogin;
    bool FCanEdit = false;
    bool FLoading = false;
    TOwners FOwners;
    QList<int> FYears;
    TSolidarityLevyRequest FRequest;
    bool FLoaded = false;
    TSolidarityLevyFiles FFiles;
    TGridBinding<TSolidarityLevyFile> FColumns;

    QComboBox* FOwner = nullptr;
    QComboBox* FYear = nullptr;
    TAppElidedLabel* FSummary = nullptr;
    TAppGridSearch* FGridSearch = nullptr;
    TAppGroup* FSearchPanel = nullptr;
    TAppGroup* FTabs = nullptr;
    QLabel* FBusiness = nullptr;
    TAppNumberEdit* FOtherIncome = nullptr;
    TAppNumberEdit* FOtherContributions = nullptr;
    TAppNumberEdit* FCfcDeduction = nullptr;
    TAppNumberEdit* FForeignTax = nullptr;
    QCheckBox* FFiledOutside = nullptr;
    QLineEdit* FNotes = nullptr;
    QPushButton* FSaveButton = nullptr;
    TAppGridView* FCalculation = nullptr;
    TAppGridView* FIssues = nullptr;
    TAppGridView* FFilesView = nullptr;
    TEDeclarationSendControls* FSend = nullptr;
    QPushButton* FGenerateButton = nullptr;
    QPushButton* FSendButton = nullptr;
    QPushButton* FRefreshButton = nullptr;
    QPushButton* FDeleteFileButton = nullptr;
};

} // namespace vendaro
