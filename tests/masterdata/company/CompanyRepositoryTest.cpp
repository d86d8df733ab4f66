/*
 * Checks the storage of companies in the table firma: its schema, the cleaning and checking done
 * on saving, searching, sorting and deleting. Each fixture test starts with a temporary SQLite
 * database, and constructing the repository brings the table to its current form. Saving goes
 * through one method, which inserts a company without an id and updates one that has it, guarded
 * by a version number. The tests look at the results through the repository, through a second
 * connection or by plain SQL. The last tests construct repositories on unsuitable connections and
 * compare the SQL texts for SQL Server without a server.
 */
#include "base/Clock.h"
#include "core/db/DbDialect.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

using test::Raised;

// Reads the first column of the first row past the repository. No row and NULL get texts of their
// own, so a test can tell NULL from an empty string.
QString Text(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? S("(brak)") : (q.Field(0).IsNull() ? S("(null)") : q.Field(0).AsString());
}

// The long name differs from the short one, so a mix-up of the two columns would show.
TCompany Business(const char* shortName, const char* nip)
{
    TCompany c;
    c.Clear(ckBusiness);
    c.ShortName = S(shortName);
    c.Name = S(shortName) + S(" - pełna nazwa");
    c.Nip = S(nip);
    return c;
}

// This kind needs no NIP; the e-mail address takes its place as the identifier.
TCompany RevenueRecords(const char* shortName, const char* email)
{
    TCompany c;
    c.Clear(ckRevenueRecords);
    c.ShortName = S(shortName);
    c.Name = S(shortName);
    c.Email = S(email);
    return c;
}

// Valid NIPs for companies of the fixtures.
const char* const kNip1 = "1234563218";
const char* const kNip2 = "5260250995";
const char* const kNip3 = "1010000002";
const char* const kNip4 = "1100000000";

class CompanyRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed time makes the stored timestamps predictable, and its 250 ms show whether
        // fractions of a second survive. It is set before the repository exists, as the
        // constructor already writes to the database.
        Clock::SetFixed(QDateTime(QDate(2026, 3, 15), QTime(9, 30, 15, 250)));
        FRepository = std::make_unique<TCompanyRepository>(FDb.Connection());
    }
    // The clock is shared by the whole program, so a time left fixed would reach the tests that
    // follow.
    void TearDown() override { Clock::Reset(); }

    TCompanyRepository& Repo() { return *FRepository; }
    TDbConnection& Conn() { return FDb.Connection(); }

    // Declared before the repository and so destroyed after it: the repository works on this
    // database's connection.
    test::TTempDatabase FDb;
    std::unique_ptr<TCompanyRepository> FRepository;
};

TEST_F(CompanyRepositoryTest, CreatesItsSchemaThroughTheMigrator)
{
    EXPECT_TRUE(Repo().SchemaExists());
    EXPECT_EQ(Repo().Dialect(), cpdSQLite);
    // The migrator records each finished step here by module and number. A later change of the
    // schema adds a step and with it a line to the list below.
    TDbQuery q(Conn(), S("SELECT wersja, opis FROM wersja_bazy WHERE modul = :modul ORDER BY wersja"));
    q.ParamByName(u"modul").SetAsString(S("Firmy"));
    QStringList steps;
    for (q.Open(); !q.Eof(); q.Next())
        steps << QString::number(q.Field(0).AsInteger()) + u' ' + q.Field(1).AsString();
    EXPECT_EQ(steps, (QStringList{S("1 Tabela firm"), S("2 REGON firmy"), S("3 Data rozpoczęcia działalności firmy"),
                                  S("4 Numer rejestrowy BDO firmy"), S("5 Adres do korespondencji firmy"),
                                  S("6 Województwo, powiat i gmina firmy"), S("7 Nazwa skrócona płatnika w ZUS"),
                                  S("8 Wersja wiersza firmy")}));

    // Registering again and a second repository change nothing.
    RegisterCompanyMigrations();
    TCompanyRepository again(Conn());
    // A step run twice would show as more than eight rows, or fail on a table that already exists.
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'Firmy'")), S("8"));
    EXPECT_EQ(again.CompanyCount(), 0);
}

TEST_F(CompanyRepositoryTest, TheTableRefusesWhatTheConstraintsForbid)
{
    // True means that the database refused the statement; "(nic)" is what Raised gives when
    // nothing was thrown. Plain SQL goes round the repository's own checks, so the table's
    // constraints have to do the work.
    const auto exec = [this](const char* sql) {
        return Raised<EDatabaseError>([&] { Conn().ExecDirect(S(sql)); }) != S("(nic)");
    };
    EXPECT_TRUE(exec("INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa) VALUES (1, 'a', 'a')"));  // business without NIP
    EXPECT_TRUE(exec("INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa, email) VALUES (2, 'a', 'a', NULL)"));
    EXPECT_TRUE(exec("INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa, nip) VALUES (3, 'a', 'a', '1')"));
    // The order matters from here on: this row is accepted and makes the next one with the same
    // NIP a duplicate. The two e-mail rows work the same way.
    EXPECT_FALSE(exec("INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa, nip) VALUES (1, 'a', 'a', '1')"));
    EXPECT_TRUE(exec("INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa, nip) VALUES (1, 'b', 'b', '1')")); // same NIP
    EXPECT_FALSE(exec("INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa, email) VALUES (2, 'c', 'c', 'x@y.pl')"));
    EXPECT_TRUE(exec("INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa, email) VALUES (2, 'd', 'd', 'x@y.pl')"));
    // None of the inserts names the version, so the 1 comes from the column's default.
    EXPECT_EQ(Text(Conn(), S("SELECT MIN(wersja) FROM firma")), S("1"));
}

TEST_F(CompanyRepositoryTest, SavesAndReloadsEveryField)
{
    // Blanks, a country prefix, dashes and capitals are put in so that the cleaning done by Save
    // can be seen.
    TCompany c = Business("  Piekarnia  ", "PL 123-456-32-18");
    c.Name = S(" Piekarnia Jan Kowalski ");
    c.Regon = S("123-456-785");
    c.Bdo = S("000012345");
    c.Email = S(" Biuro@Piekarnia.PL ");
    c.FirstName = S("Jan");
    c.LastName = S("Kowalski");
    // A leap day, which a careless conversion of dates would move.
    c.BirthDate = QDate(1980, 2, 29);
    c.Phone = S("600 100 200");
    c.AddressLine1 = S("ul. Długa 1");
    c.AddressLine2 = S("90-001 Łódź");
    c.CorrAddressLine1 = S("skr. poczt. 12");
    c.CorrAddressLine2 = S("90-002 Łódź");
    c.Voivodeship = S("łódzkie");
    c.County = S("Łódź");
    c.Commune = S("Łódź-Widzew");
    c.StartDate = QDate(2020, 5, 1);
    c.ZusShortName = S("PIEKARNIA");
    Repo().Save(c);

    // Save changes the object passed to it: it gets the id, the version, the times and the cleaned
    // texts, so the caller need not load it again.
    EXPECT_GT(c.Id, 0);
    EXPECT_EQ(c.Version, 1);
    EXPECT_EQ(c.ShortName, S("Piekarnia"));
    EXPECT_EQ(c.Nip, S("1234563218"));
    EXPECT_EQ(c.Email, S("biuro@piekarnia.pl"));
    EXPECT_EQ(c.CreatedAt, Clock::Now());
    EXPECT_EQ(c.ModifiedAt, Clock::Now());

    test::TTempDatabase* db = &FDb;
    // Loaded through a second connection, so the values must come from the database file and not
    // from the first repository or its connection.
    auto other = db->OpenAnother();
    TCompanyRepository second(*other);
    TCompany loaded = second.Load(c.Id);
    EXPECT_EQ(loaded.Kind, ckBusiness);
    EXPECT_EQ(loaded.Name, S("Piekarnia Jan Kowalski"));
    EXPECT_EQ(loaded.Regon, S("123456785"));
    EXPECT_EQ(loaded.Bdo, S("000012345"));
    EXPECT_EQ(loaded.FirstName, S("Jan"));
    EXPECT_EQ(loaded.LastName, S("Kowalski"));
    EXPECT_EQ(loaded.BirthDate, QDate(1980, 2, 29));
    EXPECT_EQ(loaded.Phone, S("600100200"));
    EXPECT_EQ(loaded.AddressLine1, S("ul. Długa 1"));
    EXPECT_EQ(loaded.AddressLine2, S("90-001 Łódź"));
    EXPECT_EQ(loaded.CorrAddressLine1, S("skr. poczt. 12"));
    EXPECT_EQ(loaded.CorrAddressLine2, S("90-002 Łódź"));
    EXPECT_EQ(loaded.Voivodeship, S("łódzkie"));
    EXPECT_EQ(loaded.County, S("Łódź"));
    EXPECT_EQ(loaded.Commune, S("Łódź-Widzew"));
    EXPECT_EQ(loaded.StartDate, QDate(2020, 5, 1));
    EXPECT_EQ(loaded.ZusShortName, S("PIEKARNIA"));
    EXPECT_EQ(loaded.CreatedAt, c.CreatedAt);
    EXPECT_EQ(loaded.Version, 1);

    // One text form for dates on SQLite; a day is its midnight.
    EXPECT_EQ(Text(Conn(), S("SELECT data_rozpoczecia FROM firma")), S("2020-05-01 00:00:00.000"));
    // Midnight is written out in full for a plain day, so both columns hold texts of equal form,
    // which compare and sort as dates do.
    EXPECT_EQ(Text(Conn(), S("SELECT data_utworzenia FROM firma")), S("2026-03-15 09:30:15.250"));
}

TEST_F(CompanyRepositoryTest, EmptyTextsAndDatesAreStoredAsNull)
{
    TCompany c = RevenueRecords("Najem", "jan@example.pl");
    Repo().Save(c);
    // A missing NIP has to be NULL. Empty strings would be equal values to the unique index, and a
    // second company without a NIP could not be saved.
    EXPECT_EQ(Text(Conn(), S("SELECT nip FROM firma")), S("(null)"));
    EXPECT_EQ(Text(Conn(), S("SELECT regon FROM firma")), S("(null)"));
    EXPECT_EQ(Text(Conn(), S("SELECT data_urodzenia FROM firma")), S("(null)"));
    EXPECT_EQ(Text(Conn(), S("SELECT data_rozpoczecia FROM firma")), S("(null)"));
    const TCompany loaded = Repo().Load(c.Id);
    EXPECT_EQ(loaded.Kind, ckRevenueRecords);
    EXPECT_TRUE(loaded.Nip.isEmpty());
    EXPECT_FALSE(loaded.BirthDate.isValid());
    EXPECT_FALSE(loaded.StartDate.isValid());
}

TEST_F(CompanyRepositoryTest, AnUpdateKeepsTheCreationTimeAndRaisesTheVersion)
{
    TCompany c = Business("Piekarnia", kNip1);
    Repo().Save(c);
    // Kept aside because the object's own field is overwritten below.
    const QDateTime created = c.CreatedAt;
    // Sixty seconds in milliseconds; the modification time must follow the clock while the
    // creation time stays.
    Clock::Advance(60'000);
    c.Name = S("Piekarnia i cukiernia");
    c.CreatedAt = QDateTime(QDate(2000, 1, 1), QTime(0, 0)); // the caller cannot move it
    Repo().Save(c);
    EXPECT_EQ(c.Version, 2);
    // Save has also put the stored creation time back into the object in place of the caller's
    // year 2000.
    EXPECT_EQ(c.CreatedAt, created);
    EXPECT_EQ(c.ModifiedAt, created.addSecs(60));
    EXPECT_EQ(Repo().Load(c.Id).Name, S("Piekarnia i cukiernia"));

    // Saving a company with its own stored NIP passes.
    Repo().Save(c);
    // The version rises with each successful save, even if no field changed. The check for
    // duplicates must leave out the company's own row for this save to pass.
    EXPECT_EQ(c.Version, 3);
}

TEST_F(CompanyRepositoryTest, ALostRaceBetweenTwoConnectionsIsAConflict)
{
    TCompany mine = Business("Piekarnia", kNip1);
    Repo().Save(mine);

    auto otherConnection = FDb.OpenAnother();
    TCompanyRepository theirs(*otherConnection);
    // From here both sides hold version 1 of the same row.
    TCompany their = theirs.Load(mine.Id);
    their.Phone = S("600100200");
    theirs.Save(their);
    EXPECT_EQ(their.Version, 2);

    // The other save has raised the stored version to 2, while this object still carries 1. The
    // update looks for id and version together, finds no row and is reported as a conflict.
    mine.Name = S("Moja zmiana");
    const QString expected =
        S("Dane firmy Piekarnia zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie.");
    EXPECT_EQ(Raised<ECompanyConflictError>([&] { Repo().Save(mine); }), expected);
    EXPECT_EQ(Repo().Load(mine.Id).Name, S("Piekarnia - pełna nazwa")); // nothing of the lost save was written
    EXPECT_EQ(Repo().Load(mine.Id).Phone, S("600100200"));

    // After a reload the change goes through.
    mine = Repo().Load(mine.Id);
    // The reloaded object carries version 2 and the other user's phone number, so this save keeps
    // both changes and makes version 3.
    mine.Name = S("Moja zmiana");
    Repo().Save(mine);
    EXPECT_EQ(mine.Version, 3);
    EXPECT_EQ(theirs.Load(mine.Id).Name, S("Moja zmiana"));
}

TEST_F(CompanyRepositoryTest, NipAndEmailMustBeUnique)
{
    TCompany bakery = Business("Piekarnia", kNip1);
    bakery.Email = S("biuro@example.pl");
    Repo().Save(bakery);
    TCompany rent = RevenueRecords("Najem", "Jan@Example.pl");
    Repo().Save(rent);

    // Written with dashes, the NIP is still the bakery's: the comparison uses the cleaned digits,
    // and the message shows them grouped, with the short name of the company that has them.
    TCompany twin = Business("Bliźniak", "123-456-32-18");
    EXPECT_EQ(Raised<ECompanyError>([&] { Repo().Save(twin); }), S("Firma z NIP 123-456-32-18 już istnieje (Piekarnia)."));

    // Two businesses may share an e-mail address.
    TCompany shop = Business("Sklep", kNip2);
    // The rule for e-mail addresses applies to revenue records alone, matching the table's index,
    // which covers rodzaj 2.
    shop.Email = S("BIURO@example.pl");
    Repo().Save(shop);

    // Two revenue-records entries may not, whatever the letter case.
    TCompany rent2 = RevenueRecords("Najem 2", "JAN@example.PL");
    EXPECT_EQ(Raised<ECompanyError>([&] { Repo().Save(rent2); }),
              S("Ewidencja przychodów dla adresu jan@example.pl już istnieje (Najem)."));

    // A revenue-records entry may have a NIP, and it must be unique too.
    rent2.Email = S("inny@example.pl");
    // The address is new now, so the refusal can come from the shop's NIP alone, across the two
    // kinds of company.
    rent2.Nip = S(kNip2);
    EXPECT_EQ(Raised<ECompanyError>([&] { Repo().Save(rent2); }), S("Firma z NIP 526-025-09-95 już istnieje (Sklep)."));
    rent2.Nip = S(kNip3);
    Repo().Save(rent2);
    // Bakery, rent, shop and the second rent; the refused saves left no rows.
    EXPECT_EQ(Repo().CompanyCount(), 4);
}

TEST_F(CompanyRepositoryTest, RefusalsOfSave)
{
    TCompany c = Business("Piekarnia", kNip1);
    // The last digit is a checksum. For 123456321 the weights 6, 5, 7, 2, 3, 4, 5, 6, 7 give 118,
    // and 118 mod 11 = 8, so a 7 at the end cannot be right.
    c.Nip = S("1234563217");
    EXPECT_EQ(Raised<ECompanyError>([&] { Repo().Save(c); }), S("NIP 123-456-32-17 jest niepoprawny - sprawdź cyfry."));

    c.Nip = kNip1;
    Repo().Save(c);
    // The copy has the stored id and a valid e-mail, so it would pass as a revenue record; what is
    // refused is the change of kind on an existing row.
    TCompany changed = c;
    changed.Kind = ckRevenueRecords;
    changed.Email = S("a@b.pl");
    EXPECT_EQ(Raised<ECompanyError>([&] { Repo().Save(changed); }),
              S("Nie można zmienić rodzaju firmy Piekarnia (Działalność gospodarcza)."));

    // A new company may have either kind.
    TCompany rent = RevenueRecords("Najem", "a@b.pl");
    Repo().Save(rent);

    // The object keeps its id after the row is gone. Save must treat it as an update of a missing
    // row and not insert it anew.
    Repo().Delete(c.Id);
    EXPECT_EQ(Raised<ECompanyError>([&] { Repo().Save(c); }),
              S("Firma o identyfikatorze %1 nie istnieje - mogła zostać usunięta.").arg(c.Id));
    // Load answers with the shorter text, without the hint that the company may have been deleted
    // meanwhile.
    EXPECT_EQ(Raised<ECompanyError>([&] { Repo().Load(c.Id); }),
              S("Firma o identyfikatorze %1 nie istnieje.").arg(c.Id));
}

TEST_F(CompanyRepositoryTest, SaveJoinsTheCallersTransaction)
{
    // Save must neither commit nor end a transaction it did not start: the row is visible inside
    // it, and the caller's rollback removes it again.
    Conn().StartTransaction();
    TCompany c = Business("Piekarnia", kNip1);
    Repo().Save(c);
    EXPECT_TRUE(Conn().InTransaction());
    EXPECT_EQ(Repo().CompanyCount(), 1);
    Conn().Rollback();
    EXPECT_EQ(Repo().CompanyCount(), 0);
}

TEST_F(CompanyRepositoryTest, Finders)
{
    TCompany c = Business("Piekarnia", kNip1);
    Repo().Save(c);
    TCompany found;
    // The country prefix in either case, dashes and blanks are all stripped before the search.
    for (const char* nip : {"1234563218", "PL 123-456-32-18", "pl1234563218", " 123 456 32 18 "}) {
        EXPECT_TRUE(Repo().FindByNip(S(nip), found)) << nip;
        EXPECT_EQ(found.Id, c.Id) << nip;
    }
    EXPECT_FALSE(Repo().FindByNip(S("5260250995"), found));
    // A miss clears the output, so the company found before cannot be taken for an answer.
    EXPECT_EQ(found.Id, 0);
    EXPECT_TRUE(Repo().FindById(c.Id, found));
    EXPECT_FALSE(Repo().FindById(c.Id + 1, found));
    EXPECT_EQ(found.ShortName, QString());

    // A NIP without digits is answered without asking the database.
    Conn().ExecDirect(S("DROP TABLE firma"));
    // Any non-zero value will do; it shows that the output is cleared on the early return as well.
    found.Id = 5;
    EXPECT_FALSE(Repo().FindByNip(S("PL-"), found));
    EXPECT_EQ(found.Id, 0);
    // The counterpart: with a digit the query does run and fails on the dropped table, which
    // proves that the call above never reached the database.
    EXPECT_NE(Raised<EDatabaseError>([&] { Repo().FindByNip(S("1"), found); }), S("(nic)"));
}

TEST_F(CompanyRepositoryTest, TheListFollowsThePolishAlphabetIgnoringCase)
{
    // Saved out of order and in mixed case. A comparison by character codes would put capitals
    // before small letters and Ł behind z.
    const std::vector<std::pair<const char*, const char*>> fixtures{
        {"Mielec", kNip1}, {"łódź", kNip2}, {"Lublin", kNip3}, {"Łask", kNip4},
    };
    std::vector<int> ids;
    for (const auto& [name, nip] : fixtures) {
        TCompany c = Business(name, nip);
        Repo().Save(c);
        ids.push_back(c.Id);
    }
    // Two names that are equal when case is ignored; their order must come from the ids, so the
    // one saved first stands first.
    TCompany a1 = RevenueRecords("ala", "a1@example.pl");
    Repo().Save(a1);
    TCompany a2 = RevenueRecords("Ala", "a2@example.pl");
    Repo().Save(a2);
    TCompany z = RevenueRecords("zakopane", "z@example.pl");
    Repo().Save(z);
    TCompany lu = RevenueRecords("Lubań", "l@example.pl");
    Repo().Save(lu);

    QStringList names;
    QList<int> order;
    for (const TCompany& c : Repo().GetCompanies()) {
        names << c.ShortName;
        order << c.Id;
    }
    // Ł is a letter of its own after L, so Lublin precedes Łask. Lubań comes before Lublin because
    // a precedes l in the fourth place.
    EXPECT_EQ(names, (QStringList{S("ala"), S("Ala"), S("Lubań"), S("Lublin"), S("Łask"), S("łódź"), S("Mielec"),
                                  S("zakopane")}));
    EXPECT_LT(order.indexOf(a1.Id), order.indexOf(a2.Id)); // equal names by id
}

TEST_F(CompanyRepositoryTest, DeleteIsRefusedWhileOtherTablesHoldTheCompany)
{
    TCompany c = Business("Piekarnia", kNip1);
    Repo().Save(c);
    // Plays the part of another module's table with a foreign key to the company. The repository
    // knows nothing of it, so the refusal has to come from the database.
    Conn().ExecDirect(S("CREATE TABLE ustawienia_test (id INTEGER PRIMARY KEY, id_firma INTEGER NOT NULL "
                        "REFERENCES firma (id))"));
    TDbQuery ins(Conn(), S("INSERT INTO ustawienia_test (id_firma) VALUES (:id_firma)"));
    ins.ParamByName(u"id_firma").SetAsInteger(c.Id);
    ins.ExecSQL();

    // The database error must arrive as the module's own error, with a sentence for the user in
    // front.
    const QString message = Raised<ECompanyError>([&] { Repo().Delete(c.Id); });
    const QString prefix = S("Nie można usunąć firmy, która ma dane w programie (np. ustawienia podatkowe). ");
    EXPECT_TRUE(message.startsWith(prefix)) << message.toStdString();
    EXPECT_GT(message.size(), prefix.size()); // the database's own text follows
    EXPECT_EQ(Repo().CompanyCount(), 1);

    // Once the referring row is gone, the same delete passes.
    Conn().ExecDirect(S("DELETE FROM ustawienia_test"));
    Repo().Delete(c.Id);
    EXPECT_EQ(Repo().CompanyCount(), 0);
    // Deleting a missing company is an error, unlike a suspension period, which may be deleted
    // twice.
    EXPECT_EQ(Raised<ECompanyError>([&] { Repo().Delete(c.Id); }),
              S("Firma o identyfikatorze %1 nie istnieje.").arg(c.Id));
}

TEST_F(CompanyRepositoryTest, AStoredKindOutsideTheListIsReportedOnReading)
{
    TCompany c = Business("Piekarnia", kNip1);
    Repo().Save(c);
    // The table's check would refuse the kind 3, so SQLite is told to skip such checks for this
    // connection. The row then looks like one damaged from outside.
    Conn().ExecDirect(S("PRAGMA ignore_check_constraints = ON"));
    Conn().ExecDirect(S("UPDATE firma SET rodzaj = 3"));
    // The number is checked when it is turned into a kind, so a bad row stops the reading with an
    // error and does not appear as a company of some other kind.
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([&] { Repo().GetCompanies(); }), S("Nieznany rodzaj firmy: 3."));
}

TEST(CompanyRepository, RefusesConnectionsItCannotServe)
{
    test::TTempDir dir;
    // Never opened; the constructor has to refuse it before it tries to create anything.
    TDbConnection closed;
    EXPECT_EQ(Raised<EArgumentNilError>([&] { TCompanyRepository r(closed); }),
              S("Repozytorium firm wymaga połączenia z bazą danych."));

    TDbConnection postgres;
    TDbOpenParams params;
    // The file is real SQLite, so opening works. What the repository refuses is the provider's
    // name, which it checks apart from the dialect.
    params.Dialect = TDbDialect::SQLite;
    params.ProviderName = S("PostgreSQL");
    params.Database = dir.File(S("pg.db"));
    postgres.Open(params);
    EXPECT_EQ(Raised<ECompanyError>([&] { TCompanyRepository r(postgres); }),
              S("Firmy są obsługiwane w bazach SQL Server i SQLite (wybrano: PostgreSQL)."));

    struct TCase {
        const char* Provider;
        bool Supported;
    };
    // The whole name is compared, ignoring case: "SQL Server Compact" is refused although it
    // begins with a supported name, and so is an empty one.
    for (const TCase& c : std::vector<TCase>{{"SQL Server", true}, {"sql server", true}, {"SQLite", true},
                                             {"sqlite", true}, {"SQL Server Compact", false}, {"PostgreSQL", false},
                                             {"", false}})
        EXPECT_EQ(TCompanyRepository::IsSupportedProvider(S(c.Provider)), c.Supported) << c.Provider;
}

TEST(CompanyRepository, AFailedMigrationRaisesTheModulesError)
{
    test::TTempDatabase db;
    // A table of that name made outside the program stops the first step.
    db.Connection().ExecDirect(S("CREATE TABLE firma (x INTEGER)"));
    // The constructor runs the migrations and already fails at creating the table. The error names
    // module, step and title; the text after the colon is left open, as it comes from below.
    const QString message = Raised<ECompanyError>([&] { TCompanyRepository r(db.Connection()); });
    EXPECT_TRUE(message.startsWith(S("Aktualizacja struktury bazy danych przerwana na kroku Firmy v1 - Tabela firm: ")))
        << message.toStdString();
}

TEST(CompanyRepository, SqlServerStatements)
{
    // A SQLite file that calls itself SQL Server: the dialect helpers answer as
    // for SQL Server, so the texts can be checked without a server.
    test::TTempDir dir;
    TDbConnection c;
    TDbOpenParams params;
    params.Dialect = TDbDialect::SQLite;
    params.ProviderName = S("SQL Server");
    params.Database = dir.File(S("mssql.db"));
    c.Open(params);
    // The statements below depend on the dialect, so the test stops here if the trick with the
    // name does not work.
    ASSERT_TRUE(IsSqlServerConnection(c));

    // Compared in full, since no server runs these texts here. The two indexes have conditions:
    // several companies may lack a NIP, and businesses may share an e-mail address.
    EXPECT_EQ(TCompanyRepository::SchemaStatements(c, 1),
              (QStringList{
                  S("CREATE TABLE firma (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, rodzaj SMALLINT DEFAULT 1 NOT NULL, "
                    "nazwa_skrocona NVARCHAR(100) NOT NULL, nazwa NVARCHAR(512) NOT NULL, nip NVARCHAR(10) NULL, "
                    "email NVARCHAR(255) NULL, imie NVARCHAR(100) NULL, nazwisko NVARCHAR(100) NULL, "
                    "data_urodzenia DATETIME2 NULL, telefon NVARCHAR(16) NULL, adres_linia1 NVARCHAR(512) NULL, "
                    "adres_linia2 NVARCHAR(512) NULL, data_utworzenia DATETIME2 NULL, data_modyfikacji DATETIME2 NULL, "
                    "CONSTRAINT ck_firma_rodzaj CHECK (rodzaj BETWEEN 1 AND 2), CONSTRAINT ck_firma_identyfikator "
                    "CHECK ((rodzaj = 1 AND nip IS NOT NULL) OR (rodzaj = 2 AND email IS NOT NULL)))"),
                  S("CREATE UNIQUE INDEX uq_firma_nip ON firma (nip) WHERE nip IS NOT NULL"),
                  S("CREATE UNIQUE INDEX uq_firma_email ON firma (email) WHERE rodzaj = 2")}));
    // Steps after the first extend the existing table by ALTER, so companies already stored are
    // kept.
    EXPECT_EQ(TCompanyRepository::SchemaStatements(c, 3), QStringList{S("ALTER TABLE firma ADD data_rozpoczecia DATETIME2 NULL")});
    EXPECT_EQ(TCompanyRepository::SchemaStatements(c, 6),
              (QStringList{S("ALTER TABLE firma ADD wojewodztwo NVARCHAR(36) NULL"),
                           S("ALTER TABLE firma ADD powiat NVARCHAR(36) NULL"),
                           S("ALTER TABLE firma ADD gmina NVARCHAR(36) NULL")}));
    // The column may not be NULL, so the default is needed to give existing rows the version 1.
    EXPECT_EQ(TCompanyRepository::SchemaStatements(c, 8),
              QStringList{S("ALTER TABLE firma ADD wersja INTEGER NOT NULL CONSTRAINT df_firma_wersja DEFAULT 1")});
    // There is no ninth step; an unknown number gives an empty list and no error.
    EXPECT_TRUE(TCompanyRepository::SchemaStatements(c, 9).isEmpty());

    // The same steps on a real SQLite connection give other texts: ADD COLUMN in place of ADD,
    // AUTOINCREMENT in place of IDENTITY.
    test::TTempDatabase lite;
    EXPECT_EQ(TCompanyRepository::SchemaStatements(lite.Connection(), 2),
              QStringList{S("ALTER TABLE firma ADD COLUMN regon VARCHAR(14)")});
    EXPECT_TRUE(TCompanyRepository::SchemaStatements(lite.Connection(), 1)
                    .first()
                    .startsWith(S("CREATE TABLE firma (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, rodzaj SMALLINT "
                                  "DEFAULT 1 NOT NULL, nazwa_skrocona VARCHAR(100) NOT NULL")));

    const QString insert = TCompanyRepository::InsertSql(cpdSqlServer);
    EXPECT_TRUE(insert.startsWith(S("INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa, nip, ")));
    // On SQL Server the insert itself returns the new id through OUTPUT; the SQLite text must not
    // contain that clause.
    EXPECT_TRUE(insert.contains(S("nazwa_skrocona_zus, wersja) OUTPUT INSERTED.id VALUES (:rodzaj, :nazwa_skrocona, ")));
    EXPECT_FALSE(TCompanyRepository::InsertSql(cpdSQLite).contains(S("OUTPUT")));
    // Both orders ignore case and end with the id, so equal names keep a fixed order. Polish_CI_AS
    // belongs to SQL Server, while POLISH_CI is not built into SQLite and has to be registered on
    // the connection.
    EXPECT_TRUE(TCompanyRepository::SelectAllSql(cpdSqlServer)
                    .endsWith(S(" FROM firma ORDER BY nazwa_skrocona COLLATE Polish_CI_AS, id")));
    EXPECT_TRUE(TCompanyRepository::SelectAllSql(cpdSQLite).endsWith(S(" ORDER BY nazwa_skrocona COLLATE POLISH_CI, id")));
    const QString update = TCompanyRepository::UpdateSql();
    EXPECT_TRUE(update.startsWith(S("UPDATE firma SET rodzaj = :rodzaj, nazwa_skrocona = :nazwa_skrocona, ")));
    // The creation time is missing from the statement, so no update can change it.
    EXPECT_FALSE(update.contains(S("data_utworzenia")));
    // Comparing and raising the version in one statement leaves no gap between check and write: of
    // two saves that start from the same version, the second matches no row.
    EXPECT_TRUE(update.endsWith(S("nazwa_skrocona_zus = :nazwa_skrocona_zus, wersja = wersja + 1 WHERE id = :id AND "
                                  "wersja = :wersja")));
}

} // namespace
