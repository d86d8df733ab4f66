// What the register window of fixed assets makes a user wait for: its list of
// 1,000 and of 5,000 cards read, planned and laid out, beside computing the
// same cards' tax plans alone, from rows already read and with their reading.
#include "BenchSupport.h"
#include "assets/Depreciation.h"
#include "assets/FixedAssetRepository.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "windows/assets/FixedAssetsForm.h"

#include <QHash>
#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Puts cards in as they stand, without the checks of a save.
class TBenchAssetStore : public TFixedAssetRepository {
public:
    using TFixedAssetRepository::TFixedAssetRepository;
    // The column names and the parameters come from the same string, so they stay in step. The
    // database assigns the id, and the const card passed in does not receive it.
    void Insert(const TFixedAsset& card)
    {
        const QString columns = CardColumnsWithoutId();
        InsertReturningId(QStringLiteral("srodek_trwaly"), columns, ParamList(columns),
                          [&](TDbQuery& q) { SetAssetParams(q, card); });
    }
};

// The form works on a raw pointer to the repository, so it is declared last and destroyed first.
struct TAssetsDb : TBenchCompanyDb {
    std::unique_ptr<TBenchAssetStore> Assets;
    std::unique_ptr<TfrmFixedAssets> Form;
};

void Build(TAssetsDb& db, int cards)
{
    // The card count is part of the file name, which keeps the databases of 1,000 and 5,000 cards
    // apart.
    db.Open(QStringLiteral("srodki_%1.db").arg(cards), BenchCompany(QStringLiteral("5261040828")));
    db.Assets = std::make_unique<TBenchAssetStore>(&db.Connection, std::make_shared<TNoFixedAssetCompanyData>());
    db.Assets->CreateSchema();
    RunInTransaction(db.Connection, [&] {
        for (int i = 0; i < cards; ++i) {
            // Use dates run from 2015 to 2024; card index 13 gets 2018-02-05.
            TFixedAsset card = TFixedAsset::New(db.CompanyId, fakTangible, QDate(2015 + i % 10, 1 + i % 12, 5));
            card.InventoryNumber = QStringLiteral("ST/%1").arg(i + 1, 5, 10, QLatin1Char('0'));
            card.Name = QStringLiteral("Maszyna %1").arg(i + 1);
            card.KstSymbol = QStringLiteral("803");
            card.InitialValue = Money::FromInt(5000 + 37 * i);
            // One card in three has the lower rate, whose plan takes twice as many years to write
            // off, so the list mixes long and short plans.
            card.Rate = Money::FromInt(i % 3 == 0 ? 10 : 20);
            card.Version = 1;
            db.Assets->Insert(card);
        }
    });
    TUser user;
    user.Login = QStringLiteral("bench");
    // The window gets a fixed day instead of today's date, so runs on different days work from the
    // same one.
    db.Form = std::make_unique<TfrmFixedAssets>(nullptr, db.Assets.get(), db.Company, user, true, QDate(2026, 3, 10));
    db.Form->SetFilter(ffAll);
    // The callback holds a reference to the fixture, which must still exist when it runs.
    ReleaseAtBenchEnd([&db] { db.Form.reset(); });
}

TAssetsDb& Db(int cards)
{
    return BenchFixture<TAssetsDb>(cards, [cards](TAssetsDb& db) { Build(db, cards); });
}

void BM_AssetsLoad(benchmark::State& state)
{
    TAssetsDb& db = Db(int(state.range(0)));
    for (auto _ : state) {
        // The same form is reused, so this times reloading a window that is already open, not
        // creating one.
        db.Form->LoadAssets(0);
        benchmark::DoNotOptimize(db.Form->Items().size());
    }
    state.counters["cards"] = double(db.Form->Items().size());
}
BENCHMARK(BM_AssetsLoad)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same cards' plans, from the cards and changes read once.
void BM_AssetsPlansAlone(benchmark::State& state)
{
    TAssetsDb& db = Db(int(state.range(0)));
    const TFixedAssets cards = db.Assets->GetAssets(db.CompanyId);
    // Grouping by card id in one pass replaces a query per card. A card without changes gets an
    // empty list from value(), which is the case for all cards here, since Build stores none.
    QHash<int, TFixedAssetChanges> changes;
    for (const TFixedAssetChange& change : db.Assets->GetCompanyChanges(db.CompanyId))
        changes[change.AssetId].append(change);
    for (auto _ : state) {
        int entries = 0;
        for (const TFixedAsset& card : cards)
            entries += CalculateDepreciationPlan(card, changes.value(card.Id), QDate(), {}).Count();
        // The sum of entries keeps the computed plans from being optimised away.
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_AssetsPlansAlone)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same rows read from the store, as the window reads them, and planned.
void BM_AssetsReadAndPlan(benchmark::State& state)
{
    TAssetsDb& db = Db(int(state.range(0)));
    for (auto _ : state) {
        // The transition date and suspensions are read and passed to the calculation here, whereas
        // BM_AssetsPlansAlone passes empty ones.
        const QDate transition = db.Assets->TransitionDate(db.CompanyId);
        const TBusinessSuspensions suspensions = db.Assets->GetSuspensions(db.CompanyId);
        // Rebuilt in every iteration, so grouping the changes counts as part of the reading.
        QHash<int, TFixedAssetChanges> changes;
        for (const TFixedAssetChange& change : db.Assets->GetCompanyChanges(db.CompanyId))
            changes[change.AssetId].append(change);
        int entries = 0;
        for (const TFixedAsset& card : db.Assets->GetAssets(db.CompanyId))
            entries += CalculateDepreciationPlan(card, changes.value(card.Id), transition, suspensions).Count();
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_AssetsReadAndPlan)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    // The fixture creates a real window, so the run needs widget support.
    options.Widgets = true;
    return RunBenchMain(argc, argv, options);
}
