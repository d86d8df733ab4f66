// Exporting approved transfers to an Elixir-O file: the whole service run
// (load, checks, export row, file, new states, commit) beside building the
// same file's bytes alone, for 500 and 10,000 transfers.
#include "core/db/Database.h"
#include "finance/transfers/TransferRepository.h"
#include "finance/transfers/TransferService.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace vendaro;

namespace {

struct TBenchDb {
    QTemporaryDir Dir;
    TDbConnection Connection;
    std::unique_ptr<TTransferRepository> Repository;
    int CompanyId = 0;
    int FormatId = 0;
    QList<int> Ids;
};

TBenchDb& Database(int count)
{
    static std::map<int, std::unique_ptr<TBenchDb>> databases;
    std::unique_ptr<TBenchDb>& slot = databases[count];
    if (slot)
        return *slot;
    slot = std::make_unique<TBenchDb>();
    TBenchDb& db = *slot;
    db.Connection.OpenSQLite(db.Dir.filePath(QStringLiteral("przelewy.db")));
    TCompanyRepository companies(db.Connection);
    TCompany company;
    company.Clear(ckBusiness);
    company.ShortName = QStringLiteral("Firma");
    company.Name = QStringLiteral("Przykładowa Firma sp. z o.o.");
    company.Nip = QStringLiteral("9999999999");
    company.AddressLine1 = QStringLiteral("ul. Zielona 12/3");
    company.AddressLine2 = QStringLiteral("00-950 Warszawa");
    companies.Save(company);
    db.CompanyId = company.Id;
    db.Repository = std::make_unique<TTransferRepository>(db.Connection);
    TTransferRepository& repository = *db.Repository;
    repository.CreateSchema();
    repository.EnsureBuiltInFormats();
    TTransferFileFormat elixir;
    repository.FindFormatByName(QStringLiteral("Elixir-O (PLI)"), elixir);
    db.FormatId = elixir.Id;

    TCompanyBankAccount account = TCompanyBankAccount::MakeNew(db.CompanyId);
    account.AccountNumber = QStringLiteral("61109010140000071219812874");
    account.IsDefault = true;
    repository.SaveAccount(account);

    db.Connection.StartTransaction();
    for (int i = 1; i <= count; ++i) {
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
        t.Amount = Money::FromInt(300 + i % 1000); // below the white-list limit
        t.Title = QStringLiteral("Faktura FV %1/10/2026 za dostawę towaru").arg(i);
        t.InvoiceNumber = QStringLiteral("FV/2026/10/%1").arg(i);
        t.VatAmount = Money::FromInt(50);
        repository.SaveTransfer(t);
        db.Ids << t.Id;
    }
    db.Connection.Commit();
    return db;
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
        state.PauseTiming();
        db.Connection.Rollback();
        state.ResumeTiming();
    }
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
    QCoreApplication app(argc, argv);
    TdmDatabase::InstallSQLiteHooks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
