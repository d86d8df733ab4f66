#pragma once
// The card of one owner of the chosen company (a sole trader or a partner):
// identity, contact and address, the identity document, the share and the
// tax office with a live check; the income-tax settings of a year with their
// deadlines, losses and statement; the owner's ZUS data in dated versions; and
// the identity history kept when names, PESEL or birth date change. The card
// checks no right itself: whoever may open it may edit (the owners list
// decides), and only deleting a history entry needs the right it is given.
#include "core/users/User.h"
#include "masterdata/company/Company.h"
#include "masterdata/owners/Owner.h"
#include "masterdata/owners/OwnerShares.h"
#include "masterdata/owners/ZusSettings.h"
#include "masterdata/taxsettings/TaxSettings.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <QDate>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace vendaro {

class TAppDateEdit;
class TAppGridView;
class TOwnerRepository;
class TTaxSettingsRepository;
struct TPrintDocument;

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

    // ---- income tax of a year ----
    void LoadYear(int year);
    TPitSettings EditedPit() const;
    bool SavePit();
    bool DeletePit();
    // "Usuń ustawienia roku": asks, then deletes the year's settings.
    void DeletePitClick();
    // The year's forms of the company's other owners that have settings for it.
    TPartnerTaxFormArray PartnerTaxForms(int year) const;
    QString PartnersWarning() const;
    // "Straty z lat ubiegłych...".
    void LossesClick();
    // "Oświadczenie...": the statement of the shown year through FPrintProc.
    bool PrintStatement();

    // Shows a print document; the print preview unless a test replaces it.
    std::function<void(const TPrintDocument& document)> FPrintProc;
    // Opens the tax-loss window of the owner for a year; replaceable in tests.
    std::function<void(int year)> FLossesEditor;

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
    const TPitSettings& Pit() const { return FPit; }
    bool PitInfoIsWarning() const { return FPitInfoWarning; }

    QTabWidget* TabsWidget() const { return FTabs; }
    TAppGroup* DataPage() const { return grpData; }
    TAppGroup* ZusPage() const { return grpZus; }
    TAppGroup* PitPage() const { return grpPit; }
    QSpinBox* YearEdit() const { return seYear; }
    TAppDateEdit* FirstRevenueEdit() const { return deFirstRevenue; }
    QComboBox* TaxFormCombo() const { return cbTaxForm; }
    QComboBox* StatementChannelCombo() const { return FStatementChannel; }
    TAppDateEdit* StatementDateEdit() const { return FStatementDate; }
    QComboBox* AdvancePeriodCombo() const { return cbAdvancePeriod; }
    TAppGroup* SimplifiedGroup() const { return FSimplifiedGroup; }
    QLineEdit* SimplifiedIncomeEdit() const { return FSimplifiedIncome; }
    QComboBox* SimplifiedYearCombo() const { return FSimplifiedYear; }
    QCheckBox* WithoutTaxReductionCheck() const { return FWithoutTaxReduction; }
    QCheckBox* CashMethodCheck() const { return FCashMethod; }
    QComboBox* CostMethodCombo() const { return FCostMethod; }
    TAppDateEdit* CashNoticeEdit() const { return FCashNoticeDate; }
    QComboBox* LumpSumRateCombo() const { return cbLumpSumRate; }
    QCheckBox* IpBoxCheck() const { return chkIpBox; }
    QComboBox* SocialContributionsCombo() const { return FSocialContributions; }
    QLabel* LossInfoLabel() const { return FLossInfo; }
    QPushButton* LossesButton() const { return FLossesButton; }
    QLineEdit* OtherDeductionsEdit() const { return FOtherDeductions; }
    QLineEdit* OtherDescriptionEdit() const { return FOtherDescription; }
    QLabel* DeductionsInfoLabel() const { return FDeductionsInfo; }
    QLabel* PitInfoLabel() const { return lblPitInfo; }
    QPushButton* SavePitButton() const { return btnSavePit; }
    QPushButton* DeletePitButton() const { return btnDeletePit; }
    QPushButton* StatementButton() const { return FStatementButton; }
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
    void BuildPitPage(TAppGroup* tabs);
    void BuildPitFormColumn(TAppGroup* column);
    void BuildPitMethodRows(TAppGroup* column);
    void BuildDeductionsGroup(TAppGroup* columns);
    void ConnectPitChanges();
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
    void SetPitItemsEnabled(bool enabled);
    void ShowPit();
    void PitChange();
    void UpdatePitInfo();
    void UpdatePitEnabling(TTaxForm form, bool saved);
    QString PitInfoDeadlines(const TPitSettings& settings, const TPitSettings& previous, const TTaxContext& context,
                             const TTaxValidationResult& result) const;
    void UpdateLossInfo();
    TTaxContext YearContext(int year) const;
    TPitSettings PreviousPit(int year) const;
    // Saves or deletes with the administrator's unlock; the refusal goes to the status line.
    bool RunWithUnlock(const std::function<void(const TTaxSettingsUnlock&)>& change, const QString& successText);
    void ShowZus();
    void UpdateZusInfo();
    void ZusChange();
    void ZusFocusedChanged();
    void SetInfo(QLabel* label, const QString& text, bool warning);
    // Runs a call of the owner repository; its refusal (an owner or a company
    // error) goes to the status line as an error and gives false.
    bool RunOwnerCall(const std::function<void()>& call);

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
    bool FPitInfoWarning = false;
    TPitSettings FPit;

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

    TAppGroup* grpPit = nullptr;
    QSpinBox* seYear = nullptr;
    TAppDateEdit* deFirstRevenue = nullptr;
    QComboBox* cbTaxForm = nullptr;
    QComboBox* FStatementChannel = nullptr;
    TAppDateEdit* FStatementDate = nullptr;
    QComboBox* cbAdvancePeriod = nullptr;
    TAppGroup* FSimplifiedGroup = nullptr;
    QLineEdit* FSimplifiedIncome = nullptr;
    QComboBox* FSimplifiedYear = nullptr;
    QCheckBox* FWithoutTaxReduction = nullptr;
    QCheckBox* FCashMethod = nullptr;
    QComboBox* FCostMethod = nullptr;
    TAppDateEdit* FCashNoticeDate = nullptr;
    QComboBox* cbLumpSumRate = nullptr;
    QCheckBox* chkIpBox = nullptr;
    TAppGroup* FDeductionsGroup = nullptr;
    QComboBox* FSocialContributions = nullptr;
    QLabel* FLossInfo = nullptr;
    QPushButton* FLossesButton = nullptr;
    QLineEdit* FOtherDeductions = nullptr;
    QLineEdit* FOtherDescription = nullptr;
    QLabel* FDeductionsInfo = nullptr;
    QLabel* lblPitInfo = nullptr;
    QPushButton* btnSavePit = nullptr;
    QPushButton* btnDeletePit = nullptr;
    QPushButton* FStatementButton = nullptr;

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
