/*
 * Lays out a year's figures in a grid with one record per summary row and one column per period.
 * LoadYear is the centre: it calls the load function, keeps the result in FSummary, brings the
 * year list into line, then refills the grid and sets column visibility, status and printing. The
 * column positions are fixed by MonthColumn, QuarterColumn and the two constants in the class, so
 * BuildColumns has to add the columns in exactly that order. FLoading keeps the controls' own
 * signals from starting another load while LoadYear sets them.
 */
#include "windows/ledger/YearSummaryForm.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridNegative.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "ui/print/PrintReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Zestawienie roku");
const QString kAmountFormat = QStringLiteral(",0.00");
const char* const kQuarterNames[] = {"I", "II", "III", "IV"};

} // namespace

// Builds the whole window before connecting the year and quarter controls, so setting them up
// starts no load. BuildColumns has to run before the negative-amount marking and ShowColumns,
// since both look columns up by index.
TfrmYearSummary::TfrmYearSummary(QWidget* owner, const TCompany& company, TYearSummaryLoadFunc load)
    : TAppCodeForm(owner, kTitle), FCompany(company), FLoad(std::move(load))
{
    if (!FLoad)
        throw EArgumentNilError(QStringLiteral("Zestawienie roku wymaga funkcji odczytu danych."));
    setObjectName(QStringLiteral("frmYearSummary"));
    setWindowTitle(kTitle);
    resize(1280, 600);
    Printer = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
    TAppGroup* tools = AddPanel("pnlTools", Body(), ldHorizontal);
    const int thisYear = Clock::Today().year();
    QStringList years;
    // Ten years, newest first: in 2025 the list runs from 2025 to 2016. FYears holds the numbers
    // at the same indexes as the combo items.
    for (int year = thisYear; year > thisYear - 10; --year) {
        FYears << year;
        years << QString::number(year);
    }
    FYear = AddCombo("cbYear", tools, QStringLiteral("Rok:"), years, 80);
    // Nothing is chosen until a load succeeds. With 2025 already current at index 0, picking it by
    // hand would not change the index and so would load nothing.
    FYear->setCurrentIndex(-1);
    FQuarters = AddCheck("chkQuarters", tools, QStringLiteral("Kwartały"));
    FQuarters->setToolTip(QStringLiteral("Kolumny I-IV kwartału za miesiącami kwartału (domyślnie przy rozliczeniu "
                                         "kwartalnym VAT albo zaliczek PIT)"));
    FView = AddGrid("grdSummary", Body(), 400);
    Body()->SetControlStretch(FView, 1);
    BuildColumns();
    TAppGridTable* table = TAppGridTable::Find(FView);
    QList<TAppGridColumn*> amounts;
    // Columns 3 to 20, that is the opening, the months, the quarters and the total.
    for (int c = OpeningColumn; c <= TotalColumn; ++c)
        amounts << table->Column(c);
    FNegative = new TAppGridNegative(this, tools, amounts, QStringLiteral("ZestawienieRoku"));
    if (FNegative->Combo())
        FNegative->Combo()->setToolTip(QStringLiteral("Wyróżnienie kwot ujemnych kolorem czcionki albo tła: "
                                                      "czerwień, „Saldo VAT” - zieleń (nadwyżka VAT naliczonego)"));
    // A surplus of input VAT is good news.
    FNegative->SetGoodFunc([this](int record) { return record >= 0 && record < FRows.size() && FRows[record] == ysrVatBalance; });
    AddButton("btnRefresh", tools, QStringLiteral("Odśwież"), aiRefresh, [this] { LoadYear(SelectedYear()); });
    FPrintButton = AddButton("btnPrint", tools, QStringLiteral("Drukuj"), aiPrint, [this] { Print(); });
    FGridSearch = new TAppGridSearch(this, tools, {FView}, 150);
    FPeriod = AddLabel("lblPeriod", tools, QString());
    for (QPushButton* b : tools->findChildren<QPushButton*>())
        b->setAutoDefault(false);
    SetControlEnabled(FPrintButton, false);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    SetTitle(kTitle, Format("%s (NIP %s)", FCompany.ShortName, FCompany.FormattedNip()));
    connect(FYear, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            LoadYear(SelectedYear());
    });
    connect(FQuarters, &QCheckBox::toggled, this, [this] {
        if (!FLoading)
            ShowColumns();
    });
    ShowColumns();
    ApplyWindowScale(this);
}

TfrmYearSummary::~TfrmYearSummary() = default;

// Adds the columns in the order the index functions expect: 0 to 2 describe the row, 3 is the
// opening, then come three months and their quarter, four times over, and the total. January is 1
// + 0 + 3 = 4, the first quarter 1 * 4 + 3 = 7, April 4 + 1 + 3 = 8, the fourth quarter 19 and the
// total 20. A column added or moved here needs the same change in the header.
void TfrmYearSummary::BuildColumns()
{
    TAppGridTable* table = TAppGridTable::Ensure(FView);
    table->BeginUpdate();
    // Hidden sort key: FillGrid stores the numeric value of the row's enum here, so the rows keep
    // the enum's order within the grouping.
    TAppGridColumn* ordinal = table->AddColumn(QStringLiteral("Lp."), gvtInteger);
    ordinal->SetVisible(false);
    ordinal->SetVisibleForCustomization(false);
    TAppGridColumn* section = table->AddColumn(QStringLiteral("Sekcja"), gvtInteger);
    section->SetWidth(200);
    table->AddColumn(QStringLiteral("Pozycja"), gvtString)->SetWidth(150);
    const auto amount = [table](const QString& caption) {
        TAppGridColumn* column = table->AddColumn(caption, gvtCurrency);
        column->SetDisplayFormat(kAmountFormat);
        column->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
        column->SetWidth(95);
        return column;
    };
    amount(QStringLiteral("Przed programem"))->SetWidth(115);
    for (int quarter = 1; quarter <= 4; ++quarter) {
        // Quarter 2 gives months 3 * 2 - 2 = 4 to 6.
        for (int month = 3 * quarter - 2; month <= 3 * quarter; ++month)
            amount(PolishMonthName(month));
        amount(QString::fromLatin1(kQuarterNames[quarter - 1]) + QStringLiteral(" kw."));
    }
    amount(QStringLiteral("Razem"));
    table->SetColumnAutoWidth(false);
    table->SetAllowGrouping(false);
    table->SortBy(ordinal, Qt::AscendingOrder);
    table->GroupBy(section);
    table->SetEmptyText(QStringLiteral("Wybierz rok zestawienia."));
    table->EndUpdate();
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

int TfrmYearSummary::SelectedYear() const
{
    const int index = FYear->currentIndex();
    return index >= 0 && index < FYears.size() ? FYears[index] : Clock::Today().year();
}

// Reads and shows one year. The result goes to a local first, so when the load function throws an
// Exception the previous summary and grid stay as they were and only the status line reports the
// error.
void TfrmYearSummary::LoadYear(int year)
{
    TYearSummary summary;
    try {
        summary = FLoad(year);
    } catch (const Exception& e) {
        SetStatus(Format("Nie udało się przygotować zestawienia roku %d: %s", year, e.Message()), true);
        return;
    }
    FSummary = summary;
    // From here to the reset below, changing the combo or the check box fires their signals;
    // without the flag the year change would call LoadYear again.
    FLoading = true;
    int index = FYears.indexOf(year);
    // A year outside the initial ten is appended to both lists together, which keeps their indexes
    // equal.
    if (index < 0) {
        FYears << year;
        FYear->addItem(QString::number(year));
        index = FYears.size() - 1;
    }
    FYear->setCurrentIndex(index);
    // Only the first successful load sets the check box from the summary; later loads keep what
    // the user has chosen.
    if (!FLoaded)
        FQuarters->setChecked(FSummary.Quarterly);
    FLoaded = true;
    FLoading = false;
    FillGrid();
    const bool months = FSummary.LastMonth > 0;
    FPeriod->setText(months ? QStringLiteral("Okres: ") + FSummary.PeriodText() : QString());
    // Needed after each load: whether there is an opening column depends on the year, and the
    // check box handler was held back by FLoading.
    ShowColumns();
    SetControlEnabled(FPrintButton, months);
    // Warnings take precedence over the explanatory text and are shown as an error.
    if (!FSummary.Warnings.isEmpty())
        SetStatus(FSummary.Warnings.join(QLatin1Char(' ')), true);
    else if (months)
        SetStatus(QStringLiteral("Obroty - z dokumentów (brutto, w PLN po kursie z dokumentu). Rozrachunki - stan na "
                                 "koniec miesiąca; w kwartale i „Razem” - stan na koniec okresu. Saldo VAT dodatnie - "
                                 "do zapłaty."));
    else
        SetStatus(Format("Rok %d jeszcze się nie rozpoczął - zestawienie bez miesięcy.", FSummary.Year));
}

// Writes FRows into the grid so that record r is always FRows[r]; RowOf and the good-amount test
// rely on that.
void TfrmYearSummary::FillGrid()
{
    TAppGridTable* table = TAppGridTable::Find(FView);
    QStringList sections;
    // The cells of column 1 hold int(section), so this order has to agree with the numeric values
    // of the enum.
    for (TYearSummarySection s : {yssTurnover, yssLedger, yssVat, yssSettlements})
        sections << FSummary.SectionCaption(s);
    FRows = FSummary.Rows();
    const bool months = FSummary.LastMonth > 0;
    table->BeginUpdate();
    table->Column(1)->SetValueTexts(sections);
    // Going through zero drops the old records. Periods the summary lacks are skipped below, and
    // their cells would otherwise keep amounts of the year shown before.
    table->SetRecordCount(0);
    table->SetRecordCount(int(FRows.size()));
    for (int r = 0; r < FRows.size(); ++r) {
        const TYearSummaryRow row = FRows[r];
        table->SetValue(r, 0, int(row));
        table->SetValue(r, 1, int(YearSummaryRowSection(row)));
        table->SetValue(r, 2, YearSummaryRowCaption(row));
        if (FSummary.HasOpening && YearSummaryRowSection(row) == yssLedger)
            table->SetValue(r, OpeningColumn, QVariant::fromValue(FSummary.Opening(row)));
        // A month without data stays blank instead of showing 0.00, which would read as a real
        // result.
        for (int month = 1; month <= 12; ++month)
            if (FSummary.HasMonth(month))
                table->SetValue(r, MonthColumn(month), QVariant::fromValue(FSummary.Month(row, month)));
        for (int quarter = 1; quarter <= 4; ++quarter)
            if (FSummary.HasQuarter(quarter))
                table->SetValue(r, QuarterColumn(quarter), QVariant::fromValue(FSummary.Quarter(row, quarter)));
        if (months)
            table->SetValue(r, TotalColumn, QVariant::fromValue(FSummary.Total(row)));
    }
    table->EndUpdate();
    table->FullExpand();
}

void TfrmYearSummary::ShowColumns()
{
    TAppGridTable* table = TAppGridTable::Find(FView);
    table->Column(OpeningColumn)->SetVisible(FSummary.HasOpening);
    for (int quarter = 1; quarter <= 4; ++quarter)
        table->Column(QuarterColumn(quarter))->SetVisible(FQuarters->isChecked());
}

int TfrmYearSummary::RowOf(TYearSummaryRow row) const { return FRows.indexOf(row); }

bool TfrmYearSummary::Print()
{
    // The button is disabled in this case too, but Print is public and can be called directly,
    // also before any year is loaded.
    if (FSummary.LastMonth <= 0) {
        SetStatus(QStringLiteral("Zestawienie bez miesięcy - nie ma czego drukować."), true);
        return false;
    }
    // Printer is a public, replaceable function and may be empty. The printout shows quarters just
    // as the grid does, by the check box.
    if (Printer)
        Printer(FSummary.ToPrintDocument(FCompany.ShortName, FQuarters->isChecked()));
    return true;
}

} // namespace vendaro
