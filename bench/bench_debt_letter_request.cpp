// A demand from the receivables list: DebtLetterRequest for a customer with
// 2,000 invoices of 5 payments each (and 500 invoices of other customers),
// beside reading those invoices and payments raw with two statements: the
// list's own and one of the payments.
#include "BenchSupport.h"
#include "finance/debts/DebtLetterRepository.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"
#include "windows/settlements/SettlementsForm.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

// Times building a debt letter request from the settlements form, beside plain reads of the
// invoice list and the payments. Fill writes the invoices, their parties, due dates and payments
// with direct SQL, then initializes the form over the repositories and finds a row of the debtor
// in it. Both benchmarks share that fixture through Db. BM_DebtLetterRequest passes the row to the
// form and reports an error if the request lacks an invoice or a payment.
constexpr int kDebtorInvoices = 2000;
// The insert in Fill spells out its five payments as k = 0 to 4, so changing this number alone
// makes the check in BM_DebtLetterRequest fail.
constexpr int kPaymentsEach = 5;
constexpr int kOtherInvoices = 500;
// Later than everything Fill writes: the last invoices are issued 299 days after 1 January, on 27
// October, and fall due on 10 November. Payments come 10, 19, 28, 37 and 46 days after issue, the
// last on 12 December. Five times 200 leaves 230 of each 1230 unpaid.
const QDate kAsOf(2025, 12, 31);

// The form holds plain pointers to the repositories, and they to the connection in the base.
// Members are destroyed in reverse order, so Form has to stay declared after the repositories.
struct TDebtorDb : TBenchCompanyDb {
    std::unique_ptr<TInvoiceRepository> Invoices;
    std::unique_ptr<TPurchaseRepository> Purchases;
    std::unique_ptr<TDebtLetterRepository> Register;
    std::unique_ptr<TfrmSettlements> Form;
    // A position in the form's list, not an invoice id; -1 until Fill finds the debtor.
    int Row = -1;
};

void Fill(TDebtorDb& db)
{
    db.Open(QStringLiteral("debtor.db"), BenchCompany(QStringLiteral("5261040828")));
    db.Invoices = std::make_unique<TInvoiceRepository>(&db.Connection, db.CompanyId);
    db.Invoices->CreateSchema();
    db.Purchases = std::make_unique<TPurchaseRepository>(&db.Connection, db.CompanyId);
    db.Purchases->CreateSchema();
    db.Register = std::make_unique<TDebtLetterRepository>(&db.Connection, db.CompanyId);
    db.Register->CreateSchema();
    sqlite3* h = db.Connection.SQLiteHandle();
    const QByteArray company = QByteArray::number(db.CompanyId);
    const QByteArray all = QByteArray::number(kDebtorInvoices + kOtherInvoices);
    // Counts from 1 up to the number appended after it: with 2500 the last step goes from 2499 to
    // 2500. Each insert that uses it must add that limit and the closing bracket.
    const QByteArray n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ";
    BenchExec(h, "BEGIN");
    // Invoices 1..2000 are the debtor's, the rest belong to 50 other customers.
    BenchExec(h, n + all
                     + ") INSERT INTO faktura (id, id_firma, rodzaj_faktury, stan, numer, data_wystawienia, "
                       "suma_netto, suma_vat, suma_brutto, kwota_naleznosci, waluta, stan_zaplaty) SELECT i, "
                     + company
                     + ", 'VAT', 2, 'FV/' || i, strftime('%Y-%m-%d 00:00:00.000', '2025-01-01', '+' || (i % 300) || "
                       "' days'), 1000, 230, 1230, 1230, 'PLN', 0 FROM n");
    // Ids up to 2000 share one name and tax number, which makes them one debtor. The other 500
    // take theirs from id % 50, ten invoices to a customer: 2001 becomes 'Kontrahent 1' with
    // number 7740000001.
    BenchExec(h, "INSERT INTO faktura_podmiot (id_faktura, rodzaj, kolejnosc, nazwa, rodzaj_identyfikatora, "
                 "identyfikator_podatkowy) SELECT id, 2, 0, CASE WHEN id <= "
                     + QByteArray::number(kDebtorInvoices)
                     + " THEN 'Hurtownia Elektronika Sp. z o.o.' ELSE 'Kontrahent ' || (id % 50) END, 1, CASE WHEN "
                       "id <= "
                     + QByteArray::number(kDebtorInvoices)
                     + " THEN '5260250995' ELSE printf('77400%05d', id % 50) END FROM faktura");
    BenchExec(h, "INSERT INTO faktura_termin_platnosci (id_faktura, kolejnosc, termin) SELECT id, 1, "
                 "strftime('%Y-%m-%d 00:00:00.000', data_wystawienia, '+14 days') FROM faktura");
    // Five payments of 200,00 on the debtor's invoices, from the due day on.
    BenchExec(h, "INSERT INTO faktura_wplata (id_faktura, data_zaplaty, kwota, forma_platnosci, opis, utworzyl, "
                 "data_utworzenia) SELECT f.id, strftime('%Y-%m-%d 00:00:00.000', f.data_wystawienia, '+' || (10 + "
                 "k.k * 9) || ' days'), 200, 6, 'wyciąg', 'bench', '2025-12-31 10:00:00.000' FROM faktura f, (SELECT "
                 "0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4) k WHERE f.id "
                 "<= "
                     + QByteArray::number(kDebtorInvoices));
    BenchExec(h, "COMMIT");
    // Collects table statistics once the rows are in, so that SQLite plans the measured queries
    // for tables of this size.
    BenchExec(h, "ANALYZE");
    // The form gets a changed copy, while the company in the fixture stays as it was opened.
    TCompany company2 = db.Company;
    company2.Id = db.CompanyId;
    company2.AddressLine2 = QStringLiteral("00-950 Warszawa");
    db.Form = std::make_unique<TfrmSettlements>();
    db.Form->DebtLetters = db.Register.get();
    db.Form->Initialize(db.Invoices.get(), db.Purchases.get(), company2, kAsOf);
    // Invoice 1 stands for the debtor, as ids 1 to 2000 are all his. The list is searched because
    // a row's position need not follow the ids.
    for (int i = 0; i < db.Form->Shown().size(); ++i)
        if (db.Form->Shown()[i].DocumentId == 1)
            db.Row = i;
}

TDebtorDb& Db() { return BenchFixture<TDebtorDb>(Fill); }

void BM_RawInvoicesAndPayments(benchmark::State& state)
{
    TDebtorDb& db = Db();
    qint64 invoices = 0, payments = 0;
    const QString list = TInvoiceRepository::ListSql(TInvoiceListFilter{});
    // Only the debtor's invoices have payments, so this returns 10,000 rows. The state 2 is the
    // one Fill writes, and w.id fixes the order of payments made on the same day.
    const QString paid = QStringLiteral("SELECT w.* FROM faktura_wplata w JOIN faktura f ON f.id = w.id_faktura WHERE "
                                        "f.id_firma = :id_firma AND f.stan = 2 ORDER BY w.id_faktura, w.data_zaplaty, "
                                        "w.id");
    for (auto _ : state) {
        benchmark::DoNotOptimize(BenchReadCompanyRows(db.Connection, db.CompanyId, list, invoices));
        benchmark::DoNotOptimize(BenchReadCompanyRows(db.Connection, db.CompanyId, paid, payments));
    }
    state.counters["invoices"] = double(invoices);
    state.counters["payments"] = double(payments);
}
BENCHMARK(BM_RawInvoicesAndPayments)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DebtLetterRequest(benchmark::State& state)
{
    TDebtorDb& db = Db();
    qsizetype invoices = 0;
    size_t payments = 0;
    for (auto _ : state) {
        const TDebtLetterRequest request = db.Form->DebtLetterRequest(db.Row, dlkInterestNote);
        invoices = request.Invoices.size();
        // Starts again with every request, so the counter shows the payments of the last one and
        // not the sum of ten.
        payments = 0;
        for (const TDebtInvoice& invoice : request.Invoices)
            payments += invoice.Payments.size();
    }
    state.counters["invoices"] = double(invoices);
    state.counters["payments"] = double(payments);
    // Expects 2,000 invoices and 10,000 payments; an incomplete request would otherwise pass for a
    // fast one.
    if (invoices != kDebtorInvoices || payments != size_t(kDebtorInvoices * kPaymentsEach))
        state.SkipWithError("not every invoice or payment of the debtor in the request");
}
BENCHMARK(BM_DebtLetterRequest)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    // Fill creates a form, so the run needs widget support.
    options.Widgets = true;
    return RunBenchMain(argc, argv, options);
}
