#pragma once
// "Wartość wskaźnika": one value typed in by a user, new or corrected.
#include "masterdata/indicators/Indicator.h"
#include "ui/framework/AppCodeForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TIndicatorService;

class TfrmIndicatorValue : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmIndicatorValue(QWidget* owner = nullptr);
    ~TfrmIndicatorValue() override;

    // True with the saved value when the user saved.
    static bool Execute(TIndicatorService* service, TIndicatorGroup group, TIndicatorValue& value);
    // A value as users type it: a comma or a point, blanks and no-break spaces between digits.
    static bool TryParseValue(const QString& text, Money& value);

    void Initialize(TIndicatorService* service, TIndicatorGroup group, const TIndicatorValue& value);
    void SetData(const QString& code, const QDate& validFrom, const QString& valueText, const QString& legalAct);
    bool Save();

    const TIndicatorValue& Value() const { return FValue; }
    TIndicatorGroup Group() const { return FGroup; }
    const TIndicatorDefinitions& Definitions() const { return FDefinitions; }
    QString SelectedCode() const;

    QComboBox* cbIndicator = nullptr;
    TAppDateEdit* edValidFrom = nullptr;
    QLineEdit* edValue = nullptr;
    QLabel* lblUnit = nullptr;
    QLineEdit* edLegalAct = nullptr;
    QLabel* lblLegalBasis = nullptr;
    QPushButton* btnSave = nullptr;

protected:
    void ThemeChanged() override;

private:
    QDate DefaultDate() const;
    void RefreshLabels();
    void ShowStatus(const QString& text, bool isError);

    TIndicatorService* FService = nullptr;
    TIndicatorGroup FGroup = igMileageRates;
    TIndicatorDefinitions FDefinitions;
    TIndicatorValue FValue;
};

} // namespace vendaro
