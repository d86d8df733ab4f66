#pragma once
// The card of one company vehicle: identification, kind and powertrain, the
// form of ownership with the value that decides the income-tax cost limit,
// the way of use that decides the VAT deduction. While the user types, the
// card shows the limit share and what the vehicle means for PIT and VAT,
// preceded by the first problem of its data; the vehicle store checks again
// and refuses on save.
#include "masterdata/company/Company.h"
#include "purchases/vehicles/Vehicle.h"
#include "ui/framework/AppCodeForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppDateEdit;
class TVehicleRepository;

// The status line of the vehicle windows: errors in the error colour, the rest
// in the success colour.
void SetVehicleStatus(TAppCodeForm& form, const QString& text, bool isError);

class TfrmVehicle : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmVehicle(QWidget* owner = nullptr);
    ~TfrmVehicle() override;

    // Edits the vehicle modally; on a save the saved record is copied back and the answer is true.
    static bool Execute(TVehicleRepository* repository, TVehicle& vehicle, const TCompany& company, bool canEdit,
                        QWidget* owner = nullptr);

    void Initialize(TVehicleRepository* repository, const TVehicle& vehicle, const TCompany& company, bool canEdit);
    TVehicle EditedVehicle() const;
    void UpdateFields();
    void UpdateInfo();
    bool SaveVehicle();
    // Non-errors in the success colour.
    void SetStatus(const QString& text, bool isError = false);

    // Spaces and no-break spaces left out; empty is 0; false for what is not a number of 0 or more.
    static bool TryParseNumber(const QString& text, int& value);
    // As above, a point read as the decimal comma.
    static bool TryParseAmount(const QString& text, Money& value);

    QDate Today() const { return FToday; }
    const TVehicle& Vehicle() const { return FVehicle; }
    bool WasSaved() const { return FWasSaved; }
    QString InfoText() const;

    QLineEdit* edRegistration = nullptr;
    QLineEdit* edMake = nullptr;
    QLineEdit* edModel = nullptr;
    QLineEdit* edVin = nullptr;
    QLineEdit* edProductionYear = nullptr;
    TAppDateEdit* deFirstRegistration = nullptr;
    QComboBox* cbKind = nullptr;
    QComboBox* cbPowertrain = nullptr;
    QLineEdit* edEngineCapacity = nullptr;
    QLineEdit* edEnginePower = nullptr;
    QLineEdit* edCo2 = nullptr;
    QLineEdit* edBattery = nullptr;
    QLineEdit* edGrossWeight = nullptr;
    QComboBox* cbOwnership = nullptr;
    TAppDateEdit* deAcquisition = nullptr;
    QLineEdit* edContractNumber = nullptr;
    QCheckBox* chkDirectDebit = nullptr;
    TAppDateEdit* deUsedFrom = nullptr;
    TAppDateEdit* deUsedTo = nullptr;
    QLineEdit* edNetValue = nullptr;
    QLineEdit* edValue = nullptr;
    QLabel* lblLimitShare = nullptr;
    QComboBox* cbUse = nullptr;
    TAppDateEdit* deVat26 = nullptr;
    QCheckBox* chkPrivateUseExcluded = nullptr;
    QLineEdit* edNotes = nullptr;
    QLabel* lblInfo = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void ThemeChanged() override;

private:
    void BuildVehicleTab(TAppGroup* tabs);
    void BuildUseTab(TAppGroup* tabs);
    void BindChanges();
    QLineEdit* AddNumberText(const char* name, TAppGroup* parent, const QString& caption, int maxLength,
                             int width = 110);
    void ShowVehicle();
    void DataChange(QObject* sender);
    void NetValueChange();
    void FollowAcquisition();
    void ValueForLimit();

    TVehicleRepository* FRepository = nullptr;
    TCompany FCompany;
    TVehicle FVehicle;
    bool FCanEdit = false;
    QDate FToday;
    bool FLoading = false;
    bool FWasSaved = false;
    bool FUsedFromDefault = false;
    QDate FAcquisition;
};

} // namespace vendaro
