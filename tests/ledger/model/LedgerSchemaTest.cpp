// The ledger's tables on a real SQLite file: the steps of "Ksiega", the
// database's own refusals, a database that stopped at step 4, and the SQL
// Server texts.
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "ledger/model/LedgerModel.h"
#include "ledger/model/LedgerSchema.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace vendaro::test {

namespace {

// Decodes as UTF-8 because the literals hold Polish letters, as in "(przyjęte)"; read as Latin-1
// they would no longer match the text that comes back from the database. M gets by with Latin-1
// since its amounts are plain digits, signs and points.
QString S(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// Gives the first field of the first row as text and keeps two empty outcomes apart: no row gives
// "(brak)", a NULL gives "(null)". Neither looks like a real value, so a failed comparison shows
// which one happened. A caller that applies toInt() gets 0 from both.
QString Value(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? S("(brak)") : (q.Field(0).IsNull() ? S("(null)") : q.Field(0).AsString());
}

// Collects the first field of every row in the order the query returns them, so a test that
// compares lists needs an ORDER BY. No rows give an empty list, and NULL gets no marker here,
// unlike in Value.
QStringList Column(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    QStringList rows;
    for (q.Open(); !q.Eof(); q.Next())
        rows << q.Field(0).AsString();
    return rows;
}

// Sorting by cid gives the columns in their physical order, so those appended by ALTER TABLE come
// last. A table that does not exist gives an empty list. The name is pasted into a quoted literal
// and must not contain a quote itself.
QStringList Columns(TDbConnection& c, const char* table)
{
    return Column(c, S("SELECT name FROM pragma_table_info('") + S(table) + S("') ORDER BY cid"));
}

// Saves a company through its repository, because ledger rows carry a foreign key to firma. The id
// is read from the same object after Save. Clear runs before the fields are filled, so it cannot
// wipe them.
int AddCompany(TDbConnection& c, const char* name, const char* nip)
{
    TCompanyRepository companies(c);
    TCompany company;
    company.Clear(ckBusiness);
    company.ShortName = S(name);
    company.Name = S(name) + S(" s.c.");
    company.Nip = S(nip);
    company.AddressLine1 = S("ul. Polna 1");
    company.AddressLine2 = S("00-001 Warszawa");
    companies.Save(company);
    return company.Id;
}

// Ordered by step: index i describes step i + 1, so kDescriptions[4] belongs to step 5. A new step
// needs its text at the end, and the version numbers expected in the tests have to grow with it.
const std::vector<const char*> kDescriptions{
    "KPiR i ewidencja przychodów: zapisy, stawki ryczałtu, miesiące, spisy z natury",
    "KPiR: wydatek wspólnika w zapisie, ustawienia KPiR firmy (składki ZUS wspólników)",
    "KPiR: oznaczenie zbycia środka trwałego / WNiP (dochód do składki zdrowotnej)",
    "KPiR: projekt wydatku wpisanego ręcznie i narzut refaktury (moduł Projekty)",
    "Spis z natury: towar z kartoteki magazynu w pozycji (rozliczenie spisu z magazynem)",
    "Spis z natury: magazyn pozycji (kilka magazynów)",
    "KPiR: rozliczenia kosztów metodą memoriałową na koniec roku",
    "Spis z natury: początek i koniec spisu (termin w sekcji INW JPK_MAG (2))",
};

// GoogleTest builds a new fixture object for each test, so every TEST_F below starts with its own
// FDb, migrated to the last step and holding two companies. Rows left by one test are not seen by
// another.
class LedgerSchemaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureLedgerTables(Conn());
        FCompanyId = AddCompany(Conn(), "Firma testowa", "9999999999");
        // The second company lets a test change only id_firma and show that the uniqueness of
        // source documents is counted per company.
        FOtherCompanyId = AddCompany(Conn(), "Druga firma", "1100000000");
    }
    TDbConnection& Conn() { return FDb.Connection(); }
    void Exec(const QString& sql) { Conn().ExecDirect(sql); }
    // A book entry of the company with the given kind, source and source id; its id.
    int AddEntry(int kind, int source, int sourceId, int company = 0)
    {
        // A company of 0 stands for FCompanyId. Each arg() fills the lowest numbered marker still
        // left, so the calls must follow the order %1 to %4. Columns not listed take their
        // defaults or stay NULL.
        Exec(S("INSERT INTO ksiega_zapis (id_firma, rodzaj, rok, miesiac, data_zdarzenia, zrodlo, id_zrodla) "
               "VALUES (%1, %2, 2025, 3, '2025-03-14 00:00:00.000', %3, %4)")
                 .arg(company ? company : FCompanyId)
                 .arg(kind)
                 .arg(source)
                 .arg(sourceId));
        // The ids grow with each insert and nothing else writes to this database, so the highest
        // id is that of the row just added. A refused insert throws before this line.
        return Value(Conn(), S("SELECT MAX(id) FROM ksiega_zapis")).toInt();
    }
    // The constraint the database names in its refusal of the statement.
    QString Refusal(const QString& sql)
    {
        try {
            // An accepted statement keeps its row, so later statements in the same test run
            // against it. Only EDatabaseError is turned into text; another exception type would
            // leave this method and fail the test.
            Exec(sql);
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return S("(przyjęte)");
    }

    TTempDatabase FDb;
    int FCompanyId = 0;
    int FOtherCompanyId = 0;
};

} // namespace

TEST_F(LedgerSchemaTest, FreshDatabaseGetsEveryStepTableColumnAndIndex)
{
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(Conn(), kLedgerMigrationModule), 8);
    QStringList expected;
    for (const char* d : kDescriptions)
        expected << S(d);
    EXPECT_EQ(Column(Conn(), S("SELECT opis FROM wersja_bazy WHERE modul = 'Ksiega' ORDER BY wersja")), expected);
    // The numbers are checked apart from the descriptions: right texts stored under a wrong or
    // skipped version would pass the check above but fail this one.
    EXPECT_EQ(Column(Conn(), S("SELECT wersja FROM wersja_bazy WHERE modul = 'Ksiega' ORDER BY wersja")).join(u' '),
              S("1 2 3 4 5 6 7 8"));
    // Columns is one space-separated list in physical order, split before comparing. Columns of
    // later steps therefore stand at the end: ksiega_zapis closes with id_wlasciciel from step 2,
    // zbycie_majatku from step 3, then id_projekt and narzut_projekt from step 4.
    struct TTable {
        const char* Name;
        const char* Columns;
    };
    for (const TTable& t : std::vector<TTable>{
             {"ksiega_zapis",
              "id id_firma rodzaj rok miesiac lp data_zdarzenia data_wpisu numer_ksef numer_dowodu "
              "kontrahent_identyfikator kontrahent_nazwa kontrahent_adres opis sprzedaz pozostale_przychody "
              "zakup_towarow koszty_uboczne wynagrodzenia pozostale_wydatki kolumna17_opis kolumna17_kwota br_opis "
              "br_kwota uwagi zrodlo id_zrodla skrot_zrodla poprawiony utworzyl data_utworzenia zmienil "
              "data_modyfikacji id_wlasciciel zbycie_majatku id_projekt narzut_projekt"},
             {"ksiega_zapis_stawka", "id id_ksiega_zapis stawka kwota"},
             {"ksiega_okres",
              "id id_firma rodzaj rok miesiac zamkniety zamknal data_zamkniecia ksiegowal data_ksiegowania "
              "odblokowal powod_odblokowania data_odblokowania"},
             {"spis_z_natury",
              "id id_firma data przyczyna wycena wskaznik data_wyceny zmniejszenie_22p zmniejszenie_niezaplacone "
              "sporzadzil uwagi wartosc wersja utworzyl data_utworzenia zmienil data_modyfikacji spis_od spis_do"},
             {"spis_z_natury_pozycja",
              "id id_spis_z_natury lp rodzaj nazwa jm ilosc cena cena_zakupu obcy wlasciciel_obcy uwagi id_towar "
              "id_magazyn"},
             {"ksiega_ustawienia", "id id_firma skladki_wspolnikow zmienil data_modyfikacji"},
             {"koszt_rozliczenie",
              "id id_firma rok rodzaj kolumna numer_dowodu kontrahent opis kwota okres_od okres_do kwota_okresu "
              "utworzyl data_utworzenia zmienil data_modyfikacji"}})
        EXPECT_EQ(Columns(Conn(), t.Name), S(t.Columns).split(u' ')) << t.Name;
    // SQLite also creates indexes of its own for UNIQUE constraints inside a table and stores no
    // sql for them. The NOT NULL filter drops those, such as the one behind
    // uq_ksiega_zapis_stawka, and leaves the four made by CREATE INDEX: two from step 1, one each
    // from steps 4 and 7.
    EXPECT_EQ(Column(Conn(), S("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND "
                               "(tbl_name LIKE 'ksiega%' OR tbl_name LIKE 'spis%' OR tbl_name LIKE 'koszt%') "
                               "ORDER BY name")),
              S("ix_koszt_rozliczenie_rok ix_ksiega_zapis_okres ix_ksiega_zapis_projekt uq_ksiega_zapis_zrodlo")
                  .split(u' '));
    // SQLite reports the type exactly as it was declared, so this shows which type name the schema
    // text used, not how the values are stored.
    EXPECT_EQ(Value(Conn(), S("SELECT type FROM pragma_table_info('ksiega_zapis') WHERE name = 'data_zdarzenia'")),
              S("TIMESTAMP"));
    EXPECT_EQ(Value(Conn(), S("SELECT type FROM pragma_table_info('ksiega_zapis') WHERE name = 'sprzedaz'")),
              S("DECIMAL(15,2)"));
    // spis_do arrives through ALTER TABLE in step 8, so this covers the type naming of added
    // columns as well as created ones.
    EXPECT_EQ(Value(Conn(), S("SELECT type FROM pragma_table_info('spis_z_natury') WHERE name = 'spis_do'")),
              S("TIMESTAMP"));

    // A second run adds nothing.
    const QString steps = Value(Conn(), S("SELECT COUNT(*) FROM wersja_bazy"));
    ForgetTableCache(Conn());
    EnsureLedgerTables(Conn());
    // The count covers all modules in wersja_bazy, so a step of another module recorded twice
    // would show up too.
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM wersja_bazy")), steps);
    EXPECT_EQ(Value(Conn(), S("PRAGMA integrity_check")), S("ok"));
}

TEST_F(LedgerSchemaTest, OneEntryPerSourceDocumentAndKindWhileManualEntriesAreFree)
{
    AddEntry(1, 1, 42);
    // Same company, kind, source and source id as the entry above, but in April instead of March.
    // The refusal shows that the month is not part of the key, so a document cannot be booked
    // again in another month.
    const QString twice = Refusal(S("INSERT INTO ksiega_zapis (id_firma, rodzaj, rok, miesiac, data_zdarzenia, "
                                    "zrodlo, id_zrodla) VALUES (%1, 1, 2025, 4, '2025-04-01 00:00:00.000', 1, 42)")
                                      .arg(FCompanyId));
    EXPECT_TRUE(twice.contains(S("UNIQUE"))) << twice.toStdString();
    // For a unique index SQLite names the columns in its message, not the index, so the test looks
    // for the last key column rather than for uq_ksiega_zapis_zrodlo.
    EXPECT_TRUE(twice.contains(S("ksiega_zapis.id_zrodla"))) << twice.toStdString();
    // The same document in the revenue record, another source, another company.
    EXPECT_NO_THROW(AddEntry(2, 1, 42));
    // Each of these entries differs from the first in exactly one key part: kind 2, then source 3,
    // then the other company. If a part were dropped from the index, its line would start to
    // throw.
    EXPECT_NO_THROW(AddEntry(1, 3, 42));
    EXPECT_NO_THROW(AddEntry(1, 1, 42, FOtherCompanyId));
    // Manual entries repeat freely.
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(AddEntry(1, 0, 0));
    // All three rows share the key (company, 1, 0, 0). They can coexist because source 0 falls
    // outside the index filter.
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM ksiega_zapis WHERE zrodlo = 0")), S("3"));
    // The index is partial: SQLite stores its filter.
    EXPECT_TRUE(Value(Conn(), S("SELECT sql FROM sqlite_master WHERE name = 'uq_ksiega_zapis_zrodlo'"))
                    .endsWith(S("WHERE zrodlo > 0")));
    EXPECT_EQ(Value(Conn(), S("PRAGMA integrity_check")), S("ok"));
}

TEST_F(LedgerSchemaTest, RateRowsKeepTheirEntryAndOneRowPerRate)
{
    const int entry = AddEntry(2, 0, 0);
    Exec(S("INSERT INTO ksiega_zapis_stawka (id_ksiega_zapis, stawka, kwota) VALUES (%1, 8.5, 100)").arg(entry));
    // The amount differs, 5 against 100, yet the row is refused: only the entry and the rate form
    // the key.
    EXPECT_TRUE(Refusal(S("INSERT INTO ksiega_zapis_stawka (id_ksiega_zapis, stawka, kwota) VALUES (%1, 8.5, 5)")
                            .arg(entry))
                    .contains(S("UNIQUE")));
    // There is no cascade, so an entry that still has rate rows cannot be deleted. SQLite leaves
    // foreign keys unenforced by default, so this also shows that the connection has them switched
    // on.
    EXPECT_TRUE(Refusal(S("DELETE FROM ksiega_zapis WHERE id = %1").arg(entry)).contains(S("FOREIGN KEY")));
    EXPECT_TRUE(Refusal(S("INSERT INTO ksiega_zapis_stawka (id_ksiega_zapis, stawka, kwota) VALUES (9999, 3, 5)"))
                    .contains(S("FOREIGN KEY")));
    // Rate rows first, then the entry.
    Exec(S("DELETE FROM ksiega_zapis_stawka WHERE id_ksiega_zapis = %1").arg(entry));
    EXPECT_NO_THROW(Exec(S("DELETE FROM ksiega_zapis WHERE id = %1").arg(entry)));
}

TEST_F(LedgerSchemaTest, ChecksRefuseCodesOutsideTheirLists)
{
    // The cases share one database and run in order, and accepted rows stay. That is why the
    // settings row with 2 is accepted first and the one with 1 then fails on UNIQUE, and why the
    // same ksiega_okres insert is listed twice. Reordering the cases changes their results.
    struct TCase {
        QString Sql;
        const char* Constraint; // empty: accepted
    };
    // The markers are company, kind and month: entry.arg(c).arg(1).arg(13) tries kind 1 in month
    // 13.
    const QString entry = S("INSERT INTO ksiega_zapis (id_firma, rodzaj, rok, miesiac, data_zdarzenia) "
                            "VALUES (%1, %2, 2025, %3, '2025-03-14 00:00:00.000')");
    const QString accrual = S("INSERT INTO koszt_rozliczenie (id_firma, rok, rodzaj, kolumna, opis, kwota) "
                              "VALUES (%1, 2025, %2, %3, 'Ubezpieczenie', 1200)");
    const QString settings = S("INSERT INTO ksiega_ustawienia (id_firma, skladki_wspolnikow) VALUES (%1, %2)");
    const int c = FCompanyId;
    // The refused codes sit just outside the permitted ranges: kinds 0 and 3 around 1 and 2,
    // months 0 and 13 around 1 to 12, columns 12 and 16 around 13 to 15. A check widened by one at
    // either of these ends would be noticed.
    for (const TCase& t : std::vector<TCase>{
             {entry.arg(c).arg(3).arg(3), "ck_ksiega_zapis_rodzaj"},
             {entry.arg(c).arg(0).arg(3), "ck_ksiega_zapis_rodzaj"},
             {entry.arg(c).arg(1).arg(13), "ck_ksiega_zapis_miesiac"},
             {entry.arg(c).arg(1).arg(0), "ck_ksiega_zapis_miesiac"},
             {entry.arg(c).arg(2).arg(12), ""},
             {entry.arg(9999).arg(1).arg(3), "FOREIGN KEY"},
             {accrual.arg(c).arg(1).arg(16), "ck_koszt_rozliczenie_kolumna"},
             {accrual.arg(c).arg(1).arg(12), "ck_koszt_rozliczenie_kolumna"},
             {accrual.arg(c).arg(3).arg(15), "ck_koszt_rozliczenie_rodzaj"},
             {accrual.arg(c).arg(2).arg(13), ""},
             {S("INSERT INTO koszt_rozliczenie (id_firma, rok, rodzaj, opis, kwota) VALUES (%1, 2025, 1, 'x', 1)")
                  .arg(c),
              ""},
             {settings.arg(c).arg(3), "ck_ksiega_ustawienia_skladki"},
             {settings.arg(c).arg(2), ""},
             {settings.arg(c).arg(1), "UNIQUE"},
             {S("INSERT INTO ksiega_okres (id_firma, rodzaj, rok, miesiac) VALUES (%1, 1, 2025, 3)").arg(c), ""},
             {S("INSERT INTO ksiega_okres (id_firma, rodzaj, rok, miesiac) VALUES (%1, 1, 2025, 3)").arg(c), "UNIQUE"},
         }) {
        const QString result = Refusal(t.Sql);
        // An empty string starts with the terminating zero, so this is false for the cases that
        // must be accepted.
        if (*t.Constraint)
            EXPECT_TRUE(result.contains(S(t.Constraint))) << t.Sql.toStdString() << " -> " << result.toStdString();
        else
            EXPECT_EQ(result, S("(przyjęte)")) << t.Sql.toStdString();
    }
    // The row 'x' was inserted without kolumna, so the 15 comes from the column default.
    EXPECT_EQ(Value(Conn(), S("SELECT kolumna FROM koszt_rozliczenie WHERE opis = 'x'")), S("15"));
    EXPECT_EQ(Value(Conn(), S("PRAGMA integrity_check")), S("ok"));
}

// SQLite treats DECIMAL(15,2) as a numeric affinity and does not round to two places, so the
// rounding has to happen in LedgerColumnAmount before the value is bound. Without it, 2.345 would
// be stored with its third decimal.
TEST_F(LedgerSchemaTest, MoneyIsRoundedToTheGroszBeforeItIsBound)
{
    struct TCase {
        const char* Value;
        const char* Stored;
    };
    // Halves go away from zero on both sides: 0.005 becomes 0.01 and -0.005 becomes -0.01. 0.0049
    // must give 0, which rules out rounding twice, first to 0.005 and then to 0.01. 999999999.995
    // carries through every digit to 1000000000.
    for (const TCase& c : std::vector<TCase>{{"0.005", "0.01"},
                                             {"-0.005", "-0.01"},
                                             {"0.0049", "0"},
                                             {"2.345", "2.35"},
                                             {"999999999.995", "1000000000"},
                                             {"1234.5", "1234.5"}}) {
        TDbQuery insert(Conn(), S("INSERT INTO ksiega_zapis (id_firma, rodzaj, rok, miesiac, data_zdarzenia, sprzedaz) "
                                  "VALUES (:id_firma, 1, 2025, 3, :data, :sprzedaz)"));
        insert.ParamByName(u"id_firma").SetAsInteger(FCompanyId);
        insert.ParamByName(u"data").SetAsDate(QDate(2025, 3, 14));
        insert.ParamByName(u"sprzedaz").SetAsBCD(LedgerColumnAmount(M(c.Value)));
        insert.ExecSQL();
        TDbQuery read(Conn(), S("SELECT sprzedaz, data_zdarzenia FROM ksiega_zapis WHERE id = :id"));
        // Each pass reads back its own row by id, since the rows of earlier passes are still in
        // the table.
        read.ParamByName(u"id").SetAsLargeInt(insert.LastInsertId());
        read.Open();
        // Both sides are compared as Money, so the check does not depend on how the database
        // writes trailing zeros.
        EXPECT_EQ(read.Field(0).AsMoney(), M(c.Stored)) << c.Value;
        // A whole day is its midnight in the one date-time text form.
        EXPECT_EQ(read.Field(1).AsString(), S("2025-03-14 00:00:00.000"));
    }
}

// A database whose ledger tables stopped at step 4.
TEST(LedgerOldSchemaTest, StepsOneToFourGetFiveToEightOnly)
{
    // Uses a bare database instead of the fixture, whose SetUp would already have run all eight
    // steps.
    TTempDatabase db;
    TDbConnection& c = db.Connection();
    RegisterLedgerMigrations();
    QString error;
    // The company tables are migrated on their own first: AddCompany writes to them, and the
    // ledger tables refer to firma.
    ASSERT_TRUE(TDbMigrator::Global().MigrateModule(c, kCompanyMigrationModule, error)) << error.toStdString();
    const int company = AddCompany(c, "Firma", "9999999999");
    // A separate migrator that knows only steps 1 to 4; the global one would go on to 8. Both
    // record their work in wersja_bazy of the same database, where the later run finds the first
    // four already done.
    TDbMigrator old;
    RegisterLedgerMigrations(old, 4);
    ASSERT_TRUE(old.MigrateModule(c, kLedgerMigrationModule, error)) << error.toStdString();
    EXPECT_EQ(old.CurrentVersion(c, kLedgerMigrationModule), 4);
    // koszt_rozliczenie belongs to step 7 and id_towar to step 5, so their absence confirms that
    // the old migrator really stopped at 4.
    EXPECT_FALSE(TableExists(c, S("koszt_rozliczenie")));
    EXPECT_FALSE(Columns(c, "spis_z_natury_pozycja").contains(S("id_towar")));
    // A row in the old schema that fills id_projekt, a column of step 4. It has to survive the
    // remaining steps unchanged.
    c.ExecDirect(S("INSERT INTO ksiega_zapis (id_firma, rodzaj, rok, miesiac, data_zdarzenia, id_projekt) "
                   "VALUES (%1, 1, 2025, 3, '2025-03-14 00:00:00.000', 7)")
                     .arg(company));
    // The record ids of the first four steps joined into one text. Running a step again would add
    // or replace a record and change this text, even if the version number stayed the same.
    const QString firstApplied =
        Value(c, S("SELECT GROUP_CONCAT(id, ' ') FROM wersja_bazy WHERE modul = 'Ksiega' AND wersja <= 4"));

    EnsureLedgerTables(c);
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(c, kLedgerMigrationModule), 8);
    EXPECT_EQ(Value(c, S("SELECT GROUP_CONCAT(id, ' ') FROM wersja_bazy WHERE modul = 'Ksiega' AND wersja <= 4")),
              firstApplied);
    EXPECT_EQ(Column(c, S("SELECT opis FROM wersja_bazy WHERE modul = 'Ksiega' AND wersja > 4 ORDER BY wersja")),
              (QStringList{S(kDescriptions[4]), S(kDescriptions[5]), S(kDescriptions[6]), S(kDescriptions[7])}));
    EXPECT_TRUE(TableExists(c, S("koszt_rozliczenie")));
    EXPECT_TRUE(Columns(c, "spis_z_natury_pozycja").contains(S("id_magazyn")));
    // Called on a list, endsWith compares the whole last element, so spis_do must be the last
    // column of the upgraded table, just as on a fresh database.
    EXPECT_TRUE(Columns(c, "spis_z_natury").endsWith(S("spis_do")));
    EXPECT_EQ(Value(c, S("SELECT id_projekt FROM ksiega_zapis")), S("7"));
    EXPECT_EQ(Value(c, S("PRAGMA integrity_check")), S("ok"));
}

TEST(LedgerSchemaTexts, SqlServerAndSqlite)
{
    // A SQLite file that calls itself SQL Server: the texts without a server.
    TTempDir dir;
    // Declared after dir, so it is destroyed first and the file is closed before the directory
    // goes away.
    TDbConnection c;
    TDbOpenParams params;
    // The dialect decides how the file is opened, while the provider name makes
    // IsSqlServerConnection answer true. The statements obtained from this connection are only
    // compared as text, not executed.
    params.Dialect = TDbDialect::SQLite;
    params.ProviderName = S("SQL Server");
    params.Database = dir.File(S("mssql.db"));
    c.Open(params);
    ASSERT_TRUE(IsSqlServerConnection(c));
    const QStringList step1 = LedgerSchemaStatements(c, 1);
    // Five tables and two indexes. An ASSERT, because the lines below index up to step1[6] and
    // must not run on a shorter list.
    ASSERT_EQ(step1.size(), 7);
    EXPECT_TRUE(step1[0].startsWith(S("CREATE TABLE ksiega_zapis (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                                      "id_firma INTEGER NOT NULL, rodzaj SMALLINT NOT NULL, rok SMALLINT NOT NULL, "
                                      "miesiac SMALLINT NOT NULL, lp INTEGER DEFAULT 0 NOT NULL, "
                                      "data_zdarzenia DATETIME2 NOT NULL, data_wpisu DATETIME2, "
                                      "numer_ksef NVARCHAR(40), numer_dowodu NVARCHAR(100), ")))
        << step1[0].toStdString();
    EXPECT_TRUE(step1[0].contains(S(", sprzedaz DECIMAL(15,2) DEFAULT 0 NOT NULL, ")));
    EXPECT_TRUE(step1[0].endsWith(S(", data_modyfikacji DATETIME2, "
                                    "CONSTRAINT fk_ksiega_zapis_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                                    "CONSTRAINT ck_ksiega_zapis_rodzaj CHECK (rodzaj IN (1, 2)), "
                                    "CONSTRAINT ck_ksiega_zapis_miesiac CHECK (miesiac BETWEEN 1 AND 12))")))
        << step1[0].toStdString();
    EXPECT_EQ(step1[1], S("CREATE INDEX ix_ksiega_zapis_okres ON ksiega_zapis (id_firma, rodzaj, rok, miesiac)"));
    // The filter has to be part of the SQL Server text as well: without it a second manual entry
    // with source 0 would be refused there.
    EXPECT_EQ(step1[2], S("CREATE UNIQUE INDEX uq_ksiega_zapis_zrodlo ON ksiega_zapis (id_firma, rodzaj, zrodlo, "
                          "id_zrodla) WHERE zrodlo > 0"));
    EXPECT_EQ(step1[3], S("CREATE TABLE ksiega_zapis_stawka (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                          "id_ksiega_zapis INTEGER NOT NULL, stawka DECIMAL(5,2) NOT NULL, kwota DECIMAL(15,2) NOT NULL, "
                          "CONSTRAINT fk_ksiega_zapis_stawka_zapis FOREIGN KEY (id_ksiega_zapis) REFERENCES "
                          "ksiega_zapis (id), CONSTRAINT uq_ksiega_zapis_stawka UNIQUE (id_ksiega_zapis, stawka))"));
    EXPECT_TRUE(step1[4].startsWith(S("CREATE TABLE ksiega_okres (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, ")));
    EXPECT_TRUE(step1[5].contains(S("data DATETIME2 NOT NULL, przyczyna SMALLINT NOT NULL, "
                                    "wycena SMALLINT DEFAULT 1 NOT NULL, wskaznik DECIMAL(9,4) DEFAULT 0 NOT NULL")));
    EXPECT_TRUE(step1[6].contains(S("nazwa NVARCHAR(200) NOT NULL, jm NVARCHAR(20) NOT NULL, "
                                    "ilosc DECIMAL(18,4) NOT NULL")));
    const QStringList step2 = LedgerSchemaStatements(c, 2);
    ASSERT_EQ(step2.size(), 2);
    // Written as ADD without the word COLUMN, since SQL Server does not accept ADD COLUMN while
    // SQLite takes both forms.
    EXPECT_EQ(step2[0], S("ALTER TABLE ksiega_zapis ADD id_wlasciciel INTEGER"));
    EXPECT_EQ(step2[1], S("CREATE TABLE ksiega_ustawienia (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                          "id_firma INTEGER NOT NULL, skladki_wspolnikow SMALLINT DEFAULT 1 NOT NULL, "
                          "zmienil NVARCHAR(100), data_modyfikacji DATETIME2, "
                          "CONSTRAINT fk_ksiega_ustawienia_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                          "CONSTRAINT uq_ksiega_ustawienia_firma UNIQUE (id_firma), "
                          "CONSTRAINT ck_ksiega_ustawienia_skladki CHECK (skladki_wspolnikow IN (1, 2)))"));
    // A NOT NULL column added to a table with rows needs a default, which the existing entries
    // then receive.
    EXPECT_EQ(LedgerSchemaStatements(c, 3),
              QStringList{S("ALTER TABLE ksiega_zapis ADD zbycie_majatku SMALLINT DEFAULT 0 NOT NULL")});
    // The order matters: the index can only be created once id_projekt has been added.
    EXPECT_EQ(LedgerSchemaStatements(c, 4),
              (QStringList{S("ALTER TABLE ksiega_zapis ADD id_projekt INTEGER"),
                           S("ALTER TABLE ksiega_zapis ADD narzut_projekt DECIMAL(9,2)"),
                           S("CREATE INDEX ix_ksiega_zapis_projekt ON ksiega_zapis (id_projekt)")}));
    EXPECT_EQ(LedgerSchemaStatements(c, 5), QStringList{S("ALTER TABLE spis_z_natury_pozycja ADD id_towar INTEGER")});
    EXPECT_EQ(LedgerSchemaStatements(c, 6),
              QStringList{S("ALTER TABLE spis_z_natury_pozycja ADD id_magazyn INTEGER")});
    const QStringList step7 = LedgerSchemaStatements(c, 7);
    ASSERT_EQ(step7.size(), 2);
    // The same lists that the SQLite checks are tried against: kinds 1 and 2, columns 13 to 15.
    EXPECT_TRUE(step7[0].endsWith(S("CONSTRAINT fk_koszt_rozliczenie_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                                    "CONSTRAINT ck_koszt_rozliczenie_rodzaj CHECK (rodzaj IN (1, 2)), "
                                    "CONSTRAINT ck_koszt_rozliczenie_kolumna CHECK (kolumna IN (13, 14, 15)))")));
    EXPECT_TRUE(step7[0].contains(S("kolumna SMALLINT DEFAULT 15 NOT NULL, numer_dowodu NVARCHAR(100), "
                                    "kontrahent NVARCHAR(200), opis NVARCHAR(200) NOT NULL, kwota DECIMAL(15,2) NOT NULL, "
                                    "okres_od DATETIME2, okres_do DATETIME2")));
    EXPECT_EQ(step7[1], S("CREATE INDEX ix_koszt_rozliczenie_rok ON koszt_rozliczenie (id_firma, rok)"));
    EXPECT_EQ(LedgerSchemaStatements(c, 8), (QStringList{S("ALTER TABLE spis_z_natury ADD spis_od DATETIME2"),
                                                         S("ALTER TABLE spis_z_natury ADD spis_do DATETIME2")}));
    // Step numbers run from 1 to 8; a number on either side gives an empty list instead of an
    // exception.
    EXPECT_TRUE(LedgerSchemaStatements(c, 9).isEmpty());
    EXPECT_TRUE(LedgerSchemaStatements(c, 0).isEmpty());
    for (const QString& sql : LedgerSchemaStatements(c, 1) + LedgerSchemaStatements(c, 7)) {
        // None of these statements has a use for a brace, so one would be a leftover from building
        // the text.
        EXPECT_FALSE(sql.contains(u'{')) << sql.toStdString();
        EXPECT_FALSE(sql.contains(S("TIMESTAMP"))) << sql.toStdString();
        // The leading space matters: NVARCHAR( also contains VARCHAR(, but has an N before it
        // rather than a space.
        EXPECT_FALSE(sql.contains(S(" VARCHAR("))) << sql.toStdString();
    }

    // The same statements on SQLite, with its own types.
    TTempDatabase db;
    const QStringList lite = LedgerSchemaStatements(db.Connection(), 1);
    EXPECT_TRUE(lite[0].startsWith(S("CREATE TABLE ksiega_zapis (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, ")));
    EXPECT_TRUE(lite[0].contains(S("data_zdarzenia TIMESTAMP NOT NULL, data_wpisu TIMESTAMP, numer_ksef VARCHAR(40), ")));
    // The index text names no column types, so both databases must get exactly the same statement,
    // filter included.
    EXPECT_EQ(lite[2], step1[2]);
    EXPECT_EQ(LedgerSchemaStatements(db.Connection(), 8).last(), S("ALTER TABLE spis_z_natury ADD spis_do TIMESTAMP"));
    EXPECT_EQ(LedgerSchemaVersionCount(), 8);
    // An unknown step has an empty description; QString's comparison treats null and empty as
    // equal, so either would pass.
    EXPECT_EQ(LedgerSchemaStepDescription(9), QString());
}

} // namespace vendaro::test
