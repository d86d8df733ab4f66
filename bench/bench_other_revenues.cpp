// The list of other revenues of a year of 10,000 documents: loading the
// window's list (documents, grid rows, selection, summary) beside the
// repository's read of the same year alone.
#include "BenchSupport.h"
#include "ledger/otherrevenue/OtherRevenueRepository.h"
#include "windows/ledger/OtherRevenuesForm.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

constexpr int kDocuments = 10000;
constexpr int kYear = 2026;

void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("revenues.db"));
    TOtherRevenueRepository repo(&db.Connection);
    repo.CreateSchema();
    // All 10,000 saves share one transaction, which spares a commit for each document.
    db.Connection.StartTransaction();
    for (int i = 0; i < kDocuments; ++i) {
        // 2026 has 365 days, so the offsets end on 31 December and the query for the year finds
        // every document.
        TOtherRevenue r = NewOtherRevenue(db.CompanyId, QDate(kYear, 1, 1).addDays(i % 365));
        r.DocumentNo = QStringLiteral("PP/%1/%2").arg(i + 1).arg(kYear);
        // The cast of 0 to 5 spreads the documents evenly over six kinds.
        r.Kind = TOtherRevenueKind(i % 6);
        r.Description = QStringLiteral("Odszkodowanie za szkodę nr %1").arg(i);
        r.Payer = QStringLiteral("Towarzystwo Ubezpieczeń %1").arg(i % 40);
        r.Amount = Money::FromInt(100 + i % 5000);
        repo.Save(r);
    }
    db.Connection.Commit();
}

TBenchCompanyDb& Database() { return BenchFixture<TBenchCompanyDb>(Build); }

void BM_GetRevenuesYear(benchmark::State& state)
{
    TBenchCompanyDb& db = Database();
    TOtherRevenueRepository repo(&db.Connection);
    for (auto _ : state) {
        const TOtherRevenueArray list = repo.GetRevenues(db.CompanyId, QDate(kYear, 1, 1), QDate(kYear, 12, 31));
        benchmark::DoNotOptimize(list.constData());
    }
    // This counter is the size of the fixture, not the length of the list that was read; the other
    // benchmark reports what its form holds.
    state.counters["rows"] = double(kDocuments);
}

void BM_OtherRevenuesListYear(benchmark::State& state)
{
    TBenchCompanyDb& db = Database();
    // The form keeps working through this pointer, so the repository is declared first and
    // outlives it.
    TOtherRevenueRepository repo(&db.Connection);
    TfrmOtherRevenues form;
    // The day is set before Initialize and lies in the year of the documents, so the form works
    // with 2026 whatever the computer's date is.
    form.SetToday(QDate(kYear, 6, 1));
    form.Initialize(&repo, db.Company, true);
    // Only the reload is timed; creating and initializing the form happens once, above.
    for (auto _ : state)
        form.LoadRevenues(0);
    state.counters["rows"] = double(form.Revenues().size());
}

BENCHMARK(BM_GetRevenuesYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OtherRevenuesListYear)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    // The list is a Qt window and needs a QApplication, which the repository benchmark alone would
    // not.
    options.Widgets = true;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
