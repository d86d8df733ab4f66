// The purchase tables on a real SQLite file: the steps of "Zakupy" and
// "ZakupyKsiegi", the database's own refusals, and the data-keeping steps 8
// and 11 run on a database that stopped before them.
#include "PurchaseRepositoryTestSupport.h"

#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "purchases/invoices/PurchaseSchema.h"
#include "purchases/vehicles/VehicleRepository.h"

namespace vendaro::test {

namespace {

QStringList Columns(TDbConnection& c, const char* table)
{
    TDbQuery q(c, S("SELECT name FROM pragma_table_info('") + S(table) + S("') ORDER BY cid"));
    QStringList names;
    for (q.Open(); !q.Eof(); q.Next())
        names << q.Field(0).AsString();
    return names;
}

// One text for each entry of sqlite_master. SQLite keeps NULL in sql for the indexes it makes
// itself, and NULL in a || chain would turn the whole row into NULL, hence the COALESCE. Sorting
// by name makes two snapshots comparable whatever the order of creation.
QStringList SchemaText(TDbConnection& c)
{
    TDbQuery q(c, S("SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master ORDER BY name"));
    QStringList rows;
    for (q.Open(); !q.Eof(); q.Next())
        rows << q.Field(0).AsString();
    return rows;
}

void Exec(TDbConnection& c, const char* sql) { c.ExecDirect(S(sql)); }

// The inherited SetUp has already called CreateSchema, so these tests start from the complete
// tables.
class PurchaseSchemaTest : public PurchaseDbTest {};

TEST_F(PurchaseSchemaTest, EveryTableAndColumnOnceAndASecondRunAddsNothing)
{
    EXPECT_TRUE(Repo().SchemaExists());
    // ALTER TABLE puts a new column at the end, so columns of later steps follow those of the
    // first: odrzucona and powod_odrzucenia, added by step 5, stand after wersja. A new step
    // extends this list at its end.
    EXPECT_EQ(Columns(Conn(), "faktura_zakupu"),
              S("id id_firma stan rodzaj_faktury numer numer_korygowanej id_kontrahent dostawca_nazwa dostawca_kraj "
                "dostawca_nip data_wystawienia data_zakupu data_wplywu oznaczenie_ksef numer_ksef dokument import "
                "podzielona_platnosc waluta kurs_waluty data_kursu suma_netto suma_vat suma_brutto suma_vat_pln "
                "termin_platnosci forma_platnosci odliczenie_vat okres_vat_rok okres_vat_miesiac kolumna_kpir id_pojazd "
                "opis uwagi utworzyl data_utworzenia zmienil data_modyfikacji wersja odrzucona powod_odrzucenia "
                "id_projekt narzut_projekt poprzedni_program rodzaj_transakcji")
                  .split(u' '));
    // konto_ksiegowe comes last because the separate module "ZakupyKsiegi" adds it.
    EXPECT_EQ(Columns(Conn(), "faktura_zakupu_pozycja"),
              S("id id_faktura_zakupu kolejnosc nr_wiersza_fa nazwa indeks jednostka ilosc cena_netto netto stawka vat "
                "vat_pln przeznaczenie kolumna_kpir do_wartosci_st pozycja_st id_srodek_trwaly wlasne_rozliczenie "
                "odliczenie_vat id_pojazd proporcja_vat id_projekt id_towar konto_ksiegowe")
                  .split(u' '));
    struct TTable {
        const char* Name;
        const char* Columns;
    };
    for (const TTable& t : std::vector<TTable>{
             {"faktura_zakupu_kwota", "id id_faktura_zakupu kolejnosc stawka netto vat vat_pln srodek_trwaly"},
             {"faktura_zakupu_pozycja_skladnik", "id id_pozycja kolejnosc rodzaj netto suma_ubezpieczenia"},
             {"faktura_zakupu_zaplata",
              "id id_faktura_zakupu data_zaplaty kwota forma_platnosci opis utworzyl data_utworzenia"},
             {"faktura_zakupu_plik", "id id_faktura_zakupu plik_xml skrot_pliku zrodlo data_zapisu"},
             {"faktura_zakupu_zalacznik",
              "id id_faktura_zakupu nazwa_pliku opis rozmiar dane utworzyl data_utworzenia"}})
        EXPECT_EQ(Columns(Conn(), t.Name), S(t.Columns).split(u' ')) << t.Name;
    // A count of 1 shows that the index exists; the name is printed on failure, as the numbers
    // alone would not tell which one is absent.
    for (const char* index : {"ix_faktura_zakupu_firma_data", "uq_faktura_zakupu_ksef", "ix_faktura_zakupu_projekt",
                              "ix_faktura_zakupu_kwota_faktura", "ix_faktura_zakupu_zaplata_faktura",
                              "ix_faktura_zakupu_pozycja_st", "ix_faktura_zakupu_pozycja_towar",
                              "ix_faktura_zakupu_skladnik_pozycja", "ix_faktura_zakupu_zalacznik_faktura",
                              "ix_faktura_zakupu_firma_numer"})
        EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '") + S(index) + u'\''),
                  S("1"))
            << index;
    // Vehicles came first: the header refers to them.
    EXPECT_LT(Value(Conn(), S("SELECT MIN(id) FROM wersja_bazy WHERE modul = 'Pojazdy'")).toInt(),
              Value(Conn(), S("SELECT MIN(id) FROM wersja_bazy WHERE modul = 'Zakupy'")).toInt());
    // wersja_bazy gets a row for each step, so another step of "Zakupy" has to raise this number.
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'Zakupy'")), S("12"));
    EXPECT_EQ(Value(Conn(), S("SELECT opis FROM wersja_bazy WHERE modul = 'ZakupyKsiegi' AND wersja = 1")),
              S("Faktury zakupu: konto księgowe pozycji (księgi rachunkowe)"));

    // The whole schema text and the number of recorded steps are kept here, so that a repeated run
    // is caught both when it changes a table and when it only records a step again.
    const QStringList before = SchemaText(Conn());
    const QString steps = Value(Conn(), S("SELECT COUNT(*) FROM wersja_bazy"));
    TPurchaseRepository again(Conn(), FCompanyId);
    // The schema is created twice more, before and after ForgetTableCache, so the result must not
    // depend on what the program remembers about the tables.
    again.CreateSchema();
    ForgetTableCache(Conn());
    again.CreateSchema();
    EXPECT_EQ(SchemaText(Conn()), before);
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM wersja_bazy")), steps);
}

// EXPLAIN QUERY PLAN only describes the search and does not run it, so the table may stay empty.
TEST_F(PurchaseSchemaTest, TheDuplicateCheckFindsANumberByItsIndex)
{
    // Every save looks for the number among the company's invoices; without
    // the index that read grew with the table.
    TDbQuery q(Conn(), S("EXPLAIN QUERY PLAN SELECT id, dostawca_nip, dostawca_nazwa FROM faktura_zakupu "
                         "WHERE id_firma = 1 AND id <> 0 AND numer = 'FV 1' ORDER BY id"));
    // The plan can have several rows; they are joined so that the index is found in whichever row
    // names it, and the failure message shows the whole plan.
    QString plan;
    for (q.Open(); !q.Eof(); q.Next())
        plan += q.FieldByName(u"detail").AsString() + S(" | ");
    // Both columns must appear in the brackets: with id_firma alone the search would still go
    // through all invoices of the company. The wording is SQLite's own, and it would read USING
    // COVERING INDEX if the index also held the selected columns.
    EXPECT_TRUE(plan.contains(S("USING INDEX ix_faktura_zakupu_firma_numer (id_firma=? AND numer=?)")))
        << plan.toStdString();
}

TEST_F(PurchaseSchemaTest, TheDatabaseRefusesASecondKsefNumberAndAKsefMarkerWithoutOne)
{
    // The fourth placeholder stands without quotes so that the caller can pass either a quoted
    // number or the bare word NULL.
    const QString insert = S("INSERT INTO faktura_zakupu (id_firma, rodzaj_faktury, numer, dostawca_nazwa, "
                             "data_wystawienia, oznaczenie_ksef, numer_ksef) VALUES (%1, 'VAT', '%2', 'Dostawca', "
                             "'2026-03-02 00:00:00.000', %3, %4)");
    auto add = [&](int company, const char* number, int marker, const char* ksef) {
        Conn().ExecDirect(insert.arg(company).arg(S(number)).arg(marker).arg(S(ksef)));
    };
    add(FCompanyId, "FV 1", 1, "'5261040828-20260302-0A1B2C3D4E5F-AB'");
    // The invoice number differs from the first row, so the refusal can only come from the
    // repeated KSeF number.
    EXPECT_THROW(add(FCompanyId, "FV 2", 1, "'5261040828-20260302-0A1B2C3D4E5F-AB'"), EDatabaseError);
    // Another company may hold the same number; numbers left NULL repeat freely.
    EXPECT_NO_THROW(add(FOtherCompanyId, "FV 2", 1, "'5261040828-20260302-0A1B2C3D4E5F-AB'"));
    // Marker 3 allows a missing KSeF number. Two such rows in one company show that NULLs do not
    // clash with each other.
    EXPECT_NO_THROW(add(FCompanyId, "FV 3", 3, "NULL"));
    EXPECT_NO_THROW(add(FCompanyId, "FV 4", 3, "NULL"));
    // The exception is caught by hand because its message matters: it has to name the check
    // constraint, otherwise a refusal for another reason would pass for this one.
    try {
        add(FCompanyId, "FV 5", 1, "NULL");
        ADD_FAILURE() << "marker 1 without a KSeF number stored";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(S("ck_faktura_zakupu_ksef"))) << e.Message().toStdString();
    }
    // Marker 3 with NULL was accepted above, so here it is the value 5 itself that the table
    // refuses.
    EXPECT_THROW(add(FCompanyId, "FV 6", 5, "NULL"), EDatabaseError);
}

TEST_F(PurchaseSchemaTest, SqlServerTexts)
{
    // A SQLite file that calls itself SQL Server: the texts without a server.
    TTempDir dir;
    // Declared after the directory and so destroyed before it: the connection is gone by the time
    // the directory is cleaned up.
    TDbConnection c;
    TDbOpenParams params;
    params.Dialect = TDbDialect::SQLite;
    // The dialect opens the file as SQLite, while the provider name decides which texts are built.
    // The statements are only compared here, never run, as SQLite would not understand them.
    params.ProviderName = S("SQL Server");
    params.Database = dir.File(S("mssql.db"));
    c.Open(params);
    // Fatal on purpose: if the connection is not taken for SQL Server, the comparisons below say
    // nothing.
    ASSERT_TRUE(IsSqlServerConnection(c));
    const QStringList step1 = PurchaseSchemaStatements(c, 1);
    EXPECT_TRUE(step1[0].startsWith(S("CREATE TABLE faktura_zakupu (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                                      "id_firma INTEGER NOT NULL, stan SMALLINT DEFAULT 2 NOT NULL, "
                                      "rodzaj_faktury NVARCHAR(7) NOT NULL")))
        << step1[0].toStdString();
    EXPECT_TRUE(step1[0].contains(S("data_wystawienia DATETIME2 NOT NULL")));
    EXPECT_TRUE(step1[0].contains(S("import SMALLINT DEFAULT 0 NOT NULL")));
    EXPECT_TRUE(PurchaseSchemaStatements(c, 1).last().contains(S("plik_xml NVARCHAR(MAX) NOT NULL")));
    // SQL Server writes ADD without the word COLUMN; the same step for the SQLite connection,
    // checked further down, has ADD COLUMN.
    EXPECT_EQ(PurchaseSchemaStatements(c, 5),
              (QStringList{S("ALTER TABLE faktura_zakupu ADD odrzucona SMALLINT DEFAULT 0 NOT NULL"),
                           S("ALTER TABLE faktura_zakupu ADD powod_odrzucenia NVARCHAR(256) NULL")}));
    // SQL Server can replace a check constraint in place. SQLite cannot, so there the same step
    // rebuilds the table, which the test of step 11 below follows.
    EXPECT_EQ(PurchaseSchemaStatements(c, 11),
              (QStringList{S("ALTER TABLE faktura_zakupu_pozycja_skladnik DROP CONSTRAINT ck_faktura_zakupu_skladnik_rodzaj"),
                           S("ALTER TABLE faktura_zakupu_pozycja_skladnik ADD CONSTRAINT ck_faktura_zakupu_skladnik_rodzaj "
                             "CHECK (rodzaj BETWEEN 1 AND 20)")}));
    EXPECT_EQ(PurchaseBooksSchemaStatements(c),
              QStringList{S("ALTER TABLE faktura_zakupu_pozycja ADD konto_ksiegowe NVARCHAR(50) NULL")});
    EXPECT_EQ(PurchaseSchemaStatements(Conn(), 5).first(),
              S("ALTER TABLE faktura_zakupu ADD COLUMN odrzucona SMALLINT DEFAULT 0 NOT NULL"));
    // The case of the letters does not matter, but the whole name does: "SQL Server Compact" is
    // refused although it begins with a supported name, and so is an empty one.
    for (const auto& [provider, supported] : std::vector<std::pair<const char*, bool>>{
             {"SQL Server", true}, {"sqlite", true}, {"SQL Server Compact", false}, {"PostgreSQL", false}, {"", false}})
        EXPECT_EQ(IsPurchaseProviderSupported(S(provider)), supported) << provider;
}

// A database whose purchase tables stopped at an older step of "Zakupy".
class PurchaseOldSchemaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPurchaseMigrations();
        TCompanyRepository companies(Conn());
        FCompanyId = AddTestCompany(companies, "Firma testowa", "9999999999");
        // Contractors and vehicles are brought up to date first because the invoice header refers
        // to them. The purchase module is left out, so that each test can choose the step at which
        // it stops.
        for (const QString& module : {kContractorMigrationModule, kVehiclesMigrationModule}) {
            QString error;
            ASSERT_TRUE(TDbMigrator::Global().MigrateModule(Conn(), module, error)) << error.toStdString();
        }
    }
    // Registers the steps only up to the given version in the fixture's own migrator and runs
    // them, which leaves the database as an older program would have it.
    void MigrateTo(int version)
    {
        RegisterPurchaseMigrations(FOld, version);
        QString error;
        ASSERT_TRUE(FOld.MigrateModule(Conn(), kPurchasesMigrationModule, error)) << error.toStdString();
    }
    // Goes through the program's usual entry point, which carries on from the step recorded in the
    // database.
    void MigrateAll() { EnsurePurchaseTables(Conn()); }
    // Names only columns that exist at both step 7 and step 10, so either test can use it. The
    // first placeholder occurs twice and is filled in both places: id 2 gets the number 'FV 2'.
    void AddHeader(int id, int import)
    {
        Conn().ExecDirect(S("INSERT INTO faktura_zakupu (id, id_firma, rodzaj_faktury, numer, dostawca_nazwa, "
                            "data_wystawienia, import) VALUES (%1, %2, 'VAT', 'FV %1', 'Dostawca', "
                            "'2024-05-02 00:00:00.000', %3)")
                              .arg(id)
                              .arg(FCompanyId)
                              .arg(import));
    }
    TDbConnection& Conn() { return FDb.Connection(); }

    TTempDatabase FDb;
    // Separate from TDbMigrator::Global(), so the shortened list of steps does not reach other
    // tests.
    TDbMigrator FOld;
    int FCompanyId = 0;
};

TEST_F(PurchaseOldSchemaTest, Step8TurnsTheImportFlagIntoTheImportOfGoods)
{
    // At step 7 the column rodzaj_transakcji does not exist yet, so its values below come from the
    // migration.
    MigrateTo(7);
    AddHeader(1, 0);
    AddHeader(2, 1);
    AddHeader(3, 0);
    MigrateAll();
    // Only header 2 had import = 1 and becomes kind 7; headers 1 and 3 on either side of it get
    // the ordinary kind 1. The inner query sorts the rows before they are joined into one text.
    EXPECT_EQ(Value(Conn(), S("SELECT GROUP_CONCAT(id || ':' || rodzaj_transakcji, ' ') FROM "
                              "(SELECT id, rodzaj_transakcji FROM faktura_zakupu ORDER BY id)")),
              S("1:1 2:7 3:1"));
    // Read back, the old row is an import of goods with its flag.
    TPurchaseRepository repository(Conn(), FCompanyId);
    const TPurchaseInvoice imported = repository.Load(2);
    EXPECT_EQ(imported.Transaction, ptrGoodsImport);
    EXPECT_TRUE(imported.Import);
}

TEST_F(PurchaseOldSchemaTest, Step11KeepsEveryPartUnderItsIdAndWidensTheKinds)
{
    // Step 10 is the last one with the narrower check on the kind of a part.
    MigrateTo(10);
    AddHeader(1, 0);
    // The ids 4, 7 and 12 leave gaps on purpose: a copy that numbered the rows afresh would give 1
    // and 2 for the parts and fail the comparison.
    Exec(Conn(), "INSERT INTO faktura_zakupu_pozycja (id, id_faktura_zakupu, kolejnosc, nazwa, stawka, netto) "
                 "VALUES (4, 1, 1, 'Rata leasingu', '23', 1000)");
    Exec(Conn(), "INSERT INTO faktura_zakupu_pozycja_skladnik (id, id_pozycja, kolejnosc, rodzaj, netto, "
                 "suma_ubezpieczenia) VALUES (7, 4, 1, 1, 750, NULL)");
    Exec(Conn(), "INSERT INTO faktura_zakupu_pozycja_skladnik (id, id_pozycja, kolejnosc, rodzaj, netto, "
                 "suma_ubezpieczenia) VALUES (12, 4, 2, 5, 250, 80000)");
    // Before the step a green card (kind 11) is refused.
    EXPECT_THROW(Exec(Conn(), "INSERT INTO faktura_zakupu_pozycja_skladnik (id_pozycja, kolejnosc, rodzaj, netto) "
                              "VALUES (4, 3, 11, 1)"),
                 EDatabaseError);
    MigrateAll();
    // A missing insurance sum is shown as '-', so a NULL that became 0 on the way would be
    // noticed. Without COALESCE the whole row would be NULL and GROUP_CONCAT would skip it.
    EXPECT_EQ(Value(Conn(), S("SELECT GROUP_CONCAT(id || ':' || id_pozycja || ':' || kolejnosc || ':' || rodzaj || ':' || "
                              "netto || ':' || COALESCE(suma_ubezpieczenia, '-'), ' ') FROM (SELECT * FROM "
                              "faktura_zakupu_pozycja_skladnik ORDER BY id)")),
              S("7:4:1:1:750:- 12:4:2:5:250:80000"));
    EXPECT_NO_THROW(Exec(Conn(), "INSERT INTO faktura_zakupu_pozycja_skladnik (id_pozycja, kolejnosc, rodzaj, netto) "
                                 "VALUES (4, 3, 11, 1)"));
    // Kind 21 is the first one above the widened range of 1 to 20.
    EXPECT_THROW(Exec(Conn(), "INSERT INTO faktura_zakupu_pozycja_skladnik (id_pozycja, kolejnosc, rodzaj, netto) "
                              "VALUES (4, 4, 21, 1)"),
                 EDatabaseError);
    // Nothing with the working suffix may stay behind after the rebuild.
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%_v11'")), S("0"));
    // SQLite drops the indexes of a table together with it, so the step has to create this one
    // again.
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_faktura_zakupu_skladnik_pozycja'")),
              S("1"));
    // The rebuilt table still goes with its line.
    Exec(Conn(), "DELETE FROM faktura_zakupu WHERE id = 1");
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM faktura_zakupu_pozycja_skladnik")), S("0"));
}

} // namespace

} // namespace vendaro::test
