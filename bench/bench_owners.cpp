// The owners of a partnership as the tax and ledger modules read them inside
// their per-month loops: GetOwners followed by GetSchedule, for a partnership
// of three with a year of monthly share changes, beside the bare SELECTs of
// the same rows read column by column.
#include "base/Clock.h"
#include "BenchSupport.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/OwnersModule.h"
#include "platform/db/DbQuery.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace vendaro;

namespace {

// Many companies here, so the database is opened without the usual one.
using TBenchDb = TBenchCompanyDb;

int AddCompany(TCompanyRepository& companies, int number)
{
    TCompany company;
    company.Clear(ckBusiness);
    company.ShortName = company.Name = QStringLiteral("Spółka %1").arg(number);
    // Valid NIPs: nine digits and their check digit (skipping a remainder of 10).
    static const int weights[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    for (int base = 123000000 + number * 7;; ++base) {
        const QString digits = QString::number(base);
        int sum = 0;
        for (int i = 0; i < 9; ++i)
            sum += digits[i].digitValue() * weights[i];
        if (sum % 11 == 10)
            continue;
        company.Nip = digits + QString::number(sum % 11);
        break;
    }
    companies.Save(company);
    return company.Id;
}

void Build(TBenchDb& db)
{
    db.Connection.OpenSQLite(db.Dir.filePath(QStringLiteral("wlasciciele.db")));
    TOwnerRepository repo(&db.Connection);
    repo.CreateSchema();
    Clock::SetFixed(QDateTime(QDate(2025, 1, 15), QTime(12, 0)));

    // Other companies with owners, so that the partnership is one among many.
    for (int c = 1; c <= 200; ++c) {
        const int id = AddCompany(repo.Companies(), c);
        for (int o = 0; o < 2; ++o) {
            TOwner owner = TOwner::Make(id, Money::FromInt(50));
            owner.FirstName = QStringLiteral("Jan");
            owner.LastName = QStringLiteral("Wspólnik %1").arg(o);
            repo.Save(owner);
        }
    }
    db.CompanyId = AddCompany(repo.Companies(), 999);
    QList<int> ids;
    for (const char* last : {"Kowalski", "Łoś", "Nowak"}) {
        TOwner owner = TOwner::Make(db.CompanyId, Money::Parse(u"33.3333"));
        owner.FirstName = QStringLiteral("Jan");
        owner.LastName = QString::fromUtf8(last);
        if (ids.size() == 2)
            owner.Share = Money::Parse(u"33.3334");
        repo.Save(owner);
        ids << owner.Id;
    }
    // A year of monthly changes of the shares.
    for (int month = 1; month <= 12; ++month) {
        TOwnerShareChange change;
        change.Kind = sckChange;
        change.Date = QDate(2024, month, 1);
        const int a = 20 + month;
        change.Shares = {TOwnerPart::Make(ids[0], Money::FromInt(a)), TOwnerPart::Make(ids[1], Money::FromInt(40)),
                         TOwnerPart::Make(ids[2], Money::FromInt(60 - a))};
        TOwner none;
        repo.ApplyShareChange(db.CompanyId, change, none);
    }
}

TBenchDb& Database()
{
    return BenchFixture<TBenchDb>(Build);
}

void BM_BareSelects(benchmark::State& state)
{
    TBenchDb& db = Database();
    qint64 sink = 0;
    for (auto _ : state) {
        // What GetOwners and GetSchedule read: the owners and their versions, twice.
        for (int call = 0; call < 2; ++call) {
            TDbQuery owners(db.Connection, QStringLiteral("SELECT id, id_firma, imie, nazwisko, pesel, nip, data_urodzenia, udzial, email, telefon, adres_linia1, adres_linia2, kod_urzedu, data_przystapienia, data_wystapienia, dokument_rodzaj, dokument_numer, data_utworzenia, data_modyfikacji FROM wlasciciel WHERE id_firma = :id_firma"));
            owners.ParamByName(u"id_firma").SetAsInteger(db.CompanyId);
            for (owners.Open(); !owners.Eof(); owners.Next())
                for (int i = 0; i < owners.FieldCount(); ++i)
                    sink += owners.Field(i).AsString().size();
            TDbQuery shares(db.Connection, QStringLiteral("SELECT u.id, u.id_wlasciciel, u.data_od, u.udzial, u.podstawa, u.odblokowal, u.powod_odblokowania, u.data_utworzenia, u.data_modyfikacji FROM wlasciciel_udzial u JOIN wlasciciel w ON w.id = u.id_wlasciciel WHERE w.id_firma = :id ORDER BY u.id_wlasciciel, u.data_od"));
            shares.ParamByName(u"id").SetAsInteger(db.CompanyId);
            for (shares.Open(); !shares.Eof(); shares.Next())
                for (int i = 0; i < shares.FieldCount(); ++i)
                    sink += shares.Field(i).AsString().size();
        }
    }
    benchmark::DoNotOptimize(sink);
}

void BM_GetOwnersAndSchedule(benchmark::State& state)
{
    TBenchDb& db = Database();
    TOwnerRepository repo(&db.Connection);
    qint64 sink = 0;
    for (auto _ : state) {
        const TOwners owners = repo.GetOwners(db.CompanyId);
        const TOwnerShareSchedule schedule = repo.GetSchedule(db.CompanyId);
        sink += owners.size() + schedule.Shares.size();
    }
    benchmark::DoNotOptimize(sink);
}

BENCHMARK(BM_BareSelects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetOwnersAndSchedule)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    options.Setup = [] { RegisterOwnersModule(); };
    return RunBenchMain(argc, argv, options);
}
