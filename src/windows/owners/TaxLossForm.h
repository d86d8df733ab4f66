#pragma once
// The tax losses of one owner: the list with what each loss had deducted, what
// is left and the deduction of a chosen year, and the editor of one loss with
// its deductions year by year. The editor works on a copy: nothing reaches
// the database before "Zapisz".
#include "masterdata/owners/Owner.h"
#include "masterdata/taxsettings/TaxLoss.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppGridView;
class TAppNumberEdit;
class TTaxSettingsRepository;

// Edits a loss in place; true when it was saved.
using TTaxLossEditorFunc = std::function<bool(TTaxLoss& loss)>;
// Asks a yes-or-no question; true for yes.
using TTaxLossConfirmFunc = std::function<bool(const QString& message)>;

class TfrmTaxLosses : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository.
    TfrmTaxLosses(QWidget* owner, TTaxSettingsRepository* repository, const TOwner& ownerRecord, int year,
                  const QString& login, bool canEdit);

    static void Execute(TTaxSettingsRepository* repository, const TOwner& ownerRecord, int year, const QString& login,
                        bool canEdit, QWidget* parent = nullptr);

    void LoadLosses(int selectId);
    int SelectedIndex() const;
    bool AddLoss();
    bool EditLoss(int index);
    // "Usuń": asks, then deletes the focused loss.
    void DeleteClick();
    bool DeleteLoss(int index);

    const TTaxLossArray& Losses() const { return FLosses; }
    QLabel* SummaryLabel() const { return FSummary; }
    TAppGridView* LossesView() const { return FView; }
    QPushButton* AddLossButton() const { return FAddButton; }
    QPushButton* EditLossButton() const { return FEditButton; }
    QPushButton* DeleteLossButton() const { return FDeleteButton; }
    int Year() const { return FYear; }

    // Replaceable (tests): the editor of one loss and the delete question.
    TTaxLossEditorFunc Editor;
    TTaxLossConfirmFunc Confirm;

private:
    void BuildColumns();

    TTaxSettingsRepository* FRepository = nullptr;
    TOwner FOwnerRecord;
    QString FLogin;
    bool FCanEdit = false;
    int FYear = 0;
    TTaxLossArray FLosses;
    TGridBinding<TTaxLoss> FColumns;
    TAppGridView* FView = nullptr;
    QLabel* FSummary = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
};

class TfrmTaxLoss : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository.
    TfrmTaxLoss(QWidget* owner, TTaxSettingsRepository* repository, const TTaxLoss& loss, const QString& login,
                bool canEdit);

    // True when the loss was saved; `loss` then receives it as stored.
    static bool Execute(TTaxSettingsRepository* repository, TTaxLoss& loss, const QString& login, bool canEdit,
                        QWidget* parent = nullptr);

    // The loss edits read into the loss, which is returned.
    TTaxLoss Loss();
    bool SetDeduction(int year, Money amount, bool oneOff, const QString& notes);
    bool DeleteDeduction(int year);
    bool Save();

    bool WasSaved() const { return FWasSaved; }
    QLineEdit* LossYearEdit() const { return FLossYear; }
    TAppNumberEdit* AmountEdit() const { return FAmount; }
    QLineEdit* NotesEdit() const { return FNotes; }
    TAppGridView* DeductionsView() const { return FView; }
    QLineEdit* DeductionYearEdit() const { return FDeductionYear; }
    TAppNumberEdit* DeductionAmountEdit() const { return FDeductionAmount; }
    QCheckBox* OneOffCheck() const { return FOneOff; }
    QLineEdit* DeductionNotesEdit() const { return FDeductionNotes; }
    QLabel* InfoLabel() const { return FInfo; }
    QPushButton* SaveButton() const { return FSaveButton; }
    // A double click on a row: its deduction into the deduction edits.
    void TakeDeduction(int row);

private:
    void BuildLossGroup();
    void BuildDeductionsGroup();
    void ReadLossEdits();
    void FillDeductions();
    void UpdateInfo();
    QLineEdit* AddYear(const char* name, TAppGroup* parent, const QString& caption, int width);

    TTaxSettingsRepository* FRepository = nullptr;
    TTaxLoss FLoss;
    QString FLogin;
    bool FCanEdit = false;
    bool FWasSaved = false;
    TGridBinding<TTaxLossDeduction> FColumns;
    // Years show without digit groups ("2024", not "2 024").
    QLineEdit* FLossYear = nullptr;
    TAppNumberEdit* FAmount = nullptr;
    QLineEdit* FNotes = nullptr;
    TAppGridView* FView = nullptr;
    QLineEdit* FDeductionYear = nullptr;
    TAppNumberEdit* FDeductionAmount = nullptr;
    QCheckBox* FOneOff = nullptr;
    QLineEdit* FDeductionNotes = nullptr;
    QLabel* FInfo = nullptr;
    QPushButton* FSaveButton = nullptr;
};

// The value a number edit holds as typed (not only after leaving it): an
// empty or unreadable text is 0.
Money NumberEditValue(const TAppNumberEdit* edit);
// A year edit: the whole part of the number typed; empty or unreadable is 0.
int NumberEditYear(const QLineEdit* edit);

} // namespace vendaro
