// What the fixed asset card makes a user wait for at every keystroke: its
// information line of a building (480 months of tax plan, 20 improvements, a
// balance plan with 10 impairments and reversals, ten years of VAT
// corrections) with both plan grids refilled, beside computing the same tax
// and balance plans and VAT corrections alone.
#include "BenchSupport.h"
#include "assets/Depreciation.h"
#include "assets/FixedAssetRepository.h"
#include "assets/balance/FixedAssetBalanceRepository.h"
#include "assets/vat/VatAdjustment91.h"
#include "windows/assets/FixedAssetForm.h"

#include <QTabWidget>
#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

struct TCardDb : TBenchCompanyDb {
    std::unique_ptr<TFixedAssetRepository> Assets;
    std::unique_ptr<TFixedAssetBalanceRepository> Balance;
    TFixedAsset Card;
    std::unique_ptr<TfrmFixedAsset> Form;
};

void Build(TCardDb& db)
{
    db.Open(QStringLiteral("karta_srodka.db"), BenchCompany(QStringLiteral("5261040828")));
    db.Assets = std::make_unique<TFixedAssetRepository>(&db.Connection, std::make_shared<TNoFixedAssetCompanyData>());
    db.Assets->CreateSchema();
    db.Balance = std::make_unique<TFixedAssetBalanceRepository>(db.Assets.get());
    db.Balance->Enable(db.CompanyId, QDate(2020, 1, 1), QDate(2069, 12, 31), QStringLiteral("bench"));

    // A non-residential building: 2,5% a year, 40 years of tax plan.
    TFixedAsset card = TFixedAsset::New(db.CompanyId, fakTangible, QDate(2020, 1, 15));
    card.InventoryNumber = QStringLiteral("ST/1");
    card.Name = QStringLiteral("Hala magazynowa");
    card.KstSymbol = QStringLiteral("102");
    card.InitialValue = Money::FromInt(1200000);
    card.Rate = Money::FromInt(25) / 10;
    card.InputVat = Money::FromInt(276000);
    card.VatDeductionPercent = Money::FromInt(100);
    db.Assets->Save(card);
    for (int i = 0; i < 20; ++i) {
        TFixedAssetChange change;
        change.AssetId = card.Id;
        change.Date = QDate(2021 + i, 5, 10);
        change.Amount = Money::FromInt(10000);
        change.Description = QStringLiteral("modernizacja %1").arg(i + 1);
        db.Assets->SaveChange(change);
    }
    TFixedAssetBalancePlan plan = NewBalancePlan(card.Id);
    plan.Method = bmLinear;
    plan.UsefulLifeMonths = 480;
    db.Balance->SavePlan(plan, QStringLiteral("bench"));
    for (int i = 0; i < 10; ++i) {
        TFixedAssetBalanceEvent event;
        event.AssetId = card.Id;
        event.Date = QDate(2022 + i, 12, 31);
        event.Kind = i % 2 == 0 ? bekImpairment : bekReversal;
        event.Amount = Money::FromInt(i % 2 == 0 ? 20000 : 10000);
        event.Description = QStringLiteral("test na utratę wartości");
        db.Balance->AddEvent(event, QStringLiteral("bench"));
    }
    db.Assets->FindById(card.Id, db.Card);
    TUser user;
    user.Login = QStringLiteral("bench");
    db.Form = std::make_unique<TfrmFixedAsset>(nullptr, db.Assets.get(), db.Card, db.Company, user, true);
    ReleaseAtBenchEnd([&db] { db.Form.reset(); });
}

TCardDb& Db() { return BenchFixture<TCardDb>(Build); }

// The tab shown: 0 the register data (both plan grids wait for their tabs),
// 1 the tax plan grid, 3 the balance plan grid.
void BM_CardUpdateInfo(benchmark::State& state)
{
    TCardDb& db = Db();
    db.Form->TabsWidget()->setCurrentIndex(int(state.range(0)));
    for (auto _ : state) {
        db.Form->UpdateInfo();
        benchmark::DoNotOptimize(db.Form->InfoIsWarning());
    }
    state.counters["plan_months"] = double(db.Form->CurrentPlan().Count());
}
BENCHMARK(BM_CardUpdateInfo)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// The same card's tax plan, balance plan and VAT corrections, computed alone.
void BM_CardPlansAlone(benchmark::State& state)
{
    TCardDb& db = Db();
    const TFixedAsset card = db.Card.Normalized();
    const TFixedAssetChanges changes = db.Assets->GetChanges(card.Id);
    const TFixedAssetBalancePlan plan = db.Balance->GetPlan(card.Id);
    const TFixedAssetBalanceEvents events = db.Balance->GetEvents(card.Id);
    const TFixedAssetUnitsList units = db.Balance->GetUnits(card.Id);
    for (auto _ : state) {
        const TDepreciationPlan tax = CalculateDepreciationPlan(card, changes, QDate(), {});
        const TBalancePlanResult balance = CalculateBalancePlan(card, changes, plan, events, units, tax);
        const TVatAdjustments vat = ComputeVatAdjustments(card, changes, false, TFinalProportionFunc());
        benchmark::DoNotOptimize(balance.Entries.size() + vat.size());
    }
}
BENCHMARK(BM_CardPlansAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.Widgets = true;
    return RunBenchMain(argc, argv, options);
}
