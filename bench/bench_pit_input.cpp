// The input of the December PIT advance of one owner of a two-owner company
// whose KPiR holds 20,000 entries, beside GetEntries of the same months alone,
// the owner's annual settlement of the same year, the twelve monthly incomes of
// the health contribution (one reading of the year, and twelve inputs built one
// by one for comparison) and the recalculation of his twelve monthly advances
// beside one plain read of the year's ksiega_zapis rows.
#include "BenchSupport.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbQuery.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "tax/pit/PitAnnual.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

constexpr int kEntries = 20000;

struct TPitDb : TBenchCompanyDb {
    std::unique_ptr<TPitAdvanceRepository> Advances;
    int OwnerId = 0;
};

int AddOwner(TPitDb& db, const QString& lastName)
{
    TOwner owner = TOwner::Make(db.CompanyId, Money::FromInt(50));
    owner.FirstName = QStringLiteral("Jan");
    owner.LastName = lastName;
    db.Advances->Ledger().Owners().Save(owner);
    TPitSettings pit = NewPitSettings(db.CompanyId, owner.Id, 2026);
    pit.TaxForm = tfLinear;
    pit.FirstRevenueDate = QDate(2026, 1, 2);
    db.Advances->Ledger().TaxSettings().SavePit(pit, NewTaxContext(QDateTime(QDate(2026, 1, 10), QTime(9, 0))));
    return owner.Id;
}

void Build(TPitDb& db)
{
    db.Open(QStringLiteral("pit.db"), BenchCompany(QStringLiteral("5261040828")));
    db.Advances = TPitAdvanceRepository::Create(&db.Connection);
    db.Advances->CreateSchema();
    db.OwnerId = AddOwner(db, QStringLiteral("Kowalski"));
    const int partner = AddOwner(db, QStringLiteral("Nowak"));
    TLedgerRepository& ledger = db.Advances->Ledger();
    ledger.InTransaction([&] {
        for (int i = 0; i < kEntries; ++i) {
            TLedgerEntry e = NewLedgerEntry(db.CompanyId, lkBook, QDate(2026, 1, 1).addDays(i % 365));
            e.DocumentNo = QStringLiteral("D/%1").arg(i + 1);
            e.Description = QStringLiteral("Zapis %1").arg(i % 50);
            if (i % 2 == 0)
                e.SalesRevenue = Money::FromRaw(qint64(i % 9973) * 10000 + 2500);
            else
                e.OtherCosts = Money::FromRaw(qint64(i % 997) * 10000 + 1200);
            if (i % 7 == 0)
                e.OwnerId = i % 14 == 0 ? db.OwnerId : partner;
            ledger.InsertEntry(e, QStringLiteral("bench"));
        }
    });
}

TPitDb& Db() { return BenchFixture<TPitDb>(Build); }

void BM_BuildInput(benchmark::State& state)
{
    TPitDb& db = Db();
    Money revenue;
    for (auto _ : state) {
        revenue = db.Advances->BuildInput(db.OwnerId, 2026, 12, Money()).Revenue;
        benchmark::DoNotOptimize(revenue);
    }
    if (revenue.IsZero())
        state.SkipWithError("no revenue");
}
BENCHMARK(BM_BuildInput)->Unit(benchmark::kMillisecond);

void BM_AnnualSettlement(benchmark::State& state)
{
    TPitDb& db = Db();
    Money tax;
    for (auto _ : state) {
        tax = db.Advances->AnnualSettlement(db.OwnerId, 2026).Balance();
        benchmark::DoNotOptimize(tax);
    }
}
BENCHMARK(BM_AnnualSettlement)->Unit(benchmark::kMillisecond);

void BM_HealthYearIncomes(benchmark::State& state)
{
    TPitDb& db = Db();
    QList<Money> cumulative;
    int first = 0;
    for (auto _ : state) {
        const QList<Money> months = db.Advances->HealthYearIncomes(db.OwnerId, 2026, cumulative, first);
        benchmark::DoNotOptimize(months);
    }
    if (cumulative.size() != 12)
        state.SkipWithError("no year");
}
BENCHMARK(BM_HealthYearIncomes)->Unit(benchmark::kMillisecond);

void BM_TwelveInputs(benchmark::State& state)
{
    TPitDb& db = Db();
    for (auto _ : state)
        for (int month = 1; month <= 12; ++month) {
            Money revenue = db.Advances->BuildInput(db.OwnerId, 2026, month, Money()).Revenue;
            benchmark::DoNotOptimize(revenue);
        }
}
BENCHMARK(BM_TwelveInputs)->Unit(benchmark::kMillisecond);

void BM_GetEntries(benchmark::State& state)
{
    TPitDb& db = Db();
    qsizetype count = 0;
    for (auto _ : state) {
        count = db.Advances->Ledger().GetEntries(db.CompanyId, lkBook, 2026, 1, 12).size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["entries"] = double(count);
}
BENCHMARK(BM_GetEntries)->Unit(benchmark::kMillisecond);

// Runs last: it writes the advances that the settlement above would read.
void BM_CalculateTwelveMonths(benchmark::State& state)
{
    TPitDb& db = Db();
    // Stamped after the year's end, as a recalculation for the annual return is.
    db.Advances->SetToday(QDateTime(QDate(2027, 2, 1), QTime(9, 0)));
    qsizetype count = 0;
    for (auto _ : state) {
        count = db.Advances->Calculate(db.OwnerId, 2026, 12).size();
        benchmark::DoNotOptimize(count);
    }
    if (count != 12)
        state.SkipWithError("not twelve advances");
}
BENCHMARK(BM_CalculateTwelveMonths)->Unit(benchmark::kMillisecond);

// Every column of every row of the year, read once and nothing else done.
void BM_ReadYearEntriesRaw(benchmark::State& state)
{
    TPitDb& db = Db();
    qint64 rows = 0;
    for (auto _ : state) {
        TDbQuery q(db.Connection, QStringLiteral("SELECT * FROM ksiega_zapis WHERE id_firma = :firma AND rok = :rok"));
        q.ParamByName(u"firma").SetAsInteger(db.CompanyId);
        q.ParamByName(u"rok").SetAsInteger(2026);
        q.Open();
        rows = 0;
        const int fields = q.FieldCount();
        for (; !q.Eof(); q.Next(), ++rows)
            for (int i = 0; i < fields; ++i)
                benchmark::DoNotOptimize(q.Field(i).Value());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ReadYearEntriesRaw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunBenchMain(argc, argv); }
