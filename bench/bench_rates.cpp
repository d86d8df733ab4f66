// A year's synchronisation of exchange rates: about 8,000 rates of 250 tables
// stored by the repository in one transaction (with its check of what is
// stored already), beside bare inserts of the same rows through TDbQuery.
#include "core/db/DbMigrator.h"
#include "masterdata/rates/ExchangeRateRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <QTemporaryDir>
#include <memory>
#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Gives one table for each publication day of 2025, each with one rate for each of the 32 codes,
// so 250 days make 8,000 rates. Both benchmarks call it before their loops, so the building of the
// data is not timed.
std::vector<TNbpTable> YearOfTables()
{
    std::vector<TNbpTable> tables;
    const QStringList codes = {"THB", "USD", "AUD", "HKD", "CAD", "NZD", "SGD", "EUR", "HUF", "CHF", "GBP",
                               "UAH", "JPY", "CZK", "DKK", "ISK", "NOK", "SEK", "RON", "BGN", "TRY", "ILS",
                               "CLP", "PHP", "MXN", "ZAR", "BRL", "MYR", "IDR", "INR", "KRW", "CNY"};
    int number = 0;
    for (const QDate& day : NbpPublicationDays(QDate(2025, 1, 1), QDate(2025, 12, 31))) {
        TNbpTable t;
        // The counter goes up before it is used and is padded to three digits, so the first table
        // is 001/A/NBP/2025 and each number occurs once.
        t.TableNo = QStringLiteral("%1/A/NBP/2025").arg(++number, 3, 10, QChar(u'0'));
        t.EffectiveDate = day;
        for (int i = 0; i < codes.size(); ++i) {
            TExchangeRate r;
            r.CurrencyCode = codes[i];
            // Currencies lie 0.1 apart and each table adds 0.00001: the first code in table 1 gets
            // 1.00001, the last (i = 31) in table 250 gets 4.1025. A year's drift stays far below
            // 0.1, so no two rates are alike.
            r.Rate = 1.0 + i / 10.0 + number / 100000.0;
            t.Rates.push_back(r);
        }
        tables.push_back(std::move(t));
    }
    return tables;
}

// A fresh database file with the rates tables.
std::unique_ptr<TDbConnection> NewRatesDatabase(const QTemporaryDir& dir)
{
    auto c = std::make_unique<TDbConnection>();
    c->OpenSQLite(dir.filePath(QStringLiteral("b.db")));
    TExchangeRateRepository(c.get()).CreateSchema();
    return c;
}

void BM_SaveNbpTables(benchmark::State& state)
{
    const std::vector<TNbpTable> tables = YearOfTables();
    RegisterExchangeRateMigrations();
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before the connection, so it is destroyed after it: the database file is closed
        // before its directory is removed.
        QTemporaryDir dir;
        const auto c = NewRatesDatabase(dir);
        TExchangeRateRepository repository(c.get());
        state.ResumeTiming();
        benchmark::DoNotOptimize(repository.SaveNbpTables(tables));
    }
}

void BM_BareInserts(benchmark::State& state)
{
    const std::vector<TNbpTable> tables = YearOfTables();
    RegisterExchangeRateMigrations();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const auto connection = NewRatesDatabase(dir);
        TDbConnection& c = *connection;
        state.ResumeTiming();
        // One transaction around all rows, as in the repository's save. Without it SQLite would
        // commit each insert by itself, and the comparison would measure commits.
        c.StartTransaction();
        // Built once for all rows; the loops below only set new parameter values and execute it
        // again.
        TDbQuery q(c, QStringLiteral("INSERT INTO kurs_waluty (waluta, data_kursu, kurs, numer_tabeli, zrodlo, wprowadzil, "
                                     "data_wprowadzenia) VALUES (:waluta, :data_kursu, :kurs, :numer_tabeli, :zrodlo, "
                                     ":wprowadzil, :data_wprowadzenia)"));
        const QDateTime now = QDateTime::currentDateTime();
        for (const TNbpTable& t : tables) {
            for (const TExchangeRate& r : t.Rates) {
                q.ParamByName(u"waluta").SetAsString(r.CurrencyCode);
                q.ParamByName(u"data_kursu").SetAsDate(t.EffectiveDate);
                q.ParamByName(u"kurs").SetAsFloat(r.Rate);
                q.ParamByName(u"numer_tabeli").SetAsString(t.TableNo);
                q.ParamByName(u"zrodlo").SetAsSmallInt(1);
                q.ParamByName(u"wprowadzil").SetNull(ftWideString);
                q.ParamByName(u"data_wprowadzenia").SetAsDateTime(now);
                q.ExecSQL();
            }
        }
        c.Commit();
    }
}

} // namespace

BENCHMARK(BM_SaveNbpTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareInserts)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
