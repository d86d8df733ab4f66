#pragma once
// "Korekty VAT (art. 91)": the corrections of deducted input VAT of the
// company's fixed assets that fall in a year's VAT periods, whether the
// purchase register has them, adding the chosen ones to the register and
// printing the list.
#include "assets/vat/FixedAssetVatBooking.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <functional>

class QLabel;
class QPushButton;
class QSpinBox;

namespace vendaro {

class TFixedAssetRepository;
class TVatRegisterRepository;
struct TPrintDocument;

class TfrmVatAdjustments91 : public TAppCodeForm {
    Q_OBJECT
public:
    // Without a register or the edit right the window only lists and prints.
    TfrmVatAdjustments91(QWidget* owner, TFixedAssetRepository* assets, TVatRegisterRepository* vatRegister,
                         const TCompany& company, bool canEdit, TFinalProportionFunc finalProportion);

    static void Execute(TFixedAssetRepository* assets, TVatRegisterRepository* vatRegister, const TCompany& company,
                        bool canEdit, TFinalProportionFunc finalProportion, QWidget* owner = nullptr);

    void LoadYear(int year);
    // Adds the corrections of the chosen rows that the register does not have yet.
    bool AddSelected();
    bool AddRows(const QList<int>& indexes);
    void Print();

    // Shows the print; the print preview unless a test sets another.
    std::function<void(const TPrintDocument& document)> Printer;

    const TVatAdjustmentRows& Rows() const { return FRows; }
    int Year() const;
    QSpinBox* YearEdit() const { return FYear; }
    TAppGridView* View() const { return FView; }
    QLabel* SummaryLabel() const { return FSummary; }
    QPushButton* AddToRegisterButton() const { return FAddButton; }
    QPushButton* PrintButton() const { return FPrintButton; }

private:
    void BuildGrid();
    void UpdateControls();

    TFixedAssetRepository* FAssets;
    TVatRegisterRepository* FRegister;
    TCompany FCompany;
    bool FCanEdit;
    TFinalProportionFunc FFinalProportion;
    TVatAdjustmentRows FRows;
    TGridBinding<TVatAdjustmentRow> FColumns;
    QSpinBox* FYear = nullptr;
    TAppGridView* FView = nullptr;
    QLabel* FSummary = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FPrintButton = nullptr;
};

} // namespace vendaro
