#pragma once
// "Wpis ewidencji VAT": the modal editor of one register entry of either side,
// every field of it, the side's JPK_V7 amounts by their captions. It saves
// through the register, shows a refusal at the field it concerns, and opens
// read-only for a locked month.
#include "masterdata/company/Company.h"
#include "tax/vatregister/VatRegisterTypes.h"
#include "ui/framework/AppCodeForm.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace vendaro {

class TAppDateEdit;
class TAppNumberEdit;
class TVatRegisterRepository;

class TfrmVatRegisterEntry : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmVatRegisterEntry(QWidget* owner, TVatRegisterRepository* vatRegister, const TVatRegisterEntry& entry,
                         const TCompany& company);

    // True when saved; the entry then holds what was stored.
    static bool Execute(TVatRegisterRepository* vatRegister, TVatRegisterEntry& entry, const TCompany& company,
                        QWidget* owner = nullptr);

    // The entry as the controls give it.
    TVatRegisterEntry EntryFromControls() const;
    // Saves; false with the refusal shown at its field.
    bool Save();
    bool ReadOnly() const { return FReadOnly; }
    const TVatRegisterEntry& Entry() const { return FEntry; }

    QSpinBox* YearEdit() const { return FYear; }
    QSpinBox* MonthEdit() const { return FMonth; }
    QLineEdit* NumberEdit() const { return FNumber; }
    TAppDateEdit* IssueDateEdit() const { return FIssueDate; }
    QLineEdit* NameEdit() const { return FName; }
    QLineEdit* TaxIdEdit() const { return FTaxId; }
    QLineEdit* CountryEdit() const { return FCountry; }
    QComboBox* MarkerCombo() const { return FMarker; }
    QLineEdit* KsefNumberEdit() const { return FKsefNumber; }
    TAppNumberEdit* AmountEdit(TJpkField field) const { return FAmounts[std::size_t(field)]; }
    QPushButton* SaveButton() const { return FSave; }

protected:
    QWidget* InitialFocusControl() const override;

private:
    void BuildIdentity(TAppGroup* parent);
    void BuildMarks(TAppGroup* parent);
    void BuildAmounts(TAppGroup* parent);
    void LoadControls();
    // The control that shows a field of the validation (its Field name).
    QWidget* ControlOfField(const QString& field) const;
    void UpdateControls();

    TVatRegisterRepository* FRegister;
    TVatRegisterEntry FEntry;
    TCompany FCompany;
    bool FReadOnly = false;
    QSpinBox* FYear = nullptr;
    QSpinBox* FMonth = nullptr;
    QLineEdit* FNumber = nullptr;
    TAppDateEdit* FIssueDate = nullptr;
    TAppDateEdit* FDeliveryDate = nullptr;
    TAppDateEdit* FReceiptDate = nullptr;
    QLineEdit* FCountry = nullptr;
    QLineEdit* FTaxId = nullptr;
    QLineEdit* FName = nullptr;
    QComboBox* FMarker = nullptr;
    QLineEdit* FKsefNumber = nullptr;
    QComboBox* FSalesDocument = nullptr;
    QComboBox* FPurchaseDocument = nullptr;
    QCheckBox* FImport = nullptr;
    std::array<QCheckBox*, 13> FGtu{};
    std::array<QCheckBox*, JpkProcedureCount> FProcedures{};
    QCheckBox* FCorrection89a = nullptr;
    TAppDateEdit* FDueDate89a = nullptr;
    TAppDateEdit* FPaymentDate89a = nullptr;
    QLineEdit* FNotes = nullptr;
    std::array<TAppNumberEdit*, JpkFieldCount> FAmounts{};
    QPushButton* FSave = nullptr;
};

} // namespace vendaro
