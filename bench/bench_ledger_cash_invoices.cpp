// The cash-method invoice list of 2025 for a company with 50,000 issued sales
// invoices in the list's three-year window and 100,000 payments of them,
// beside reading the same invoices (header, buyer, VAT summary) and payments
// raw.
#include "BenchSupport.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "sales/invoices/InvoiceRepository.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

// Compares CashInvoices of the ledger repository with a raw walk over four invoice tables. Build
// creates the schemas, saves an owner with cash-method tax settings for three years and fills the
// tables with set-based SQL, where parties, summaries and payments are all selected from the
// invoices and so must come after them. Both benchmarks use this one database and report the
// number of rows they got.
constexpr int kInvoices = 50000;

// Ledger works on the Connection of the base struct. As a member of the derived struct it is
// destroyed before that connection.
struct TCashListDb : TBenchCompanyDb {
    std::unique_ptr<TLedgerRepository> Ledger;
};

// The owner is saved first because the settings of each year refer to it by owner.Id.
void AddCashOwner(TCashListDb& db)
{
    TOwner owner = TOwner::Make(db.CompanyId, Money::FromInt(100));
    owner.FirstName = QStringLiteral("Jan");
    owner.LastName = QStringLiteral("Kowalski");
    db.Ledger->Owners().Save(owner);
    for (int year = 2023; year <= 2025; ++year) {
        TPitSettings pit = NewPitSettings(db.CompanyId, owner.Id, year);
        pit.TaxForm = tfLinear;
        pit.FirstRevenueDate = QDate(year, 1, 2);
        db.Ledger->TaxSettings().SavePit(pit, NewTaxContext(QDateTime(QDate(year, 1, 10), QTime(9, 0))));
    }
    // Has no WHERE, so it marks the settings of all three years; it must follow the saves, as
    // before them there would be no rows to update.
    BenchExec(db.Connection.SQLiteHandle(), "UPDATE ustawienie_pit SET metoda_kasowa = 1");
}

void Build(TCashListDb& db)
{
    db.Open(QStringLiteral("cash.db"), BenchCompany(QStringLiteral("5261040828")));
    db.Ledger = TLedgerRepository::Create(&db.Connection);
    db.Ledger->CreateSchema();
    TInvoiceRepository(&db.Connection, db.CompanyId).CreateSchema();
    AddCashOwner(db);
    sqlite3* h = db.Connection.SQLiteHandle();
    const QByteArray company = QByteArray::number(db.CompanyId);
    BenchExec(h, "BEGIN");
    // Day offsets of 0 to 1094 put the dates between 2023-01-01 and 2025-12-30, all inside the
    // window. The amounts agree with each other: i = 1500 gives net 1500, VAT 230 and gross 1730.
    BenchExec(h, QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") +
                     QByteArray::number(kInvoices) +
                     ") INSERT INTO faktura (id, id_firma, rodzaj_faktury, stan, numer, data_wystawienia, "
                     "data_sprzedazy, suma_netto, suma_vat, suma_brutto, kwota_naleznosci, waluta, stan_zaplaty) "
                     "SELECT i, " +
                     company +
                     ", 'VAT', 2, 'FV/' || i, strftime('%Y-%m-%d 00:00:00.000', '2023-01-01', '+' || (i % 1095) || "
                     "' days'), strftime('%Y-%m-%d 00:00:00.000', '2023-01-01', '+' || (i % 1095) || ' days'), "
                     "1000 + i % 1000, 230, 1230 + i % 1000, 1230 + i % 1000, 'PLN', 0 FROM n");
    // There are 5,000 buyers with ten invoices each. The padding keeps the tax number at ten
    // digits: invoice 5007 gets 5260200007.
    BenchExec(h, "INSERT INTO faktura_podmiot (id_faktura, rodzaj, kolejnosc, nazwa, rodzaj_identyfikatora, "
                 "identyfikator_podatkowy) SELECT id, 2, 0, 'Hurtownia ' || (id % 5000) || ' sp. z o.o.', 1, "
                 "printf('52602%05d', id % 5000) FROM faktura");
    BenchExec(h, "INSERT INTO faktura_podsumowanie (id_faktura, kategoria, netto, podatek, podatek_pln) SELECT id, "
                 "'1', suma_netto, suma_vat, suma_vat FROM faktura");
    // Two payments of each invoice: half of it a week after issue, the rest a month later.
    BenchExec(h, "INSERT INTO faktura_wplata (id_faktura, data_zaplaty, kwota, forma_platnosci) SELECT id, "
                 "strftime('%Y-%m-%d 00:00:00.000', data_wystawienia, '+7 days'), round(suma_brutto / 2, 2), 2 "
                 "FROM faktura");
    // The rest is the gross less the rounded first half, not a second rounded half, so the two
    // payments add up to the gross exactly.
    BenchExec(h, "INSERT INTO faktura_wplata (id_faktura, data_zaplaty, kwota, forma_platnosci) SELECT id, "
                 "strftime('%Y-%m-%d 00:00:00.000', data_wystawienia, '+37 days'), suma_brutto - round(suma_brutto "
                 "/ 2, 2), 2 FROM faktura");
    BenchExec(h, "COMMIT");
    // Comes after the load so that the query planner's statistics describe the full tables.
    BenchExec(h, "ANALYZE");
}

TCashListDb& Db() { return BenchFixture<TCashListDb>(Build); }

void BM_CashInvoices(benchmark::State& state)
{
    TCashListDb& db = Db();
    qsizetype listed = 0;
    for (auto _ : state) {
        const TLedgerCashInvoiceArray list = db.Ledger->CashInvoices(db.CompanyId, 2025);
        listed = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["listed"] = double(listed);
    // An empty list would be quick to make and pass for a good time, so it is reported as an
    // error.
    if (listed == 0)
        state.SkipWithError("nothing listed");
}
BENCHMARK(BM_CashInvoices)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: every column of the same rows stepped through raw.
void BM_RawRead(benchmark::State& state)
{
    TCashListDb& db = Db();
    sqlite3* h = db.Connection.SQLiteHandle();
    // Only the first statement limits the dates. The others need no limit, since Build dates all
    // invoices inside the window, and they still cover the same invoices.
    const char* const statements[] = {
        "SELECT * FROM faktura WHERE id_firma = ?1 AND stan = 2 AND data_wystawienia >= '2023-01-01' AND "
        "data_wystawienia < '2026-01-01' ORDER BY data_wystawienia, id",
        "SELECT p.* FROM faktura_podmiot p JOIN faktura f ON f.id = p.id_faktura WHERE f.id_firma = ?1",
        "SELECT s.* FROM faktura_podsumowanie s JOIN faktura f ON f.id = s.id_faktura WHERE f.id_firma = ?1",
        "SELECT w.* FROM faktura_wplata w JOIN faktura f ON f.id = w.id_faktura WHERE f.id_firma = ?1",
    };
    qint64 rows = 0;
    for (auto _ : state) {
        // Starts again in each iteration, so the counter shows one pass: 50,000 invoices, 50,000
        // parties, 50,000 summaries and 100,000 payments make 250,000 rows.
        rows = 0;
        for (const char* sql : statements) {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(h, sql, -1, &s, nullptr);
            sqlite3_bind_int(s, 1, db.CompanyId);
            qint64 read = 0;
            benchmark::DoNotOptimize(BenchReadAllColumns(s, read));
            rows += read;
            sqlite3_finalize(s);
        }
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) { return RunBenchMain(argc, argv); }
