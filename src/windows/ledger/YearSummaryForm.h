#pragma once
// "Zestawienie roku": one year of a company month by month with quarters and
// the year's total: the gross turnover of its documents, the KPiR (or the
// revenue record), VAT and the receivables and payables at each period's
// end. Read-only; the numbers come from a load function, the window lays
// them out, marks negative amounts and prints them.
#include "ledger/yearsummary/YearSummary.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>

class QCheckBox;
class QComboBox;

namespace vendaro {

class TAppGridNegative;
class TAppGridSearch;

using TYearSummaryLoadFunc = std::function<TYearSummary(int year)>;
using TYearSummaryPrintProc = std::function<void(const TPrintDocument& document)>;

class TfrmYearSummary : public TAppCodeForm {
    Q_OBJECT
public:
    // Refuses a missing load function (EArgumentNilError); loads nothing.
    TfrmYearSummary(QWidget* owner, const TCompany& company, TYearSummaryLoadFunc load);
    ~TfrmYearSummary() override;

    void LoadYear(int year);
    // The year chosen in "Rok:", or the current year when none is.
    int SelectedYear() const;
    // The grid record of a row; -1 when it is not shown.
    int RowOf(TYearSummaryRow row) const;
    bool Print();

    static int MonthColumn(int month) { return month + (month - 1) / 3 + 3; }
    static int QuarterColumn(int quarter) { return quarter * 4 + 3; }
    static constexpr int OpeningColumn = 3;
    static constexpr int TotalColumn = 20;

    const TYearSummary& Summary() const { return FSummary; }
    TAppGridView* View() const { return FView; }
    QComboBox* YearCombo() const { return FYear; }
    QCheckBox* QuartersCheck() const { return FQuarters; }
    QLabel* PeriodLabel() const { return FPeriod; }
    QPushButton* PrintButton() const { return FPrintButton; }
    TAppGridNegative* Negative() const { return FNegative; }
    // The print preview; tests replace it.
    TYearSummaryPrintProc Printer;

private:
    void BuildColumns();
    void FillGrid();
    void ShowColumns();

    TCompany FCompany;
    TYearSummaryLoadFunc FLoad;
    TYearSummary FSummary;
    bool FLoaded = false;
    bool FLoading = false;
    QList<int> FYears;
    QList<TYearSummaryRow> FRows;
    QComboBox* FYear = nullptr;
    QCheckBox* FQuarters = nullptr;
    QLabel* FPeriod = nullptr;
    QPushButton* FPrintButton = nullptr;
    TAppGridView* FView = nullptr;
    TAppGridSearch* FGridSearch = nullptr;
    TAppGridNegative* FNegative = nullptr;
};

} // namespace vendaro
