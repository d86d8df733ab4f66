/*
 * Lists one company's cash-method invoices for a chosen year and sums them up below the grid. A
 * change of year runs LoadRows, which reads the ledger and passes the result to ShowRows, and that
 * fills both the grid and the summary. FRows holds the ledger records and FGridRows their display
 * form in the same order, which lets OpenSelected go from the focused grid record to the invoice.
 * The ledger is held by plain pointer and must outlive the form.
 */
#include "windows/ledger/CashInvoicesForm.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridTable.h"
#include "windows/ledger/LedgerWindowParts.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <algorithm>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Ewidencja faktur - metoda kasowa");
const QString kAmountFormat = QStringLiteral(",0.00");

} // namespace

// The order matters: the year list, the grid, its columns and the summary label must all exist
// before SetYear loads the first rows at the end.
TfrmCashInvoices::TfrmCashInvoices(QWidget* owner, TLedgerRepository* ledger, const TCompany& company, int year,
                                   TCashInvoiceViewer viewer)
    : TAppCodeForm(owner, kTitle), FLedger(ledger), FCompany(company), FViewer(std::move(viewer))
{
    if (!ledger)
        throw EArgumentNilError(QStringLiteral("Ewidencja faktur wymaga księgi przychodów i rozchodów."));
    setObjectName(QStringLiteral("frmCashInvoices"));
    setWindowTitle(kTitle);
    resize(1200, 620);
    SetDesignMinimumWidth(this, 800);
    SetDesignMinimumHeight(this, 420);
    // Kept in a field so that the list of years and the later index arithmetic start from the same
    // year.
    FFirstYear = LedgerWindowFirstYear();

    TAppGroup* top = AddPanel("pnlYear", Body(), ldHorizontal);
    FYear = AddCombo("cbYear", top, QStringLiteral("Rok:"), LedgerWindowYears(FFirstYear), 90);
    top->BoxLayout()->addStretch(1);
    QLabel* label = AddLabel(
        "lblExplanation", Body(),
        QStringLiteral("Faktury z przychodem albo kosztem w dniu zapłaty (metoda kasowa, art. 14c i art. 22 ust. 4a): "
                       "wystawione w roku albo wcześniej i nierozliczone przed rokiem. Przychód bez pełnej zapłaty - w "
                       "dniu upływu 2 lat od wystawienia faktury. Dwuklik - faktura."),
        true);
    label->setWordWrap(true);

    FView = AddGrid("grdInvoices", Body(), 300);
    Body()->SetControlStretch(FView, 1);
    FColumns.Add(QStringLiteral("Nr"), &TCashInvoiceRow::No, 0).Hidden = true;
    FColumns.Add(QStringLiteral("Rodzaj"), &TCashInvoiceRow::Kind, 70);
    FColumns.Add(QStringLiteral("Numer faktury"), &TCashInvoiceRow::DocumentNo, 120);
    FColumns.Add(QStringLiteral("Wystawiona"), &TCashInvoiceRow::IssueDate, 85);
    FColumns.Add(QStringLiteral("Kontrahent"), &TCashInvoiceRow::Contractor, 200);
    FColumns.Add(QStringLiteral("Waluta"), &TCashInvoiceRow::Currency, 55);
    FColumns.Add(QStringLiteral("Należność"), &TCashInvoiceRow::Due, 95).Format = kAmountFormat;
    FColumns.Add(QStringLiteral("Zapłacono"), &TCashInvoiceRow::Paid, 95).Format = kAmountFormat;
    FColumns.Add(QStringLiteral("Pozostało"), &TCashInvoiceRow::Remaining, 95).Format = kAmountFormat;
    FColumns.Add(QStringLiteral("Zapłaty (dzień: kwota)"), &TCashInvoiceRow::Payments, 200);
    FColumns.Add(QStringLiteral("Przychód / koszt zł"), &TCashInvoiceRow::Amount, 110).Format = kAmountFormat;
    FColumns.Add(QStringLiteral("W KPiR do końca roku"), &TCashInvoiceRow::InLedger, 120).Format = kAmountFormat;
    FColumns.Add(QStringLiteral("Termin 2 lat"), &TCashInvoiceRow::Deadline, 85);
    FColumns.CreateColumns(FView);
    PrepareLedgerWindowGrid(FView, QStringLiteral("Brak faktur metody kasowej w wybranym roku."),
                            [this] { OpenSelected(); });

    FSummary = AddLabel("lblSummary", Body(), QString(), true);
    FSummary->setWordWrap(true);
    // Connected only after the combo box has been filled and the grid and label created, as
    // LoadRows uses all of them.
    connect(FYear, &QComboBox::currentIndexChanged, this, [this] { LoadRows(); });
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    SetTitle(kTitle,
             Format("%s (NIP %s) - art. 24a ust. 1da ustawy o PIT", company.ShortName, company.FormattedNip()));
    SetYear(year);
    ApplyWindowScale(this);
}

void TfrmCashInvoices::Execute(TLedgerRepository* ledger, const TCompany& company, int year, TCashInvoiceViewer viewer)
{
    InitializeAppTheme();
    TfrmCashInvoices form(nullptr, ledger, company, year, std::move(viewer));
    RunModal(form);
}

// The combo box holds consecutive years, so the index is an offset: with a first year of 2020,
// index 3 gives 2023. With nothing selected the index is -1, which max turns into 0, the first
// year.
int TfrmCashInvoices::Year() const { return FFirstYear + std::max(0, FYear->currentIndex()); }

void TfrmCashInvoices::SetYear(int year)
{
    SelectLedgerWindowYear(FYear, FFirstYear, year);
    // Called explicitly because Qt sends currentIndexChanged only when the index really changes;
    // the first load would be missed if the wanted year were already selected.
    LoadRows();
}

// A ledger error is shown in the status line and leaves rows empty. ShowRows still runs, so the
// grid is cleared and does not keep the rows of the previous year.
void TfrmCashInvoices::LoadRows()
{
    const int year = Year();
    TLedgerCashInvoiceArray rows;
    try {
        rows = FLedger->CashInvoices(FCompany.Id, year);
        if (rows.isEmpty())
            SetStatus(Format("Brak faktur metody kasowej w %d r.", year));
        else
            SetStatus(QString());
    } catch (const ELedgerError& e) {
        SetStatus(e.Message(), true);
    }
    ShowRows(std::move(rows));
}

void TfrmCashInvoices::ShowRows(TLedgerCashInvoiceArray rows)
{
    FRows = std::move(rows);
    FGridRows.clear();
    FGridRows.reserve(size_t(FRows.size()));
    int no = 0;
    // The values are given by position and must follow the field order of TCashInvoiceRow. One
    // grid row is added for each record, none skipped, to keep the indexes equal; the number shown
    // starts at 1.
    for (const TLedgerCashInvoice& r : std::as_const(FRows))
        FGridRows.push_back({++no, r.Sale ? QStringLiteral("sprzedaż") : QStringLiteral("zakup"), r.DocumentNo,
                             r.IssueDate, r.Contractor, r.CurrencyCode, r.Due, r.Paid, r.Remaining(), r.Payments,
                             r.Amount, r.InLedger, r.Deadline});
    FColumns.Fill(FView, FGridRows);
    FSummary->setText(SummaryText());
}

// Gives an index valid for FRows, or -1 when no record is focused or the index is out of range.
int TfrmCashInvoices::SelectedIndex() const
{
    const int row = GridFocusedRecordIndex(FView);
    return row >= 0 && row < FRows.size() ? row : -1;
}

bool TfrmCashInvoices::OpenSelected()
{
    const int index = SelectedIndex();
    if (index < 0)
        return false;
    const TLedgerCashInvoice& row = FRows[index];
    // The viewer is optional. An empty one and one that returns false end the same way, with an
    // error naming the invoice.
    if (FViewer && FViewer(row.Sale, row.DocumentId))
        return true;
    SetStatus(QStringLiteral("Nie można otworzyć faktury ") + row.DocumentNo + u'.', true);
    return false;
}

// Adds up the amounts already in the ledger and counts the invoices with a non-zero remainder,
// separately for sales and purchases. Two sales with 100 and 50 in the ledger and remainders of 0
// and 20 give 150 and one unpaid invoice, so a partly paid invoice counts as unpaid.
QString TfrmCashInvoices::SummaryText() const
{
    Money sales;
    Money purchases;
    int unpaidSales = 0;
    int unpaidPurchases = 0;
    for (const TLedgerCashInvoice& r : FRows) {
        (r.Sale ? sales : purchases) += r.InLedger;
        if (!r.Remaining().IsZero())
            ++(r.Sale ? unpaidSales : unpaidPurchases);
    }
    return Format("Sprzedaż: w KPiR do końca roku %s zł, niezapłacone faktury: %d. Zakup: w KPiR do końca roku %s zł, "
                  "niezapłacone faktury: %d.",
                  FormatLedgerMoney(sales), unpaidSales, FormatLedgerMoney(purchases), unpaidPurchases);
}

QString TfrmCashInvoices::SummaryLabelText() const { return FSummary->text(); }

// After the base class has set the text, gives ordinary messages the theme's normal text colour;
// errors keep the colour the base class chose.
void TfrmCashInvoices::SetStatus(const QString& text, bool isError)
{
    TAppCodeForm::SetStatus(text, isError);
    if (!isError && !text.isEmpty())
        SetTextColor(StatusLabel(), ThemeTextColor());
}

void TfrmCashInvoices::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // Sets the same status again, because its colour was taken from the theme at the time and
    // would otherwise stay that of the old one.
    SetStatus(StatusText(), StatusIsError());
}

} // namespace vendaro
