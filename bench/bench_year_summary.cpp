// The year summary of a company with 50,000 sales invoices and 100,000
// payments (turnover and settlements at every month's end), beside reading
// the same invoice and payment rows raw; and the month ends of those
// documents by one sweep beside the computation afresh for each month.
#include "BenchSupport.h"
#include "ledger/yearsummary/YearSummaryReader.h"
#include "sales/invoices/InvoiceRepository.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

// Every invoice gets two payment rows, which is why BM_RawRead expects 3 * 50,000 = 150,000 rows.
constexpr int kInvoices = 50000;

struct TSummaryDb : TBenchCompanyDb {
    // Read once in Build, so that the two month-end benchmarks time the computation without any
    // database access.
    TYearSummaryInput Input;
};

// 50,000 issued invoices over two years, each paid in two parts, one of them
// in a later month; written by INSERT ... SELECT statements.
void Build(TSummaryDb& db)
{
    db.Open(QStringLiteral("zestawienie.db"), BenchCompany(QStringLiteral("5261040828")));
    TInvoiceRepository invoices(&db.Connection, db.CompanyId);
    invoices.CreateSchema();
    sqlite3* h = db.Connection.SQLiteHandle();
    const QByteArray company = QByteArray::number(db.CompanyId);
    // One transaction around all the inserts, so SQLite commits to disk once.
    BenchExec(h, "BEGIN");
    // Dates run from 2025-01-01 to 2026-12-31: i = 1 gives 2 January 2025, i = 365 gives 1 January
    // 2026 and i = 730 starts over. The amounts agree with each other: i = 1 has 101 net, 23 VAT
    // and 124 gross.
    BenchExec(h, QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") +
                     QByteArray::number(kInvoices) +
                     ") INSERT INTO faktura (id, id_firma, rodzaj_faktury, stan, numer, data_wystawienia, suma_netto, "
                     "suma_vat, suma_brutto, kwota_naleznosci, waluta, stan_zaplaty) SELECT i, " +
                     company +
                     ", 'VAT', 2, 'FV/' || i, strftime('%Y-%m-%d 00:00:00.000', '2025-01-01', '+' || (i % 730) || ' "
                     "days'), 100 + i % 1000, 23, 123 + i % 1000, 123 + i % 1000, 'PLN', 1 FROM n");
    // The first part is an integer half and the second is the rest, so the two add up to the gross
    // amount even when it is odd: id 2 owes 125 and pays 62 and 63. Both rows take the date id %
    // 90 days after issue, so id 90 is paid on the day of issue.
    for (const char* part : {"(123 + id % 1000) / 2", "(123 + id % 1000) - (123 + id % 1000) / 2"})
        BenchExec(h, QByteArray("INSERT INTO faktura_wplata (id_faktura, data_zaplaty, kwota) SELECT id, "
                                "strftime('%Y-%m-%d 00:00:00.000', data_wystawienia, '+' || (id % 90) || ' days'), ") +
                         part + " FROM faktura");
    BenchExec(h, "COMMIT");
    // Read after the commit, with the same year, sections and date as BM_Summary.
    db.Input = TYearSummaryReader(&db.Connection, db.Company).Read(2026, {yssTurnover, yssSettlements},
                                                                  QDate(2027, 1, 10));
}

TSummaryDb& Db() { return BenchFixture<TSummaryDb>(Build); }

// The invoices and their payments straight through SQLite, every column read once.
void BM_RawRead(benchmark::State& state)
{
    TSummaryDb& db = Db();
    sqlite3* h = db.Connection.SQLiteHandle();
    for (auto _ : state) {
        qint64 rows = 0, sum = 0;
        const QByteArray invoices = "SELECT * FROM faktura WHERE id_firma = " + QByteArray::number(db.CompanyId);
        for (const QByteArray& sql : {invoices, QByteArray("SELECT * FROM faktura_wplata")}) {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(h, sql.constData(), -1, &s, nullptr);
            // BenchReadAllColumns sets its counter anew for each statement, so the count goes
            // through n before it is added to rows.
            qint64 n = 0;
            sum += BenchReadAllColumns(s, n);
            rows += n;
            sqlite3_finalize(s);
        }
        // Catches a statement that did not prepare or ended early, whose time would look too good.
        if (rows != 3 * kInvoices)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(sum);
    }
}

// Each iteration reads the database again and computes the summary, unlike the month-end pair
// below, which works on the stored input.
void BM_Summary(benchmark::State& state)
{
    TSummaryDb& db = Db();
    for (auto _ : state) {
        const TYearSummary s = TYearSummaryReader(&db.Connection, db.Company)
                                   .Summary(2026, {yssTurnover, yssSettlements}, QDate(2027, 1, 10));
        // A warning marks the run as failed, so no time is reported for a summary that raised one.
        if (!s.Warnings.isEmpty())
            state.SkipWithError(qPrintable(s.Warnings.first()));
        benchmark::DoNotOptimize(s.Total(ysrIncome));
    }
}

void BM_MonthEndsBySweep(benchmark::State& state)
{
    const TYearSummaryInput& input = Db().Input;
    for (auto _ : state)
        benchmark::DoNotOptimize(YearSummaryMonthEndBalances(input.Sales, input.SalesPayments, 2026, 12));
}

// One iteration covers all twelve months, to match the single call of the sweep. The month's last
// day is found by stepping a month on and a day back: for m = 2, 1 March less one day is 28
// February 2026.
void BM_MonthEndsAfresh(benchmark::State& state)
{
    const TYearSummaryInput& input = Db().Input;
    for (auto _ : state)
        for (int m = 1; m <= 12; ++m)
            benchmark::DoNotOptimize(
                YearSummaryOpenAt(input.Sales, input.SalesPayments, QDate(2026, m, 1).addMonths(1).addDays(-1)));
}

// The fixed count keeps Google Benchmark from choosing its own number of iterations.
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MonthEndsBySweep)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MonthEndsAfresh)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
