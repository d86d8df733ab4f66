// The monthly depreciation records of 1,000 cards × 60 months: the first
// generation (60,000 inserts) beside inserting the same rows raw with one
// reused statement in one transaction, and the second generation (all rows
// unchanged) beside reading the rows raw.
#include "assets/FixedAssetRepository.h"
#include "BenchSupport.h"
#include "core/db/DbParams.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Each of the four runs takes its database from Db(), which holds the asset cards, and brings the
// records table to the state it needs. The insert runs empty that table with the clock stopped
// before every pass, so each pass writes kRows new rows. The read run and the second generation
// fill it once through GenerateDepreciation before their loops and then leave it as it is. Where a
// run counts its rows, a count other than kRows reports an error instead of a misleading time.
constexpr int kCards = 1000;
constexpr int kMonths = 60;
constexpr int kRows = kCards * kMonths;

void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("odpisy.db"));
    TFixedAssetRepository repo(&db.Connection);
    repo.CreateSchema();
    // The cards go in under one transaction, so the thousand inserts share a single commit.
    RunInTransaction(db.Connection, [&] {
        TDbQuery insert(db.Connection,
                        QStringLiteral("INSERT INTO srodek_trwaly (id_firma, numer_inwentarzowy, nazwa, symbol_kst, "
                                       "data_nabycia, data_przyjecia, data_wprowadzenia, wartosc_poczatkowa, stawka, "
                                       "data_utworzenia) VALUES (:id_firma, :numer, :nazwa, '491', :dzien, :dzien, "
                                       ":dzien, :wartosc, 20, :dzien)"));
        for (int i = 1; i <= kCards; ++i) {
            // Entered in December 2024: 60 months of 2025..2029 each.
            const QDate day(2024, 12, 1 + i % 28);
            SetParamId(insert, u"id_firma", db.CompanyId);
            SetParamText(insert, u"numer", QStringLiteral("ST/2024/%1").arg(i, 4, 10, QChar(u'0')));
            SetParamText(insert, u"nazwa", QStringLiteral("Maszyna %1").arg(i));
            // The day runs from 1 to 28, so the date stays within December 2024. The one parameter
            // fills four date columns of the row.
            SetParamDate(insert, u"dzien", day);
            // At 20% a year a card lasts 60 months, and steps of 60 keep the monthly amount whole:
            // i = 1 gives 6060 / 60 = 101 a month, and i = 500 wraps back to 6000 / 60 = 100.
            SetParamCurrency(insert, u"wartosc", Money::FromInt(6000 + 60 * (i % 500)));
            insert.ExecSQL();
        }
    });
}

TBenchCompanyDb& Db() { return BenchFixture<TBenchCompanyDb>(Build); }

// Only the records go. The cards stay, as both the raw inserts and the generation need them.
void Clear(TBenchCompanyDb& db) { db.Connection.ExecDirect(QStringLiteral("DELETE FROM amortyzacja_odpis")); }

void BM_RawInsert(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    for (auto _ : state) {
        state.PauseTiming();
        Clear(db);
        state.ResumeTiming();
        RunInTransaction(db.Connection, [&] {
            TDbQuery insert(db.Connection,
                            QStringLiteral("INSERT INTO amortyzacja_odpis (id_firma, id_srodek_trwaly, rok, miesiac, "
                                           "kwota, kwota_niekosztowa, umorzenie, wartosc_netto, jednorazowy, stan, "
                                           "data_utworzenia, data_modyfikacji) VALUES (:firma, :karta, :rok, :miesiac, "
                                           ":kwota, 0, :umorzenie, :netto, 0, 1, :teraz, :teraz)"));
            // Read once per pass, so all rows carry the same stamp and the clock is not asked
            // 60,000 times.
            const QDateTime now = QDateTime::currentDateTime();
            for (int card = 1; card <= kCards; ++card)
                for (int m = 0; m < kMonths; ++m) {
                    SetParamId(insert, u"firma", db.CompanyId);
                    // The loop number is used as the card's id, which relies on the cards having
                    // the ids 1 to kCards.
                    SetParamId(insert, u"karta", card);
                    // Splits the running month into year and month: m = 0 gives 2025 and 1, m = 59
                    // gives 2029 and 12.
                    insert.ParamByName(u"rok").SetAsInteger(2025 + m / 12);
                    insert.ParamByName(u"miesiac").SetAsInteger(1 + m % 12);
                    SetParamCurrency(insert, u"kwota", Money::FromInt(100));
                    // Each card gets the same flat amounts, whatever its own value: after m = 59
                    // the sum is 6000 and the net value below is 0.
                    SetParamCurrency(insert, u"umorzenie", Money::FromInt(100 * (m + 1)));
                    SetParamCurrency(insert, u"netto", Money::FromInt(6000 - 100 * (m + 1)));
                    SetParamDate(insert, u"teraz", now);
                    insert.ExecSQL();
                }
        });
    }
}

void BM_FirstGeneration(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    TFixedAssetRepository repo(&db.Connection);
    for (auto _ : state) {
        state.PauseTiming();
        Clear(db);
        state.ResumeTiming();
        // Created reaches kRows only when the table was emptied first; rows already present would
        // be counted elsewhere in the result.
        if (repo.GenerateDepreciation(db.CompanyId, 2029, 12).Created != kRows)
            state.SkipWithError("wrong count");
    }
}

void BM_RawRead(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    TFixedAssetRepository repo(&db.Connection);
    repo.GenerateDepreciation(db.CompanyId, 2029, 12);
    for (auto _ : state) {
        qint64 sum = 0;
        qint64 rows = 0;
        TDbQuery q(db.Connection, QStringLiteral("SELECT * FROM amortyzacja_odpis WHERE id_firma = :id"));
        SetParamId(q, u"id", db.CompanyId);
        // Turning every field into text makes the run fetch each column, not just step over the
        // rows.
        for (q.Open(); !q.Eof(); q.Next(), ++rows)
            for (int i = 0; i < q.FieldCount(); ++i)
                sum += q.Field(i).AsString().size();
        if (rows != kRows)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(sum);
    }
}

void BM_SecondGeneration(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    TFixedAssetRepository repo(&db.Connection);
    // Brings the table up to date outside the timing, so that the first timed pass already finds
    // all its rows.
    repo.GenerateDepreciation(db.CompanyId, 2029, 12);
    for (auto _ : state)
        if (repo.GenerateDepreciation(db.CompanyId, 2029, 12).Unchanged != kRows)
            state.SkipWithError("wrong count");
}

// The number of passes is fixed, so the library does not add more to reach its minimum running
// time.
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstGeneration)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SecondGeneration)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
