// The de minimis register window: LoadAids of 2,000 aids of one company (the
// read, the grid, the three-year sum and the to-do list), beside GetAids
// alone on the same rows.
#include "assets/DeMinimisRepository.h"
#include "BenchSupport.h"
#include "platform/db/DbTransaction.h"
#include "windows/assets/DeMinimisForm.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

constexpr int kAids = 2000;

void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("deminimis_okno.db"));
    TDeMinimisRepository repo(&db.Connection);
    repo.CreateSchema();
    RunInTransaction(db.Connection, [&] {
        for (int i = 1; i <= kAids; ++i) {
            // Spread over six years, other aid and aid on the same costs; some
            // estimated (certificates to ask for), some cancelled with a
            // certificate (offices to tell).
            TDeMinimisAid aid;
            aid.CompanyId = db.CompanyId;
            aid.Source = i % 4 == 0 ? dmsNonDeMinimis : dmsOther;
            aid.State = i % 5 == 0 ? dmtEstimated : (i % 7 == 0 ? dmtCancelled : dmtConfirmed);
            aid.GrantDate = QDate(2020, 6, 1).addDays(i);
            aid.Grantor = QStringLiteral("Powiatowy Urząd Pracy w Radomiu");
            aid.AssetName = QStringLiteral("Dotacja %1 na szkolenia").arg(i);
            aid.ValuePln = Money::FromRaw(qint64(i % 997) * 10000 + 1200);
            aid.EuroRate = 4.2345;
            aid.CertificateNo = aid.State == dmtEstimated ? QString() : QStringLiteral("PUP/%1").arg(i);
            repo.Save(aid, QStringLiteral("admin"));
        }
    });
}

TBenchCompanyDb& Db() { return BenchFixture<TBenchCompanyDb>(Build); }

void BM_GetAids(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    TDeMinimisRepository repo(&db.Connection);
    for (auto _ : state) {
        const TDeMinimisAids aids = repo.GetAids(db.CompanyId);
        if (aids.size() != kAids)
            state.SkipWithError("wrong number of aids");
        benchmark::DoNotOptimize(aids.constData());
    }
}

void BM_LoadAids(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    TDeMinimisRepository repo(&db.Connection);
    TfrmDeMinimis form(nullptr, &repo, nullptr, db.Company, QStringLiteral("admin"), true);
    for (auto _ : state) {
        form.LoadAids(0);
        if (form.Aids().size() != kAids || !form.SummaryText().contains(QStringLiteral("Do zrobienia:")))
            state.SkipWithError("the register or its to-do list is missing");
    }
}

BENCHMARK(BM_GetAids)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LoadAids)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.Widgets = true;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
