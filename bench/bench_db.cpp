// Inserting and reading back 100,000 rows through TDbQuery in one transaction,
// beside the same work on the raw sqlite3 API with one reused statement.
#include "platform/db/DbConnection.h"
#include "base/Money.h"
#include "platform/db/DbQuery.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

// Times the same work done through TDbQuery and through the sqlite3 API: 100,000 inserts in one
// transaction, then a read of all the rows with every column added to a sum. Each iteration starts
// on an empty database in its own temporary directory, created while the clock is paused.
// TRatioReporter prints the usual table and collects the time per iteration of both sides, from
// which main prints the ratio of the means.
constexpr int kRows = 100000;
// Both benchmarks create their table from this text, and TDbQuery's side converts it with
// fromLatin1, so it must stay within Latin-1.
const char* kCreate = "CREATE TABLE t (id INTEGER PRIMARY KEY, nazwa VARCHAR(100), kwota DECIMAL(18,4), data TIMESTAMP)";

void BM_TDbQuery(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before the connection, so it is destroyed after it and the database file is
        // closed before its directory is removed.
        QTemporaryDir dir;
        TDbConnection c;
        c.OpenSQLite(dir.filePath(QStringLiteral("b.db")));
        c.ExecDirect(QString::fromLatin1(kCreate));
        state.ResumeTiming();

        c.StartTransaction();
        TDbQuery ins(c, QStringLiteral("INSERT INTO t (id, nazwa, kwota, data) VALUES (:id, :nazwa, :kwota, :data)"));
        // The parameters are looked up by name once and the references reused, which keeps 400,000
        // lookups out of the loop.
        TDbParam& id = ins.ParamByName(u"id");
        TDbParam& nazwa = ins.ParamByName(u"nazwa");
        TDbParam& kwota = ins.ParamByName(u"kwota");
        TDbParam& data = ins.ParamByName(u"data");
        const QDateTime when(QDate(2026, 1, 1), QTime(0, 0));
        const QString name = QStringLiteral("Kontrahent");
        for (int i = 0; i < kRows; ++i) {
            id.SetAsInteger(i + 1);
            nazwa.SetAsString(name);
            // The largest value, 99,999 * 137 = 13,699,863, fits an int. The raw benchmark stores
            // the same amounts divided by 10000, so i = 100 is 1.37 in both.
            kwota.SetAsMoney(Money::FromRaw(i * 137));
            data.SetAsDateTime(when);
            ins.ExecSQL();
        }
        c.Commit();
        TDbQuery sel(c, QStringLiteral("SELECT id, nazwa, kwota, data FROM t"));
        sel.Open();
        // Needs 64 bits: the amounts alone add up to 684,993,150,000.
        qint64 sum = 0;
        for (; !sel.Eof(); sel.Next()) {
            sum += sel.Field(0).AsInteger();
            sum += sel.Field(1).AsString().size();
            sum += sel.Field(2).AsMoney().Raw();
            sum += sel.Field(3).AsString().size();
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_RawSqlite(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        sqlite3_open(dir.filePath(QStringLiteral("r.db")).toUtf8().constData(), &db);
        sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
        state.ResumeTiming();

        // One transaction around all the inserts, as on the other side; without it SQLite would
        // commit every row separately.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t (id, nazwa, kwota, data) VALUES (?1, ?2, ?3, ?4)", -1, &ins, nullptr);
        for (int i = 0; i < kRows; ++i) {
            // Bind positions count from 1, while the column positions in the read below count from
            // 0.
            sqlite3_bind_int(ins, 1, i + 1);
            // SQLITE_STATIC lets SQLite use the text without copying it, which is valid because a
            // literal lives as long as the program.
            sqlite3_bind_text(ins, 2, "Kontrahent", -1, SQLITE_STATIC);
            sqlite3_bind_double(ins, 3, (i * 137) / 10000.0);
            sqlite3_bind_text(ins, 4, "2026-01-01 00:00:00.000", -1, SQLITE_STATIC);
            sqlite3_step(ins);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_stmt* sel = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, nazwa, kwota, data FROM t", -1, &sel, nullptr);
        qint64 sum = 0;
        while (sqlite3_step(sel) == SQLITE_ROW) {
            sum += sqlite3_column_int(sel, 0);
            // Turned into a QString to match the AsString call of the other benchmark. SQLite's
            // pointer is good only until the next step, so it is used at once.
            sum += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(sel, 1))).size();
            sum += qint64(sqlite3_column_double(sel, 2) * 10000);
            sum += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(sel, 3))).size();
        }
        // sqlite3_close refuses to close a connection that still has unfinalized statements.
        sqlite3_finalize(sel);
        sqlite3_close(db);
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_RawSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TDbQuery)->Unit(benchmark::kMillisecond);

} // namespace

// Prints the console table, then the ratio of the two mean times.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Repetitions also report aggregates such as the mean and median, which would count
            // the same runs twice; the check for zero iterations protects the division below.
            if (r.run_type != Run::RT_Iteration || r.iterations == 0)
                continue;
            // The accumulated time covers all iterations of a run: 3 s over 6 iterations gives 0.5
            // s.
            const double perIteration = r.real_accumulated_time / double(r.iterations);
            const std::string name = r.benchmark_name();
            // Whatever lacks RawSqlite in its name counts as ours, so another benchmark added here
            // would change the ratio.
            if (name.find("RawSqlite") != std::string::npos)
                Raw.push_back(perIteration);
            else
                Ours.push_back(perIteration);
        }
    }
    std::vector<double> Raw, Ours;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto mean = [](const std::vector<double>& v) {
        double s = 0;
        for (double x : v)
            s += x;
        return v.empty() ? 0.0 : s / double(v.size());
    };
    // A filter on the command line may run just one of the two; then no ratio is printed and
    // nothing is divided by zero.
    if (!reporter.Raw.empty() && !reporter.Ours.empty())
        std::printf("TDbQuery / sqlite3: %.2fx (target: at most 2x)\n", mean(reporter.Ours) / mean(reporter.Raw));
    return 0;
}
