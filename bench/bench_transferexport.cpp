// Exporting approved transfers to an Elixir-O file: the whole service run
// (load, checks, export row, file, new states, commit) beside building the
// same file's bytes alone, for 500 and 10,000 transfers.
#include "BenchSupport.h"
#include "finance/transfers/TransferRepository.h"
#include "finance/transfers/TransferService.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Times the export of approved transfers against the bare building of the file. Build fills one
// database per transfer count and leaves in this struct what both benchmarks need: the repository,
// the id of the file format and the ids of the saved transfers. BM_ExportToFile passes the ids to
// the service, which reads and updates the database, so each run is rolled back. BM_BuildFileOnly
// loads the same transfers beforehand and times BuildTransferFile alone.
struct TBenchDb : TBenchCompanyDb {
    // Works on the connection in the base class; as a member of the derived struct it is destroyed
    // first, while that connection still exists.
    std::unique_ptr<TTransferRepository> Repository;
    int FormatId = 0;
    QList<int> Ids;
};

void Build(TBenchDb& db, int count)
{
    TCompany company = BenchCompany(QStringLiteral("9999999999"), QStringLiteral("Przykładowa Firma sp. z o.o."));
    company.AddressLine1 = QStringLiteral("ul. Zielona 12/3");
    company.AddressLine2 = QStringLiteral("00-950 Warszawa");
    db.Open(QStringLiteral("przelewy.db"), company);
    db.Repository = std::make_unique<TTransferRepository>(db.Connection);
    TTransferRepository& repository = *db.Repository;
    repository.CreateSchema();
    // Has to come before the lookup by name, which takes the format's id from the database.
    repository.EnsureBuiltInFormats();
    TTransferFileFormat elixir;
    repository.FindFormatByName(QStringLiteral("Elixir-O (PLI)"), elixir);
    db.FormatId = elixir.Id;

    TCompanyBankAccount account = TCompanyBankAccount::MakeNew(db.CompanyId);
    account.AccountNumber = QStringLiteral("61109010140000071219812874");
    account.IsDefault = true;
    // Saved ahead of the loop, since each transfer refers to the account by its id.
    repository.SaveAccount(account);

    db.Connection.StartTransaction();
    for (int i = 1; i <= count; ++i) {
        // Dates spread over 20 days, from 15 October to 3 November 2026.
        TTransfer t = TTransfer::MakeNew(db.CompanyId, QDate(2026, 10, 15).addDays(i % 20));
        t.Kind = i % 3 == 0 ? tkSplitPayment : tkStandard;
        t.Status = tsApproved;
        t.CompanyAccountId = account.Id;
        t.PayerAccount = account.AccountNumber;
        t.RecipientName = QStringLiteral("Hurtownia Elektronika %1 sp. z o.o. oddział w Łodzi").arg(i);
        t.RecipientAddress1 = QStringLiteral("ul. Przemysłowa %1").arg(i);
        t.RecipientAddress2 = QStringLiteral("60-001 Poznań");
        t.RecipientAccount = QStringLiteral("11114020040000300212345678");
        t.RecipientNip = QStringLiteral("5261040828");
        // Runs from 300 to 1299 and then repeats: i = 999 gives 1299, i = 1000 gives 300.
        t.Amount = Money::FromInt(300 + i % 1000); // below the white-list limit
        t.Title = QStringLiteral("Faktura FV %1/10/2026 za dostawę towaru").arg(i);
        t.InvoiceNumber = QStringLiteral("FV/2026/10/%1").arg(i);
        t.VatAmount = Money::FromInt(50);
        repository.SaveTransfer(t);
        // The id is read after the save, and the list keeps the order in which the transfers were
        // written.
        db.Ids << t.Id;
    }
    db.Connection.Commit();
}

// One database per transfer count, filled once.
TBenchDb& Database(int count)
{
    return BenchFixture<TBenchDb>(count, [count](TBenchDb& db) { Build(db, count); });
}

void BM_ExportToFile(benchmark::State& state)
{
    TBenchDb& db = Database(int(state.range(0)));
    TTransferService service(db.Repository.get(), nullptr);
    const QString fileName = db.Dir.filePath(QStringLiteral("eksport.pli"));
    for (auto _ : state) {
        // Joined by the export, and rolled back so every run exports approved transfers.
        db.Connection.StartTransaction();
        const TTransferExportResult r = service.ExportToFile(db.CompanyId, db.Ids, db.FormatId, fileName, false);
        if (!r.Succeeded())
            state.SkipWithError(r.Error.toStdString().c_str());
        // Undoing the export is not part of the measured work, so the timer stands still during
        // the rollback.
        state.PauseTiming();
        db.Connection.Rollback();
        state.ResumeTiming();
    }
    // Lets the library report transfers per second, which makes the runs with 500 and 10,000
    // comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BuildFileOnly(benchmark::State& state)
{
    TBenchDb& db = Database(int(state.range(0)));
    TTransferFileFormat format;
    db.Repository->FindFormat(db.FormatId, format);
    TTransferExportData data;
    data.Payer = db.Repository->Payer(db.CompanyId);
    for (int id : db.Ids) {
        TTransfer t;
        db.Repository->FindTransfer(id, t);
        data.Transfers << t;
    }
    // Taken once, so every iteration builds the file from identical input.
    data.FileDate = QDateTime::currentDateTime();
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildTransferFile(format, data));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ExportToFile)->Arg(500)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFileOnly)->Arg(500)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchMain(argc, argv);
}
