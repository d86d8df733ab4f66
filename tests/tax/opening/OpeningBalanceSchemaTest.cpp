// The tables of "DanePoczatkowe" on a real SQLite file, and the SQL Server texts.
#include "core/db/DbMigrator.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTypes.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "support/Raised.h"
#include "support/TestSupport.h"
#include "tax/opening/OpeningBalance.h"
#include "tax/opening/OpeningBalanceSchema.h"

#include <gtest/gtest.h>

namespace vendaro::test {

// Migrates an empty temporary file, reads back the version rows, then probes the constraints by
// pairing accepted rows with refused ones. The statements build on each other: a duplicate is
// refused only once its twin is stored, and an UPDATE meets a CHECK only if there is a row to
// change.
TEST(OpeningBalanceSchema, FreshDatabaseGetsBothSteps)
{
    TTempDatabase db;
    TDbConnection& c = db.Connection();
    EnsureOpeningBalanceTables(c);
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(c, kOpeningBalanceMigrationModule), 2);
    EXPECT_EQ(Text(c, S("SELECT opis FROM wersja_bazy WHERE modul = 'DanePoczatkowe' AND wersja = 1")),
              S("Dane początkowe firmy (przejście w trakcie roku): dzień przejścia, nadwyżka VAT, obroty lat "
                "poprzednich"));
    EXPECT_EQ(Text(c, S("SELECT opis FROM wersja_bazy WHERE modul = 'DanePoczatkowe' AND wersja = 2")),
              S("Dane początkowe: stan KPiR i ewidencji przychodów roku przejścia"));
    // integrity_check answers with the single row "ok" when SQLite finds no damage. It runs here
    // on the new tables and again at the end, after the refused writes.
    EXPECT_EQ(Text(c, S("PRAGMA integrity_check")), S("ok"));
    EnsureOpeningBalanceTables(c); // nothing left to do

    const int company = AddCompany(c, "Kowalski", "5260250995");
    const QString id = QString::number(company);
    // SQLite enforces foreign keys per connection, and by default not at all. Without enforcement
    // the inserts that point at 99999 would be accepted.
    c.ExecDirect(S("PRAGMA foreign_keys = ON"));
    // Passes only if the statement fails and the driver text names the expected constraint. Both
    // checks are non-fatal, so one wrongly accepted statement is reported with its SQL and the
    // remaining probes still run.
    const auto refused = [&](const QString& sql, const char* constraint) {
        try {
            c.ExecDirect(sql);
            ADD_FAILURE() << sql.toStdString();
        } catch (const EDatabaseError& e) {
            // SQLite names a failed CHECK; a unique or foreign key refusal by its kind.
            EXPECT_TRUE(e.DriverText().contains(S(constraint), Qt::CaseInsensitive))
                << constraint << ": " << e.DriverText().toStdString();
        }
    };
    // The inner quotes belong to the value, so it can be spliced into the statements as a finished
    // SQL literal.
    const QString day = S("'2026-03-01 00:00:00.000'");
    c.ExecDirect(S("INSERT INTO stan_poczatkowy (id_firma, data_przejscia, nadwyzka_vat) VALUES (") + id + S(", ")
                 + day + S(", 0)"));
    // The surplus is left out and takes its default, so the second row for the same firm is the
    // only rule broken.
    refused(S("INSERT INTO stan_poczatkowy (id_firma, data_przejscia) VALUES (") + id + S(", ") + day + S(")"),
            "UNIQUE");
    // Acts on the row stored above. A refused UPDATE leaves that row at 0.
    refused(S("UPDATE stan_poczatkowy SET nadwyzka_vat = -1"), "ck_stan_poczatkowy_nadwyzka");
    refused(S("INSERT INTO stan_poczatkowy (id_firma, data_przejscia) VALUES (99999, ") + day + S(")"),
            "FOREIGN KEY");

    c.ExecDirect(S("INSERT INTO obrot_roczny (id_firma, rok, sprzedaz_brutto, przychod) VALUES (") + id
                 + S(", 2025, 100, 90)"));
    refused(S("INSERT INTO obrot_roczny (id_firma, rok) VALUES (") + id + S(", 2025)"), "UNIQUE");
    // One constraint guards three columns, so each is broken on its own. A refused UPDATE changes
    // nothing, so the next pass again starts from a valid row.
    for (const char* set : {"sprzedaz_brutto = -0.01", "przychod = -1", "przychod_zeznanie = -1"})
        refused(S("UPDATE obrot_roczny SET ") + S(set), "ck_obrot_roczny_kwoty");
    // NULL means no amount was entered and must pass the same CHECK that has just refused -1.
    c.ExecDirect(S("UPDATE obrot_roczny SET przychod_zeznanie = NULL"));

    // A negative sale is accepted here, unlike in the two tables of step 1: ledger columns may go
    // below zero.
    c.ExecDirect(S("INSERT INTO stan_poczatkowy_ksiega (id_firma, rok, sprzedaz) VALUES (") + id + S(", 2026, -5)"));
    refused(S("INSERT INTO stan_poczatkowy_ksiega (id_firma, rok) VALUES (") + id + S(", 2026)"),
            "UNIQUE");
    // The duplicate was refused, so the table holds one row and the query needs no condition.
    const QString state = Text(c, S("SELECT id FROM stan_poczatkowy_ksiega"));
    c.ExecDirect(S("INSERT INTO stan_poczatkowy_ksiega_stawka (id_stan_poczatkowy_ksiega, stawka, kwota) VALUES (")
                 + state + S(", 8.5, 100)"));
    // Same state and rate with another amount: the key is the pair of state and rate, and the
    // amount plays no part.
    refused(S("INSERT INTO stan_poczatkowy_ksiega_stawka (id_stan_poczatkowy_ksiega, stawka, kwota) VALUES (") + state
                + S(", 8.5, 1)"),
            "UNIQUE");
    refused(S("INSERT INTO stan_poczatkowy_ksiega_stawka (id_stan_poczatkowy_ksiega, stawka, kwota) VALUES (99999, 3, 1)"),
            "FOREIGN KEY");
    EXPECT_EQ(Text(c, S("PRAGMA integrity_check")), S("ok"));
}

// Checks the SQL Server statements as text, without a server. They are compared and not executed,
// so a change in column order, type or constraint name shows up here.
TEST(OpeningBalanceSchema, SqlServerTextsAndProviders)
{
    TTempDir dir;
    TDbConnection c;
    TDbOpenParams params;
    // The file is opened as SQLite while the provider name says SQL Server. The expected IDENTITY
    // and DATETIME2 show that the schema texts follow the name.
    params.Dialect = TDbDialect::SQLite;
    params.ProviderName = S("SQL Server");
    params.Database = dir.File(S("mssql.db"));
    c.Open(params);
    const QStringList one = OpeningBalanceSchemaStatements(c, 1);
    // ASSERT stops the test here, because indexing a shorter list below would be out of range.
    ASSERT_EQ(one.size(), 2);
    EXPECT_EQ(one[0], S("CREATE TABLE stan_poczatkowy (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT "
                        "NULL, data_przejscia DATETIME2 NOT NULL, nadwyzka_vat DECIMAL(15,2) DEFAULT 0 NOT NULL, "
                        "zmienil NVARCHAR(50), data_utworzenia DATETIME2, data_modyfikacji DATETIME2, CONSTRAINT "
                        "fk_stan_poczatkowy_firma FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT "
                        "uq_stan_poczatkowy_firma UNIQUE (id_firma), CONSTRAINT ck_stan_poczatkowy_nadwyzka CHECK "
                        "(nadwyzka_vat >= 0))"));
    // The key is firm and year together, so a firm has one turnover row for each year, against one
    // transition row in the table before.
    EXPECT_EQ(one[1], S("CREATE TABLE obrot_roczny (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT "
                        "NULL, rok INTEGER NOT NULL, sprzedaz_brutto DECIMAL(15,2) DEFAULT 0 NOT NULL, przychod "
                        "DECIMAL(15,2) DEFAULT 0 NOT NULL, przychod_zeznanie DECIMAL(15,2), zmienil NVARCHAR(50), "
                        "data_utworzenia DATETIME2, data_modyfikacji DATETIME2, CONSTRAINT fk_obrot_roczny_firma "
                        "FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT uq_obrot_roczny_firma_rok UNIQUE "
                        "(id_firma, rok), CONSTRAINT ck_obrot_roczny_kwoty CHECK (sprzedaz_brutto >= 0 AND przychod "
                        ">= 0 AND (przychod_zeznanie IS NULL OR przychod_zeznanie >= 0)))"));
    const QStringList two = OpeningBalanceSchemaStatements(c, 2);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0], S("CREATE TABLE stan_poczatkowy_ksiega (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma "
                        "INTEGER NOT NULL, rok INTEGER NOT NULL, sprzedaz DECIMAL(15,2) DEFAULT 0 NOT NULL, "
                        "pozostale_przychody DECIMAL(15,2) DEFAULT 0 NOT NULL, zakup_towarow DECIMAL(15,2) DEFAULT 0 "
                        "NOT NULL, koszty_uboczne DECIMAL(15,2) DEFAULT 0 NOT NULL, wynagrodzenia DECIMAL(15,2) "
                        "DEFAULT 0 NOT NULL, pozostale_wydatki DECIMAL(15,2) DEFAULT 0 NOT NULL, br_kwota "
                        "DECIMAL(15,2) DEFAULT 0 NOT NULL, zmienil NVARCHAR(50), data_utworzenia DATETIME2, "
                        "data_modyfikacji DATETIME2, CONSTRAINT fk_stan_poczatkowy_ksiega_firma FOREIGN KEY "
                        "(id_firma) REFERENCES firma (id), CONSTRAINT uq_stan_poczatkowy_ksiega_firma UNIQUE "
                        "(id_firma))"));
    // This table refers to the one in two[0], so the order within the list matters: the parent has
    // to be created first.
    EXPECT_EQ(two[1], S("CREATE TABLE stan_poczatkowy_ksiega_stawka (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                        "id_stan_poczatkowy_ksiega INTEGER NOT NULL, stawka DECIMAL(5,2) NOT NULL, kwota "
                        "DECIMAL(15,2) NOT NULL, CONSTRAINT fk_stan_poczatkowy_ksiega_stawka FOREIGN KEY "
                        "(id_stan_poczatkowy_ksiega) REFERENCES stan_poczatkowy_ksiega (id), CONSTRAINT "
                        "uq_stan_poczatkowy_ksiega_stawka UNIQUE (id_stan_poczatkowy_ksiega, stawka))"));

    // The provider name is matched without regard to case.
    for (const char* name : {"SQL Server", "sqlite", "SQLITE", "sql server"})
        EXPECT_TRUE(IsOpeningBalanceProvider(S(name))) << name;
    for (const char* name : {"PostgreSQL", "MySQL", ""})
        EXPECT_FALSE(IsOpeningBalanceProvider(S(name))) << name;

    // Step 1 refuses another kind of database before it writes anything.
    TDbMigrator migrator;
    // A migrator local to the test gets the module registered by hand, so the refusal is checked
    // apart from the global one.
    RegisterOpeningBalanceMigrations(migrator);
    TDbConnection pg;
    // Only the provider name and the file change. The dialect stays SQLite, so the refusal can
    // come from nothing but the name.
    params.ProviderName = S("PostgreSQL");
    params.Database = dir.File(S("pg.db"));
    pg.Open(params);
    QString error;
    // The refusal comes back as false plus a text in the last argument, not as an exception.
    EXPECT_FALSE(migrator.MigrateModule(pg, kOpeningBalanceMigrationModule, error));
    EXPECT_TRUE(error.contains(S("Dane początkowe są obsługiwane w bazach SQL Server i SQLite (wybrano: PostgreSQL).")))
        << error.toStdString();
}

} // namespace vendaro::test
