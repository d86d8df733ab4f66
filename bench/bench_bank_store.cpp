// The bank statement store of a company with 10,000 stored operations and
// 3,000 link rows: importing a statement of 2,000 new operations and listing
// all operations with their link sums, each beside raw SQLite doing the same
// statements.
#include "BenchSupport.h"
#include "finance/statements/BankStatementRepository.h"
#include "platform/db/DbConnection.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

// Stored as five statements of kImported operations. Keep it a multiple of kImported: otherwise
// the last statement built would run past kStored and take keys that NewStatement counts as new.
constexpr int kStored = 10000;
constexpr int kImported = 2000;
constexpr int kLinkedOperations = 1500; // two link rows each

// The number in hexadecimal, padded with zeros to 64 characters: 255 ends in ff. The same i gives
// the same key again and different ones differ, so the range of i alone decides whether an
// operation is already stored.
QString Key(int i) { return QStringLiteral("%1").arg(i, 64, 16, QChar(u'0')); }

// Everything derives from i, so a repeated call gives an equal operation. Each third one is an
// expense: i = 3 gives -103, i = 4 gives 104.
TBankOperation Operation(int i)
{
    TBankOperation o;
    o.Key = Key(i);
    o.ValueDate = QDate(2026, 1, 1).addDays(i % 365);
    o.BookingDate = o.ValueDate;
    o.Amount = Money::FromInt(i % 3 == 0 ? -(100 + i % 900) : 100 + i % 900);
    o.TransactionType = QStringLiteral("NTRF");
    o.Reference = QStringLiteral("REF%1").arg(i);
    o.Title = QStringLiteral("Faktura FV/%1/2026 za usługi księgowe").arg(i);
    o.CounterpartyName = QStringLiteral("Hurtownia Łódź %1 sp. z o.o.").arg(i % 900);
    o.CounterpartyAddress = QStringLiteral("ul. Piotrkowska 1");
    o.CounterpartyAccount = QStringLiteral("11109010140000071219812874");
    o.Details = QStringLiteral("020~00PRZELEW~20Faktura FV/%1/2026").arg(i);
    return o;
}

// Takes the operations first to first + count - 1. The period is the whole of 2026 because i % 365
// spreads their dates from 1 January to 31 December.
TBankStatement Statement(int first, int count)
{
    TBankStatement s;
    s.Account = QStringLiteral("61109010140000071219812874");
    s.Number = QStringLiteral("%1/2026").arg(first);
    s.CurrencyCode = QStringLiteral("PLN");
    s.OpeningDate = QDate(2026, 1, 1);
    s.ClosingDate = QDate(2026, 12, 31);
    for (int i = first; i < first + count; ++i)
        s.Operations.append(Operation(i));
    return s;
}

// The statements are imported first, since the links need the ids that the stored operations
// received. The list read back must hold at least kLinkedOperations entries, as the loop indexes
// it without a check.
void Build(TBenchCompanyDb& db)
{
    db.Open(QStringLiteral("bank.db"));
    TBankStatementRepository repo(&db.Connection, db.CompanyId);
    repo.CreateSchema();
    TBankStatements statements;
    for (int first = 0; first < kStored; first += kImported)
        statements.append(Statement(first, kImported));
    repo.Import(statements, QStringLiteral("bench.sta"), QStringLiteral("bench"));
    // Puts the 1,500 settlements into one transaction, committed after the loop.
    db.Connection.StartTransaction();
    const TStoredBankOperations stored = repo.Operations(false);
    for (int i = 0; i < kLinkedOperations; ++i) {
        TBankOperationLink a, b;
        // Document ids don't repeat: i = 0 links 1 and 2, i = 1 links 3 and 4, the last 2999 and
        // 3000. The two amounts add up to 80, below the smallest operation of 100, so links cover
        // no operation in full.
        a.DocumentId = 2 * i + 1;
        a.Amount = Money::FromInt(50);
        b.DocumentId = 2 * i + 2;
        b.Amount = Money::FromInt(30);
        repo.MarkSettledCollective(stored[i].Id, QStringLiteral("ZB"), {a, b}, QStringLiteral("zbiorczo"),
                                   QStringLiteral("bench"));
    }
    db.Connection.Commit();
}

TBenchCompanyDb& Database() { return BenchFixture<TBenchCompanyDb>(Build); }

// Starts at kStored, so its keys 10000 to 11999 follow directly after the stored ones and none is
// known yet. Both import benchmarks use this one object.
const TBankStatements& NewStatement()
{
    static const TBankStatements statements{Statement(kStored, kImported)};
    return statements;
}

void BM_Import2000Into10000(benchmark::State& state)
{
    TBenchCompanyDb& db = Database();
    TBankStatementRepository repo(&db.Connection, db.CompanyId);
    for (auto _ : state) {
        // Import runs inside this outer transaction, which is never committed.
        db.Connection.StartTransaction();
        benchmark::DoNotOptimize(repo.Import(NewStatement(), QStringLiteral("nowy.sta"), QStringLiteral("bench")));
        state.PauseTiming();
        // Puts the store back to 10,000 operations, so the next iteration again meets 2,000
        // unknown keys; without it they would already be there. It runs with the clock stopped.
        db.Connection.Rollback();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kImported);
}

// The same key look-ups and inserts, one prepared statement each, values bound straight.
void BM_RawSqliteImport2000(benchmark::State& state)
{
    TBenchCompanyDb& db = Database();
    sqlite3* handle = db.Connection.SQLiteHandle();
    // Named parameters are numbered by first appearance, so :id_firma is 1 and :klucz is 2 in the
    // binds below.
    const QByteArray lookupSql =
        "SELECT COUNT(*) AS ile FROM wyciag_operacja WHERE id_firma = :id_firma AND klucz = :klucz";
    // The literal NULLs take no parameter number, so the nine placeholders are numbered without
    // them: data_do is the eighth column but parameter 6.
    const QByteArray statementSql =
        "INSERT INTO wyciag (id_firma, rachunek, referencja, numer, waluta, data_od, saldo_poczatkowe, data_do, "
        "saldo_koncowe, plik, wczytal, data_wczytania) VALUES (?, ?, NULL, ?, ?, ?, NULL, ?, NULL, ?, ?, ?)";
    // Thirteen placeholders among 23 columns; constants stand for the rest. After kwota, parameter
    // 6, the numbering skips storno and kod, so typ is parameter 7. Adding or moving a placeholder
    // shifts the bind calls in the insert loop.
    const QByteArray insertSql =
        "INSERT INTO wyciag_operacja (id_wyciag, id_firma, klucz, data_waluty, data_ksiegowania, kwota, storno, kod, "
        "typ, referencja, referencja_banku, tytul, kontrahent, adres, rachunek_kontrahenta, szczegoly, mpp, mpp_vat, "
        "mpp_nip, mpp_faktura, stan, kwota_waluta, waluta_platnosci) VALUES (?, ?, ?, ?, ?, ?, 0, NULL, ?, ?, NULL, "
        "?, ?, ?, ?, ?, 0, NULL, NULL, NULL, 1, NULL, NULL)";
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The UTF-8 buffer dies when the lambda
    // returns, before the statement is stepped.
    const auto text = [](sqlite3_stmt* s, int index, const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    };
    // Dates are stored as text with a midnight time: 5 January 2026 becomes 2026-01-05
    // 00:00:00.000.
    const auto day = [&](sqlite3_stmt* s, int index, const QDate& value) {
        text(s, index, value.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00.000"));
    };
    for (auto _ : state) {
        db.Connection.StartTransaction();
        sqlite3_stmt* lookup = nullptr;
        sqlite3_stmt* statementRow = nullptr;
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(handle, lookupSql.constData(), int(lookupSql.size()), &lookup, nullptr);
        sqlite3_prepare_v2(handle, statementSql.constData(), int(statementSql.size()), &statementRow, nullptr);
        sqlite3_prepare_v2(handle, insertSql.constData(), int(insertSql.size()), &insert, nullptr);
        // Bound once, since sqlite3_reset keeps the bindings; the loop replaces just the key.
        sqlite3_bind_int(lookup, 1, db.CompanyId);
        const TBankStatement& s = NewStatement().first();
        TBankOperations fresh;
        for (const TBankOperation& o : s.Operations) {
            text(lookup, 2, o.Key);
            sqlite3_step(lookup);
            // COUNT(*) yields one row even when nothing matches, so the column can be read without
            // testing for a row. It has to be read before the reset, and the reset has to come
            // before the next bind.
            const bool known = sqlite3_column_int(lookup, 0) > 0;
            sqlite3_reset(lookup);
            if (!known)
                fresh.append(o);
        }
        sqlite3_bind_int(statementRow, 1, db.CompanyId);
        text(statementRow, 2, s.Account);
        text(statementRow, 3, s.Number);
        text(statementRow, 4, s.CurrencyCode);
        day(statementRow, 5, s.OpeningDate);
        day(statementRow, 6, s.ClosingDate);
        text(statementRow, 7, QStringLiteral("nowy.sta"));
        text(statementRow, 8, QStringLiteral("bench"));
        text(statementRow, 9, QStringLiteral("2026-12-31 12:00:00.000"));
        sqlite3_step(statementRow);
        // Read before the operations are inserted, because each insert on this connection changes
        // the last row id. It links the operations to their statement.
        const sqlite3_int64 statementId = sqlite3_last_insert_rowid(handle);
        for (const TBankOperation& o : fresh) {
            sqlite3_bind_int64(insert, 1, statementId);
            sqlite3_bind_int(insert, 2, db.CompanyId);
            text(insert, 3, o.Key);
            day(insert, 4, o.ValueDate);
            day(insert, 5, o.BookingDate);
            // The amount goes in as text with two decimals, -103.00 for example.
            text(insert, 6, o.Amount.ToFixed(2));
            text(insert, 7, o.TransactionType);
            text(insert, 8, o.Reference);
            text(insert, 9, o.Title);
            text(insert, 10, o.CounterpartyName);
            text(insert, 11, o.CounterpartyAddress);
            text(insert, 12, o.CounterpartyAccount);
            text(insert, 13, o.Details);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        // Preparing and finalizing belong to the measured time. All three are finalized before the
        // rollback, so no statement stays open into the next iteration.
        sqlite3_finalize(lookup);
        sqlite3_finalize(statementRow);
        sqlite3_finalize(insert);
        state.PauseTiming();
        db.Connection.Rollback();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kImported);
}

void BM_Operations10000(benchmark::State& state)
{
    TBenchCompanyDb& db = Database();
    TBankStatementRepository repo(&db.Connection, db.CompanyId);
    qsizetype rows = 0;
    for (auto _ : state) {
        // The list is also destroyed within the iteration, so the time includes freeing its
        // operations.
        const TStoredBankOperations list = repo.Operations(false);
        rows = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["rows"] = double(rows);
}

void BM_RawSqliteOperations10000(benchmark::State& state)
{
    TBenchCompanyDb& db = Database();
    sqlite3* handle = db.Connection.SQLiteHandle();
    const QByteArray sql = BankOperationQuerySql({}, QStringLiteral("o.data_ksiegowania DESC, o.id DESC")).toUtf8();
    qint64 rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        // The message is fetched straight after the failure, since a later call on the same handle
        // would replace it. The benchmark then ends without a result.
        if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(handle));
            return;
        }
        // The SQL comes from a function, so the parameter is looked up by name instead of relying
        // on its position.
        sqlite3_bind_int(stmt, sqlite3_bind_parameter_index(stmt, ":id_firma"), db.CompanyId);
        benchmark::DoNotOptimize(BenchReadAllColumns(stmt, rows));
        sqlite3_finalize(stmt);
    }
    state.counters["rows"] = double(rows);
}

} // namespace

BENCHMARK(BM_Import2000Into10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSqliteImport2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Operations10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSqliteOperations10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunBenchMain(argc, argv); }
