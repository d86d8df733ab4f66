// Pro formas: saving one of 1,000 lines beside inserting the same rows with
// one reused statement per table, and the list of 50,000 pro formas beside
// the same SELECT stepped through SQLite directly, reading every column, and
// the list window's load of them with its grid filled.
#include "BenchSupport.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/proforma/ProformaRepository.h"
#include "windows/proformas/ProformasForm.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

using namespace vendaro;

namespace {

constexpr int kProformas = 50000;
constexpr int kLines = 1000;

// The pro forma repository holds a pointer to the invoice repository. Members are destroyed in
// reverse order, so it goes first, and the connection in the base class outlives both.
struct TBenchDb : TBenchCompanyDb {
    std::unique_ptr<TInvoiceRepository> Invoices;
    std::unique_ptr<TProformaRepository> Proformas;
};

// The order matters: the repositories need the open connection and the company id that goes with
// it, and the pro forma repository is built on the invoice one. The schema comes last and must
// exist before BuildList or a save writes any row.
void Open(TBenchDb& db, const QString& file)
{
    db.Open(file, BenchCompany(QStringLiteral("5261040828")));
    db.Invoices = std::make_unique<TInvoiceRepository>(&db.Connection, db.CompanyId);
    db.Proformas = std::make_unique<TProformaRepository>(db.Invoices.get());
    db.Proformas->CreateSchema();
}

// Fills the list database through SQLite directly, with two prepared statements inside one
// transaction, so 50,000 documents do not cost 50,000 commits. The ids are given explicitly, which
// lets the party row point to its pro forma by the same i without asking for the last row id.
void BuildList(TBenchDb& db)
{
    Open(db, QStringLiteral("lista.db"));
    sqlite3* h = db.Connection.SQLiteHandle();
    BenchExec(h, "BEGIN");
    sqlite3_stmt* p = nullptr;
    sqlite3_stmt* n = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO faktura_proforma (id, id_firma, numer, numer_w_okresie, stan, data_wystawienia, "
                          "termin_platnosci, suma_netto, suma_vat, suma_brutto, waluta) VALUES (?, ?, ?, ?, 1, ?, ?, ?, "
                          "?, ?, 'PLN')", -1, &p, nullptr);
    // The buyer's name exists only in this table. BM_ProformaList treats an empty name in the last
    // item as a wrong list, so each header needs its party row.
    sqlite3_prepare_v2(h, "INSERT INTO faktura_proforma_podmiot (id_faktura_proforma, rodzaj, kolejnosc, nazwa, "
                          "rodzaj_identyfikatora, identyfikator_podatkowy) VALUES (?, 2, 0, ?, 1, '5260250995')", -1,
                       &n, nullptr);
    for (int i = 1; i <= kProformas; ++i) {
        // The dates cover 2,000 days from 1 January 2020, 25 pro formas to a day. Number 1999
        // falls on the last day and number 2000 is back on the first.
        const QDate day = QDate(2020, 1, 1).addDays(i % 2000);
        const QByteArray number = QStringLiteral("PF/%1").arg(i).toUtf8();
        const QByteArray date = day.toString(QStringLiteral("yyyy-MM-dd 00:00:00.000")).toUtf8();
        const QByteArray due = day.addDays(14).toString(QStringLiteral("yyyy-MM-dd 00:00:00.000")).toUtf8();
        const QByteArray buyer = QStringLiteral("Hurtownia %1 sp. z o.o.").arg(i % 5000).toUtf8();
        sqlite3_bind_int(p, 1, i);
        sqlite3_bind_int(p, 2, db.CompanyId);
        // SQLITE_TRANSIENT makes SQLite copy the text, so the statement keeps no pointer to a byte
        // array that is gone at the end of the pass.
        sqlite3_bind_text(p, 3, number.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(p, 4, i);
        sqlite3_bind_text(p, 5, date.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 6, due.constData(), -1, SQLITE_TRANSIENT);
        // VAT is a flat 23 whatever the net, and the gross is their sum: number 1500 gets 600, 23
        // and 623.
        sqlite3_bind_double(p, 7, 100 + i % 1000);
        sqlite3_bind_double(p, 8, 23);
        sqlite3_bind_double(p, 9, 123 + i % 1000);
        sqlite3_step(p);
        // A statement has to be reset after a step before new values can be bound to it. Reset
        // keeps the old bindings, but the next pass sets all nine again.
        sqlite3_reset(p);
        sqlite3_bind_int(n, 1, i);
        sqlite3_bind_text(n, 2, buyer.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(n);
        sqlite3_reset(n);
    }
    sqlite3_finalize(p);
    sqlite3_finalize(n);
    BenchExec(h, "COMMIT");
}

// Saving has a file of its own, because the list benchmarks expect exactly 50,000 pro formas and
// each save adds one more.
void BuildSave(TBenchDb& db) { Open(db, QStringLiteral("zapis.db")); }

TInvoice ProformaOfLines(int companyId)
{
    TInvoice p = NewInvoice(companyId, ikVat, QDate(2026, 3, 5));
    TInvoiceParty buyer;
    buyer.TaxId = QStringLiteral("5260250995");
    buyer.Name = QStringLiteral("Hurtownia Elektronika sp. z o.o.");
    buyer.Address.Line1 = QStringLiteral("ul. Długa 5");
    p.SetParty(ipkBuyer, buyer);
    for (int i = 1; i <= kLines; ++i) {
        TInvoiceLine l;
        l.LineNo = i;
        l.Name = QStringLiteral("Towar numer %1").arg(i);
        l.UnitName = QStringLiteral("szt.");
        l.Quantity = 1 + i % 7;
        l.NetPrice = 10.5 + i % 100;
        l.VatRate = i % 3 ? QStringLiteral("23") : QStringLiteral("8");
        p.Lines.append(l);
    }
    return p;
}

void BM_ProformaSave(benchmark::State& state)
{
    TBenchDb& db = BenchFixture<TBenchDb>(1, BuildSave);
    const TInvoice source = ProformaOfLines(db.CompanyId);
    for (auto _ : state) {
        // Each pass saves a fresh copy, so nothing that Save sets in the invoice carries over to
        // the next pass. The copying itself is timed too.
        TInvoice p = source;
        db.Proformas->Save(p, QStringLiteral("anna"));
        benchmark::DoNotOptimize(p.Id);
    }
}

// The same rows, one prepared statement per table reused for every row.
void BM_ProformaSaveRawInserts(benchmark::State& state)
{
    TBenchDb& db = BenchFixture<TBenchDb>(1, BuildSave);
    TInvoice p = ProformaOfLines(db.CompanyId);
    // Works out the line values and the totals before the loop. The raw inserts bind finished
    // amounts, so the calculation is not part of their time.
    db.Invoices->Calculate(p);
    sqlite3* h = db.Connection.SQLiteHandle();
    sqlite3_stmt* header = nullptr;
    sqlite3_stmt* line = nullptr;
    sqlite3_stmt* party = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO faktura_proforma (id_firma, numer, numer_w_okresie, data_wystawienia, "
                          "data_sprzedazy, waluta, sposob_liczenia, suma_netto, suma_vat, suma_brutto, wersja, "
                          "utworzyl, data_utworzenia) VALUES (?, ?, ?, ?, ?, 'PLN', 1, ?, ?, ?, 0, 'anna', ?)", -1,
                       &header, nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO faktura_proforma_wiersz (id_faktura_proforma, nr_wiersza, nazwa, jednostka, "
                          "ilosc, cena_netto, wartosc_netto, wartosc_brutto, kwota_vat, stawka_vat, zalacznik_15) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)", -1, &line, nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO faktura_proforma_podmiot (id_faktura_proforma, rodzaj, kolejnosc, nazwa, "
                          "rodzaj_identyfikatora, identyfikator_podatkowy, adres_linia1) VALUES (?, ?, 0, ?, 1, ?, ?)",
                       -1, &party, nullptr);
    int serial = 0;
    for (auto _ : state) {
        // One transaction for each document, so every pass includes one commit. IMMEDIATE takes
        // the write lock at once instead of at the first insert.
        BenchExec(h, "BEGIN IMMEDIATE");
        const QByteArray number = QStringLiteral("RAW/%1").arg(++serial).toUtf8();
        sqlite3_bind_int(header, 1, db.CompanyId);
        sqlite3_bind_text(header, 2, number.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(header, 3, serial);
        // A string literal lives as long as the program, so SQLITE_STATIC can skip the copy that
        // the temporary byte arrays need.
        sqlite3_bind_text(header, 4, "2026-03-05 00:00:00.000", -1, SQLITE_STATIC);
        sqlite3_bind_text(header, 5, "2026-03-05 00:00:00.000", -1, SQLITE_STATIC);
        sqlite3_bind_double(header, 6, p.TotalNet.ToDouble());
        sqlite3_bind_double(header, 7, p.TotalVat.ToDouble());
        sqlite3_bind_double(header, 8, p.TotalGross.ToDouble());
        sqlite3_bind_text(header, 9, "2026-03-05 10:00:00.000", -1, SQLITE_STATIC);
        sqlite3_step(header);
        sqlite3_reset(header);
        // Read before the lines are inserted, since every further insert on this connection
        // replaces the last row id. All lines and parties of the document refer to it.
        const sqlite3_int64 id = sqlite3_last_insert_rowid(h);
        for (int i = 0; i < p.Lines.size(); ++i) {
            const TInvoiceLine& l = p.Lines[i];
            const QByteArray name = l.Name.toUtf8();
            const QByteArray unit = l.UnitName.toUtf8();
            const QByteArray rate = l.VatRate.toUtf8();
            sqlite3_bind_int64(line, 1, id);
            sqlite3_bind_int(line, 2, i + 1);
            sqlite3_bind_text(line, 3, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(line, 4, unit.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(line, 5, l.Quantity);
            sqlite3_bind_double(line, 6, l.NetPrice);
            sqlite3_bind_double(line, 7, l.NetValue.ToDouble());
            sqlite3_bind_double(line, 8, l.GrossValue.ToDouble());
            sqlite3_bind_double(line, 9, l.VatAmount.ToDouble());
            sqlite3_bind_text(line, 10, rate.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(line);
            sqlite3_reset(line);
        }
        for (const TInvoicePartyEntry& e : p.Parties) {
            const QByteArray name = e.Party.Name.toUtf8();
            const QByteArray taxId = e.Party.TaxId.toUtf8();
            const QByteArray address = e.Party.Address.Line1.toUtf8();
            sqlite3_bind_int64(party, 1, id);
            // The column holds the party kind one higher than its enum value.
            sqlite3_bind_int(party, 2, int(e.Kind) + 1);
            sqlite3_bind_text(party, 3, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(party, 4, taxId.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(party, 5, address.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(party);
            sqlite3_reset(party);
        }
        BenchExec(h, "COMMIT");
    }
    sqlite3_finalize(header);
    sqlite3_finalize(line);
    sqlite3_finalize(party);
}

void BM_ProformaList(benchmark::State& state)
{
    TBenchDb& db = BenchFixture<TBenchDb>(0, BuildList);
    for (auto _ : state) {
        // Null dates are passed for both ends, and the check below expects the whole set of pro
        // formas back.
        const TProformaListItems items = db.Proformas->List(QDate(), QDate());
        // The size is compared first, so last() is never called on an empty list.
        if (items.size() != kProformas || items.last().BuyerName.isEmpty())
            state.SkipWithError("wrong list");
        benchmark::DoNotOptimize(items);
    }
}

void BM_ProformaListRawScan(benchmark::State& state)
{
    TBenchDb& db = BenchFixture<TBenchDb>(0, BuildList);
    const QByteArray sql = TProformaRepository::ListSql().toUtf8();
    sqlite3* h = db.Connection.SQLiteHandle();
    for (auto _ : state) {
        // Prepared and finalized in every pass, so compiling the SELECT is part of the measured
        // time, unlike in the raw inserts, where the statements are prepared once.
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, sql.constData(), -1, &s, nullptr);
        sqlite3_bind_int(s, 1, db.CompanyId);
        long sum = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            const int n = sqlite3_column_count(s);
            for (int c = 0; c < n; ++c) {
                // Asking for text makes SQLite convert the numeric columns as well. A NULL column
                // gives a null pointer, which adds 0, and the sum gives every read a result that
                // is used.
                const unsigned char* text = sqlite3_column_text(s, c);
                sum += text ? text[0] : 0;
            }
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(sum);
    }
}

// The list window's load of the same 50,000 pro formas, the grid filled.
void BM_ProformasWindowLoad(benchmark::State& state)
{
    TBenchDb& db = BenchFixture<TBenchDb>(0, BuildList);
    TCompany company = BenchCompany(QStringLiteral("5261040828"));
    // The window gets the id of the company that owns the pro formas in this database. Otherwise
    // it would look for the documents of another company.
    company.Id = db.CompanyId;
    TDocumentDraftOwner owner;
    owner.CompanyId = db.CompanyId;
    owner.UserId = 1;
    owner.UserName = QStringLiteral("anna");
    // Created once, outside the loop, so only the loading is timed. From the second pass on it
    // reloads a grid that is already full.
    TfrmProformas form(nullptr, db.Invoices.get(), nullptr, owner, company, true);
    for (auto _ : state) {
        form.LoadProformas(0);
        if (form.Items().size() != kProformas)
            state.SkipWithError("wrong list");
    }
}

} // namespace

BENCHMARK(BM_ProformasWindowLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProformaSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProformaSaveRawInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProformaList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProformaListRawScan)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    TBenchMain options;
    options.Widgets = true; // the list windows
    return RunBenchMain(argc, argv, options);
}
