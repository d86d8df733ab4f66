// The bank statement store on a real SQLite file: the migration module, its
// constraints, the import without duplicate operations, the operation lists
// with their link sums, and the marks.
#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "finance/statements/BankStatementRepository.h"
#include "finance/statements/BankStatementSchema.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vendaro::test {
namespace {

// Every row and column of the result, "a|b" a row, rows on their own lines.
QString Rows(TDbConnection& c, const QString& sql)
{
    // A null is written as NULL so that the expected texts can tell it from an empty string. Rows
    // come in the order of the query, so a query giving several rows needs its own ORDER BY.
    TDbQuery q(c, sql);
    q.Open();
    QStringList rows;
    for (; !q.Eof(); q.Next()) {
        QStringList fields;
        for (int i = 0; i < q.FieldCount(); ++i)
            fields << (q.Field(i).IsNull() ? S("NULL") : q.Field(i).AsString());
        rows << fields.join(u'|');
    }
    return rows.join(u'\n');
}

TBankOperation Op(const char* key, Money amount, QDate booking, QDate value = {})
{
    TBankOperation o;
    o.Key = S(key);
    o.Amount = amount;
    o.BookingDate = booking;
    // The value date falls back to the booking date and then to 1 March 2024, because the table
    // refuses an operation without one. Tests that need the refusal clear ValueDate afterwards.
    o.ValueDate = value.isValid() ? value : (booking.isValid() ? booking : QDate(2024, 3, 1));
    o.Title = S("Tytuł ") + S(key);
    o.CounterpartyName = S("Kontrahent ") + S(key);
    return o;
}

// A documentId or paymentId of 0 means none. The surplus kind stays at its default, so tests for
// surplus rows set it themselves.
TBankOperationLink Link(TBankDocumentKind kind, int documentId, int paymentId, Money amount, const QString& text = {})
{
    TBankOperationLink l;
    l.Kind = kind;
    l.DocumentId = documentId;
    l.PaymentId = paymentId;
    l.Amount = amount;
    l.DocumentText = text;
    return l;
}

TBankStatement Statement(const char* number, const TBankOperations& operations)
{
    TBankStatement s;
    s.Number = S(number);
    s.Reference = S("REF-") + S(number);
    s.Account = S("61109010140000071219812874");
    // The currency is in lower case here and is expected as PLN in the table. HasOpening and
    // HasClosing stay unset, so a statement made here brings no balance warning until a test sets
    // them.
    s.CurrencyCode = S("pln");
    s.OpeningDate = QDate(2024, 3, 1);
    s.ClosingDate = QDate(2024, 3, 31);
    s.Operations = operations;
    return s;
}

class BankStatementRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This moment returns in the expected texts as 2024-04-10 12:30:00.000, both as the import
        // time and as the settlement time.
        Clock::SetFixed(QDateTime(QDate(2024, 4, 10), QTime(12, 30)));
        CompanyId = AddCompany(Conn(), "Kowalski", "5260250995");
        // The second company lets tests check that keys, lists and marks stay within one company.
        OtherCompanyId = AddCompany(Conn(), "Nowak", "7740001454");
        Repo = std::make_unique<TBankStatementRepository>(&Conn(), CompanyId);
        Repo->CreateSchema();
    }
    void TearDown() override
    {
        Repo.reset();
        Clock::Reset();
    }
    TDbConnection& Conn() { return Db.Connection(); }

    // One statement of the given operations; the ids of the stored operations by key.
    int Stored(const char* key)
    {
        // The search covers all companies, so a key should be unique in the test's data. When no
        // row matches, the text is no number and the id comes out as 0, which belongs to no
        // operation.
        return Text(Conn(), S("SELECT id FROM wyciag_operacja WHERE klucz = '") + S(key) + u'\'').toInt();
    }
    void ImportOne(const TBankOperations& operations)
    {
        // The statement number is the same in each call. Repeated statements are allowed, as
        // duplicates are judged by the operation keys.
        Repo->Import({Statement("1/2024", operations)}, S("/tmp/wyciag.sta"), S("jan"));
    }

    TTempDatabase Db;
    int CompanyId = 0;
    int OtherCompanyId = 0;
    std::unique_ptr<TBankStatementRepository> Repo;
};

// ---- schema ---------------------------------------------------------------------------------

TEST_F(BankStatementRepositoryTest, FreshDatabaseGetsAllFiveSteps)
{
    // SetUp has already run CreateSchema, so the version table must list the five steps with their
    // descriptions. Changing a description or adding a step means changing this text and the
    // counts below.
    EXPECT_EQ(Rows(Conn(), S("SELECT wersja, opis FROM wersja_bazy WHERE modul = 'WyciagiBankowe' ORDER BY wersja")),
              S("1|Wyciągi bankowe i ich operacje\n"
                "2|Wyciągi bankowe - biała lista dla wydatków powyżej 15 000 zł i ZAW-NR\n"
                "3|Wyciągi bankowe - kwota w walucie płatności i powiązanie z zapisem w programie\n"
                "4|Wyciągi bankowe - rozliczenie operacji kilkoma fakturami (identyfikator zbiorczy KSeF)\n"
                "5|Wyciągi bankowe - rozliczenie nadwyżki operacji rozliczonej zbiorczo (zaliczenie na fakturę, "
                "zwrot, odsetki)"));
    EXPECT_EQ(Text(Conn(), S("PRAGMA integrity_check")), S("ok"));
    // SQLite returns a row for each broken foreign key. An empty result is what Text shows as
    // "(brak)", so that word means no broken key.
    EXPECT_EQ(Text(Conn(), S("PRAGMA foreign_key_check")), S("(brak)"));
    // The columns in the declared order, the added ones last.
    EXPECT_EQ(Rows(Conn(), S("SELECT group_concat(name, ',') FROM pragma_table_info('wyciag_operacja_dokument')")),
              S("id,id_wyciag_operacja,kolejnosc,rodzaj_dokumentu,id_dokumentu,id_zaplaty,kwota,dokument,numer_ksef,"
                "identyfikator_zbiorczy,nadwyzka,data_nadwyzki,rozliczyl,data_rozliczenia"));
    // An index that SQLite makes by itself for a UNIQUE constraint is named sqlite_autoindex plus
    // the table name and would match this pattern too. The list therefore also shows that
    // uniqueness rests on the named index ux_wyciag_operacja_klucz.
    EXPECT_EQ(Rows(Conn(), S("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE '%wyciag%' "
                             "ORDER BY name")),
              S("ix_wyciag_operacja_dokument\nix_wyciag_operacja_dokument_operacja\n"
                "ix_wyciag_operacja_dokument_rodzaj\nix_wyciag_operacja_stan\nux_wyciag_operacja_klucz"));
    // A second call finds nothing pending.
    Repo->CreateSchema();
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'WyciagiBankowe'")), S("5"));
}

TEST_F(BankStatementRepositoryTest, ConstraintsGuardStateAndKeys)
{
    ImportOne({Op("k1", M("10"), QDate(2024, 3, 2))});
    const int id = Stored("k1");
    // The update goes straight to the table, past the repository, so the answer comes from the
    // check constraint itself. State 3 is the highest allowed and 4 is refused with the
    // constraint's name in the message, which is why the constraint has to be a named one.
    const auto setState = [&](int state) {
        Conn().ExecDirect(S("UPDATE wyciag_operacja SET stan = ") + QString::number(state) + S(" WHERE id = ")
                          + QString::number(id));
    };
    setState(3);
    const QString refused = Raised<EDatabaseError>([&] { setState(4); });
    EXPECT_TRUE(refused.contains(S("ck_wyciag_operacja_stan"))) << refused.toStdString();

    const QString statementId = Text(Conn(), S("SELECT id_wyciag FROM wyciag_operacja WHERE klucz = 'k1'"));
    // The unique index covers the company and the key together, so repeating k1 fails for the
    // first company and works for the second.
    const auto addKey = [&](int company) {
        Conn().ExecDirect(S("INSERT INTO wyciag_operacja (id_wyciag, id_firma, klucz, data_waluty, kwota) VALUES (")
                          + statementId + S(", ") + QString::number(company)
                          + S(", 'k1', '2024-03-02 00:00:00.000', 1)"));
    };
    EXPECT_THROW(addKey(CompanyId), EDatabaseError);
    addKey(OtherCompanyId);
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM wyciag_operacja WHERE klucz = 'k1'")), S("2"));
}

TEST(BankStatementSchema, DatabaseLeftAtStepTwoIsBroughtToFive)
{
    TTempDatabase db;
    TDbConnection& c = db.Connection();
    RegisterCompanyMigrations();
    QString error;
    // The company tables have to exist before the statement tables, whose foreign key refers to
    // firma, and before AddCompany can insert its row.
    ASSERT_TRUE(TDbMigrator::Global().MigrateModule(c, S("Firmy"), error)) << error.toStdString();
    // An older program knew the first two steps only.
    TDbMigrator older;
    // The steps go into a local migrator, so the global one keeps its full set. The lambda holds
    // its own copy of version because it runs in MigrateModule, after the loop has ended.
    for (int version = 1; version <= 2; ++version)
        older.AddProc(kBankStatementMigrationModule, version, BankStatementStepDescription(version),
                      [version](TDbConnection& connection) {
                          for (const QString& sql : BankStatementSchemaStatements(connection, version))
                              connection.ExecDirect(sql);
                      });
    ASSERT_TRUE(older.MigrateModule(c, kBankStatementMigrationModule, error)) << error.toStdString();
    const int company = AddCompany(c, "Stara", "5260250995");
    // Plain SQL is used because the repository writes columns that do not exist yet at step two,
    // such as kwota_waluta.
    c.ExecDirect(S("INSERT INTO wyciag (id_firma, numer, data_wczytania) VALUES (") + QString::number(company)
                 + S(", '7/2023', '2023-12-01 00:00:00.000')"));
    // The statement id 1 is that of the row just inserted, the first in a new table.
    c.ExecDirect(S("INSERT INTO wyciag_operacja (id_wyciag, id_firma, klucz, data_waluty, kwota, bl_nip) VALUES (1, ")
                 + QString::number(company) + S(", 'stary', '2023-11-30 00:00:00.000', -15.5, '5260250995')"));

    TBankStatementRepository repo(&c, company);
    // Steps 1 and 2 are already in the version table, so CreateSchema runs 3, 4 and 5. Running the
    // first again would fail on tables that exist.
    repo.CreateSchema();
    EXPECT_EQ(Text(c, S("SELECT group_concat(wersja, ' ') FROM wersja_bazy WHERE modul = 'WyciagiBankowe'")),
              S("1 2 3 4 5"));
    // The old row has nulls in the columns added by the later steps, and the list must still read
    // it with its amount, tax id and statement number unchanged.
    const TStoredBankOperations rows = repo.Operations(false);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Operation.Key, S("stary"));
    EXPECT_EQ(rows[0].Operation.Amount, M("-15.5"));
    EXPECT_EQ(rows[0].WhiteList.TaxId, S("5260250995"));
    EXPECT_EQ(rows[0].StatementNumber, S("7/2023"));
    EXPECT_EQ(Text(c, S("PRAGMA integrity_check")), S("ok"));
}

TEST(BankStatementSchema, SqlServerTexts)
{
    // A SQLite file that calls itself SQL Server: the texts without a server.
    TTempDir dir;
    TDbConnection c;
    TDbOpenParams params;
    params.Dialect = TDbDialect::SQLite;
    // The dialect opens a SQLite file, while the provider name makes IsSqlServerConnection answer
    // true. That name is what the schema builder goes by here.
    params.ProviderName = S("SQL Server");
    params.Database = dir.File(S("mssql.db"));
    c.Open(params);
    ASSERT_TRUE(IsSqlServerConnection(c));
    // BankStatementSchemaStatements returns texts and runs nothing, so SQL Server syntax can be
    // compared although the connection is SQLite.
    const QStringList step1 = BankStatementSchemaStatements(c, 1);
    ASSERT_EQ(step1.size(), 4);
    EXPECT_TRUE(step1[0].startsWith(S("CREATE TABLE wyciag (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma "
                                      "INTEGER NOT NULL, rachunek NVARCHAR(34), ")))
        << step1[0].toStdString();
    EXPECT_TRUE(step1[0].contains(S("data_wczytania DATETIME2 NOT NULL, CONSTRAINT fk_wyciag_firma FOREIGN KEY "
                                    "(id_firma) REFERENCES firma (id))")));
    EXPECT_TRUE(step1[1].contains(S("szczegoly NVARCHAR(MAX), mpp SMALLINT DEFAULT 0 NOT NULL")));
    EXPECT_TRUE(step1[1].contains(S("CONSTRAINT ck_wyciag_operacja_stan CHECK (stan BETWEEN 1 AND 3))")));
    EXPECT_EQ(step1[2], S("CREATE UNIQUE INDEX ux_wyciag_operacja_klucz ON wyciag_operacja (id_firma, klucz)"));
    // Each added column has a statement of its own, written with ADD and no COLUMN, as SQL Server
    // requires. The columns allow null, so rows from earlier steps need no value.
    EXPECT_EQ(BankStatementSchemaStatements(c, 3),
              (QStringList{S("ALTER TABLE wyciag_operacja ADD kwota_waluta DECIMAL(18,2)"),
                           S("ALTER TABLE wyciag_operacja ADD waluta_platnosci NVARCHAR(3)"),
                           S("ALTER TABLE wyciag_operacja ADD powiazana SMALLINT")}));
    EXPECT_EQ(BankStatementSchemaStatements(c, 5)[1], S("ALTER TABLE wyciag_operacja_dokument ADD data_nadwyzki DATETIME2"));
    EXPECT_EQ(BankStatementSchemaStatements(c, 2).size(), 10);
    // On SQL Server the insert itself returns the new id through OUTPUT INSERTED.id, which the
    // operation rows then need for id_wyciag. The clause must stand between the column list and
    // VALUES. The SQLite text leaves it out.
    EXPECT_EQ(BankStatementInsertSql(TDbDialect::SqlServer),
              S("INSERT INTO wyciag (id_firma, rachunek, referencja, numer, waluta, data_od, saldo_poczatkowe, "
                "data_do, saldo_koncowe, plik, wczytal, data_wczytania) OUTPUT INSERTED.id VALUES (:id_firma, "
                ":rachunek, :referencja, :numer, :waluta, :data_od, :saldo_poczatkowe, :data_do, :saldo_koncowe, "
                ":plik, :wczytal, :data_wczytania)"));
    EXPECT_EQ(BankStatementInsertSql(TDbDialect::SQLite).contains(S("OUTPUT")), false);
    EXPECT_TRUE(BankOperationInsertSql(TDbDialect::SqlServer)
                    .startsWith(S("INSERT INTO wyciag_operacja (id_wyciag, id_firma, klucz, data_waluty, "
                                  "data_ksiegowania, kwota, storno, kod, typ, referencja, referencja_banku, tytul, "
                                  "kontrahent, adres, rachunek_kontrahenta, szczegoly, mpp, mpp_vat, mpp_nip, "
                                  "mpp_faktura, stan, kwota_waluta, waluta_platnosci) VALUES (")));
    // A version without a step gives an empty list and raises no error.
    EXPECT_EQ(BankStatementSchemaStatements(c, 6), QStringList());
}

TEST(BankStatementRepositoryCreate, RefusesWithoutConnectionOrCompany)
{
    TTempDatabase db;
    EXPECT_EQ(Raised<EArgumentError>([] { TBankStatementRepository(nullptr, 1); }),
              S("Wyciągi bankowe wymagają połączenia z bazą danych."));
    // Company 0 means that none is selected, and the constructor refuses it before any query could
    // run with that id.
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { TBankStatementRepository(&db.Connection(), 0); }),
              S("Wybierz firmę - wyciągi bankowe dotyczą wybranej firmy."));
    // Construction does not look the company up: id 3 has no row here and not even a schema
    // exists. CreateSchema remains a separate call.
    TBankStatementRepository repo(&db.Connection(), 3);
    EXPECT_EQ(repo.CompanyId(), 3);
    EXPECT_EQ(&repo.Connection(), &db.Connection());
}

// ---- import ---------------------------------------------------------------------------------

TEST_F(BankStatementRepositoryTest, ImportSkipsKnownKeys)
{
    TBankStatement first = Statement("12/2024", {Op("a", M("10"), QDate(2024, 3, 2)), Op("b", M("-5"), QDate(2024, 3, 3)),
                                                 Op("c", M("7.5"), QDate(2024, 3, 4))});
    first.HasOpening = first.HasClosing = true;
    first.OpeningBalance = M("100");
    // The balances agree, as 100 + 10 - 5 + 7.5 = 112.5, so the summary carries no warning.
    first.ClosingBalance = M("112.5");
    // The path is cut to the file name wyciag.sta before it is stored, and the spaces around the
    // user's name are trimmed.
    const TBankImportResult one = Repo->Import({first}, S("/home/jan/pobrane/wyciag.sta"), S("  jan  "));
    EXPECT_EQ(one.Summary(), S("Wczytano operacji: 3 (wyciągów: 1)."));
    EXPECT_EQ(Rows(Conn(), S("SELECT rachunek, referencja, numer, waluta, data_od, saldo_poczatkowe, saldo_koncowe, "
                             "plik, wczytal, data_wczytania FROM wyciag")),
              S("61109010140000071219812874|REF-12/2024|12/2024|PLN|2024-03-01 00:00:00.000|100|112.5|wyciag.sta|jan|"
                "2024-04-10 12:30:00.000"));

    // The same file twice: nothing new.
    const TBankImportResult two = Repo->Import({first}, S("wyciag.sta"), S("jan"));
    // All three keys are known, so the import writes nothing, not even a row for the statement.
    // The count of two statements checked below, after a third import, depends on that.
    EXPECT_EQ(two.Summary(), S("Brak nowych operacji, pominięto wczytane wcześniej: 3."));
    EXPECT_EQ(two.Duplicates, 3);

    // 3 new and 2 known.
    const TBankImportResult mixed = Repo->Import(
        {Statement("13/2024", {Op("a", M("10"), QDate(2024, 3, 2)), Op("d", M("1"), QDate(2024, 3, 5)),
                               Op("c", M("7.5"), QDate(2024, 3, 4)), Op("e", M("2"), QDate(2024, 3, 5)),
                               Op("f", M("3"), QDate(2024, 3, 6))})},
        S("b.csv"), S("jan"));
    EXPECT_EQ(mixed.Statements, 1);
    EXPECT_EQ(mixed.Added, 3);
    EXPECT_EQ(mixed.Duplicates, 2);
    EXPECT_EQ(mixed.Summary(), S("Wczytano operacji: 3 (wyciągów: 1), pominięto wczytane wcześniej: 2."));
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM wyciag")), S("2"));
    // The statement gets the id 2 because the repeated import made no row. The known a and c keep
    // their place under the first statement, and the new ones are stored in file order.
    EXPECT_EQ(Text(Conn(), S("SELECT group_concat(klucz, ' ') FROM (SELECT klucz FROM wyciag_operacja "
                             "WHERE id_wyciag = 2 ORDER BY id)")),
              S("d e f"));

    // The same key in another company is new there.
    TBankStatementRepository other(&Conn(), OtherCompanyId);
    // The id of the company is part of the duplicate check, so the same three keys all count as
    // new.
    EXPECT_EQ(other.Import({first}, S("x"), S("ewa")).Added, 3);
}

TEST_F(BankStatementRepositoryTest, BalanceWarnings)
{
    // Key a is stored beforehand so that the first statement below has nothing new in it.
    ImportOne({Op("a", M("10"), QDate(2024, 3, 2))});
    // The sum 100 + 10 = 110 does not reach the closing 999. The check runs over all operations of
    // the file, so it still warns when each of them is already known.
    TBankStatement known = Statement("5/2024", {Op("a", M("10"), QDate(2024, 3, 2))});
    known.HasOpening = known.HasClosing = true;
    known.OpeningBalance = M("100");
    known.ClosingBalance = M("999");
    // The opening balance stays at its default zero and counts because HasOpening is set: 0 + 1 is
    // not 5. With an empty number the warning names the statement by its reference, here "REF-".
    TBankStatement unnamed = Statement("", {Op("g", M("1"), QDate(2024, 3, 9))});
    unnamed.HasOpening = unnamed.HasClosing = true;
    unnamed.ClosingBalance = M("5");
    // One balance is not enough to compare, so this statement gives no warning although 1 is not
    // 5.
    TBankStatement noOpening = Statement("7/2024", {Op("h", M("1"), QDate(2024, 3, 9))});
    noOpening.HasClosing = true;
    noOpening.ClosingBalance = M("5");
    const TBankImportResult r = Repo->Import({known, unnamed, noOpening}, S("w.sta"), S("jan"));
    // All known: no statement row, the warning still given.
    EXPECT_EQ(r.Statements, 2);
    EXPECT_EQ(r.Warnings,
              S("Wyciąg 5/2024: saldo początkowe i operacje nie dają salda końcowego - sprawdź, czy plik jest "
                "kompletny. Wyciąg REF-: saldo początkowe i operacje nie dają salda końcowego - sprawdź, czy plik "
                "jest kompletny."));
    EXPECT_EQ(r.Summary(), S("Wczytano operacji: 2 (wyciągów: 2), pominięto wczytane wcześniej: 1. ") + r.Warnings);
    // A balance absent from the file is stored as null, and a real zero as 0, so the two stay
    // apart. The empty statement number becomes null too.
    EXPECT_EQ(Rows(Conn(), S("SELECT numer, saldo_poczatkowe, saldo_koncowe FROM wyciag ORDER BY id")),
              S("1/2024|NULL|NULL\nNULL|0|5\n7/2024|NULL|5"));
}

TEST_F(BankStatementRepositoryTest, ImportStoresColumnsAsTheTablesTakeThem)
{
    // This operation takes the awkward values together: the key is trimmed, -12.345 is stored as
    // -12.35, and the title is trimmed and then cut to 512 characters.
    TBankOperation o = Op("  klucz-1  ", M("-12.345"), QDate(2024, 3, 2), QDate(2024, 3, 1));
    o.Title = S("  ") + QString(600, u'x') + S(" ");
    // A foreign amount without a currency has no meaning, so with a blank currency both columns
    // become null.
    o.ForeignAmount = M("-3");
    o.ForeignCurrency = S("  ");
    // SplitPayment is not set, so the VAT of 23 is not stored. The second operation has the flag
    // and keeps the same amount.
    o.SplitVat = M("23");
    // Details is stored as given, with the spaces at its ends, while the title loses them.
    o.Details = S("  szczegóły  ");
    o.Reversal = true;
    // The missing booking date is stored as null, as the value date is the required one. " eur "
    // is written as EUR, and the empty details become null.
    TBankOperation split = Op("klucz-2", M("123"), {}, QDate(2024, 3, 3));
    split.SplitPayment = true;
    split.SplitVat = M("23");
    split.ForeignAmount = M("30");
    split.ForeignCurrency = S(" eur ");
    split.SplitInvoice = S(" FV 1/2024 ");
    ImportOne({o, split});
    EXPECT_EQ(Rows(Conn(), S("SELECT klucz, length(tytul), kwota, storno, mpp, mpp_vat, kwota_waluta, "
                             "waluta_platnosci, szczegoly, data_waluty, data_ksiegowania, stan, rodzaj_dokumentu, "
                             "powiazana, mpp_faktura FROM wyciag_operacja ORDER BY id")),
              S("klucz-1|512|-12.35|1|0|NULL|NULL|NULL|  szczegóły  |2024-03-01 00:00:00.000|2024-03-02 "
                "00:00:00.000|1|NULL|NULL|NULL\n"
                "klucz-2|13|123|0|1|23|30|EUR|NULL|2024-03-03 00:00:00.000|NULL|1|NULL|NULL|FV 1/2024"));
}

TEST_F(BankStatementRepositoryTest, AmountsReadRoundedToGrosz)
{
    ImportOne({Op("a", M("1"), QDate(2024, 3, 2)), Op("b", M("1"), QDate(2024, 3, 3))});
    // The update puts more than two decimals into the table, which the import would have rounded.
    // Reading rounds halves away from zero: -12.345 gives -12.35 and 0.005 gives 0.01.
    Conn().ExecDirect(S("UPDATE wyciag_operacja SET kwota = '-12.345' WHERE klucz = 'a'"));
    Conn().ExecDirect(S("UPDATE wyciag_operacja SET kwota = '0.005' WHERE klucz = 'b'"));
    TStoredBankOperation a, b;
    ASSERT_TRUE(Repo->FindById(Stored("a"), a));
    ASSERT_TRUE(Repo->FindById(Stored("b"), b));
    EXPECT_EQ(a.Operation.Amount, M("-12.35"));
    EXPECT_EQ(b.Operation.Amount, M("0.01"));
}

TEST_F(BankStatementRepositoryTest, FailureLeavesNothingOfTheFile)
{
    TBankOperation noValueDate = Op("z", M("1"), QDate(2024, 3, 9));
    // The value date column takes no null, so the second statement fails after the first could
    // already be written. One transaction spans the whole file, which is why both tables end up
    // empty.
    noValueDate.ValueDate = QDate();
    EXPECT_THROW(Repo->Import({Statement("1", {Op("a", M("1"), QDate(2024, 3, 2))}), Statement("2", {noValueDate})},
                              S("f"), S("jan")),
                 EDatabaseError);
    // A transaction left open would make the next one started on this connection fail or join it.
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM wyciag")), S("0"));
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM wyciag_operacja")), S("0"));
}

TEST_F(BankStatementRepositoryTest, ImportJoinsTheCallersTransaction)
{
    // When the caller has a transaction open, Import works inside it and leaves both the commit
    // and the rollback to the caller.
    Conn().StartTransaction();
    const TBankImportResult r = Repo->Import(
        {Statement("1", {Op("a", M("1"), QDate(2024, 3, 2))}), Statement("2", {Op("a", M("1"), QDate(2024, 3, 2)),
                                                                               Op("b", M("2"), QDate(2024, 3, 3))})},
        S("f"), S("jan"));
    // An operation repeated in a later statement of the same call is a duplicate.
    EXPECT_EQ(r.Added, 2);
    // Key a of the first statement is not committed yet, and still the second statement sees it as
    // known.
    EXPECT_EQ(r.Duplicates, 1);
    EXPECT_TRUE(Conn().InTransaction());
    TBankOperation broken = Op("c", M("1"), QDate(2024, 3, 2));
    broken.ValueDate = QDate();
    EXPECT_THROW(Repo->Import({Statement("3", {broken})}, S("f"), S("jan")), EDatabaseError);
    // A failed import does not end a transaction it didn't start. The caller decides what happens
    // to the earlier work, and here the rollback removes the two added operations as well.
    EXPECT_TRUE(Conn().InTransaction());
    Conn().Rollback();
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM wyciag_operacja")), S("0"));
}

// ---- queries --------------------------------------------------------------------------------

TEST_F(BankStatementRepositoryTest, ListsOrderAndFilterByDay)
{
    ImportOne({Op("a", M("1"), QDate(2024, 3, 2)), Op("undated", M("2"), {}, QDate(2024, 3, 5)),
               Op("b", M("3"), QDate(2024, 3, 4)), Op("c", M("4"), QDate(2024, 3, 4))});
    const auto keys = [](const TStoredBankOperations& rows) {
        QStringList out;
        for (const TStoredBankOperation& r : rows)
            out << r.Operation.Key;
        return out.join(u' ');
    };
    // The newest booking comes first, and of two on the same day the one stored later, so c stands
    // before b. An operation without a booking date goes last, even though its value date of 5
    // March is the latest.
    EXPECT_EQ(keys(Repo->Operations(false)), S("c b a undated"));
    EXPECT_EQ(keys(Repo->OperationsSince(QDate(2024, 3, 4))), S("c b"));
    // OperationsSince compares the booking date and includes the day itself. The undated operation
    // has none to compare, so even an early day leaves it out.
    EXPECT_EQ(keys(Repo->OperationsSince(QDate(2024, 1, 1))), S("c b a"));
    // A skipped operation leaves both the open list and the list to settle. Operations(false) goes
    // on showing it.
    Repo->MarkSkipped(Stored("b"), S("jan"), S("powód"));
    EXPECT_EQ(keys(Repo->Operations(true)), S("c a undated"));
    EXPECT_EQ(keys(Repo->OperationsToSettle()), S("c a undated"));

    // Settled with documents and not fully covered: surplus by the day, value date for undated bookings.
    for (const char* key : {"a", "undated", "c"})
        Repo->MarkSettledCollective(Stored(key), S("ID"), {Link(bdkSale, 7, 0, M("0.5"))}, S("x"),
                                    S("jan"));
    // Each operation is larger than its link of 0.5, so all three have a surplus. This list runs
    // from the oldest and uses the value date where no booking date exists, which places the
    // undated one at 5 March.
    EXPECT_EQ(keys(Repo->SurplusOperations({})), S("a c undated"));
    // The day is an upper bound that includes itself, the reverse of OperationsSince. The undated
    // operation is left out because its value date of 5 March is later.
    EXPECT_EQ(keys(Repo->SurplusOperations(QDate(2024, 3, 4))), S("a c"));
    EXPECT_EQ(keys(Repo->SurplusOperations(QDate(2024, 3, 3))), S("a"));
    // For a document the order is by booking date alone, and a missing one sorts first. The number
    // 7 under another kind is another document, as the next check shows.
    EXPECT_EQ(keys(Repo->ForDocument(bdkSale, 7)), S("undated a c"));
    EXPECT_EQ(keys(Repo->ForDocument(bdkPurchase, 7)), S(""));
}

TEST_F(BankStatementRepositoryTest, PartlyCoveredPaymentInBothListsUntilItsSurplusIsSettled)
{
    ImportOne({Op("p", M("120"), QDate(2024, 3, 2))});
    const int id = Stored("p");
    // The two links cover 60 + 40 = 100 of the payment of 120, so 20 is left over.
    TBankOperationLink first = Link(bdkSale, 11, 21, M("60"), S("FV 1"));
    first.KsefNumber = S("5260250995-20240301-ABCDEF-01");
    TBankOperationLink second = Link(bdkSale, 12, 0, M("40"), S("FV 2"));
    // The first link also fills the operation's own document and payment fields, which is why they
    // read 11 and 21. The collective id is trimmed and repeated in each link row.
    Repo->MarkSettledCollective(id, S("  ZB-1  "), {first, second}, S("Zbiorczo 2 faktury"), S("jan"));
    TStoredBankOperation op;
    ASSERT_TRUE(Repo->FindById(id, op));
    EXPECT_EQ(op.State, bosSettled);
    EXPECT_EQ(op.DocumentId, 11);
    EXPECT_EQ(op.PaymentId, 21);
    EXPECT_EQ(op.DocumentCount, 2);
    EXPECT_EQ(op.CollectiveAmount, M("100"));
    EXPECT_EQ(op.CollectiveId, S("ZB-1"));
    // Remaining is what no link row covers yet, and Surplus is what exceeds the documents. Both
    // are 20 as long as no surplus row exists, and they part once one is added.
    EXPECT_EQ(op.Remaining(), M("20"));
    EXPECT_EQ(op.Surplus(), M("20"));
    // The operation is settled by state but stays in the list to settle while part of its amount
    // is uncovered.
    EXPECT_EQ(IndexOfStoredOperation(Repo->OperationsToSettle(), id), 0);
    EXPECT_EQ(IndexOfStoredOperation(Repo->SurplusOperations({}), id), 0);

    TBankOperationLink surplus;
    surplus.Surplus = bskRefund;
    surplus.Amount = M("20");
    Repo->AddSurplusLink(id, surplus, S("Zbiorczo + zwrot"), S("ewa"));
    ASSERT_TRUE(Repo->FindById(id, op));
    EXPECT_EQ(op.SurplusCount, 1);
    EXPECT_EQ(op.SurplusAmount, M("20"));
    // The refund of 20 closes the gap: 120 - (100 + 20) = 0 remains. Surplus still gives 20, since
    // it sets the amount against the documents alone, and this keeps the operation in the surplus
    // list where the refund can be undone.
    EXPECT_EQ(op.Remaining(), Money());
    EXPECT_EQ(op.Surplus(), M("20"));
    EXPECT_EQ(op.DocumentText, S("Zbiorczo + zwrot"));
    EXPECT_EQ(IndexOfStoredOperation(Repo->OperationsToSettle(), id), -1);
    EXPECT_EQ(IndexOfStoredOperation(Repo->SurplusOperations({}), id), 0);
    // The surplus row takes the next position and has document id 0, as it names no document,
    // while a payment id of 0 is stored as null. Its date and its user were not set on the link,
    // so they come from the clock and from the argument. Document rows leave these columns null.
    EXPECT_EQ(Rows(Conn(), S("SELECT kolejnosc, rodzaj_dokumentu, id_dokumentu, id_zaplaty, kwota, numer_ksef, "
                             "identyfikator_zbiorczy, nadwyzka, data_nadwyzki, rozliczyl, data_rozliczenia "
                             "FROM wyciag_operacja_dokument ORDER BY kolejnosc")),
              S("1|1|11|21|60|5260250995-20240301-ABCDEF-01|ZB-1|NULL|NULL|NULL|NULL\n"
                "2|1|12|NULL|40|NULL|ZB-1|NULL|NULL|NULL|NULL\n"
                "3|1|0|NULL|20|NULL|NULL|2|2024-04-10 00:00:00.000|ewa|2024-04-10 12:30:00.000"));

    // Position 3 followed 1 and 2; the surplus rows go, the document rows stay.
    Repo->DeleteSurplusLinks(id, S("Zbiorczo 2 faktury"));
    EXPECT_EQ(Repo->Links(id).size(), 2);
    ASSERT_TRUE(Repo->FindById(id, op));
    EXPECT_EQ(op.Surplus(), M("20"));
}

TEST_F(BankStatementRepositoryTest, AnotherCompanysOperationIsMissing)
{
    TBankStatementRepository other(&Conn(), OtherCompanyId);
    other.Import({Statement("1", {Op("x", M("5"), QDate(2024, 3, 2))})}, S("f"), S("ewa"));
    const int id = Stored("x");
    TStoredBankOperation op;
    // The record starts with a false id to show that a failed FindById resets what the caller
    // passed in.
    op.Id = 99;
    EXPECT_FALSE(Repo->FindById(id, op));
    EXPECT_EQ(op.Id, 0);
    EXPECT_TRUE(Repo->Operations(false).isEmpty());
    EXPECT_TRUE(Repo->Accounts().isEmpty());
    // An operation of another company is reported as missing, in the same words as one that does
    // not exist, and each marking method below must answer this way.
    const QString missing = Format(S("Operacja o identyfikatorze %d nie istnieje w tej firmie."), id);
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Repo->MarkSettled(id, bdkSale, 1, 0, S("x"), S("j"), false); }),
              missing);
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Repo->SetZawNr(id, QDate(2024, 3, 3), S("j")); }), missing);
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Repo->SaveWhiteList(id, {}); }), missing);
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Repo->Reopen(id); }), missing);
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] {
                  Repo->MarkSettledCollective(id, S("z"), {Link(bdkSale, 1, 0, M("5"))}, S("x"), S("j"));
              }),
              missing);
    // The collective settlement is refused before it leaves any link rows, and the owner still
    // sees the operation open.
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM wyciag_operacja_dokument")), S("0"));
    EXPECT_TRUE(other.FindById(id, op));
    EXPECT_EQ(op.State, bosOpen);
}

// ---- marks ----------------------------------------------------------------------------------

TEST_F(BankStatementRepositoryTest, SettlementColumns)
{
    ImportOne({Op("a", M("-50"), QDate(2024, 3, 2)), Op("b", M("50"), QDate(2024, 3, 3))});
    const int a = Stored("a"), b = Stored("b");
    const QString sql = S("SELECT stan, rodzaj_dokumentu, id_dokumentu, id_zaplaty, dokument, rozliczyl, "
                          "data_rozliczenia, powiazana FROM wyciag_operacja WHERE id = ");
    // A document id of 0 means a settlement without a document, and then the kind is stored as
    // null as well, although bdkPurchase was passed.
    Repo->MarkSettled(a, bdkPurchase, 0, 0, S("  bez dokumentu "), S("jan"), true);
    EXPECT_EQ(Rows(Conn(), sql + QString::number(a)), S("2|NULL|NULL|NULL|bez dokumentu|jan|2024-04-10 12:30:00.000|1"));
    // Settling again replaces the earlier mark and doesn't need a reopening first. The text is cut
    // to 256 characters and the user to 50. A false linked flag is written as null and not as 0.
    Repo->MarkSettled(a, bdkPurchase, 8, 9, QString(300, u'd'), QString(60, u'u'), false);
    EXPECT_EQ(Rows(Conn(), S("SELECT stan, rodzaj_dokumentu, id_dokumentu, id_zaplaty, length(dokument), "
                             "length(rozliczyl), powiazana FROM wyciag_operacja WHERE id = ")
                               + QString::number(a)),
              S("2|2|8|9|256|50|NULL"));
    TStoredBankOperation op;
    ASSERT_TRUE(Repo->FindById(a, op));
    EXPECT_EQ(op.DocumentKind, bdkPurchase);
    EXPECT_FALSE(op.Linked);
    Repo->MarkSettled(b, bdkSale, 4, 5, S("FV 4"), S("jan"), true);
    ASSERT_TRUE(Repo->FindById(b, op));
    EXPECT_TRUE(op.Linked);
    EXPECT_EQ(op.SettledAt, QDateTime(QDate(2024, 4, 10), QTime(12, 30)));

    // A skip never keeps the linked flag; a reopening clears everything.
    Repo->MarkSkipped(b, S("ewa"), S("Przeksięgowanie między rachunkami własnymi"));
    // The reason for a skip goes into the same column as the document text. The user and the time
    // are kept, while the document fields are cleared.
    EXPECT_EQ(Rows(Conn(), sql + QString::number(b)),
              S("3|NULL|NULL|NULL|Przeksięgowanie między rachunkami własnymi|ewa|2024-04-10 12:30:00.000|NULL"));
    Repo->Reopen(b);
    EXPECT_EQ(Rows(Conn(), sql + QString::number(b)), S("1|NULL|NULL|NULL|NULL|NULL|NULL|NULL"));
}

TEST_F(BankStatementRepositoryTest, LinkRowsThroughSkipReopenAndReplacement)
{
    ImportOne({Op("a", M("100"), QDate(2024, 3, 2)), Op("b", M("30"), QDate(2024, 3, 3))});
    const int a = Stored("a"), b = Stored("b");
    // Despite its name this gives the document ids in the order of the links. A surplus row
    // without a document shows as 0.
    const auto positions = [&](int id) {
        QStringList out;
        for (const TBankOperationLink& l : Repo->Links(id))
            out << QString::number(l.DocumentId);
        return out.join(u' ');
    };
    // An empty list is refused, since a collective settlement without documents would leave an
    // operation marked as settled with nothing behind it.
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Repo->MarkSettledCollective(a, S("z"), {}, S("x"), S("j")); }),
              S("Rozliczenie zbiorcze wymaga co najmniej jednego dokumentu."));
    // The documents cover 80 of 100, which leaves the 20 that the surplus row below takes.
    Repo->MarkSettledCollective(a, S("Z1"), {Link(bdkSale, 1, 0, M("50")), Link(bdkSale, 2, 0, M("30"))}, S("x"), S("j"));
    Repo->MarkSettledCollective(b, S("Z2"), {Link(bdkSale, 9, 0, M("30"))}, S("y"), S("j"));
    TBankOperationLink surplus;
    surplus.Surplus = bskOther;
    surplus.Amount = M("20");
    // A user and a date set on the link win over the user argument "j" and the clock, as the
    // checks on all[2] confirm.
    surplus.SettledBy = S("ola");
    surplus.SurplusDate = QDate(2024, 3, 9);
    Repo->AddSurplusLink(a, surplus, S("x"), S("j"));
    EXPECT_EQ(positions(a), S("1 2 0"));
    // Links of 0: every operation of the company, by operation and position.
    const TBankOperationLinks all = Repo->Links(0);
    // Three rows belong to the first operation and one to the second, so the surplus row sits at
    // index 2 and the other operation's link at index 3.
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[2].Surplus, bskOther);
    EXPECT_EQ(all[2].SettledBy, S("ola"));
    EXPECT_EQ(all[2].SurplusDate, QDate(2024, 3, 9));
    EXPECT_EQ(all[3].OperationId, b);
    EXPECT_EQ(all[3].CollectiveId, S("Z2"));
    EXPECT_TRUE(all[3].Number.isEmpty());

    // Replacement numbers from 1, surplus rows included in what goes.
    Repo->MarkSettledCollective(a, S("Z3"), {Link(bdkSale, 5, 0, M("100"))}, S("x"), S("j"));
    // Settling again deletes all link rows of this operation before writing the new ones, so the
    // position starts from 1 and the surplus row is gone too.
    EXPECT_EQ(Rows(Conn(), S("SELECT kolejnosc, id_dokumentu, identyfikator_zbiorczy FROM wyciag_operacja_dokument "
                             "WHERE id_wyciag_operacja = ")
                               + QString::number(a)),
              S("1|5|Z3"));
    Repo->MarkSkipped(a, S("j"), S("r"));
    // A skip leaves the link rows where they are, and a reopening removes them. Both touch one
    // operation, so the link of the second one survives.
    EXPECT_EQ(positions(a), S("5"));
    Repo->Reopen(a);
    EXPECT_EQ(positions(a), S(""));
    EXPECT_EQ(positions(b), S("9"));
}

TEST_F(BankStatementRepositoryTest, SurplusLinkRefusals)
{
    ImportOne({Op("a", M("100"), QDate(2024, 3, 2))});
    const int a = Stored("a");
    // The refusals come in a fixed order: first the missing kind, then the amount, then the state
    // of the operation. Each step below mends one of them to reach the next.
    TBankOperationLink link;
    link.Amount = M("5");
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Repo->AddSurplusLink(a, link, S("x"), S("j")); }),
              S("Rozliczenie nadwyżki wymaga rodzaju: zaliczenie na fakturę, zwrot albo odsetki / inne."));
    link.Surplus = bskInvoice;
    link.Amount = Money();
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Repo->AddSurplusLink(a, link, S("x"), S("j")); }),
              S("Kwota rozliczenia nadwyżki musi być dodatnia."));
    // The link itself is now in order, so the refusal comes from the operation, which is still
    // open. DeleteSurplusLinks makes the same demand.
    link.Amount = M("5");
    const QString notSettled = Format(S("Operacja o identyfikatorze %d nie jest rozliczona w tej firmie."), a);
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Repo->AddSurplusLink(a, link, S("x"), S("j")); }), notSettled);
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Repo->DeleteSurplusLinks(a, S("x")); }), notSettled);
    // Refused calls must leave no trace: the text is still null, no link row exists and no
    // transaction stays open.
    EXPECT_EQ(Rows(Conn(), S("SELECT dokument FROM wyciag_operacja")), S("NULL"));
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM wyciag_operacja_dokument")), S("0"));
    EXPECT_FALSE(Conn().InTransaction());
}

TEST_F(BankStatementRepositoryTest, MarksJoinTheCallersTransaction)
{
    ImportOne({Op("a", M("100"), QDate(2024, 3, 2))});
    const int a = Stored("a");
    // MarkSettledCollective and AddSurplusLink write to more than one table. Inside the caller's
    // transaction they don't commit, so one rollback takes back the link rows and the state
    // together.
    Conn().StartTransaction();
    Repo->MarkSettledCollective(a, S("Z"), {Link(bdkSale, 1, 0, M("60"))}, S("x"), S("j"));
    TBankOperationLink surplus;
    surplus.Surplus = bskInvoice;
    surplus.Amount = M("40");
    Repo->AddSurplusLink(a, surplus, S("x"), S("j"));
    EXPECT_TRUE(Conn().InTransaction());
    Conn().Rollback();
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM wyciag_operacja_dokument")), S("0"));
    EXPECT_EQ(Text(Conn(), S("SELECT stan FROM wyciag_operacja")), S("1"));
}

TEST_F(BankStatementRepositoryTest, WhiteListAndZawNr)
{
    ImportOne({Op("a", M("-20000"), QDate(2024, 3, 2))});
    const int a = Stored("a");
    TBankWhiteListInfo info;
    info.Status = bwsNotListed;
    info.TaxId = S(" 5260250995 ");
    info.Value = M("20000");
    info.CheckedAt = QDateTime(QDate(2024, 3, 3), QTime(8, 0));
    info.Evidence = S("dowód");
    info.Message = S("rachunek spoza wykazu");
    info.CheckedBy = S("jan");
    info.ZawNrDate = QDate(2024, 3, 4); // not written here
    Repo->SaveWhiteList(a, info);
    const QString sql = S("SELECT bl_status, bl_nip, bl_wartosc, bl_data_sprawdzenia, bl_dowod, bl_opis, "
                          "bl_sprawdzil, zaw_nr_data, zaw_nr_zlozyl FROM wyciag_operacja");
    // The tax id is trimmed, and both ZAW-NR columns stay null although info holds a filing date.
    // SetZawNr is the call that writes them, so saving a new verdict can't overwrite a filing.
    EXPECT_EQ(Rows(Conn(), sql), S("2|5260250995|20000|2024-03-03 08:00:00.000|dowód|rachunek spoza wykazu|jan|NULL|NULL"));
    // Clearing the status and the time of the check also writes the value as null, although info
    // still holds 20000. The other texts are stored as they stand in info.
    info.Status = bwsNone;
    info.CheckedAt = {};
    Repo->SaveWhiteList(a, info);
    EXPECT_EQ(Rows(Conn(), sql), S("NULL|5260250995|NULL|NULL|dowód|rachunek spoza wykazu|jan|NULL|NULL"));

    Repo->SetZawNr(a, QDate(2024, 3, 8), S("  ewa "));
    TStoredBankOperation op;
    ASSERT_TRUE(Repo->FindById(a, op));
    EXPECT_EQ(op.WhiteList.ZawNrDate, QDate(2024, 3, 8));
    EXPECT_EQ(op.WhiteList.ZawNrBy, S("ewa"));
    // The deadline is seven days after the operation of 2 March. A filing on 8 March is therefore
    // in time.
    EXPECT_EQ(op.ZawNrDeadline(), QDate(2024, 3, 9));
    EXPECT_TRUE(op.WhiteList.ZawNrInTime(op.ZawNrDeadline()));
    // An invalid date withdraws the filing and clears the user too, even though a name is passed.
    Repo->SetZawNr(a, {}, S("ewa"));
    EXPECT_EQ(Rows(Conn(), S("SELECT zaw_nr_data, zaw_nr_zlozyl FROM wyciag_operacja")), S("NULL|NULL"));
}

TEST_F(BankStatementRepositoryTest, PendingExpensesAndTheVerdictsOfChosenOnes)
{
    // The order matters: ten incomes are stored after the first expense, so its id lies far from
    // those of the later expenses. The two choices of ids further down depend on this gap.
    TBankOperations operations{Op("first", M("-20000"), QDate(2024, 3, 1))};
    for (int i = 0; i < 10; ++i)
        operations << Op(qPrintable(QStringLiteral("in%1").arg(i)), M("500"), QDate(2024, 3, 2));
    TBankOperation reversal = Op("reversal", M("-20000"), QDate(2024, 3, 3));
    reversal.Reversal = true;
    operations << reversal << Op("listed", M("-20000"), QDate(2024, 3, 4)) << Op("small", M("-100"), QDate(2024, 3, 5))
               << Op("unchecked", M("-20000"), QDate(2024, 3, 6)) << Op("last", M("-30000"), QDate(2024, 3, 7));
    ImportOne(operations);
    const auto verdict = [](TBankWhiteListStatus status, const char* message) {
        TBankWhiteListInfo info;
        info.Status = status;
        info.TaxId = S("5260250995");
        // The fraction of 0.004 is there to show rounding to the grosz, and the time has
        // milliseconds to show that they survive storage.
        info.Value = M("20000.004");
        info.CheckedAt = QDateTime(QDate(2024, 3, 8), QTime(9, 15, 30, 250));
        info.Message = S(message);
        info.CheckedBy = S("jan");
        return info;
    };
    Repo->SaveWhiteList(Stored("listed"), verdict(bwsListed, "na wykazie"));
    Repo->SaveWhiteList(Stored("small"), verdict(bwsBelowLimit, "poniżej progu"));
    // This verdict says that the check could not be made, so the operation stays pending like one
    // without a verdict.
    Repo->SaveWhiteList(Stored("unchecked"), verdict(bwsUnchecked, "  brak pliku  "));

    QStringList keys;
    for (const TStoredBankOperation& o : Repo->WhiteListPending())
        keys << o.Operation.Key;
    EXPECT_EQ(keys.join(u' '), S("last unchecked first")) << "newest first; decided, small, reversed and incomes left";
    // No order is promised for the ids, so they are sorted before comparing. The expected list is
    // in the order in which the operations were stored.
    QList<int> ids = Repo->WhiteListPendingIds();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<int>{Stored("first"), Stored("unchecked"), Stored("last")}));

    // Ids side by side are read as a range, far apart as a list; an income's id gives nothing.
    for (const QList<int>& chosen : {QList<int>{Stored("unchecked"), Stored("last"), Stored("in9")},
                                     QList<int>{Stored("first"), Stored("last"), Stored("unchecked")}}) {
        // Both ways of reading must agree with FindById field by field. An expense without a
        // verdict is part of the result too: "first" is expected with the status bwsNone.
        const QHash<int, TBankWhiteListInfo> infos = Repo->WhiteListInfos(chosen);
        int expenses = 0;
        for (int id : chosen) {
            TStoredBankOperation o;
            ASSERT_TRUE(Repo->FindById(id, o));
            if (o.Operation.Amount > Money()) {
                // The id of an income is passed over without an error, so a caller has to check
                // that an id is present before using its entry.
                EXPECT_FALSE(infos.contains(id));
                continue;
            }
            ++expenses;
            ASSERT_TRUE(infos.contains(id)) << id;
            const TBankWhiteListInfo& read = infos[id];
            EXPECT_EQ(read.Status, o.WhiteList.Status);
            EXPECT_EQ(read.Message, o.WhiteList.Message);
            EXPECT_EQ(read.Value, o.WhiteList.Value);
            EXPECT_EQ(read.CheckedAt, o.WhiteList.CheckedAt);
            EXPECT_EQ(read.TaxId, o.WhiteList.TaxId);
        }
        // Equal sizes show that nothing else came along. In the first choice the ids from in9 to
        // last also span the reversal, the listed and the small one, which a read by range must
        // leave out.
        EXPECT_EQ(infos.size(), expenses);
    }
    EXPECT_EQ(Repo->WhiteListInfos({Stored("unchecked")}).value(Stored("unchecked")).Message, S("brak pliku"));
    EXPECT_EQ(Repo->WhiteListInfos({Stored("unchecked")}).value(Stored("unchecked")).Value, M("20000"));
    EXPECT_TRUE(Repo->WhiteListInfos({}).isEmpty());
}

TEST_F(BankStatementRepositoryTest, AccountsNormalisedInDatabaseOrder)
{
    TBankStatement first = Statement("1", {Op("a", M("1"), QDate(2024, 3, 2))});
    // With its spaces this number is exactly 34 characters long, so it fits the column whole.
    // Normalising removes the prefix PL and the spaces and gives the same digits as the second
    // account.
    first.Account = S("PL61 1090 1014 0000 0712 1981 2874");
    TBankStatement second = Statement("2", {Op("b", M("1"), QDate(2024, 3, 2))});
    second.Account = S("61109010140000071219812874");
    TBankStatement blank = Statement("3", {Op("c", M("1"), QDate(2024, 3, 2))});
    // Nothing remains of this text after normalising, so it gives no entry in the list.
    blank.Account = S(" - ");
    Repo->Import({first, second, blank}, S("f"), S("j"));
    // Trimmed and cut to 34 when stored; equal only after normalisation: both kept.
    EXPECT_EQ(Repo->Accounts(), (QStringList{S("61109010140000071219812874"), S("61109010140000071219812874")}));
}

// ---- the records ----------------------------------------------------------------------------

TEST(BankStatementRecords, CodesAndTexts)
{
    // One number is read by four functions, each with its own range. Codes outside a range fall
    // back to the first value, so 7 and -1 give an open state, no verdict, no surplus and a sale.
    // A null column read as 0 gets the same defaults.
    const struct {
        int Code;
        TBankOperationState State;
        TBankWhiteListStatus Status;
        TBankSurplusKind Surplus;
        TBankDocumentKind Kind;
    } cases[] = {
        {0, bosOpen, bwsNone, bskNone, bdkSale},           {1, bosOpen, bwsListed, bskInvoice, bdkSale},
        {2, bosSettled, bwsNotListed, bskRefund, bdkPurchase}, {3, bosSkipped, bwsNotActive, bskOther, bdkLedger},
        {4, bosOpen, bwsNoTaxId, bskNone, bdkZus},          {6, bosOpen, bwsBelowLimit, bskNone, bdkSale},
        {7, bosOpen, bwsNone, bskNone, bdkSale},           {-1, bosOpen, bwsNone, bskNone, bdkSale},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BankOperationStateFromCode(c.Code), c.State) << c.Code;
        EXPECT_EQ(BankWhiteListStatusFromCode(c.Code), c.Status) << c.Code;
        EXPECT_EQ(BankSurplusKindFromCode(c.Code), c.Surplus) << c.Code;
        EXPECT_EQ(BankDocumentKindOfCode(c.Code), c.Kind) << c.Code;
    }
    EXPECT_EQ(BankOperationStateCode(bosSkipped), 3);
    EXPECT_EQ(BankSurplusKindCode(bskOther), 3);
    TBankWhiteListInfo info;
    info.Status = bwsUnchecked;
    // The code is taken from the whole record and not from the bare status. It fills the gap left
    // by the table above, which has no row for 5.
    EXPECT_EQ(BankWhiteListStatusCode(info), 5);
    EXPECT_EQ(BankOperationStateText(bosOpen), S("do rozliczenia"));
    EXPECT_EQ(BankOperationStateText(bosSettled), S("rozliczona"));
    EXPECT_EQ(BankOperationStateText(bosSkipped), S("pominięta"));
    EXPECT_EQ(BankWhiteListStatusText(bwsNotListed), S("SPOZA WYKAZU"));
    EXPECT_EQ(BankWhiteListStatusText(bwsNotActive), S("odbiorca nie jest czynnym podatnikiem VAT"));
    EXPECT_EQ(BankWhiteListStatusText(bwsBelowLimit), S("poniżej 15 000 zł"));
    EXPECT_EQ(BankWhiteListStatusText(bwsNone), QString());
    // The flag turns the direction of a refund: true sends it to the counterparty and false has it
    // come from them.
    EXPECT_EQ(BankSurplusKindText(bskRefund, true), S("zwrot do kontrahenta"));
    EXPECT_EQ(BankSurplusKindText(bskRefund, false), S("zwrot od kontrahenta"));
    EXPECT_EQ(BankSurplusKindText(bskInvoice, false), S("zaliczenie na fakturę"));
    EXPECT_EQ(BankSurplusKindText(bskOther, false), S("odsetki / inne"));
    EXPECT_EQ(BankSurplusKindText(bskNone, true), QString());
}

TEST(BankStatementRecords, WhiteListNeeds)
{
    // An account not on the list needs action until a filing date is set. A missing tax id or a
    // check that was not made needs it as well, while a listed account or no verdict does not.
    const struct {
        TBankWhiteListStatus Status;
        QDate Filed;
        bool NeedsAction;
    } cases[] = {
        {bwsNotListed, {}, true},     {bwsNotListed, QDate(2024, 3, 5), false}, {bwsNoTaxId, {}, true},
        {bwsUnchecked, {}, true},     {bwsListed, {}, false},                 {bwsNone, {}, false},
    };
    for (const auto& c : cases) {
        TBankWhiteListInfo info;
        info.Status = c.Status;
        info.ZawNrDate = c.Filed;
        EXPECT_EQ(info.NeedsAction(), c.NeedsAction) << int(c.Status);
        // The filing date ends the need for action but does not change the verdict, so NotListed
        // stays true in the second row.
        EXPECT_EQ(info.NotListed(), c.Status == bwsNotListed);
    }
    TBankWhiteListInfo filed;
    filed.ZawNrDate = QDate(2024, 3, 9);
    // The deadline day itself still counts, a filing one day after the deadline does not, and
    // without a filing date the answer is false.
    EXPECT_TRUE(filed.ZawNrInTime(QDate(2024, 3, 9)));
    EXPECT_FALSE(filed.ZawNrInTime(QDate(2024, 3, 8)));
    EXPECT_FALSE(TBankWhiteListInfo{}.ZawNrInTime(QDate(2024, 3, 9)));
}

TEST(BankStatementRecords, StoredOperationSumsAndTexts)
{
    TStoredBankOperation o;
    o.Operation.Amount = M("-1234.5");
    o.Operation.ValueDate = QDate(2024, 3, 4);
    o.Operation.BookingDate = QDate(2024, 3, 5);
    o.CurrencyCode = S(" eur ");
    // The description uses the booking date, although the value date is a day earlier, and writes
    // the currency trimmed and in upper case.
    EXPECT_EQ(o.Description(), S("Wyciąg bankowy 2024-03-05: -1 234,50 EUR"));
    o.CurrencyCode = S("  ");
    o.Operation.CounterpartyName = S(" Hurtownia ");
    // A blank currency is shown as PLN, and the counterparty is added after a comma when there is
    // one. Settlement payments are recognised by the opening words, so they must stay as they are.
    EXPECT_EQ(o.Description(), S("Wyciąg bankowy 2024-03-05: -1 234,50 PLN, Hurtownia"));
    // Seven days are counted from the booking date of 5 March and not from the value date of 4
    // March.
    EXPECT_EQ(o.ZawNrDeadline(), QDate(2024, 3, 12));
    // No link rows: nothing remains and nothing is over.
    EXPECT_EQ(o.Remaining(), Money());
    EXPECT_EQ(o.Surplus(), Money());
    EXPECT_FALSE(o.HasDocumentLinks());
    // A link row without a document or surplus kind still counts.
    o.CollectiveAmount = M("1000");
    // The negative amount of an expense is taken without its sign: 1234.5 - 1000 = 234.5.
    EXPECT_EQ(o.Remaining(), M("234.5"));
    o.DocumentCount = 1;
    EXPECT_TRUE(o.HasDocumentLinks());
    EXPECT_EQ(o.Remaining(), M("234.5"));
    // CollectiveAmount counts all link rows, the surplus ones included. The rows exceed the
    // payment by 65.5, and Remaining stops at zero. Surplus takes the documents alone, 1300 - 300
    // = 1000, and so gives 234.5.
    o.CollectiveAmount = M("1300");
    o.SurplusCount = 1;
    o.SurplusAmount = M("300");
    EXPECT_EQ(o.Remaining(), Money());
    EXPECT_EQ(o.Surplus(), M("234.5"));

    TBankOperationLink link = Link(bdkZus, 12, 0, M("1"));
    // The key text joins the kind's code, the document id and the payment id, so links to the same
    // document with different payments have different keys.
    EXPECT_EQ(link.KeyText(), S("4:12:0"));
    EXPECT_TRUE(link.HasDocument());
    link.DocumentId = 0;
    // Having a document depends on its id and not on the kind, which is still set here.
    EXPECT_FALSE(link.HasDocument());
    EXPECT_EQ(LinksTotal({link, Link(bdkSale, 1, 0, M("2.5"))}), M("3.5"));

    TStoredBankOperation second;
    second.Id = 7;
    second.CurrencyCode = S("usd ");
    second.Operation.Key = S("k");
    const TStoredBankOperations list{o, second};
    // The search goes by the stored id and returns a position in this list, or -1 when no
    // operation has the id.
    EXPECT_EQ(IndexOfStoredOperation(list, 7), 1);
    EXPECT_EQ(IndexOfStoredOperation(list, 8), -1);
    EXPECT_EQ(ToBankOperations(list)[1].Key, S("k"));
    // The currencies come in list order and just as stored, blanks and case included, so a caller
    // comparing them has to normalise first.
    EXPECT_EQ(OperationCurrencies(list), (QStringList{S("  "), S("usd ")}));

    TBankImportResult r;
    // With nothing added and nothing skipped the summary leaves out the part about operations
    // imported earlier.
    EXPECT_EQ(r.Summary(), S("Brak nowych operacji."));
}

} // namespace
} // namespace vendaro::test
