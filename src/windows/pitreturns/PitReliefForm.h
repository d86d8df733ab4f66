/*
 * Declares the form that edits the records of one owner and one year. On the reliefs page data
 * goes from the store into FReliefs and the grid, from the focused row into FEdited and the
 * fields, and back through EditedRelief and SaveRelief to the store. FLoading is shared by the
 * steps that fill the controls, so that the signals they cause are not handled as the user's
 * changes. FKinds has to be filled before the reliefs page is created, because the list of kinds
 * is built from it.
 */
#pragma once
// "Ulgi i małżonek": what the annual return of one owner and year needs beyond
// the books: the reliefs and deductions, the taxpayer's other incomes at the
// scale, the family status with the spouse's incomes. Every record is read and
// saved through the tax settings store, which checks it and refuses with a
// Polish message that the window shows, keeping what was typed.
#include "masterdata/owners/Owner.h"
#include "masterdata/taxsettings/PitIncome.h"
#include "masterdata/taxsettings/PitRelief.h"
#include "tax/pit/PitRelief.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppDateEdit;
class TAppGridView;
class TAppNumberEdit;
class TPitIncomeEditor;
class TTaxSettingsRepository;

// The family-status list: 0 is no spouse (no record), 1..3 the kinds.
int SpouseKindIndex(TPitSpouseKind kind);
TPitSpouseKind SpouseKindOfIndex(int index);

class TfrmPitReliefs : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a store.
    TfrmPitReliefs(QWidget* owner, TTaxSettingsRepository* taxes, const TOwner& ownerRec, int year, TTaxForm taxForm,
                   const QString& login, bool canEdit);
    ~TfrmPitReliefs() override;

    static void Execute(TTaxSettingsRepository* taxes, const TOwner& ownerRec, int year, TTaxForm taxForm,
                        const QString& login, bool canEdit);

    void LoadData();
    TPitSpouse EditedSpouse() const;
    bool SaveSpouse();
    TPitOtherIncome EditedOtherIncome() const;
    bool SaveOtherIncome();
    // Starts an unsaved relief from the defaults of the kind. It replaces what the relief fields
    // hold, and nothing reaches the store until SaveRelief.
    void NewRelief(TPitReliefKind kind);
    // Builds the relief from FEdited and the fields without changing either, so it may be called
    // at any time.
    TPitRelief EditedRelief() const;
    // Returns true only after the store took the relief. On a refusal the fields and FEdited stay
    // as they were.
    bool SaveRelief();
    // Deletes the relief held in FEdited, which need not be the focused row: after NewRelief it is
    // an unsaved one, and the call returns false.
    bool DeleteRelief();
    // The verdict on the internet relief of the chosen person.
    TPitInternetCheck InternetCheck() const;

    // Runs in step with the items of KindCombo: index i of the list stands for Kinds()[i].
    const QVector<TPitReliefKind>& Kinds() const { return FKinds; }
    const TPitReliefArray& Reliefs() const { return FReliefs; }
    TAppGridView* View() const { return FView; }
    QComboBox* SpouseKindCombo() const { return FSpouseKind; }
    QCheckBox* JointCheck() const { return FJoint; }
    QLineEdit* FirstNameEdit() const { return FFirstName; }
    QLineEdit* LastNameEdit() const { return FLastName; }
    QLineEdit* PeselEdit() const { return FPesel; }
    QLineEdit* NipEdit() const { return FNip; }
    TAppDateEdit* BirthDateEdit() const { return FBirthDate; }
    QCheckBox* SameAddressCheck() const { return FSameAddress; }
    QLineEdit* VoivodeshipEdit() const { return FVoivodeship; }
    QLineEdit* CountyEdit() const { return FCounty; }
    QLineEdit* CommuneEdit() const { return FCommune; }
    QLineEdit* StreetEdit() const { return FStreet; }
    QLineEdit* HouseNumberEdit() const { return FHouseNumber; }
    QLineEdit* PostalCodeEdit() const { return FPostalCode; }
    QLineEdit* CityEdit() const { return FCity; }
    TAppNumberEdit* SocialEdit() const { return FSocial; }
    TAppNumberEdit* ContributionsEdit() const { return FContributions; }
    QPushButton* SaveSpouseButton() const { return FSaveSpouseButton; }
    QPushButton* SaveIncomesButton() const { return FSaveIncomesButton; }
    TAppNumberEdit* OwnSocialEdit() const { return FOwnSocial; }
    TAppNumberEdit* OwnContributionsEdit() const { return FOwnContributions; }
    QLineEdit* OwnNotesEdit() const { return FOwnNotes; }
    QPushButton* SaveOwnButton() const { return FSaveOwnButton; }
    QComboBox* KindCombo() const { return FKind; }
    QComboBox* PersonCombo() const { return FPerson; }
    TAppNumberEdit* AmountEdit() const { return FAmount; }
    QLineEdit* DescriptionEdit() const { return FDescription; }
    QLineEdit* ChildFirstNameEdit() const { return FChildFirstName; }
    QLineEdit* ChildLastNameEdit() const { return FChildLastName; }
    QLineEdit* ChildPeselEdit() const { return FChildPesel; }
    TAppDateEdit* ChildBirthDateEdit() const { return FChildBirthDate; }
    TAppNumberEdit* MonthsEdit() const { return FMonths; }
    TAppNumberEdit* ShareEdit() const { return FShare; }
    QCheckBox* DisabledCheck() const { return FDisabled; }
    QLineEdit* RecipientEdit() const { return FRecipient; }
    QLineEdit* RecipientNipEdit() const { return FRecipientNip; }
    QLineEdit* RecipientCountryEdit() const { return FRecipientCountry; }
    QCheckBox* InternetFirstCheck() const { return FInternetFirst; }
    QLabel* KindNoteLabel() const { return FKindNote; }
    QPushButton* NewButton() const { return FNewButton; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QLabel* InfoLabel() const { return FInfo; }
    TPitIncomeEditor* SpouseIncomes() const { return FSpouseIncomes; }
    TPitIncomeEditor* OwnIncomes() const { return FOwnIncomes; }

protected:
    void ThemeChanged() override;

private:
    // Belongs before CreateReliefsPage, whose kind list is filled once from FKinds and not rebuilt
    // with it.
    void ChooseKinds();
    void CreateReliefsPage(TAppGroup* tabs);
    void CreateReliefFields(TAppGroup* page);
    void CreateOwnIncomePage(TAppGroup* tabs);
    void CreateFamilyPage(TAppGroup* tabs);
    void CreateSpouseIncomePage(TAppGroup* tabs);
    void ApplyEditRight();
    QString LimitsText() const;

    void ShowSpouse(const TPitSpouse& spouse, bool found);
    void UpdateSpouseFields();
    void ShowOtherIncome(const TPitOtherIncome& income, bool found);
    void UpdateOwnIncomeFields();
    // With id 0 only the list is read again and the edited relief stays. With another id its row
    // is also located and shown, if the list has it.
    void LoadReliefs(int id = 0);
    void ShowRelief(const TPitRelief& relief);
    // Falls back to prkOtherIncome when the list has no selection, so callers get a usable kind
    // but cannot tell that case from a real choice.
    TPitReliefKind SelectedKind() const;
    void UpdateReliefFields();
    void UpdateKindNote();
    bool Refused(const QString& problem);

    // Used by each load, save and delete of reliefs, so the store has to outlive the form.
    TTaxSettingsRepository* FTaxes;
    // Held by value, so the form does not depend on the caller's record after construction.
    TOwner FOwner;
    int FYear;
    // Decides whether the person of a relief can be chosen: the list is shown for tfScale only.
    TTaxForm FTaxForm;
    QString FLogin;
    bool FCanEdit;
    // True while code fills controls. It is a plain flag, not a counter: ShowRelief ends by
    // setting it to false, even if the caller had set it.
    bool FLoading = false;
    QVector<TPitReliefKind> FKinds;
    // Same order as the rows of the grid, since a focused row number is used directly as an index
    // here. Sorting or filtering one without the other would show the wrong relief.
    TPitReliefArray FReliefs;
    // The relief as last shown, with its id and change stamp. Id 0 means that it is not in the
    // store yet, so there is nothing to delete.
    TPitRelief FEdited;
    // Indexed by the value of TPitReliefPerson, so the two persons must keep the values 0 and 1.
    std::array<TPitInternetHistory, 2> FInternetHistory;
    // Column 0 must stay the relief's id, because LoadReliefs finds a row by it.
    TGridBinding<TPitRelief> FColumns;

    QComboBox* FSpouseKind = nullptr;
    QCheckBox* FJoint = nullptr;
    QLineEdit* FFirstName = nullptr;
    QLineEdit* FLastName = nullptr;
    QLineEdit* FPesel = nullptr;
    QLineEdit* FNip = nullptr;
    TAppDateEdit* FBirthDate = nullptr;
    QCheckBox* FSameAddress = nullptr;
    QLineEdit* FVoivodeship = nullptr;
    QLineEdit* FCounty = nullptr;
    QLineEdit* FCommune = nullptr;
    QLineEdit* FStreet = nullptr;
    QLineEdit* FHouseNumber = nullptr;
    QLineEdit* FFlatNumber = nullptr;
    QLineEdit* FPostalCode = nullptr;
    QLineEdit* FCity = nullptr;
    TAppNumberEdit* FSocial = nullptr;
    TAppNumberEdit* FContributions = nullptr;
    QList<QWidget*> FSpouseFields;
    QList<QWidget*> FAddressFields;
    QPushButton* FSaveSpouseButton = nullptr;
    QPushButton* FSaveIncomesButton = nullptr;
    TPitIncomeEditor* FSpouseIncomes = nullptr;
    TPitIncomeEditor* FOwnIncomes = nullptr;
    TAppNumberEdit* FOwnSocial = nullptr;
    TAppNumberEdit* FOwnContributions = nullptr;
    QLineEdit* FOwnNotes = nullptr;
    QPushButton* FSaveOwnButton = nullptr;
    bool FOwnAssigned = false;
    TAppGridView* FView = nullptr;
    QComboBox* FKind = nullptr;
    QComboBox* FPerson = nullptr;
    TAppNumberEdit* FAmount = nullptr;
    QLineEdit* FDescription = nullptr;
    QLineEdit* FChildFirstName = nullptr;
    QLineEdit* FChildLastName = nullptr;
    QLineEdit* FChildPesel = nullptr;
    TAppDateEdit* FChildBirthDate = nullptr;
    TAppNumberEdit* FMonths = nullptr;
    TAppNumberEdit* FShare = nullptr;
    QCheckBox* FDisabled = nullptr;
    QLineEdit* FRecipient = nullptr;
    QLineEdit* FRecipientNip = nullptr;
    QLineEdit* FRecipientCountry = nullptr;
    QCheckBox* FInternetFirst = nullptr;
    QLabel* FKindNote = nullptr;
    QPushButton* FNewButton = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QLabel* FInfo = nullptr;
};

} // namespace vendaro
