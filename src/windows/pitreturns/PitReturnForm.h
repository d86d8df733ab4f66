#pragma once
// "Zeznanie roczne PIT": the annual return of one owner of the chosen company
// for one tax year. The amounts come from the annual settlement of the PIT
// advances; the window edits only what the settlement does not hold (tax
// office, home address, contact, the OPP request, the refund account, the
// correction flag), checks the return, saves it as an XML file, prints its
// control print, and on its second tab lists the generated files and files
// them through the e-Declarations gateway with the shared send panel.
#include "core/print/PrintDocument.h"
#include "masterdata/company/Company.h"
#include "masterdata/owners/Owner.h"
#include "tax/pitreturns/PitReturn.h"
#include "tax/pitreturns/PitReturnRepository.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppGridView;
class TAppNumberEdit;
class TEDeclarationSendControls;
class TPitReturnService;
class TXmlSchemaValidator;

// Proposed file name and dialog filter → the chosen path; empty when cancelled.
using TPitReturnFileSaverFunc = std::function<QString(const QString& proposedName, const QString& filter)>;

class TfrmPitReturn : public TAppCodeForm {
    Q_OBJECT
public:
    static constexpr int kFirstYear = 2025;

    // The window owns none of the repository, validator and service; the
    // validator may be null (no schema store).
    TfrmPitReturn(QWidget* owner, TPitReturnRepository* repository, TXmlSchemaValidator* validator,
                  const TCompany& company, int year, const QString& login, bool canEdit);
    ~TfrmPitReturn() override;

    // The modal window; freed when it closes.
    static void Execute(TPitReturnRepository* repository, TXmlSchemaValidator* validator, const TCompany& company,
                        int year, const QString& login, bool canEdit, TPitReturnService* service, bool canSend);

    // Shows the owner at that index for that year; true when the return was loaded.
    bool SelectOwner(int ownerIndex, int year);
    bool CheckReturn();
    bool SaveData();
    // An empty path asks the file saver.
    bool SaveFile(const QString& path = QString());
    bool PrintReturn();
    bool GenerateFile();
    bool SendFile(int fileId);
    bool RefreshFile(int fileId);
    bool DeleteFile(int fileId);
    // The focused row's file; an empty record (Id 0) for none.
    TPitReturnFile FocusedFile() const;
    // The buttons "Zapisz XML", "Zapisz UPO", "Podgląd" and "Podgląd UPO".
    void SaveXml();
    void SaveUpo();
    void Preview();
    void PreviewUpo();

    TPitReturnService* Service() const { return FService; }
    void SetService(TPitReturnService* service);
    TEDeclarationSendControls* Send() const { return FSend; }
    bool CanSend() const;
    void SetCanSend(bool canSend);
    const TPitReturnFiles& Files() const { return FFiles; }
    const TPitReturnData& Data() const { return FData; }
    bool IsLoaded() const { return FLoaded; }
    const TOwners& Owners() const { return FOwners; }

    // The replaceable collaborators: the save dialog, the print preview, the question.
    TPitReturnFileSaverFunc FileSaver;
    std::function<void(const TPrintDocument& document)> PrintProc;
    std::function<bool(const QString& question)> ConfirmFunc;

    TAppGridView* FilesView() const { return FFilesView; }
    QComboBox* OwnerCombo() const { return FOwner; }
    QComboBox* YearCombo() const { return FYear; }
    QLineEdit* TaxOfficeEdit() const { return FTaxOffice; }
    QLineEdit* VoivodeshipEdit() const { return FVoivodeship; }
    QLineEdit* CountyEdit() const { return FCounty; }
    QLineEdit* CommuneEdit() const { return FCommune; }
    QLineEdit* StreetEdit() const { return FStreet; }
    QLineEdit* CityEdit() const { return FCity; }
    QLineEdit* OppKrsEdit() const { return FOppKrs; }
    TAppNumberEdit* OppAmountEdit() const { return FOppAmount; }
    QLineEdit* AccountEdit() const { return FAccount; }
    QCheckBox* CorrectionCheck() const { return FCorrection; }
    QLabel* SummaryLabel() const { return FSummary; }
    QLabel* TaxpayerLabel() const { return FTaxpayer; }
    QLabel* PartnershipLabel() const { return FPartnership; }
    TAppGroup* Tabs() const { return FTabs; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* FileButton() const { return FFileButton; }
    QPushButton* PrintButton() const { return FPrintButton; }
    QPushButton* GenerateButton() const { return FGenerateButton; }
    QPushButton* SendButton() const { return FSendButton; }
    QPushButton* RefreshButton() const { return FRefreshButton; }
    QPushButton* SaveXmlButton() const { return FSaveXmlButton; }
    QPushButton* SaveUpoButton() const { return FSaveUpoButton; }
    QPushButton* PreviewButton() const { return FPreviewButton; }
    QPushButton* PreviewUpoButton() const { return FPreviewUpoButton; }
    QPushButton* DeleteFileButton() const { return FDeleteFileButton; }
    // The eight address controls, "Województwo:" to "Miejscowość:".
    QList<QWidget*> AddressControls() const;

private:
    void BuildLayout(int year);
    void BuildDataTab(TAppGroup* tab);
    void BuildSendTab(TAppGroup* tab);
    void ComboChanged();
    void ShowData();
    void ReadControls();
    bool ValidateXml(const QString& xml, QString& error) const;
    void RefreshFiles();
    void FocusFile(int fileId);
    void UpdateButtons();
    // Runs an action; the program's errors go to the status line and give false.
    bool Guarded(const std::function<bool()>& action);

    TPitReturnRepository* FRepository;
    TXmlSchemaValidator* FValidator;
    TCompany FCompany;
    QString FLogin;
    bool FCanEdit;
    TOwners FOwners;
    int FFirstYear = kFirstYear;
    TPitReturnData FData;
    bool FLoaded = false;
    bool FLoading = false;
    TPitReturnService* FService = nullptr;
    TEDeclarationSendControls* FSend = nullptr;
    TPitReturnFiles FFiles;
    TGridBinding<TPitReturnFile> FColumns;

    QComboBox* FOwner = nullptr;
    QComboBox* FYear = nullptr;
    QLabel* FSummary = nullptr;
    QLabel* FTaxpayer = nullptr;
    TAppGroup* FTabs = nullptr;
    TAppGroup* FAddressGroup = nullptr;
    QLineEdit* FTaxOffice = nullptr;
    QLineEdit* FPhone = nullptr;
    QLineEdit* FEmail = nullptr;
    QLineEdit* FVoivodeship = nullptr;
    QLineEdit* FCounty = nullptr;
    QLineEdit* FCommune = nullptr;
    QLineEdit* FStreet = nullptr;
    QLineEdit* FHouseNumber = nullptr;
    QLineEdit* FFlatNumber = nullptr;
    QLineEdit* FPostalCode = nullptr;
    QLineEdit* FCity = nullptr;
    QList<TAppGroup*> FAddressRows;
    QLineEdit* FOppKrs = nullptr;
    TAppNumberEdit* FOppAmount = nullptr;
    QLineEdit* FOppPurpose = nullptr;
    QCheckBox* FOppConsent = nullptr;
    QLineEdit* FAccount = nullptr;
    QCheckBox* FCorrection = nullptr;
    QLabel* FPartnership = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FFileButton = nullptr;
    QPushButton* FPrintButton = nullptr;
    TAppGridView* FFilesView = nullptr;
    QPushButton* FGenerateButton = nullptr;
    QPushButton* FSendButton = nullptr;
    QPushButton* FRefreshButton = nullptr;
    QPushButton* FSaveXmlButton = nullptr;
    QPushButton* FSaveUpoButton = nullptr;
    QPushButton* FPreviewButton = nullptr;
    QPushButton* FPreviewUpoButton = nullptr;
    QPushButton* FDeleteFileButton = nullptr;
};

} // namespace vendaro
