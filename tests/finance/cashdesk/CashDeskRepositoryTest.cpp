/*
 * Checks the cash desk store against a live database: its tables, saving and deleting desks,
 * day-end balances and closed periods. Most tests save a desk first and then add documents to it
 * with InsertDocument, while reports and counters are put in with plain SQL. Refusals are compared
 * through Raised, mostly with the whole message, so rewording a message in the store fails here.
 * After some refusals the desk is read back, or the connection is asked about a transaction, to
 * show that the failed save left nothing behind.
 */
#include "base/Format.h"
#include "core/db/DbMigrator.h"
#include "finance/cashdesk/CashDeskSchema.h"
#include "platform/db/DbTypes.h"
#include "support/TestSupport.h"
#include "CashDeskTestSupport.h"

namespace vendaro::test {

TEST(CashDeskStore, RefusesMissingConnectionAndCompany)
{
    // The two refusals have different types: a missing connection is an argument error, while a
    // missing company is a cash desk error, which the second case reaches only because its
    // connection is valid.
    EXPECT_EQ(Raised<EArgumentNilError>([] { TCashDeskRepository store(nullptr, 1); }),
              S("Kasa gotówkowa wymaga połączenia z bazą danych."));
    TTempDatabase db;
    EXPECT_EQ(Raised<ECashDeskError>([&] { TCashDeskRepository store(&db.Connection(), 0); }),
              S("Wybierz firmę - kasa gotówkowa dotyczy wybranej firmy."));
}

TEST_F(CashDbTest, FreshDatabaseGetsTheTables)
{
    EXPECT_TRUE(Store().SchemaExists());
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(Conn(), kCashDeskMigrationModule), 1);
    EXPECT_EQ(Text(Conn(), S("PRAGMA integrity_check")), S("ok"));
    // The names are looked up in SQLite's own catalogue, and a count of 1 means that the index
    // exists. The test thereby fixes the names, so renaming an index needs a change here too.
    for (const char* index : {"uq_kasa_symbol", "uq_kasa_dokument_numer", "ix_kasa_dokument_kasa_data",
                              "ix_kasa_dokument_firma_data", "ix_kasa_dokument_rozliczenie_dokument",
                              "ix_kasa_dokument_rozliczenie_faktura", "uq_kasa_raport_numer", "uq_kasa_raport_data_od",
                              "uq_kasa_licznik"})
        EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '")
                                        + S(index) + u'\''),
                  S("1"))
            << index;
    // A second preparation has nothing to do.
    Store().CreateSchema();

    // The named checks refuse what the program never writes.
    const TCashDesk desk = SavedDesk();
    // Requires the refusal to name the expected check. A statement that goes through is a failure,
    // and so is one stopped by some other constraint, because the driver's text would then lack
    // the name.
    const auto refused = [&](const QString& sql, const char* check) {
        try {
            Conn().ExecDirect(sql);
            ADD_FAILURE() << sql.toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.DriverText().contains(S(check))) << e.DriverText().toStdString();
        }
    };
    // This needs the desk saved above: on an empty table the update would touch no row, and no
    // check would fire.
    refused(S("UPDATE kasa SET numeracja = 3"), "ck_kasa_numeracja");
    // The amount of 0 is the value under test. The other columns are filled in so that the row is
    // refused for its amount and not for a missing value.
    refused(S("INSERT INTO kasa_dokument (id_firma, id_kasa, rodzaj, numer, numer_kolejny, klucz_numeracji, data, "
              "kwota, waluta, kategoria) VALUES (")
                + QString::number(FCompanyId) + S(", ") + QString::number(desk.Id)
                + S(", 1, '1', 1, 202500, '2025-03-10 00:00:00.000', 0, 'PLN', 'NALEZNOSC')"),
            "ck_kasa_dokument_kwota");
}

TEST_F(CashDbTest, SqlServerTexts)
{
    TTempDir dir;
    TDbConnection c;
    TDbOpenParams params;
    // The connection is really SQLite and only its provider name says SQL Server. That is enough
    // to get the SQL Server texts without a server; they are compared as text and not executed.
    params.Dialect = TDbDialect::SQLite;
    params.ProviderName = S("SQL Server");
    params.Database = dir.File(S("mssql.db"));
    c.Open(params);
    const QStringList s = CashDeskSchemaStatements(c);
    // Must hold before the statements are picked by position below. A new table or index changes
    // this count and may shift those positions.
    ASSERT_EQ(s.size(), 14);
    EXPECT_TRUE(s[0].startsWith(S("CREATE TABLE kasa (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT "
                                  "NULL, nazwa NVARCHAR(60) NOT NULL, symbol NVARCHAR(10) NOT NULL")))
        << s[0].toStdString();
    EXPECT_TRUE(s[0].contains(S("data_rozpoczecia DATETIME2 NOT NULL, stan_poczatkowy DECIMAL(18,2) DEFAULT 0 NOT "
                                "NULL, aktywna SMALLINT DEFAULT 1 NOT NULL, uwagi NVARCHAR(512), utworzyl "
                                "NVARCHAR(100), data_utworzenia DATETIME2, zmienil NVARCHAR(100), data_modyfikacji "
                                "DATETIME2, wersja INTEGER DEFAULT 1 NOT NULL")));
    EXPECT_TRUE(s[2].contains(S("kurs DECIMAL(18,8), data_kursu DATETIME2, tabela_kursu NVARCHAR(30), kategoria "
                                "NVARCHAR(30) NOT NULL")));
    EXPECT_EQ(s.last(), S("CREATE UNIQUE INDEX uq_kasa_licznik ON kasa_licznik (id_kasa, rodzaj, klucz)"));
    const QString insert = TCashDeskRepository::DeskInsertSql(TDbDialect::SqlServer);
    EXPECT_TRUE(insert.startsWith(S("INSERT INTO kasa (id_firma, nazwa, symbol, waluta, ")));
    // On SQL Server the insert itself returns the new id through OUTPUT, which has to stand
    // between the column list and VALUES. The SQLite text must not contain it.
    EXPECT_TRUE(insert.contains(S(") OUTPUT INSERTED.id VALUES (:id_firma, :nazwa,"))) << insert.toStdString();
    EXPECT_FALSE(TCashDeskRepository::DeskInsertSql(TDbDialect::SQLite).contains(S("OUTPUT")));
}

TEST_F(CashDbTest, SymbolsAreUpperCaseAndUniquePerCompany)
{
    const TCashDesk desk = SavedDesk("kg");
    EXPECT_EQ(desk.Symbol, S("KG"));
    EXPECT_EQ(desk.Version, 1);
    EXPECT_EQ(desk.CreatedBy, S("jkowalski"));
    EXPECT_EQ(Text(Conn(), S("SELECT symbol FROM kasa")), S("KG"));
    // Blanks are trimmed before the comparison, so " KG " meets the symbol that was saved as "kg"
    // and stored as "KG".
    EXPECT_EQ(Raised<ECashDeskError>([&] { SavedDesk(" KG "); }),
              S("Symbol KG ma już inna kasa firmy - podaj inny symbol."));
    TCashDeskRepository other(&Conn(), FOtherCompanyId);
    // No symbol is set here, yet the desk is saved as KG. It does not clash with the KG above
    // because symbols are unique only within a company.
    TCashDesk theirs = TCashDesk::New(FOtherCompanyId, QDate(2025, 1, 1));
    other.SaveDesk(theirs, S("anowak"));
    EXPECT_EQ(theirs.Symbol, S("KG"));
    EXPECT_EQ(Store().GetDesks(false).size(), 1);
    TCashDesk found;
    // A store sees only the desks of its own company, even when given a valid id from another one:
    // FindDesk answers false, while LoadDesk raises an error.
    EXPECT_FALSE(Store().FindDesk(theirs.Id, found));
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().LoadDesk(theirs.Id); }),
              Format(S("Kasa o identyfikatorze %d nie istnieje w tej firmie."), theirs.Id));
}

TEST_F(CashDbTest, ConcurrentSymbolIsTheSymbolMessage)
{
    // Another station inserts the symbol between the check and the insert: the
    // unique index answers, in the program's words.
    SavedDesk("KG");
    // The store below gets a bare pointer to this connection, so the connection has to live until
    // the end of the test.
    auto another = FDb.OpenAnother();
    TCashDeskRepository second(another.get(), FCompanyId);
    TCashDesk desk = TCashDesk::New(FCompanyId, QDate(2025, 3, 10));
    desk.Symbol = S("K2");
    second.SaveDesk(desk, S("anowak"));
    // The check saw K3 free; K2 is taken when the row goes in.
    Conn().ExecDirect(S("CREATE TRIGGER kasa_k3 BEFORE INSERT ON kasa WHEN NEW.symbol = 'K3' BEGIN "
                        "UPDATE kasa SET symbol = 'K3' WHERE symbol = 'K2'; END"));
    EXPECT_EQ(Raised<ECashDeskError>([&] { SavedDesk("K3"); }),
              S("Symbol K3 ma już inna kasa firmy - podaj inny symbol."));
    // If the failed insert left its transaction open, later work on this connection would silently
    // become part of it.
    EXPECT_FALSE(Conn().InTransaction());
}

TEST_F(CashDbTest, DeskListOrderAndActive)
{
    // KB is saved before KA, so the order expected below cannot come from the order of entry.
    SavedDesk("KB");
    TCashDesk a = SavedDesk("KA");
    a.Active = false;
    Store().SaveDesk(a, S("jkowalski"));
    // SaveDesk writes the new version back into the desk it was given, so the same object can be
    // saved again without loading it.
    EXPECT_EQ(a.Version, 2);
    const TCashDesks all = Store().GetDesks(false);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].Symbol, S("KA"));
    EXPECT_FALSE(all[0].Active);
    ASSERT_EQ(Store().GetDesks(true).size(), 1);
    EXPECT_EQ(Store().GetDesks(true)[0].Symbol, S("KB"));
    EXPECT_EQ(CashDeskIndex(all, a.Id), 0);
}

TEST_F(CashDbTest, CurrencyChangesUntilTheFirstDocument)
{
    TCashDesk desk = SavedDesk();
    desk.CurrencyCode = S("eur");
    Store().SaveDesk(desk, S("jkowalski"));
    EXPECT_EQ(desk.CurrencyCode, S("EUR"));
    // One document is enough to lock the currency; before it the change from PLN to EUR went
    // through, with the code turned into upper case.
    InsertDocument(desk, cdkReceipt, QDate(2025, 3, 11), "10", 1);
    desk.CurrencyCode = S("PLN");
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().SaveDesk(desk, S("jkowalski")); }),
              S("Waluty kasy z dowodami nie można zmienić - załóż nową kasę w tej walucie."));
}

TEST_F(CashDbTest, OpeningDayAndBalance)
{
    TCashDesk desk = SavedDesk("KG", QDate(2025, 3, 10), "100");
    InsertDocument(desk, cdkPayment, QDate(2025, 3, 12), "80", 1);
    // BalanceBefore leaves out the given day and BalanceAt includes it. With an opening balance of
    // 100 and a payment of 80 on 12 March, the balance before that day is 100 and at its end 20.
    EXPECT_EQ(Store().BalanceBefore(desk.Id, QDate(2025, 3, 10)), M("100"));
    EXPECT_EQ(Store().BalanceBefore(desk.Id, QDate(2025, 3, 12)), M("100"));
    EXPECT_EQ(Store().BalanceAt(desk.Id, QDate(2025, 3, 12)), M("20"));

    // Lowering the balance so that 12 March ends below zero: refused, unchanged.
    TCashDesk lowered = desk;
    // One grosz too little: 79.99 - 80 = -0.01 at the end of 12 March. The 80 tried further down
    // leaves exactly zero, which is allowed.
    lowered.OpeningBalance = M("79.99");
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().SaveDesk(lowered, S("jkowalski")); }),
              S("Stan kasy KG - Kasa główna na koniec dnia 12.03.2025 byłby ujemny (-0,01 PLN) - wypłaty przekraczają "
                "gotówkę w kasie."));
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(Store().LoadDesk(desk.Id).OpeningBalance, M("100"));
    EXPECT_EQ(Store().LoadDesk(desk.Id).Version, 1);
    lowered.OpeningBalance = M("80");
    Store().SaveDesk(lowered, S("jkowalski"));
    EXPECT_EQ(lowered.Version, 2);

    // The opening day may move earlier, not past a document.
    lowered.OpeningDate = QDate(2025, 3, 13);
    // The document of 12 March would fall before the new opening day of the 13th. The refused date
    // stays in this object until the next line replaces it.
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().SaveDesk(lowered, S("jkowalski")); }),
              S("Kasa ma dowody sprzed nowego dnia rozpoczęcia ewidencji."));
    lowered.OpeningDate = QDate(2025, 3, 1);
    Store().SaveDesk(lowered, S("jkowalski"));
    EXPECT_EQ(lowered.OpeningDate, QDate(2025, 3, 1));

    // After the first report neither may change.
    Conn().ExecDirect(S("INSERT INTO kasa_raport (id_firma, id_kasa, numer, numer_kolejny, klucz_numeracji, data_od, "
                        "data_do) VALUES (")
                      + QString::number(FCompanyId) + S(", ") + QString::number(desk.Id)
                      + S(", 'RK 1', 1, 202500, '2025-03-01 00:00:00.000', '2025-03-31 00:00:00.000')"));
    // The amount alone would be acceptable, since 90 - 80 leaves 10 in the desk, so the refusal
    // can only come from the report inserted above.
    lowered.OpeningBalance = M("90");
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().SaveDesk(lowered, S("jkowalski")); }),
              S("Dzień rozpoczęcia ewidencji i stan początkowy kasy można zmienić tylko przed pierwszym raportem "
                "kasowym."));
}

TEST_F(CashDbTest, StaleVersionIsAConflict)
{
    TCashDesk desk = SavedDesk();
    // Both copies carry version 1. Saving the first raises the stored version to 2, so the second
    // no longer matches and is refused instead of overwriting the new name.
    TCashDesk stale = desk;
    desk.Name = S("Kasa sklepu");
    Store().SaveDesk(desk, S("jkowalski"));
    stale.Notes = S("inna zmiana");
    // The message shows the name as now stored, "Kasa sklepu", not the old name that the stale
    // copy still holds.
    EXPECT_EQ(Raised<ECashDeskConflict>([&] { Store().SaveDesk(stale, S("anowak")); }),
              S("Kasę KG - Kasa sklepu zmienił inny użytkownik - wczytaj ją ponownie."));
    EXPECT_EQ(Store().LoadDesk(desk.Id).Notes, QString());
}

TEST_F(CashDbTest, DeleteDesk)
{
    const TCashDesk used = SavedDesk("KA");
    InsertDocument(used, cdkReceipt, QDate(2025, 3, 11), "10", 1);
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().DeleteDesk(used.Id); }),
              S("Kasa KA - Kasa główna ma dowody albo raporty kasowe - nie można jej usunąć; oznacz ją jako "
                "nieaktywną."));
    const TCashDesk empty = SavedDesk("KB");
    // A counter row is no obstacle to deletion, unlike a document or a report. It has to go
    // together with its desk, or it would be left pointing at nothing.
    Conn().ExecDirect(S("INSERT INTO kasa_licznik (id_kasa, rodzaj, klucz, ostatni_numer) VALUES (")
                      + QString::number(empty.Id) + S(", 1, 202500, 3)"));
    Store().DeleteDesk(empty.Id);
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM kasa_licznik")), S("0"));
    // The one desk left is KA, whose deletion was refused.
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM kasa")), S("1"));
    EXPECT_TRUE(Store().DeskHasDocuments(used.Id));
    EXPECT_FALSE(Store().DeskHasReports(used.Id));
}

TEST_F(CashDbTest, DayEndsCountNotTheOrderOfEntry)
{
    struct TCase {
        const char* Name;
        std::vector<std::pair<TCashDocumentKind, const char*>> Documents;
        bool Passes;
    };
    // All documents of a case fall on one day, so only the day's net result counts. A payment of
    // 100.00 entered before the receipt of 100.00 passes, while 100.01 against 100.00 ends the day
    // at -0,01.
    const std::vector<TCase> cases{
        {"KW then KP", {{cdkPayment, "100.00"}, {cdkReceipt, "100.00"}}, true},
        {"KP then KW", {{cdkReceipt, "100.00"}, {cdkPayment, "100.00"}}, true},
        {"KW 100,01", {{cdkPayment, "100.01"}, {cdkReceipt, "100.00"}}, false},
    };
    int symbol = 0;
    for (const TCase& c : cases) {
        // Each case gets a desk of its own, K1 to K3, so the documents of one case cannot change
        // the balance of another.
        const TCashDesk desk = SavedDesk(qPrintable(S("K") + QString::number(++symbol)));
        int number = 0;
        for (const auto& [kind, amount] : c.Documents)
            InsertDocument(desk, kind, QDate(2025, 3, 14), amount, ++number);
        if (c.Passes) {
            EXPECT_NO_THROW(Store().CheckBalance(desk, QDate(2025, 3, 1))) << c.Name;
        } else {
            EXPECT_EQ(Raised<ECashDeskError>([&] { Store().CheckBalance(desk, QDate(2025, 3, 1)); }),
                      S("Stan kasy ") + desk.Describe()
                          + S(" na koniec dnia 14.03.2025 byłby ujemny (-0,01 PLN) - wypłaty przekraczają gotówkę w "
                              "kasie."))
                << c.Name;
        }
    }
    // The first failing day is named, a later recovery notwithstanding.
    const TCashDesk desk = SavedDesk("KX");
    // 11 March ends at -5 and 12 March at 45. A check from the 10th therefore fails on the 11th,
    // while one from the 12th passes, because it tests only day ends from its starting date on.
    InsertDocument(desk, cdkPayment, QDate(2025, 3, 11), "5", 1);
    InsertDocument(desk, cdkReceipt, QDate(2025, 3, 12), "50", 1);
    EXPECT_TRUE(Raised<ECashDeskError>([&] { Store().CheckBalance(desk, QDate(2025, 3, 10)); })
                    .contains(S("11.03.2025")));
    EXPECT_NO_THROW(Store().CheckBalance(desk, QDate(2025, 3, 12)));

    // A day written with a time (by another program) still counts as its day.
    const TCashDesk timed = SavedDesk("KY");
    InsertDocument(timed, cdkPayment, QDate(2025, 3, 14), "100", 1);
    InsertDocument(timed, cdkReceipt, QDate(2025, 3, 14), "100", 1);
    // Only one of the two documents gets a time. Grouping by the raw column would split 14 March
    // in two, while counting by the day keeps them together and gives 100 - 100 = 0.
    Conn().ExecDirect(S("UPDATE kasa_dokument SET data = '2025-03-14 12:30:00.000' WHERE rodzaj = 1 AND id_kasa = ")
                      + QString::number(timed.Id));
    EXPECT_NO_THROW(Store().CheckBalance(timed, QDate(2025, 3, 1)));
    EXPECT_EQ(Store().BalanceAt(timed.Id, QDate(2025, 3, 14)), Money());
}

TEST_F(CashDbTest, ClosedPeriod)
{
    const TCashDesk desk = SavedDesk();
    // An invalid date means that no period of the desk is closed, and RequireOpenDay then accepts
    // the day.
    EXPECT_FALSE(Store().ClosedUntil(desk.Id).isValid());
    EXPECT_NO_THROW(Store().RequireOpenDay(desk, QDate(2025, 3, 10)));
    // The last value, 2, is the state under which the store treats the period up to 31 March as
    // closed.
    Conn().ExecDirect(S("INSERT INTO kasa_raport (id_firma, id_kasa, numer, numer_kolejny, klucz_numeracji, data_od, "
                        "data_do, stan) VALUES (")
                      + QString::number(FCompanyId) + S(", ") + QString::number(desk.Id)
                      + S(", 'RK 1', 1, 202500, '2025-03-10 00:00:00.000', '2025-03-31 00:00:00.000', 2)"));
    EXPECT_EQ(Store().ClosedUntil(desk.Id), QDate(2025, 3, 31));
    // The last day of the report still belongs to the closed period; the first day open for
    // documents is the next one, 1 April.
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().RequireOpenDay(desk, QDate(2025, 3, 31)); }),
              S("Dzień 31.03.2025 jest w zamkniętym raporcie kasowym kasy KG - Kasa główna - dowodów z tego okresu nie "
                "można dodawać, zmieniać ani usuwać."));
    EXPECT_NO_THROW(Store().RequireOpenDay(desk, QDate(2025, 4, 1)));
}

} // namespace vendaro::test
