#pragma once
// The stocktaking sheets of a company: add (with the reason and the day the
// calendar suggests), edit, delete together with the sheet's KPiR entry and
// its warehouse documents, and print the sheet. The caller's flags govern
// every change; the window checks no right itself.
#include "ledger/stocktaking/Inventory.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"
#include "windows/ledger/InventoryForm.h"

#include <QDate>
#include <functional>

class QPushButton;

namespace vendaro {

class TAppGridView;
class TLedgerRepository;

// Opens a sheet for editing; true when it was saved (the sheet then holds the stored one).
using TInventoryEditorFunc = std::function<bool(TInventory& inventory)>;

class TfrmInventories : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository. `canDelete` is the
    // ledger's delete level, apart from the right to add and change;
    // `today` null takes the program's today.
    TfrmInventories(QWidget* owner, TLedgerRepository* repository, const TCompany& company, const QString& login,
                    bool canEdit, bool canDelete, const QDate& today = QDate());

    static void Execute(TLedgerRepository* repository, const TCompany& company, const QString& login, bool canEdit,
                        bool canDelete);

    // 0 keeps the focused sheet.
    void LoadInventories(int selectId);
    int SelectedIndex() const;
    bool AddInventory();
    bool EditInventory(int index);
    // Asks first; then DeleteInventory.
    void DeleteClick();
    bool DeleteInventory(int index);
    void PrintInventory(int index);

    const TInventoryArray& Items() const { return FItems; }
    TAppGridView* View() const { return FView; }
    QPushButton* AddButton() const { return FAddButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QDate Today() const { return FToday; }

    TInventoryEditorFunc FEditor;
    TInventoryPrintProc FPrintProc;
    // The question before a delete; true on Yes.
    TInventoryConfirmFunc FConfirmFunc;

private:
    TLedgerRepository* FRepository = nullptr;
    TCompany FCompany;
    QString FLogin;
    bool FCanEdit = false;
    bool FCanDelete = false;
    QDate FToday;
    TInventoryArray FItems;
    TGridBinding<TInventory> FColumns;
    TAppGridView* FView = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
};

} // namespace vendaro
