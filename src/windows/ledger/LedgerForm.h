#pragma once
// The working window of the simplified books of one company: the KPiR or, for
// lump-sum taxpayers, the revenue record, month by month. Every bookkeeping
// rule lives in the ledger repository; the window chooses the period, shows
// the entries with their state and totals, and runs the repository's actions.
#include "core/users/User.h"
#include "ledger/model/LedgerModel.h"
#include "masterdata/company/Company.h"
#include "core/print/PrintDocument.h"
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
class TWrapLayout;

// Opens an entry in the entry editor; true when saved, the entry then holding the stored one.
using TLedgerEntryEditorFunc = std::function<bool(TLedgerEntry& entry)>;
// Opens the source document of an entry; true when a document was opened.
using TLedgerDocumentViewerFunc = std::function<bool(const TLedgerEntry& entry)>;
// The depreciation window of a month; with an entry editor it also offers to
// open the manual entry that books the month's depreciation (true: saved).
using TLedgerDepreciationViewerFunc = std::function<void(int year, int month)>;
using TLedgerDepreciationEntryViewerFunc =
    std::function<void(int year, int month, const std::function<bool()>& entryEditor)>;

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
    // A KPiR entry prefilled from another document (the document archive);
    // `scans` serve the editor of this one entry. The refusals are the status.
    bool AddEntryFrom(const TLedgerEntry& source, TAppDocumentScansPtr scans);
    bool EditEntry(int index);
    bool OpenDocument(int index);
    // The double click on a grid column: the source document from the
    // reference column, else the entry.
    void DoubleClickColumn(int column);
    // The grid column of the document reference (counting the hidden "Id").
    int DocumentColumn() const;
    bool DeleteEntry(int index);
    bool CloseMonth();
    bool ReopenMonth(const QString& reason);
    bool SetPartnerMode(TPartnerContributionMode mode);
    void PrintBook();
    void PrintIncome();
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
    QPushButton* PrintButton() const { return FPrintButton; }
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
    std::function<void(const TPrintDocument&)> PrintProc;
    // Empty until the fixed-asset register fills them: a depreciation entry
    // then opens in the entry editor with its document fields read-only.
    TLedgerDepreciationViewerFunc DepreciationViewer;
    TLedgerDepreciationEntryViewerFunc DepreciationEntryViewer;
    std::function<bool(const TLedgerEntry&)> IsDepreciationEntry;
    TAppDocumentScansPtr Scans;
    // Set by the opener; setting it also shows or clears the reference column's hint.
    const TLedgerDocumentViewerFunc& DocumentViewer() const { return FDocumentViewer; }
    void SetDocumentViewer(TLedgerDocumentViewerFunc viewer);
    // The scans of the entry that AddEntryFrom is editing, else Scans.
    TAppDocumentScansPtr EditorScans() const { return FEditorScans ? FEditorScans : Scans; }
    // The default depreciation test: the month's depreciation records of the
    // ledger's fixed-asset feed; false without the feed.
    bool DefaultIsDepreciationEntry(const TLedgerEntry& entry) const;
    // The cash-method list's invoice: a sale or a purchase through the
    // document viewer; false without one.
    bool OpenCashInvoice(bool sale, int documentId) const;

private:
    void BuildTools();
    void AddTool(QWidget* control);
    void ShowDocumentHint();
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
    TLedgerDocumentViewerFunc FDocumentViewer;
    TAppDocumentScansPtr FEditorScans;
    TWrapLayout* FToolRow = nullptr;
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
    TAppGroup* FSearchPanel = nullptr;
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
    QPushButton* FPrintButton = nullptr;
    QPushButton* FJpkButton = nullptr;
    std::function<void(int year)> FJpkProc;
    QPushButton* FReopenButton = nullptr;
    QPushButton* FAccrualsButton = nullptr;
    QPushButton* FCashButton = nullptr;
};

} // namespace vendaro
