// The KSeF inbox of a company with 10,000 downloaded invoices: reloading the
// window's list and planning a download, each beside raw SQLite reading the
// same rows without records.
#include "BenchSupport.h"
#include "ksef/inbox/KsefInboxRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

using namespace vendaro;

namespace {

constexpr int kInvoices = 10000;
// The invoices are stored under this environment and every read here filters by it, so the two
// must agree or the benchmarks would find nothing.
const QString kEnv = QStringLiteral("PROD");

using TBenchDb = TBenchCompanyDb;

// Stores the invoices that all four benchmarks read. Each is first listed with its metadata and
// then given its file by KSeF number.
void Build(TBenchDb& db)
{
    db.Open(QStringLiteral("ksef.db"));
    TKsefInboxRepository inbox(&db.Connection, db.CompanyId);
    inbox.CreateSchema();
    // One transaction holds both writes of every invoice, sparing 20,000 separate commits.
    db.Connection.StartTransaction();
    for (int i = 1; i <= kInvoices; ++i) {
        TKsefInvoiceMetadata m;
        // The counter is written as twelve hexadecimal digits padded with zeros, so i = 10 gives
        // 00000000000a. This keeps the numbers unique and equally long.
        m.KsefNumber = QStringLiteral("5260250995-20260302-%1-AB").arg(i, 12, 16, QChar(u'0'));
        m.InvoiceNumber = QStringLiteral("FZ/%1/2026").arg(i);
        // The dates run through all 365 days of 2026 and start again, so some 27 invoices share a
        // day and a sort by date needs the id to settle ties.
        m.IssueDate = QDate(2026, 1, 1).addDays(i % 365);
        m.AcquisitionDate = QDateTime(m.IssueDate, QTime(9, 0), Qt::UTC);
        // The remainder is padded to five digits, giving a ten-digit number: i = 7 becomes
        // 5260200007. The name below uses the same remainder, so each of the 900 sellers keeps one
        // name.
        m.SellerNip = QStringLiteral("52602%1").arg(i % 900, 5, 10, QChar(u'0'));
        m.SellerName = QStringLiteral("Hurtownia %1 Sp. z o.o.").arg(i % 900);
        m.BuyerId = QStringLiteral("9999999999");
        m.BuyerName = QStringLiteral("Firma");
        m.GrossAmount = Money::FromInt(123 + i % 1000);
        m.CurrencyCode = QStringLiteral("PLN");
        m.FormCode = QStringLiteral("FA");
        m.FormSystemCode = QStringLiteral("FA (3)");
        // Every fourth invoice is a sale: 2,500 sales and 7,500 purchases.
        inbox.AddListedInvoice(kEnv, i % 4 == 0 ? kikSales : kikPurchase, m);
        inbox.StoreInvoiceFile(kEnv, m.KsefNumber, QByteArray("<Faktura>") + QByteArray(2000, 'x') + "</Faktura>");
    }
    db.Connection.Commit();
}

// Every benchmark fetches the database here before its timed loop, so the filling is not measured.
TBenchDb& Database() { return BenchFixture<TBenchDb>(Build); }

// Runs one statement from preparing to finalizing on each pass, so the whole cost of a plain query
// is counted. The sql must contain :id_firma, and also :srodowisko when withEnvironment is true.
void RawRead(benchmark::State& state, const QByteArray& sql, bool withEnvironment)
{
    TBenchDb& db = Database();
    sqlite3* handle = db.Connection.SQLiteHandle();
    const QByteArray env = kEnv.toUtf8();
    qint64 rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        // A failed prepare leaves stmt null, so there is nothing to finalize before returning.
        if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(handle));
            return;
        }
        // The position is looked up by name, so the sql may place its parameters in any order.
        sqlite3_bind_int(stmt, sqlite3_bind_parameter_index(stmt, ":id_firma"), db.CompanyId);
        // SQLITE_STATIC makes SQLite keep the pointer without copying the text, so env is declared
        // outside the loop and outlives each statement.
        if (withEnvironment)
            sqlite3_bind_text(stmt, sqlite3_bind_parameter_index(stmt, ":srodowisko"), env.constData(), int(env.size()),
                              SQLITE_STATIC);
        benchmark::DoNotOptimize(BenchReadAllColumns(stmt, rows));
        // Each pass prepares a new statement, so each must release its own; open statements would
        // also keep the connection from closing.
        sqlite3_finalize(stmt);
    }
    state.counters["rows"] = double(rows);
}

void BM_RawSqliteInboxRows(benchmark::State& state)
{
    // The file column is reduced to a flag saying whether it is filled. The stored files, about 20
    // MB in all, are therefore not handed over with the rows.
    RawRead(state,
            "SELECT id, id_firma, srodowisko, kierunek, numer_ksef, numer_faktury, data_wystawienia, data_przyjecia, "
            "data_nadania_numeru, data_trwalego_zapisu, nip_sprzedawcy, nazwa_sprzedawcy, typ_id_nabywcy, id_nabywcy, "
            "nazwa_nabywcy, netto, vat, brutto, waluta, rodzaj, tryb, struktura, kod_struktury, skrot, stan, komunikat, "
            "id_faktura_zakupu, id_faktura, data_pobrania, data_przeniesienia, CASE WHEN plik_xml IS NULL THEN 0 ELSE 1 "
            "END AS ma_plik FROM ksef_faktura WHERE id_firma = :id_firma AND srodowisko = :srodowisko ORDER BY "
            "data_wystawienia DESC, id DESC",
            true);
}

// What the window waits for on a reload: the list with its release of deleted documents.
void BM_InboxReload(benchmark::State& state)
{
    TBenchDb& db = Database();
    // The repository is made once before the loop, so only the calls to it are timed.
    TKsefInboxRepository inbox(&db.Connection, db.CompanyId);
    qsizetype count = 0;
    for (auto _ : state) {
        const TKsefInboxItems items = inbox.List(kEnv);
        count = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["rows"] = double(count);
}

void BM_PlanSync(benchmark::State& state)
{
    TBenchDb& db = Database();
    TKsefInboxRepository inbox(&db.Connection, db.CompanyId);
    size_t known = 0;
    for (auto _ : state) {
        // The start is midnight UTC on 1 January 2026 and the earliest invoice was acquired at
        // 9:00 that day, so no stored invoice is older than the start.
        const TKsefSyncPlan plan = inbox.PlanSync(kEnv, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC), 60);
        known = size_t(plan.Known.size());
        benchmark::DoNotOptimize(plan.Known.data());
    }
    state.counters["known"] = double(known);
}

void BM_RawSqlitePlanRows(benchmark::State& state)
{
    // The rows come in order of id, not of date as in the inbox query, and no environment, company
    // or id columns are returned.
    RawRead(state,
            "SELECT numer_ksef, numer_faktury, data_wystawienia, data_przyjecia, data_nadania_numeru, "
            "data_trwalego_zapisu, nip_sprzedawcy, nazwa_sprzedawcy, typ_id_nabywcy, id_nabywcy, nazwa_nabywcy, netto, "
            "vat, brutto, waluta, rodzaj, tryb, struktura, kod_struktury, skrot, stan, CASE WHEN plik_xml IS NULL THEN 0 "
            "ELSE 1 END AS ma_plik FROM ksef_faktura WHERE id_firma = :id_firma AND srodowisko = :srodowisko ORDER BY id",
            true);
}

// With no fixed number of passes, the library repeats each benchmark until its timing is steady
// enough to report.
BENCHMARK(BM_RawSqliteInboxRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InboxReload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSqlitePlanRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanSync)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    options.Setup = [] { RegisterKsefInboxMigrations(); };
    return RunBenchMain(argc, argv, options);
}
