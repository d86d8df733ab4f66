// The catalogue update at start: all built-in values stored already, and a
// published file of 500 new lines, against bare SQLite reading the same table
// and inserting the same rows with one prepared statement.
#include "masterdata/indicators/IndicatorService.h"
#include "platform/db/DbConnection.h"

#include <QTemporaryDir>
#include <memory>
#include <sqlite3.h>
#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Makes a catalogue text of 500 lines, which the two benchmarks add to a table that already holds
// the built-in values. BM_UpdateFromCatalog sends it through the service, and BM_RawReadAndInsert
// does the reading and writing on the SQLite handle of the same kind of database. After each pass
// the added rows are deleted with the clock stopped, so the next pass has 500 to add again. The
// deletion goes by date, so the first date in the text and the one in RemoveFileRows must be
// changed together.
QString PublishedFile()
{
    const TIndicatorDefinitions definitions = BuiltInDefinitions();
    QString text = QStringLiteral("kod;obowiazuje_od;wartosc;akt_prawny\n");
    const QDate first(2031, 1, 1);
    // The codes repeat in a cycle but the date moves on a day with every line, so no two lines
    // share a date: i = 0 gives 2031-01-01 and i = 499 gives 2032-05-14. The list of definitions
    // must not be empty, as its size is the divisor.
    for (int i = 0; i < 500; ++i)
        text += definitions[size_t(i) % definitions.size()].Code + u';'
              + first.addDays(i).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(";1,5;M.P. 2030 poz. ")
              + QString::number(i) + u'\n';
    return text;
}

// The members are built in the order of use and destroyed in reverse: the service and the
// repository go before the connection, and the connection closes the file before its directory is
// removed.
struct TBenchDatabase {
    QTemporaryDir Dir;
    std::unique_ptr<TDbConnection> Connection;
    std::unique_ptr<TIndicatorRepository> Repository;
    std::unique_ptr<TIndicatorService> Service;

    TBenchDatabase()
    {
        // The migrations have to be registered before CreateSchema is called below.
        RegisterIndicatorMigrations();
        Connection = std::make_unique<TDbConnection>();
        Connection->OpenSQLite(Dir.filePath(QStringLiteral("b.db")));
        Repository = std::make_unique<TIndicatorRepository>(Connection.get());
        Repository->CreateSchema();
        Service = std::make_unique<TIndicatorService>(Repository.get());
        Service->UpdateFromCatalog(); // every built-in value stored
    }
    // The dates are compared as text. A stored '2031-01-01 00:00:00.000' is longer than the bare
    // date and so sorts after it, which includes the first day.
    void RemoveFileRows() { Connection->ExecDirect(QStringLiteral("DELETE FROM wskaznik_wartosc WHERE data_od >= '2031-01-01'")); }
};

void BM_UpdateFromCatalog(benchmark::State& state)
{
    TBenchDatabase db;
    const QString text = PublishedFile();
    // Set only after the constructor has stored the built-in values, so the 500 lines are left for
    // the timed passes. The text is parsed whenever the function is called, and it is captured by
    // reference, so it must live as long as updates run.
    db.Service->SetServerCatalog([&text] { return ParseIndicatorCatalog(text, QStringLiteral("bench")); });
    for (auto _ : state) {
        const TIndicatorUpdateResult result = db.Service->UpdateFromCatalog();
        // The full 500 are added only if the rows of the pass before were deleted.
        if (result.Added != 500)
            state.SkipWithError("the update did not add the file's 500 values");
        state.PauseTiming();
        db.RemoveFileRows();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpdateFromCatalog)->Unit(benchmark::kMillisecond);

// Bare SQLite: read every row of the table, then insert the same 500 rows
// with one prepared statement in one transaction.
void BM_RawReadAndInsert(benchmark::State& state)
{
    TBenchDatabase db;
    // Parsed once ahead of the loop, so the raw figure holds no parsing time.
    const TIndicatorCatalogFile file = ParseIndicatorCatalog(PublishedFile(), {});
    sqlite3* handle = db.Connection->SQLiteHandle();
    for (auto _ : state) {
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(handle,
                           "SELECT id, kod, data_od, wartosc, zrodlo, akt_prawny, wprowadzil, data_wprowadzenia "
                           "FROM wskaznik_wartosc ORDER BY kod, data_od DESC",
                           -1, &read, nullptr);
        int rows = 0;
        while (sqlite3_step(read) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(read, 1));
            benchmark::DoNotOptimize(sqlite3_column_text(read, 2));
            benchmark::DoNotOptimize(sqlite3_column_double(read, 3));
            ++rows;
        }
        sqlite3_finalize(read);
        benchmark::DoNotOptimize(rows);
        // IMMEDIATE takes the write lock at once instead of at the first insert, and the one
        // transaction saves a commit per row.
        sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(handle,
                           "INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, akt_prawny, wprowadzil, "
                           "data_wprowadzenia) VALUES (?, ?, ?, 1, ?, NULL, ?)",
                           -1, &insert, nullptr);
        const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
        for (const TIndicatorValue& v : file.Values) {
            const QByteArray code = v.Code.toUtf8();
            // Midnight is written out in full, so the stored text has the form that RemoveFileRows
            // and the sorting rely on.
            const QByteArray day = v.ValidFrom.toString(QStringLiteral("yyyy-MM-dd 00:00:00.000")).toUtf8();
            const QByteArray act = v.LegalAct.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes. The bindings survive the reset below,
            // while these byte arrays end with each turn of the loop.
            sqlite3_bind_text(insert, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, day.constData(), int(day.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, v.Value.ToDouble());
            sqlite3_bind_text(insert, 4, act.constData(), int(act.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, now.constData(), int(now.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        db.RemoveFileRows();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RawReadAndInsert)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
