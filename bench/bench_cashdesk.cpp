// The cash desk: the balance check of a desk with 50,000 documents from its
// opening day, and the invoices a KP may settle among 100,000 sales invoices
// of which 500 are open; each beside the same rows read raw through SQLite.
#include "BenchSupport.h"
#include "finance/cashdesk/CashDeskRepository.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

// Used for the "documents" counter of BM_CheckBalance alone. The insert in Build carries its own
// literal 50000, so the two numbers have to change together.
constexpr int kDocuments = 50000;
// Follows from the fill in Build: 100,000 invoices with every 200th left unpaid gives 100000 / 200
// = 500. Changing either number there makes BM_OpenInvoices report an error until this is
// adjusted.
constexpr int kOpen = 500;

// Store is built on a pointer to Connection, which belongs to the base. Derived members are
// destroyed before the base, so the store goes first and its pointer stays valid for its whole
// life.
struct TCashDb : TBenchCompanyDb {
    std::unique_ptr<TCashDeskRepository> Store;
    TCashDesk Desk;
};

// One desk opened on 2020-01-01 with 50,000 documents over its days: each KP
// of 100,00 followed by a KW of 50,00, so no day ends below zero; and 100,000
// issued invoices, all but every 200th paid at issue.
void Build(TCashDb& db)
{
    db.Open(QStringLiteral("kasa.db"), BenchCompany(QStringLiteral("5261040828")));
    db.Store = std::make_unique<TCashDeskRepository>(&db.Connection, db.CompanyId);
    db.Store->CreateSchema();
    db.Desk = TCashDesk::New(db.CompanyId, QDate(2020, 1, 1));
    // The desk has to be saved before its Id is read below, because that Id is spliced into the
    // SQL as the id_kasa of all 50,000 documents.
    db.Store->SaveDesk(db.Desk, QStringLiteral("bench"));
    sqlite3* h = db.Connection.SQLiteHandle();
    const QByteArray company = QByteArray::number(db.CompanyId);
    const QByteArray desk = QByteArray::number(db.Desk.Id);
    // The four inserts share one transaction, so SQLite commits the whole fill once.
    BenchExec(h, "BEGIN");
    // Odd i gives rodzaj 2 with 50, even i gives rodzaj 1 with 100. The day is i / 20 in whole
    // numbers: i = 1 to 19 fall on the opening day, which ends at 9 * 100 - 10 * 50 = 400, and
    // each later full day of twenty adds 500. The last row, i = 50000, lands 2,500 days after the
    // opening.
    BenchExec(h, QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                            "INSERT INTO kasa_dokument (id_firma, id_kasa, rodzaj, numer, numer_kolejny, "
                            "klucz_numeracji, data, kwota, waluta, kategoria, wersja) SELECT ")
                     + company + ", " + desk
                     + ", 1 + i % 2, 'D' || i, i, 202000 + i % 2, strftime('%Y-%m-%d 00:00:00.000', '2020-01-01', "
                       "'+' || (i / 20) || ' days'), CASE WHEN i % 2 = 0 THEN 100 ELSE 50 END, 'PLN', "
                       "'PRZELEW_WLASNY', 1 FROM n");
    // Unpaid rows have i divisible by 200, so i % 2000 puts them on days 0, 200 up to 1800, fifty
    // invoices on each. The latest is dated 2024-12-05, before the KP of 2025-01-10 that
    // BM_OpenInvoices settles with. Gross is net plus 23: i = 200 gives 300 + 23 = 323.
    BenchExec(h, QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                            "INSERT INTO faktura (id, id_firma, rodzaj_faktury, stan, numer, data_wystawienia, "
                            "suma_netto, suma_vat, suma_brutto, kwota_naleznosci, waluta, stan_zaplaty) SELECT i, ")
                     + company
                     + ", 'VAT', 2, 'FV/' || i, strftime('%Y-%m-%d 00:00:00.000', '2020-01-01', '+' || (i % 2000) || "
                       "' days'), 100 + i % 1000, 23, 123 + i % 1000, 123 + i % 1000, 'PLN', CASE WHEN i % 200 = 0 "
                       "THEN 0 ELSE 1 END FROM n");
    // Reads the ids from faktura, so it must follow the invoice insert. One row per invoice with
    // rodzaj 2 and kolejnosc 0 means the join in BM_RawOpenInvoiceRows returns one row per
    // invoice.
    BenchExec(h, "INSERT INTO faktura_podmiot (id_faktura, rodzaj, kolejnosc, nazwa, rodzaj_identyfikatora, "
                 "identyfikator_podatkowy) SELECT id, 2, 0, 'Hurtownia ' || (id % 5000) || ' sp. z o.o.', 1, "
                 "'5260250995' FROM faktura");
    BenchExec(h, "INSERT INTO faktura_termin_platnosci (id_faktura, kolejnosc, termin) SELECT id, 1, "
                 "strftime('%Y-%m-%d 00:00:00.000', data_wystawienia, '+14 days') FROM faktura");
    BenchExec(h, "COMMIT");
    // Gathers SQLite's planner statistics from the filled tables. Run before the inserts, it would
    // have nothing to describe.
    BenchExec(h, "ANALYZE");
}

TCashDb& Db() { return BenchFixture<TCashDb>(Build); }

// Steps through one statement with its parameters bound by the caller.
qint64 RawRead(TCashDb& db, const char* sql, const std::function<void(sqlite3_stmt*)>& bind, qint64& rows)
{
    sqlite3* h = db.Connection.SQLiteHandle();
    sqlite3_stmt* s = nullptr;
    // A statement that fails to prepare leaves s null, so there is nothing to finalize. The caller
    // gets -1 and rows stays as it was.
    if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) != SQLITE_OK)
        return -1;
    // Binding comes before the first step, as SQLite refuses to bind a statement that is already
    // running.
    bind(s);
    const qint64 sum = BenchReadAllColumns(s, rows);
    // The statement is prepared and finalized on each call, so both costs are inside the measured
    // time.
    sqlite3_finalize(s);
    return sum;
}

// SQLite numbers named parameters by first appearance, so :id_kasa is 1 and :data is 2. Dates are
// stored as fixed-width text, which makes the text comparison follow date order.
void BM_RawDocumentsFromOpening(benchmark::State& state)
{
    TCashDb& db = Db();
    qint64 rows = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RawRead(
            db, "SELECT data, rodzaj, kwota FROM kasa_dokument WHERE id_kasa = :id_kasa AND data >= :data ORDER BY data",
            [&](sqlite3_stmt* s) {
                sqlite3_bind_int(s, 1, db.Desk.Id);
                sqlite3_bind_text(s, 2, "2020-01-01 00:00:00.000", -1, SQLITE_STATIC);
            },
            rows));
    }
    state.counters["documents"] = double(rows);
}
// A fixed count of ten replaces the library's own search for a suitable number of iterations.
BENCHMARK(BM_RawDocumentsFromOpening)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CheckBalance(benchmark::State& state)
{
    TCashDb& db = Db();
    // Starting at the opening date takes in the desk's whole history, the same span as the raw
    // query above.
    for (auto _ : state)
        db.Store->CheckBalance(db.Desk, db.Desk.OpeningDate);
    state.counters["documents"] = double(kDocuments);
}
BENCHMARK(BM_CheckBalance)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RawOpenInvoiceRows(benchmark::State& state)
{
    TCashDb& db = Db();
    qint64 rows = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RawRead(
            db,
            "SELECT f.id, f.numer, f.data_wystawienia, f.id_kontrahent, f.kwota_naleznosci, p.nazwa FROM faktura f "
            "LEFT JOIN faktura_podmiot p ON p.id_faktura = f.id AND p.rodzaj = 2 AND p.kolejnosc = 0 WHERE "
            "f.id_firma = :id_firma AND f.stan = 2 AND f.stan_zaplaty = 0 ORDER BY f.data_wystawienia, f.id",
            [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 1, db.CompanyId); }, rows));
    }
    state.counters["invoices"] = double(rows);
}
BENCHMARK(BM_RawOpenInvoiceRows)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenInvoices(benchmark::State& state)
{
    TCashDb& db = Db();
    // The KP is made in memory and is not saved, so the iterations leave the desk's documents
    // unchanged.
    TCashDocument kp = TCashDocument::New(db.Desk, cdkReceipt, QDate(2025, 1, 10));
    kp.Category = ccReceivable;
    qsizetype found = 0;
    for (auto _ : state)
        found = db.Store->OpenInvoices(kp).size();
    state.counters["invoices"] = double(found);
    // A wrong count turns the result into an error, so a time measured over the wrong rows is not
    // reported as valid.
    if (found != kOpen)
        state.SkipWithError("not the 500 open invoices");
}
BENCHMARK(BM_OpenInvoices)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) { return RunBenchMain(argc, argv); }
