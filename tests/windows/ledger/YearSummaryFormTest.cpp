// "Zestawienie roku": the window over a fake load function (a summary built
// from a small input shown in each test) and over the real reader on a
// small database, and the command on the main-window road.
#include "base/Clock.h"
#include "core/print/PrintDocument.h"
#include "ledger/LedgerDocuments.h"
#include "ledger/yearsummary/YearSummaryReader.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridNegative.h"
#include "ui/grid/AppGridTable.h"
#include "windows/ledger/YearSummaryForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Only the id, the date and the amount differ between the test documents; everything else is fixed
// here.
TYearSummaryDocument Document(int id, const QDate& date, const char* amount)
{
    return TYearSummaryDocument::Make(id, date, M(amount), Money(), 0, true, true);
}

// January to the last month: sales of 100 × month, purchases of 150 in
// March, input VAT above output in February, KPiR revenue in April.
TYearSummaryInput Input(int year, int lastMonth, bool opening = false)
{
    TYearSummaryInput input;
    input.Year = year;
    input.LastMonth = lastMonth;
    input.Sections = TYearSummarySections::All();
    // With lastMonth 0, as for a year that has not begun, the loop adds nothing. The temporary
    // byte array lives until the end of the whole statement, so its constData() stays valid during
    // the call.
    for (int m = 1; m <= lastMonth; ++m)
        input.Sales << Document(m, QDate(year, m, 10), QByteArray::number(100 * m).constData());
    if (lastMonth >= 3)
        input.Purchases << Document(100, QDate(year, 3, 12), "450");
    TVatRegisterEntry sale;
    sale.Kind = vrkSales;
    sale.Year = year;
    sale.Month = 2;
    sale.Amounts.SetValue(jf20, M("23"));
    // The copy brings the year and the month along. Its amounts are emptied next, or the purchase
    // would also carry the 23 of the sale.
    TVatRegisterEntry purchase = sale;
    purchase.Kind = vrkPurchase;
    purchase.Amounts = {};
    purchase.Amounts.SetValue(jf43, M("69"));
    input.VatEntries << sale << purchase;
    input.Ledger << TLedgerMonthSummary{4, {}, {}};
    input.Ledger[0].Totals.SalesRevenue = M("400");
    if (opening)
        input.LedgerOpening.SalesRevenue = M("1000");
    return input;
}

// The window reads through a load function that returns a summary built in memory, so no database
// is needed except in the last test. The members steer that function and record what happened: the
// flags shape the next summary, Failure makes the load throw, Loaded lists the requested years and
// Printed collects the documents sent to print.
class YearSummaryFormTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(QDate(2026, 5, 12), QTime(10, 0)));
        Company.Id = 1;
        Company.ShortName = U("Kowalski");
        Company.Nip = U("5260250995");
    }
    void TearDown() override
    {
        Clock::Reset();
        TWindowTest::TearDown();
    }
    std::unique_ptr<TfrmYearSummary> Open()
    {
        // The function captures the fixture, not its values. A test can therefore change the flags
        // or Failure after the window is open, and the next load sees the change.
        auto form = std::make_unique<TfrmYearSummary>(nullptr, Company, [this](int year) {
            // Recorded before the failure check, so a load that throws is listed too.
            Loaded << year;
            if (!Failure.isEmpty())
                throw Exception(Failure);
            // The last month follows from the fixed date of 12 May 2026: 5 for 2026, 12 for
            // earlier years and 0 for 2027.
            TYearSummaryInput input = Input(year, YearSummaryLastMonth(year, Clock::Today()), Opening);
            input.Quarterly = Quarterly;
            if (RevenueRecord)
                input.LedgerKind = lkRevenueRecord;
            return BuildYearSummary(input);
        });
        form->Printer = [this](const TPrintDocument& d) { Printed << d; };
        return form;
    }
    TAppGridTable* Table(TfrmYearSummary& form) { return TAppGridTable::Find(form.View()); }
    // Looks the record up through RowOf, because a row's position depends on which sections the
    // summary holds. RowOf gives -1 for a row that is absent, so this helper is meant for rows the
    // summary contains.
    QString Cell(TfrmYearSummary& form, TYearSummaryRow row, int column)
    {
        return Table(form)->DisplayText(form.RowOf(row), column);
    }

    TCompany Company;
    QList<int> Loaded;
    QString Failure;
    bool Opening = false;
    bool Quarterly = false;
    bool RevenueRecord = false;
    QList<TPrintDocument> Printed;
};

TEST_F(YearSummaryFormTest, RefusesAMissingLoadFunctionAndLoadsNothingItself)
{
    try {
        TfrmYearSummary form(nullptr, Company, {});
        FAIL() << "refused";
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), U("Zestawienie roku wymaga funkcji odczytu danych."));
    }
    auto form = Open();
    // Constructing the window must not load anything; the first load happens when LoadYear is
    // called.
    EXPECT_TRUE(Loaded.isEmpty());
    EXPECT_EQ(form->TitleText(), U("Zestawienie roku"));
    EXPECT_EQ(form->SubtitleText(), U("Kowalski (NIP 526-025-09-95)"));
    // Ten years are offered, newest first: 2026 down to 2017.
    ASSERT_EQ(form->YearCombo()->count(), 10);
    EXPECT_EQ(form->YearCombo()->itemText(0), U("2026"));
    EXPECT_EQ(form->YearCombo()->itemText(9), U("2017"));
    EXPECT_EQ(form->SelectedYear(), 2026) << "nothing chosen: the current year";
    // Each quarter's column follows its three months. January to March take columns 4 to 6 and the
    // first quarter 7, so April is 8; the fourth quarter is 19 and the total 20.
    EXPECT_EQ(TfrmYearSummary::MonthColumn(1), 4);
    EXPECT_EQ(TfrmYearSummary::MonthColumn(4), 8);
    EXPECT_EQ(TfrmYearSummary::QuarterColumn(1), 7);
    EXPECT_EQ(TfrmYearSummary::QuarterColumn(4), 19);
    EXPECT_EQ(Table(*form)->Column(TfrmYearSummary::QuarterColumn(2))->Caption(), U("II kw."));
    EXPECT_EQ(Table(*form)->Column(TfrmYearSummary::MonthColumn(12))->Caption(), U("grudzień"));
    EXPECT_EQ(Table(*form)->Column(20)->Caption(), U("Razem"));
}

TEST_F(YearSummaryFormTest, TheCurrentYearInMayAndTheYearsAround)
{
    Opening = true;
    auto form = Open();
    form->LoadYear(2026);
    EXPECT_EQ(form->PeriodLabel()->text(), U("Okres: styczeń - maj 2026"));
    EXPECT_TRUE(form->PrintButton()->isEnabled());
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_TRUE(form->StatusText().startsWith(U("Obroty - z dokumentów (brutto")));
    // Months that have not come yet stay blank rather than showing 0,00, and so do quarters
    // without a single month.
    for (int m = 6; m <= 12; ++m)
        EXPECT_EQ(Cell(*form, ysrIncome, TfrmYearSummary::MonthColumn(m)), QString()) << m;
    EXPECT_EQ(Cell(*form, ysrIncome, TfrmYearSummary::QuarterColumn(3)), QString());
    EXPECT_EQ(Cell(*form, ysrIncome, TfrmYearSummary::QuarterColumn(4)), QString());
    // The second quarter adds the months there are: 400 + 500 = 900. The year so far is 100 + 200
    // + 300 + 400 + 500 = 1 500.
    EXPECT_EQ(Cell(*form, ysrIncome, TfrmYearSummary::QuarterColumn(2)), U("900,00")); // April and May
    EXPECT_EQ(Cell(*form, ysrIncome, TfrmYearSummary::TotalColumn), U("1 500,00"));
    // Receivables are a balance at a point in time, so the total column repeats the last month,
    // May, instead of adding the months up.
    EXPECT_EQ(Cell(*form, ysrReceivables, TfrmYearSummary::TotalColumn),
              Cell(*form, ysrReceivables, TfrmYearSummary::MonthColumn(5)));
    EXPECT_EQ(Cell(*form, ysrLedgerRevenue, TfrmYearSummary::OpeningColumn), U("1 000,00"));
    EXPECT_EQ(Cell(*form, ysrLedgerRevenue, TfrmYearSummary::TotalColumn), U("1 400,00")) << "with the opening";
    EXPECT_EQ(Cell(*form, ysrIncome, TfrmYearSummary::OpeningColumn), QString()) << "only the KPiR rows";
    EXPECT_TRUE(Table(*form)->Column(TfrmYearSummary::OpeningColumn)->Visible());
    // Grouped by section in the sections' order, every group open.
    TAppGridTable* table = Table(*form);
    ASSERT_GT(table->RowCount(), 0);
    EXPECT_EQ(table->RowKind(0), grkGroup);
    EXPECT_TRUE(table->GroupRowText(0).contains(U("Obroty (brutto)"))) << table->GroupRowText(0).toStdString();
    QStringList groups;
    // Walks the table's visible rows, where group headings and records are mixed. Row 0 is a
    // heading, so the first records of the section stand in rows 1 and 2.
    for (int r = 0; r < table->RowCount(); ++r)
        if (table->RowKind(r) == grkGroup) {
            EXPECT_TRUE(table->IsGroupExpanded(r));
            groups << table->GroupRowText(r);
        }
    ASSERT_EQ(groups.size(), 4);
    EXPECT_TRUE(groups[1].contains(U("Księga przychodów i rozchodów")));
    EXPECT_TRUE(groups[3].contains(U("Rozrachunki")));
    EXPECT_EQ(table->RecordOfRow(1), form->RowOf(ysrIncome));
    EXPECT_EQ(table->RecordOfRow(2), form->RowOf(ysrExpenses));

    // A future year: no months.
    form->LoadYear(2027);
    // A year outside the offered ten is appended at the end of the list, not sorted in. 2027 and,
    // further down, 2012 both land there.
    EXPECT_EQ(form->YearCombo()->itemText(form->YearCombo()->count() - 1), U("2027"));
    EXPECT_EQ(form->SelectedYear(), 2027);
    EXPECT_EQ(Cell(*form, ysrIncome, TfrmYearSummary::MonthColumn(1)), QString());
    EXPECT_EQ(Cell(*form, ysrIncome, TfrmYearSummary::TotalColumn), QString());
    EXPECT_FALSE(form->PrintButton()->isEnabled());
    EXPECT_TRUE(form->PeriodLabel()->text().isEmpty());
    EXPECT_EQ(form->StatusText(), U("Rok 2027 jeszcze się nie rozpoczął - zestawienie bez miesięcy."));
    // Print itself refuses as well, so a call that bypasses the disabled button produces no
    // document.
    EXPECT_FALSE(form->Print());
    EXPECT_EQ(form->StatusText(), U("Zestawienie bez miesięcy - nie ma czego drukować."));
    EXPECT_TRUE(Printed.isEmpty());

    // An older year joins the list at its end and is chosen.
    form->LoadYear(2012);
    EXPECT_EQ(form->YearCombo()->itemText(form->YearCombo()->count() - 1), U("2012"));
    EXPECT_EQ(form->SelectedYear(), 2012);
    // Twelve months of 100 × month: 100 × 78 = 7 800.
    EXPECT_EQ(Cell(*form, ysrIncome, TfrmYearSummary::TotalColumn), U("7 800,00"));
    EXPECT_TRUE(form->Print());
    ASSERT_EQ(Printed.size(), 1);

    // A failing load keeps what is shown.
    Failure = U("brak połączenia");
    // After a failed load the chosen year has to return to 2012. Otherwise the window would show
    // the figures of 2012 under the heading of 2025.
    form->LoadYear(2025);
    EXPECT_EQ(form->StatusText(), U("Nie udało się przygotować zestawienia roku 2025: brak połączenia"));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->SelectedYear(), 2012);
    EXPECT_EQ(form->Summary().Year, 2012);
    Failure.clear();
    // Choosing a year loads it.
    Loaded.clear();
    // Index 1 is 2025. Loaded was emptied just before, so exactly one load must come from the
    // choice.
    form->YearCombo()->setCurrentIndex(1);
    EXPECT_EQ(Loaded, QList<int>{2025});
}

TEST_F(YearSummaryFormTest, QuartersFollowTheFirstLoadThenTheUser)
{
    Quarterly = true;
    auto form = Open();
    form->LoadYear(2025);
    // The summary's quarterly setting ticks the box on the first load.
    EXPECT_TRUE(form->QuartersCheck()->isChecked());
    for (int q = 1; q <= 4; ++q)
        EXPECT_TRUE(Table(*form)->Column(TfrmYearSummary::QuarterColumn(q))->Visible());
    EXPECT_FALSE(Table(*form)->Column(TfrmYearSummary::OpeningColumn)->Visible()) << "no opening";
    Loaded.clear();
    // The quarter columns are part of the table whether they are visible or not, so ticking needs
    // no new data.
    form->QuartersCheck()->setChecked(false);
    EXPECT_TRUE(Loaded.isEmpty()) << "ticking only shows or hides";
    for (int q = 1; q <= 4; ++q)
        EXPECT_FALSE(Table(*form)->Column(TfrmYearSummary::QuarterColumn(q))->Visible());
    // The load function still reports quarterly settlement, yet the box stays unticked: once the
    // user has decided, later loads no longer set it.
    form->LoadYear(2026);
    EXPECT_FALSE(form->QuartersCheck()->isChecked()) << "the user's choice stays";
    EXPECT_FALSE(Table(*form)->Column(TfrmYearSummary::QuarterColumn(1))->Visible());
}

TEST_F(YearSummaryFormTest, NegativeAmountsRedAndAVatSurplusGreen)
{
    auto form = Open();
    form->LoadYear(2025);
    TAppGridNegative* negative = form->Negative();
    TAppGridTable* table = Table(*form);
    const TAppGridColumn* march = table->Column(TfrmYearSummary::MonthColumn(3));
    const TAppGridColumn* february = table->Column(TfrmYearSummary::MonthColumn(2));
    // Sales of 300 less purchases of 450.
    EXPECT_EQ(Cell(*form, ysrTurnoverBalance, TfrmYearSummary::MonthColumn(3)), U("-150,00"));
    // Output VAT of 23 less input VAT of 69. The surplus is in the company's favour, so this
    // negative amount is marked differently from the one above.
    EXPECT_EQ(Cell(*form, ysrVatBalance, TfrmYearSummary::MonthColumn(2)), U("-46,00"));
    const struct {
        TAppNegativeMark Mark;
        bool Coloured;
    } cases[] = {{anmFont, true}, {anmBackground, true}, {anmNone, false}};
    // With either mark a negative cell gets a style, and with anmNone it gets none. The text
    // colour is compared for the font mark alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Mark));
        negative->SetMark(c.Mark);
        const auto turnover = negative->CellStyle(form->RowOf(ysrTurnoverBalance), march);
        const auto vat = negative->CellStyle(form->RowOf(ysrVatBalance), february);
        EXPECT_EQ(turnover.has_value(), c.Coloured);
        EXPECT_EQ(vat.has_value(), c.Coloured);
        if (c.Coloured && c.Mark == anmFont) {
            EXPECT_EQ(turnover->TextColor, TAppGridNegative::TextColor(false));
            EXPECT_EQ(vat->TextColor, TAppGridNegative::TextColor(true));
        }
        // Sales in March are 300, so the same column must stay unmarked in a row whose amount is
        // positive.
        EXPECT_FALSE(negative->CellStyle(form->RowOf(ysrIncome), march).has_value()) << "positive";
    }
}

TEST_F(YearSummaryFormTest, ARevenueRecordYearHasOneLedgerRow)
{
    RevenueRecord = true;
    auto form = Open();
    form->LoadYear(2025);
    EXPECT_GE(form->RowOf(ysrLedgerRevenue), 0);
    // -1 means that the row is not in the summary. A revenue record has no costs, so revenue is
    // the only ledger row left.
    EXPECT_EQ(form->RowOf(ysrLedgerCosts), -1);
    EXPECT_EQ(form->RowOf(ysrLedgerIncome), -1);
    bool found = false;
    TAppGridTable* table = Table(*form);
    // Searches all group headings instead of expecting the section at a fixed row.
    for (int r = 0; r < table->RowCount(); ++r)
        found = found || (table->RowKind(r) == grkGroup && table->GroupRowText(r).contains(U("Ewidencja przychodów")));
    EXPECT_TRUE(found);
}

TEST_F(YearSummaryFormTest, PicturesWithQuartersAndGroups)
{
    for (int scale : {100, 150}) {
        // Set before the window is built, so that each picture shows a window created at that
        // scale.
        ChangeWindowScale(scale, false);
        Opening = true;
        Quarterly = true;
        auto form = Open();
        form->LoadYear(2025);
        form->show();
        // Columns 0 to 20, with the quarters and the opening included.
        EXPECT_EQ(Table(*form)->ColumnCount(), 21);
        // The scale is part of the name, so the second picture doesn't overwrite the first.
        SaveSnapshot(form.get(), QStringLiteral("year-summary-%1").arg(scale));
    }
}

TEST_F(YearSummaryFormTest, TheRealReaderOnASmallDatabase)
{
    TTempDatabase db;
    TLedgerRepository ledger(&db.Connection());
    ledger.CreateSchema();
    const int companyId = AddLedgerCompany(db.Connection(), "Kowalski", "5260250995");
    AddScaleOwner(ledger, companyId, 2026, 2026);
    TLedgerDocuments docs(db.Connection(), companyId);
    docs.AddSale("FV 1/2026", QDate(2026, 2, 3));
    const TCompany company = ledger.LoadCompany(companyId);
    // db is captured by reference and the reader uses its connection, so db must outlive the form.
    // It does, because it is declared first and locals are destroyed in reverse order.
    TfrmYearSummary form(nullptr, company, [&db, company](int year) {
        return TYearSummaryReader(&db.Connection(), company)
            .Summary(year, {yssTurnover, yssSettlements}, Clock::Today());
    });
    form.LoadYear(2026);
    EXPECT_TRUE(form.Summary().Warnings.isEmpty()) << form.Summary().Warnings.join(u' ').toStdString();
    // Only turnover and settlements were asked for, so the ledger rows are missing altogether
    // rather than shown as zero.
    EXPECT_EQ(form.RowOf(ysrLedgerRevenue), -1);
    EXPECT_EQ(Table(form)->DisplayText(form.RowOf(ysrIncome), TfrmYearSummary::MonthColumn(2)), U("1 230,00"));
    // No payment is entered for the sale, so its whole gross amount is still owed in the total
    // column.
    EXPECT_EQ(Table(form)->DisplayText(form.RowOf(ysrReceivables), TfrmYearSummary::TotalColumn), U("1 230,00"));
}

} // namespace
} // namespace vendaro::test
