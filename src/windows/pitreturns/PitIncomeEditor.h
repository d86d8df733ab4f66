#pragma once
// The editor of a list of income lines from outside the business (employment,
// pensions, contracts, authors' rights): a grid, the fields of one line, three
// buttons and a totals line placed into a group of a host window, which saves
// the list with its own button. Messages go to the host's status line and
// remind what to save.
#include "masterdata/taxsettings/PitIncome.h"
#include "ui/grid/GridBinding.h"

#include <QObject>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppCodeForm;
class TAppGridView;
class TAppGroup;
class TAppNumberEdit;

// A grid row: the line with its number from 1.
struct TPitIncomeGridRow {
    int Number = 0;
    TPitIncomeLine Line;
};

class TPitIncomeEditor : public QObject {
    Q_OBJECT
public:
    // `whose`: "podatnika" or "małżonka" inside messages; `saveHint`: what
    // stores the change ("zapisz inne przychody").
    TPitIncomeEditor(TAppCodeForm* form, TAppGroup* parent, const QString& whose, const QString& saveHint);

    const TPitIncomeLineArray& Incomes() const { return FIncomes; }
    // A copy of the lines, no row focused, the fields an empty employment line.
    void SetIncomes(const TPitIncomeLineArray& incomes);
    bool Editable() const { return FEditable; }
    void SetEditable(bool editable);
    void UpdateFields();

    // The line of the focused row, -1 for none.
    int FocusedIncome() const;
    TPitIncomeLine EditedIncome() const;
    bool AddIncome();
    bool UpdateIncome(int index);
    bool DeleteIncome(int index);

    TAppGridView* View() const { return FView; }
    QComboBox* SourceCombo() const { return FSource; }
    QLineEdit* PayerEdit() const { return FPayer; }
    TAppNumberEdit* RevenueEdit() const { return FRevenue; }
    TAppNumberEdit* CostsEdit() const { return FCosts; }
    TAppNumberEdit* AdvanceEdit() const { return FAdvance; }
    QPushButton* AddButton() const { return FAddButton; }
    QPushButton* UpdateButton() const { return FUpdateButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QLabel* SummaryLabel() const { return FSummary; }

    // Called after every change of the lines.
    std::function<void()> OnChange;

private:
    void CreateGrid(TAppGroup* parent);
    void CreateFields(TAppGroup* parent);
    // Refills the grid and focuses the line at `focus` (-1: none).
    void RefreshGrid(int focus);
    void ShowIncome(const TPitIncomeLine& line);
    void NotifyChange();
    bool Refused(const TPitIncomeLine& line);
    void Report(const char* format, TPitIncomeSource source);

    TAppCodeForm* FForm;
    QString FWhose;
    QString FSaveHint;
    TPitIncomeLineArray FIncomes;
    TGridBinding<TPitIncomeGridRow> FColumns;
    bool FEditable = true;
    bool FLoading = false;
    TAppGridView* FView = nullptr;
    QComboBox* FSource = nullptr;
    QLineEdit* FPayer = nullptr;
    TAppNumberEdit* FRevenue = nullptr;
    TAppNumberEdit* FCosts = nullptr;
    TAppNumberEdit* FAdvance = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FUpdateButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QLabel* FSummary = nullptr;
};

} // namespace vendaro
