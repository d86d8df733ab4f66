// Opening the transfers list: GetTransfers of a company with 10,000 transfers
// and 20,000 documents (two a transfer), beside the same two SELECTs read
// column by column without records.
#include "BenchSupport.h"
#include "finance/transfers/TransferRepository.h"
#include "platform/db/DbQuery.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace vendaro;

namespace {

// Compares loading the transfers list as records with reading the same rows as plain text. Build
// saves 10,000 transfers with two documents each, and Database() supplies them to both benchmarks.
// CompanyFilter gives both the same filter: BM_GetTransfers passes it to the repository, and
// BM_TwoBareSelects asks the repository for the SQL texts belonging to it. The two therefore stay
// comparable when the repository's statements change.
constexpr int kTransfers = 10000;

using TBenchDb = TBenchCompanyDb;

void Build(TBenchDb& db)
{
    db.Open(QStringLiteral("przelewy.db"));
    TTransferRepository repository(db.Connection);
    repository.CreateSchema();

    TCompanyBankAccount account = TCompanyBankAccount::MakeNew(db.CompanyId);
    account.AccountNumber = QStringLiteral("61109010140000071219812874");
    account.IsDefault = true;
    // Comes before the transfers, which store the account's id.
    repository.SaveAccount(account);

    // Through the repository's own save, as the program writes them.
    db.Connection.StartTransaction();
    for (int i = 1; i <= kTransfers; ++i) {
        // Covers every day of 2026 and then starts over: i = 364 falls on 31 December, i = 365 on
        // 1 January again.
        TTransfer t = TTransfer::MakeNew(db.CompanyId, QDate(2026, 1, 1).addDays(i % 365));
        t.Kind = i % 3 == 0 ? tkSplitPayment : tkStandard;
        // Spreads the transfers evenly over the status values 0 to 3, so the list is not made of
        // one status.
        t.Status = TTransferStatus(i % 4);
        t.CompanyAccountId = account.Id;
        t.PayerAccount = account.AccountNumber;
        t.RecipientName = QStringLiteral("Hurtownia %1 sp. z o.o.").arg(i);
        t.RecipientAddress1 = QStringLiteral("ul. Polna %1").arg(i);
        t.RecipientAddress2 = QStringLiteral("00-001 Warszawa");
        // Twenty fixed digits and i padded to six make 26, and give each recipient a different
        // account: i = 7 ends in 000007.
        t.RecipientAccount = QStringLiteral("24900005000040003090%1").arg(i, 6, 10, QChar(u'0'));
        t.RecipientNip = QStringLiteral("5261040828");
        // Equals the sum of the two documents below: for i = 1, 301 is 100 + 201.
        t.Amount = Money::FromInt(300 + i);
        t.Title = QStringLiteral("Faktury FV %1/A i FV %1/B").arg(i);
        t.InvoiceNumber = QStringLiteral("FV %1/A").arg(i);
        t.VatAmount = Money::FromInt(50);
        t.CreatedBy = QStringLiteral("jkowalski");
        // Document ids i * 2 and i * 2 + 1 never meet those of another transfer: 2 and 3, then 4
        // and 5, up to 20,001.
        t.Documents = {MakeTransferDocument(i * 2, QStringLiteral("FV %1/A").arg(i), {}, Money::FromInt(100), {}),
                       MakeTransferDocument(i * 2 + 1, QStringLiteral("FV %1/B").arg(i), {}, Money::FromInt(200 + i), {})};
        repository.SaveTransfer(t);
    }
    db.Connection.Commit();
}

TBenchDb& Database()
{
    return BenchFixture<TBenchDb>(Build);
}

TTransferFilter CompanyFilter(const TBenchDb& db)
{
    TTransferFilter filter;
    filter.CompanyId = db.CompanyId;
    return filter;
}

void BM_GetTransfers(benchmark::State& state)
{
    TBenchDb& db = Database();
    TTransferRepository repository(db.Connection);
    const TTransferFilter filter = CompanyFilter(db);
    for (auto _ : state) {
        const TTransfers list = repository.GetTransfers(filter);
        benchmark::DoNotOptimize(list.size());
    }
    // Reads the list once more after the loop, outside the measured time, to show how many
    // transfers it holds.
    state.counters["transfers"] = double(repository.GetTransfers(filter).size());
}

// The same two statements read raw: every column as text, no records.
void BM_TwoBareSelects(benchmark::State& state)
{
    TBenchDb& db = Database();
    const TTransferFilter filter = CompanyFilter(db);
    const QStringList statements{TTransferRepository::TransferListSql(filter),
                                 TTransferRepository::TransferListDocumentsSql(filter)};
    for (auto _ : state) {
        qint64 sum = 0;
        for (const QString& sql : statements) {
            TDbQuery q(db.Connection, sql);
            // The only parameter bound here; if a changed filter brings others into the SQL, they
            // must be bound as well.
            q.ParamByName(u"id_firma").SetAsInteger(db.CompanyId);
            for (q.Open(); !q.Eof(); q.Next())
                for (int i = 0; i < q.FieldCount(); ++i)
                    sum += q.Field(i).AsString().size();
        }
        // Summing the text lengths makes use of every field, so the compiler cannot drop the
        // reads.
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_TwoBareSelects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTransfers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    options.Setup = [] { RegisterTransferMigrations(); };
    return RunBenchMain(argc, argv, options);
}
