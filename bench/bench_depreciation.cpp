// The depreciation run of a register: the plans of 10,000 linear cards of 120
// months each, beside a bare loop that computes the same monthly amounts into
// a vector.
#include "assets/Depreciation.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace vendaro;

namespace {

constexpr int kPlanCards = 10000;

// Linear cards at 10% of various values, each written off in exactly 120 months.
const TFixedAssets& LinearCards()
{
    static const TFixedAssets cards = [] {
        TFixedAssets list;
        list.reserve(kPlanCards);
        for (int i = 0; i < kPlanCards; ++i) {
            TFixedAsset a = TFixedAsset::New(1, fakTangible, QDate(2025, 1 + i % 12, 10));
            a.InventoryNumber = QStringLiteral("ST/%1").arg(i);
            a.KstSymbol = QStringLiteral("491");
            a.InitialValue = Money::FromRaw(qint64(12000000) + qint64(i) * 12000); // whole grosze a month
            a.Rate = Money::FromInt(10);
            list.append(a);
        }
        return list;
    }();
    return cards;
}

void BM_LinearPlans(benchmark::State& state)
{
    const TFixedAssets& cards = LinearCards();
    for (auto _ : state) {
        qint64 entries = 0;
        for (const TFixedAsset& card : cards)
            entries += CalculateDepreciationPlan(card, {}, {}, {}).Count();
        if (entries != qint64(kPlanCards) * 120)
            state.SkipWithError("wrong number of entries");
        benchmark::DoNotOptimize(entries);
    }
}

// The same monthly amounts by hand: value × rate × coefficient / 100 / 12 to
// the grosz, the last month taking the rest.
void BM_BareLoop(benchmark::State& state)
{
    const TFixedAssets& cards = LinearCards();
    for (auto _ : state) {
        qint64 entries = 0;
        for (const TFixedAsset& card : cards) {
            std::vector<Money> amounts;
            const Money value = card.BusinessValue();
            Money accumulated;
            while (accumulated < value && amounts.size() < 1200) {
                Money amount = RoundToGrosz(value * card.Rate * card.Coefficient / 100 / 12);
                if (amount > value - accumulated)
                    amount = value - accumulated;
                accumulated += amount;
                amounts.push_back(amount);
            }
            entries += qint64(amounts.size());
            benchmark::DoNotOptimize(amounts.data());
        }
        if (entries != qint64(kPlanCards) * 120)
            state.SkipWithError("wrong number of entries");
        benchmark::DoNotOptimize(entries);
    }
}

BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LinearPlans)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
