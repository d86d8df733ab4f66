#pragma once
// The costs moved across the end of one year under the memorial method: the
// list of the year's settlements and the form under it that adds, changes and
// deletes them. The window writes no KPiR entry itself: after a save it posts
// December and January again where they were posted before.
#include "ledger/accruals/CostAccrual.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppDateEdit;
class TAppGridView;
class TAppNumberEdit;
class TLedgerRepository;

// One grid row: the settlement and its two entries as signed amounts.
struct TCostAccrualRow {
    int Id = 0;
    QString Kind;
    QString DocumentNo;
    QString Contractor;
    QString Description;
    QString Column;
    Money Amount;
    Money AtYearEnd;
    Money AtYearStart;
};

// The year whose accruals a KPiR entry made by a cost accrual belongs to:
// its own year for the 31 December side (even source id), the year before
// for the 1 January side (odd).
int CostAccrualYearOfEntry(int entryYear, int sourceId);

class TfrmCostAccruals : public TAppCodeForm {
    Q_OBJECT
public:
    // canDelete: the user's delete level of the ledger; deleting needs it
    // beside the edit flag. Refuses a missing repository (EArgumentNilError).
    TfrmCostAccruals(QWidget* owner, TLedgerRepository* ledger, const TCompany& company, int year,
                     const QString& login, bool canEdit, bool canDelete);

    // Shows the window modally; true when a settlement was saved or deleted.
    static bool Execute(TLedgerRepository* ledger, const TCompany& company, int year, const QString& login,
                        bool canEdit, bool canDelete);

    int Year() const;
    // Clamped into the year list.
    void SetYear(int year);
    void LoadItems(int selectId);
    int SelectedIndex() const;
    void NewAccrual();
    bool EditAccrual(int index);
    bool CalculatePart();
    bool SaveAccrual();
    bool DeleteAccrual(int index);
    // The button "Usuń zaznaczone": asks first.
    void DeleteClick();
    void SetStatus(const QString& text, bool isError = false);
    // An information status that reports a failure (a month not posted again).
    bool StatusIsWarning() const { return FStatusWarning; }

    const TCostAccrualArray& Items() const { return FItems; }
    bool AccrualsChanged() const { return FChanged; }
    bool Memorial() const { return FMemorial; }
    QString InfoText() const;
    QComboBox* YearCombo() const { return FYear; }
    TAppGridView* View() const { return FView; }
    QComboBox* KindCombo() const { return FKind; }
    QComboBox* ColumnCombo() const { return FColumn; }
    QLineEdit* DocumentNoEdit() const { return FDocumentNo; }
    QLineEdit* ContractorEdit() const { return FContractor; }
    QLineEdit* DescriptionEdit() const { return FDescription; }
    TAppDateEdit* PeriodFromEdit() const { return FPeriodFrom; }
    TAppDateEdit* PeriodToEdit() const { return FPeriodTo; }
    TAppNumberEdit* PeriodAmountEdit() const { return FPeriodAmount; }
    TAppNumberEdit* AmountEdit() const { return FAmount; }
    QPushButton* PartButton() const { return FPartButton; }
    QPushButton* NewButton() const { return FNewButton; }
    QPushButton* EditButton() const { return FEditButton; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }

protected:
    void ThemeChanged() override;

private:
    void BuildForm();
    void EnableForm();
    QString RepostText();

    TLedgerRepository* FLedger;
    TCompany FCompany;
    QString FLogin;
    bool FCanEdit;
    bool FCanDelete;
    int FFirstYear = 0;
    bool FMemorial = false;
    TCostAccrualArray FItems;
    std::vector<TCostAccrualRow> FRows;
    TGridBinding<TCostAccrualRow> FColumns;
    int FEditId = 0;
    bool FChanged = false;
    bool FStatusWarning = false;
    QComboBox* FYear = nullptr;
    QLabel* FInfo = nullptr;
    TAppGridView* FView = nullptr;
    QComboBox* FKind = nullptr;
    QComboBox* FColumn = nullptr;
    QLineEdit* FDocumentNo = nullptr;
    QLineEdit* FContractor = nullptr;
    QLineEdit* FDescription = nullptr;
    TAppDateEdit* FPeriodFrom = nullptr;
    TAppDateEdit* FPeriodTo = nullptr;
    TAppNumberEdit* FPeriodAmount = nullptr;
    TAppNumberEdit* FAmount = nullptr;
    QPushButton* FPartButton = nullptr;
    QPushButton* FNewButton = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
};

} // namespace vendaro
