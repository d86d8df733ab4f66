#pragma once
// "Zwolnienie z VAT": the year's sales of a company exempt under art. 113
// against the limit, the daily record of art. 109 ust. 1 with its running
// total, the documents counted and left out, a sales invoice shown read-only,
// and the daily record printed.
#include "masterdata/company/Company.h"
#include "tax/vatregister/VatExemption.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <functional>

class QSpinBox;

namespace vendaro {

struct TPrintDocument;

// The summary of a year (each call on a new reader).
using TVatExemptionYearLoader = std::function<void(int year, TVatExemptionSummary& summary)>;
// Shows a sales invoice read-only.
using TVatExemptionInvoiceViewer = std::function<void(int invoiceId)>;

class TfrmVatExemption : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmVatExemption(QWidget* owner, const TCompany& company, TVatExemptionYearLoader loader);

    void LoadYear(int year);
    bool ViewSelectedInvoice();
    void PrintDailyRecord();

    // Empty: no right to view invoices.
    TVatExemptionInvoiceViewer FInvoiceViewer;
    // The print preview; tests replace it.
    std::function<void(const TPrintDocument& document)> Printer;

    const TVatExemptionSummary& Summary() const { return FSummary; }
    QSpinBox* YearEdit() const { return FYear; }
    QLabel* SummaryLabel() const { return FSummaryLabel; }
    TAppGridView* DaysView() const { return FDaysView; }
    TAppGridView* DocumentsView() const { return FDocumentsView; }
    QPushButton* ViewButton() const { return FViewButton; }

private:
    void UpdateControls();

    TCompany FCompany;
    TVatExemptionYearLoader FLoader;
    TVatExemptionSummary FSummary;
    TVatExemptionDocuments FAllDocuments; // counted, then left out
    TGridBinding<TVatExemptionDay> FDayColumns;
    TGridBinding<TVatExemptionDocument> FDocumentColumns;
    QSpinBox* FYear = nullptr;
    QLabel* FSummaryLabel = nullptr;
    TAppGridView* FDaysView = nullptr;
    TAppGridView* FDocumentsView = nullptr;
    QPushButton* FViewButton = nullptr;
};

} // namespace vendaro
