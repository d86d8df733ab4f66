#pragma once
// The working window of the simplified books of one company: the KPiR or, for
// lump-sum taxpayers, the revenue record, month by month. Every bookkeeping
// rule lives in the ledger repository; the window chooses the period, shows
// the entries with their state and totals, and runs the repository's actions.
#include "core/users/User.h"
#include "ledger/model/LedgerModel.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"
#include "ui/widgets/AppDocumentScans.h"

#include <QDate>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppGridSearch;
class TAppGridView;
class TLedgerRepository;

// Opens an entry in the entry editor; true when saved, the entry then holding the stored one.
using TLedgerEntryEditorFunc = std::function<bool(TLedgerEntry& entry)>;

class TfrmLedger : public TAppCodeForm {
    Q_OBJECT
public:
    // canDelete: the user's delete level of the ledger, needed beside the edit
    // flag to delete an entry. `today` null takes the program's today.
    // Refuses a missing repository (EArgumentNilError).
    TfrmLedger(QWidget* owner, TLedgerRepository* repository, const TCompany& company, const TUser& user,
               bool canEdit, bool canDelete, const QDate& today = QDate());
    ~TfrmLedger() override;

    // Sets the three period controls without their change signals, then loads.
    void SetPeriod(int year, int month, bool wholeYear);
    int Year() const;
    int Month() const;
    bool WholeYear() const;
    void LoadEntries(int selectId);
    void RefreshEntries();
    int SelectedIndex() const;

    bool PostMonth();
    bool AddEntry();
    bool EditEntry(int index);
    bool DeleteEntry(int index);
    bool CloseMonth();
    bool ReopenMonth(const QString& reason);
    bool SetPartnerMode(TPartnerContributionMode mode);
    // Whether a manual entry books the month's depreciation by hand.
    static bool IsManualDepreciation(const TLedgerEntry& entry, bool hasRecords, Money deductible);

    const TLedgerEntryArray& Entries() const { return FEntries; }
    bool HasKind() const { return FHasKind; }
    TLedgerKind Kind() const { return FKind; }
    QString StateText() const;
    QString SummaryText() const;
    QDate Today() const { return FToday; }
    void SetToday(const QDate& day) { FToday = day; }
    TAppGridView* View() const { return FView; }
    QComboBox* YearCombo() const { return FYear; }
    QComboBox* MonthCombo() const { return FMonth; }
    QCheckBox* WholeYearCheck() const { return FWholeYear; }
    QComboBox* PartnerModeCombo() const { return FPartnerMode; }
    QPushButton* PostButton() const { return FPostButton; }
    QPushButton* AddEntryButton() const { return FAddButton; }
    QPushButton* EditButton() const { return FEditButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QPushButton* CloseMonthButton() const { return FCloseButton; }
    QPushButton* IncomeButton() const { return FIncomeButton; }
    QPushButton* JpkButton() const { return FJpkButton; }
    QPushButton* ReopenButton() const { return FReopenButton; }
    QPushButton* CostAccrualsButton() const { return FAccrualsButton; }
    QPushButton* CashInvoicesButton() const { return FCashButton; }
    QLineEdit* ReasonEdit() const { return FReason; }
    // The number of the grid's column set: 0 KPiR without a known kind, else the kind's code.
    int ColumnsKind() const { return FColumnsKind; }

    // Replaceable by the opener (tests replace them too).
    TLedgerEntryEditorFunc EntryEditor;
    std::function<void(const QString&)> MessageProc;
    std::function<void()> InventoriesEditor;
    std::function<void(int year)> CostAccrualsEditor;
    std::function<void(int year)> CashInvoicesViewer;
    // Opens the income JPK window for the year; set, it enables "Plik JPK...".
    const std::function<void(int year)>& JpkProc() const { return FJpkProc; }
    void SetJpkProc(std::function<void(int year)> proc);
    TAppDocumentScansPtr Scans;

private:
    void BuildTools();
    void BuildLowerRows();
    void BuildColumns(int wanted);
    void FillGrid();
    void ShowState();
    void UpdateButtons();
    void PeriodRange(int& first, int& last) const;
    bool MonthClosed() const;
    QString CompanySubtitle() const;
    void DeleteClick();
    void CloseClick();
    void ReopenClick();

    TLedgerRepository* FRepository;
    TCompany FCompany;
    TUser FUser;
    bool FCanEdit;
    bool FCanDelete;
    QDate FToday;
    int FFirstYear = 0;
    bool FHasKind = false;
    TLedgerKind FKind = lkBook;
    QString FKindMessage;
    int FColumnsKind = -1;
    TGridBinding<TLedgerEntry> FColumns;
    bool FUpdating = false;
    TLedgerEntryArray FEntries;
    TLedgerEntryArray FYearEntries;
    TLedgerPeriodArray FPeriods;
    TLedgerTotals FOpening;
    bool FMemorialYear = false;
    bool FCashYear = false;
    QComboBox* FYear = nullptr;
    QComboBox* FMonth = nullptr;
    QCheckBox* FWholeYear = nullptr;
    TAppGridSearch* FSearch = nullptr;
    TAppGridView* FView = nullptr;
    QLabel* FState = nullptr;
    QLabel* FSummary = nullptr;
    QLineEdit* FReason = nullptr;
    QComboBox* FPartnerMode = nullptr;
    QPushButton* FPostButton = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FCloseButton = nullptr;
    QPushButton* FIncomeButton = nullptr;
    QPushButton* FJpkButton = nullptr;
    std::function<void(int year)> FJpkProc;
    QPushButton* FReopenButton = nullptr;
    QPushButton* FAccrualsButton = nullptr;
    QPushButton* FCashButton = nullptr;
};

} // namespace vendaro
