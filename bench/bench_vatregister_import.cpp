// A month of 10,000 issued invoices brought into the VAT register
// (ImportSalesInvoices), beside the least the same work takes: reading the
// invoices' headers, buyers and summaries raw and inserting the entries and
// their amounts with one reused statement per table. The register is emptied
// between iterations, outside the measured time.
#include "BenchSupport.h"
#include "base/Clock.h"
#include "core/db/DbParams.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "sales/invoices/InvoiceRepository.h"
#include "tax/vatregister/VatRegisterRepository.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Times the import of one month of sales invoices into the VAT register against a hand-written
// loop that reads and inserts with reused statements. Build creates the tables of both modules but
// fills only the invoices; the register rows come from the benchmarks themselves. Each run
// therefore begins by emptying the register with the clock stopped, then writes 10,000 entries
// again. The raw loop has no more logic than it needs to turn summary rows into entries and
// amounts.
constexpr int kInvoices = 10000;

void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("import.db"));
    TInvoiceRepository invoices(&db.Connection, db.CompanyId);
    invoices.CreateSchema();
    // The register's tables are created here although nothing is put in them yet, because both
    // benchmarks delete from them first.
    TVatRegisterRepository(&db.Connection).CreateSchema();
    RunInTransaction(db.Connection, [&] {
        // The header totals are the sums of the two summary rows written below: net 1000 + 100 =
        // 1100, VAT 230 + 8 = 238, gross 1338.
        TDbQuery header(db.Connection,
                        QStringLiteral("INSERT INTO faktura (id, id_firma, rodzaj_faktury, stan, numer, "
                                       "data_wystawienia, data_sprzedazy, suma_netto, suma_vat, suma_brutto) VALUES "
                                       "(:id, :id_firma, 'VAT', 2, :numer, :data, :data, 1100, 238, 1338)"));
        TDbQuery buyer(db.Connection,
                       QStringLiteral("INSERT INTO faktura_podmiot (id_faktura, rodzaj, kolejnosc, nazwa, "
                                      "kraj_identyfikatora, identyfikator_podatkowy) VALUES (:id, 2, 0, :nazwa, 'PL', "
                                      "'5260250995')"));
        TDbQuery summary(db.Connection, QStringLiteral("INSERT INTO faktura_podsumowanie (id_faktura, kategoria, netto, "
                                                       "podatek) VALUES (:id, :k, :n, :v)"));
        // Each invoice also gets one line with a GTU code. The raw benchmark does not read this
        // table.
        TDbQuery line(db.Connection, QStringLiteral("INSERT INTO faktura_wiersz (id_faktura, nr_wiersza, nazwa, gtu) "
                                                    "VALUES (:id, 1, 'Towar', 'GTU_06')"));
        for (int i = 1; i <= kInvoices; ++i) {
            SetParamInteger(header, u"id", i);
            SetParamId(header, u"id_firma", db.CompanyId);
            SetParamText(header, u"numer", QStringLiteral("FV/%1/03/2026").arg(i));
            // Days run from 1 to 28, so every invoice lies in March 2026, the month that both
            // benchmarks process.
            SetParamDate(header, u"data", QDate(2026, 3, (i % 28) + 1));
            header.ExecSQL();
            SetParamInteger(buyer, u"id", i);
            SetParamText(buyer, u"nazwa", QStringLiteral("Odbiorca %1").arg(i % 700));
            buyer.ExecSQL();
            SetParamInteger(summary, u"id", i);
            SetParamText(summary, u"k", QStringLiteral("1"));
            SetParamCurrency(summary, u"n", Money::FromInt(1000));
            SetParamCurrency(summary, u"v", Money::FromInt(230));
            summary.ExecSQL();
            // The second summary row sets only what differs and leaves the id as bound for the
            // first, so it relies on the query keeping its parameters between executions.
            SetParamText(summary, u"k", QStringLiteral("2"));
            SetParamCurrency(summary, u"n", Money::FromInt(100));
            SetParamCurrency(summary, u"v", Money::FromInt(8));
            summary.ExecSQL();
            SetParamInteger(line, u"id", i);
            line.ExecSQL();
        }
    });
}

TBenchCompanyDb& Db() { return BenchFixture<TBenchCompanyDb>(0, Build); }

void EmptyRegister(TBenchCompanyDb& db)
{
    // Amounts go first because they point to their entries through id_rejestr_vat; the other order
    // would leave them without an entry for a moment.
    db.Connection.ExecDirect(QStringLiteral("DELETE FROM rejestr_vat_kwota"));
    db.Connection.ExecDirect(QStringLiteral("DELETE FROM rejestr_vat"));
}

void BM_RawReadAndInsert(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    for (auto _ : state) {
        // Emptying the register is preparation, so the clock stops for it.
        state.PauseTiming();
        EmptyRegister(db);
        state.ResumeTiming();
        // Reading and writing share one transaction, so there is a single commit for each run and
        // not one for each row.
        RunInTransaction(db.Connection, [&] {
            // The join returns two rows for each invoice, one per summary category. The buyer is
            // joined without a test of its kind, which works because Build writes exactly one
            // party per invoice. The order by id keeps the two rows together, and the grouping
            // below depends on that.
            TDbQuery q(db.Connection,
                       QStringLiteral("SELECT f.id, f.numer, f.data_wystawienia, f.data_sprzedazy, p.nazwa, "
                                      "p.identyfikator_podatkowy, s.kategoria, s.netto, s.podatek FROM faktura f JOIN "
                                      "faktura_podmiot p ON p.id_faktura = f.id JOIN faktura_podsumowanie s ON "
                                      "s.id_faktura = f.id WHERE f.id_firma = :id_firma AND f.stan = 2 AND "
                                      "f.data_sprzedazy >= :od AND f.data_sprzedazy < :do ORDER BY f.id"));
            SetParamId(q, u"id_firma", db.CompanyId);
            SetParamDate(q, u"od", QDate(2026, 3, 1));
            SetParamDate(q, u"do", QDate(2026, 4, 1));
            TDbQuery entry(db.Connection,
                           QStringLiteral("INSERT INTO rejestr_vat (id_firma, rodzaj, rok, miesiac, zrodlo, id_faktura, "
                                          "numer_dokumentu, data_wystawienia, kraj_kontrahenta, nip_kontrahenta, "
                                          "nazwa_kontrahenta) VALUES (:id_firma, 1, 2026, 3, 2, :id_faktura, :numer, "
                                          ":data, 'PL', :nip, :nazwa)"));
            TDbQuery amount(db.Connection, QStringLiteral("INSERT INTO rejestr_vat_kwota (id_rejestr_vat, pole, kwota) "
                                                          "VALUES (:id, :pole, :kwota)"));
            // Zero can't match an invoice, since ids start at 1, so the first row always opens an
            // entry.
            int last = 0;
            qint64 entryId = 0;
            for (q.Open(); !q.Eof(); q.Next()) {
                const int invoice = q.Field(0).AsInteger();
                // A new entry is inserted only when the invoice changes. Invoice 1 comes as two
                // rows and gives one entry and four amounts; the whole month gives 10,000 entries
                // and 40,000 amounts.
                if (invoice != last) {
                    last = invoice;
                    SetParamId(entry, u"id_firma", db.CompanyId);
                    SetParamInteger(entry, u"id_faktura", invoice);
                    SetParamText(entry, u"numer", q.Field(1).AsString());
                    SetParamDate(entry, u"data", q.Field(2).AsDate());
                    SetParamText(entry, u"nip", q.Field(5).AsString());
                    SetParamText(entry, u"nazwa", q.Field(4).AsString());
                    entry.ExecSQL();
                    // The id is taken right after the insert, before the amounts add rows of their
                    // own, and kept for the invoice's second row.
                    entryId = entry.LastInsertId();
                }
                // Category 1 goes to K_19 (1000) and K_20 (230). Anything else goes to K_17 (100)
                // and K_18 (8), which is enough because the fixture has only categories 1 and 2.
                const bool standard = q.Field(6).AsString() == QLatin1String("1");
                SetParamLargeInt(amount, u"id", entryId);
                SetParamText(amount, u"pole", standard ? QStringLiteral("K_19") : QStringLiteral("K_17"));
                SetParamCurrency(amount, u"kwota", q.Field(7).AsMoney());
                amount.ExecSQL();
                // The second amount reuses the id bound for the first and changes just the field
                // and the value.
                SetParamText(amount, u"pole", standard ? QStringLiteral("K_20") : QStringLiteral("K_18"));
                SetParamCurrency(amount, u"kwota", q.Field(8).AsMoney());
                amount.ExecSQL();
            }
        });
    }
}

void BM_ImportSalesInvoices(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    TVatRegisterRepository repo(&db.Connection);
    for (auto _ : state) {
        state.PauseTiming();
        EmptyRegister(db);
        state.ResumeTiming();
        const TVatRegisterImportResult result = repo.ImportSalesInvoices(db.CompanyId, 2026, 3);
        // The register was emptied just before, so all 10,000 invoices are expected to be added in
        // every run, not only the first.
        if (result.Added != kInvoices)
            state.SkipWithError("wrong count");
    }
}

BENCHMARK(BM_RawReadAndInsert)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportSalesInvoices)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    options.Setup = [] { RegisterVatRegisterMigrations(); };
    return RunBenchMain(argc, argv, options);
}
