// The de minimis register: GetAids of 10,000 aids of one company, beside
// reading the same SELECT raw (every column read, no aids built).
#include "assets/DeMinimisRepository.h"
#include "BenchSupport.h"
#include "core/db/DbParams.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Times GetAids for a company with 10,000 aids, beside a plain read of the same rows. Build
// creates the table through the repository and fills it with one reused INSERT inside a
// transaction. The plain read walks all the fields as text without building aids, so the
// difference between the two shows the cost of making the objects. Both benchmarks report an error
// if the number of rows is wrong.
constexpr int kStoredAids = 10000;

// The comparison holds only while this text matches the query behind GetAids. Five aids share each
// grant date, so the id decides their order.
const QString AidsSql = QStringLiteral(
    "SELECT * FROM pomoc_de_minimis WHERE id_firma = :id_firma ORDER BY data_udzielenia DESC, id DESC");

void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("deminimis.db"));
    TDeMinimisRepository repo(&db.Connection);
    repo.CreateSchema();
    RunInTransaction(db.Connection, [&] {
        // Some names occur more than once: :dzien is both the grant date and the write-off month,
        // and :wartosc and :utworzono each fill two columns. Each is set once per row.
        TDbQuery insert(db.Connection,
                        QStringLiteral("INSERT INTO pomoc_de_minimis (id_firma, rodzaj, stan, data_udzielenia, podmiot, "
                                       "podstawa_prawna, forma, id_srodka_trwalego, opis, wartosc_poczatkowa, "
                                       "kwota_odpisu, miesiac_odpisu, stawka_amortyzacji, stawka_podatku, "
                                       "stopa_referencyjna, wartosc_zl, kurs_euro, nr_zaswiadczenia, uwagi, utworzyl, "
                                       "data_utworzenia, data_modyfikacji) VALUES (:id_firma, :rodzaj, 1, :dzien, "
                                       "'Naczelnik Urzędu Skarbowego w Radomiu', 'art. 22k ust. 7-13', 'ulga "
                                       "podatkowa', :srodek, :opis, :wartosc, :wartosc, :dzien, 20, 32, 6.73, :pomoc, "
                                       "4.2345, :numer, :uwagi, 'admin', :utworzono, :utworzono)"));
        for (int i = 1; i <= kStoredAids; ++i) {
            // Runs from 1 January 2020 to 22 June 2025, then starts over: i = 2000 is 1 January
            // 2020 again.
            const QDate day = QDate(2020, 1, 1).addDays(i % 2000);
            SetParamId(insert, u"id_firma", db.CompanyId);
            // Cycles through 1 to 4: i = 3 gives 4 and i = 4 gives 1.
            SetParamInteger(insert, u"rodzaj", i % 4 + 1);
            SetParamDate(insert, u"dzien", day);
            SetParamInteger(insert, u"srodek", i);
            // The number is padded to five digits, so i = 7 gives ST/2020/00007 Maszyna.
            SetParamText(insert, u"opis", QStringLiteral("ST/%1/%2 Maszyna").arg(day.year()).arg(i, 5, 10, QChar(u'0')));
            // Raw amounts have four decimals: i = 1 gives 133400, which is 13.34. The aid below
            // repeats after 997 rows and starts at 1.12.
            SetParamCurrency(insert, u"wartosc", Money::FromRaw(qint64(i % 9973) * 10000 + 123400));
            SetParamCurrency(insert, u"pomoc", Money::FromRaw(qint64(i % 997) * 10000 + 1200));
            // Even rows have a certificate number and every third row has remarks; the rest pass a
            // null QString, so the reads meet both filled and missing texts.
            SetParamText(insert, u"numer", i % 2 == 0 ? QStringLiteral("US/%1").arg(i) : QString());
            SetParamText(insert, u"uwagi", i % 3 == 0 ? QStringLiteral("uwagi") : QString());
            SetParamDate(insert, u"utworzono", QDateTime(day, QTime(12, 0)));
            insert.ExecSQL();
        }
    });
}

TBenchCompanyDb& Db() { return BenchFixture<TBenchCompanyDb>(Build); }

void BM_RawAids(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    for (auto _ : state) {
        qint64 sum = 0;
        qint64 rows = 0;
        // Created inside the loop, so each iteration includes setting up the query as well as
        // reading it.
        TDbQuery q(db.Connection, AidsSql);
        SetParamId(q, u"id_firma", db.CompanyId);
        // The fields are counted from the result, so a column added to the table is read too, as
        // the query selects all of them.
        for (q.Open(); !q.Eof(); q.Next(), ++rows)
            for (int i = 0; i < q.FieldCount(); ++i)
                sum += q.Field(i).AsString().size();
        if (rows != kStoredAids)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(sum);
    }
}

void BM_GetAids(benchmark::State& state)
{
    TBenchCompanyDb& db = Db();
    // Made once before the loop, which leaves GetAids and the release of its list as the timed
    // work.
    TDeMinimisRepository repo(&db.Connection);
    for (auto _ : state) {
        const TDeMinimisAids aids = repo.GetAids(db.CompanyId);
        if (aids.size() != kStoredAids)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(aids.data());
    }
}

// Both run a fixed five iterations, so their times rest on the same number of reads.
BENCHMARK(BM_RawAids)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetAids)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
