// A list window with 100,000 invoices: loading the rows, scrolling through
// them, searching, grouping and sorting - what a user waits for in the
// grid of a large list.
#include "BenchSupport.h"
#include "base/Money.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"

#include <QApplication>
#include <QDate>
#include <QScrollBar>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <memory>

using namespace vendaro;

namespace {

// Times what a large invoice list does in the grid: filling, scrolling, searching, grouping and
// sorting 100,000 rows. TListWindow writes its cells one at a time, while TBoundListWindow is
// filled from TInvoice records through column bindings. Both show the same eight columns in the
// same order, and the benchmarks pick columns by that position, 1 for the contractor and 5 for the
// gross amount. Apart from the two loading benchmarks and BM_FirstSearch, each benchmark loads a
// window once and then repeats its action on it.
constexpr int RowCount = 100000;

const QStringList& Contractors()
{
    // Built on the first call and kept, so filling the rows does not create the names again each
    // time.
    static const QStringList names{
        QStringLiteral("Kowalski Jan Usługi Remontowe"), QStringLiteral("Żabka Polska sp. z o.o."),
        QStringLiteral("Hurtownia Łódź S.A."),           QStringLiteral("Biuro Rachunkowe Nowak"),
        QStringLiteral("Przedsiębiorstwo Ślusarskie Wiśniewski"), QStringLiteral("Apteka pod Orłem"),
        QStringLiteral("Ogrody Zielińska"),              QStringLiteral("Transport Międzynarodowy Lewandowski")};
    return names;
}

struct TInvoice {
    QString Number;
    QString Contractor;
    QDate Date;
    Money Net;
    // Invoices() does not set it, so each record keeps 23, the rate that TListWindow::Load writes
    // into its cells.
    double VatRate = 23;
    Money Gross;
    int Documents = 1;
    int Id = 0;
};

// Makes the records for the bound window by the same formulas as TListWindow::Load, so the two
// ways of loading show equal data. A change to one has to be repeated in the other.
std::vector<TInvoice> Invoices()
{
    std::vector<TInvoice> result;
    result.reserve(RowCount);
    const QDate first(2025, 1, 1);
    for (int i = 0; i < RowCount; ++i) {
        TInvoice r;
        r.Number = QStringLiteral("FV/%1/2025").arg(i + 1);
        r.Contractor = Contractors()[i % Contractors().size()];
        r.Date = first.addDays(i % 365);
        // The whole part runs from 1000 to 40,999 and the last two digits of i become the grosze:
        // i = 1 gives 1037.01 net and, at 1.23, a gross of 1275.52 after rounding.
        r.Net = Money::FromRaw(qint64(1000 + (i * 37) % 40000) * 10000 + (i % 100) * 100);
        r.Gross = RoundToGrosz(r.Net * Money::FromRaw(12300));
        r.Documents = 1 + i % 3;
        r.Id = i + 1;
        result.push_back(r);
    }
    return result;
}

// The list window: number, contractor, date, net, VAT rate, gross, documents, id.
class TListWindow {
public:
    TListWindow()
    {
        Form = std::make_unique<TAppCodeForm>(nullptr, QStringLiteral("Faktury sprzedaży"));
        Form->resize(1100, 700);
        Grid = Form->AddGrid(Form->Body(), 500);
        GridPrepareView(Grid);
        // The order of these calls fixes the column numbers 0 to 7 that Load and the benchmarks
        // use, so a new column in the middle would shift them.
        GridAddColumn(Grid, QStringLiteral("Numer"), gvtString, 110, false);
        GridAddColumn(Grid, QStringLiteral("Kontrahent"), gvtString, 240, false);
        GridAddDateColumn(Grid, QStringLiteral("Data wystawienia"), 100);
        GridAddColumn(Grid, QStringLiteral("Netto"), gvtCurrency, 100, false);
        GridAddColumn(Grid, QStringLiteral("VAT %"), gvtFloat, 60, false);
        GridAddColumn(Grid, QStringLiteral("Brutto"), gvtCurrency, 100, false);
        GridAddColumn(Grid, QStringLiteral("Liczba dokumentów"), gvtInteger, 80, false);
        GridAddColumn(Grid, QStringLiteral("Id"), gvtInteger, 0, true);
        Table = TAppGridTable::Find(Grid);
    }

    // Fills the grid row by row, with or without BeginUpdate and EndUpdate around the whole
    // filling, so that BM_LoadRows can compare the two. Number texts and amounts are made on the
    // way and count in its time, whereas the bound window receives finished records.
    void Load(bool bracketed)
    {
        if (bracketed)
            Table->BeginUpdate();
        // The rows must exist before GridSetValue can address them by index.
        GridSetRowCount(Grid, RowCount);
        const QDate first(2025, 1, 1);
        for (int i = 0; i < RowCount; ++i) {
            const Money net = Money::FromRaw(qint64(1000 + (i * 37) % 40000) * 10000 + (i % 100) * 100);
            GridSetValue(Grid, i, 0, QStringLiteral("FV/%1/2025").arg(i + 1));
            GridSetValue(Grid, i, 1, Contractors()[i % Contractors().size()]);
            GridSetDate(Grid, i, 2, first.addDays(i % 365));
            GridSetValue(Grid, i, 3, QVariant::fromValue(net));
            GridSetValue(Grid, i, 4, 23.0);
            GridSetValue(Grid, i, 5, QVariant::fromValue(RoundToGrosz(net * Money::FromRaw(12300))));
            GridSetValue(Grid, i, 6, 1 + i % 3);
            GridSetValue(Grid, i, 7, i + 1);
        }
        if (bracketed)
            Table->EndUpdate();
        Table->EnsureCurrent();
    }

    std::unique_ptr<TAppCodeForm> Form;
    // Obtained from Form, as Table is from the grid, so neither may be used once Form has been
    // reset.
    QTableView* Grid = nullptr;
    TAppGridTable* Table = nullptr;
};

// The same list filled from its records through typed column bindings.
class TBoundListWindow {
public:
    TBoundListWindow()
    {
        Form = std::make_unique<TAppCodeForm>(nullptr, QStringLiteral("Faktury sprzedaży"));
        Form->resize(1100, 700);
        Grid = Form->AddGrid(Form->Body(), 500);
        GridPrepareView(Grid);
        Columns.Add(QStringLiteral("Numer"), &TInvoice::Number, 110);
        Columns.Add(QStringLiteral("Kontrahent"), &TInvoice::Contractor, 240);
        Columns.Add(QStringLiteral("Data wystawienia"), &TInvoice::Date, 100);
        Columns.Add(QStringLiteral("Netto"), &TInvoice::Net, 100);
        Columns.Add(QStringLiteral("VAT %"), &TInvoice::VatRate, 60);
        Columns.Add(QStringLiteral("Brutto"), &TInvoice::Gross, 100);
        Columns.Add(QStringLiteral("Liczba dokumentów"), &TInvoice::Documents, 80);
        // The flag is set on the binding before CreateColumns turns the bindings into grid
        // columns.
        Columns.Add(QStringLiteral("Id"), &TInvoice::Id, 0).Hidden = true;
        Columns.CreateColumns(Grid);
        Table = TAppGridTable::Find(Grid);
    }

    std::unique_ptr<TAppCodeForm> Form;
    QTableView* Grid = nullptr;
    TAppGridTable* Table = nullptr;
    TGridBinding<TInvoice> Columns;
};

// Registers the grid services when constructed. Each benchmark keeps its own static instance, so
// registration happens once per benchmark function, before its loop, and a full run repeats it for
// every function.
struct TServices {
    TServices() { RegisterGridServices(); }
};

void BM_LoadRows(benchmark::State& state)
{
    static TServices services;
    for (auto _ : state) {
        state.PauseTiming();
        TListWindow window;
        state.ResumeTiming();
        window.Load(state.range(0) != 0);
        // Asking for the footer of the gross column puts its total into the measured time, as the
        // user sees it together with the rows.
        benchmark::DoNotOptimize(window.Table->FooterText(window.Table->Column(5)));
    }
    state.SetLabel(state.range(0) != 0 ? "inside BeginUpdate/EndUpdate" : "value by value");
}
BENCHMARK(BM_LoadRows)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_LoadBoundRecords(benchmark::State& state)
{
    static TServices services;
    // Prepared before the loop, so only the transfer into the grid is timed and not the making of
    // the records.
    const std::vector<TInvoice> records = Invoices();
    for (auto _ : state) {
        state.PauseTiming();
        TBoundListWindow window;
        state.ResumeTiming();
        window.Columns.Fill(window.Grid, records);
        window.Table->EnsureCurrent();
        benchmark::DoNotOptimize(window.Table->FooterText(window.Table->Column(5)));
    }
    state.SetLabel("typed column bindings");
}
BENCHMARK(BM_LoadBoundRecords)->Unit(benchmark::kMillisecond);

// One step of scrolling: the view moves by a page and paints what it shows.
void BM_ScrollAndPaint(benchmark::State& state)
{
    static TServices services;
    TListWindow window;
    window.Load(true);
    window.Form->show();
    // Lets Qt handle the pending show and layout events first, since the scroll bar's range and
    // page step depend on the size of the view.
    QApplication::processEvents();
    QScrollBar* bar = window.Grid->verticalScrollBar();
    int position = 0;
    for (auto _ : state) {
        // Jumps 37 pages at a time and wraps around, so successive steps show quite different
        // rows. With a page step of 20 and a maximum of 99,980 it goes 740, 1480 and so on to
        // 99,900, then 660. The lower bound of 1 avoids a division by zero when there is nothing
        // to scroll.
        position = (position + bar->pageStep() * 37) % std::max(1, bar->maximum());
        bar->setValue(position);
        // repaint() draws at once, whereas update() would only queue the painting and leave it out
        // of the measurement.
        window.Grid->viewport()->repaint();
    }
    state.SetLabel("100000 rows");
}
BENCHMARK(BM_ScrollAndPaint)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state)
{
    static TServices services;
    TListWindow window;
    window.Load(true);
    // One contractor name in eight contains Łódź, which makes 12,500 rows.
    const QString text = state.range(0) == 0 ? QStringLiteral("łódź") : QStringLiteral("1 234");
    for (auto _ : state) {
        window.Table->SetFindText(text);
        benchmark::DoNotOptimize(window.Table->RowCount());
        // Clearing the text is timed too, and without it the next iteration would set a text that
        // is already there.
        window.Table->SetFindText(QString());
    }
    state.SetLabel(state.range(0) == 0 ? "letters (text columns)" : "digits (amounts and dates too)");
}
BENCHMARK(BM_Search)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first search after the list was filled: the texts of its cells are
// not known yet.
void BM_FirstSearch(benchmark::State& state)
{
    static TServices services;
    const QString text = state.range(0) == 0 ? QStringLiteral("łódź") : QStringLiteral("1 234");
    for (auto _ : state) {
        state.PauseTiming();
        TListWindow window;
        window.Load(true);
        state.ResumeTiming();
        window.Table->SetFindText(text);
        benchmark::DoNotOptimize(window.Table->RowCount());
        state.PauseTiming();
        // The window would otherwise go at the end of the iteration with the timer running, so its
        // form is destroyed while the timer is paused.
        window.Form.reset();
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) == 0 ? "letters, after loading" : "digits, after loading");
}
BENCHMARK(BM_FirstSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GroupByContractor(benchmark::State& state)
{
    static TServices services;
    TListWindow window;
    window.Load(true);
    for (auto _ : state) {
        // Eight contractors take turns through the rows, so this makes eight groups of 12,500.
        window.Table->GroupBy(window.Table->Column(1));
        benchmark::DoNotOptimize(window.Table->RowCount());
        window.Table->ClearGrouping();
    }
}
BENCHMARK(BM_GroupByContractor)->Unit(benchmark::kMillisecond);

void BM_SortByAmount(benchmark::State& state)
{
    static TServices services;
    TListWindow window;
    window.Load(true);
    for (auto _ : state) {
        window.Table->SortBy(window.Table->Column(state.range(0) == 0 ? 5 : 1), Qt::DescendingOrder);
        benchmark::DoNotOptimize(window.Table->RowCount());
        // Dropping the order again belongs to the measured time and lets every iteration sort
        // afresh.
        window.Table->SortBy(nullptr, Qt::AscendingOrder);
    }
    state.SetLabel(state.range(0) == 0 ? "amount" : "contractor (Polish collation)");
}
BENCHMARK(BM_SortByAmount)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.Widgets = true;
    // No database is opened in this benchmark.
    options.SQLiteHooks = false;
    return RunBenchMain(argc, argv, options);
}
