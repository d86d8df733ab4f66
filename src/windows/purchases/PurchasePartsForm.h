/*
 * Declares the window together with the public actions its buttons call, so the same steps can be
 * run directly and the outcome read through Parts(). The list, the line's amounts and the vehicle
 * rule are held as copies, which keeps the caller's data unchanged until Execute returns true.
 */
#pragma once
// Splits one purchase line (a lease instalment, a car insurance policy) into
// its parts, with the running sum against the line's net and a preview of the
// KPiR cost of the line's vehicle.
#include "purchases/invoices/PurchaseLineParts.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace vendaro {

// Declared but not defined here, so the class needs an out-of-line destructor for its unique_ptr
// to this template.
template <class TRecord>
class TGridBinding;

class TfrmPurchaseLineParts : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmPurchaseLineParts(QWidget* owner, const TPurchaseLineParts& parts, const QString& lineName, Money lineNet,
                          Money lineCost, const TPurchaseVehicleCostRule& rule, bool hasRule, bool canEdit,
                          std::function<void()> attachmentsOpener);
    ~TfrmPurchaseLineParts() override;

    static bool Execute(TPurchaseLineParts& parts, const QString& lineName, Money lineNet, Money lineCost,
                        const TPurchaseVehicleCostRule& rule, bool hasRule, bool canEdit,
                        std::function<void()> attachmentsOpener);

    bool AddPart();
    bool ChangePart();
    bool DeletePart();
    bool DetectParts();
    void ClearParts();
    // Stores nothing: true means that the parts may be taken over by the caller.
    bool Save();
    int SelectedIndex() const;

    const TPurchaseLineParts& Parts() const { return FParts; }
    QComboBox* KindCombo = nullptr;
    TAppNumberEdit* AmountEdit = nullptr;
    TAppNumberEdit* InsuredEdit = nullptr;
    QLabel* SumInfo = nullptr;
    QLabel* CostInfo = nullptr;
    QPushButton* AttachmentsButton = nullptr;
    TAppGridView* View = nullptr;

private:
    void Refresh();
    void UpdateControls();
    Money Sum() const;
    // Goes below zero when the parts exceed the line: a net of 500 with parts of 520 gives -20.
    Money Remaining() const { return FLineNet - Sum(); }
    TPurchaseLinePart EditedPart() const;

    TPurchaseLineParts FParts;
    std::unique_ptr<TGridBinding<TPurchaseLinePart>> FColumns;
    QString FLineName;
    Money FLineNet;
    // The base of the KPiR preview: the net plus the VAT that was not deducted, as the preview
    // text puts it.
    Money FLineCost;
    TPurchaseVehicleCostRule FRule;
    // When false, the contents of FRule are not used.
    bool FHasRule;
    bool FCanEdit;
    std::function<void()> FAttachmentsOpener;
    QPushButton* FAddButton = nullptr;
    QPushButton* FChangeButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FDetectButton = nullptr;
    QPushButton* FClearButton = nullptr;
    QPushButton* FSaveButton = nullptr;
};

} // namespace vendaro
