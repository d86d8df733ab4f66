#pragma once
// One stocktaking sheet: its header, its lines, the incidental-cost index
// computed from the KPiR, the lines filled from warehouse stock and the sheet
// reconciled with it, save and print. The sheet stays in memory until it is
// saved (a reconciliation saves it first); the ledger checks and stores it.
#include "core/print/PrintDocument.h"
#include "ledger/stocktaking/Inventory.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppDateEdit;
class TAppDateTimeEdit;
class TAppGridTable;
class TAppGridView;
class TAppNumberEdit;
class TLedgerRepository;

// Edits one line in place; true on OK.
using TInventoryItemEditorFunc = std::function<bool(TInventoryItem& item)>;
// Shows a print document.
using TInventoryPrintProc = std::function<void(const TPrintDocument& document)>;
// Asks a question with the given caption on the Yes button; true on Yes.
using TInventoryConfirmFunc = std::function<bool(const QString& question, const QString& yesCaption)>;

// The day whose end-of-day stock a sheet is compared with: its date, the day
// before for a sheet that opens the year (1 January counts the stock of 31 December).
QDate InventoryStockDay(const TInventory& inventory);
// The sheet's printout, signed by the owners who are partners on its date.
TPrintDocument InventoryPrint(TLedgerRepository& repository, const TCompany& company, const TInventory& inventory);
// "Kowalski (NIP 526-025-09-95)".
QString InventoryCompanySubtitle(const TCompany& company);
// A read-only grid of single rows with its empty text; `open` runs on a double click.
void PrepareInventoryGrid(TAppGridView* view, const QString& emptyText, std::function<void()> open);
// Focuses the record; below 0 no row.
void FocusInventoryRow(TAppGridView* view, int index);

class TfrmInventory : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository.
    TfrmInventory(QWidget* owner, TLedgerRepository* repository, const TInventory& inventory, const TCompany& company,
                  const QString& login, bool canEdit);

    // Modal; when the sheet was saved at least once, the caller's sheet
    // becomes the one last read from the window and the answer is true.
    static bool Execute(TLedgerRepository* repository, TInventory& inventory, const TCompany& company,
                        const QString& login, bool canEdit);

    // The editors read into the held sheet.
    TInventory Inventory();
    int SelectedItem() const;
    bool AddItem();
    bool EditItem(int index);
    void DeleteItem(int index);
    void ComputeIndex();
    bool Save();
    bool FillFromStock();
    bool ReconcileStock();
    void PrintInventory();

    bool WasSaved() const { return FWasSaved; }
    TAppDateEdit* DateEdit() const { return FDate; }
    QComboBox* ReasonCombo() const { return FReason; }
    QComboBox* ValuationCombo() const { return FValuation; }
    TAppNumberEdit* IndexEdit() const { return FIndex; }
    TAppDateEdit* ValuationDateEdit() const { return FValuationDate; }
    TAppNumberEdit* Reduction22pEdit() const { return FReduction22p; }
    TAppNumberEdit* ReductionUnpaidEdit() const { return FReductionUnpaid; }
    QLineEdit* CompiledByEdit() const { return FCompiledBy; }
    TAppDateTimeEdit* CountStartEdit() const { return FCountStart; }
    TAppDateTimeEdit* CountEndEdit() const { return FCountEnd; }
    QLineEdit* NotesEdit() const { return FNotes; }
    TAppGridView* View() const { return FView; }
    QLabel* SummaryLabel() const { return FSummary; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* StockButton() const { return FStockButton; }
    QPushButton* ReconcileButton() const { return FReconcileButton; }
    // The text a cell of the line grid shows (tests and the benchmark).
    QString CellText(int line, int column) const;
    // Lines are drawn again, keeping the focused one (a change of method,
    // index or reductions does it by itself).
    void RenderItems(int focus);

    TInventoryItemEditorFunc FItemEditor;
    TInventoryPrintProc FPrintProc;
    TInventoryConfirmFunc FConfirmFunc;

private:
    void BuildHeader();
    void BuildLines();
    void LoadInventory();
    void ReadEditors();
    void ShowTitle();
    void ShowSummary();
    void FocusItem(int index);
    void ValuesChanged();
    // Values every line under the sheet's method and index into FShown;
    // with `table`, writes to the grid only the prices and values that changed.
    void ValueLines(TAppGridTable* table);

    TLedgerRepository* FRepository = nullptr;
    TCompany FCompany;
    QString FLogin;
    bool FCanEdit = false;
    TInventory FInventory;
    bool FWasSaved = false;
    bool FLoading = false;
    TGridBinding<TInventoryItem> FColumns;
    // What the price and value columns show, line by line, and the sheet's
    // value, under the method and index they were computed for: a typed
    // index values each line once, writes only the cells that change, and
    // the summary adds nothing up again.
    struct TShownValues {
        bool Valid = false;
        TInventoryValuation Valuation = ivPurchasePrice;
        Money Index;
        struct TLine {
            Money Price;
            Money Value;
        };
        std::vector<TLine> Lines;
        Money Total;
    };
    TShownValues FShown;

    TAppDateEdit* FDate = nullptr;
    QComboBox* FReason = nullptr;
    QComboBox* FValuation = nullptr;
    TAppNumberEdit* FIndex = nullptr;
    TAppDateEdit* FValuationDate = nullptr;
    TAppNumberEdit* FReduction22p = nullptr;
    TAppNumberEdit* FReductionUnpaid = nullptr;
    QLineEdit* FCompiledBy = nullptr;
    TAppDateTimeEdit* FCountStart = nullptr;
    TAppDateTimeEdit* FCountEnd = nullptr;
    QLineEdit* FNotes = nullptr;
    TAppGridView* FView = nullptr;
    QLabel* FSummary = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FStockButton = nullptr;
    QPushButton* FReconcileButton = nullptr;
};

} // namespace vendaro
