// The month posting of a KPiR month of 10,000 documents (cash-register daily
// reports handed over by their feed from memory, so the figures are the
// ledger's own work): posting the empty month beside inserting the same rows
// raw with one reused statement, and the unchanged second run beside reading
// the month's rows raw.
#include "BenchSupport.h"
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/monthposting/LedgerPostResult.h"
#include "ledger/repository/LedgerRepository.h"
#include "platform/db/DbConnection.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <vector>

using namespace vendaro;

namespace {

// Measures the repository's Post on an empty month and on one already posted, each beside a raw
// SQLite counterpart. Build creates the reports in memory and a feed that answers from them, and
// Database() puts that feed into the provider before anything is posted. The benchmarks share the
// table ksiega_zapis, so what one leaves there is what the next one finds. PostedRows keeps a copy
// of the posted rows for the raw insert.
constexpr int kDocuments = 10000;
constexpr int kYear = 2025;
constexpr int kMonth = 3;
const QString kLogin = QStringLiteral("admin");

struct TMonthPostingDb : TBenchCompanyDb {
    std::shared_ptr<TLedgerFiscalFeed> Fiscal = std::make_shared<TLedgerFiscalFeed>();
    QList<TLedgerFiscalReport> Reports;
};

void Build(TMonthPostingDb& db)
{
    db.Open(QStringLiteral("monthposting.db"));
    BenchLedgerOwner(db, kYear);
    for (int i = 0; i < kDocuments; ++i) {
        TLedgerFiscalReport report;
        report.Id = i + 1;
        report.ReportNo = QString::number(i + 1);
        report.DeviceNo = QStringLiteral("ABC%1").arg(i % 40, 3, 10, QChar(u'0'));
        // Covers days 1 to 31, so kMonth has to be a month of 31 days; in a shorter one some dates
        // would be invalid.
        report.SaleDate = QDate(kYear, kMonth, 1 + i % 31);
        // The step of 37 gives each report a different amount. The first has a raw net of 100000
        // and a raw gross of 100000 * 123 / 100 = 123000.
        report.NetTotal = Money::FromRaw(qint64(100000 + i * 37));
        report.GrossTotal = report.NetTotal * 123 / 100;
        db.Reports << report;
    }
    // The feed holds a pointer to the list, not a copy, so db must stay in place for as long as
    // the feed is used.
    const QList<TLedgerFiscalReport>* reports = &db.Reports;
    // Answers yes without asking the connection, since the reports are not in the database.
    db.Fiscal->SchemaExists = [](TDbConnection&) { return true; };
    // The end date is exclusive: a range up to 1 April takes in 31 March and leaves out 1 April.
    // The whole list is scanned on each call, and that scan is part of the posting time.
    db.Fiscal->GetReports = [reports](TDbConnection&, int, const QDate& from, const QDate& to) {
        QList<TLedgerFiscalReport> list;
        for (const TLedgerFiscalReport& r : *reports)
            if (r.SaleDate >= from && r.SaleDate < to)
                list << r;
        return list;
    };
}

TMonthPostingDb& Database()
{
    TMonthPostingDb& db = BenchFixture<TMonthPostingDb>(Build);
    FillProvider<LedgerFiscalFeedProvider>(std::shared_ptr<const TLedgerFiscalFeed>(db.Fiscal));
    return db;
}

TLedgerPostResult PostMonth(TMonthPostingDb& db)
{
    TLedgerRepository repo(&db.Connection);
    // A fixed day, 10 April 2025, keeps the run independent of the real date. With kMonth at 12
    // this would ask for month 13, which is not a valid date.
    repo.SetToday(QDate(kYear, kMonth + 1, 10));
    return repo.Post(db.CompanyId, kYear, kMonth, kLogin);
}

void EmptyMonth(TMonthPostingDb& db)
{
    // Clears the whole table, whatever the month or company.
    BenchExec(db.Connection.SQLiteHandle(), "DELETE FROM ksiega_zapis");
}

// The rows of a posted month as SQLite holds them, every column but the id.
struct TRawRows {
    // Owned copies made by sqlite3_value_dup; the destructor frees each one.
    std::vector<std::vector<sqlite3_value*>> Rows;
    ~TRawRows()
    {
        for (auto& row : Rows)
            for (sqlite3_value* v : row)
                sqlite3_value_free(v);
    }
};

const TRawRows& PostedRows(TMonthPostingDb& db)
{
    // Only the first call empties and posts the month. Later calls return the kept rows and leave
    // the table as it is, so a caller can't count on finding the month posted afterwards.
    static TRawRows rows = [&db] {
        EmptyMonth(db);
        PostMonth(db);
        TRawRows raw;
        sqlite3* handle = db.Connection.SQLiteHandle();
        const QByteArray sql = (QStringLiteral("SELECT ") + kLedgerEntryColumns + QStringLiteral(" FROM ksiega_zapis"))
                                   .toUtf8();
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<sqlite3_value*> row;
            // The values of a column are valid only until the next step, so each is duplicated to
            // outlive the statement.
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                row.push_back(sqlite3_value_dup(sqlite3_column_value(stmt, c)));
            raw.Rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return raw;
    }();
    return rows;
}

void BM_PostEmptyMonth(benchmark::State& state)
{
    TMonthPostingDb& db = Database();
    int created = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyMonth(db);
        state.ResumeTiming();
        created = PostMonth(db).Created;
    }
    // A month posted in part would give too short a time, so anything but 10,000 new entries is an
    // error.
    if (created != kDocuments)
        state.SkipWithError("the month was not posted whole");
    state.counters["documents"] = double(created);
}

// The floor of the first run: the same rows inserted in one transaction with
// one prepared statement, every value already made.
void BM_RawInsertSameRows(benchmark::State& state)
{
    TMonthPostingDb& db = Database();
    const TRawRows& rows = PostedRows(db);
    sqlite3* handle = db.Connection.SQLiteHandle();
    const QByteArray sql = (QStringLiteral("INSERT INTO ksiega_zapis (") + kLedgerEntryColumns
                            + QStringLiteral(") VALUES (") + SqlParamList(kLedgerEntryColumns) + QStringLiteral(")"))
                               .toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        EmptyMonth(db);
        state.ResumeTiming();
        // The transaction, the preparing of the statement and the commit are all timed.
        BenchExec(handle, "BEGIN IMMEDIATE");
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &stmt, nullptr);
        for (const auto& row : rows.Rows) {
            // Columns count from 0 and parameters from 1. The order matches because the SELECT in
            // PostedRows and this INSERT use the same column list.
            for (int c = 0; c < int(row.size()); ++c)
                sqlite3_bind_value(stmt, c + 1, row[c]);
            if (sqlite3_step(stmt) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(handle));
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        BenchExec(handle, "COMMIT");
    }
    state.counters["documents"] = double(rows.Rows.size());
}

void BM_PostUnchangedMonth(benchmark::State& state)
{
    TMonthPostingDb& db = Database();
    PostedRows(db);
    // Done here again because PostedRows may return without touching the table, which an earlier
    // benchmark may have left in another state.
    EmptyMonth(db);
    PostMonth(db);
    int unchanged = 0;
    for (auto _ : state)
        unchanged = PostMonth(db).Unchanged;
    if (unchanged != kDocuments)
        state.SkipWithError("the second run was not unchanged");
    state.counters["documents"] = double(unchanged);
}

// The floor of the second run: every column of the month's rows read raw.
void BM_RawReadMonth(benchmark::State& state)
{
    TMonthPostingDb& db = Database();
    sqlite3* handle = db.Connection.SQLiteHandle();
    // The year and month are written out in the SQL and must be kept equal to kYear and kMonth.
    const QByteArray sql = (QStringLiteral("SELECT id, ") + kLedgerEntryColumns
                            + QStringLiteral(" FROM ksiega_zapis WHERE id_firma = ?1 AND rodzaj = 1 AND rok = 2025 AND "
                                             "miesiac = 3"))
                               .toUtf8();
    qint64 rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &stmt, nullptr);
        sqlite3_bind_int(stmt, 1, db.CompanyId);
        benchmark::DoNotOptimize(BenchReadAllColumns(stmt, rows));
        sqlite3_finalize(stmt);
    }
    state.counters["documents"] = double(rows);
}

// The order of registration matters: BM_RawReadMonth posts nothing itself and reads the month that
// BM_PostUnchangedMonth leaves in the table.
BENCHMARK(BM_PostEmptyMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInsertSameRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostUnchangedMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadMonth)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    // Takes out the feed that Database() put into the provider.
    options.Finish = [] { ClearProvider<LedgerFiscalFeedProvider>(); };
    return RunBenchMain(argc, argv, options);
}
