#pragma once
// The company's "Rozliczenia z urzędem skarbowym" window: the dated VAT
// settings versions with a live preview of the check the save will make, the
// status and registration date from the VAT white list, and the reason an
// administrator gives for a change past its deadline. The income-tax settings
// are kept per owner in the owners window; this one only points there.
#include "core/users/User.h"
#include "ledger/booksyear/BooksYear.h"
#include "masterdata/company/Company.h"
#include "masterdata/taxsettings/TaxSettings.h"
#include "masterdata/taxsettings/VatSettings.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;

namespace vendaro {

class IOnlineRegistryService;
class TAppDateEdit;
class TDbConnection;
class TfrmTaxSettings;
class TAppGridView;
class TTaxSettingsRepository;
struct TVatWhiteListEntry;

// What the caller supplies for the "Rodzaj ewidencji" tab; without a
// repository the tab stays hidden.
struct TTaxSettingsBooks {
    IJdgBooksYearRepository* Years = nullptr; // owned by the caller
    TJdgBooksYearFacts Facts;
    // Runs the wizard of the transition to the books; true when it saved changes.
    std::function<bool()> Transition;
};

// A tab a later area adds to the window (the JPK send settings): built once
// with the window, after its own tabs, and loaded for the company each time
// the window is initialised.
class ITaxSettingsTab {
public:
    virtual ~ITaxSettingsTab() = default;
    // connection: the tax settings' own, null without a repository.
    virtual void Load(TDbConnection* connection, const TCompany& company, const TUser& user, const QDate& today) = 0;
};
// Adds its page to the window's tabbed group and answers the tab (null: none).
using TTaxSettingsTabFactory = std::function<std::unique_ptr<ITaxSettingsTab>(TfrmTaxSettings& window, TAppGroup* tabs)>;
using TTaxSettingsTabFactories = QList<TTaxSettingsTabFactory>;
using TaxSettingsTabsProvider = TProviderKey<std::shared_ptr<const TTaxSettingsTabFactories>, "TaxSettingsTabs">;

class TfrmTaxSettings : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmTaxSettings(QWidget* owner = nullptr);
    ~TfrmTaxSettings() override;

    // Opens the window modally for the company and the logged-in user; true
    // when a year's kind of records changed while it was open.
    static bool Execute(TTaxSettingsRepository* repository, const TCompany& company, const TUser& user,
                        IOnlineRegistryService* registry, QWidget* owner = nullptr,
                        const TTaxSettingsBooks& books = TTaxSettingsBooks());

    // Shows the fetch button only with a service.
    void SetRegistry(IOnlineRegistryService* registry);
    void Initialize(TTaxSettingsRepository* repository, const TCompany& company, const TUser& user);
    void LoadVatVersions(int selectId);
    void SelectVat(int index);
    int SelectedVatIndex() const;
    void NewVatVersion(const QDate& date);
    // The version as the editor shows it.
    TVatSettings EditedVat() const;
    bool SaveVat();
    bool DeleteVat();
    bool FetchFromVatList();
    // Applies a white-list answer to a version; the message says what happened.
    static bool ApplyVatListEntry(TVatSettings& settings, const TVatWhiteListEntry& entry, QString& message);
    // The "Rodzaj ewidencji" tab.
    void InitializeBooks(const TTaxSettingsBooks& books);
    void LoadRecords(int selectYear);
    bool SaveRecordsKind();
    void TransitionButtonClick();

    // Errors in the theme's error colour, other texts in its success colour.
    void SetStatus(const QString& text, bool isError = false);

    const TVatSettingsArray& VatHistory() const { return FVatHistory; }
    const TVatSettings& Vat() const { return FVat; }
    QDate Today() const { return FToday; }
    void SetToday(const QDate& day) { FToday = day; }

    QTabWidget* TabsWidget() const { return FTabs; }
    TAppGridView* VersionsGrid() const { return grdVatVersions; }
    TAppDateEdit* ValidFromEdit() const { return deValidFrom; }
    QComboBox* StatusCombo() const { return cbVatStatus; }
    QComboBox* PeriodCombo() const { return cbVatPeriod; }
    QCheckBox* CashMethodCheck() const { return chkCashMethod; }
    TAppDateEdit* CashNoticeEdit() const { return deCashNotice; }
    TAppDateEdit* RegistrationEdit() const { return deVatRegistration; }
    QComboBox* TaxOfficeCombo() const { return cbTaxOffice; }
    QLabel* VatInfoLabel() const { return lblVatInfo; }
    QLineEdit* UnlockReasonEdit() const { return edUnlockReason; }
    QPushButton* NewButton() const { return btnNewVat; }
    QPushButton* SaveButton() const { return btnSaveVat; }
    QPushButton* DeleteButton() const { return btnDeleteVat; }
    QPushButton* FetchButton() const { return btnFetchVat; }
    bool VatInfoIsError() const { return FVatInfoIsError; }

    TAppGroup* RecordsGroup() const { return FRecordsGroup; }
    TAppGridView* RecordsView() const { return FRecordsView; }
    QSpinBox* RecordsYearEdit() const { return FRecordsYear; }
    QComboBox* RecordsKindCombo() const { return FRecordsKind; }
    QLineEdit* RecordsNotesEdit() const { return FRecordsNotes; }
    QLabel* RecordsInfoLabel() const { return FRecordsInfo; }
    QPushButton* SaveKindButton() const { return FSaveKindButton; }
    QPushButton* TransitionButton() const { return FTransitionButton; }
    QWidget* TransitionItem() const { return FTransitionItem; }
    bool RecordsChanged() const { return FRecordsChanged; }
    bool RecordsTabVisible() const;
    bool RecordsInfoIsWarning() const { return FRecordsInfoIsWarning; }

protected:
    void ThemeChanged() override;

private:
    void BuildPitTab(TAppGroup* tabs);
    void BuildVatTab(TAppGroup* tabs);
    void BuildVatVersions(TAppGroup* vat);
    void BuildVatEditor(TAppGroup* vat);
    void BuildRecordsTab(TAppGroup* tabs);
    void CreateExtraTabs(TAppGroup* tabs);
    void ShowVat();
    void UpdateVatInfo();
    void EditorChanged();
    void VatFocusedChanged();
    void RecordsFocusedChanged();
    void RecordsEditChanged();
    void UpdateRecordsInfo();
    void ShowRecordsYear(const TJdgBooksYearArray& years, int year);
    bool RunWithUnlock(const std::function<void(const TTaxSettingsUnlock&)>& action, const QString& successText);

    TTaxSettingsRepository* FRepository = nullptr;
    IOnlineRegistryService* FRegistry = nullptr;
    TCompany FCompany;
    TUser FUser;
    QDate FToday;
    TVatSettingsArray FVatHistory;
    TVatSettings FVat;
    bool FLoading = false;
    bool FSelecting = false;
    // The error state of the note and the status line: a theme switch keeps it
    // (comparing colours would lose it when the new theme's colours differ).
    bool FVatInfoIsError = false;

    QTabWidget* FTabs = nullptr;
    QLabel* lblPitNote = nullptr;
    TAppGridView* grdVatVersions = nullptr;
    QStandardItemModel* FVersionsModel = nullptr;
    TAppDateEdit* deValidFrom = nullptr;
    QComboBox* cbVatStatus = nullptr;
    QComboBox* cbVatPeriod = nullptr;
    QCheckBox* chkCashMethod = nullptr;
    TAppDateEdit* deCashNotice = nullptr;
    TAppDateEdit* deVatRegistration = nullptr;
    QComboBox* cbTaxOffice = nullptr;
    QLabel* lblVatInfo = nullptr;
    QPushButton* btnNewVat = nullptr;
    QPushButton* btnSaveVat = nullptr;
    QPushButton* btnDeleteVat = nullptr;
    QPushButton* btnFetchVat = nullptr;
    TAppGroup* grpUnlock = nullptr;
    QLineEdit* edUnlockReason = nullptr;

    TTaxSettingsBooks FBooks;
    TAppGroup* FRecordsGroup = nullptr;
    TAppGridView* FRecordsView = nullptr;
    QStandardItemModel* FRecordsModel = nullptr;
    QSpinBox* FRecordsYear = nullptr;
    QComboBox* FRecordsKind = nullptr;
    QLineEdit* FRecordsNotes = nullptr;
    QLabel* FRecordsInfo = nullptr;
    QPushButton* FSaveKindButton = nullptr;
    QPushButton* FTransitionButton = nullptr;
    QWidget* FTransitionItem = nullptr;
    bool FRecordsChanged = false;
    bool FRecordsInfoIsWarning = false;
    std::vector<std::unique_ptr<ITaxSettingsTab>> FExtraTabs;
};

} // namespace vendaro
