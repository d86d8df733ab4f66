/*
 * Keeps a company record and the controls that edit it side by side. Execute covers a complete
 * modal run, while Initialize, FetchFromRegistry and Save let a caller drive the form step by
 * step, with accessors that hand out the controls themselves. Company() is the record as last
 * loaded or saved and EditedCompany() the one the boxes would give now, so the two can differ
 * until Save succeeds.
 */
#pragma once
// The company data window: a new company or the data of a stored one (kind, names,
// identifiers, owner, addresses, start of business), optionally filled from the public
// registries, saved through the company repository. Nothing is stored before "Zapisz".
#include "masterdata/company/Company.h"
#include "masterdata/company/CompanyRegistry.h"
#include "ui/framework/AppCodeForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TCompanyRepository;

class TfrmCompany : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmCompany(QWidget* owner = nullptr);
    ~TfrmCompany() override;

    // True when the user saved; the record is then the stored company (with its id).
    static bool Execute(TCompany& company, TCompanyRepository* repository, const TCompanyRegistryLookupFunc& lookup);

    // Replaces both the record and the repository and overwrites the boxes, so typing that wasn't
    // saved before is lost.
    void Initialize(const TCompany& company, TCompanyRepository* repository);
    // False when no lookup is set, the NIP is empty or the lookup merged nothing; the boxes then
    // stay as they are.
    bool FetchFromRegistry();
    TCompany EditedCompany() const;
    // Neither closes the window nor sets FSaved; the save button's handler does both once this
    // returns true.
    bool Save();

    const TCompany& Company() const { return FCompany; }
    const TCompanyRegistryLookupFunc& RegistryLookup() const { return FRegistryLookup; }
    void SetRegistryLookup(TCompanyRegistryLookupFunc lookup);

    QComboBox* KindCombo() const { return cbKind; }
    QLineEdit* ShortNameEdit() const { return edShortName; }
    QLineEdit* NameEdit() const { return edName; }
    QLineEdit* NipEdit() const { return edNip; }
    QLineEdit* RegonEdit() const { return edRegon; }
    QLineEdit* ZusShortNameEdit() const { return FZusShortName; }
    QLineEdit* BdoEdit() const { return edBdo; }
    QLineEdit* EmailEdit() const { return edEmail; }
    TAppDateEdit* StartDateEdit() const { return deStartDate; }
    TAppDateEdit* BirthDateEdit() const { return deBirthDate; }
    QLineEdit* FirstNameEdit() const { return edFirstName; }
    QLineEdit* LastNameEdit() const { return edLastName; }
    QLineEdit* PhoneEdit() const { return edPhone; }
    QLineEdit* AddressLine1Edit() const { return edAddressLine1; }
    QLineEdit* AddressLine2Edit() const { return edAddressLine2; }
    QLineEdit* VoivodeshipEdit() const { return edVoivodeship; }
    QLineEdit* CountyEdit() const { return edCounty; }
    QLineEdit* CommuneEdit() const { return edCommune; }
    QLineEdit* CorrAddressLine1Edit() const { return edCorrAddressLine1; }
    QLineEdit* CorrAddressLine2Edit() const { return edCorrAddressLine2; }
    QPushButton* FetchButton() const { return btnFetchRegistry; }
    QPushButton* SaveButton() const { return btnSave; }
    QLabel* NipCaption() const;
    // The control that shows a field of the record.
    QWidget* FieldControl(TCompanyField field) const;

protected:
    QWidget* InitialFocusControl() const override;

private:
    // Fills the boxes only; FCompany and the look that goes with the kind are left to the caller.
    void ShowCompany(const TCompany& company);
    void ApplyKindLook();
    TCompanyKind SelectedKind() const;

    TCompany FCompany;
    // Borrowed from the caller and not deleted here, so it must stay alive while the form can
    // save; null makes Save keep the record in memory only.
    TCompanyRepository* FRepository = nullptr;
    TCompanyRegistryLookupFunc FRegistryLookup;
    // Becomes true only through the save button; Execute relies on it to decide whether to hand
    // the record back.
    bool FSaved = false;

    TAppGroup* grpCompany = nullptr;
    QComboBox* cbKind = nullptr;
    QLineEdit* edShortName = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edNip = nullptr;
    QLineEdit* edRegon = nullptr;
    QLineEdit* FZusShortName = nullptr;
    QLineEdit* edBdo = nullptr;
    QLineEdit* edEmail = nullptr;
    TAppDateEdit* deStartDate = nullptr;
    QPushButton* btnFetchRegistry = nullptr;
    QLineEdit* edFirstName = nullptr;
    QLineEdit* edLastName = nullptr;
    TAppDateEdit* deBirthDate = nullptr;
    QLineEdit* edPhone = nullptr;
    QLineEdit* edAddressLine1 = nullptr;
    QLineEdit* edAddressLine2 = nullptr;
    QLineEdit* edVoivodeship = nullptr;
    QLineEdit* edCounty = nullptr;
    QLineEdit* edCommune = nullptr;
    QLineEdit* edCorrAddressLine1 = nullptr;
    QLineEdit* edCorrAddressLine2 = nullptr;
    QPushButton* btnSave = nullptr;
};

}  // namespace vendaro
