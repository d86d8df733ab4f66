#pragma once
// One line of a stocktaking sheet, as a modal dialog: what was counted, how
// much, at what price, or whose goods it holds without valuing them. The
// value label follows every change under the sheet's method and index; OK
// checks the line alone by the sheet's line rules.
#include "ledger/stocktaking/Inventory.h"
#include "ui/framework/AppCodeForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace vendaro {

class TAppNumberEdit;

class TfrmInventoryItem : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmInventoryItem(QWidget* owner, const TInventoryItem& item, TInventoryValuation valuation, Money incidentalIndex);

    // Modal; on OK the caller's line becomes the edited one and the answer is true.
    static bool Execute(TInventoryItem& item, TInventoryValuation valuation, Money incidentalIndex);

    // The received line (ids, number and stock links kept) with the editors' values.
    TInventoryItem EditedItem() const;
    // The check of OK: true closes the dialog; false shows the line's first
    // problem on the status line.
    bool Accept();

    QComboBox* KindCombo() const { return FKind; }
    QLineEdit* NameEdit() const { return FName; }
    QLineEdit* UnitEdit() const { return FUnit; }
    TAppNumberEdit* QuantityEdit() const { return FQuantity; }
    TAppNumberEdit* PriceEdit() const { return FPrice; }
    TAppNumberEdit* PurchasePriceEdit() const { return FPurchasePrice; }
    QCheckBox* ForeignCheck() const { return FForeign; }
    QLineEdit* ForeignOwnerEdit() const { return FForeignOwner; }
    QLineEdit* NotesEdit() const { return FNotes; }
    QLabel* ValueLabel() const { return FValue; }

protected:
    QWidget* InitialFocusControl() const override;

private:
    void LoadItem();
    // Enables the price or the owner and shows the value.
    void ItemChanged();

    TInventoryItem FItem;
    TInventoryValuation FValuation;
    Money FIndex;
    bool FLoading = false;
    QComboBox* FKind = nullptr;
    QLineEdit* FName = nullptr;
    QLineEdit* FUnit = nullptr;
    TAppNumberEdit* FQuantity = nullptr;
    TAppNumberEdit* FPrice = nullptr;
    TAppNumberEdit* FPurchasePrice = nullptr;
    QCheckBox* FForeign = nullptr;
    QLineEdit* FForeignOwner = nullptr;
    QLineEdit* FNotes = nullptr;
    QLabel* FValue = nullptr;
};

} // namespace vendaro
