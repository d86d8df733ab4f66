// "Zestawienie roku" over a company with 10,000 sales invoices of the year,
// each paid a month later: the window's whole load of a year (the reader,
// then the grid with its groups and columns) beside the reader's summary alone.
#include "BenchSupport.h"
#include "base/Clock.h"
#include "ledger/yearsummary/YearSummaryReader.h"
#include "sales/invoices/InvoiceRepository.h"
#include "windows/ledger/YearSummaryForm.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

constexpr int kDocuments = 10000;
constexpr int kYear = 2025;
// Shared by both benchmarks, so that they ask the reader for the same work.
const TYearSummarySections kSections{yssTurnover, yssSettlements};

void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("zestawienie-okno.db"), BenchCompany(QStringLiteral("5261040828")));
    TInvoiceRepository invoices(&db.Connection, db.CompanyId);
    invoices.CreateSchema();
    sqlite3* h = db.Connection.SQLiteHandle();
    BenchExec(h, "BEGIN");
    // Every issue date falls within 2025, since i % 365 runs from 0 to 364: i = 365 gives 1
    // January and i = 364 gives 31 December. Invoice 1 has 201 net, 46 VAT and 247 gross.
    BenchExec(h, QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ")
                     + QByteArray::number(kDocuments)
                     + ") INSERT INTO faktura (id, id_firma, rodzaj_faktury, stan, numer, data_wystawienia, "
                       "suma_netto, suma_vat, suma_brutto, kwota_naleznosci, waluta, stan_zaplaty) SELECT i, "
                     + QByteArray::number(db.CompanyId)
                     + ", 'VAT', 2, 'FV/' || i, strftime('%Y-%m-%d 00:00:00.000', '2025-01-01', '+' || (i % 365) || "
                       "' days'), 200 + i % 800, 46, 246 + i % 800, 246 + i % 800, 'PLN', 1 FROM n");
    // Each invoice is paid in full by one row. Those issued from 2 December on are paid in 2026
    // and so are still open at the year's end; the last payment falls on 30 January, before the 1
    // February 2026 both benchmarks pass to the reader.
    BenchExec(h, "INSERT INTO faktura_wplata (id_faktura, data_zaplaty, kwota) SELECT id, "
                 "strftime('%Y-%m-%d 00:00:00.000', data_wystawienia, '+30 days'), suma_brutto FROM faktura");
    BenchExec(h, "COMMIT");
}

TBenchCompanyDb& Db() { return BenchFixture<TBenchCompanyDb>(Build); }

// The floor for BM_WindowLoadYear: the same company, year, sections and date without a window.
void BM_ReaderSummary(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    for (auto _ : state) {
        const TYearSummary summary = TYearSummaryReader(&db.Connection, db.Company).Summary(kYear, kSections,
                                                                                           QDate(2026, 2, 1));
        benchmark::DoNotOptimize(summary.Total(ysrIncome));
    }
}

void BM_WindowLoadYear(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    TDbConnection* connection = &db.Connection;
    const TCompany company = db.Company;
    // The loader makes the same reader call as BM_ReaderSummary, so the difference between the two
    // times is the window's own work. The form is built before the loop and reused, which leaves
    // its construction out of the figure.
    TfrmYearSummary form(nullptr, company, [connection, company](int year) {
        return TYearSummaryReader(connection, company).Summary(year, kSections, QDate(2026, 2, 1));
    });
    for (auto _ : state) {
        form.LoadYear(kYear);
        benchmark::DoNotOptimize(form.Summary().LastMonth);
    }
}

BENCHMARK(BM_ReaderSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowLoadYear)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    // The form is a widget, and Qt needs a QApplication to exist before one is constructed.
    options.Widgets = true;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
