// A large year of the book in memory: 100,000 entries put in book order and
// summed, beside std::sort on the same five keys and a bare loop that adds the
// same eight amounts.
#include "ledger/model/LedgerModel.h"

#include <algorithm>
#include <climits>
#include <benchmark/benchmark.h>
#include <random>
#include <tuple>
#include <vector>

using namespace vendaro;

namespace {

constexpr int kEntries = 100000;

// Entries of a year in a shuffled order: most of them numbered, some new,
// several sources per day.
const TLedgerEntryArray& YearOfEntries()
{
    static const TLedgerEntryArray entries = [] {
        std::mt19937 random(20251231);
        TLedgerEntryArray list;
        list.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            TLedgerEntry e = NewLedgerEntry(1, lkBook, QDate(2025, 1, 1).addDays(int(random() % 365)));
            e.OrdinalNo = random() % 10 == 0 ? 0 : i + 1;
            e.Id = random() % 20 == 0 ? 0 : i + 1;
            e.Source = TLedgerSource(random() % 19);
            e.SourceId = i;
            e.DocumentNo = QStringLiteral("FV %1/2025").arg(i);
            e.Description = QStringLiteral("Zdarzenie");
            e.SalesRevenue = Money::FromRaw(qint64(random() % 100000000));
            e.OtherRevenue = Money::FromRaw(qint64(random() % 1000000));
            e.GoodsPurchase = Money::FromRaw(qint64(random() % 100000000));
            e.IncidentalCosts = Money::FromRaw(qint64(random() % 1000000));
            e.Salaries = Money::FromRaw(qint64(random() % 10000000));
            e.OtherCosts = Money::FromRaw(qint64(random() % 10000000));
            e.FreeAmount = Money::FromRaw(qint64(random() % 100000));
            e.ResearchAmount = Money::FromRaw(qint64(random() % 100000));
            list.append(e);
        }
        return list;
    }();
    return entries;
}

void BM_SortForBook(benchmark::State& state)
{
    const TLedgerEntryArray& source = YearOfEntries();
    for (auto _ : state) {
        state.PauseTiming();
        TLedgerEntryArray entries = source;
        entries.detach();
        state.ResumeTiming();
        TLedgerEntryArrayHelper::SortForBook(entries);
        benchmark::DoNotOptimize(entries.constData());
        state.PauseTiming(); // freeing the copy is not part of the sort
        entries = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// The floor: the same five keys already taken out, sorted by std::sort.
void BM_StdSortSameKeys(benchmark::State& state)
{
    using TKey = std::tuple<int, qint64, int, int, int>;
    std::vector<TKey> keys;
    for (const TLedgerEntry& e : YearOfEntries())
        keys.emplace_back(e.Year * 12 + e.Month, e.EventDate.toJulianDay(), e.OrdinalNo == 0 ? INT_MAX : e.OrdinalNo,
                          int(e.Source), e.Id == 0 ? INT_MAX : e.Id);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TKey> copy = keys;
        state.ResumeTiming();
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_TotalsFromEntries(benchmark::State& state)
{
    const TLedgerEntryArray& entries = YearOfEntries();
    for (auto _ : state) {
        TLedgerTotals totals = TLedgerTotals::FromEntries(entries);
        benchmark::DoNotOptimize(totals);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// The floor: the eight amounts added by a bare loop over the same entries.
void BM_BareSummingLoop(benchmark::State& state)
{
    const TLedgerEntryArray& entries = YearOfEntries();
    for (auto _ : state) {
        std::int64_t sums[8] = {};
        int count = 0;
        for (const TLedgerEntry& e : entries) {
            sums[0] += e.SalesRevenue.Raw();
            sums[1] += e.OtherRevenue.Raw();
            sums[2] += e.GoodsPurchase.Raw();
            sums[3] += e.IncidentalCosts.Raw();
            sums[4] += e.Salaries.Raw();
            sums[5] += e.OtherCosts.Raw();
            sums[6] += e.FreeAmount.Raw();
            sums[7] += e.ResearchAmount.Raw();
            ++count;
        }
        benchmark::DoNotOptimize(sums);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

} // namespace

BENCHMARK(BM_SortForBook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortSameKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TotalsFromEntries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSummingLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
