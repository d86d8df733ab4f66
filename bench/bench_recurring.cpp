// The recurring invoice template list: 500 templates with two line names and
// 60 issued periods each, listed with their counts and next periods, beside
// the same three tables read raw through SQLite; the count of their due
// periods beside that list; and the issue of 100 due invoices, alone and from
// the due window with the KSeF send in the background.
#include "BenchSupport.h"
#include "sales/invoices/InvoiceCalculator.h"
#include "sales/recurring/RecurringInvoiceRepository.h"
#include "support/KsefSenderGateway.h"
#include "windows/recurring/RecurringDueForm.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

// Both numbers are also written into the SQL of Build, as i < 500 and as k < 59 counted from 0.
// Change them together, or the checks in BM_List and BM_DueCount fail.
constexpr int kTemplates = 500;
constexpr int kPeriods = 60;

// Recurring works through the pointer to Invoices, and Invoices through the connection of the
// base. Members are destroyed in reverse order and before the base, so each goes before the thing
// it points to; keep the order of the two fields.
struct TRecurringDb : TBenchCompanyDb {
    std::unique_ptr<TInvoiceRepository> Invoices;
    std::unique_ptr<TRecurringInvoiceRepository> Recurring;
};

// 500 issued invoices, one template copying each from 2021-01-10 month by
// month, and the periods January 2021 to December 2025 issued for every one.
void Build(TRecurringDb& db)
{
    db.Open(QStringLiteral("cykliczne.db"), BenchCompany(QStringLiteral("5261040828")));
    db.Invoices = std::make_unique<TInvoiceRepository>(&db.Connection, db.CompanyId);
    db.Recurring = std::make_unique<TRecurringInvoiceRepository>(db.Invoices.get());
    db.Recurring->CreateSchema();
    // The rows are written through the SQLite handle and not by the repositories, so the values
    // they would work out, such as sums and period dates, have to be spelled out in the SQL and
    // agree with each other.
    sqlite3* h = db.Connection.SQLiteHandle();
    const QByteArray company = QByteArray::number(db.CompanyId);
    BenchExec(h, "BEGIN");
    // The recursive counter gives i from 1 to 500, used as the explicit id that the next
    // statements link to. Invoice 7 becomes FV/7 with net 107, VAT 23 and gross 130.
    BenchExec(h, QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                            "INSERT INTO faktura (id, id_firma, rodzaj_faktury, stan, numer, data_wystawienia, "
                            "suma_netto, suma_vat, suma_brutto, kwota_naleznosci, waluta) SELECT i, ")
                     + company
                     + ", 'VAT', 2, 'FV/' || i, '2020-12-10 00:00:00.000', 100 + i, 23, 123 + i, 123 + i, 'PLN' "
                       "FROM n");
    // One party for each invoice, with kind 2 and order 0. The raw list query joins on just these
    // two values, so it finds one buyer for each template and the join doesn't multiply rows.
    BenchExec(h, "INSERT INTO faktura_podmiot (id_faktura, rodzaj, kolejnosc, nazwa, rodzaj_identyfikatora, "
                 "identyfikator_podatkowy) SELECT id, 2, 0, 'Najemca ' || id || ' sp. z o.o.', 1, '5260250995' "
                 "FROM faktura");
    // The template takes the id of its invoice as its own id as well, so template 7 copies invoice
    // 7. The end date in 2099 leaves room for the periods after December 2025, which BM_List and
    // BM_DueCount expect.
    BenchExec(h, QByteArray("INSERT INTO faktura_cykliczna (id, id_firma, nazwa, id_faktura, cykl, co_ile_miesiecy, "
                            "dzien_wystawienia, okres_faktury, data_sprzedazy, termin_dni, data_pierwszego, "
                            "data_ostatniego, aktywny, wersja, utworzyl, data_utworzenia) SELECT id, ")
                     + company
                     + ", 'Najem ' || id, id, 1, 1, 10, 1, 1, 14, '2021-01-10 00:00:00.000', "
                       "'2099-12-31 00:00:00.000', 1, 0, 'bench', '2020-12-10 09:00:00.000' FROM faktura");
    BenchExec(h, "INSERT INTO faktura_cykliczna_pozycja (id_faktura_cykliczna, nr_wiersza, nazwa) "
                 "SELECT id, 1, 'Najem lokalu za {okres}' FROM faktura_cykliczna UNION ALL "
                 "SELECT id, 2, 'Media {miesiac} {rok}' FROM faktura_cykliczna");
    // The cross join pairs 500 templates with k from 0 to 59, which makes 30,000 rows. SQLite
    // applies date modifiers from left to right, so the period end is the first of the following
    // month less one day: k = 1 gives 2021-02-01 to 2021-02-28, and k = 59 gives 2025-12-01 to
    // 2025-12-31, planned for 2025-12-10.
    BenchExec(h, "WITH RECURSIVE m(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM m WHERE k < 59) "
                 "INSERT INTO faktura_cykliczna_wystawienie (id_faktura_cykliczna, okres_od, okres_do, "
                 "data_planowana, id_faktura, wystawil, data_wystawienia) SELECT c.id, "
                 "strftime('%Y-%m-%d 00:00:00.000', '2021-01-01', '+' || m.k || ' months'), "
                 "strftime('%Y-%m-%d 00:00:00.000', '2021-01-01', '+' || (m.k + 1) || ' months', '-1 day'), "
                 "strftime('%Y-%m-%d 00:00:00.000', '2021-01-10', '+' || m.k || ' months'), c.id_faktura, 'bench', "
                 "strftime('%Y-%m-%d 08:00:00.000', '2021-01-10', '+' || m.k || ' months') "
                 "FROM faktura_cykliczna c CROSS JOIN m");
    BenchExec(h, "COMMIT");
    // Run once the tables are full, so that the query planner has statistics for the real row
    // counts, for the raw statements and the repository alike.
    BenchExec(h, "ANALYZE");
}

// The listing and counting benchmarks take their database from here. Those that issue invoices use
// up the due periods, so they build a file of their own for every run.
TRecurringDb& Db() { return BenchFixture<TRecurringDb>(Build); }

// Binds the company to ?1, so each statement passed in must use that parameter for it. Returns
// what BenchReadAllColumns makes of the columns, or -1 with rows untouched when the statement
// doesn't compile.
qint64 RawRead(TRecurringDb& db, const char* sql, qint64& rows)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db.Connection.SQLiteHandle(), sql, -1, &s, nullptr) != SQLITE_OK)
        return -1;
    sqlite3_bind_int(s, 1, db.CompanyId);
    const qint64 sum = BenchReadAllColumns(s, rows);
    sqlite3_finalize(s);
    return sum;
}

// The three statements of the list, with their joins, read raw.
void BM_RawThreeTables(benchmark::State& state)
{
    TRecurringDb& db = Db();
    qint64 templates = 0, names = 0, history = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RawRead(
            db,
            "SELECT c.*, f.numer AS faktura_numer, f.stan AS faktura_stan, f.suma_netto, f.suma_brutto, f.waluta, "
            "p.nazwa AS nabywca FROM faktura_cykliczna c INNER JOIN faktura f ON f.id = c.id_faktura LEFT JOIN "
            "faktura_podmiot p ON p.id_faktura = f.id AND p.rodzaj = 2 AND p.kolejnosc = 0 WHERE c.id_firma = ?1 "
            "ORDER BY c.nazwa, c.id",
            templates));
        // Two names for each template, so 1,000 rows. The table holds no company, which is why it
        // is joined to the templates to filter by one.
        benchmark::DoNotOptimize(RawRead(
            db,
            "SELECT n.id_faktura_cykliczna, n.nr_wiersza, n.nazwa FROM faktura_cykliczna_pozycja n INNER JOIN "
            "faktura_cykliczna c ON c.id = n.id_faktura_cykliczna WHERE c.id_firma = ?1 ORDER BY "
            "n.id_faktura_cykliczna, n.nr_wiersza",
            names));
        // The largest of the three reads, 30,000 rows sorted from the newest period. The left join
        // keeps an issue record even if its invoice is not found.
        benchmark::DoNotOptimize(RawRead(
            db,
            "SELECT w.id, w.id_faktura_cykliczna, w.okres_od, w.okres_do, w.data_planowana, w.id_faktura, f.numer, "
            "f.stan, f.data_wystawienia, f.suma_brutto, f.waluta, w.wystawil, w.data_wystawienia FROM "
            "faktura_cykliczna_wystawienie w INNER JOIN faktura_cykliczna c ON c.id = w.id_faktura_cykliczna LEFT "
            "JOIN faktura f ON f.id = w.id_faktura WHERE c.id_firma = ?1 ORDER BY w.okres_od DESC, w.id DESC",
            history));
    }
    state.counters["templates"] = double(templates);
    state.counters["history"] = double(history);
}
BENCHMARK(BM_RawThreeTables)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_List(benchmark::State& state)
{
    TRecurringDb& db = Db();
    TRecurringTemplateItems items;
    for (auto _ : state)
        items = db.Recurring->List();
    state.counters["templates"] = double(items.size());
    // The size is tested first, so first() is not reached on an empty list. With the 60 periods
    // ending in December 2025, the next one has to start on 2026-01-01.
    if (items.size() != kTemplates || items.first().IssuedCount != kPeriods
        || items.first().Next.PeriodFrom != QDate(2026, 1, 1))
        state.SkipWithError("not 500 templates with 60 issued periods and January 2026 next");
}
BENCHMARK(BM_List)->Unit(benchmark::kMillisecond)->Iterations(10);

// January 2026 is due for every template: 500 items counted.
void BM_DueCount(benchmark::State& state)
{
    TRecurringDb& db = Db();
    int due = 0;
    // The planned day is the 10th, so on this date January is just due and February is not: one
    // item for each template. The method is static and needs only the connection and the company,
    // no repository.
    for (auto _ : state)
        due = TRecurringInvoiceRepository::DueCount(&db.Connection, db.CompanyId, QDate(2026, 1, 10));
    state.counters["due"] = due;
    if (due != kTemplates)
        state.SkipWithError("not 500 due periods");
}
BENCHMARK(BM_DueCount)->Unit(benchmark::kMillisecond)->Iterations(10);

// The number of templates BuildIssueDb makes and of invoices each run must issue.
// BM_DueWindowIssue100 also has 100 written into the status text it looks for, so change both
// together.
constexpr int kIssued = 100;

// Gives an unsaved draft; BuildIssueDb saves and issues it. The three lines have a quantity of 1
// and net prices of 100, 200 and 300, so 600 net in all.
TInvoice SourceDraft(int companyId)
{
    TInvoice inv = NewInvoice(companyId, ikVat, QDate(2025, 12, 10));
    inv.SaleDate = inv.IssueDate;
    TInvoiceParty buyer;
    buyer.TaxIdType = tiNip;
    buyer.TaxIdCountry = QStringLiteral("PL");
    buyer.TaxId = QStringLiteral("5260250995");
    buyer.Name = QStringLiteral("Hurtownia Elektronika sp. z o.o.");
    buyer.Address.CountryCode = QStringLiteral("PL");
    buyer.Address.Line1 = QStringLiteral("ul. Długa 5");
    buyer.Address.Line2 = QStringLiteral("30-001 Kraków");
    inv.SetParty(ipkBuyer, buyer);
    for (int i = 1; i <= 3; ++i) {
        TInvoiceLine l;
        l.LineNo = i;
        l.Name = QStringLiteral("Usługa %1 grudzień 2025").arg(i);
        l.UnitName = QStringLiteral("szt.");
        l.Quantity = 1;
        l.NetPrice = 100 * i;
        l.VatRate = QStringLiteral("23");
        inv.Lines.append(l);
    }
    inv.PaymentForm = pfCash;
    // Comes after the lines are in place, since the amounts are worked out from them.
    TInvoiceCalculator::Calculate(inv, {});
    return inv;
}

// One issued source and 100 templates copying it from January 2026 on a fresh
// file; the 100 January items are due.
TRecurringDueItems BuildIssueDb(TRecurringDb& db, TCompany& company)
{
    company = BenchCompany(QStringLiteral("5261040828"));
    company.AddressLine1 = QStringLiteral("ul. Polna 1");
    company.AddressLine2 = QStringLiteral("00-001 Warszawa");
    db.Open(QStringLiteral("wystawianie.db"), company);
    // The id is known only after Open has stored the company. It is copied back because
    // BM_DueWindowIssue100 hands this object to the window.
    company.Id = db.CompanyId;
    db.Invoices = std::make_unique<TInvoiceRepository>(&db.Connection, db.CompanyId);
    db.Recurring = std::make_unique<TRecurringInvoiceRepository>(db.Invoices.get());
    db.Recurring->CreateSchema();
    db.Invoices->EnsureDefaultSeries();
    TInvoice source = SourceDraft(db.CompanyId);
    // Save comes first because Issue finds the invoice by the id that source holds after it.
    db.Invoices->Save(source, QStringLiteral("bench"));
    db.Invoices->Issue(source.Id, QStringLiteral("bench"));
    for (int i = 1; i <= kIssued; ++i) {
        TRecurringTemplate t = TRecurringTemplate::FromSourceInvoice(db.Invoices->Load(source.Id));
        t.Name = QStringLiteral("Abonament %1").arg(i);
        // The first date falls on the issue day and equals the date given to DueList below, so
        // each template has exactly one due item, its January one.
        t.FirstDate = QDate(2026, 1, 10);
        t.IssueDay = 10;
        // BM_DueWindowIssue100 relies on this when it expects all 100 invoices to be accepted by
        // the fake.
        t.SendKsef = true;
        db.Recurring->Save(t, QStringLiteral("bench"));
    }
    return db.Recurring->DueList(QDate(2026, 1, 10));
}

// Every run issues the 100 January invoices on a fresh file.
void BM_Issue100(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A new database is needed in every pass: once a period is issued it is no longer due, and
        // a second pass over the same file would find nothing to issue.
        TRecurringDb db;
        TCompany company;
        const TRecurringDueItems due = BuildIssueDb(db, company);
        state.ResumeTiming();
        const TRecurringIssueResults results = db.Recurring->IssueMany(due, QStringLiteral("bench"));
        state.PauseTiming();
        // Both counts are checked, as a short due list would otherwise pass for a fast run. An
        // empty result list has no first message, hence the fixed text for that case.
        if (due.size() != kIssued || TRecurringInvoiceRepository::SucceededCount(results) != kIssued)
            state.SkipWithError(results.isEmpty() ? "nothing due" : qPrintable(results.first().Message));
        // The timer has to be running again when the pass ends, because the next one starts with
        // PauseTiming.
        state.ResumeTiming();
    }
    state.counters["invoices"] = kIssued;
}
BENCHMARK(BM_Issue100)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same 100 items issued from the due window with every row checked, e-mail
// off, the KSeF send (to the fake) started in the background: the time until
// the window is usable again. The send itself ends outside the timing.
void BM_DueWindowIssue100(benchmark::State& state)
{
    test::TFakeKsef fake;
    // The same tax number as the company made by BuildIssueDb; the two must stay equal for the
    // session to belong to the seller of the invoices.
    fake.Nip = QStringLiteral("5261040828");
    QString token;
    // Signing in happens once, before the loop, so it is neither timed nor repeated; the gateways
    // of all passes share this authenticator and token.
    const std::shared_ptr<TKsefAuthenticator> auth = test::SignInToFakeKsef(fake, token);
    int accepted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TRecurringDb db;
        TCompany company;
        // The returned items are not needed here, since the window reads its own list in LoadDue.
        BuildIssueDb(db, company);
        auto form = std::make_unique<TfrmRecurringDue>(nullptr, db.Invoices.get(), company, true,
                                                       QStringLiteral("bench"), QDate(2026, 1, 10));
        // The factory captures the authenticator and the token by value, so it can be called
        // later, when the send starts, without depending on these local variables.
        form->EnableKsef(NewKsefOutboxAdapter(&db.Connection, db.CompanyId), QStringLiteral("TEST"),
                         [auth, token] { return WrapKsefGateway(std::make_shared<test::TKsefSenderGateway>(auth, token)); });
        form->CanSend = true;
        form->LoadDue(QDate(2026, 1, 10));
        state.ResumeTiming();
        const int issued = form->IssueChecked();
        state.PauseTiming();
        // The send reports back through the event loop, so events have to be processed until the
        // window is no longer busy. Without this wait the status would be read, and the window
        // destroyed, in the middle of the send.
        BenchProcessEventsUntil([&] { return !form->Busy(); });
        // Acceptance is read from the text shown to the user, so a change of that wording makes
        // the benchmark report an error. The value is all or nothing: 100 if the text starts this
        // way, otherwise 0.
        accepted = form->KsefStatus().startsWith(QStringLiteral("KSeF: przyjęte 100")) ? 100 : 0;
        if (issued != kIssued || accepted != kIssued)
            state.SkipWithError(qPrintable(form->KsefStatus()));
        // Destroyed by hand while the timer is paused, so that taking the window down isn't
        // counted, and before the database whose repository it uses.
        form.reset();
        state.ResumeTiming();
    }
    state.counters["invoices"] = kIssued;
}
BENCHMARK(BM_DueWindowIssue100)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.Widgets = true; // the list windows
    return RunBenchMain(argc, argv, options);
}
