// The KPiR window over a book year of 20,000 entries: the whole year loaded
// into the window (kind, entries, months, opening, state and summary lines,
// the grid) beside reading the same year's entries from the repository alone.
#include "BenchSupport.h"
#include "core/users/User.h"
#include "ledger/repository/LedgerRepository.h"
#include "windows/ledger/LedgerForm.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

constexpr int kEntries = 20000;
constexpr int kYear = 2025;

void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("kpir-okno.db"));
    BenchLedgerOwner(db, kYear);
    TLedgerRepository repo(&db.Connection);
    db.Connection.StartTransaction();
    for (int i = 0; i < kEntries; ++i) {
        // Offsets 0 to 364 cover each day of 2025, so all entries fall within months 1 to 12 of
        // kYear.
        TLedgerEntry e = NewLedgerEntry(db.CompanyId, lkBook, QDate(kYear, 1, 1).addDays(i % 365));
        // Numbers are assigned here in insertion order, without a renumbering pass: entry 366 is
        // dated 1 January again.
        e.OrdinalNo = i + 1;
        e.DocumentNo = QStringLiteral("FV %1/%2").arg(i + 1).arg(kYear);
        e.ContractorTaxId = QStringLiteral("5260250995");
        e.Description = QStringLiteral("Sprzedaż towarów");
        // Costs and revenue never meet in one entry: 6,667 entries carry a cost and 13,333 a
        // revenue.
        if (i % 3 == 0)
            e.OtherCosts = Money::FromInt(50 + i % 500);
        else
            e.SalesRevenue = Money::FromInt(100 + i % 1000);
        repo.InsertEntry(e, QStringLiteral("admin"));
    }
    db.Connection.Commit();
}

TBenchCompanyDb& Database() { return BenchFixture<TBenchCompanyDb>(Build); }

void BM_GetEntriesBookYear(benchmark::State& state)
{
    TBenchCompanyDb& db = Database();
    TLedgerRepository repo(&db.Connection);
    qint64 rows = 0;
    for (auto _ : state) {
        // Months 1 to 12 ask for the whole year, the same entries that the window loads.
        const TLedgerEntryArray entries = repo.GetEntries(db.CompanyId, lkBook, kYear, 1, 12);
        rows = entries.size();
        benchmark::DoNotOptimize(entries.constData());
    }
    state.counters["rows"] = double(rows);
}

void BM_LedgerWindowLoadYear(benchmark::State& state)
{
    TBenchCompanyDb& db = Database();
    // Declared before the form, which holds a pointer to it, so the form is destroyed first.
    TLedgerRepository repo(&db.Connection);
    TUser user;
    user.Id = 1;
    user.Login = QStringLiteral("admin");
    // Created once, outside the loop, so the cost of constructing the window is not measured. The
    // date passed in is fixed and lies in the year of the entries.
    TfrmLedger form(nullptr, &repo, db.Company, user, true, true, QDate(kYear, 3, 15));
    // LoadEntries takes no year or month, so the period has to be set before the loop starts.
    form.SetPeriod(kYear, 12, true);
    qint64 rows = 0;
    for (auto _ : state) {
        form.LoadEntries(0);
        // Read from the form itself, so the counter shows how many entries the window really holds
        // after loading.
        rows = form.Entries().size();
    }
    state.counters["rows"] = double(rows);
}

BENCHMARK(BM_GetEntriesBookYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerWindowLoadYear)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    // The benchmark creates a window, and Qt widgets need a QApplication before the first of them
    // is constructed.
    options.Widgets = true;
    return RunBenchMain(argc, argv, options);
}
