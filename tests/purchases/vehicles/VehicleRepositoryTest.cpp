// The vehicle repository on a real SQLite file: the steps of "Pojazdy", saving
// with the company and uniqueness checks, and the scan of the tables that
// block a deletion.
#include "base/Clock.h"
#include "core/db/DbDialect.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "purchases/vehicles/VehicleRepository.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// The literals hold Polish letters in UTF-8, so they must be decoded as such to match the messages
// of the repository.
QString S(const char* text) { return QString::fromUtf8(text); }

// Each test gets its own fixture object and therefore its own temporary database. SetUp fixes the
// clock, adds the three companies and then creates the vehicle tables, so a test can save a
// vehicle at once.
class VehicleRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is fixed before anything is saved, so the time stamps are predictable. It is
        // shared by the whole process, which is why TearDown has to reset it.
        Clock::SetFixed(QDateTime(QDate(2026, 3, 10), QTime(8, 15, 0)));
        TCompanyRepository companies(Conn());
        FCompanyId = AddCompany(companies, ckBusiness, "Firma testowa", "9999999999");
        FOtherCompanyId = AddCompany(companies, ckBusiness, "Druga firma", "1100000000");
        FRevenueId = AddCompany(companies, ckRevenueRecords, "Najem prywatny", nullptr);
        FRepository = std::make_unique<TVehicleRepository>(Conn());
        FRepository->CreateSchema();
    }
    void TearDown() override { Clock::Reset(); }

    // A null nip stands for a company without a tax number; such a company gets an e-mail address
    // instead. Save fills in the Id that is returned.
    static int AddCompany(TCompanyRepository& companies, TCompanyKind kind, const char* name, const char* nip)
    {
        TCompany c;
        c.Clear(kind);
        c.ShortName = S(name);
        c.Name = S(name);
        if (nip)
            c.Nip = S(nip);
        else
            c.Email = S("najem@example.com");
        c.AddressLine1 = S("ul. Polna 1");
        c.AddressLine2 = S("00-001 Warszawa");
        companies.Save(c);
        return c.Id;
    }
    // A companyId of 0 means FCompanyId, because a default argument cannot name a member of the
    // object. The VIN is empty unless a test needs one.
    TVehicle Car(const char* registration, int companyId = 0, const char* vin = "")
    {
        TVehicle v = NewVehicle(companyId ? companyId : FCompanyId, QDate(2026, 1, 2));
        v.RegistrationNumber = S(registration);
        v.Make = S("Skoda");
        v.Model = S("Octavia");
        v.Vin = S(vin);
        v.AcquisitionDate = QDate(2026, 1, 2);
        v.Value = Money::FromInt(120000);
        return v;
    }
    // The parameter is a copy that Save completes with the Id, the normalised texts and the times.
    // Callers must use the returned vehicle, since their own argument stays as it was.
    TVehicle Saved(TVehicle v)
    {
        Repo().Save(v);
        return v;
    }
    // Reads the first field without looking at Eof, so the query must return a row, as COUNT(*)
    // does even for an empty table.
    int Count(const QString& sql)
    {
        TDbQuery q(Conn(), sql);
        q.Open();
        return q.Field(0).AsInteger();
    }

    TDbConnection& Conn() { return FDb.Connection(); }
    TVehicleRepository& Repo() { return *FRepository; }

    TTempDatabase FDb;
    // Declared after FDb, so it is destroyed first and does not outlive the connection it works
    // on.
    std::unique_ptr<TVehicleRepository> FRepository;
    int FCompanyId = 0, FOtherCompanyId = 0, FRevenueId = 0;
};

TEST_F(VehicleRepositoryTest, TheFourStepsAndTheirColumns)
{
    EXPECT_TRUE(Repo().SchemaExists());
    EXPECT_EQ(Count(S("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'Pojazdy'")), 4);
    // Sorting by cid downwards lists the newest columns first, so the expected names run backwards
    // through the later steps: numer_umowy comes from step 2 and polecenie_zaplaty from step 3.
    TDbQuery q(Conn(), S("SELECT name FROM pragma_table_info('pojazd') ORDER BY cid DESC LIMIT 3"));
    QStringList last;
    for (q.Open(); !q.Eof(); q.Next())
        last << q.Field(0).AsString();
    EXPECT_EQ(last, (QStringList{S("wartosc_netto"), S("polecenie_zaplaty"), S("numer_umowy")}));
    // A second run must find the steps already recorded and add nothing; repeating an ALTER TABLE
    // would fail on a column that exists.
    Repo().CreateSchema();
    EXPECT_EQ(Count(S("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'Pojazdy'")), 4);
    // An electric car with an engine capacity is refused by the table itself.
    EXPECT_THROW(Conn().ExecDirect(S("INSERT INTO pojazd (id_firma, numer_rejestracyjny, marka, naped, "
                                     "pojemnosc_silnika, uzywany_od) VALUES (1, 'PO1', 'Tesla', 7, 1998, "
                                     "'2026-01-01 00:00:00.000')")),
                 EDatabaseError);
}

TEST_F(VehicleRepositoryTest, SavingInsertsUpdatesAndKeepsTheCreationTime)
{
    // Save writes the normalised number back into the vehicle: " po 12345 " loses its spaces and
    // becomes PO12345.
    TVehicle v = Saved(Car(" po 12345 "));
    EXPECT_GT(v.Id, 0);
    EXPECT_EQ(v.RegistrationNumber, S("PO12345"));
    EXPECT_EQ(v.CreatedAt, v.ModifiedAt);
    EXPECT_EQ(v.Value, Money::FromInt(120000));
    const QDateTime created = v.CreatedAt;
    // While the clock stands still, CreatedAt and ModifiedAt are equal. Moving it shows that the
    // update changes the second and keeps the first.
    Clock::Advance(60000);
    v.Notes = S("  serwis co rok  ");
    Repo().Save(v);
    EXPECT_EQ(v.CreatedAt, created);
    EXPECT_EQ(v.ModifiedAt, Clock::Now());
    EXPECT_EQ(v.Notes, S("serwis co rok"));
    TVehicle read;
    ASSERT_TRUE(Repo().FindById(v.Id, read));
    EXPECT_EQ(read, v);
    EXPECT_EQ(Repo().VehicleCount(FCompanyId), 1);

    // The Id is that of a stored row, so this is an update; the company of a stored vehicle may
    // not change.
    TVehicle moved = v;
    moved.CompanyId = FOtherCompanyId;
    EXPECT_EQ(Raised<EVehicleError>([&] { Repo().Save(moved); }), S("Nie można przenieść pojazdu do innej firmy."));
    TVehicle gone = v;
    // No row has this Id. An update that finds nothing raises and does not fall back to an insert.
    gone.Id = v.Id + 50;
    EXPECT_EQ(Raised<EVehicleError>([&] { Repo().Save(gone); }),
              S("Pojazd o identyfikatorze %1 nie istnieje - mógł zostać usunięty.").arg(v.Id + 50));
    TVehicle invalid = Car("");
    EXPECT_EQ(Raised<EVehicleError>([&] { Repo().Save(invalid); }), S("Podaj numer rejestracyjny pojazdu."));
    // A vehicle refused by the checks keeps Id 0, so the caller can correct it and save it as new.
    EXPECT_EQ(invalid.Id, 0);
}

TEST_F(VehicleRepositoryTest, RegistrationNumbersAndVinsAreUniqueInACompany)
{
    Saved(Car("PO 12345", 0, "WVWZZZ1JZXW000001"));
    struct TCase {
        const char* Registration;
        const char* Vin;
        bool Other;
        const char* Refusal;
    };
    // The first case clashes only after normalisation, as po-12345 becomes PO12345. The second has
    // a free number but a VIN in use, and the third repeats both in another company, where they
    // are allowed.
    for (const TCase& c : std::vector<TCase>{
             {"po-12345", "", false, "Numer rejestracyjny PO12345 ma już pojazd PO12345 Skoda Octavia."},
             {"PO 54321", "WVWZZZ1JZXW000001", false, "Numer VIN WVWZZZ1JZXW000001 ma już pojazd PO12345 Skoda Octavia."},
             {"PO 12345", "WVWZZZ1JZXW000001", true, ""},
             {"PO 777", "", false, ""}}) {
        TVehicle v = Car(c.Registration, c.Other ? FOtherCompanyId : 0, c.Vin);
        // Raised gives "(nic)" when nothing was thrown, so an empty Refusal stands for a save that
        // must succeed.
        EXPECT_EQ(Raised<EVehicleError>([&] { Repo().Save(v); }), c.Refusal[0] ? S(c.Refusal) : S("(nic)"))
            << c.Registration;
    }
    // An empty VIN never collides with another empty one.
    EXPECT_EQ(Repo().GetVehicles(FCompanyId).size(), 2);
}

TEST_F(VehicleRepositoryTest, ACompanyWithoutTaxSettlementsKeepsNoVehicles)
{
    // The kind of the company decides here, not the vehicle data. A company that does not exist
    // gets a message of its own below.
    TVehicle v = Car("WA 1", FRevenueId);
    EXPECT_EQ(Raised<EVehicleError>([&] { Repo().Save(v); }),
              S("Najem prywatny prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - kartoteka pojazdów jej "
                "nie dotyczy."));
    v.CompanyId = 999;
    EXPECT_EQ(Raised<EVehicleError>([&] { Repo().Save(v); }), S("Firma o identyfikatorze 999 nie istnieje - wybierz firmę."));
    // Rows made before still list.
    Conn().ExecDirect(S("INSERT INTO pojazd (id_firma, numer_rejestracyjny, marka, uzywany_od) VALUES (%1, 'WA1', 'Fiat', "
                        "'2026-01-01 00:00:00.000')")
                          .arg(FRevenueId));
    // Stops the test on an empty list, since first() needs an element. The row was inserted by SQL
    // because Save refuses this company, and Delete refuses it as well.
    ASSERT_EQ(Repo().GetVehicles(FRevenueId).size(), 1);
    const int id = Repo().GetVehicles(FRevenueId).first().Id;
    EXPECT_THROW(Repo().Delete(id), EVehicleError);
}

TEST_F(VehicleRepositoryTest, DeleteBlockersCountReferencesButNotChildRows)
{
    const TVehicle v = Saved(Car("PO 1"));
    const TVehicle free = Saved(Car("PO 2"));
    Conn().ExecDirect(S("CREATE TABLE pojazd_przebieg (id INTEGER PRIMARY KEY, id_pojazd INTEGER, km INTEGER)"));
    // Both columns start with id_pojazd but refer to pojazd_przebieg, not to a vehicle. They
    // receive the same number as v.Id below, so a scan that looked only at the start of the name
    // would count this table.
    Conn().ExecDirect(S("CREATE TABLE pojazd_przebieg_pozycja (id INTEGER PRIMARY KEY, id_pojazd_przebieg INTEGER, "
                        "id_pojazd_przebieg_zrodlo INTEGER)"));
    // Here the longer name does point to a vehicle, in a role of its own, so the row has to be
    // counted.
    Conn().ExecDirect(S("CREATE TABLE koszt_podrozy (id INTEGER PRIMARY KEY, id_pojazd_prywatny INTEGER)"));
    // A name the catalogue holds that is no plain identifier is passed over.
    Conn().ExecDirect(S("CREATE TABLE \"zła tabela\" (id_pojazd INTEGER)"));
    Conn().ExecDirect(S("INSERT INTO \"zła tabela\" VALUES (%1)").arg(v.Id));
    for (int i = 0; i < 3; ++i)
        Conn().ExecDirect(S("INSERT INTO pojazd_przebieg (id_pojazd, km) VALUES (%1, 100)").arg(v.Id));
    Conn().ExecDirect(S("INSERT INTO pojazd_przebieg_pozycja (id_pojazd_przebieg, id_pojazd_przebieg_zrodlo) VALUES "
                        "(%1, %1)")
                          .arg(v.Id));
    Conn().ExecDirect(S("INSERT INTO koszt_podrozy (id_pojazd_prywatny) VALUES (%1)").arg(v.Id));
    Conn().ExecDirect(S("CREATE TABLE faktura_zakupu_test (id INTEGER PRIMARY KEY, id_pojazd INTEGER)"));
    Conn().ExecDirect(S("INSERT INTO faktura_zakupu_test (id_pojazd) VALUES (%1)").arg(v.Id));

    // The list is sorted by table name: faktura_zakupu_test was created last and comes first. The
    // number in brackets counts the rows that refer to the vehicle, such as the three of
    // pojazd_przebieg.
    EXPECT_EQ(Repo().DeleteBlockers(v.Id), S("faktura_zakupu_test (1), koszt_podrozy (1), pojazd_przebieg (3)"));
    EXPECT_EQ(Repo().DeleteBlockers(free.Id), QString());
    EXPECT_EQ(Raised<EVehicleError>([&] { Repo().Delete(v.Id); }),
              S("Nie można usunąć pojazdu PO1 Skoda Octavia - są do niego przypisane dane: faktura_zakupu_test (1), "
                "koszt_podrozy (1), pojazd_przebieg (3). Zamiast usuwać, wpisz datę końca używania."));
    Repo().Delete(free.Id);
    TVehicle gone;
    EXPECT_FALSE(Repo().FindById(free.Id, gone));
    EXPECT_NO_THROW(Repo().Delete(free.Id)); // a missing vehicle is no error
}

TEST_F(VehicleRepositoryTest, ConstructionAndTheOtherDialect)
{
    EXPECT_EQ(Raised<EArgumentNilError>([&] { TVehicleRepository r(nullptr); }),
              S("Kartoteka pojazdów wymaga połączenia z bazą danych."));
    // Declared before the connections, so both are closed before the directory that holds their
    // files is removed.
    TTempDir dir;
    TDbConnection postgres;
    TDbOpenParams params;
    // The refusal depends on the provider of the open connection and comes from the constructor,
    // before any vehicle table is touched.
    params.ProviderName = S("PostgreSQL");
    params.Database = dir.File(S("pg.db"));
    postgres.Open(params);
    EXPECT_EQ(Raised<EVehicleError>([&] { TVehicleRepository r(postgres); }),
              S("Kartoteka pojazdów jest obsługiwana w bazach SQL Server i SQLite (wybrano: PostgreSQL)."));

    TDbConnection server;
    params.ProviderName = S("SQL Server");
    params.Database = dir.File(S("mssql.db"));
    server.Open(params);
    // The statements compared below depend on the dialect, so the test has no point in going on if
    // the connection is not taken for SQL Server.
    ASSERT_TRUE(IsSqlServerConnection(server));
    EXPECT_TRUE(TVehicleRepository::SchemaStatements(server, 1).first().startsWith(
        S("CREATE TABLE pojazd (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, "
          "numer_rejestracyjny NVARCHAR(15) NOT NULL")));
    // SchemaStatements returns the text of a step without running it. SQL Server takes ADD without
    // the word COLUMN.
    EXPECT_EQ(TVehicleRepository::SchemaStatements(server, 2), QStringList{S("ALTER TABLE pojazd ADD numer_umowy NVARCHAR(50) NULL")});
    // SQLite accepts a new NOT NULL column only with a default that is not null, hence DEFAULT 0.
    EXPECT_EQ(TVehicleRepository::SchemaStatements(Conn(), 3),
              QStringList{S("ALTER TABLE pojazd ADD COLUMN polecenie_zaplaty SMALLINT DEFAULT 0 NOT NULL")});
}

} // namespace

} // namespace vendaro::test
