// One purchase invoice posted at once into a KPiR year of 20,000 entries
// (its entry inserted and the year numbered again, then taken out unmeasured)
// beside saving one manual entry of the same day into the same year.
#include "BenchSupport.h"
#include "ledger/monthposting/LedgerPostResult.h"
#include "ledger/repository/LedgerRepository.h"
#include "platform/db/DbConnection.h"
#include "purchases/invoices/PurchaseRepository.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

constexpr int kEntries = 20000;
constexpr int kYear = 2025;
const QString kLogin = QStringLiteral("admin");
// 3 March lies 60 days after the first book date, so 16,584 of the 20,000 entries carry a later
// date than the posted one.
const QDate kDay(kYear, 3, 3);

// Keeps the stored invoice beside its database, so that every iteration posts the same record.
struct TPurchaseBookDb : TBenchCompanyDb {
    TPurchaseInvoice Purchase;
};

void Build(TPurchaseBookDb& db)
{
    db.Open(QStringLiteral("purchasebook.db"));
    BenchLedgerOwner(db, kYear);
    TLedgerRepository repo(&db.Connection);
    // One transaction spans the inserts and the numbering; without it SQLite would commit each
    // insert on its own and the setup would take far longer.
    db.Connection.StartTransaction();
    for (int i = 0; i < kEntries; ++i) {
        // Offsets 0 to 359 from 2 January end on 27 December, so every entry stays inside kYear.
        TLedgerEntry e = NewLedgerEntry(db.CompanyId, lkBook, QDate(kYear, 1, 2).addDays(i % 360));
        e.DocumentNo = QStringLiteral("FV %1/%2").arg(i + 1).arg(kYear);
        e.Description = QStringLiteral("Sprzedaż towarów");
        e.SalesRevenue = Money::FromInt(100 + i % 1000);
        repo.InsertEntry(e, kLogin);
    }
    // The entries were inserted without numbers of their own; the year is numbered here in one
    // pass, before anything is measured.
    repo.RenumberEntries(db.CompanyId, lkBook, kYear);
    db.Connection.Commit();

    TPurchaseRepository purchases(&db.Connection, db.CompanyId);
    purchases.CreateSchema();
    TPurchaseInvoice p = NewPurchaseInvoice(db.CompanyId, kDay);
    p.Number = QStringLiteral("FZ 1/2025");
    p.SupplierName = QStringLiteral("Hurtownia Budmat");
    p.SupplierTaxId = QStringLiteral("7740001454");
    // 500 net at 23% gives the 115 of VAT passed here.
    TPurchaseLine line = NewPurchaseLine(QStringLiteral("Cement"), QStringLiteral("23"), Money::FromInt(500),
                                         Money::FromInt(115), pluGoods);
    line.CostKind = pckGoods;
    p.Lines << line;
    purchases.Save(p, kLogin);
    // Read back by the id the saved invoice now has, so the benchmark posts the invoice as the
    // repository returns it.
    db.Purchase = purchases.Load(p.Id);
}

// Both benchmarks work on this database, so each takes out what it added before its next
// iteration.
TPurchaseBookDb& Database() { return BenchFixture<TPurchaseBookDb>(Build); }

void BM_PostPurchase(benchmark::State& state)
{
    TPurchaseBookDb& db = Database();
    TLedgerRepository repo(&db.Connection);
    // Holds the count of the last iteration only; it is checked once after the loop, outside the
    // timing.
    int created = 0;
    for (auto _ : state) {
        created = repo.PostPurchase(db.Purchase, kLogin).Created;
        state.PauseTiming(); // taking it out again renumbers too: not measured
        // Removal goes by the invoice id and leaves the year without this posting, so the next
        // iteration again has an entry to create.
        repo.RemovePurchaseEntries(db.CompanyId, db.Purchase.Id);
        state.ResumeTiming();
    }
    // One invoice with a single line of goods must give exactly one entry; any other count would
    // mean the loop timed something else, so the result is reported as an error.
    if (created != 1)
        state.SkipWithError("the purchase was not posted");
    state.counters["entries"] = double(kEntries);
}

void BM_SaveManualEntry(benchmark::State& state)
{
    TPurchaseBookDb& db = Database();
    TLedgerRepository repo(&db.Connection);
    for (auto _ : state) {
        // A fresh record each time: SaveEntry fills in the id that DeleteEntry needs below, and a
        // reused record would carry the id of a deleted entry.
        TLedgerEntry e = NewLedgerEntry(db.CompanyId, lkBook, kDay);
        e.DocumentNo = QStringLiteral("FZ 2/2025");
        e.ContractorTaxId = QStringLiteral("PL7740001454");
        e.Description = QStringLiteral("Zakup towarów");
        e.GoodsPurchase = Money::FromInt(500);
        repo.SaveEntry(e, kLogin);
        // Deleting restores the 20,000 entries for the next iteration and stays outside the
        // measured time.
        state.PauseTiming();
        repo.DeleteEntry(e.Id);
        state.ResumeTiming();
    }
    state.counters["entries"] = double(kEntries);
}

BENCHMARK(BM_PostPurchase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveManualEntry)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
