// The VAT exemption's year (TVatExemptionReader::Summary) over 20,000 issued
// invoices, beside reading the same invoices' headers, buyers and summaries
// raw in one statement.
#include "BenchSupport.h"
#include "core/db/DbParams.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "sales/invoices/InvoiceRepository.h"
#include "tax/vatregister/VatExemption.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Compares the summary of a VAT exemption year with a plain read of the same 20,000 invoices, to
// show what the summary costs beyond fetching the data. Build fills the invoice tables once in a
// single transaction, giving each invoice one header, one buyer and one summary row. Both
// benchmarks then read 2026 and check that they got kInvoices results, so a fixture that no longer
// matches the queries shows up as an error and not as a fast time.
constexpr int kInvoices = 20000;

void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("zwolnienie.db"));
    // The tables have to exist before the three INSERT statements below can be used.
    TInvoiceRepository(&db.Connection, db.CompanyId).CreateSchema();
    RunInTransaction(db.Connection, [&] {
        TDbQuery header(db.Connection,
                        QStringLiteral("INSERT INTO faktura (id, id_firma, rodzaj_faktury, stan, numer, "
                                       "data_wystawienia, data_sprzedazy, suma_netto, suma_vat, suma_brutto, "
                                       "zwolnienie, podstawa_zwolnienia) VALUES (:id, :id_firma, 'VAT', 2, :numer, "
                                       ":data, :data, 10, 0, 10, 1, 'Art. 113 ust. 1 ustawy o VAT')"));
        TDbQuery buyer(db.Connection, QStringLiteral("INSERT INTO faktura_podmiot (id_faktura, rodzaj, kolejnosc, nazwa) "
                                                     "VALUES (:id, 2, 0, :nazwa)"));
        TDbQuery summary(db.Connection, QStringLiteral("INSERT INTO faktura_podsumowanie (id_faktura, kategoria, netto) "
                                                       "VALUES (:id, '7', :n)"));
        for (int i = 1; i <= kInvoices; ++i) {
            // Ids are assigned here instead of by the database, so the buyer and summary rows can
            // name their invoice without reading an id back.
            SetParamInteger(header, u"id", i);
            SetParamId(header, u"id_firma", db.CompanyId);
            SetParamText(header, u"numer", QStringLiteral("FV/%1/2026").arg(i));
            // 2026 has 365 days, so the offset stays within the year: i = 364 gives 31 December
            // and i = 365 starts again at 1 January.
            SetParamDate(header, u"data", QDate(2026, 1, 1).addDays(i % 365));
            header.ExecSQL();
            SetParamInteger(buyer, u"id", i);
            SetParamText(buyer, u"nazwa", QStringLiteral("Klient %1").arg(i % 900));
            buyer.ExecSQL();
            SetParamInteger(summary, u"id", i);
            // The raw amount runs from 500 (i = 997) to 100100 (i = 996), so it is never zero. It
            // is independent of the constant totals in the header.
            SetParamCurrency(summary, u"n", Money::FromRaw(qint64(i % 997) * 100 + 500));
            summary.ExecSQL();
        }
    });
}

TBenchCompanyDb& Db() { return BenchFixture<TBenchCompanyDb>(0, Build); }

void BM_RawRead(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    for (auto _ : state) {
        // The statement is prepared anew in each run, so that cost is measured too. The date range
        // is half-open, with 1 January 2027 left out. One buyer and one summary row for each
        // invoice keep the joins from multiplying rows.
        TDbQuery q(db.Connection,
                   QStringLiteral("SELECT f.id, f.numer, f.data_sprzedazy, f.zwolnienie, f.podstawa_zwolnienia, "
                                  "s.kategoria, s.netto, p.nazwa FROM faktura f JOIN faktura_podsumowanie s ON "
                                  "s.id_faktura = f.id LEFT JOIN faktura_podmiot p ON p.id_faktura = f.id AND "
                                  "p.rodzaj = 2 WHERE f.id_firma = :id_firma AND f.stan = 2 AND f.data_sprzedazy >= "
                                  ":od AND f.data_sprzedazy < :do ORDER BY 3, f.id"));
        SetParamId(q, u"id_firma", db.CompanyId);
        SetParamDate(q, u"od", QDate(2026, 1, 1));
        SetParamDate(q, u"do", QDate(2027, 1, 1));
        qint64 sum = 0;
        int rows = 0;
        for (q.Open(); !q.Eof(); q.Next()) {
            // Adding the values up gives each read a use, and DoNotOptimize then keeps the sum
            // alive.
            sum += q.Field(0).AsInteger() + q.Field(1).AsString().size() + q.Field(2).AsDate().day()
                + q.Field(4).AsString().size() + q.Field(6).AsMoney().Raw() + q.Field(7).AsString().size();
            ++rows;
        }
        if (rows != kInvoices)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Summary(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    for (auto _ : state) {
        TVatExemptionSummary summary;
        TVatExemptionReader(db.Connection, db.Company).Summary(summary, 2026);
        if (summary.Documents.size() != kInvoices)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(summary.Total);
    }
}

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
