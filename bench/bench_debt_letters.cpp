// The register of demands and notes with 20,000 letters of 5 lines each:
// List and NotedInvoices beside the same SELECTs read raw.
#include "BenchSupport.h"
#include "finance/debts/DebtLetterRepository.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

// Times two reads of the letter register, List and NotedInvoices, each beside a plain SELECT over
// the same tables. Build creates the schema through the repository and fills 20,000 letters and
// 100,000 lines with direct SQL in one transaction. The four benchmarks take the filled register
// from Db. The plain reads go through Raw, which prepares the statement, binds the company, reads
// all columns and reports the number of rows for the counters.
constexpr int kLetters = 20000;

// Register works on the connection held by the base, which outlives it because members are
// destroyed before base classes.
struct TRegisterDb : TBenchCompanyDb {
    std::unique_ptr<TDebtLetterRepository> Register;
};

void Build(TRegisterDb& db)
{
    db.Open(QStringLiteral("debts.db"), BenchCompany(QStringLiteral("5261040828")));
    db.Register = std::make_unique<TDebtLetterRepository>(&db.Connection, db.CompanyId);
    db.Register->CreateSchema();
    sqlite3* h = db.Connection.SQLiteHandle();
    const QByteArray company = QByteArray::number(db.CompanyId);
    // A counter from 1 to the limit that the insert below appends, so one statement creates all
    // the letters.
    const QByteArray n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ";
    BenchExec(h, "BEGIN");
    // Odd letters get rodzaj 2 and even ones 1. The comparison i % 10 = 0 yields 0 or 1, so every
    // tenth letter gets stan 2 and the others 1. The 500 debtors have 40 letters each; letter 7
    // has the tax number 5260200007.
    BenchExec(h, n + QByteArray::number(kLetters)
                     + ") INSERT INTO windykacja_dokument (id, id_firma, rodzaj, numer, rok, kolejny, data_dokumentu, "
                       "data_odsetek, termin_zaplaty, rodzaj_odsetek, dluznik_nazwa, dluznik_nip, id_kontrahent, "
                       "waluta, kwota_naleznosci, kwota_odsetek, kwota_rekompensaty, stan, wydruk, uzytkownik, "
                       "data_utworzenia) SELECT i, "
                     + company
                     + ", 1 + i % 2, 'L/' || i, 2025, i, strftime('%Y-%m-%d 00:00:00.000', '2025-01-01', '+' || (i % "
                       "365) || ' days'), '2025-12-31 00:00:00.000', '2026-01-07 00:00:00.000', 1, 'Dłużnik ' || (i "
                       "% 500), printf('52602%05d', i % 500), i % 500, 'PLN', 1000, 12.5, 172, 1 + (i % 10 = 0), "
                       "'{}', 'bench', '2025-12-31 10:00:00.000' FROM n");
    // Five lines to a letter, each with an invoice id of its own: letter 1 takes 5 to 9, letter 2
    // takes 10 to 14. As no id repeats, no invoice is noted twice.
    BenchExec(h, "INSERT INTO windykacja_pozycja (id_windykacja_dokument, id_faktura, numer_faktury, termin, kwota, "
                 "odsetki_od, odsetki_do, odsetki, rekompensata, rekompensata_eur) SELECT d.id, d.id * 5 + k.k, "
                 "'FV/' || (d.id * 5 + k.k), '2025-06-30 00:00:00.000', 200, '2025-07-01 00:00:00.000', "
                 "'2025-12-31 00:00:00.000', 2.5, 34.4, 40 FROM windykacja_dokument d, (SELECT 0 AS k UNION ALL "
                 "SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4) k");
    BenchExec(h, "COMMIT");
    BenchExec(h, "ANALYZE");
}

TRegisterDb& Db() { return BenchFixture<TRegisterDb>(Build); }

// Returns a sum over the columns, which the callers hand to DoNotOptimize so that the reads can't
// be dropped. If the statement can't be prepared, it returns -1 and leaves rows as it was, so the
// counter shows 0.
qint64 Raw(TRegisterDb& db, const char* sql, qint64& rows)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.Connection.SQLiteHandle(), sql, -1, &stmt, nullptr) != SQLITE_OK)
        return -1;
    // The position is looked up by name, so each SELECT passed in must contain :id_firma; for a
    // missing name SQLite returns 0, and the bind fails.
    sqlite3_bind_int(stmt, sqlite3_bind_parameter_index(stmt, ":id_firma"), db.CompanyId);
    const qint64 sum = BenchReadAllColumns(stmt, rows);
    // Finalized on each call, so every iteration also pays for preparing the statement.
    sqlite3_finalize(stmt);
    return sum;
}

void BM_RawList(benchmark::State& state)
{
    TRegisterDb& db = Db();
    qint64 rows = 0;
    // 20,000 letters share 365 dates, about 55 to a day, so the id in the ORDER BY is what fixes
    // the order within a day.
    for (auto _ : state)
        benchmark::DoNotOptimize(Raw(db,
                                     "SELECT id, rodzaj, numer, rok, kolejny, data_dokumentu, data_odsetek, "
                                     "termin_zaplaty, dluznik_nazwa, dluznik_nip, id_kontrahent, waluta, "
                                     "kwota_naleznosci, kwota_odsetek, kwota_rekompensaty, stan, uzytkownik, "
                                     "data_utworzenia FROM windykacja_dokument WHERE id_firma = :id_firma ORDER BY "
                                     "data_dokumentu DESC, id DESC",
                                     rows));
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RawList)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_List(benchmark::State& state)
{
    TRegisterDb& db = Db();
    qsizetype rows = 0;
    // The returned list lives only for this statement, so the time includes freeing it as well as
    // building it.
    for (auto _ : state)
        rows = db.Register->List().size();
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_List)->Unit(benchmark::kMillisecond)->Iterations(10);

// Keeps the letters with rodzaj 2 and stan 1. These are all the odd ones, since stan 2 falls on
// multiples of ten, which are even. That makes 10,000 letters of five lines, or 50,000 rows.
void BM_RawNoted(benchmark::State& state)
{
    TRegisterDb& db = Db();
    qint64 rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Raw(db,
                                     "SELECT p.id_faktura, p.odsetki_do, p.rekompensata FROM windykacja_pozycja p "
                                     "JOIN windykacja_dokument d ON d.id = p.id_windykacja_dokument WHERE d.id_firma "
                                     "= :id_firma AND d.rodzaj = 2 AND d.stan = 1 AND p.id_faktura > 0",
                                     rows));
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RawNoted)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_NotedInvoices(benchmark::State& state)
{
    TRegisterDb& db = Db();
    size_t invoices = 0;
    for (auto _ : state)
        invoices = db.Register->NotedInvoices().size();
    // Counts the entries returned by the repository, to be held against the 50,000 rows of the
    // plain read.
    state.counters["invoices"] = double(invoices);
}
BENCHMARK(BM_NotedInvoices)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) { return RunBenchMain(argc, argv); }
