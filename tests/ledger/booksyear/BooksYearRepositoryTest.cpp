// The kind of records per year on a real SQLite file: the refusals of a
// change, a change that changes nothing, the stored notes and the log line,
// the counts of the year's contents and the SQL Server texts of the table.
#include "base/Clock.h"
#include "core/db/DbDialect.h"
#include "ledger/LedgerTestSupport.h"
#include "ledger/booksyear/BooksYearRepository.h"
#include "ledger/model/LedgerSchema.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Gives each test its own temporary database with one company and a fixed clock. The table of
// kinds is not created in SetUp on purpose: several tests check whether an operation creates it.
// Rows can be written straight into the tables, past the repository's refusals, or through
// SetKind, which returns the refusal as text.
class BooksYearRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stored change time and the date in the log line are compared with this moment.
        Clock::SetFixed(QDateTime(QDate(2026, 2, 3), QTime(10, 30)));
        Repo = TJdgBooksYearRepository::Create(&Db.Connection());
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
    }
    void TearDown() override
    {
        Repo.reset();
        // The fixed time is shared by the whole program, so leaving it set would reach the tests
        // that run later.
        Clock::Reset();
    }

    // A stored row as another program version or the books module would leave it.
    void StoreRow(int year, int code)
    {
        // Called for each row, so creating the schema has to be harmless when the table is already
        // there.
        Repo->CreateSchema();
        // Notes, authors and dates stay NULL, which the tests on reading and changing such a row
        // depend on.
        TDbQuery q(Db.Connection(), U("INSERT INTO ewidencja_roku (id_firma, rok, rodzaj) VALUES (:f, :r, :k)"));
        q.ParamByName(u"f").SetAsInteger(CompanyId);
        q.ParamByName(u"r").SetAsInteger(year);
        q.ParamByName(u"k").SetAsInteger(code);
        q.ExecSQL();
    }
    void AddLedgerEntries(int year, int count)
    {
        // The ledger's tables have to exist before the insert. The entries are dated 5 January of
        // the year, and the count asked for later goes by that year.
        EnsureLedgerTables(Db.Connection());
        for (int i = 0; i < count; ++i) {
            TDbQuery q(Db.Connection(), U("INSERT INTO ksiega_zapis (id_firma, rodzaj, rok, miesiac, data_zdarzenia) "
                                          "VALUES (:f, 1, :r, 1, :d)"));
            q.ParamByName(u"f").SetAsInteger(CompanyId);
            q.ParamByName(u"r").SetAsInteger(year);
            q.ParamByName(u"d").SetAsDate(QDate(year, 1, 5));
            q.ExecSQL();
        }
    }
    // The books module's documents table, as far as the count reads it.
    void AddBooksDocument(const QDateTime& posted)
    {
        // The table appears with the first document, so a test that adds none also covers a
        // database without it.
        if (!TableExists(Db.Connection(), U("kr_dokument")))
            Db.Connection().ExecDirect(U("CREATE TABLE kr_dokument (id INTEGER PRIMARY KEY, id_firma INTEGER NOT NULL, "
                                         "data_ksiegowania DATETIME)"));
        TDbQuery q(Db.Connection(), U("INSERT INTO kr_dokument (id_firma, data_ksiegowania) VALUES (:f, :d)"));
        q.ParamByName(u"f").SetAsInteger(CompanyId);
        q.ParamByName(u"d").SetAsDateTime(posted);
        q.ExecSQL();
    }
    // Fills in just the provider's name; the counts and the company's kind are found by the
    // repository itself. The result is the refusal's text, or "(nic)" when nothing was raised. The
    // default provider is SQLite, on which choosing the books is refused.
    QString SetKind(int year, TJdgRecordsKind kind, const QString& notes = {}, const char* provider = "SQLite")
    {
        TJdgBooksYearFacts facts;
        facts.Provider = U(provider);
        return Raised<EJdgBooksYearError>([&] { Repo->SetKind(CompanyId, year, kind, notes, U("jnowak"), facts); });
    }

    // Declared before Repo, so that it is destroyed after the repository that works on its
    // connection.
    TTempDatabase Db;
    std::unique_ptr<TJdgBooksYearRepository> Repo;
    int CompanyId = 0;
};

// Tests the decision alone, without a database. The facts are, in order, the provider, whether the
// company settles with the tax office, the number of ledger entries and the number of books
// documents.
TEST(BooksYearChangeRefusalTest, ReasonsInTheirOrder)
{
    TJdgBooksYearFacts server{U("SQL Server"), true, 0, 0};
    TJdgBooksYearFacts sqlite{U("SQLite"), true, 0, 0};
    TJdgBooksYearFacts entries{U("SQL Server"), true, 3, 0};
    TJdgBooksYearFacts documents{U("SQL Server"), true, 0, 4};
    TJdgBooksYearFacts recordsOnly{U("SQL Server"), false, 0, 0};
    const QString serverText =
        U("Księgi rachunkowe działają tylko w bazie MS SQL Server - ta firma jest w bazie lokalnej (SQLite). Przenieś "
          "dane programu na serwer MS SQL Server (Administracja > Połączenia z bazą), a potem wybierz księgi "
          "rachunkowe. Pozostałe funkcje programu działają bez zmian.");
    // The case names the kind the year has now and the kind asked for, because the refusals differ
    // by direction.
    struct TCase {
        TJdgRecordsKind Current;
        TJdgRecordsKind Wanted;
        int Year;
        TJdgBooksYearFacts Facts;
        QString Expected;
    };
    // The year's range is checked first: 1999 is refused for the year although the entries would
    // refuse it too. Asking for the present kind comes next and passes even for books on SQLite or
    // with documents posted. The server is required just for choosing the books, so the way back
    // to the tax forms passes on SQLite, and each direction looks at its own count: 3 entries one
    // way, 4 documents the other.
    const TCase cases[] = {
        {jrkTaxForms, jrkBooks, 1999, entries, U("Podaj rok od 2000 do 2099 (podano 1999).")},
        {jrkTaxForms, jrkBooks, 2100, server, U("Podaj rok od 2000 do 2099 (podano 2100).")},
        {jrkBooks, jrkBooks, 2026, sqlite, QString()},
        {jrkTaxForms, jrkTaxForms, 2026, documents, QString()},
        {jrkTaxForms, jrkBooks, 2026, sqlite, serverText},
        {jrkTaxForms, jrkBooks, 2026, server, QString()},
        {jrkTaxForms, jrkBooks, 2026, entries,
         U("W roku 2026 są zapisy KPiR albo ewidencji przychodów (3) - rok nie może przejść na księgi rachunkowe, "
           "zapisy zostają bez zmian. Księgi rachunkowe prowadzi się od początku roku podatkowego: wybierz następny "
           "rok (kreator „Przejście na księgi rachunkowe”) albo - gdy zapisy trafiły do roku przez pomyłkę - usuń je "
           "najpierw w oknie KPiR.")},
        {jrkBooks, jrkTaxForms, 2026, documents,
         U("W roku 2026 są dokumenty w księgach rachunkowych (4) - rok nie może wrócić na KPiR, dokumenty zostają bez "
           "zmian. Usuń najpierw dokumenty z bufora ksiąg (zatwierdzonych dokumentów usunąć nie można).")},
        {jrkBooks, jrkTaxForms, 2026, sqlite, QString()},
        {jrkTaxForms, jrkBooks, 2026, recordsOnly,
         U("Firma prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - księgi rachunkowe jej nie "
           "dotyczą.")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BooksYearChangeRefusal(c.Current, c.Wanted, c.Year, c.Facts), c.Expected) << c.Year;
}

TEST(BooksYearKindCodeTest, CodesAndUnknownCode)
{
    EXPECT_EQ(JdgRecordsKindCode(jrkTaxForms), 1);
    EXPECT_EQ(JdgRecordsKindCode(jrkBooks), 2);
    EXPECT_EQ(JdgRecordsKindFromCode(2), jrkBooks);
    // An unknown code is an error here and does not fall back to a default kind.
    EXPECT_EQ(Raised<EJdgBooksYearError>([] { JdgRecordsKindFromCode(3); }), U("Nieznany rodzaj ewidencji roku: 3."));
}

TEST_F(BooksYearRepositoryTest, ACompanyWithoutRowsKeepsTheTaxRecordsEveryYear)
{
    // The table is still missing, and the questions below must be answered without it and without
    // creating it.
    EXPECT_FALSE(Repo->SchemaExists());
    EXPECT_TRUE(Repo->GetYears(CompanyId).isEmpty());
    EXPECT_FALSE(TJdgBooksYearRepository::IsBooksYearOn(&Db.Connection(), CompanyId, 2026));
    // This test makes neither the ledger entries nor the kr_dokument table; both counts must come
    // back as 0 and not raise.
    EXPECT_EQ(Repo->LedgerEntryCount(CompanyId, 2026), 0);
    EXPECT_EQ(Repo->BooksDocumentCount(CompanyId, 2026), 0);
    Repo->CreateSchema();
    EXPECT_TRUE(Repo->SchemaExists());
    // With the table in place but no row for the year, the kind is the tax forms.
    EXPECT_EQ(Repo->KindOf(CompanyId, 2026), jrkTaxForms);
    EXPECT_FALSE(Repo->HasBooksYears(CompanyId));
    // Starts at -1 to show that the call sets the year to 0 when it finds none.
    int year = -1;
    EXPECT_FALSE(Repo->FirstBooksYear(CompanyId, year));
    EXPECT_EQ(year, 0);
    // No connection, no company: false without asking.
    EXPECT_FALSE(TJdgBooksYearRepository::IsBooksYearOn(nullptr, CompanyId, 2026));
    EXPECT_FALSE(TJdgBooksYearRepository::IsBooksYearOn(&Db.Connection(), 0, 2026));
}

TEST_F(BooksYearRepositoryTest, StoredBooksYearsAreFoundInYearOrder)
{
    // Stored out of order on purpose: the list must come back as 2025, 2027, 2028.
    StoreRow(2028, 2);
    StoreRow(2025, 1);
    StoreRow(2027, 2);
    const TJdgBooksYearArray years = Repo->GetYears(CompanyId);
    ASSERT_EQ(years.size(), 3);
    EXPECT_EQ(years[0].Year, 2025);
    EXPECT_EQ(years[2].Year, 2028);
    EXPECT_EQ(years[1].CompanyId, CompanyId);
    // A row without a creation date is read with an invalid date, not refused.
    EXPECT_FALSE(years[1].CreatedAt.isValid());
    int first = 0;
    EXPECT_TRUE(Repo->FirstBooksYear(CompanyId, first));
    // 2025 has a row too, but of the tax forms' kind, so the first books year is 2027.
    EXPECT_EQ(first, 2027);
    EXPECT_TRUE(Repo->IsBooksYear(CompanyId, 2028));
    EXPECT_FALSE(Repo->IsBooksYear(CompanyId, 2025));
    EXPECT_TRUE(TJdgBooksYearRepository::IsBooksYearOn(&Db.Connection(), CompanyId, 2027));
    // 2026 has no row. Books years before or after it do not count for it.
    EXPECT_FALSE(TJdgBooksYearRepository::IsBooksYearOn(&Db.Connection(), CompanyId, 2026));
}

TEST_F(BooksYearRepositoryTest, RefusalsWriteNothing)
{
    // Three entries in 2026, so that the refusal for the provider and the one for the entries
    // compete for the same year.
    AddLedgerEntries(2026, 3);
    // On SQLite the books are refused first, whatever the year holds.
    EXPECT_TRUE(SetKind(2026, jrkBooks).contains(U("(SQLite)")));
    EXPECT_EQ(SetKind(1999, jrkBooks, {}, "SQL Server"), U("Podaj rok od 2000 do 2099 (podano 1999)."));
    EXPECT_EQ(SetKind(2100, jrkBooks, {}, "SQL Server"), U("Podaj rok od 2000 do 2099 (podano 2100)."));
    // The number 3 comes from the database: SetKind passes no counts.
    EXPECT_TRUE(SetKind(2026, jrkBooks, {}, "SQL Server").startsWith(U("W roku 2026 są zapisy KPiR albo ewidencji "
                                                                        "przychodów (3) - ")));
    EXPECT_EQ(Count(Db.Connection(), U("ksiega_zapis")), 3);
    // The refusals come before the table is created, so a refused choice leaves the database as it
    // was.
    EXPECT_FALSE(Repo->SchemaExists());
    EXPECT_EQ(Raised<EJdgBooksYearError>([&] {
                  // The company is checked as well: an id without a row is refused with its own
                  // message, although the provider and the year would pass.
                  Repo->SetKind(999, 2027, jrkBooks, {}, U("jnowak"), TJdgBooksYearFacts{U("SQL Server")});
              }),
              U("Firma o identyfikatorze 999 nie istnieje - wybierz firmę."));
}

TEST_F(BooksYearRepositoryTest, ARecordsOnlyCompanyCannotChooseTheBooks)
{
    // Replaces the fixture's company, so that SetKind asks about this one. The facts passed are
    // the same as for a business, which means the refusal rests on the kind stored with the
    // company.
    CompanyId = AddLedgerCompany(Db.Connection(), "Stowarzyszenie", "7740001454", ckRevenueRecords);
    EXPECT_EQ(SetKind(2027, jrkBooks, {}, "SQL Server"),
              U("Firma prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - księgi rachunkowe jej nie "
                "dotyczą."));
}

TEST_F(BooksYearRepositoryTest, ABooksYearGoesBackOnlyWithoutDocumentsOfThatYear)
{
    StoreRow(2026, 2);
    // The last minute of 2025 and the first moment of 2027 lie just outside the year and must not
    // be counted.
    AddBooksDocument(QDateTime(QDate(2025, 12, 31), QTime(23, 59)));
    AddBooksDocument(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
    EXPECT_EQ(Repo->BooksDocumentCount(CompanyId, 2026), 0);
    // An evening on the last day and midnight of the first day both belong to 2026, which makes 2.
    // A comparison with 31 December at midnight would lose the first of them.
    AddBooksDocument(QDateTime(QDate(2026, 12, 31), QTime(18, 0)));
    AddBooksDocument(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    EXPECT_EQ(Repo->BooksDocumentCount(CompanyId, 2026), 2);
    // SQLite is no obstacle in this direction, so the refusal comes from the two documents.
    EXPECT_TRUE(SetKind(2026, jrkTaxForms).startsWith(U("W roku 2026 są dokumenty w księgach rachunkowych (2) - ")));
    // The refused change has left the stored kind alone.
    EXPECT_EQ(Repo->KindOf(CompanyId, 2026), jrkBooks);
}

TEST_F(BooksYearRepositoryTest, TheSameKindWritesAndLogsNothing)
{
    TLedgerLogTail log;
    // Without a row the year already has the tax forms, so this asks for no change: nothing is
    // raised and not even the table appears.
    EXPECT_EQ(SetKind(2026, jrkTaxForms, U("bez zmian")), U("(nic)"));
    EXPECT_FALSE(Repo->SchemaExists());
    StoreRow(2027, 2);
    // New notes alone do not make a change. They are dropped, and the column stays NULL.
    EXPECT_EQ(SetKind(2027, jrkBooks, U("inne uwagi")), U("(nic)"));
    EXPECT_EQ(Value(Db.Connection(), U("SELECT uwagi FROM ewidencja_roku WHERE rok = 2027")), U("(null)"));
    // The beginning "20" covers both 2026 and 2027, and the tail was made before either call.
    EXPECT_FALSE(log.Text().contains(U("Rodzaj ewidencji roku 20")));
}

TEST_F(BooksYearRepositoryTest, AChangeIsStoredWithItsNotesCutAndLogged)
{
    // The year has to start as a books year, or the call below would change nothing and write
    // nothing.
    StoreRow(2026, 2);
    // 600 characters against a column of 500: the notes are cut to fit and the change is not
    // refused.
    const QString notes = QString(600, u'x');
    TLedgerLogTail log;
    EXPECT_EQ(SetKind(2026, jrkTaxForms, notes), U("(nic)"));
    const TJdgBooksYear stored = Repo->GetYears(CompanyId).first();
    EXPECT_EQ(stored.Kind, jrkTaxForms);
    EXPECT_EQ(stored.Notes, QString(500, u'x'));
    EXPECT_EQ(stored.ModifiedBy, U("jnowak"));
    EXPECT_EQ(stored.ModifiedAt, QDateTime(QDate(2026, 2, 3), QTime(10, 30)));
    // Changing an existing row fills in who modified it but does not invent a creator for a row
    // stored without one.
    EXPECT_TRUE(stored.CreatedBy.isEmpty());
    // The date in the line is the day of the fixed clock, and the company appears under its short
    // name.
    EXPECT_TRUE(log.Text().contains(U("Rodzaj ewidencji roku 2026 firmy Kowalski: Według formy opodatkowania (KPiR "
                                      "albo ewidencja przychodów) (zmienił jnowak, 2026-02-03).")));
}

TEST_F(BooksYearRepositoryTest, ANewRowKeepsWhoCreatedIt)
{
    // Only SQL Server takes the books; the row is written the same on both
    // databases, so the SQL Server facts are given for a row on the file.
    TJdgBooksYearFacts facts;
    facts.Provider = U("SQL Server");
    Repo->SetKind(CompanyId, 2027, jrkBooks, U("wybór"), U("jnowak"), facts);
    const TJdgBooksYear stored = Repo->GetYears(CompanyId).first();
    EXPECT_EQ(stored.Year, 2027);
    EXPECT_EQ(stored.Kind, jrkBooks);
    EXPECT_EQ(stored.CreatedBy, U("jnowak"));
    EXPECT_EQ(stored.ModifiedBy, U("jnowak"));
    // A new row gets one moment for both dates and the same user as creator and last editor.
    EXPECT_EQ(stored.CreatedAt, stored.ModifiedAt);
    EXPECT_EQ(Value(Db.Connection(), U("SELECT rodzaj FROM ewidencja_roku")), U("2"));
}

TEST_F(BooksYearRepositoryTest, AStoredUnknownKindIsRefusedWhenRead)
{
    Repo->CreateSchema();
    // The table's own check allows kinds 1 and 2, so without this setting SQLite would refuse the
    // row with 5. It applies to this connection, which belongs to the test's database.
    Db.Connection().ExecDirect(U("PRAGMA ignore_check_constraints = ON"));
    StoreRow(2026, 5);
    // Reading stops at the unknown kind; treating it as the tax forms would hide that the year is
    // kept in some other way.
    EXPECT_EQ(Raised<EJdgBooksYearError>([&] { Repo->GetYears(CompanyId); }), U("Nieznany rodzaj ewidencji roku: 5."));
}

TEST_F(BooksYearRepositoryTest, TheTableRefusesWhatItsChecksForbid)
{
    Repo->CreateSchema();
    // The year is outside the table's range of 2000 to 2099, so the database itself refuses it,
    // even past the repository.
    EXPECT_ANY_THROW(StoreRow(1999, 1));
    EXPECT_ANY_THROW(StoreRow(2026, 3));
    // This row must go in first. The next insert has a permitted year and kind, so what refuses it
    // is the unique index on company and year.
    StoreRow(2026, 1);
    EXPECT_ANY_THROW(StoreRow(2026, 2)); // one row per company and year
}

// No SQL Server is needed: the connection is a SQLite file under another name, and the statements
// are compared as text without being run.
TEST(BooksYearSchemaTest, SqlServerTextsAndOtherDatabasesRefused)
{
    TTempDir dir;
    const auto server = OpenCalledAs(dir.Path(), "SQL Server");
    const QStringList step = BooksYearSchemaStatements(*server);
    // The table comes first and its index second, because the index is built on the table.
    ASSERT_EQ(step.size(), 2);
    EXPECT_EQ(step[0], U("CREATE TABLE ewidencja_roku (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT "
                         "NULL, rok INTEGER NOT NULL, rodzaj SMALLINT DEFAULT 1 NOT NULL, uwagi NVARCHAR(500), "
                         "utworzyl NVARCHAR(100), data_utworzenia DATETIME2, zmienil NVARCHAR(100), data_modyfikacji "
                         "DATETIME2, CONSTRAINT fk_ewidencja_roku_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                         "CONSTRAINT ck_ewidencja_roku_rok CHECK (rok BETWEEN 2000 AND 2099), CONSTRAINT "
                         "ck_ewidencja_roku_rodzaj CHECK (rodzaj BETWEEN 1 AND 2))"));
    EXPECT_EQ(step[1], U("CREATE UNIQUE INDEX uq_ewidencja_roku_firma_rok ON ewidencja_roku (id_firma, rok)"));

    const auto other = OpenCalledAs(dir.Path(), "PostgreSQL");
    EXPECT_EQ(Raised<EJdgBooksYearError>([&] { BooksYearSchemaStatements(*other); }),
              U("Rodzaj ewidencji roku jest obsługiwany w bazach SQL Server i SQLite (wybrano: PostgreSQL)."));
    // Create refuses such a database at once, so no repository exists that could fail later on its
    // texts.
    EXPECT_EQ(Raised<EJdgBooksYearError>([&] { TJdgBooksYearRepository::Create(other.get()); }),
              U("Rodzaj ewidencji roku jest obsługiwany w bazach SQL Server i SQLite (wybrano: PostgreSQL)."));
    // A missing connection raises a different error type from an unsupported database.
    EXPECT_EQ(Raised<EArgumentNilError>([&] { TJdgBooksYearRepository::Create(nullptr); }),
              U("Rodzaj ewidencji roku wymaga połączenia z bazą danych."));
    // The provider's name is matched without regard to case but as a whole: "SQL Server Compact"
    // begins with a supported name and is still refused.
    EXPECT_TRUE(TJdgBooksYearRepository::IsSupportedProvider(U("sqlite")));
    EXPECT_FALSE(TJdgBooksYearRepository::IsSupportedProvider(U("SQL Server Compact")));
}

} // namespace
} // namespace vendaro::test
