// A year of the VAT register as the JPK file and the register window read it:
// GetEntries of 100,000 entries with three amounts each, beside reading the
// same rows raw (the two SELECTs, every column read, no entries built).
#include "base/Clock.h"
#include "BenchSupport.h"
#include "core/db/DbParams.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "tax/vatregister/VatRegisterRepository.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Measures how long a year of the VAT register takes to load as entry objects, against reading the
// same rows without building them. Build writes 100,000 entries for 2026 and three amounts for
// each, 300,000 amount rows in all, within one transaction. BM_RawRows runs one SELECT for the
// entries and one for the amounts and sums what it reads; BM_GetEntries asks the repository for
// the same company, year and months. The gap between the two times is the price of the
// repository's own work.
constexpr int kEntries = 100000;

void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("ewidencja.db"));
    TVatRegisterRepository repo(&db.Connection);
    repo.CreateSchema();
    RunInTransaction(db.Connection, [&] {
        TDbQuery entry(db.Connection,
                       QStringLiteral("INSERT INTO rejestr_vat (id, id_firma, rodzaj, rok, miesiac, zrodlo, "
                                      "numer_dokumentu, data_wystawienia, kraj_kontrahenta, nip_kontrahenta, "
                                      "nazwa_kontrahenta, oznaczenie_ksef, gtu) VALUES (:id, :id_firma, :rodzaj, 2026, "
                                      ":miesiac, 1, :numer, :data, 'PL', '5260250995', :nazwa, 3, 2)"));
        TDbQuery amount(db.Connection, QStringLiteral("INSERT INTO rejestr_vat_kwota (id_rejestr_vat, pole, kwota) "
                                                      "VALUES (:id, :pole, :kwota)"));
        for (int i = 1; i <= kEntries; ++i) {
            // Every third entry is a purchase (kind 2) and the others are sales (kind 1): 33,333
            // purchases and 66,667 sales.
            const bool sale = i % 3 != 0;
            // i = 12 gives month 1 and i = 1 gives month 2. As 12 is a multiple of 3, purchases
            // fall only in months 1, 4, 7 and 10, and sales in the other eight.
            const int month = (i % 12) + 1;
            SetParamInteger(entry, u"id", i);
            SetParamId(entry, u"id_firma", db.CompanyId);
            SetParamInteger(entry, u"rodzaj", sale ? 1 : 2);
            SetParamInteger(entry, u"miesiac", month);
            SetParamText(entry, u"numer", QStringLiteral("FV %1/%2/2026").arg(i).arg(month));
            // Days stop at 28, so the date is valid in February too.
            SetParamDate(entry, u"data", QDate(2026, month, (i % 28) + 1));
            SetParamText(entry, u"nazwa", QStringLiteral("Kontrahent %1").arg(i % 500));
            entry.ExecSQL();
            // Sales and purchases use different fields, but both have three, so the number of
            // amount rows doesn't depend on the kind.
            const QStringList fields = sale ? QStringList{QStringLiteral("K_19"), QStringLiteral("K_20"),
                                                          QStringLiteral("K_17")}
                                            : QStringList{QStringLiteral("K_42"), QStringLiteral("K_43"),
                                                          QStringLiteral("K_41")};
            for (const QString& field : fields) {
                // The id is the one given to the entry above, which ties the amount to it.
                SetParamInteger(amount, u"id", i);
                SetParamText(amount, u"pole", field);
                // The three amounts of an entry are equal; for i = 1 the raw value is 1 * 100 +
                // 1234 = 1334.
                SetParamCurrency(amount, u"kwota", Money::FromRaw(qint64(i % 9973) * 100 + 1234));
                amount.ExecSQL();
            }
        }
    });
}

TBenchCompanyDb& Db() { return BenchFixture<TBenchCompanyDb>(Build); }

void BM_RawRows(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    for (auto _ : state) {
        qint64 sum = 0;
        // Both statements are created inside the loop, so preparing them is part of the measured
        // time.
        TDbQuery q(db.Connection,
                   QStringLiteral("SELECT id, id_firma, rodzaj, rok, miesiac, zrodlo, id_faktura, id_faktura_zakupu, "
                                  "numer_dokumentu, data_wystawienia, data_dostawy, data_otrzymania, kraj_kontrahenta, "
                                  "nip_kontrahenta, nazwa_kontrahenta, oznaczenie_ksef, numer_ksef, dokument_sprzedazy, "
                                  "dokument_zakupu, import_towarow, gtu, procedury, korekta_89a, termin_platnosci_89a, "
                                  "data_zaplaty_89a, uwagi, zmieniony_recznie FROM rejestr_vat WHERE id_firma = "
                                  ":id_firma AND rok = 2026 AND miesiac BETWEEN 1 AND 12 ORDER BY rodzaj, rok, "
                                  "miesiac, data_wystawienia, id"));
        SetParamId(q, u"id_firma", db.CompanyId);
        q.Open();
        // Every column is read as text, whatever its type, so numbers and dates are converted as
        // well.
        for (; !q.Eof(); q.Next())
            for (int i = 0; i < q.FieldCount(); ++i)
                sum += q.Field(i).AsString().size();
        // The amounts have no year or company of their own, so the join to the entries supplies
        // the filter. No order is requested, which is fine for a sum but would not do for matching
        // amounts to entries in one pass.
        TDbQuery a(db.Connection, QStringLiteral("SELECT k.id_rejestr_vat, k.pole, k.kwota FROM rejestr_vat_kwota k "
                                                 "JOIN rejestr_vat r ON r.id = k.id_rejestr_vat WHERE r.id_firma = "
                                                 ":id_firma AND r.rok = 2026 AND r.miesiac BETWEEN 1 AND 12"));
        SetParamId(a, u"id_firma", db.CompanyId);
        a.Open();
        for (; !a.Eof(); a.Next())
            sum += a.Field(0).AsInteger() + a.Field(1).AsString().size() + a.Field(2).AsMoney().Raw();
        benchmark::DoNotOptimize(sum);
    }
}

void BM_GetEntries(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    TVatRegisterRepository repo(&db.Connection);
    for (auto _ : state) {
        // The months 1 to 12 match the BETWEEN in the raw statements, so both benchmarks cover the
        // same entries.
        const TVatRegisterEntries entries = repo.GetEntries(db.CompanyId, 2026, 1, 12);
        if (entries.size() != kEntries)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(entries.data());
    }
}

BENCHMARK(BM_RawRows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetEntries)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    options.Setup = [] { RegisterVatRegisterMigrations(); };
    return RunBenchMain(argc, argv, options);
}
