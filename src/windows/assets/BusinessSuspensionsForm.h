#pragma once
// "Zawieszenie działalności": the company's periods of suspended business,
// the months they keep free of depreciation, and for a user with the edit
// right adding, changing and deleting them.
#include "masterdata/company/BusinessSuspension.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppDateEdit;
class TBusinessSuspensionRepository;

// The months without depreciation: "04.2026", "04.2026 - 06.2026", "od 04.2026 (trwa)", "(żaden miesiąc)".
QString SuspensionMonthsText(const TBusinessSuspension& item);

class TfrmBusinessSuspensions : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmBusinessSuspensions(QWidget* owner, TBusinessSuspensionRepository* repository, const TCompany& company,
                            const QString& login, bool canEdit);

    // True when a period was saved or deleted.
    static bool Execute(TBusinessSuspensionRepository* repository, const TCompany& company, const QString& login,
                        bool canEdit, QWidget* owner = nullptr);

    void LoadItems(int selectId);
    int SelectedIndex() const;
    void NewPeriod();
    bool EditPeriod(int index);
    bool SavePeriod();
    bool DeletePeriod(int index);

    const TBusinessSuspensions& Items() const { return FItems; }
    bool PeriodsChanged() const { return FChanged; }
    TAppGridView* View() const { return FView; }
    TAppDateEdit* FromEdit() const { return FFrom; }
    TAppDateEdit* ToEdit() const { return FTo; }
    QLineEdit* NotesEdit() const { return FNotes; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QPushButton* NewButton() const { return FNewButton; }

private:
    void BuildGrid();
    void BuildButtons();
    void AskDelete();

    TBusinessSuspensionRepository* FRepository;
    TCompany FCompany;
    QString FLogin;
    bool FCanEdit;
    TBusinessSuspensions FItems;
    int FEditId = 0;
    bool FChanged = false;
    TGridBinding<TBusinessSuspension> FColumns;
    TAppGridView* FView = nullptr;
    TAppDateEdit* FFrom = nullptr;
    TAppDateEdit* FTo = nullptr;
    QLineEdit* FNotes = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FNewButton = nullptr;
};

} // namespace vendaro
