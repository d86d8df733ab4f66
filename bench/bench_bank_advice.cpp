// The advice over a company's bank operations: 10,000 stored operations of
// which 500 are open, 5,000 sales invoices and 5,000 purchases, and 3,000
// payments within the open operations' window, beside the reads the advice
// makes of the stores (operations, links, invoices and purchases with their
// payments in the window, the company's accounts); and the bank statement
// window opened over the same company, beside the documents, suggestions and
// advice it shows.
#include "BenchSupport.h"
#include "finance/statements/BankStatementRepository.h"
#include "finance/statements/BankStatementSettlement.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"
#include "windows/statements/BankStatementForm.h"

#include <QCheckBox>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

// One company's statement, invoices, purchases and payments are generated once and shared by four
// benchmarks. The work forms a chain: the settlement object gathers documents, suggests matches
// between them and the operations, then advises on each operation from both. One benchmark times
// only the last step on prepared inputs, another only the store reads. The last two time opening
// the window and running the whole chain without it, so their difference is the cost of the window
// itself.
constexpr int kOperations = 10000;
constexpr int kOpen = 500;
constexpr int kInvoices = 5000;
constexpr int kPurchases = 5000;
constexpr int kSalePayments = 1500;
constexpr int kPurchasePayments = 1500;

// The settlement object receives raw pointers to the four repositories. It is declared after them
// and so destroyed before them; keep that order.
struct TAdviceDb : TBenchCompanyDb {
    std::unique_ptr<TBankStatementRepository> Statements;
    std::unique_ptr<TInvoiceRepository> Invoices;
    std::unique_ptr<TPurchaseRepository> Purchases;
    std::unique_ptr<TContractorRepository> Contractors;
    std::unique_ptr<TBankStatementSettlement> Settlement;
    // These three are the ready inputs of Advise, computed at the end of Build so that
    // BM_AdviseOver10000Operations does not time them.
    TStoredBankOperations Operations;
    TBankDocuments Documents;
    QList<TBankMatch> Matches;
};

// Everything derives from the index, so each run gets identical data.
TBankOperation Operation(int i)
{
    TBankOperation o;
    // The index as 64 hexadecimal digits padded with zeros, which gives every operation a
    // different key; 255 ends in ff.
    o.Key = QStringLiteral("%1").arg(i, 64, 16, QChar(u'0'));
    // The open ones (the last 500) fall in December; the settled ones over the year.
    o.ValueDate = i >= kOperations - kOpen ? QDate(2025, 12, 1).addDays(i % 31) : QDate(2025, 1, 1).addDays(i % 365);
    o.BookingDate = o.ValueDate;
    // Every third operation is negative: index 3 gives -126 and index 4 gives 127. Sizes run from
    // 123 to 1122, the same range as the gross totals of the sales invoices.
    o.Amount = Money::FromInt(i % 3 == 0 ? -(123 + i % 1000) : 123 + i % 1000);
    o.TransactionType = QStringLiteral("NTRF");
    o.Reference = QStringLiteral("REF%1").arg(i);
    // One title in five is a contribution payment that names no invoice. The others cite a number
    // from FV/1 to FV/5000, all of which exist; index 7 cites FV/8.
    o.Title = i % 5 == 0 ? QStringLiteral("Składka ZUS 12/2025") : QStringLiteral("Faktura FV/%1 za towar").arg(i % kInvoices + 1);
    // There are 2,000 counterparties, named exactly as the buyers inserted in Build, so operations
    // and invoices share names.
    o.CounterpartyName = QStringLiteral("Kontrahent %1 sp. z o.o.").arg(i % 2000 + 1);
    // The five padded digits bring the account to 26 digits and differ for each of the 2,000
    // counterparties.
    o.CounterpartyAccount = QStringLiteral("611090101400000712198%1").arg(i % 2000 + 1, 5, 10, QChar(u'0'));
    return o;
}

void Build(TAdviceDb& db)
{
    db.Open(QStringLiteral("advice.db"), BenchCompany(QStringLiteral("5261040828")));
    db.Statements = std::make_unique<TBankStatementRepository>(&db.Connection, db.CompanyId);
    db.Statements->CreateSchema();
    db.Invoices = std::make_unique<TInvoiceRepository>(&db.Connection, db.CompanyId);
    db.Invoices->CreateSchema();
    db.Purchases = std::make_unique<TPurchaseRepository>(&db.Connection, db.CompanyId);
    db.Purchases->CreateSchema();
    db.Contractors = std::make_unique<TContractorRepository>(db.Connection, db.CompanyId);
    db.Contractors->CreateSchema();

    TBankStatement statement;
    statement.Account = QStringLiteral("61109010140000071219812874");
    statement.Number = QStringLiteral("1/2025");
    statement.CurrencyCode = QStringLiteral("PLN");
    statement.OpeningDate = QDate(2025, 1, 1);
    statement.ClosingDate = QDate(2025, 12, 31);
    // Appended in index order. The UPDATE below treats the highest ids as the open operations, so
    // it relies on the import numbering them in this order, with the December ones last.
    for (int i = 0; i < kOperations; ++i)
        statement.Operations.append(Operation(i));
    db.Statements->Import({statement}, QStringLiteral("bench.sta"), QStringLiteral("bench"));

    // The documents are inserted through the raw SQLite handle, without going through the
    // repositories, which keeps the setup short.
    sqlite3* h = db.Connection.SQLiteHandle();
    const QByteArray company = QByteArray::number(db.CompanyId);
    // The start of a statement that counts from 1. It stops after "i < ", so each use must add the
    // upper limit and a closing parenthesis; with 5000 it yields 1 to 5000 inclusive.
    const QByteArray n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ";
    // All the inserts share one transaction, which avoids a commit per statement.
    BenchExec(h, "BEGIN");
    // All but the last 500 operations are settled already.
    BenchExec(h, "UPDATE wyciag_operacja SET stan = 2, dokument = 'rozliczona' WHERE id NOT IN (SELECT id FROM "
                 "wyciag_operacja ORDER BY id DESC LIMIT " + QByteArray::number(kOpen) + ")");
    // The counter is also the row id, which the buyer and payment inserts below depend on. Row 5
    // is FV/5 of 2025-01-06 with net 105, VAT 23 and gross 128.
    BenchExec(h, n + QByteArray::number(kInvoices)
                     + ") INSERT INTO faktura (id, id_firma, rodzaj_faktury, stan, numer, data_wystawienia, "
                       "suma_netto, suma_vat, suma_brutto, kwota_naleznosci, waluta, stan_zaplaty) SELECT i, "
                     + company
                     + ", 'VAT', 2, 'FV/' || i, strftime('%Y-%m-%d 00:00:00.000', '2025-01-01', '+' || (i % 365) || "
                       "' days'), 100 + i % 1000, 23, 123 + i % 1000, 123 + i % 1000, 'PLN', 0 FROM n");
    // Selects from the invoices, so it must come after them. Invoice 5 gets buyer number 6; the
    // purchases use the same formula for the supplier's tax number, so both sides share
    // contractors.
    BenchExec(h, "INSERT INTO faktura_podmiot (id_faktura, rodzaj, kolejnosc, nazwa, rodzaj_identyfikatora, "
                 "identyfikator_podatkowy) SELECT id, 2, 0, 'Kontrahent ' || (id % 2000 + 1) || ' sp. z o.o.', 1, "
                 "printf('52602%05d', id % 2000 + 1) FROM faktura");
    // Invoices 1 to 1500 get one payment each, equal to their gross total. Payment days run from
    // 2025-11-28 to 2026-01-06, inside the period that BM_TheReadsOfTheAdvice reads.
    BenchExec(h, n + QByteArray::number(kSalePayments)
                     + ") INSERT INTO faktura_wplata (id_faktura, data_zaplaty, kwota, forma_platnosci) SELECT i, "
                       "strftime('%Y-%m-%d 00:00:00.000', '2025-11-28', '+' || (i % 40) || ' days'), 123 + i % 1000, 2 "
                       "FROM n");
    // Every purchase has a gross total of 123; only number, supplier and dates vary. The ids 1 to
    // 5000 are set explicitly for the payments that follow.
    BenchExec(h, n + QByteArray::number(kPurchases)
                     + ") INSERT INTO faktura_zakupu (id, id_firma, stan, rodzaj_faktury, numer, dostawca_nazwa, "
                       "dostawca_kraj, dostawca_nip, data_wystawienia, data_wplywu, oznaczenie_ksef, "
                       "waluta, suma_netto, suma_vat, suma_brutto, suma_vat_pln, forma_platnosci, odliczenie_vat, "
                       "kolumna_kpir, utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja, "
                       "rodzaj_transakcji) SELECT i, "
                     + company
                     + ", 1, 'VAT', 'FZ/' || i, 'Kontrahent ' || (i % 2000 + 1), 'PL', printf('52602%05d', i % 2000 "
                       "+ 1), strftime('%Y-%m-%d 00:00:00.000', '2025-01-01', '+' || (i % 365) || ' days'), "
                       "strftime('%Y-%m-%d 00:00:00.000', '2025-01-01', '+' || (i % 365) || ' days'), 2, 'PLN', 100, "
                       "23, 123, 23, 6, 100, 13, 'bench', '2025-01-01 00:00:00.000', 'bench', "
                       "'2025-01-01 00:00:00.000', 0, 1 FROM n");
    // One payment for each of the first 1500 purchases, spread over the same 40 days as the sales
    // payments.
    BenchExec(h, n + QByteArray::number(kPurchasePayments)
                     + ") INSERT INTO faktura_zakupu_zaplata (id_faktura_zakupu, data_zaplaty, kwota, "
                       "forma_platnosci) SELECT i, strftime('%Y-%m-%d 00:00:00.000', '2025-11-28', '+' || (i % 40) || "
                       "' days'), 123 + i % 1000, 2 FROM n");
    BenchExec(h, "COMMIT");
    // Run once the tables are full, so that SQLite plans the timed queries with statistics of the
    // real row counts.
    BenchExec(h, "ANALYZE");

    db.Settlement = std::make_unique<TBankStatementSettlement>(db.Statements.get(), db.Invoices.get(),
                                                               db.Purchases.get(), db.Contractors.get());
    // With false the list holds settled operations as well as open ones, 10,000 in all, as the
    // check in BM_AdviseOver10000Operations requires.
    db.Operations = db.Statements->Operations(false);
    db.Documents = db.Settlement->Documents();
    // Suggest needs the documents, and Advise later needs these matches, which fixes the order of
    // these three lines.
    db.Matches = db.Settlement->Suggest(db.Operations, db.Documents);
}

TAdviceDb& Db() { return BenchFixture<TAdviceDb>(Build); }

void BM_AdviseOver10000Operations(benchmark::State& state)
{
    TAdviceDb& db = Db();
    // Declared outside the loop because the counters and the final check read the last iteration's
    // values.
    qsizetype known = 0;
    qsizetype advised = 0;
    for (auto _ : state) {
        // A new context for each iteration, so nothing collected by one call reaches the next. Its
        // Known list is read after Advise.
        TBankAdviceContext context;
        const QList<TBankOperationAdvice> advice = db.Settlement->Advise(db.Operations, db.Documents, db.Matches, context);
        advised = advice.size();
        known = context.Known.size();
        benchmark::DoNotOptimize(advice);
    }
    state.counters["operations"] = double(advised);
    state.counters["known_records"] = double(known);
    // Advise must return one entry per operation, including the settled ones.
    if (advised != kOperations)
        state.SkipWithError("not every operation advised");
}
BENCHMARK(BM_AdviseOver10000Operations)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reads alone: what the advice asks of the stores for the same operations.
void BM_TheReadsOfTheAdvice(benchmark::State& state)
{
    TAdviceDb& db = Db();
    // The open operations fall between 1 and 31 December 2025; the period extends that by seven
    // days at each end. Change these dates together with those in Operation.
    const QDate from(2025, 11, 24);
    const QDate to(2026, 1, 7);
    qsizetype rows = 0;
    for (auto _ : state) {
        // The sizes are added so that every list is used. The total is assigned afresh in each
        // iteration and does not accumulate.
        rows = db.Statements->Accounts().size() + db.Statements->Operations(false).size()
            + db.Statements->Links(0).size() + db.Invoices->List(TInvoiceListFilter{}).size()
            + db.Invoices->GetPaymentsInPeriod(from, to).size() + db.Purchases->List(TPurchaseListFilter{}).size()
            + db.Purchases->GetPaymentsInPeriod(from, to).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_TheReadsOfTheAdvice)->Unit(benchmark::kMillisecond)->Iterations(5);

// The window as the user opens it (argument 0: the operations to settle, the
// open ones; 1: all 10,000), with their documents, suggestions and advice, and
// the grid filled.
void BM_OpenTheStatementWindow(benchmark::State& state)
{
    TAdviceDb& db = Db();
    qsizetype rows = 0;
    for (auto _ : state) {
        // The form is created and destroyed within the iteration, so both are part of the measured
        // time.
        TfrmBankStatement form;
        // Set before Initialize, so the box already has its state when the window first loads its
        // operations.
        form.OnlyOpenCheck()->setChecked(state.range(0) == 0);
        form.Initialize(db.Statements.get(), db.Settlement.get(), QStringLiteral("bench"), true, nullptr);
        rows = form.Operations().size();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_OpenTheStatementWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the window shows, without the window: the same operations, their
// documents, suggestions and advice.
void BM_DocumentsSuggestAdvise(benchmark::State& state)
{
    TAdviceDb& db = Db();
    qsizetype rows = 0;
    for (auto _ : state) {
        // Matches the window's two cases: argument 0 takes only the operations still to settle,
        // argument 1 all of them. Reading them is timed too.
        const TStoredBankOperations operations =
            state.range(0) == 0 ? db.Statements->OperationsToSettle() : db.Statements->Operations(false);
        const TBankDocuments documents = db.Settlement->Documents();
        const QList<TBankMatch> matches = db.Settlement->Suggest(operations, documents);
        TBankAdviceContext context;
        // The steps repeat on fresh results in every iteration; nothing prepared in the fixture
        // beyond the stores and the settlement object is reused.
        benchmark::DoNotOptimize(db.Settlement->Advise(operations, documents, matches, context));
        rows = operations.size();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_DocumentsSuggestAdvise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    // BM_OpenTheStatementWindow creates a real form, so the run needs widget support.
    options.Widgets = true;
    return RunBenchMain(argc, argv, options);
}
