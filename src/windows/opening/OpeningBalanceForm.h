#pragma once
// "Dane początkowe": what the program needs of the time before a company's
// records entered it, on five tabs: the transition day and the VAT surplus,
// the counters of the invoice series at the transition day, the turnovers of
// earlier years, the KPiR opening state of the transition year and the PIT
// advances paid before the transition. Each tab writes through its own store;
// every successful change reloads the window.
#include "masterdata/company/Company.h"
#include "masterdata/owners/Owner.h"
#include "sales/invoices/InvoiceRepository.h"
#include "tax/opening/OpeningBalance.h"
#include "tax/pit/PitAdvance.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;

namespace vendaro {

class TAppDateEdit;
class TAppNumberEdit;
class TOpeningBalanceRepository;
class TPitAdvanceRepository;

// The editors the window opens; each returns true when the user saved, the
// record then holding the stored values.
using TOpeningSeriesEditor = std::function<bool(TInvoiceSeries& series, const QDate& counterDate)>;
using TOpeningTurnoverEditor = std::function<bool(TAnnualTurnover& turnover)>;
using TOpeningAdvanceEditor = std::function<bool(TPitAdvance& advance)>;

class TfrmOpeningBalance : public TAppCodeForm {
    Q_OBJECT
public:
    // EArgumentNilError without the opening data store. Without an invoice
    // repository the series tab stays empty, without the PIT advance store
    // the advances tab. `canDelete` governs the deletes of turnovers and of
    // the KPiR state, beside `canEdit`.
    TfrmOpeningBalance(QWidget* owner, TOpeningBalanceRepository* opening, TInvoiceRepository* invoices,
                       const TCompany& company, const QString& login, bool canEdit,
                       TPitAdvanceRepository* pitAdvances, bool canDelete);

    static void Execute(TOpeningBalanceRepository* opening, TInvoiceRepository* invoices, const TCompany& company,
                        const QString& login, bool canEdit, TPitAdvanceRepository* pitAdvances, bool canDelete,
                        QWidget* owner = nullptr);

    void LoadData();
    // The transition day, else today: the day whose counters the series show.
    QDate CounterDate() const;

    bool SaveBalance();
    bool AddSeries();
    bool EditSelectedSeries();
    bool AddTurnover();
    bool EditSelectedTurnover();
    // Asks first; the deletes themselves below.
    bool AskDeleteTurnover();
    bool DeleteSelectedTurnover();
    bool SaveLedger();
    bool AskDeleteLedger();
    bool DeleteLedger();
    bool EditSelectedAdvance();

    int SelectedSeriesIndex() const;
    int SelectedTurnoverIndex() const;
    int SelectedAdvanceIndex() const;

    TOpeningSeriesEditor SeriesEditor;
    TOpeningTurnoverEditor TurnoverEditor;
    TOpeningAdvanceEditor AdvanceEditor;

    const TOpeningBalance& Balance() const { return FBalance; }
    const TInvoiceSeriesArray& Series() const { return FSeries; }
    const TAnnualTurnoverArray& Turnovers() const { return FTurnovers; }
    const TLedgerOpening& Ledger() const { return FLedger; }
    const TPitAdvanceArray& Advances() const { return FAdvances; }
    QTabWidget* Tabs() const { return FTabs; }
    TAppDateEdit* TransitionDateEdit() const { return FTransitionDate; }
    TAppNumberEdit* CarryForwardEdit() const { return FCarryForward; }
    QLabel* BalanceInfoLabel() const { return FBalanceInfo; }
    QPushButton* SaveBalanceButton() const { return FSaveBalanceButton; }
    QLabel* SeriesInfoLabel() const { return FSeriesInfo; }
    QTableView* SeriesView() const { return FSeriesView; }
    QPushButton* AddSeriesButton() const { return FAddSeriesButton; }
    QPushButton* EditSeriesButton() const { return FEditSeriesButton; }
    QTableView* TurnoverView() const { return FTurnoverView; }
    QPushButton* AddTurnoverButton() const { return FAddTurnoverButton; }
    QPushButton* EditTurnoverButton() const { return FEditTurnoverButton; }
    QPushButton* DeleteTurnoverButton() const { return FDeleteTurnoverButton; }
    QLabel* LedgerInfoLabel() const { return FLedgerInfo; }
    TAppNumberEdit* LedgerSalesEdit() const { return FLedgerSales; }
    TAppNumberEdit* LedgerOtherEdit() const { return FLedgerOther; }
    TAppNumberEdit* LedgerGoodsEdit() const { return FLedgerGoods; }
    TAppNumberEdit* LedgerIncidentalEdit() const { return FLedgerIncidental; }
    TAppNumberEdit* LedgerSalariesEdit() const { return FLedgerSalaries; }
    TAppNumberEdit* LedgerOtherCostsEdit() const { return FLedgerOtherCosts; }
    TAppNumberEdit* LedgerResearchEdit() const { return FLedgerResearch; }
    const QList<TAppNumberEdit*>& LedgerRateEdits() const { return FLedgerRates; }
    QPushButton* SaveLedgerButton() const { return FSaveLedgerButton; }
    QPushButton* DeleteLedgerButton() const { return FDeleteLedgerButton; }
    QComboBox* AdvanceOwnerCombo() const { return FAdvanceOwner; }
    QPushButton* EditAdvanceButton() const { return FEditAdvanceButton; }
    QLabel* AdvanceInfoLabel() const { return FAdvanceInfo; }
    bool AdvanceInfoIsWarning() const { return FAdvanceWarning; }
    QTableView* AdvanceView() const { return FAdvanceView; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void ThemeChanged() override;

private:
    void BuildBalanceTab(TAppGroup* tabs);
    void BuildSeriesTab(TAppGroup* tabs);
    void BuildTurnoverTab(TAppGroup* tabs);
    void BuildLedgerTab(TAppGroup* tabs);
    void BuildAdvanceTab(TAppGroup* tabs);
    void WatchGrid(QTableView* view, std::function<void()> open);
    // The KPiR and the lump-sum groups side by side, or one above the other
    // when the screen is too narrow for both (large scales).
    void FitLedgerSides();
    void FillOwners();

    void ShowBalance();
    void LoadSeries(int focusId);
    void LoadTurnovers(int focusId);
    void ShowLedger();
    void LoadAdvances(int focusMonth);
    void SetAdvanceInfo(const QString& text, bool warning);
    void UpdateEnabling();
    bool LedgerEditable() const;
    int ChosenOwnerId() const;
    bool ReadLedgerFields(TLedgerOpening& opening);
    void ShowStatus(const QString& text, bool isError);
    // Runs a store's write; its refusal goes to the status line.
    bool Guarded(const std::function<void()>& write);

    TOpeningBalanceRepository* FOpening;
    TInvoiceRepository* FInvoices;
    TCompany FCompany;
    QString FLogin;
    bool FCanEdit;
    bool FCanDelete;
    TOpeningBalance FBalance;
    TInvoiceSeriesArray FSeries;
    TAnnualTurnoverArray FTurnovers;
    TLedgerOpening FLedger;
    TPitAdvanceRepository* FPitAdvances;
    TOwners FOwners;
    TPitAdvanceArray FAdvances;
    bool FAdvanceWarning = false;

    QTabWidget* FTabs = nullptr;
    TAppDateEdit* FTransitionDate = nullptr;
    TAppNumberEdit* FCarryForward = nullptr;
    QLabel* FBalanceInfo = nullptr;
    QPushButton* FSaveBalanceButton = nullptr;
    QLabel* FSeriesInfo = nullptr;
    QTableView* FSeriesView = nullptr;
    QPushButton* FAddSeriesButton = nullptr;
    QPushButton* FEditSeriesButton = nullptr;
    QTableView* FTurnoverView = nullptr;
    QPushButton* FAddTurnoverButton = nullptr;
    QPushButton* FEditTurnoverButton = nullptr;
    QPushButton* FDeleteTurnoverButton = nullptr;
    QLabel* FLedgerInfo = nullptr;
    TAppGroup* FLedgerSides = nullptr;
    TAppNumberEdit* FLedgerSales = nullptr;
    TAppNumberEdit* FLedgerOther = nullptr;
    TAppNumberEdit* FLedgerGoods = nullptr;
    TAppNumberEdit* FLedgerIncidental = nullptr;
    TAppNumberEdit* FLedgerSalaries = nullptr;
    TAppNumberEdit* FLedgerOtherCosts = nullptr;
    TAppNumberEdit* FLedgerResearch = nullptr;
    QList<TAppNumberEdit*> FLedgerRates;
    QPushButton* FSaveLedgerButton = nullptr;
    QPushButton* FDeleteLedgerButton = nullptr;
    QComboBox* FAdvanceOwner = nullptr;
    QPushButton* FEditAdvanceButton = nullptr;
    QLabel* FAdvanceInfo = nullptr;
    QTableView* FAdvanceView = nullptr;
    QHash<QObject*, std::function<void()>> FGridOpeners;
};

} // namespace vendaro
