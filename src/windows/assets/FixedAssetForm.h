/*
 * Declares the card window together with the function types through which its opener supplies what
 * the window does not do itself: return documents, the disposal editor, printing, euro rates and
 * the final VAT proportion. The stored card is held in FAsset, and the controls hold the edited
 * state until it is collected by EditedAsset. Both plans, the tax one and the balance-sheet one,
 * can be recomputed from that edited state at any time. Hooks are plugged in after construction
 * through the setters or a configure function, and some of the setters refresh the window while
 * others just store the function.
 */
#pragma once
// The card of one fixed asset or intangible: its register data, the tax
// depreciation settings with the plan recomputed at every keystroke, the
// changes of its value, rate and VAT deduction, its disposal, the OT and LT
// protocols, and for a company that keeps balance-sheet depreciation the
// balance plan with its impairments. A line under the tabs says what the
// card means as it stands.
#include "assets/DeMinimis.h"
#include "assets/Depreciation.h"
#include "assets/DepreciationRecords.h"
#include "assets/FixedAsset.h"
#include "assets/KstCatalog.h"
#include "assets/balance/FixedAssetBalance.h"
#include "assets/vat/VatAdjustment91.h"
#include "core/print/PrintDocument.h"
#include "core/users/User.h"
#include "masterdata/company/BusinessSuspension.h"
#include "masterdata/company/Company.h"
#include "purchases/vehicles/Vehicle.h"
#include "sales/invoices/ProjectChoice.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

// A declaration is enough for the unique_ptr member, as long as the constructor and destructor are
// defined where the full class is known.
class TFixedAssetBalanceRepository;
class TFixedAssetRepository;

// The supplier's correcting invoice that documents the return of the card:
// true with its number and the day it was received.
using TFixedAssetReturnDocumentFunc = std::function<bool(const TFixedAsset& asset, QString& number, QDate& date)>;
// Edits the disposal of the saved card in its own window: true when it was
// stored, `asset` then holding the stored card; the message goes to the
// status line (red when `isError`).
using TFixedAssetCardDisposalFunc = std::function<bool(TFixedAsset& asset, QString& message, bool& isError)>;
// Declared ahead of the class because the configure hook below takes the form by reference.
class TfrmFixedAsset;
using TFixedAssetPrintProc = std::function<void(const TPrintDocument& document)>;
// Plugs the opener's hooks into the card before it is shown.
using TFixedAssetConfigureProc = std::function<void(TfrmFixedAsset& form)>;

// The window separates the stored card from the edited one: Asset() returns the former and
// EditedAsset() the latter. Changes, balance events and units have their own add, delete and save
// methods beside SaveAsset.
class TfrmFixedAsset : public TAppCodeForm {
    Q_OBJECT
public:
    // Refuses a missing register (EArgumentNilError).
    TfrmFixedAsset(QWidget* owner, TFixedAssetRepository* repository, const TFixedAsset& asset,
                   const TCompany& company, const TUser& user, bool canEdit);
    // Must not be defaulted here: deleting FBalance needs the complete repository class, which
    // this header only declares.
    ~TfrmFixedAsset() override;

    // Shows the card modally; true when it was saved, `asset` then holding the stored card.
    static bool Execute(TFixedAssetRepository* repository, TFixedAsset& asset, const TCompany& company,
                        const TUser& user, bool canEdit, TFinalProportionFunc finalProportion,
                        const TFixedAssetConfigureProc& configure, bool& dataChanged);
    // The short form for callers that do not need the dataChanged answer. The proportion function
    // and the hook may be left out here, which the longer form cannot allow because its last
    // parameter is required.
    static bool Execute(TFixedAssetRepository* repository, TFixedAsset& asset, const TCompany& company,
                        const TUser& user, bool canEdit, TFinalProportionFunc finalProportion = nullptr,
                        const TFixedAssetConfigureProc& configure = nullptr);

    // Turns the de minimis line on with the register's aids and the euro rates.
    void SetDeMinimis(const TDeMinimisAids& aids, TEuroRateFunc euroRate);

    // Returns a normalized copy and leaves FAsset untouched, so it can be called at any time, as
    // UpdateControls does at each refresh.
    TFixedAsset EditedAsset() const;
    // Combines the edited card with the stored changes, so a change still being typed on the
    // changes tab is not part of the plan until it is added.
    TDepreciationPlan CurrentPlan() const;
    bool SaveAsset();
    bool AddChange();
    bool DeleteChange(int index);
    // Called when the user picks another disposal kind, before the controls and the info line are
    // refreshed.
    bool SuggestReturnDocument();
    bool PrintReceipt();
    bool PrintLiquidation();
    bool OpenDisposal();
    // Public because the outcome also depends on data set from outside; SetDeMinimis calls it
    // after replacing the aids and the rate function.
    void UpdateInfo();
    // The euro rate of the day, asked for once per day and window.
    double EuroRateCached(const QDate& day);

    // ---- balance-sheet side ----
    TFixedAssetBalancePlan EditedBalancePlan() const;
    // Stands beside CurrentPlan: the tax plan and the balance plan are separate results with
    // separate types.
    TBalancePlanResult CurrentBalancePlan() const;
    bool AddBalanceEvent();
    bool DeleteBalanceEvent(int index);
    bool SaveBalanceUnits();

    const TFixedAsset& Asset() const { return FAsset; }
    const TFixedAssetChanges& Changes() const { return FChanges; }
    bool WasSaved() const { return FWasSaved; }
    bool DataChanged() const { return FDataChanged; }
    bool InfoIsWarning() const { return FInfoIsWarning; }
    // The control accessors hand out pointers the window keeps, so they are valid while it exists.
    // Changing a connected control through them fires the same handlers as user input.
    QLabel* InfoText() const { return FInfo; }
    QLineEdit* NumberEdit() const { return FNumber; }
    QLineEdit* NameEdit() const { return FName; }
    QComboBox* KstCombo() const { return FKst; }
    QComboBox* IntangibleCombo() const { return FIntangible; }
    TAppDateEdit* AcquisitionEdit() const { return FAcquisition; }
    TAppDateEdit* UseEdit() const { return FUse; }
    TAppDateEdit* EntryEdit() const { return FEntry; }
    TAppNumberEdit* ValueEdit() const { return FValue; }
    TAppNumberEdit* InputVatEdit() const { return FInputVat; }
    TAppNumberEdit* VatPercentEdit() const { return FVatPercent; }
    QCheckBox* VatProportionCheck() const { return FVatProportion; }
    QComboBox* VehicleCombo() const { return FVehicle; }
    QComboBox* ProjectCombo() const { return FProject; }
    // Entry i of this list is at index i + 1 of the project combo, whose first entry stands for no
    // project.
    const TProjectChoices& Projects() const { return FProjects; }
    QComboBox* MethodCombo() const { return FMethod; }
    QComboBox* FrequencyCombo() const { return FFrequency; }
    QComboBox* RateRowCombo() const { return FRateRow; }
    TAppNumberEdit* RateEdit() const { return FRate; }
    TAppNumberEdit* CoefficientEdit() const { return FCoefficient; }
    TAppNumberEdit* IndividualMonthsEdit() const { return FIndividualMonths; }
    QComboBox* IndividualBasisCombo() const { return FIndividualBasis; }
    QLineEdit* YearsUsedEdit() const { return FYearsUsed; }
    QComboBox* SeasonFromCombo() const { return FSeasonFrom; }
    QComboBox* SeasonToCombo() const { return FSeasonTo; }
    TAppNumberEdit* OneOffEdit() const { return FOneOff; }
    TAppNumberEdit* OpeningAccumulatedEdit() const { return FOpeningAccumulated; }
    TAppNumberEdit* OpeningYearEdit() const { return FOpeningYear; }
    TAppGridView* PlanView() const { return FPlanView; }
    TAppGridView* ChangeView() const { return FChangeView; }
    QComboBox* ChangeKindCombo() const { return FChangeKind; }
    TAppDateEdit* ChangeDateEdit() const { return FChangeDate; }
    TAppNumberEdit* ChangeAmountEdit() const { return FChangeAmount; }
    TAppNumberEdit* ChangeRateEdit() const { return FChangeRate; }
    QLineEdit* ChangeDescriptionEdit() const { return FChangeDescription; }
    TAppDateEdit* DisposalDateEdit() const { return FDisposalDate; }
    QComboBox* DisposalKindCombo() const { return FDisposalKind; }
    QLineEdit* DisposalReasonEdit() const { return FDisposalReason; }
    QCheckBox* SaleExemptCheck() const { return FSaleExempt; }
    QPushButton* DisposalButton() const { return FDisposalButton; }
    QLabel* DisposalHint() const { return FDisposalHint; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* ReceiptButton() const { return FReceiptButton; }
    QPushButton* LiquidationButton() const { return FLiquidationButton; }
    QPushButton* AddChangeButton() const { return FAddChange; }
    QPushButton* DeleteChangeButton() const { return FDeleteChange; }
    QTabWidget* TabsWidget() const;

    const TFinalProportionFunc& FinalProportionFunc() const { return FFinalProportionFunc; }
    // Stores the function and refreshes nothing, so a caller that sets it on an open card has to
    // call UpdateInfo itself to see the line recomputed. The setters for printing and return
    // documents also just store.
    void SetFinalProportionFunc(TFinalProportionFunc func) { FFinalProportionFunc = std::move(func); }
    const TFixedAssetPrintProc& PrintProc() const { return FPrintProc; }
    void SetPrintProc(TFixedAssetPrintProc proc) { FPrintProc = std::move(proc); }
    const TFixedAssetReturnDocumentFunc& ReturnDocumentFunc() const { return FReturnDocumentFunc; }
    void SetReturnDocumentFunc(TFixedAssetReturnDocumentFunc func) { FReturnDocumentFunc = std::move(func); }
    const TFixedAssetCardDisposalFunc& DisposalEditor() const { return FDisposalEditor; }
    // Not inline like the setters above, because it also updates the controls: the disposal button
    // is visible only while an editor is set.
    void SetDisposalEditor(TFixedAssetCardDisposalFunc editor);

    bool BalanceEnabled() const { return FBalanceEnabled; }
    // The window keeps ownership. The object exists even when BalanceEnabled is false, so a
    // non-null answer does not mean the company keeps balance-sheet depreciation.
    TFixedAssetBalanceRepository* BalanceRepository() const { return FBalance.get(); }
    const TFixedAssetBalancePlan& BalancePlan() const { return FBalancePlan; }
    const TFixedAssetBalanceEvents& BalanceEvents() const { return FBalanceEvents; }
    const TFixedAssetUnitsList& BalanceUnits() const { return FBalanceUnits; }
    TAppGroup* BalanceTab() const { return FBalanceTab; }
    TAppGroup* EventsTab() const { return FEventsTab; }
    QComboBox* BalanceMethodCombo() const { return FBalanceMethod; }
    TAppNumberEdit* BalanceLifeEdit() const { return FBalanceLife; }
    TAppNumberEdit* BalanceRateEdit() const { return FBalanceRate; }
    TAppNumberEdit* BalanceCoefficientEdit() const { return FBalanceCoefficient; }
    TAppNumberEdit* BalanceInitialEdit() const { return FBalanceInitial; }
    TAppNumberEdit* BalanceResidualEdit() const { return FBalanceResidual; }
    TAppDateEdit* BalanceStartEdit() const { return FBalanceStart; }
    TAppNumberEdit* BalanceUnitsTotalEdit() const { return FBalanceUnitsTotal; }
    TAppDateEdit* UnitsMonthEdit() const { return FUnitsMonth; }
    TAppNumberEdit* UnitsValueEdit() const { return FUnitsValue; }
    QPushButton* SaveUnitsButton() const { return FSaveUnits; }
    TAppNumberEdit* BalanceOpeningEdit() const { return FBalanceOpening; }
    TAppDateEdit* BalanceOpeningMonthEdit() const { return FBalanceOpeningMonth; }
    TAppGridView* BalancePlanView() const { return FBalancePlanView; }
    TAppGridView* EventView() const { return FEventView; }
    QComboBox* EventKindCombo() const { return FEventKind; }
    TAppDateEdit* EventDateEdit() const { return FEventDate; }
    TAppNumberEdit* EventAmountEdit() const { return FEventAmount; }
    QLineEdit* EventDescriptionEdit() const { return FEventDescription; }
    QPushButton* AddEventButton() const { return FAddEvent; }
    QPushButton* DeleteEventButton() const { return FDeleteEvent; }

private:
    // The build methods create the controls and connect no change handlers. They run once, before
    // AttachHandlers and before the card is loaded, and the later steps use the control pointers
    // without checking them.
    void BuildRegisterTab(TAppGroup* tab);
    void BuildDepreciationTab(TAppGroup* tab);
    void BuildChangesTab(TAppGroup* tab);
    void BuildPlanGrid(TAppGroup* tab);
    void BuildBalanceTabs(TAppGroup* tabs);
    void BuildBalancePlanTab();
    void BuildEventsTab();
    void AttachHandlers();
    void AttachBalanceHandlers();
    // Fills the controls from FAsset and finishes with LoadRateRows, which needs the symbol and
    // the rate already in place.
    void LoadAssetControls();
    void LoadRateRows();
    void LoadChanges();
    void LoadPlanGrid(const TDepreciationPlan& plan);
    void LoadBalancePlan();
    void LoadBalanceEvents();
    // Needs the footer buttons as well as the tabs, so it must not run before the constructor has
    // created both.
    void UpdateControls();
    void UpdateBalanceControls();
    void UpdateBalancePlan(const TBalancePlanResult& result, const TDepreciationPlan& taxPlan);
    // The grids follow the plans while their tab is shown, and catch up when it is chosen.
    void ShowPlanGrid(const TDepreciationPlan& plan);
    void ShowBalanceGrid(const TBalancePlanResult& result, const TDepreciationPlan& taxPlan);
    void TabChanged();
    // The pieces of the info line receive the edited card and the computed plan as parameters, so
    // one calculation can serve them all. This one is not const, unlike the three after it.
    QString BalanceInfoPiece(const TFixedAsset& edited, const TDepreciationPlan& taxPlan);
    QString PlanInfoPiece(const TDepreciationPlan& plan) const;
    QString DisposalInfoPiece(const TFixedAsset& edited, const TDepreciationPlan& plan) const;
    QString VatInfoPiece(const TFixedAsset& edited) const;
    // The sender matters for the disposal kind alone, which first triggers the return document
    // suggestion. Other controls just cause a refresh.
    void ControlChanged(QObject* sender);
    void KstChanged();
    void RateRowChanged();
    void ShowTitle();
    void ReloadAfterWrite();
    // Runs a write of the register; a refusal goes to the status line and answers false.
    bool StoreCall(const std::function<void()>& call);
    // May return a symbol that is not in the combo, when the stored one is missing from the
    // classification.
    QString SelectedKstSymbol() const;
    TDepreciationMethod SelectedMethod() const;

    // Not owned: the window does not delete it, and it must outlive the window. The constructor
    // refuses null, so later code uses it unchecked. FBalance is built on the same pointer.
    TFixedAssetRepository* FRepository;
    TCompany FCompany;
    TUser FUser;
    bool FCanEdit;
    // The card as stored. An Id of 0 marks a new card, which keeps the controls for changes and
    // the receipt print locked.
    TFixedAsset FAsset;
    // Read from the register for a saved card and left empty for a new one. CurrentPlan uses this
    // list as it is.
    TFixedAssetChanges FChanges;
    TVehicles FVehicles;
    // Null while the program has no classification: no symbol and no rate offered.
    TKstCatalog* FCatalog = nullptr;
    // Parallel to the entries of the symbol combo; an index in one is used as an index in the
    // other.
    TKstItems FKinds;
    // Parallel to the entries of the rate row combo and replaced as a whole whenever the symbol
    // changes.
    TKstRates FRates;
    // Invalid when the company has no transition date. The row with the opening amounts is then
    // hidden and its fields are locked.
    QDate FTransition;
    TBusinessSuspensions FSuspensions;
    // True while code fills controls. ControlChanged, KstChanged and RateRowChanged return at once
    // in that state. Methods that may run inside another loading phase put back the earlier value
    // instead of writing false.
    bool FLoading = false;
    bool FWasSaved = false;
    bool FDataChanged = false;
    bool FInfoIsWarning = false;
    TFixedAssetPrintProc FPrintProc;
    TFixedAssetReturnDocumentFunc FReturnDocumentFunc;
    // Set by SetDeMinimis and off until then, which tells a card without the aids data from one
    // whose list of aids is empty.
    bool FDeMinimisEnabled = false;
    TDeMinimisAids FDeMinimisAids;
    TEuroRateFunc FEuroRate;
    // The days and the rates are parallel lists and must be appended to and cleared together.
    QList<QDate> FEuroCacheDays;
    QList<double> FEuroCacheRates;
    TFinalProportionFunc FFinalProportionFunc;
    TProjectChoices FProjects;
    // Loaded for a saved card only, next to its changes.
    TDepreciationRecords FPrevious;
    TFixedAssetCardDisposalFunc FDisposalEditor;
    std::unique_ptr<TFixedAssetBalanceRepository> FBalance;
    // Answered once by HasBalance when the window is made. The stored plan, events and units are
    // read only when it is true.
    bool FBalanceEnabled = false;
    TFixedAssetBalancePlan FBalancePlan;
    TFixedAssetBalanceEvents FBalanceEvents;
    TFixedAssetUnitsList FBalanceUnits;

    TAppGroup* FTabs = nullptr;
    TAppGroup* FDepreciationTab = nullptr;
    TDepreciationPlan FShownPlan;
    TBalancePlanResult FShownBalance;
    bool FPlanGridStale = false;
    bool FBalanceGridStale = false;
    QLineEdit* FNumber = nullptr;
    QLineEdit* FName = nullptr;
    // Blank, with index -1, when the classification lacks the stored symbol. That is not the same
    // as a card without a symbol.
    QComboBox* FKst = nullptr;
    QComboBox* FIntangible = nullptr;
    TAppDateEdit* FAcquisition = nullptr;
    TAppDateEdit* FUse = nullptr;
    TAppDateEdit* FEntry = nullptr;
    QLineEdit* FDocument = nullptr;
    QComboBox* FSource = nullptr;
    TAppNumberEdit* FValue = nullptr;
    TAppNumberEdit* FBusinessUse = nullptr;
    TAppNumberEdit* FInputVat = nullptr;
    TAppNumberEdit* FVatPercent = nullptr;
    QCheckBox* FVatProportion = nullptr;
    // Index 0 is the entry without a link, so a vehicle's position in FVehicles is the index minus
    // 1.
    QComboBox* FVehicle = nullptr;
    QComboBox* FProject = nullptr;
    QLineEdit* FNotes = nullptr;
    QComboBox* FMethod = nullptr;
    QComboBox* FFrequency = nullptr;
    // The index is the month number and 0 means the whole year.
    QComboBox* FSeasonFrom = nullptr;
    // The index is the month number minus 1. A blank combo is read as December, and the start
    // combo at 0 makes this one irrelevant.
    QComboBox* FSeasonTo = nullptr;
    QComboBox* FRateRow = nullptr;
    TAppNumberEdit* FRate = nullptr;
    TAppNumberEdit* FCoefficient = nullptr;
    // Left empty it stands for the whole value, as its label says. It is open for the de minimis
    // and new-asset one-off methods only.
    TAppNumberEdit* FOneOff = nullptr;
    TAppNumberEdit* FIndividualMonths = nullptr;
    QComboBox* FIndividualBasis = nullptr;
    QCheckBox* FShortBuilding = nullptr;
    // A text field, so that empty, read as -1, can be told from a typed 0.
    QLineEdit* FYearsUsed = nullptr;
    // Kept as a member because its visibility is set for the whole row, after its fields are in
    // place.
    TAppGroup* FOpeningRow = nullptr;
    TAppNumberEdit* FOpeningAccumulated = nullptr;
    TAppNumberEdit* FOpeningYear = nullptr;
    TAppGridView* FPlanView = nullptr;
    TAppGridView* FChangeView = nullptr;
    QComboBox* FChangeKind = nullptr;
    TAppDateEdit* FChangeDate = nullptr;
    TAppNumberEdit* FChangeAmount = nullptr;
    TAppNumberEdit* FChangeRate = nullptr;
    QLineEdit* FChangeDescription = nullptr;
    QPushButton* FAddChange = nullptr;
    QPushButton* FDeleteChange = nullptr;
    TAppDateEdit* FDisposalDate = nullptr;
    QComboBox* FDisposalKind = nullptr;
    QLineEdit* FDisposalReason = nullptr;
    // Enabled for a sale while the stored card carries no disposal VAT rate.
    QCheckBox* FSaleExempt = nullptr;
    // Hidden until a disposal editor is set, and enabled on a card that is not saved yet, since
    // the card is to be saved first.
    QPushButton* FDisposalButton = nullptr;
    QLabel* FDisposalHint = nullptr;
    QLabel* FInfo = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FReceiptButton = nullptr;
    QPushButton* FLiquidationButton = nullptr;

    TAppGroup* FBalanceTab = nullptr;
    TAppGroup* FEventsTab = nullptr;
    QComboBox* FBalanceMethod = nullptr;
    TAppNumberEdit* FBalanceLife = nullptr;
    TAppNumberEdit* FBalanceRate = nullptr;
    TAppNumberEdit* FBalanceCoefficient = nullptr;
    TAppNumberEdit* FBalanceInitial = nullptr;
    TAppNumberEdit* FBalanceResidual = nullptr;
    TAppDateEdit* FBalanceStart = nullptr;
    TAppNumberEdit* FBalanceUnitsTotal = nullptr;
    TAppDateEdit* FUnitsMonth = nullptr;
    // Belongs with the month field above: units are recorded by month and kept in FBalanceUnits,
    // separately from the plan.
    TAppNumberEdit* FUnitsValue = nullptr;
    QPushButton* FSaveUnits = nullptr;
    TAppNumberEdit* FBalanceOpening = nullptr;
    TAppDateEdit* FBalanceOpeningMonth = nullptr;
    TAppGridView* FBalancePlanView = nullptr;
    TAppGridView* FEventView = nullptr;
    QComboBox* FEventKind = nullptr;
    TAppDateEdit* FEventDate = nullptr;
    TAppNumberEdit* FEventAmount = nullptr;
    QLineEdit* FEventDescription = nullptr;
    QPushButton* FAddEvent = nullptr;
    QPushButton* FDeleteEvent = nullptr;
};

} // namespace vendaro
