// A revenue-record year of 100,000 entries with two rates each: reading it
// through the ledger repository (records, rates, book order) beside raw
// SQLite reading every column of the same rows of both tables. And a book
// year of 20,000 entries: saving an entry of 2 January, which renumbers the
// whole year, beside reading the year raw and rewriting its 20,000 numbers
// with one reused statement.
#include "BenchSupport.h"
#include "ledger/repository/LedgerRepository.h"
#include "platform/db/DbConnection.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <vector>

using namespace vendaro;

namespace {

constexpr int kEntries = 100000;
constexpr int kYear = 2025;

// Fills the revenue-record year read by the first pair of benchmarks: 100,000 entries and 200,000
// rate rows, inserted in one transaction so that SQLite does not commit each one separately.
void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("ledger.db"));
    TLedgerRepository repo(&db.Connection);
    repo.CreateSchema();
    db.Connection.StartTransaction();
    for (int i = 0; i < kEntries; ++i) {
        // 2025 has 365 days, so offsets 0 to 364 run from 1 January to 31 December and no entry
        // falls outside the year being read.
        TLedgerEntry e = NewLedgerEntry(db.CompanyId, lkRevenueRecord, QDate(kYear, 1, 1).addDays(i % 365));
        e.OrdinalNo = i + 1;
        e.DocumentNo = QStringLiteral("FV %1/%2").arg(i + 1).arg(kYear);
        e.ContractorTaxId = QStringLiteral("5260250995");
        e.Description = QStringLiteral("Sprzedaż towarów");
        // Two different rates per entry, so reading has to attach two rate rows to each record.
        // 8.5 is parsed from text because FromInt takes whole numbers only.
        AddRateAmount(e.Rates, Money::Parse(u"8.5"), Money::FromInt(100 + i % 1000));
        AddRateAmount(e.Rates, Money::FromInt(3), Money::FromInt(20 + i % 100));
        repo.InsertEntry(e, QStringLiteral("admin"));
    }
    db.Connection.Commit();
}

TBenchCompanyDb& Database() { return BenchFixture<TBenchCompanyDb>(Build); }

void BM_GetEntriesRevenueYear(benchmark::State& state)
{
    TBenchCompanyDb& db = Database();
    TLedgerRepository repo(&db.Connection);
    qint64 rows = 0;
    for (auto _ : state) {
        const TLedgerEntryArray entries = repo.GetEntries(db.CompanyId, lkRevenueRecord, kYear, 1, 12);
        // Counts entries, not rate rows: the rates sit inside their entries and do not add to this
        // number.
        rows = entries.size();
        benchmark::DoNotOptimize(entries.constData());
    }
    state.counters["rows"] = double(rows);
}

// The floor: every column of the year's entries and of their rates, read by
// SQLite itself without records.
void BM_RawSqliteEntriesAndRates(benchmark::State& state)
{
    TBenchCompanyDb& db = Database();
    sqlite3* handle = db.Connection.SQLiteHandle();
    // The column list is the shared constant kLedgerEntryColumns, so a column added there is read
    // here too. The kind and the year are literals, though: a change of kYear must be repeated in
    // this statement and in the next.
    const QByteArray entries = (QStringLiteral("SELECT id, ") + kLedgerEntryColumns
                                + QStringLiteral(" FROM ksiega_zapis WHERE id_firma = :firma AND rodzaj = 2 AND "
                                                 "rok = 2025 AND miesiac BETWEEN 1 AND 12"))
                                   .toUtf8();
    // The rates are chosen by a subquery with the same conditions as the entries above, so both
    // statements cover the same set of entries. Nothing joins a rate to its entry; that work
    // belongs to the repository's side of the comparison.
    const QByteArray rates = QByteArrayLiteral(
        "SELECT id_ksiega_zapis, stawka, kwota FROM ksiega_zapis_stawka WHERE id_ksiega_zapis IN (SELECT id FROM "
        "ksiega_zapis WHERE id_firma = :firma AND rodzaj = 2 AND rok = 2025 AND miesiac BETWEEN 1 AND 12)");
    qint64 rows = 0;
    for (auto _ : state) {
        // Both statements are prepared again in each iteration, so their preparation is part of
        // the measured time.
        for (const QByteArray& sql : {entries, rates}) {
            sqlite3_stmt* stmt = nullptr;
            // When preparing fails, SQLite leaves stmt null, so there is nothing to finalize
            // before returning.
            if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(handle));
                return;
            }
            // The parameter is found by name, so the same call serves both statements wherever
            // :firma stands in them.
            sqlite3_bind_int(stmt, sqlite3_bind_parameter_index(stmt, ":firma"), db.CompanyId);
            benchmark::DoNotOptimize(BenchReadAllColumns(stmt, rows));
            // Each statement is released before the next one is prepared into the same variable.
            sqlite3_finalize(stmt);
        }
    }
    state.counters["rows"] = double(rows);
}

constexpr int kBookEntries = 20000;

// Fills the book year for the renumbering pair. The dates start on 3 January and, with offsets up
// to 359, end on 28 December, which leaves 2 January free for the entry that
// BM_SaveEntryRenumbersYear puts in front of them all.
void BuildBook(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("book.db"));
    TLedgerRepository repo(&db.Connection);
    repo.CreateSchema();
    db.Connection.StartTransaction();
    for (int i = 0; i < kBookEntries; ++i) {
        TLedgerEntry e = NewLedgerEntry(db.CompanyId, lkBook, QDate(kYear, 1, 3).addDays(i % 360));
        e.DocumentNo = QStringLiteral("FV %1/%2").arg(i + 1).arg(kYear);
        e.Description = QStringLiteral("Sprzedaż towarów");
        e.SalesRevenue = Money::FromInt(100 + i % 1000);
        repo.InsertEntry(e, QStringLiteral("admin"));
    }
    // The entries get their starting numbers here, in the same transaction as the inserts, so the
    // benchmarks begin with a numbered year.
    repo.RenumberEntries(db.CompanyId, lkBook, kYear);
    db.Connection.Commit();
}

// A database of its own, in book.db, apart from the revenue-record one that Database() returns,
// although both have the same type.
TBenchCompanyDb& Book() { return BenchFixture<TBenchCompanyDb>(1, BuildBook); }

void BM_SaveEntryRenumbersYear(benchmark::State& state)
{
    TBenchCompanyDb& db = Book();
    TLedgerRepository repo(&db.Connection);
    for (auto _ : state) {
        // Dated one day before the earliest entry of the fixture, so it comes first in the year
        // and all 20,000 numbers behind it have to move by one. A later date would leave part of
        // the year untouched and measure less.
        TLedgerEntry e = NewLedgerEntry(db.CompanyId, lkBook, QDate(kYear, 1, 2));
        e.DocumentNo = QStringLiteral("N 1");
        e.Description = QStringLiteral("Zakup");
        e.OtherCosts = Money::FromInt(10);
        repo.SaveEntry(e, QStringLiteral("admin"));
        state.PauseTiming(); // taking it out again renumbers too: not measured
        repo.DeleteEntry(e.Id);
        state.ResumeTiming();
    }
    state.counters["entries"] = double(kBookEntries);
}

// The floor: the year read raw, then every number written again with one
// prepared statement, in one transaction.
void BM_RawReadYearAndRewriteNumbers(benchmark::State& state)
{
    TBenchCompanyDb& db = Book();
    sqlite3* handle = db.Connection.SQLiteHandle();
    const QByteArray read = (QStringLiteral("SELECT id, ") + kLedgerEntryColumns
                             + QStringLiteral(" FROM ksiega_zapis WHERE id_firma = :firma AND rodzaj = 1 AND rok = 2025"))
                                .toUtf8();
    for (auto _ : state) {
        // IMMEDIATE takes SQLite's write lock before the read, so the transaction does not have to
        // turn from reader into writer halfway.
        BenchExec(handle, "BEGIN IMMEDIATE");
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(handle, read.constData(), int(read.size()), &stmt, nullptr);
        // :firma is the only parameter of the statement, so its index is 1.
        sqlite3_bind_int(stmt, 1, db.CompanyId);
        // The ids are collected first and the SELECT is finalized before the first UPDATE, so no
        // row is changed while a scan of the same table is still open.
        std::vector<int> ids;
        ids.reserve(kBookEntries);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Every column is asked for as text, so SQLite has to produce each value, numbers
            // included.
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
            // Column 0 is the id, because the SELECT names it ahead of the shared column list.
            ids.push_back(sqlite3_column_int(stmt, 0));
        }
        sqlite3_finalize(stmt);
        sqlite3_stmt* update = nullptr;
        // A length of -1 makes SQLite read the text up to its terminating zero.
        sqlite3_prepare_v2(handle, "UPDATE ksiega_zapis SET lp = ?1 WHERE id = ?2", -1, &update, nullptr);
        int lp = 0;
        for (int id : ids) {
            // lp runs from 1 to 20,000, so the first row is given 2 and the last 20,001; the
            // subtraction after the loop turns these into 1 to 20,000.
            sqlite3_bind_int(update, 1, ++lp + 1); // a number that differs, as a shift by one does
            sqlite3_bind_int(update, 2, id);
            sqlite3_step(update);
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // without this line only the first id would be updated.
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        state.PauseTiming(); // the numbers back as they were: not measured
        // Runs before COMMIT, so the shifted numbers and their correction are committed together
        // and the next iteration again writes numbers that differ from the stored ones.
        BenchExec(handle, "UPDATE ksiega_zapis SET lp = lp - 1");
        state.ResumeTiming();
        // Timing is on again by now, so the cost of committing counts towards the floor.
        BenchExec(handle, "COMMIT");
    }
    state.counters["entries"] = double(kBookEntries);
}

BENCHMARK(BM_RawReadYearAndRewriteNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveEntryRenumbersYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSqliteEntriesAndRates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetEntriesRevenueYear)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
