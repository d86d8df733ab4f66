// The sales invoice list of a company with 100,000 invoices and 100,000 dated
// payment terms, beside the same two SELECTs stepped through SQLite directly
// reading every column; and storing a draft of 1,000 lines into the working
// tables, beside inserting the same rows with one reused statement per table.
#include "BenchSupport.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceCalculator.h"
#include "sales/invoices/InvoiceRepository.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

using namespace vendaro;

namespace {

constexpr int kInvoices = 100000;
constexpr int kDraftLines = 1000;

// The company database shared by the benchmarks below. Build fills in both ids, which together
// name the one draft that the storing benchmarks overwrite. Repository is given a pointer to the
// base class's Connection; as a member of the derived struct it is destroyed before that
// connection.
struct TBenchDb : TBenchCompanyDb {
    int DraftId = 0;
    int HeaderRowId = 0;
    std::unique_ptr<TInvoiceRepository> Repository;
};

void Build(TBenchDb& db)
{
    db.Open(QStringLiteral("faktury.db"), BenchCompany(QStringLiteral("5261040828")));
    db.Repository = std::make_unique<TInvoiceRepository>(&db.Connection, db.CompanyId);
    // The tables have to exist before the statements below are prepared, because SQLite resolves
    // table and column names while preparing.
    db.Repository->CreateSchema();

    // Rows written straight through SQLite: the list reads them, how they came is beside the point.
    sqlite3* h = db.Connection.SQLiteHandle();
    // One transaction around some 300,000 inserts. Without it SQLite would commit after each
    // statement, and building the fixture would take far longer.
    BenchExec(h, "BEGIN");
    sqlite3_stmt* f = nullptr;
    sqlite3_stmt* p = nullptr;
    sqlite3_stmt* t = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO faktura (id, id_firma, rodzaj_faktury, stan, numer, data_wystawienia, suma_netto, "
                          "suma_vat, suma_brutto, kwota_naleznosci, waluta, stan_zaplaty) VALUES (?, ?, 'VAT', 2, ?, ?, "
                          "?, ?, ?, ?, 'PLN', ?)", -1, &f, nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO faktura_podmiot (id_faktura, rodzaj, kolejnosc, nazwa, rodzaj_identyfikatora, "
                          "identyfikator_podatkowy) VALUES (?, 2, 0, ?, 1, '5260250995')", -1, &p, nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO faktura_termin_platnosci (id_faktura, kolejnosc, termin) VALUES (?, 1, ?)", -1,
                       &t, nullptr);
    for (int i = 1; i <= kInvoices; ++i) {
        // Issue dates cycle through 2,000 days, from 2020-01-01 to 2025-06-22, with 50 invoices on
        // each. Invoice 2000 wraps round: 2000 % 2000 = 0, so it is dated 2020-01-01 again.
        const QDate day = QDate(2020, 1, 1).addDays(i % 2000);
        const QByteArray number = QStringLiteral("FV/%1").arg(i).toUtf8();
        const QByteArray date = day.toString(QStringLiteral("yyyy-MM-dd 00:00:00.000")).toUtf8();
        const QByteArray due = day.addDays(14).toString(QStringLiteral("yyyy-MM-dd 00:00:00.000")).toUtf8();
        const QByteArray buyer = QStringLiteral("Hurtownia %1 sp. z o.o.").arg(i % 5000).toUtf8();
        sqlite3_bind_int(f, 1, i);
        sqlite3_bind_int(f, 2, db.CompanyId);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding does not
        // depend on how long the local byte array lives.
        sqlite3_bind_text(f, 3, number.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(f, 4, date.constData(), -1, SQLITE_TRANSIENT);
        // The amounts agree with each other: net plus 23 of VAT is the gross. For i = 1500 the net
        // is 100 + 500 = 600 and the gross 123 + 500 = 623.
        sqlite3_bind_double(f, 5, 100 + i % 1000);
        sqlite3_bind_double(f, 6, 23);
        sqlite3_bind_double(f, 7, 123 + i % 1000);
        sqlite3_bind_double(f, 8, 123 + i % 1000);
        sqlite3_bind_int(f, 9, i % 2);
        sqlite3_step(f);
        // A statement that has been stepped must be reset before new values can be bound to it.
        // Reset keeps the old bindings, so each parameter has to be bound again on every turn.
        sqlite3_reset(f);
        sqlite3_bind_int(p, 1, i);
        sqlite3_bind_text(p, 2, buyer.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(p);
        sqlite3_reset(p);
        sqlite3_bind_int(t, 1, i);
        sqlite3_bind_text(t, 2, due.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(t);
        sqlite3_reset(t);
    }
    sqlite3_finalize(f);
    sqlite3_finalize(p);
    sqlite3_finalize(t);
    BenchExec(h, "INSERT INTO dokument_roboczy (typ_dokumentu, id_firma, rozpoczeto, zmieniono) VALUES ('FAKTURA', 1, "
            "'2026-03-05 00:00:00.000', '2026-03-05 00:00:00.000')");
    // Has to be read before the next insert, since the connection remembers only the latest row
    // id. The draft's id goes into the header row below, whose own id is then taken the same way.
    db.DraftId = int(sqlite3_last_insert_rowid(h));
    BenchExec(h, QStringLiteral("INSERT INTO faktura_rob (id_dokument_roboczy) VALUES (%1)").arg(db.DraftId).toUtf8());
    db.HeaderRowId = int(sqlite3_last_insert_rowid(h));
    BenchExec(h, "COMMIT");
}

TBenchDb& Database()
{
    return BenchFixture<TBenchDb>(Build);
}

// The statements List runs (their one parameter is the company).
const QByteArray kListSql = TInvoiceRepository::ListSql(TInvoiceListFilter()).toUtf8();
// Both texts are made once at program start and kept, so ScanAll can take bare pointers to them
// and no conversion to UTF-8 falls into a timed loop.
const QByteArray kCountSql = TInvoiceRepository::ListCountSql().toUtf8();

void BM_InvoiceList(benchmark::State& state)
{
    TBenchDb& db = Database();
    for (auto _ : state) {
        const TInvoiceListItems items = db.Repository->List({});
        // Guards against timing a list that came back short or without its payment terms. The size
        // is compared first, so last() is never called on an empty list.
        if (items.size() != kInvoices || !items.last().DueDate.isValid())
            state.SkipWithError("wrong list");
        benchmark::DoNotOptimize(items);
    }
}

// Prepares, runs and finalizes one statement, so a timed call includes the preparation. The result
// is no meaningful total: it only gives the caller a value that depends on every column read, so
// the reads cannot be optimized away.
long ScanAll(sqlite3* h, const char* sql, int companyId)
{
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, sql, -1, &s, nullptr);
    sqlite3_bind_int(s, 1, companyId);
    long sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int n = sqlite3_column_count(s);
        for (int c = 0; c < n; ++c) {
            // Asking for text makes SQLite turn numbers into text too, so that cost is part of the
            // scan. A NULL column gives a null pointer and adds 0; otherwise the first byte is
            // added: 'FV/12' adds 70 for the F, and the integer 2 adds 50 for the character 2.
            const unsigned char* text = sqlite3_column_text(s, c);
            sum += text ? text[0] : 0;
        }
    }
    sqlite3_finalize(s);
    return sum;
}

void BM_InvoiceListRawScan(benchmark::State& state)
{
    TBenchDb& db = Database();
    sqlite3* h = db.Connection.SQLiteHandle();
    for (auto _ : state) {
        long sum = ScanAll(h, kCountSql.constData(), db.CompanyId);
        sum += ScanAll(h, kListSql.constData(), db.CompanyId);
        benchmark::DoNotOptimize(sum);
    }
}

// The list's statement through the program's query class, stepping rows only.
void BM_InvoiceListQueryStepOnly(benchmark::State& state)
{
    TBenchDb& db = Database();
    for (auto _ : state) {
        // Made anew on each pass, so the query's setup is timed as well. No field is read in the
        // loop; what BM_InvoiceList takes beyond this is mostly the reading of fields, the
        // building of items and the count query.
        TDbQuery q(db.Connection, QString::fromUtf8(kListSql));
        q.ParamByName(u"id_firma").SetAsInteger(db.CompanyId);
        long n = 0;
        for (q.Open(); !q.Eof(); q.Next())
            ++n;
        benchmark::DoNotOptimize(n);
    }
}

TInvoice DraftOfLines()
{
    TInvoice inv = NewInvoice(1, ikVat, QDate(2026, 3, 5));
    TInvoiceParty buyer;
    buyer.TaxId = QStringLiteral("5260250995");
    buyer.Name = QStringLiteral("Hurtownia Elektronika sp. z o.o.");
    buyer.Address.Line1 = QStringLiteral("ul. Długa 5");
    inv.SetParty(ipkBuyer, buyer);
    for (int i = 1; i <= kDraftLines; ++i) {
        TInvoiceLine l;
        l.LineNo = i;
        l.Name = QStringLiteral("Towar numer %1").arg(i);
        l.UnitName = QStringLiteral("szt.");
        l.Quantity = 1 + i % 7;
        l.NetPrice = 10.5 + i % 100;
        // Every third line gets "8", which makes 333 lines of the 1,000; the other 667 get "23".
        l.VatRate = i % 3 ? QStringLiteral("23") : QStringLiteral("8");
        inv.Lines.append(l);
    }
    // Fills in the net values, the totals and the summary, which the raw inserts below read from
    // the invoice. It has to follow the loop that adds the lines.
    TInvoiceCalculator::Calculate(inv, {});
    return inv;
}

void BM_StoreDraft(benchmark::State& state)
{
    TBenchDb& db = Database();
    // Made before the loop, so only the storing is timed. Each pass stores the same invoice under
    // the same draft and header row.
    const TInvoice inv = DraftOfLines();
    for (auto _ : state)
        db.Repository->StoreDraft(db.DraftId, db.HeaderRowId, inv);
}

// The same rows with one prepared statement per table, reused for every row.
void BM_StoreDraftRawInserts(benchmark::State& state)
{
    TBenchDb& db = Database();
    const TInvoice inv = DraftOfLines();
    sqlite3* h = db.Connection.SQLiteHandle();
    sqlite3_stmt* header = nullptr;
    sqlite3_stmt* line = nullptr;
    sqlite3_stmt* summary = nullptr;
    sqlite3_stmt* party = nullptr;
    // An UPDATE and not an INSERT, because Build has already created the header row. The row must
    // match both its own id and the draft's id.
    sqlite3_prepare_v2(h, "UPDATE faktura_rob SET rodzaj_faktury = 'VAT', stan = 1, data_wystawienia = ?, suma_netto "
                          "= ?, suma_vat = ?, suma_brutto = ?, kwota_naleznosci = ? WHERE id = ? AND "
                          "id_dokument_roboczy = ?", -1, &header, nullptr);
    // The header row's id is bound twice, as id_faktura and again as id_nadrzedny_roboczy; the
    // summary and party inserts do the same.
    sqlite3_prepare_v2(h, "INSERT INTO faktura_wiersz_rob (id_faktura, nr_wiersza, stan_przed, nazwa, jednostka, "
                          "ilosc, cena_netto, wartosc_netto, stawka_vat, zalacznik_15, id_dokument_roboczy, "
                          "id_nadrzedny_roboczy) VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, 0, ?, ?)", -1, &line, nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO faktura_podsumowanie_rob (id_faktura, kategoria, netto, podatek, "
                          "id_dokument_roboczy, id_nadrzedny_roboczy) VALUES (?, ?, ?, ?, ?, ?)", -1, &summary,
                       nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO faktura_podmiot_rob (id_faktura, rodzaj, kolejnosc, nazwa, "
                          "rodzaj_identyfikatora, identyfikator_podatkowy, adres_linia1, id_dokument_roboczy, "
                          "id_nadrzedny_roboczy) VALUES (?, 2, 0, ?, 1, ?, ?, ?, ?)", -1, &party, nullptr);
    for (auto _ : state) {
        // Takes the write lock at once instead of at the first write, and makes the whole draft
        // one commit. Clearing the old rows and writing the new ones therefore take effect
        // together.
        BenchExec(h, "BEGIN IMMEDIATE");
        // SQLITE_STATIC lets SQLite use the text without copying it, which is allowed here because
        // a string literal lives as long as the program.
        sqlite3_bind_text(header, 1, "2026-03-05 00:00:00.000", -1, SQLITE_STATIC);
        sqlite3_bind_double(header, 2, inv.TotalNet.ToDouble());
        sqlite3_bind_double(header, 3, inv.TotalVat.ToDouble());
        sqlite3_bind_double(header, 4, inv.TotalGross.ToDouble());
        sqlite3_bind_double(header, 5, inv.AmountDue.ToDouble());
        sqlite3_bind_int(header, 6, db.HeaderRowId);
        sqlite3_bind_int(header, 7, db.DraftId);
        sqlite3_step(header);
        sqlite3_reset(header);
        // The order matters: contacts are found through the party rows of this invoice, so they go
        // first. Were faktura_podmiot_rob cleared before them, the subquery would find no parties
        // and the old contacts would stay behind.
        for (const char* table : {"faktura_podmiot_kontakt_rob", "faktura_podsumowanie_rob", "faktura_wiersz_rob",
                                  "faktura_podmiot_rob"}) {
            // The contacts table has no condition on id_faktura and needs the subquery; the other
            // three are cleared directly. With header row 7 the lines give DELETE FROM
            // faktura_wiersz_rob WHERE id_faktura = 7.
            const QByteArray sql = QByteArray("DELETE FROM ") + table +
                                   (QByteArray(table) == "faktura_podmiot_kontakt_rob"
                                        ? QByteArray(" WHERE id_faktura_podmiot IN (SELECT id FROM faktura_podmiot_rob "
                                                     "WHERE id_faktura = ") + QByteArray::number(db.HeaderRowId) + ")"
                                        : QByteArray(" WHERE id_faktura = ") + QByteArray::number(db.HeaderRowId));
            BenchExec(h, sql.constData());
        }
        for (const TInvoiceSummaryItem& s : inv.Summary) {
            const QByteArray code = SummaryCategoryCode(s.Category).toUtf8();
            sqlite3_bind_int(summary, 1, db.HeaderRowId);
            sqlite3_bind_text(summary, 2, code.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(summary, 3, s.Net.ToDouble());
            sqlite3_bind_double(summary, 4, s.Vat.ToDouble());
            sqlite3_bind_int(summary, 5, db.DraftId);
            sqlite3_bind_int(summary, 6, db.HeaderRowId);
            sqlite3_step(summary);
            sqlite3_reset(summary);
        }
        for (const TInvoiceLine& l : inv.Lines) {
            const QByteArray name = l.Name.toUtf8();
            const QByteArray unit = l.UnitName.toUtf8();
            const QByteArray rate = l.VatRate.toUtf8();
            sqlite3_bind_int(line, 1, db.HeaderRowId);
            sqlite3_bind_int(line, 2, l.LineNo);
            sqlite3_bind_text(line, 3, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(line, 4, unit.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(line, 5, l.Quantity);
            sqlite3_bind_double(line, 6, l.NetPrice);
            sqlite3_bind_double(line, 7, l.NetValue.ToDouble());
            sqlite3_bind_text(line, 8, rate.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(line, 9, db.DraftId);
            sqlite3_bind_int(line, 10, db.HeaderRowId);
            sqlite3_step(line);
            sqlite3_reset(line);
        }
        // Takes the first party entry as the buyer, so DraftOfLines must leave the buyer there.
        const QByteArray name = inv.Parties[0].Party.Name.toUtf8();
        sqlite3_bind_int(party, 1, db.HeaderRowId);
        sqlite3_bind_text(party, 2, name.constData(), -1, SQLITE_TRANSIENT);
        // The tax id and the address below repeat the literals in DraftOfLines; change them
        // together, or the two benchmarks no longer store the same row.
        sqlite3_bind_text(party, 3, "5260250995", -1, SQLITE_STATIC);
        sqlite3_bind_text(party, 4, "ul. Długa 5", -1, SQLITE_STATIC);
        sqlite3_bind_int(party, 5, db.DraftId);
        sqlite3_bind_int(party, 6, db.HeaderRowId);
        sqlite3_step(party);
        sqlite3_reset(party);
        BenchExec(h, "COMMIT");
    }
    // Finalized only after the last pass, since reusing them is what this benchmark measures.
    // SQLite does not fully close a connection while statements on it are still open.
    sqlite3_finalize(header);
    sqlite3_finalize(line);
    sqlite3_finalize(summary);
    sqlite3_finalize(party);
}

} // namespace

BENCHMARK(BM_InvoiceList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InvoiceListRawScan)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InvoiceListQueryStepOnly)->Unit(benchmark::kMillisecond)->Iterations(5);
// A fixed number of passes, more than for the list benchmarks because one pass handles about a
// thousand rows and not 100,000.
BENCHMARK(BM_StoreDraft)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StoreDraftRawInserts)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    return RunBenchMain(argc, argv);
}
