// Fifty stocktaking sheets of 2,000 lines each: reading them all through the
// ledger repository (records, codes, lines in order) beside raw SQLite
// reading every column of the same rows of both tables.
#include "BenchSupport.h"
#include "ledger/repository/LedgerRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

// Measures what it costs to read stocktaking sheets through the ledger repository. Database()
// hands both benchmarks a company database filled by Build, with 50 sheets and 100,000 lines in
// all. BM_GetInventories loads them as records, while BM_RawSqliteSheetsAndLines runs two plain
// statements on the handle of the same kind of connection. The raw time is a fair floor only while
// its SELECTs cover the same sheets and lines that GetInventories returns.
constexpr int kSheets = 50;
constexpr int kLines = 2000;

// Written straight through the table: saving also posts a KPiR entry, which
// needs owners and tax forms that have nothing to do with reading.
void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("stocktaking.db"));
    TLedgerRepository repo(&db.Connection);
    repo.CreateSchema();
    // One transaction holds all 100,050 inserts; without it SQLite would commit every insert by
    // itself and the filling would take far longer.
    db.Connection.StartTransaction();
    for (int s = 0; s < kSheets; ++s) {
        // Two sheets fall in each year, so no two share a date: s = 0 gives 1 January 2000, s = 1
        // gives 31 December 2000, and s = 49 ends at 31 December 2024.
        const QDate day = QDate(2000 + s / 2, s % 2 == 0 ? 1 : 12, s % 2 == 0 ? 1 : 31);
        // The sheet goes in before its lines, because the id returned here is what ties the 2,000
        // rows below to it.
        const int id = repo.InsertReturningId(
            QStringLiteral("spis_z_natury"), QStringLiteral("id_firma, data, przyczyna, wycena, wskaznik, wersja"),
            QStringLiteral(":firma, :data, :przyczyna, 2, 5.5, 1"), [&](TDbQuery& q) {
                q.ParamByName(u"firma").SetAsInteger(db.CompanyId);
                q.ParamByName(u"data").SetAsDate(day);
                q.ParamByName(u"przyczyna").SetAsInteger(s % 2 == 0 ? 1 : 2);
            });
        for (int i = 0; i < kLines; ++i)
            repo.InsertReturningId(QStringLiteral("spis_z_natury_pozycja"),
                                   QStringLiteral("id_spis_z_natury, lp, rodzaj, nazwa, jm, ilosc, cena, cena_zakupu, "
                                                  "obcy, uwagi, id_towar"),
                                   QStringLiteral(":spis, :lp, :rodzaj, :nazwa, 'szt.', :ilosc, :cena, 0, 0, "
                                                  "'półka 3', :towar"),
                                   [&](TDbQuery& q) {
                                       q.ParamByName(u"spis").SetAsInteger(id);
                                       q.ParamByName(u"lp").SetAsInteger(i + 1);
                                       // Values repeat in cycles of different lengths: line i =
                                       // 250 gets rodzaj 6, quantity 1 and price 53.
                                       q.ParamByName(u"rodzaj").SetAsInteger(1 + i % 7);
                                       q.ParamByName(u"nazwa").SetAsString(QStringLiteral("Towar %1").arg(i));
                                       q.ParamByName(u"ilosc").SetAsBCD(Money::FromInt(1 + i % 50));
                                       q.ParamByName(u"cena").SetAsBCD(Money::FromInt(3 + i % 200));
                                       q.ParamByName(u"towar").SetAsInteger(i + 1);
                                   });
    }
    db.Connection.Commit();
}

TBenchCompanyDb& Database() { return BenchFixture<TBenchCompanyDb>(Build); }

void BM_GetInventories(benchmark::State& state)
{
    TBenchCompanyDb& db = Database();
    TLedgerRepository repo(&db.Connection);
    qint64 lines = 0;
    for (auto _ : state) {
        const TInventoryArray sheets = repo.GetInventories(db.CompanyId);
        // Starts from zero in each pass, so the counter shows the lines of one read however many
        // iterations ran.
        lines = 0;
        for (const TInventory& s : sheets)
            lines += s.ItemCount();
        benchmark::DoNotOptimize(sheets.constData());
    }
    state.counters["lines"] = double(lines);
}

// The floor: every column of the company's sheets and of their lines, read by
// SQLite itself without records.
void BM_RawSqliteSheetsAndLines(benchmark::State& state)
{
    TBenchCompanyDb& db = Database();
    sqlite3* handle = db.Connection.SQLiteHandle();
    // Lines are matched to the company through their sheet, hence the join. Both statements use
    // the parameter name :firma, so the one bind call below serves either.
    const QList<QByteArray> sqls = {
        QByteArrayLiteral("SELECT * FROM spis_z_natury WHERE id_firma = :firma ORDER BY data DESC, id DESC"),
        QByteArrayLiteral("SELECT l.* FROM spis_z_natury_pozycja l JOIN spis_z_natury s ON s.id = l.id_spis_z_natury "
                          "WHERE s.id_firma = :firma ORDER BY l.id_spis_z_natury, l.lp, l.id")};
    qint64 rows = 0;
    for (auto _ : state) {
        for (const QByteArray& sql : sqls) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
                // SkipWithError marks the run as failed but does not leave a range-based loop, so
                // the return has to. After a failed prepare stmt is null, and there is nothing to
                // finalize.
                state.SkipWithError(sqlite3_errmsg(handle));
                return;
            }
            sqlite3_bind_int(stmt, sqlite3_bind_parameter_index(stmt, ":firma"), db.CompanyId);
            benchmark::DoNotOptimize(BenchReadAllColumns(stmt, rows));
            sqlite3_finalize(stmt);
        }
    }
    state.counters["rows"] = double(rows);
}

} // namespace

BENCHMARK(BM_GetInventories)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSqliteSheetsAndLines)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
