/*
 * Shows one year of a company's exempt sales against the limit: a summary text, a grid of days and
 * a grid of documents. LoadYear drives it: the injected loader fills FSummary, and the grids, the
 * text and the printout are all made from that one object. The constructor loads nothing, so the
 * creator calls LoadYear once the form is set up. The focused document row is an index into
 * FAllDocuments, from which both the view button's state and the invoice to open are taken.
 */
#include "windows/vatregister/VatExemptionForm.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/print/PrintDocument.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/print/PrintReport.h"

#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Zwolnienie z VAT");

} // namespace

TfrmVatExemption::TfrmVatExemption(QWidget* owner, const TCompany& company, TVatExemptionYearLoader loader)
    : TAppCodeForm(owner, kTitle), FCompany(company), FLoader(std::move(loader))
{
    // The check is on the member because the parameter has already been moved from.
    if (!FLoader)
        throw EArgumentNilError(QStringLiteral("Okno zwolnienia z VAT wymaga odczytu roku."));
    setObjectName(QStringLiteral("frmVatExemption"));
    resize(1000, 620);
    Printer = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
    TAppGroup* top = AddPanel("pnlYear", Body(), ldHorizontal);
    FYear = new QSpinBox;
    FYear->setObjectName(QStringLiteral("edYear"));
    FYear->setRange(2000, 2100);
    FYear->setValue(Clock::Today().year());
    AddItem(top, FYear, QStringLiteral("Rok:"));
    // Turning the year spin box loads nothing by itself. Until this button is pressed the grids,
    // the text and the printout stay on the year loaded last.
    AddButton("btnRefresh", top, QStringLiteral("Odśwież"), aiRefresh, [this] { LoadYear(FYear->value()); });
    AddButton("btnPrint", top, QStringLiteral("Drukuj ewidencję"), aiPrint, [this] { PrintDailyRecord(); });
    top->BoxLayout()->addStretch(1);
    FSummaryLabel = AddLabel("lblSummary", Body(), QString(), true);
    FSummaryLabel->setWordWrap(true);
    TAppGroup* tabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    TAppGroup* days = AddGroup("tabDays", tabs, QStringLiteral("Ewidencja dzienna"));
    FDaysView = AddGrid("grdDays", days, 300);
    GridPrepareView(FDaysView);
    // The order of these Add calls matters: Number(3) below means the fourth column counted from
    // zero, the running total. A column inserted before it must move that index.
    FDayColumns.Add(QStringLiteral("Dzień"), &TVatExemptionDay::Day, 100);
    FDayColumns.Add(QStringLiteral("Dokumentów"), &TVatExemptionDay::Documents, 90);
    FDayColumns.Add(QStringLiteral("Sprzedaż dnia"), &TVatExemptionDay::Amount, 130);
    FDayColumns.Add(QStringLiteral("Od początku roku"), &TVatExemptionDay::Running, 140);
    FDayColumns.CreateColumns(FDaysView);
    // A running total adds up to nothing.
    if (TAppGridTable* table = TAppGridTable::Find(FDaysView))
        ExcludeColumnFromSummary(table->Column(FDayColumns.Number(3)));
    TAppGroup* documents = AddGroup("tabDocuments", tabs, QStringLiteral("Dokumenty"));
    FDocumentsView = AddGrid("grdDocuments", documents, 280);
    GridPrepareView(FDocumentsView);
    FDocumentColumns.Add(QStringLiteral("Id"), &TVatExemptionDocument::InvoiceId, 0).Hidden = true;
    FDocumentColumns.Add(QStringLiteral("Dokument"), &TVatExemptionDocument::Number, 160);
    FDocumentColumns.Add(QStringLiteral("Dzień"), &TVatExemptionDocument::Day, 90);
    FDocumentColumns.Add(QStringLiteral("Nabywca"), &TVatExemptionDocument::BuyerName, 200);
    FDocumentColumns.Add(QStringLiteral("Kwota"), &TVatExemptionDocument::Amount, 110);
    FDocumentColumns.Add(QStringLiteral("Nie wliczono - powód"), &TVatExemptionDocument::Excluded, 330);
    FDocumentColumns.CreateColumns(FDocumentsView);
    // The view button depends on the focused row, so it is worked out again on each move in the
    // list.
    if (QItemSelectionModel* selection = FDocumentsView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateControls(); });
    TAppGroup* buttons = AddPanel("pnlDocumentButtons", documents, ldHorizontal);
    FViewButton = AddButton("btnViewInvoice", buttons, QStringLiteral("Pokaż fakturę"), aiEdit,
                            [this] { ViewSelectedInvoice(); });
    buttons->BoxLayout()->addStretch(1);
    SetTitle(kTitle, company.ShortName);
}

void TfrmVatExemption::LoadYear(int year)
{
    if (FYear->value() != year)
        FYear->setValue(year);
    // FSummary is passed in with the previous year's content and is not cleared here, so a loader
    // has to overwrite all of it.
    FLoader(year, FSummary);
    FDayColumns.FillList(FDaysView, FSummary.Days);
    // Counted documents come first, then those left out: with 3 counted and 2 excluded, row 3 is
    // the first excluded one. The grid is filled from this same list, which lets a row number
    // serve as its index.
    FAllDocuments = FSummary.Documents + FSummary.Excluded;
    FDocumentColumns.FillList(FDocumentsView, FAllDocuments);
    QString text = Format("Limit %s zł", FormatAmountPl(FSummary.Limit));
    if (FSummary.StartDate.isValid())
        text += Format(" (%s zł proporcjonalnie od %s)", FormatAmountPl(FSummary.BaseLimit),
                       FormatDatePl(FSummary.StartDate));
    text += Format(", sprzedaż %s zł (%s%%)", FormatAmountPl(FSummary.Total), FormatAmountPl(FSummary.UsedPercent()));
    // A valid ExceededOn replaces the remaining amount, which would otherwise be zero or negative.
    // With a limit of 200 000 and sales of 150 000 the text gives 50 000 as still left.
    text += FSummary.ExceededOn.isValid() ? Format(", limit przekroczono %s.", FormatDatePl(FSummary.ExceededOn))
                                          : Format(", do limitu pozostało %s zł.",
                                                   FormatAmountPl(FSummary.Limit - FSummary.Total));
    if (!FSummary.Exempt)
        text += QStringLiteral(" Firma nie jest obecnie zwolniona z VAT (art. 113).");
    for (const QString& warning : FSummary.Warnings)
        text += QStringLiteral("\n") + warning;
    FSummaryLabel->setText(text);
    UpdateControls();
}

bool TfrmVatExemption::ViewSelectedInvoice()
{
    const int row = GridFocusedRow(FDocumentsView);
    // An InvoiceId of 0 marks a row with no sales invoice to open. UpdateControls applies the same
    // conditions to the button, so change both together.
    if (!FInvoiceViewer || row < 0 || row >= FAllDocuments.size() || FAllDocuments[row].InvoiceId == 0)
        return false;
    try {
        FInvoiceViewer(FAllDocuments[row].InvoiceId);
    } catch (const Exception& e) {
        // A failed view is reported in the status line and the form stays usable.
        SetStatus(e.Message(), true);
        return false;
    }
    return true;
}

void TfrmVatExemption::PrintDailyRecord()
{
    // The short name stands in when the company has no full name. The record printed is that of
    // the loaded FSummary, whatever year the spin box shows.
    if (Printer)
        Printer(BuildVatExemptionPrint(FCompany.Name.isEmpty() ? FCompany.ShortName : FCompany.Name, FSummary));
}

void TfrmVatExemption::UpdateControls()
{
    const int row = GridFocusedRow(FDocumentsView);
    // Without a viewer the button is hidden; with one it is shown but greyed on rows that have no
    // invoice. FInvoiceViewer is a public field set after construction, so a change to it shows at
    // the next call of this method.
    SetControlVisible(FViewButton, static_cast<bool>(FInvoiceViewer));
    SetControlEnabled(FViewButton, FInvoiceViewer && row >= 0 && row < FAllDocuments.size()
                                       && FAllDocuments[row].InvoiceId != 0);
}

} // namespace vendaro
