// A stocktaking sheet of 5,000 lines in its window: drawing the lines again
// after a change of the incidental-cost index (grid, values, summary) beside
// computing the 5,000 valuation prices and values alone.
#include "BenchSupport.h"
#include "ledger/repository/LedgerRepository.h"
#include "ui/framework/AppEditors.h"
#include "windows/ledger/InventoryForm.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Sets the cost of redrawing a stocktaking window against the arithmetic behind it. Sheet() makes
// the same 5,000 lines in memory for both benchmarks: BM_PricesAndValues only calculates them,
// while BM_RenderAfterIndexChange puts them in a TfrmInventory and changes the index through its
// edit field. Both step through kIndexes, so each iteration works with another index than the one
// before.
constexpr int kLines = 5000;

TInventory Sheet(int companyId)
{
    TInventory s;
    s.InitNew(companyId, QDate(2025, 12, 31), irYearEnd);
    s.Valuation = ivAcquisitionPrice;
    for (int i = 0; i < kLines; ++i) {
        TInventoryItem item;
        item.Kind = TInventoryItemKind(i % 7);
        item.Name = QStringLiteral("Towar numer %1 z magazynu").arg(i + 1);
        item.UnitName = QStringLiteral("szt.");
        // Raw amounts have four decimals, so quantities stay between 1.0000 and 99.9999 and prices
        // move in steps of 0.01: i = 1 gives 1.3791 at 1.37.
        item.Quantity = Money::FromRaw(10000 + qint64(i) * 3791 % 990000);
        item.UnitPrice = Money::FromRaw(100 * (100 + qint64(i) * 37 % 99000));
        item.Foreign = i % 50 == 0;
        // Every fiftieth line, 100 in all, is foreign: it loses the price set above and names an
        // owner instead.
        if (item.Foreign) {
            item.UnitPrice = Money();
            item.ForeignOwner = QStringLiteral("Komitent %1").arg(i % 7);
        }
        item.Notes = QStringLiteral("Indeks: T-%1").arg(i + 1);
        s.AppendItem(item);
    }
    return s;
}

struct TWindowBench {
    TBenchCompanyDb Db;
    // Holds a pointer to Db's connection, so it is declared after Db and destroyed before it.
    std::unique_ptr<TLedgerRepository> Repo;
};

TWindowBench& Fixture()
{
    return BenchFixture<TWindowBench>([](TWindowBench& b) {
        b.Db.Open(QStringLiteral("stocktaking-window.db"));
        b.Repo = std::make_unique<TLedgerRepository>(&b.Db.Connection);
        b.Repo->CreateSchema();
    });
}

const char* const kIndexes[] = {"2,5", "3,75", "1,1234", "4"};

void BM_PricesAndValues(benchmark::State& state)
{
    const TInventory s = Sheet(1);
    int turn = 0;
    for (auto _ : state) {
        // The texts have a decimal comma, as typed in the window; here it becomes a point before
        // parsing.
        const Money index = Money::Parse(QString::fromLatin1(kIndexes[turn++ % 4]).replace(u',', u'.'));
        Money total;
        for (const TInventoryItem& item : s.Items) {
            benchmark::DoNotOptimize(item.ValuationPrice(s.Valuation, index));
            total += item.Value(s.Valuation, index);
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["lines"] = kLines;
}

void BM_RenderAfterIndexChange(benchmark::State& state)
{
    TWindowBench& b = Fixture();
    TfrmInventory form(nullptr, b.Repo.get(), Sheet(b.Db.CompanyId), b.Db.Company, QStringLiteral("bench"), true);
    int turn = 0;
    for (auto _ : state) {
        form.IndexEdit()->setText(QString::fromLatin1(kIndexes[turn++ % 4]));
        // Setting the text from code does not make Qt send editingFinished, so it is emitted by
        // hand.
        emit form.IndexEdit()->editingFinished();
    }
    state.counters["lines"] = kLines;
}

BENCHMARK(BM_PricesAndValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderAfterIndexChange)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.Widgets = true;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
