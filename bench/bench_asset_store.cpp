// The card list of the fixed-asset register: GetAssets of 20,000 cards, beside
// reading the same SELECT raw (every column read, no cards built).
#include "assets/FixedAssetRepository.h"
#include "BenchSupport.h"
#include "core/db/DbParams.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Measures two ways of reading the same stored cards from one database that Build fills once. The
// raw benchmark runs the repository's own SELECT and turns every field into text, while the other
// lets GetAssets make card objects. Both compare the row count with the number inserted and report
// an error on a mismatch, so an incomplete read does not pass as a fast one.
constexpr int kStoredCards = 20000;

void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("srodki.db"));
    TFixedAssetRepository repo(&db.Connection);
    repo.CreateSchema();
    // A single transaction spares SQLite a commit for each of the 20,000 inserts.
    RunInTransaction(db.Connection, [&] {
        TDbQuery insert(db.Connection,
                        QStringLiteral("INSERT INTO srodek_trwaly (id_firma, numer_inwentarzowy, nazwa, symbol_kst, "
                                       "data_nabycia, data_przyjecia, data_wprowadzenia, dokument, wartosc_poczatkowa, "
                                       "stawka, uwagi, data_utworzenia) VALUES (:id_firma, :numer, :nazwa, '491', :dzien, "
                                       ":dzien, :dzien, :dokument, :wartosc, 10, :uwagi, :utworzono)"));
        for (int i = 1; i <= kStoredCards; ++i) {
            // Ten cards share each day, from 2020-01-01 to 2025-06-22. Card 42 gets 2020-02-12 and
            // the number ST/2020/00042.
            const QDate day = QDate(2020, 1, 1).addDays(i % 2000);
            SetParamId(insert, u"id_firma", db.CompanyId);
            SetParamText(insert, u"numer", QStringLiteral("ST/%1/%2").arg(day.year()).arg(i, 5, 10, QChar(u'0')));
            SetParamText(insert, u"nazwa", QStringLiteral("Maszyna %1").arg(i));
            SetParamDate(insert, u"dzien", day);
            SetParamText(insert, u"dokument", QStringLiteral("FV %1/2020").arg(i));
            // Values repeat only after 9973 cards; card 1 has the raw value 10000 + 123400 =
            // 133400.
            SetParamCurrency(insert, u"wartosc", Money::FromRaw(qint64(i % 9973) * 10000 + 123400));
            // One card in three has remarks, so the column holds both filled and empty values.
            SetParamText(insert, u"uwagi", i % 3 == 0 ? QStringLiteral("uwagi") : QString());
            SetParamDate(insert, u"utworzono", QDateTime(day, QTime(12, 0)));
            insert.ExecSQL();
        }
    });
}

TBenchCompanyDb& Db() { return BenchFixture<TBenchCompanyDb>(Build); }

void BM_RawCards(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    for (auto _ : state) {
        qint64 sum = 0;
        qint64 rows = 0;
        // The query is made inside the loop, so its preparation counts towards the raw time.
        TDbQuery q(db.Connection, TFixedAssetRepository::CardSelectSql(QStringLiteral("id_firma = :id")));
        SetParamId(q, u"id", db.CompanyId);
        // The row counter advances together with the cursor. Summing text lengths forces each
        // field to be read and converted, and gives a result that must be kept.
        for (q.Open(); !q.Eof(); q.Next(), ++rows)
            for (int i = 0; i < q.FieldCount(); ++i)
                sum += q.Field(i).AsString().size();
        if (rows != kStoredCards)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(sum);
    }
}

void BM_GetAssets(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    // Made once outside the loop; only GetAssets is timed.
    TFixedAssetRepository repo(&db.Connection);
    for (auto _ : state) {
        const TFixedAssets cards = repo.GetAssets(db.CompanyId);
        if (cards.size() != kStoredCards)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(cards.data());
    }
}

BENCHMARK(BM_RawCards)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetAssets)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
