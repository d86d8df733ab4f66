#pragma once
// The register of invoices settled by the cash method for one year: the sales
// and purchases concerned with their payments, what reached the KPiR by the
// year's end, and the day two years after issue when an unpaid revenue is
// booked. Read only; a double click opens the document.
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <functional>
#include <vector>

class QComboBox;
class QLabel;

namespace vendaro {

class TAppGridView;

// Opens a sales invoice (sale true) or a purchase by id; true when it could.
using TCashInvoiceViewer = std::function<bool(bool sale, int documentId)>;

// One grid row as shown.
struct TCashInvoiceRow {
    int No = 0;
    QString Kind;
    QString DocumentNo;
    QDate IssueDate;
    QString Contractor;
    QString Currency;
    Money Due;
    Money Paid;
    Money Remaining;
    QString Payments;
    Money Amount;
    Money InLedger;
    QDate Deadline;
};

class TfrmCashInvoices : public TAppCodeForm {
    Q_OBJECT
public:
    // Refuses a missing repository (EArgumentNilError); the viewer may be empty.
    TfrmCashInvoices(QWidget* owner, TLedgerRepository* ledger, const TCompany& company, int year,
                     TCashInvoiceViewer viewer);

    static void Execute(TLedgerRepository* ledger, const TCompany& company, int year, TCashInvoiceViewer viewer);

    int Year() const;
    // Clamped into the year list.
    void SetYear(int year);
    void LoadRows();
    // The rows into the grid and the summary, in the order given.
    void ShowRows(TLedgerCashInvoiceArray rows);
    int SelectedIndex() const;
    bool OpenSelected();
    QString SummaryText() const;
    void SetStatus(const QString& text, bool isError = false);

    const TLedgerCashInvoiceArray& Rows() const { return FRows; }
    QComboBox* YearCombo() const { return FYear; }
    TAppGridView* View() const { return FView; }
    QString SummaryLabelText() const;

protected:
    void ThemeChanged() override;

private:
    TLedgerRepository* FLedger;
    TCompany FCompany;
    int FFirstYear = 0;
    TLedgerCashInvoiceArray FRows;
    std::vector<TCashInvoiceRow> FGridRows;
    TGridBinding<TCashInvoiceRow> FColumns;
    TCashInvoiceViewer FViewer;
    QComboBox* FYear = nullptr;
    TAppGridView* FView = nullptr;
    QLabel* FSummary = nullptr;
};

} // namespace vendaro
