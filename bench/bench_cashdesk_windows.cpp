// What the cash windows make users wait for, each beside the same rows read
// raw through SQLite (or beside the store's own read): a month's cash report
// of 5,000 documents read and laid out as a printout, the reports list of a
// desk with ten years of daily reports, and the documents window of a month
// of 10,000 documents with settlements.
#include "BenchSupport.h"
#include "finance/cashdesk/CashDeskPrint.h"
#include "finance/cashdesk/CashDeskRepository.h"
#include "windows/cashdesk/CashDeskDocumentsForm.h"
#include "windows/cashdesk/CashDeskReportsForm.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

// At 170 a day the last document falls (5000 - 1) / 170 = 29 days after 1 March, on 30 March, so
// the whole set stays inside the month.
constexpr int kMonthDocuments = 5000;
// At 340 a day the last document falls 9999 / 340 = 29 days after 1 January, on 30 January, inside
// the range of MonthFilter.
constexpr int kListDocuments = 10000;
// Counts the closed reports only. The fill runs i from 0 to 3650, which makes 3,651 rows: i below
// 3650 gets stan 2, and the last one, dated 2024-12-29, gets stan 1.
constexpr int kDailyReports = 3650;

// The three desks keep the data sets apart in one database, so a query by desk id meets only its
// own rows. Store points to the base's Connection and is destroyed before it.
struct TCashDb : TBenchCompanyDb {
    std::unique_ptr<TCashDeskRepository> Store;
    TCashDesk MonthDesk;   // March 2024: 5,000 documents and one open report
    TCashDesk ListDesk;    // January 2025: 10,000 documents, each settling an invoice
    TCashDesk ReportsDesk; // 3,650 closed daily reports from 2015 and the open one after them
    // Set in the last step of Build, once the month's documents are in place. Both ReportLines
    // benchmarks read it.
    TCashReport MonthReport;
};

// Needs db.Store to be set. The copy returned is taken after SaveDesk, and its Id is what the SQL
// in Build and the benchmarks refer to.
TCashDesk SavedDesk(TCashDb& db, const char* symbol, const QDate& opening)
{
    TCashDesk desk = TCashDesk::New(db.CompanyId, opening);
    desk.Symbol = QString::fromLatin1(symbol);
    desk.ReportPeriod = crpDay;
    db.Store->SaveDesk(desk, QStringLiteral("bench"));
    return desk;
}

// Documents of a desk through its month: each KP of 100,00 followed by a KW of 50,00.
QByteArray DocumentsSql(const TCashDb& db, const TCashDesk& desk, int count, const char* firstDay, int perDay)
{
    // firstDay goes into the SQL as text and must be in the form YYYY-MM-DD. The day offset is (i
    // - 1) / perDay, so the first day is full as well: with 170 a day, i = 1 to 170 give offset 0
    // and i = 171 gives 1. A full day of 170 has 85 rows of 100 and 85 of 50, so it adds 4,250.
    // The names repeat after 300 rows, and id_kontrahent stays NULL.
    return QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ")
        + QByteArray::number(count)
        + ") INSERT INTO kasa_dokument (id_firma, id_kasa, rodzaj, numer, numer_kolejny, klucz_numeracji, data, "
          "id_kontrahent, kontrahent, kwota, waluta, kategoria, tytul, wersja) SELECT "
        + QByteArray::number(db.CompanyId) + ", " + QByteArray::number(desk.Id)
        + ", 1 + i % 2, 'D/' || i, i, 202000 + i % 2, strftime('%Y-%m-%d 00:00:00.000', '" + firstDay
        + "', '+' || ((i - 1) / " + QByteArray::number(perDay)
        + ") || ' days'), NULL, 'Kontrahent ' || (i % 300), CASE WHEN i % 2 = 0 THEN 100 ELSE 50 END, 'PLN', "
          "'PRZELEW_WLASNY', 'Tytuł ' || i, 1 FROM n";
}

// The order matters: store and schema first, then the desks, whose ids go into the SQL, then the
// documents, then the settlements copied from them. The statistics and the month's report come
// last.
void Build(TCashDb& db)
{
    db.Open(QStringLiteral("kasa_okna.db"), BenchCompany(QStringLiteral("5261040828")));
    db.Store = std::make_unique<TCashDeskRepository>(&db.Connection, db.CompanyId);
    db.Store->CreateSchema();
    // Each desk opens on the first day that receives rows, so no document or report is older than
    // its desk.
    db.MonthDesk = SavedDesk(db, "KM", QDate(2024, 3, 1));
    db.ListDesk = SavedDesk(db, "KL", QDate(2025, 1, 1));
    db.ReportsDesk = SavedDesk(db, "KR", QDate(2015, 1, 1));
    sqlite3* h = db.Connection.SQLiteHandle();
    BenchExec(h, "BEGIN");
    BenchExec(h, DocumentsSql(db, db.MonthDesk, kMonthDocuments, "2024-03-01", 170));
    // Must run before the settlement insert below, which selects these rows and takes over their
    // id and full kwota, giving 10,000 settlements.
    BenchExec(h, DocumentsSql(db, db.ListDesk, kListDocuments, "2025-01-01", 340));
    // One settlement per document of the list's month (of invoices that need not exist for reading).
    BenchExec(h, QByteArray("INSERT INTO kasa_dokument_rozliczenie (id_kasa_dokument, rodzaj_dokumentu, id_dokumentu, "
                            "numer_dokumentu, kwota) SELECT id, 1, id, 'FV/' || id, kwota FROM kasa_dokument WHERE "
                            "id_kasa = ")
                     + QByteArray::number(db.ListDesk.Id));
    // Ten years of closed daily reports, then the open one of the next day.
    BenchExec(h, QByteArray("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ")
                     + QByteArray::number(kDailyReports)
                     + ") INSERT INTO kasa_raport (id_firma, id_kasa, numer, numer_kolejny, klucz_numeracji, "
                       "data_od, data_do, stan_poczatkowy, przychody, rozchody, stan_koncowy, liczba_kp, liczba_kw, "
                       "stan, zamknal, data_zamkniecia, wersja) SELECT "
                     + QByteArray::number(db.CompanyId) + ", " + QByteArray::number(db.ReportsDesk.Id)
                     + ", 'RK/' || (i + 1), i + 1, 2015, strftime('%Y-%m-%d 00:00:00.000', '2015-01-01', '+' || i "
                       "|| ' days'), strftime('%Y-%m-%d 00:00:00.000', '2015-01-01', '+' || i || ' days'), 0, 0, 0, "
                       "0, 0, 0, CASE WHEN i < "
                     + QByteArray::number(kDailyReports)
                     + " THEN 2 ELSE 1 END, 'kasjer', '2025-01-01 10:00:00.000', 1 FROM n");
    // Ends the transaction begun by hand before the store is used again. SQLite does not nest
    // BEGIN, so a store call that opens its own transaction would fail inside this one.
    BenchExec(h, "COMMIT");
    // Planner statistics are taken here because the documents, settlements and reports are all in
    // their tables by now.
    BenchExec(h, "ANALYZE");
    // The date is the last day of the month, one day after the last document. The report goes
    // through the store and not through raw SQL, so the benchmarks get the object the application
    // itself would work with.
    db.MonthReport = db.Store->NewReport(db.MonthDesk.Id, QDate(2024, 3, 31), QStringLiteral("bench"));
}

// The raw and the store benchmarks fetch their data here with the same Build, which is what makes
// each pair comparable.
TCashDb& Db() { return BenchFixture<TCashDb>(Build); }

// Serves queries with and without a date range. from belongs to ?2 and to belongs to ?3 whether or
// not the other is given, and a null pointer leaves its parameter unbound, which SQLite reads as
// NULL.
qint64 RawRead(TCashDb& db, const char* sql, int deskId, const char* from, const char* to, qint64& rows)
{
    sqlite3* h = db.Connection.SQLiteHandle();
    sqlite3_stmt* s = nullptr;
    // On failure s is null and rows is not touched, so the benchmark's counter does not show a
    // full read.
    if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) != SQLITE_OK)
        return -1;
    sqlite3_bind_int(s, 1, deskId);
    // SQLITE_STATIC makes SQLite keep the pointer without copying the text, so from and to must
    // stay alive until the statement is finalized. The callers pass string literals.
    if (from)
        sqlite3_bind_text(s, 2, from, -1, SQLITE_STATIC);
    if (to)
        sqlite3_bind_text(s, 3, to, -1, SQLITE_STATIC);
    const qint64 sum = BenchReadAllColumns(s, rows);
    sqlite3_finalize(s);
    return sum;
}

// --- a month's cash report as a printout ------------------------------------------------------

void BM_RawMonthDocuments(benchmark::State& state)
{
    // The range is half open: from 1 March and before 1 April. That covers the whole of 31 March
    // without naming its last moment. Sorting by id as well gives documents of the same day a
    // fixed order.
    TCashDb& db = Db();
    qint64 rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(RawRead(db,
                                         "SELECT * FROM kasa_dokument WHERE id_kasa = ?1 AND data >= ?2 AND data < ?3 "
                                         "ORDER BY data, id",
                                         db.MonthDesk.Id, "2024-03-01 00:00:00.000", "2024-04-01 00:00:00.000", rows));
    state.counters["documents"] = double(rows);
}
BENCHMARK(BM_RawMonthDocuments)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReportLines(benchmark::State& state)
{
    TCashDb& db = Db();
    qsizetype rows = 0;
    // Times the read alone. Set against BM_ReportLinesAndPrint it shows how much of the wait is
    // the layout.
    for (auto _ : state)
        rows = db.Store->ReportLines(db.MonthReport).size();
    state.counters["documents"] = double(rows);
}
BENCHMARK(BM_ReportLines)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReportLinesAndPrint(benchmark::State& state)
{
    TCashDb& db = Db();
    TCompany company = BenchCompany(QStringLiteral("5261040828"));
    qsizetype rows = 0;
    for (auto _ : state) {
        // The lines are read again in each iteration, so the time covers the full path from the
        // database to the finished print document.
        const TCashReportLines lines = db.Store->ReportLines(db.MonthReport);
        const TPrintDocument print = CashReportPrint(company, db.MonthDesk, db.MonthReport, lines);
        // The first section holds one row more than there are documents, so 5,001 rows count as
        // 5,000. A change to the rows of that section in CashReportPrint must be matched here.
        rows = print.Sections[0].Rows.size() - 1;
        benchmark::DoNotOptimize(print);
    }
    state.counters["documents"] = double(rows);
    if (rows != kMonthDocuments)
        state.SkipWithError("not the month's 5,000 documents");
}
BENCHMARK(BM_ReportLinesAndPrint)->Unit(benchmark::kMillisecond)->Iterations(10);

// --- the reports list of ten years of daily reports -------------------------------------------

void BM_RawReports(benchmark::State& state)
{
    // The query has ?1 alone, hence the two null dates. It reads the closed reports and the open
    // one, 3,651 rows in all.
    TCashDb& db = Db();
    qint64 rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            RawRead(db, "SELECT * FROM kasa_raport WHERE id_kasa = ?1 ORDER BY data_od, id", db.ReportsDesk.Id,
                    nullptr, nullptr, rows));
    state.counters["reports"] = double(rows);
}
BENCHMARK(BM_RawReports)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GetReports(benchmark::State& state)
{
    TCashDb& db = Db();
    qsizetype rows = 0;
    for (auto _ : state)
        rows = db.Store->GetReports(db.ReportsDesk.Id).size();
    state.counters["reports"] = double(rows);
}
BENCHMARK(BM_GetReports)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReportsListLoad(benchmark::State& state)
{
    TCashDb& db = Db();
    TCashDeskAccess access;
    access.UserName = QStringLiteral("bench");
    // The window is built once, outside the loop, so the time is that of LoadData on an existing
    // form and not of creating its controls.
    TfrmCashReports form(nullptr, db.Store.get(), BenchCompany(QStringLiteral("5261040828")), access,
                         db.ReportsDesk.Id);
    for (auto _ : state)
        form.LoadData(0);
    state.counters["reports"] = double(form.Reports().size());
    // One more than kDailyReports, for the open report that follows the closed ones.
    if (form.Reports().size() != kDailyReports + 1)
        state.SkipWithError("not the 3,651 reports");
}
BENCHMARK(BM_ReportsListLoad)->Unit(benchmark::kMillisecond)->Iterations(10);

// --- the documents window of a month with settlements -----------------------------------------

TCashDocumentFilter MonthFilter(const TCashDb& db)
{
    // Names the last day itself, unlike the raw query of the other desk, which names the first day
    // of the next month.
    return TCashDocumentFilter::Create(db.ListDesk.Id, QDate(2025, 1, 1), QDate(2025, 1, 31));
}

void BM_GetDocumentsWithSettlements(benchmark::State& state)
{
    TCashDb& db = Db();
    qsizetype rows = 0;
    // The filter is built anew in each pass. Its cost is tiny beside reading 10,000 documents and
    // their settlements.
    for (auto _ : state)
        rows = db.Store->GetDocuments(MonthFilter(db), true).size();
    state.counters["documents"] = double(rows);
}
BENCHMARK(BM_GetDocumentsWithSettlements)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DocumentsWindowLoad(benchmark::State& state)
{
    TCashDb& db = Db();
    TCashDeskAccess access;
    access.UserName = QStringLiteral("bench");
    // The date passed lies inside the filled month, and the check after the loop expects all
    // 10,000 documents of that month in the window.
    TfrmCashDocuments form(nullptr, db.Store.get(), nullptr, BenchCompany(QStringLiteral("5261040828")), access,
                           db.ListDesk.Id, QDate(2025, 1, 20));
    for (auto _ : state)
        form.LoadData(0);
    state.counters["documents"] = double(form.Rows().size());
    if (form.Rows().size() != kListDocuments)
        state.SkipWithError("not the month's 10,000 documents");
}
BENCHMARK(BM_DocumentsWindowLoad)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    // Two benchmarks construct windows, and Qt requires a QApplication before the first widget
    // exists.
    options.Widgets = true;
    return RunBenchMain(argc, argv, options);
}
