#pragma once
// "Proporcja VAT": the company's deduction proportions by year (preliminary
// and final, with their turnovers), the final one suggested from the year's
// sales in the register (rounded up; 100 % or 0 % offered where the statute
// allows), and the annual correction of the deduction added to the register.
#include "masterdata/company/Company.h"
#include "tax/vatregister/VatProportion.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

class QSpinBox;

namespace vendaro {

class TAppNumberEdit;
class TVatRegisterRepository;

class TfrmVatProportion : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmVatProportion(QWidget* owner, TVatProportionRepository* proportions, TVatRegisterRepository* vatRegister,
                      const TCompany& company, const QString& login, bool canEdit);

    static void Execute(TVatProportionRepository* proportions, TVatRegisterRepository* vatRegister,
                        const TCompany& company, const QString& login, bool canEdit, QWidget* owner = nullptr);

    void LoadProportions(int selectYear);
    // Shows the year's stored percents in the editors.
    void ShowYear(int year);
    // Fills the final percent and turnovers from the register's sales of the year.
    bool ComputeFromRegister();
    bool SaveYear();
    bool AddAnnualCorrection();

    const TVatProportions& Proportions() const { return FProportions; }
    TAppGridView* View() const { return FView; }
    QSpinBox* YearEdit() const { return FYear; }
    QSpinBox* PreliminaryEdit() const { return FPreliminary; }
    QSpinBox* FinalEdit() const { return FFinal; }
    QLabel* SuggestionLabel() const { return FSuggestion; }
    QPushButton* ComputeButton() const { return FComputeButton; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* CorrectionButton() const { return FCorrectionButton; }

private:
    void UpdateControls();

    TVatProportionRepository* FProportions_;
    TVatRegisterRepository* FRegister;
    TCompany FCompany;
    QString FLogin;
    bool FCanEdit;
    TVatProportions FProportions;
    TVatProportion FEdited;
    TGridBinding<TVatProportion> FColumns;
    TAppGridView* FView = nullptr;
    QSpinBox* FYear = nullptr;
    QSpinBox* FPreliminary = nullptr;
    QSpinBox* FFinal = nullptr;
    QLabel* FSuggestion = nullptr;
    QPushButton* FComputeButton = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FCorrectionButton = nullptr;
};

} // namespace vendaro
