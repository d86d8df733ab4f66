#pragma once
// The card of one owner of the chosen company (a sole trader or a partner):
// identity, contact and address, the identity document, the share and the
// tax office with a live check; the owner's ZUS data in dated versions; and
// the identity history kept when names, PESEL or birth date change. The card
// checks no right itself: whoever may open it may edit (the owners list
// decides), and only deleting a history entry needs the right it is given.
#include "core/users/User.h"
#include "masterdata/company/Company.h"
#include "masterdata/owners/Owner.h"
#include "masterdata/owners/OwnerShares.h"
#include "masterdata/owners/ZusSettings.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <QDate>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace vendaro {

class TAppDateEdit;
class TAppGridView;
class TOwnerRepository;
class TTaxSettingsRepository;

class TfrmOwner : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmOwner(QWidget* owner = nullptr);
    ~TfrmOwner() override;

    // Opens the card modally; true when the owner was saved at least once,
    // and then `owner` receives it as saved (with its id). `canDeleteHistory`
    // is the delete level of the owners' function key.
    static bool Execute(TTaxSettingsRepository* repository, TOwner& owner, const TCompany& company, const TUser& user,
                        bool canDeleteHistory = false, QWidget* parent = nullptr);

    void Initialize(TTaxSettingsRepository* repository, const TOwner& owner, const TCompany& company,
                    const TUser& user);
    // Whether entries of the identity history may be deleted.
    void SetCanDeleteHistory(bool allowed);

    // ---- owner data ----
    TOwner EditedOwner() const;
    bool SaveOwner();
    bool ShareEditable() const;
    // "Wspólnik od 01.03.2024. Udziały: od początku 50%, od 01.07.2025 60%."
    static QString ShareHistoryText(const TOwner& owner, const TOwnerShares& shares);

    // ---- identity history ----
    void LoadIdentityHistory();
    int SelectedHistoryIndex() const;
    bool DeleteIdentityHistory(int index);
    // "Usuń wpis": asks, then deletes the focused entry.
    void DeleteHistoryClick();

    // ---- ZUS versions ----
    void LoadZusVersions(int selectId);
    void SelectZus(int index);
    int SelectedZusIndex() const;
    void NewZusVersion(const QDate& date);
    TZusSettings EditedZus() const;
    bool SaveZus();
    bool DeleteZus();
    // "Nowa wersja": a version from the month after today's.
    void NewZusClick();
    // "Usuń wersję": asks, then deletes the version shown.
    void DeleteZusClick();

    // Errors in the theme's error colour, other texts in its success colour.
    void SetStatus(const QString& text, bool isError = false);

    QDate Today() const { return FToday; }
    const TOwner& Owner() const { return FOwner; }
    bool WasSaved() const { return FWasSaved; }
    const TOwnerShares& ShareHistory() const { return FShareHistory; }
    const TOwnerIdentities& IdentityHistory() const { return FIdentityHistory; }
    const TZusSettingsList& ZusHistory() const { return FZusHistory; }
    const TZusSettings& Zus() const { return FZus; }
    bool DataInfoIsWarning() const { return FDataInfoWarning; }
    bool ZusInfoIsWarning() const { return FZusInfoWarning; }

    QTabWidget* TabsWidget() const { return FTabs; }
    TAppGroup* DataPage() const { return grpData; }
    TAppGroup* ZusPage() const { return grpZus; }
    TAppGroup* HistoryPage() const { return FHistoryGroup; }
    QLineEdit* FirstNameEdit() const { return edFirstName; }
    QLineEdit* LastNameEdit() const { return edLastName; }
    QLineEdit* PeselEdit() const { return edPesel; }
    QLineEdit* NipEdit() const { return edNip; }
    TAppDateEdit* BirthDateEdit() const { return deBirthDate; }
    QComboBox* IdDocumentTypeCombo() const { return FIdDocumentType; }
    QLineEdit* IdDocumentNumberEdit() const { return FIdDocumentNumber; }
    QLineEdit* ShareEdit() const { return edShare; }
    QComboBox* TaxOfficeCombo() const { return cbTaxOffice; }
    QLineEdit* EmailEdit() const { return edEmail; }
    QLineEdit* PhoneEdit() const { return edPhone; }
    QLineEdit* Address1Edit() const { return edAddress1; }
    QLineEdit* Address2Edit() const { return edAddress2; }
    QLabel* DataInfoLabel() const { return lblDataInfo; }
    QLabel* ZusInfoLabel() const { return lblZusInfo; }
    QLabel* HistoryInfoLabel() const { return FHistoryInfo; }
    TAppGridView* HistoryGrid() const { return FHistoryGrid; }
    QPushButton* DeleteHistoryButton() const { return FDeleteHistoryButton; }
    TAppGroup* UnlockGroup() const { return grpUnlock; }
    QLineEdit* UnlockReasonEdit() const { return edUnlockReason; }
    QPushButton* SaveButton() const { return btnSave; }
    TAppGridView* ZusGrid() const { return grdZusVersions; }
    TAppDateEdit* ZusFromEdit() const { return deZusFrom; }
    QComboBox* ZusKindCombo() const { return cbZusKind; }
    QComboBox* PensionRightCombo() const { return cbPensionRight; }
    QComboBox* DisabilityCombo() const { return cbDisability; }
    QCheckBox* SicknessCheck() const { return chkSickness; }
    QCheckBox* LaborFundExemptCheck() const { return chkLaborFundExempt; }
    QLineEdit* DeclaredBaseEdit() const { return edDeclaredBase; }
    QPushButton* NewZusButton() const { return btnNewZus; }
    QPushButton* SaveZusButton() const { return btnSaveZus; }
    QPushButton* DeleteZusButton() const { return btnDeleteZus; }

protected:
    void ThemeChanged() override;

private:
    // Building, one part a page.
    void BuildDataPage(TAppGroup* tabs);
    void BuildPersonGroup(TAppGroup* page);
    void BuildContactGroup(TAppGroup* page);
    void BuildZusPage(TAppGroup* tabs);
    void BuildZusEditor(TAppGroup* page);
    void BuildHistoryPage(TAppGroup* tabs);
    void BuildUnlockAndFooter();
    void ConnectDataChanges();

    TOwnerRepository* Owners() const;
    void LoadOwner();
    void UpdateOwnerInfo();
    void PeselChanged();
    void DataChange();
    void UpdatePages();
    void SetZusItemsEnabled(bool enabled);
    void ShowZus();
    void UpdateZusInfo();
    void ZusChange();
    void ZusFocusedChanged();
    void SetInfo(QLabel* label, const QString& text, bool warning);

    TTaxSettingsRepository* FRepository = nullptr;
    TCompany FCompany;
    TUser FUser;
    TOwner FOwner;
    QDate FToday;
    TZusSettingsList FZusHistory;
    TZusSettings FZus;
    TOwnerShares FShareHistory;
    TOwnerIdentities FIdentityHistory;
    bool FLoading = false;
    bool FSelectingZus = false;
    bool FWasSaved = false;
    bool FCanDeleteHistory = false;
    // The warning state of the info lines, kept as flags: a theme switch
    // recolours them without comparing colours.
    bool FDataInfoWarning = false;
    bool FZusInfoWarning = false;

    QTabWidget* FTabs = nullptr;
    TAppGroup* grpTabs = nullptr;
    TAppGroup* grpData = nullptr;
    QLineEdit* edFirstName = nullptr;
    QLineEdit* edLastName = nullptr;
    QLineEdit* edPesel = nullptr;
    QLineEdit* edNip = nullptr;
    TAppDateEdit* deBirthDate = nullptr;
    QComboBox* FIdDocumentType = nullptr;
    QLineEdit* FIdDocumentNumber = nullptr;
    QLineEdit* edShare = nullptr;
    QComboBox* cbTaxOffice = nullptr;
    QLineEdit* edEmail = nullptr;
    QLineEdit* edPhone = nullptr;
    QLineEdit* edAddress1 = nullptr;
    QLineEdit* edAddress2 = nullptr;
    QLabel* lblDataInfo = nullptr;

    TAppGroup* grpZus = nullptr;
    TAppGridView* grdZusVersions = nullptr;
    TGridBinding<TZusSettings> FZusColumns;
    TAppDateEdit* deZusFrom = nullptr;
    QComboBox* cbZusKind = nullptr;
    QComboBox* cbPensionRight = nullptr;
    QComboBox* cbDisability = nullptr;
    QCheckBox* chkSickness = nullptr;
    QCheckBox* chkLaborFundExempt = nullptr;
    QLineEdit* edDeclaredBase = nullptr;
    QLabel* lblZusInfo = nullptr;
    QPushButton* btnNewZus = nullptr;
    QPushButton* btnSaveZus = nullptr;
    QPushButton* btnDeleteZus = nullptr;

    TAppGroup* FHistoryGroup = nullptr;
    QLabel* FHistoryInfo = nullptr;
    TAppGridView* FHistoryGrid = nullptr;
    TGridBinding<TOwnerIdentity> FHistoryColumns;
    QPushButton* FDeleteHistoryButton = nullptr;

    TAppGroup* grpUnlock = nullptr;
    QLineEdit* edUnlockReason = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
};

} // namespace vendaro
