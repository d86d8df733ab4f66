// The white-list check of 1,000 bank expenses above the limit, every one
// decided by the day's flat file, beside calling the flat-file service and the
// store's save for them directly; and the statement window's import of an
// MT940 file of 2,000 operations (1,000 such expenses) with its white-list
// check, beside reading and storing the same file alone.
#include "BenchSupport.h"
#include "finance/statements/BankStatementReader.h"
#include "finance/statements/BankStatementRepository.h"
#include "finance/statements/BankStatementSettlement.h"
#include "finance/statements/BankWhiteListCheck.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/whitelist/WhiteListRepository.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "masterdata/whitelist/WhiteListStore.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"
#include "windows/statements/BankStatementForm.h"

#include <QFile>
#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

constexpr int kExpenses = 1000;
// The day of the flat file, the pair hashes and the expenses. ImportText writes the same date out
// as 260316 and 0316, so a change here has to be made there too.
const QDate kDay(2026, 3, 16);

// A valid NIP from nine digits (a base whose check digit would be 10 moves on).
QString Nip(int i)
{
    // The weighted digit sum modulo 11 is the check digit. For i = 0 the base 526000000 sums to
    // 82, remainder 5, giving 5260000005. For i = 1 the base 526000007 sums to 131, remainder 10,
    // which is no digit, so 526000008 is tried: 138, remainder 6, giving 5260000086.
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
    // Eight fixed digits and i padded to sixteen, so each i has its own account.
    const QString body = QStringLiteral("10901014%1").arg(i, 16, 10, QChar(u'0'));
    // The remainder modulo 97 is carried digit by digit, because the 30-digit number fits no
    // integer type. The appended 2521 stands for the letters PL and 00 for the check digits still
    // to be found.
    int remainder = 0;
    for (QChar c : body + QStringLiteral("252100"))
        remainder = (remainder * 10 + (c.unicode() - u'0')) % 97;
    // The remainder lies between 0 and 96, so the check digits lie between 98 and 02; the padding
    // keeps the leading zero and the length of 26.
    return QStringLiteral("%1").arg(98 - remainder, 2, 10, QChar(u'0')) + body;
}

// Db is declared first and so destroyed last, after the store, repository and service that work on
// its connection.
struct TWhiteListBench {
    TBenchCompanyDb Db;
    std::unique_ptr<TBankStatementRepository> Store;
    std::unique_ptr<TWhiteListRepository> Repository;
    std::unique_ptr<TWhiteListService> Service;
    TStoredBankOperations Operations;
};

// Writes each expense twice: as a hash in the day's flat file and as an operation in the store.
// Both sides take the NIP and account from the same i, which is why every expense is found on the
// list.
void Build(TWhiteListBench& b)
{
    b.Db.Open(QStringLiteral("whitelist.db"));
    b.Store = std::make_unique<TBankStatementRepository>(&b.Db.Connection, b.Db.CompanyId);
    b.Store->CreateSchema();
    b.Repository = std::make_unique<TWhiteListRepository>(b.Db.Connection);
    b.Repository->CreateSchema();
    // Keeps the flat files in the bench database's own directory.
    b.Service = std::make_unique<TWhiteListService>(b.Repository.get(), nullptr, b.Db.Dir.path());
    TWhiteListStoreBuilder builder;
    // The same day and the same 3 go into the header and into each WhiteListPairHash call; change
    // them together.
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
        // Expenses are negative; the amounts run from 20,000 to 20,999.
        o.Amount = -Money::FromInt(20000 + i);
        o.CounterpartyName = QStringLiteral("Dostawca %1 sp. z o.o.").arg(i);
        o.CounterpartyAccount = Nrb(i);
        o.SplitTaxId = Nip(i);
        o.Title = QStringLiteral("/VAT/100,00/IDC/%1/INV/FV %2/TXT/zapłata").arg(Nip(i)).arg(i);
        s.Operations.append(o);
    }
    // The file is saved under the name the service gives for that day, and the info returned by
    // the save is then registered in the repository.
    TWhiteListFileInfo info = builder.SaveToFile(b.Service->StoreFileName(kDay));
    b.Repository->RegisterFile(info);
    b.Store->Import({s}, QStringLiteral("bench.sta"), QStringLiteral("bench"));
    // Read back because the checks need the ids given on import. Both benchmarks reuse this list
    // in every iteration, and their rollbacks keep the database in the state it was read from.
    b.Operations = b.Store->Operations(false);
}

TWhiteListBench& Fixture() { return BenchFixture<TWhiteListBench>(Build); }

void BM_CheckerOver1000Expenses(benchmark::State& state)
{
    TWhiteListBench& b = Fixture();
    // The two nullptrs stand where BuildImport passes the purchase and contractor repositories;
    // each operation here carries its own NIP and account.
    TBankWhiteListChecker checker(b.Store.get(), nullptr, nullptr);
    checker.SetWhiteList(b.Service.get());
    for (auto _ : state) {
        b.Db.Connection.StartTransaction();
        const TBankWhiteListRun run = checker.Check(b.Operations, QStringLiteral("bench"), false);
        state.PauseTiming();
        // Tested with the clock stopped. A run that listed fewer expenses did other work, so it is
        // reported as an error and not as a time.
        if (run.Listed != kExpenses)
            state.SkipWithError("not every expense was listed");
        // Discards the saved results, so each iteration writes to the same unchecked operations.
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
            // Starts from the info already read with the operation, so fields not set below keep
            // their values.
            TBankWhiteListInfo info = o.WhiteList;
            info.Status = check.IsOnList() ? bwsListed : bwsNotListed;
            info.TaxId = o.Operation.SplitTaxId;
            // The operation amount is negative, so the sign is turned: -20,005 is saved as 20,005.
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

// --- importing a statement file ------------------------------------------------

constexpr int kImported = 2000;

// Every second operation an expense above the limit to a supplier of the
// day's flat file (split payment with the supplier's NIP, the account in ~38),
// the others small incomes; plain ASCII, CR LF.
QString ImportText()
{
    QString t = QStringLiteral(":20:ST260316\r\n:25:/PL61109010140000071219812874\r\n:28C:1/1\r\n"
                               ":60F:C260315PLN100000,00\r\n");
    for (int i = 0; i < kImported; ++i) {
        const bool expense = i % 2 == 0;
        // Both %3 marks are replaced by the one argument i. For i = 2 the line is
        // :61:2603160316D20002,00NTRFREF2//BANK2, for i = 3 it has C103,00.
        t += QStringLiteral(":61:2603160316%1%2,00NTRFREF%3//BANK%3\r\n")
                 .arg(expense ? QStringLiteral("D") : QStringLiteral("C"))
                 .arg(expense ? 20000 + i : 100 + i)
                 .arg(i);
        // Halving i maps the even numbers to suppliers 0 to 999, the pairs BuildImport puts into
        // the flat file: i = 10 pays supplier 5. The incomes use accounts from Nrb(10001) upwards,
        // outside that range.
        if (expense)
            t += QStringLiteral(":86:020~00PRZELEW~20/VAT/100,00/IDC/%1/INV/FV %2~21/TXT/zaplata~32Dostawca %2 sp. "
                                "z o.o.~38PL%3\r\n")
                     .arg(Nip(i / 2))
                     .arg(i / 2)
                     .arg(Nrb(i / 2));
        else
            t += QStringLiteral(":86:020~00PRZELEW~20Wplata za FV/%1/2026~32Odbiorca %1~38PL%2\r\n")
                     .arg(i)
                     .arg(Nrb(10000 + i));
    }
    t += QStringLiteral(":62F:C260316PLN100000,00\r\n-\r\n");
    return t;
}

// Settlement, Service and Checker hold raw pointers to objects declared above them. Destruction
// runs in reverse, so each goes before what it points to; keep that order when adding members.
struct TImportBench {
    TBenchCompanyDb Db;
    std::unique_ptr<TBankStatementRepository> Store;
    std::unique_ptr<TInvoiceRepository> Invoices;
    std::unique_ptr<TPurchaseRepository> Purchases;
    std::unique_ptr<TContractorRepository> Contractors;
    std::unique_ptr<TBankStatementSettlement> Settlement;
    std::unique_ptr<TWhiteListRepository> Repository;
    std::unique_ptr<TWhiteListService> Service;
    std::unique_ptr<TBankWhiteListChecker> Checker;
    QString FileName;
};

// Unlike Build, it stores no operations: the tables stay without them, and the statement waits in
// a file for the benchmarks to import.
void BuildImport(TImportBench& b)
{
    b.Db.Open(QStringLiteral("import.db"));
    TDbConnection& c = b.Db.Connection;
    b.Store = std::make_unique<TBankStatementRepository>(&c, b.Db.CompanyId);
    b.Store->CreateSchema();
    b.Invoices = std::make_unique<TInvoiceRepository>(&c, b.Db.CompanyId);
    b.Invoices->CreateSchema();
    b.Purchases = std::make_unique<TPurchaseRepository>(c, b.Db.CompanyId);
    b.Purchases->CreateSchema();
    b.Contractors = std::make_unique<TContractorRepository>(c, b.Db.CompanyId);
    b.Contractors->CreateSchema();
    b.Settlement =
        std::make_unique<TBankStatementSettlement>(b.Store.get(), b.Invoices.get(), b.Purchases.get(), b.Contractors.get());
    b.Repository = std::make_unique<TWhiteListRepository>(c);
    b.Repository->CreateSchema();
    b.Service = std::make_unique<TWhiteListService>(b.Repository.get(), nullptr, b.Db.Dir.path());
    TWhiteListStoreBuilder builder;
    builder.SetHeader(kDay, 3);
    // One pair for each expense in ImportText, which makes up half of its operations.
    for (int i = 0; i < kImported / 2; ++i)
        builder.AddHash(wssActive, WhiteListPairHash(kDay, Nip(i), Nrb(i), 3));
    TWhiteListFileInfo info = builder.SaveToFile(b.Service->StoreFileName(kDay));
    b.Repository->RegisterFile(info);
    b.Checker = std::make_unique<TBankWhiteListChecker>(b.Store.get(), b.Purchases.get(), b.Contractors.get());
    b.Checker->SetWhiteList(b.Service.get());
    b.FileName = b.Db.Dir.filePath(QStringLiteral("wyciag.sta"));
    QFile file(b.FileName);
    // Latin-1 loses nothing, since the text is plain ASCII. A failed open or write stops the
    // program, as both import benchmarks need the file. The QFile closes when the function
    // returns, so the content is on disk before it is read.
    if (!file.open(QIODevice::WriteOnly) || file.write(ImportText().toLatin1()) < 0)
        std::abort();
}

TImportBench& ImportFixture() { return BenchFixture<TImportBench>(BuildImport); }

// What the user waits for after "Wczytaj wyciąg": the file read and stored,
// the new expenses checked on the flat file, the list read again.
void BM_ImportFileWithWhiteList(benchmark::State& state)
{
    TImportBench& b = ImportFixture();
    // The form is created and initialized once, before the loop, so the time covers the import and
    // not the building of the window.
    TfrmBankStatement form;
    form.Initialize(b.Store.get(), b.Settlement.get(), QStringLiteral("bench"), true, b.Checker.get());
    for (auto _ : state) {
        b.Db.Connection.StartTransaction();
        const bool imported = form.ImportFile(b.FileName);
        state.PauseTiming();
        // The status text is the check here, so it depends on the form's wording. The 1000 in it
        // is kImported / 2 and has to follow a change of that constant.
        if (!imported || !form.StatusText().contains(QStringLiteral("na wykazie 1000")))
            state.SkipWithError(qPrintable(QStringLiteral("not every expense was listed: ") + form.StatusText()));
        // Takes the imported operations out again, so the next iteration imports the same file as
        // new.
        b.Db.Connection.Rollback();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kImported);
}

// The least an import does: the file read and its operations stored.
void BM_ReadStatementFileAndImport(benchmark::State& state)
{
    TImportBench& b = ImportFixture();
    for (auto _ : state) {
        b.Db.Connection.StartTransaction();
        // Required by the reader's signature; its value isn't used here.
        QString format;
        const TBankImportResult result =
            b.Store->Import(ReadStatementFile(b.FileName, format), b.FileName, QStringLiteral("bench"));
        state.PauseTiming();
        // All 2,000 must be added in every iteration, which also shows that the previous rollback
        // left none of them behind.
        if (result.Added != kImported)
            state.SkipWithError("not every operation was stored");
        b.Db.Connection.Rollback();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kImported);
}

} // namespace

BENCHMARK(BM_CheckerOver1000Expenses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServiceCheckAndSave1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFileWithWhiteList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStatementFileAndImport)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    TBenchMain options;
    // Needed because one benchmark creates a real window, TfrmBankStatement.
    options.Widgets = true;
    return RunBenchMain(argc, argv, options);
}
