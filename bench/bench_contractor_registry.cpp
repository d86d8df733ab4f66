// A registry check of 1,000 contractors (one bank account each) with registries that
// answer at once: the queries, applying the answers, the check history and the saves,
// beside the same card and account saves made with the repository alone.
#include "BenchSupport.h"
#include "masterdata/contractors/ContractorsModule.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/contractors/ContractorValidation.h"
#include "masterdata/registries/ContractorRegistryCheck.h"
#include "masterdata/registries/OnlineRegistryService.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace vendaro;

namespace {

constexpr int kContractors = 1000;

// Returns a ten-digit number with a valid check digit, a different one for each n. The search
// starts at n * 10, and raising the last digit by one adds 7 to the sum, so two neighbours cannot
// both leave remainder 10. It therefore ends at n * 10 or n * 10 + 1, short of the next n.
QString Nip(int n)
{
    static const int weights[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    for (int k = n * 10;; ++k) {
        const QString head = QString::number(123000000 + k);
        int sum = 0;
        for (int i = 0; i < 9; ++i)
            sum += weights[i] * head[i].digitValue();
        // A remainder of 10 has no single check digit, so that head is skipped. For n = 1 the head
        // 123000010 gives 43, remainder 10. The next, 123000011, gives 50, remainder 6, and the
        // result is 1230000116.
        if (sum % 11 != 10)
            return head + QString::number(sum % 11);
    }
}

// A 26-digit account number whose check digits hold.
QString Account(int n)
{
    // Eight fixed digits and n padded to sixteen make the 24 digits that follow the check digits.
    const QString bban = QStringLiteral("10901014%1").arg(n, 16, 10, QChar(u'0'));
    // The IBAN rule: take the remainder with 00 in place of the check digits and subtract it from
    // 98. The result lies between 2 and 98, so it is padded to two digits below.
    const int check = 98 - IbanMod97(QStringLiteral("PL00") + bban);
    return QStringLiteral("%1").arg(check, 2, 10, QChar(u'0')) + bban;
}

// Answers from memory, so the run measures the program's own work and no network. Each number is
// found and active, whatever it is. Nothing is filled in about bank accounts, and the baseline
// benchmark accordingly writes wlNotListed.
class TInstantVat : public IVatWhiteListClient {
public:
    TVatWhiteListEntry SearchByNip(const QString& nip, const QDate&) override
    {
        TVatWhiteListEntry e;
        e.Nip = nip;
        e.Found = true;
        e.Status = vlsActive;
        e.RequestId = QStringLiteral("Req");
        return e;
    }
    // Gives one entry per number in the order asked, and an empty list for an empty question.
    QList<TVatWhiteListEntry> SearchByNips(const QStringList& nips, const QDate& date) override
    {
        QList<TVatWhiteListEntry> entries;
        for (const QString& nip : nips)
            entries << SearchByNip(nip, date);
        return entries;
    }
};

// Here the single search goes through the list version. The entities differ only in Nip, which is
// what tells one answer from another.
class TInstantRegon : public IRegonClient {
public:
    QList<TRegonEntity> SearchByNip(const QString& nip) override { return SearchByNips({nip}); }
    QList<TRegonEntity> SearchByNips(const QStringList& nips) override
    {
        QList<TRegonEntity> entities;
        for (const QString& nip : nips) {
            TRegonEntity e;
            e.Nip = nip;
            e.Name = QStringLiteral("Firma");
            e.Regon = QStringLiteral("123456785");
            entities << e;
        }
        return entities;
    }
};

// Repository and History both work on the base's Connection and are destroyed before it.
struct TBenchDb : TBenchCompanyDb {
    std::unique_ptr<TContractorRepository> Repository;
    std::unique_ptr<TContractorCheckHistory> History;
    QDateTime Stamp{QDate(2026, 3, 15), QTime(9, 0)};

    // Fills the database in the constructor, so an object of this type is ready for use once it
    // exists.
    TBenchDb()
    {
        Open(QStringLiteral("rejestry.db"));
        Repository = std::make_unique<TContractorRepository>(Connection, CompanyId);
        Repository->CreateSchema();
        History = std::make_unique<TContractorCheckHistory>(Connection, CompanyId);
        History->CreateSchema();
        for (int i = 0; i < kContractors; ++i) {
            TContractor c;
            c.InitNew();
            c.ShortName = QStringLiteral("K%1").arg(i);
            c.Name = c.ShortName;
            // Numbered from 1 here and from 0 for the accounts. Both run over 1,000 different
            // values, so no two contractors share a tax number or an account.
            c.TaxId = Nip(i + 1);
            c.Address.Line1 = QStringLiteral("ul. Polna 1");
            c.Address.Line2 = QStringLiteral("00-001 Warszawa");
            // The card is saved before its account, because SaveBankAccount needs the Id of the
            // contractor.
            Repository->Save(c, QStringLiteral("Bench"));
            TContractorBankAccount a;
            a.AccountNumber = Account(i);
            a.Currency = QStringLiteral("PLN");
            Repository->SaveBankAccount(c.Id, a, QStringLiteral("Bench"));
        }
    }
    // Moves the clock on by a second and returns the new time; the first call gives 09:00:01. Each
    // iteration thus writes a later check date than the one before.
    QDateTime Next() { return Stamp = Stamp.addSecs(1); }
};

TBenchDb& Db()
{
    // The callback is empty because the constructor has already done the filling.
    return BenchFixture<TBenchDb>([](TBenchDb&) {});
}

// The same writes as a run makes: every card and its account, saved one by one.
void BM_SaveWithRepositoryAlone(benchmark::State& state)
{
    TBenchDb& db = Db();
    for (auto _ : state) {
        // Reading the list is preparation and is kept out of the time. Each pass reads it afresh,
        // so it starts from what the previous pass saved.
        state.PauseTiming();
        TContractors list = db.Repository->GetContractors();
        const QDateTime at = db.Next();
        state.ResumeTiming();
        for (TContractor& c : list) {
            // value(0) returns a copy, and a default account if the list were empty. The copy is
            // changed and saved on its own, apart from c.
            TContractorBankAccount account = c.BankAccounts.value(0);
            c.VatStatus = vsActive;
            c.VatStatusDate = at;
            c.VatRequestId = QStringLiteral("Req");
            db.Repository->Save(c, QStringLiteral("Sprawdzenie w rejestrach"));
            account.WhiteListStatus = wlNotListed;
            account.WhiteListDate = at;
            db.Repository->SaveBankAccount(c.Id, account, QStringLiteral("Sprawdzenie w rejestrach"));
        }
    }
    // An item is one contractor, which here means two saves. BM_RegistryCheckRun counts the same
    // way, so their rates can be compared.
    state.SetItemsProcessed(state.iterations() * kContractors);
}

// Queries (answered at once), applying, check history and saving.
void BM_RegistryCheckRun(benchmark::State& state)
{
    TBenchDb& db = Db();
    // The third argument is null, so only the REGON and VAT clients are supplied.
    TOnlineRegistryService service(std::make_shared<TInstantRegon>(), std::make_shared<TInstantVat>(), nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        // The items are made from a fresh read outside the timing, as in the baseline.
        const TContractorCheckItems items = ContractorCheckItems(db.Repository->GetContractors());
        const QDateTime at = db.Next();
        state.ResumeTiming();
        // The benchmark's argument, 0 or 1, switches the fourth parameter, so both ways of
        // querying are measured with the same contractors.
        const TContractorRegistryBatch batch =
            QueryRegistriesForContractors(items, &service, QString(), state.range(0) != 0, false, nullptr);
        // Works on the answers collected in batch, so the registries are asked before the first
        // card is saved.
        const TContractorCheckResult result = CheckContractorsInRegistries(
            items, batch, *db.Repository, at, db.History.get(), QStringLiteral("jan"), QString(), 0, QString());
        if (result.Saved != kContractors)
            state.SkipWithError("not every contractor saved");
    }
    state.SetItemsProcessed(state.iterations() * kContractors);
}

}  // namespace

BENCHMARK(BM_SaveWithRepositoryAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
// Three passes are fixed because each one writes to the database, and a free count would let the
// amount of stored data vary between runs.
BENCHMARK(BM_RegistryCheckRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    TBenchMain options;
    options.Setup = [] { RegisterContractorsModule(); };
    return RunBenchMain(argc, argv, options);
}
