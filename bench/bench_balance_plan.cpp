// Balance-sheet plans of 1,000 cards of 120 months with three impairment
// events each, beside the tax plans of the same cards.
#include "assets/balance/FixedAssetBalance.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Times plan calculation purely in memory, without a database. Cards() prepares every input once,
// including a finished tax plan for each card. BM_TaxPlans computes those tax plans again, while
// BM_BalancePlans passes the stored ones to the balance calculation, so tax work does not enter
// its time. Both demand 120 entries per card.
constexpr int kCards = 1000;

struct TBalanceCard {
    TFixedAsset Asset;
    TFixedAssetBalancePlan Plan;
    TFixedAssetBalanceEvents Events;
    TDepreciationPlan TaxPlan;
};

TFixedAssetBalanceEvent Event(int assetId, TBalanceEventKind kind, const QDate& day, Money amount)
{
    TFixedAssetBalanceEvent e;
    e.AssetId = assetId;
    e.Kind = kind;
    e.Date = day;
    e.Amount = amount;
    return e;
}

// Linear 10% cards (120 months) and a balance life of 120 months, written
// down twice and reversed once inside the plan.
const std::vector<TBalanceCard>& Cards()
{
    static const std::vector<TBalanceCard> cards = [] {
        std::vector<TBalanceCard> list;
        list.reserve(kCards);
        for (int i = 0; i < kCards; ++i) {
            TBalanceCard c;
            // Start months cycle through 2020, from 2020-01-10 for index 0 to 2020-12-10 for index
            // 11.
            const QDate used(2020, 1 + i % 12, 10);
            c.Asset = TFixedAsset::New(1, fakTangible, used);
            c.Asset.Id = i + 1;
            c.Asset.InventoryNumber = QStringLiteral("ST/%1").arg(i);
            c.Asset.KstSymbol = QStringLiteral("491");
            // Raw values go from 12000000 to 23988000 in steps of 12000, so each divides evenly by
            // the 120 months.
            c.Asset.InitialValue = Money::FromRaw(qint64(12000000) + qint64(i) * 12000);
            c.Asset.Rate = Money::FromInt(10);
            c.Plan = NewBalancePlan(c.Asset.Id);
            c.Plan.Method = bmLinear;
            c.Plan.UsefulLifeMonths = 120;
            // Integer division without remainder, since every raw value is a multiple of 12000;
            // index 0 gives 1200000.
            const Money tenth = Money::FromRaw(c.Asset.InitialValue.Raw() / 10);
            // For index 0 the events fall on 2021-03-10, 2022-07-10 and 2024-03-10. The reversal
            // restores exactly the first write-down.
            c.Events = {Event(c.Asset.Id, bekImpairment, used.addMonths(14), tenth),
                        Event(c.Asset.Id, bekReversal, used.addMonths(30), tenth),
                        Event(c.Asset.Id, bekImpairment, used.addMonths(50), tenth)};
            // Must follow the asset's fields, from which the plan is calculated.
            c.TaxPlan = CalculateDepreciationPlan(c.Asset, {}, {}, {});
            list.push_back(c);
        }
        return list;
    }();
    return cards;
}

void BM_TaxPlans(benchmark::State& state)
{
    // Fetched before the loop so that preparing the cards is not timed.
    const std::vector<TBalanceCard>& cards = Cards();
    for (auto _ : state) {
        qint64 entries = 0;
        for (const TBalanceCard& c : cards)
            entries += CalculateDepreciationPlan(c.Asset, {}, {}, {}).Count();
        if (entries != qint64(kCards) * 120)
            state.SkipWithError("wrong number of entries");
        benchmark::DoNotOptimize(entries);
    }
}

void BM_BalancePlans(benchmark::State& state)
{
    const std::vector<TBalanceCard>& cards = Cards();
    for (auto _ : state) {
        qint64 entries = 0;
        for (const TBalanceCard& c : cards)
            entries += CalculateBalancePlan(c.Asset, {}, c.Plan, c.Events, {}, c.TaxPlan).Entries.size();
        // Impairments and reversals leave the number of entries at 120 per card, 120000 in total.
        if (entries != qint64(kCards) * 120)
            state.SkipWithError("wrong number of entries");
        benchmark::DoNotOptimize(entries);
    }
}

BENCHMARK(BM_TaxPlans)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BalancePlans)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
