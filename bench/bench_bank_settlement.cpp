// The candidate documents of the bank statement settlement over 5,000 open
// sales invoices, 5,000 open purchases and 2,000 contractors with accounts,
// beside the three list calls it is made of.
#include "BenchSupport.h"
#include "finance/statements/BankStatementRepository.h"
#include "finance/statements/BankStatementSettlement.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

constexpr int kInvoices = 5000;
constexpr int kPurchases = 5000;
constexpr int kContractors = 2000;

// The repositories work on the connection held by the base class, and Settlement on raw pointers
// to the four repositories. Members are destroyed in reverse order and before the base, so
// Settlement goes first and the connection last; keep Settlement declared after the repositories.
struct TSettlementDb : TBenchCompanyDb {
    std::unique_ptr<TBankStatementRepository> Statements;
    std::unique_ptr<TInvoiceRepository> Invoices;
    std::unique_ptr<TPurchaseRepository> Purchases;
    std::unique_ptr<TContractorRepository> Contractors;
    std::unique_ptr<TBankStatementSettlement> Settlement;
};

// Opening the database comes first because every repository takes its connection and company id.
// The schemas must exist before the raw inserts, which name their tables and columns directly.
void Build(TSettlementDb& db)
{
    db.Open(QStringLiteral("bank.db"), BenchCompany(QStringLiteral("5261040828")));
    db.Statements = std::make_unique<TBankStatementRepository>(&db.Connection, db.CompanyId);
    db.Statements->CreateSchema();
    db.Invoices = std::make_unique<TInvoiceRepository>(&db.Connection, db.CompanyId);
    db.Invoices->CreateSchema();
    db.Purchases = std::make_unique<TPurchaseRepository>(&db.Connection, db.CompanyId);
    db.Purchases->CreateSchema();
    db.Contractors = std::make_unique<TContractorRepository>(db.Connection, db.CompanyId);
    db.Contractors->CreateSchema();
    sqlite3* h = db.Connection.SQLiteHandle();
    const QByteArray company = QByteArray::number(db.CompanyId);
    // Start of a row generator that each insert completes with its own count. With 2000 appended,
    // i begins at 1 and grows while it is below 2000, so the last row has i = 2000.
    const QByteArray n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ";
    // One transaction around all inserts; without it SQLite would commit each statement
    // separately.
    BenchExec(h, "BEGIN");
    // Id, name and tax identifier all come from i: contractor 7 gets 5260200007. The invoices and
    // purchases below rebuild the same identifier to refer to a contractor.
    BenchExec(h, n + QByteArray::number(kContractors)
                     + ") INSERT INTO kontrahent (id, id_firma, nazwa_skrocona, nazwa, identyfikator_podatkowy, "
                       "data_utworzenia, data_modyfikacji) SELECT i, "
                     + company
                     + ", 'Kontrahent ' || i, 'Kontrahent ' || i || ' sp. z o.o.', printf('52602%05d', i), "
                       "'2026-01-01 08:00:00.000', '2026-01-01 08:00:00.000' FROM n");
    // One default account per contractor, 26 digits ending in its id: contractor 7 gets
    // 61109010140000071219800007.
    BenchExec(h, "INSERT INTO kontrahent_rachunek (id_kontrahent, kolejnosc, numer_rachunku, waluta, domyslny) "
                 "SELECT id, 1, printf('611090101400000712198%05d', id), 'PLN', 1 FROM kontrahent");
    // Net plus VAT gives the gross amount, and the whole gross is due: for i = 1500 that is 600 +
    // 23 = 623. Issue dates spread over 365 days from 1 January 2025.
    BenchExec(h, n + QByteArray::number(kInvoices)
                     + ") INSERT INTO faktura (id, id_firma, rodzaj_faktury, stan, numer, data_wystawienia, "
                       "suma_netto, suma_vat, suma_brutto, kwota_naleznosci, waluta, stan_zaplaty) SELECT i, "
                     + company
                     + ", 'VAT', 2, 'FV/' || i, strftime('%Y-%m-%d 00:00:00.000', '2025-01-01', '+' || (i % 365) || "
                       "' days'), 100 + i % 1000, 23, 123 + i % 1000, 123 + i % 1000, 'PLN', 0 FROM n");
    // The buyer of each invoice, tied to a contractor by name and tax identifier, with no
    // contractor id in this insert. id % 2000 + 1 gives 1 to 2000, so invoice 2000 belongs to
    // contractor 1. The 2000 in the SQL repeats kContractors; lowering the constant alone would
    // leave buyers without a contractor.
    BenchExec(h, "INSERT INTO faktura_podmiot (id_faktura, rodzaj, kolejnosc, nazwa, rodzaj_identyfikatora, "
                 "identyfikator_podatkowy) SELECT id, 2, 0, 'Kontrahent ' || (id % 2000 + 1) || ' sp. z o.o.', 1, "
                 "printf('52602%05d', id % 2000 + 1) FROM faktura");
    // Even purchases carry the contractor's id, odd ones NULL and just the tax identifier, so both
    // ways of naming a supplier occur. Purchase 2 has id_kontrahent 3; purchase 3 has none, but
    // its NIP 5260200004 is that of contractor 4.
    BenchExec(h, n + QByteArray::number(kPurchases)
                     + ") INSERT INTO faktura_zakupu (id, id_firma, stan, rodzaj_faktury, numer, dostawca_nazwa, "
                       "dostawca_kraj, dostawca_nip, id_kontrahent, data_wystawienia, data_wplywu, oznaczenie_ksef, "
                       "waluta, suma_netto, suma_vat, suma_brutto, suma_vat_pln, forma_platnosci, odliczenie_vat, "
                       "kolumna_kpir, utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja, "
                       "rodzaj_transakcji) SELECT i, "
                     + company
                     + ", 1, 'VAT', 'FZ/' || i, 'Kontrahent ' || (i % 2000 + 1), 'PL', printf('52602%05d', i % 2000 "
                       "+ 1), CASE WHEN i % 2 = 0 THEN i % 2000 + 1 ELSE NULL END, strftime('%Y-%m-%d 00:00:00.000', "
                       "'2025-01-01', '+' || (i % 365) || ' days'), strftime('%Y-%m-%d 00:00:00.000', '2025-01-01', "
                       "'+' || (i % 365) || ' days'), 2, 'PLN', 100, 23, 123, 23, 6, 100, 13, 'bench', "
                       "'2025-01-01 00:00:00.000', 'bench', '2025-01-01 00:00:00.000', 0, 1 FROM n");
    BenchExec(h, "COMMIT");
    // Runs after the rows are in, since it gathers the table statistics that SQLite's query
    // planner uses.
    BenchExec(h, "ANALYZE");
    db.Settlement = std::make_unique<TBankStatementSettlement>(db.Statements.get(), db.Invoices.get(),
                                                               db.Purchases.get(), db.Contractors.get());
}

TSettlementDb& Db() { return BenchFixture<TSettlementDb>(Build); }

void BM_ThreeListCalls(benchmark::State& state)
{
    // Fetched before the loop, so that building the database stays out of the measured time.
    TSettlementDb& db = Db();
    qsizetype rows = 0;
    for (auto _ : state) {
        rows = db.Contractors->GetContractors(false).size() + db.Invoices->List(TInvoiceListFilter{}).size()
            + db.Purchases->List(TPurchaseListFilter{}).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
// A fixed five iterations instead of a number the library picks from the running time.
BENCHMARK(BM_ThreeListCalls)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Documents(benchmark::State& state)
{
    TSettlementDb& db = Db();
    qsizetype found = 0;
    qsizetype withAccounts = 0;
    for (auto _ : state) {
        const TBankDocuments documents = db.Settlement->Documents();
        found = documents.size();
        // Reset with every pass, so the counter describes one list of documents.
        withAccounts = 0;
        for (const TBankDocument& d : documents)
            withAccounts += !d.Accounts.isEmpty();
    }
    state.counters["documents"] = double(found);
    state.counters["with_accounts"] = double(withAccounts);
    // A list that lost documents would look faster than it is, so anything but 10,000 in the last
    // pass marks the run as failed.
    if (found != kInvoices + kPurchases)
        state.SkipWithError("not every invoice and purchase");
}
BENCHMARK(BM_Documents)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) { return RunBenchMain(argc, argv); }
