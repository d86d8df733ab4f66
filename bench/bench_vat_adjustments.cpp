// The corrections of deducted input VAT of 1,000 cards under the deduction
// proportion: computed alone, listed from cards in memory (grouping the
// changes, the vehicle check, the register's numbers and the rows), and
// listed from the database (the cards, changes and vehicles read as well).
#include "assets/FixedAssetRepository.h"
#include "assets/vat/FixedAssetVatBooking.h"
#include "BenchSupport.h"
#include "core/db/DbParams.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Times the yearly corrections of deducted input VAT on 1,000 generated cards at three depths: the
// calculation alone, the full list made from cards in memory, and the same list made from the
// database. CardOf is the one source of the cards; Cards keeps them in memory and Build writes
// them to the tables. Both listing benchmarks ask for 2026 and expect one row for each card, so
// their times can be compared.
constexpr int kCards = 1000;

// Gives 75 for even years and 80 for odd ones, for example 75 for 2022 and 80 for 2023. Both
// differ from the 60 set on the cards, which leaves a difference to correct.
int FinalProportion(int year) { return year % 2 == 0 ? 75 : 80; }

// Used in 2022-2025 for 100 000,00 and more, 23% input VAT deducted at 60%.
TFixedAsset CardOf(int i)
{
    // Year and month both come from i, and day 10 exists in every month. Card 0 gets 2022-01-10
    // and card 5 gets 2023-06-10; after twelve cards the dates repeat.
    TFixedAsset a = TFixedAsset::New(1, fakTangible, QDate(2022 + i % 4, 1 + i % 12, 10));
    a.Id = i + 1;
    a.InventoryNumber = QStringLiteral("ST/%1").arg(i + 1);
    a.Name = QStringLiteral("Maszyna %1").arg(i + 1);
    a.KstSymbol = QStringLiteral("491");
    a.InitialValue = Money::FromInt(100000 + i);
    a.Rate = Money::FromInt(10);
    a.InputVat = Money::FromInt(23000);
    a.VatDeductionPercent = Money::FromInt(60);
    a.VatProportion = true;
    return a;
}

const TFixedAssets& Cards()
{
    // The list is built on the first call and shared by later ones.
    static const TFixedAssets cards = [] {
        TFixedAssets list;
        for (int i = 0; i < kCards; ++i)
            list.append(CardOf(i));
        return list;
    }();
    return cards;
}

void BM_ComputeAlone(benchmark::State& state)
{
    for (auto _ : state) {
        qint64 count = 0;
        for (const TFixedAsset& card : Cards())
            count += ComputeVatAdjustments(card, {}, false, FinalProportion).size();
        benchmark::DoNotOptimize(count);
    }
}

void BM_ListFromMemory(benchmark::State& state)
{
    for (auto _ : state) {
        const TVatAdjustmentRows rows = VatAdjustmentRowsOf(Cards(), {}, {}, {}, 2026, FinalProportion);
        if (rows.size() != kCards)
            state.SkipWithError("wrong number of rows");
        benchmark::DoNotOptimize(rows.data());
    }
}

void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("korekty.db"));
    TFixedAssetRepository repo(&db.Connection);
    repo.CreateSchema();
    // One transaction spares a commit for each of the 1,000 inserts.
    RunInTransaction(db.Connection, [&] {
        // The symbol, rate, input VAT, percentage and proportion flag are literals that repeat the
        // values in CardOf, so a change there has to be made here too. The one :dzien parameter
        // fills all three date columns.
        TDbQuery insert(db.Connection,
                        QStringLiteral("INSERT INTO srodek_trwaly (id_firma, numer_inwentarzowy, nazwa, symbol_kst, "
                                       "data_nabycia, data_przyjecia, data_wprowadzenia, wartosc_poczatkowa, stawka, "
                                       "vat_naliczony, vat_odliczenie, vat_proporcja) VALUES (:id_firma, :numer, "
                                       ":nazwa, '491', :dzien, :dzien, :dzien, :wartosc, 10, 23000, 60, 1)"));
        for (int i = 0; i < kCards; ++i) {
            const TFixedAsset card = CardOf(i);
            SetParamId(insert, u"id_firma", db.CompanyId);
            SetParamText(insert, u"numer", card.InventoryNumber);
            SetParamText(insert, u"nazwa", card.Name);
            SetParamDate(insert, u"dzien", card.UseDate);
            SetParamCurrency(insert, u"wartosc", card.InitialValue);
            insert.ExecSQL();
        }
    });
}

TBenchCompanyDb& Db() { return BenchFixture<TBenchCompanyDb>(Build); }

void BM_ListFromDatabase(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    TFixedAssetRepository repo(&db.Connection);
    for (auto _ : state) {
        // The reading of the database is inside the loop, so each run pays for it.
        const TVatAdjustmentRows rows = ListVatAdjustments(repo, nullptr, db.CompanyId, 2026, FinalProportion);
        if (rows.size() != kCards)
            state.SkipWithError("wrong number of rows");
        benchmark::DoNotOptimize(rows.data());
    }
}

BENCHMARK(BM_ComputeAlone)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ListFromMemory)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ListFromDatabase)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
