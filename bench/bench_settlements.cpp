// The receivables and payables report of 100,000 sales and 20,000 purchase
// invoices: both list calls, the report's build, its balances and summary,
// beside reading the same rows raw with the lists' own statements.
#include "BenchSupport.h"
#include "finance/settlements/SettlementReport.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

constexpr int kSales = 100000;
constexpr int kPurchases = 20000;
const QDate kAsOf(2025, 12, 31);

struct TReportDb : TBenchCompanyDb {
    std::unique_ptr<TInvoiceRepository> Invoices;
    std::unique_ptr<TPurchaseRepository> Purchases;
};

void Build(TReportDb& db)
{
    db.Open(QStringLiteral("settlements.db"), BenchCompany(QStringLiteral("5261040828")));
    db.Invoices = std::make_unique<TInvoiceRepository>(&db.Connection, db.CompanyId);
    db.Invoices->CreateSchema();
    db.Purchases = std::make_unique<TPurchaseRepository>(&db.Connection, db.CompanyId);
    db.Purchases->CreateSchema();
    sqlite3* h = db.Connection.SQLiteHandle();
    const QByteArray company = QByteArray::number(db.CompanyId);
    const QByteArray n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ";
    BenchExec(h, "BEGIN");
    BenchExec(h, n + QByteArray::number(kSales)
                     + ") INSERT INTO faktura (id, id_firma, rodzaj_faktury, stan, numer, data_wystawienia, "
                       "suma_netto, suma_vat, suma_brutto, kwota_naleznosci, waluta, stan_zaplaty) SELECT i, "
                     + company
                     + ", 'VAT', 2, 'FV/' || i, strftime('%Y-%m-%d 00:00:00.000', '2025-01-01', '+' || (i % 365) || "
                       "' days'), 100 + i % 1000, 23, 123 + i % 1000, 123 + i % 1000, CASE WHEN i % 10 = 0 THEN 'EUR' "
                       "ELSE 'PLN' END, 0 FROM n");
    BenchExec(h, "INSERT INTO faktura_podmiot (id_faktura, rodzaj, kolejnosc, nazwa, rodzaj_identyfikatora, "
                 "identyfikator_podatkowy) SELECT id, 2, 0, 'Kontrahent ' || (id % 3000 + 1) || ' sp. z o.o.', 1, "
                 "printf('52602%05d', id % 3000 + 1) FROM faktura");
    BenchExec(h, n + QByteArray::number(kPurchases)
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
    BenchExec(h, "ANALYZE");
}

TReportDb& Db() { return BenchFixture<TReportDb>(Build); }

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

void BM_RawRows(benchmark::State& state)
{
    TReportDb& db = Db();
    qint64 rows = 0;
    for (auto _ : state) {
        qint64 sales = 0, purchases = 0;
        benchmark::DoNotOptimize(RawRead(db, TInvoiceRepository::ListSql(TInvoiceListFilter{}), sales));
        benchmark::DoNotOptimize(RawRead(db, TPurchaseRepository::ListRowsSql(TPurchaseListFilter{}, false), purchases));
        rows = sales + purchases;
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RawRows)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Report(benchmark::State& state)
{
    TReportDb& db = Db();
    qsizetype items = 0, balances = 0;
    for (auto _ : state) {
        const TSettlementReport report = TSettlementReportBuilder::Build(
            db.Invoices->List(TInvoiceListFilter{}), db.Purchases->List(TPurchaseListFilter{}), kAsOf);
        balances = report.Balances().size();
        benchmark::DoNotOptimize(report.Summary());
        items = report.Items.size();
    }
    state.counters["items"] = double(items);
    state.counters["balances"] = double(balances);
    if (items != kSales + kPurchases)
        state.SkipWithError("not every invoice in the report");
}
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) { return RunBenchMain(argc, argv); }
