// The cost days of a year of 200 payrolls a month: wages, the payer's
// contributions (the owner's DRA and its payments) and the employer's PPK
// (its transfers), beside reading the same records from the feeds alone.
#include "BenchSupport.h"
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "platform/db/DbConnection.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Times finding the cost days of 2,400 payrolls through the ledger repository, and the bare feed
// reads behind them. Build saves one owner to a database, keeps the payrolls in memory and gives
// the two feeds lambdas that work out their answers from the arguments. Database hands out that
// fixture and puts its feeds into the providers, so both benchmarks call it before anything else.
// The providers are emptied again by the Finish step set in main.
constexpr int kPerMonth = 200;
constexpr int kYear = 2025;

// The feeds are shared pointers because the providers take a share of the same objects that Build
// fills and BM_FeedsAlone calls directly.
struct TCostDaysDb : TBenchCompanyDb {
    int OwnerId = 0;
    QList<TPayrollLedgerEntry> Payrolls;
    std::shared_ptr<TLedgerOwnerZusFeed> Zus = std::make_shared<TLedgerOwnerZusFeed>();
    std::shared_ptr<TLedgerPayrollFeed> Payroll = std::make_shared<TLedgerPayrollFeed>();
};

void Build(TCostDaysDb& db)
{
    db.Open(QStringLiteral("costdays.db"));
    TLedgerRepository repo(&db.Connection);
    repo.CreateSchema();
    TOwner owner = TOwner::Make(db.CompanyId, Money::FromInt(100));
    owner.FirstName = QStringLiteral("Jan");
    owner.LastName = QStringLiteral("Kowalski");
    repo.Owners().Save(owner);
    // Taken after Save, because the feed lambdas below answer for this id and it must match the
    // stored owner.
    db.OwnerId = owner.Id;
    for (int month = 1; month <= 12; ++month)
        for (int i = 0; i < kPerMonth; ++i) {
            TPayrollLedgerEntry p;
            // Ids run on across the months without gaps: the first payroll of March gets 2 * 200 +
            // 0 + 1 = 401, the last of December 2400.
            p.Id = (month - 1) * kPerMonth + i + 1;
            p.CompanyId = db.CompanyId;
            p.Number = QStringLiteral("LP %1/%2").arg(p.Id).arg(kYear);
            p.Year = kYear;
            p.Month = month;
            // Pays on the 1st to the 15th of the following month: i = 14 gives the 15th and i = 15
            // the 1st again. December's payrolls are paid in January 2026.
            p.PaymentDate = QDate(kYear, month, 1).addMonths(1).addDays(i % 15);
            p.Gross = Money::FromInt(5000 + i);
            p.PayerSocial = Money::FromInt(1000);
            p.PpkEmployer = Money::FromInt(75);
            db.Payrolls << p;
        }
    const int ownerId = db.OwnerId;
    db.Zus->SchemaExists = [](TDbConnection&) { return true; };
    // The declaration is filled in even for another owner, so the return value alone tells whether
    // it counts.
    db.Zus->FindEffective = [ownerId](TDbConnection&, int id, int year, int month, TLedgerZusDeclaration& d) {
        d.DueDate = QDate(year, month, 15).addMonths(1);
        d.TotalDue = Money::FromInt(1500);
        return id == ownerId;
    };
    // One payment of the full 1500 on the 14th, a day before the due date set in FindEffective;
    // another owner gets an empty list.
    db.Zus->GetPayments = [ownerId](TDbConnection&, int id, int year, int month) {
        TLedgerZusPayment p;
        p.OwnerId = id;
        p.Year = year;
        p.Month = month;
        p.PaymentDate = QDate(year, month, 14).addMonths(1);
        p.Amount = Money::FromInt(1500);
        return id == ownerId ? TLedgerZusPayments{p} : TLedgerZusPayments();
    };
    // Sent equals Count, so every month has its transfers complete, the last on the 12th of the
    // next month.
    db.Payroll->PpkTransferState = [](TDbConnection&, int, int year, int month) {
        TPayrollTransfers t;
        t.Available = true;
        t.Count = 2;
        t.Sent = 2;
        t.LastDate = QDate(year, month, 12).addMonths(1);
        return t;
    };
    db.Payroll->ReadZusPayrollPart = [](TDbConnection&, const TOwner&, const TCompany&, int, int) {
        return TZusPayrollPart();
    };
}

TCostDaysDb& Database()
{
    TCostDaysDb& db = BenchFixture<TCostDaysDb>(Build);
    // The provider takes a pointer to const, hence the explicit conversion; the fixture keeps its
    // own share of the feed.
    FillProvider<LedgerOwnerZusFeedProvider>(std::shared_ptr<const TLedgerOwnerZusFeed>(db.Zus));
    FillProvider<LedgerPayrollFeedProvider>(std::shared_ptr<const TLedgerPayrollFeed>(db.Payroll));
    return db;
}

void BM_CostDaysOfAYear(benchmark::State& state)
{
    TCostDaysDb& db = Database();
    TLedgerRepository repo(&db.Connection);
    for (auto _ : state) {
        qint64 days = 0;
        // As the month posting does: the company and its owners read once.
        const TOwners owners = repo.Owners().GetOwners(db.CompanyId);
        for (const TPayrollLedgerEntry& p : db.Payrolls) {
            // Both results start fresh for each payroll, so a day found for the previous one can't
            // be added again.
            TLedgerCostDay dra;
            TLedgerCostDay ppk;
            days += PayrollCostDate(p).toJulianDay();
            // The date argument is the last day of the payroll's month: for January 2025, 1
            // February less one day is 31 January.
            repo.DraCostDate(db.Company, owners, p.Year, p.Month, QDate(p.Year, p.Month, 1).addMonths(1).addDays(-1),
                             p.Caption(), p.PayerContributions(), dra);
            repo.PpkCostDate(db.CompanyId, p, ppk);
            days += dra.Day.toJulianDay() + ppk.Day.toJulianDay();
        }
        benchmark::DoNotOptimize(days);
    }
    state.counters["payrolls"] = double(db.Payrolls.size());
}

// The floor: the owners once, then the declaration, the payments and the
// transfers of every payroll read from the same feeds, without any rule.
void BM_FeedsAlone(benchmark::State& state)
{
    TCostDaysDb& db = Database();
    TOwnerRepository owners(&db.Connection);
    for (auto _ : state) {
        qint64 read = 0;
        const TOwners list = owners.GetOwners(db.CompanyId);
        for (const TPayrollLedgerEntry& p : db.Payrolls) {
            TLedgerZusDeclaration d;
            // first() needs a non-empty list, which holds because Build saved one owner for this
            // company.
            db.Zus->FindEffective(db.Connection, list.first().Id, p.Year, p.Month, d);
            read += db.Zus->GetPayments(db.Connection, list.first().Id, p.Year, p.Month).size();
            // IsZero adds 0 or 1, which puts the computed total to use in the sum.
            read += db.Payroll->ReadZusPayrollPart(db.Connection, list.first(), db.Company, p.Year, p.Month).Total()
                        .IsZero();
            read += db.Payroll->PpkTransferState(db.Connection, db.CompanyId, p.Year, p.Month).Sent;
        }
        benchmark::DoNotOptimize(read);
    }
    state.counters["payrolls"] = double(db.Payrolls.size());
}

} // namespace

BENCHMARK(BM_CostDaysOfAYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeedsAlone)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    // Releases the shares of the feeds that Database gave to the providers.
    options.Finish = [] {
        ClearProvider<LedgerOwnerZusFeedProvider>();
        ClearProvider<LedgerPayrollFeedProvider>();
    };
    return RunBenchMain(argc, argv, options);
}
