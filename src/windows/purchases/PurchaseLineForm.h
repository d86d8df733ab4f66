/*
 * Declares a modal window that edits one purchase line on copies it holds itself: FLine, FInvoice
 * and FVehicles are values, not references. The private Build methods stand for the groups of
 * controls, LoadLine and ConnectReactions follow them, and the Changed and Refresh methods serve
 * later edits. The static Execute is the entry for callers. The other public methods and control
 * pointers let code drive the window without the modal loop.
 */
#pragma once
// The modal editor of one purchase line: the item, the amounts, the use with
// its KPiR column, the adding of a cost to a fixed asset's value, an own VAT
// deduction and vehicle, and the parts of a lease instalment or policy.
#include "purchases/invoices/ProjectCostLinks.h"
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseLinks.h"
#include "purchases/vehicles/Vehicle.h"
#include "stock/products/Product.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>

// Forward declarations are enough here because the class holds only pointers to these widgets;
// code that uses their members has to include the Qt headers itself.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TfrmPurchaseLine : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmPurchaseLine(QWidget* owner, const TPurchaseLine& line, const TPurchaseInvoice& invoice, bool canEdit,
                     const TVehicles& vehicles, int proportion, std::function<void()> attachmentsOpener,
                     std::shared_ptr<IPurchaseAccounts> accounts);
    ~TfrmPurchaseLine() override;

    // The line is the one argument taken by a non-const reference, so besides the bool it is the
    // way for the result to reach the caller.
    static bool Execute(TPurchaseLine& line, const TPurchaseInvoice& invoice, bool canEdit, const TVehicles& vehicles,
                        int proportion, std::function<void()> attachmentsOpener,
                        std::shared_ptr<IPurchaseAccounts> accounts);

    TPurchaseLine EditedLine() const;
    bool Save();
    bool EditParts();
    bool PickProduct();
    bool AddToProducts();
    bool UnlinkProduct();
    void ApplyProduct(const TProduct& product);
    // Reads the held line, not the text in ProductCodeEdit.
    int ProductId() const { return FLine.ProductId; }
    QString ProductInfoText() const;
    void SetParts(const TPurchaseLineParts& parts);
    bool LineVehicle(TVehicle& vehicle) const;
    Money PreviewCost(const TPurchaseLine& line) const;
    // A reference into the form: copy the line if it is needed after the form is gone. The same
    // goes for Projects().
    const TPurchaseLine& Line() const { return FLine; }
    bool PickAccount();
    bool AccountVisible() const { return FAccountVisible; }
    const TProjectChoices& Projects() const { return FProjects; }

    // The control pointers start as null.
    QLineEdit* NameEdit = nullptr;
    QLineEdit* ProductCodeEdit = nullptr;
    QLineEdit* UnitNameEdit = nullptr;
    TAppNumberEdit* QuantityEdit = nullptr;
    TAppNumberEdit* UnitPriceEdit = nullptr;
    TAppNumberEdit* NetEdit = nullptr;
    QComboBox* RateCombo = nullptr;
    TAppNumberEdit* VatEdit = nullptr;
    TAppNumberEdit* VatPlnEdit = nullptr;
    QComboBox* UseCombo = nullptr;
    QComboBox* CostKindCombo = nullptr;
    QCheckBox* CapitalizeCheck = nullptr;
    QComboBox* AssetTargetCombo = nullptr;
    QLabel* UseInfo = nullptr;
    QCheckBox* OwnSettlementCheck = nullptr;
    QComboBox* DeductionCombo = nullptr;
    QComboBox* VehicleCombo = nullptr;
    TAppNumberEdit* ProportionEdit = nullptr;
    QLabel* SettlementInfo = nullptr;
    QPushButton* PartsButton = nullptr;
    QLabel* PartsInfo = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* PickProductButton = nullptr;
    QPushButton* AddProductButton = nullptr;
    QPushButton* UnlinkProductButton = nullptr;
    QLabel* ProductInfo = nullptr;
    QWidget* ProjectGroup = nullptr;
    QComboBox* ProjectCombo = nullptr;
    QWidget* AccountRow = nullptr;
    QLineEdit* AccountEdit = nullptr;
    QPushButton* AccountPickButton = nullptr;
    QLabel* AccountInfo = nullptr;
    // Opens the parts window (tests); empty: TfrmPurchaseLineParts.
    std::function<bool(TPurchaseLineParts& parts)> FPartsEditor;

protected:
    QWidget* InitialFocusControl() const override;

private:
    // The editor's building, in the order the window shows it.
    void BuildItemGroup();
    void BuildUseGroup();
    void BuildSettlementGroup();
    void BuildProjectGroup();
    void LoadLine();
    void ConnectReactions();
    void QuantityChanged();
    void NetChanged();
    void UseChanged();
    void RefreshUse();
    void RefreshSettlement();
    void RefreshParts();
    void UpdateEnabled();
    void RefreshProduct();
    void LinkProduct(const TProduct& product);
    TPurchaseLineUse SelectedUse() const;
    bool HasOtherAssetLine() const;
    void RefreshAccount();
    QDate AccountDate() const;

    TPurchaseLine FLine;
    TPurchaseInvoice FInvoice;
    // Has no default value here, unlike FLoading below, so the constructor must set it.
    // FDefaultProportion is in the same position.
    bool FCanEdit;
    bool FLoading = false;
    QStringList FRates;
    QList<int> FAssetPositions;
    TVehicles FVehicles;
    int FDefaultProportion;
    // Whatever this function captures by reference or pointer must still exist when the window
    // calls it.
    std::function<void()> FAttachmentsOpener;
    // Shared ownership: while the form holds this pointer, the accounts object cannot be destroyed
    // under it.
    std::shared_ptr<IPurchaseAccounts> FAccounts;
    QString FProductName;
    int FSourceLine = 0;
    bool FAccountVisible = false;
    TProjectChoices FProjects;
};

} // namespace vendaro
