#pragma once
// The turnovers of one year before the transition day (or of the part of the
// transition year before it): gross sales, business revenue and, when given,
// the revenue of that year's PIT return. Opened from the opening data window.
#include "tax/opening/OpeningBalance.h"
#include "ui/framework/AppCodeForm.h"

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace vendaro {

class TAppNumberEdit;
class TOpeningBalanceRepository;

class TfrmAnnualTurnover : public TAppCodeForm {
    Q_OBJECT
public:
    // EArgumentNilError without a repository.
    TfrmAnnualTurnover(QWidget* owner, TOpeningBalanceRepository* repository, const TAnnualTurnover& turnover,
                       const QString& login, bool canEdit);

    // Modal; true when saved, `turnover` then holding the stored record.
    static bool Execute(TOpeningBalanceRepository* repository, TAnnualTurnover& turnover, const QString& login,
                        bool canEdit);

    // The record with the fields' values; an amount that is not a number reads as 0.
    TAnnualTurnover EditedTurnover() const;
    bool Save();

    const TAnnualTurnover& Turnover() const { return FTurnover; }
    QSpinBox* YearEdit() const { return FYear; }
    TAppNumberEdit* SalesEdit() const { return FSales; }
    TAppNumberEdit* RevenueEdit() const { return FRevenue; }
    QCheckBox* HasTaxReturnCheck() const { return FHasTaxReturn; }
    TAppNumberEdit* TaxReturnEdit() const { return FTaxReturn; }
    QPushButton* SaveButton() const { return FSaveButton; }

protected:
    QWidget* InitialFocusControl() const override;
    void ThemeChanged() override;

private:
    void UpdateTaxReturn();
    void ShowStatus(const QString& text, bool isError);

    TOpeningBalanceRepository* FRepository;
    TAnnualTurnover FTurnover;
    QString FLogin;
    bool FCanEdit;
    QSpinBox* FYear = nullptr;
    TAppNumberEdit* FSales = nullptr;
    TAppNumberEdit* FRevenue = nullptr;
    QCheckBox* FHasTaxReturn = nullptr;
    TAppNumberEdit* FTaxReturn = nullptr;
    QPushButton* FSaveButton = nullptr;
};

} // namespace vendaro
