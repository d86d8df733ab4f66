// Receivables and payables. The report of 100,000 sales and 20,000 purchase
// invoices (both list calls, the build, balances and summary) beside reading
// the same rows raw with the lists' own statements; and the window's
// LoadReport with both grids filled for 20,000 sales and 5,000 purchases
// beside the engine's report build alone.
#include "BenchSupport.h"
#include "finance/settlements/SettlementReport.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"
#include "windows/settlements/SettlementsForm.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

// Times generated invoices along three paths: raw sqlite3 reads, the two repositories feeding
// TSettlementReportBuilder, and the window's LoadReport. Fill writes the rows with plain SQL, and
// BenchFixture hands out the filled TReportDb, under key 0 for the report and key 1 for the
// window. The repositories must exist before the form, which is initialized with pointers to them.
// The date is fixed so that the result does not depend on the day of the run; the generated dates
// end on it, as 2025-01-01 plus at most 364 days is 2025-12-31.
const QDate kAsOf(2025, 12, 31);

// Sales and Purchases keep the requested counts for the completeness checks after the loops.
// Members are destroyed in reverse order, so the form goes before the repositories it points to,
// and those go before the base's connection. Keep Form last.
struct TReportDb : TBenchCompanyDb {
    int Sales = 0;
    int Purchases = 0;
    std::unique_ptr<TInvoiceRepository> Invoices;
    std::unique_ptr<TPurchaseRepository> PurchaseStore;
    std::unique_ptr<TfrmSettlements> Form;
};

// Rows go in by SQL instead of through the repositories, which here only create the schema. The
// file name carries the sales count, so the two sizes get separate files.
void Fill(TReportDb& db, int sales, int purchases)
{
    db.Sales = sales;
    db.Purchases = purchases;
    db.Open(QStringLiteral("settlements_%1.db").arg(sales), BenchCompany(QStringLiteral("5261040828")));
    db.Invoices = std::make_unique<TInvoiceRepository>(&db.Connection, db.CompanyId);
    db.Invoices->CreateSchema();
    db.PurchaseStore = std::make_unique<TPurchaseRepository>(&db.Connection, db.CompanyId);
    db.PurchaseStore->CreateSchema();
    sqlite3* h = db.Connection.SQLiteHandle();
    const QByteArray company = QByteArray::number(db.CompanyId);
    // The counter's head is left open: the inserts append their count and the closing bracket.
    // With 20000 appended, it yields i from 1 to 20000.
    const QByteArray n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ";
    BenchExec(h, "BEGIN");
    // For i = 365 the date offset is 0, so the invoice is dated 2025-01-01, with net 465, VAT 23
    // and gross 488. Every tenth invoice is in EUR.
    BenchExec(h, n + QByteArray::number(sales)
                     + ") INSERT INTO faktura (id, id_firma, rodzaj_faktury, stan, numer, data_wystawienia, "
                       "suma_netto, suma_vat, suma_brutto, kwota_naleznosci, waluta, stan_zaplaty) SELECT i, "
                     + company
                     + ", 'VAT', 2, 'FV/' || i, strftime('%Y-%m-%d 00:00:00.000', '2025-01-01', '+' || (i % 365) || "
                       "' days'), 100 + i % 1000, 23, 123 + i % 1000, 123 + i % 1000, CASE WHEN i % 10 = 0 THEN 'EUR' "
                       "ELSE 'PLN' END, 0 FROM n");
    // Selects from faktura, so it must follow the sales insert. The 3,000 buyers repeat: id 2999
    // gets number 3000, and id 3000 starts again at 1.
    BenchExec(h, "INSERT INTO faktura_podmiot (id_faktura, rodzaj, kolejnosc, nazwa, rodzaj_identyfikatora, "
                 "identyfikator_podatkowy) SELECT id, 2, 0, 'Kontrahent ' || (id % 3000 + 1) || ' sp. z o.o.', 1, "
                 "printf('52602%05d', id % 3000 + 1) FROM faktura");
    // Suppliers use the same formula as the buyers, so purchase 7 and sale 7 share the tax
    // identifier 5260200008 and a contractor can stand on both sides of the report.
    BenchExec(h, n + QByteArray::number(purchases)
                     + ") INSERT INTO faktura_zakupu (id, id_firma, stan, rodzaj_faktury, numer, dostawca_nazwa, "
                       "dostawca_kraj, dostawca_nip, data_wystawienia, data_wplywu, oznaczenie_ksef, "
                       "waluta, suma_netto, suma_vat, suma_brutto, suma_vat_pln, forma_platnosci, odliczenie_vat, "
                       "kolumna_kpir, utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja, "
                       "rodzaj_transakcji) SELECT i, "
                     + company
                     + ", 1, 'VAT', 'FZ/' || i, 'Kontrahent ' || (i % 3000 + 1), 'PL', printf('52602%05d', i % 3000 "
                       "+ 1), strftime('%Y-%m-%d 00:00:00.000', '2025-01-01', '+' || (i % 365) || ' days'), "
                       "strftime('%Y-%m-%d 00:00:00.000', '2025-01-01', '+' || (i % 365) || ' days'), 2, 'PLN', 100, "
                       "23, 123, 23, 6, 100, 13, 'bench', '2025-01-01 00:00:00.000', 'bench', "
                       "'2025-01-01 00:00:00.000', 0, 1 FROM n");
    BenchExec(h, "COMMIT");
    // Gathers the statistics SQLite's planner chooses indexes by, so it has to run once the rows
    // are in.
    BenchExec(h, "ANALYZE");
}

// The report's size: 100,000 and 20,000; the window's: 20,000 and 5,000.
TReportDb& ReportDb()
{
    return BenchFixture<TReportDb>(0, [](TReportDb& db) { Fill(db, 100000, 20000); });
}

// The form is made only here; in the report's database it stays null.
TReportDb& WindowDb()
{
    return BenchFixture<TReportDb>(1, [](TReportDb& db) {
        Fill(db, 20000, 5000);
        TCompany company;
        company.Id = db.CompanyId;
        company.ShortName = QStringLiteral("Firma");
        db.Form = std::make_unique<TfrmSettlements>();
        db.Form->Initialize(db.Invoices.get(), db.PurchaseStore.get(), company, kAsOf);
    });
}

// Returns the sum from BenchReadAllColumns and the row count through rows. If the statement does
// not prepare, the result is -1 and rows keeps the caller's value.
qint64 RawRead(TReportDb& db, const QString& sql, qint64& rows)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db.Connection.SQLiteHandle(), utf8.constData(), int(utf8.size()), &stmt, nullptr)
        != SQLITE_OK)
        return -1;
    sqlite3_bind_int(stmt, sqlite3_bind_parameter_index(stmt, ":id_firma"), db.CompanyId);
    const qint64 sum = BenchReadAllColumns(stmt, rows);
    sqlite3_finalize(stmt);
    return sum;
}

// Default filters are passed to both lists. The lists are read again on each call, so the time
// covers the database reads as well as the build.
TSettlementReport EngineReport(TReportDb& db)
{
    return TSettlementReportBuilder::Build(db.Invoices->List(TInvoiceListFilter{}),
                                           db.PurchaseStore->List(TPurchaseListFilter{}), kAsOf);
}

void BM_RawRows(benchmark::State& state)
{
    TReportDb& db = ReportDb();
    qint64 rows = 0;
    for (auto _ : state) {
        qint64 sales = 0, purchases = 0;
        benchmark::DoNotOptimize(RawRead(db, TInvoiceRepository::ListSql(TInvoiceListFilter{}), sales));
        benchmark::DoNotOptimize(RawRead(db, TPurchaseRepository::ListRowsSql(TPurchaseListFilter{}, false), purchases));
        // Overwritten on each pass, so the counter shows the rows of one pass, not the total of
        // five.
        rows = sales + purchases;
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RawRows)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Report(benchmark::State& state)
{
    TReportDb& db = ReportDb();
    qsizetype items = 0, balances = 0;
    for (auto _ : state) {
        const TSettlementReport report = EngineReport(db);
        balances = report.Balances().size();
        benchmark::DoNotOptimize(report.Summary());
        items = report.Items.size();
    }
    state.counters["items"] = double(items);
    state.counters["balances"] = double(balances);
    // A report that lost rows would look faster, so anything but 100,000 + 20,000 = 120,000 items
    // turns the result into an error.
    if (items != db.Sales + db.Purchases)
        state.SkipWithError("not every invoice in the report");
}
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond)->Iterations(5);

// The baseline for BM_WindowLoadReport on the same rows: the difference between the two is the
// window's own share.
void BM_WindowEngineReport(benchmark::State& state)
{
    TReportDb& db = WindowDb();
    qsizetype items = 0;
    for (auto _ : state)
        items = EngineReport(db).Items.size();
    state.counters["items"] = double(items);
}
BENCHMARK(BM_WindowEngineReport)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WindowLoadReport(benchmark::State& state)
{
    TReportDb& db = WindowDb();
    for (auto _ : state)
        db.Form->LoadReport();
    state.counters["rows"] = double(db.Form->Shown().size());
    if (db.Form->Shown().size() != db.Sales + db.Purchases)
        state.SkipWithError("not every invoice in the grid");
}
BENCHMARK(BM_WindowLoadReport)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    // WindowDb creates a form, and Qt needs its application object before any widget is made.
    options.Widgets = true;
    return RunBenchMain(argc, argv, options);
}
