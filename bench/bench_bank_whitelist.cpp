// The white-list check of 1,000 bank expenses above the limit, every one
// decided by the day's flat file, beside calling the flat-file service and the
// store's save for them directly.
#include "BenchSupport.h"
#include "finance/statements/BankStatementRepository.h"
#include "finance/statements/BankWhiteListCheck.h"
#include "masterdata/whitelist/WhiteListRepository.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "masterdata/whitelist/WhiteListStore.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

constexpr int kExpenses = 1000;
const QDate kDay(2026, 3, 16);

// A valid NIP from nine digits (a base whose check digit would be 10 moves on).
QString Nip(int i)
{
    static const int weights[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    for (int base = 526000000 + i * 7;; ++base) {
        const QString digits = QString::number(base);
        int sum = 0;
        for (int k = 0; k < 9; ++k)
            sum += weights[k] * (digits[k].unicode() - u'0');
        if (sum % 11 != 10)
            return digits + QString::number(sum % 11);
    }
}

// A valid NRB for a 24-digit account body.
QString Nrb(int i)
{
    const QString body = QStringLiteral("10901014%1").arg(i, 16, 10, QChar(u'0'));
    int remainder = 0;
    for (QChar c : body + QStringLiteral("252100"))
        remainder = (remainder * 10 + (c.unicode() - u'0')) % 97;
    return QStringLiteral("%1").arg(98 - remainder, 2, 10, QChar(u'0')) + body;
}

struct TWhiteListBench {
    TBenchCompanyDb Db;
    std::unique_ptr<TBankStatementRepository> Store;
    std::unique_ptr<TWhiteListRepository> Repository;
    std::unique_ptr<TWhiteListService> Service;
    TStoredBankOperations Operations;
};

void Build(TWhiteListBench& b)
{
    b.Db.Open(QStringLiteral("whitelist.db"));
    b.Store = std::make_unique<TBankStatementRepository>(&b.Db.Connection, b.Db.CompanyId);
    b.Store->CreateSchema();
    b.Repository = std::make_unique<TWhiteListRepository>(b.Db.Connection);
    b.Repository->CreateSchema();
    b.Service = std::make_unique<TWhiteListService>(b.Repository.get(), nullptr, b.Db.Dir.path());
    TWhiteListStoreBuilder builder;
    builder.SetHeader(kDay, 3);
    TBankStatement s;
    s.Account = QStringLiteral("61109010140000071219812874");
    s.Number = QStringLiteral("1/2026");
    s.CurrencyCode = QStringLiteral("PLN");
    for (int i = 0; i < kExpenses; ++i) {
        builder.AddHash(wssActive, WhiteListPairHash(kDay, Nip(i), Nrb(i), 3));
        TBankOperation o;
        o.Key = QStringLiteral("%1").arg(i, 64, 16, QChar(u'0'));
        o.BookingDate = kDay;
        o.ValueDate = kDay;
        o.Amount = -Money::FromInt(20000 + i);
        o.CounterpartyName = QStringLiteral("Dostawca %1 sp. z o.o.").arg(i);
        o.CounterpartyAccount = Nrb(i);
        o.SplitTaxId = Nip(i);
        o.Title = QStringLiteral("/VAT/100,00/IDC/%1/INV/FV %2/TXT/zapłata").arg(Nip(i)).arg(i);
        s.Operations.append(o);
    }
    TWhiteListFileInfo info = builder.SaveToFile(b.Service->StoreFileName(kDay));
    b.Repository->RegisterFile(info);
    b.Store->Import({s}, QStringLiteral("bench.sta"), QStringLiteral("bench"));
    b.Operations = b.Store->Operations(false);
}

TWhiteListBench& Fixture() { return BenchFixture<TWhiteListBench>(Build); }

void BM_CheckerOver1000Expenses(benchmark::State& state)
{
    TWhiteListBench& b = Fixture();
    TBankWhiteListChecker checker(b.Store.get(), nullptr, nullptr);
    checker.SetWhiteList(b.Service.get());
    for (auto _ : state) {
        b.Db.Connection.StartTransaction();
        const TBankWhiteListRun run = checker.Check(b.Operations, QStringLiteral("bench"), false);
        state.PauseTiming();
        if (run.Listed != kExpenses)
            state.SkipWithError("not every expense was listed");
        b.Db.Connection.Rollback();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kExpenses);
}

// The flat-file check and the save of each expense, nothing else.
void BM_ServiceCheckAndSave1000(benchmark::State& state)
{
    TWhiteListBench& b = Fixture();
    for (auto _ : state) {
        b.Db.Connection.StartTransaction();
        int listed = 0;
        for (const TStoredBankOperation& o : b.Operations) {
            const TWhiteListCheck check = b.Service->Check(o.Operation.SplitTaxId, o.Operation.CounterpartyAccount,
                                                           kDay, o.Description().left(100));
            TBankWhiteListInfo info = o.WhiteList;
            info.Status = check.IsOnList() ? bwsListed : bwsNotListed;
            info.TaxId = o.Operation.SplitTaxId;
            info.Value = -o.Operation.Amount;
            info.CheckedAt = check.CheckedAt;
            info.CheckedBy = QStringLiteral("bench");
            b.Store->SaveWhiteList(o.Id, info);
            listed += check.IsOnList() ? 1 : 0;
        }
        state.PauseTiming();
        if (listed != kExpenses)
            state.SkipWithError("not every expense was listed");
        b.Db.Connection.Rollback();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kExpenses);
}

} // namespace

BENCHMARK(BM_CheckerOver1000Expenses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServiceCheckAndSave1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunBenchMain(argc, argv); }
