// The migration module "Podatki": a new database reaches version 13; a
// database left at version 1 moves its changed limits into the indicator
// table and binds its PIT rows to owners, keeping their ids.
#include "base/Clock.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/indicators/IndicatorRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "masterdata/taxsettings/TaxSettingsSchema.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload must stand in the
// namespace of QString. The macros name that namespace when Qt was built with one and are empty
// otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// Turns a whole result into one string, fields joined by a bar and rows by a line break, so a
// single comparison covers every row and its order. SQL NULL is written as NULL, and a result
// without rows gives an empty string. Queries whose rows matter in order need their own ORDER BY.
QString Text(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    QStringList rows;
    for (; !q.Eof(); q.Next()) {
        QStringList fields;
        for (int i = 0; i < q.FieldCount(); ++i)
            fields << (q.Field(i).IsNull() ? U("NULL") : q.Field(i).AsString());
        rows << fields.join(u'|');
    }
    return rows.join(u'\n');
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own empty
// database and one test's schema version cannot reach another.
class TaxSettingsMigrationTest : public ::testing::Test {
protected:
    // The clock is set through static calls and so is shared by the whole process. TearDown must
    // reset it, or tests that run later would see 10 March 2025.
    void SetUp() override { Clock::SetFixed(QDateTime(QDate(2025, 3, 10), QTime(12, 0))); }
    void TearDown() override { Clock::Reset(); }
    TTempDatabase Db;
};

// Runs all steps on an empty database and compares the version table with the list of steps, so a
// missing, repeated or renamed step shows up as a different line.
TEST_F(TaxSettingsMigrationTest, ANewDatabaseReachesVersion13)
{
    TTaxSettingsRepository repo(&Db.Connection());
    // Building the repository creates no tables; that is left to CreateSchema.
    EXPECT_FALSE(repo.SchemaExists());
    repo.CreateSchema();
    EXPECT_TRUE(repo.SchemaExists());
    QStringList expected;
    // The expected texts come from the same function the migration takes its descriptions from, so
    // this checks that they were recorded in order. The exact wording is pinned for step 13 alone,
    // at the end of the test.
    for (int v = 1; v <= 13; ++v)
        expected << QString::number(v) + u'|' + TaxSettingsStepDescription(v);
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT wersja, opis FROM wersja_bazy WHERE modul = 'Podatki' "
                                                   "ORDER BY wersja")),
              expected.join(u'\n'));
    // The table belongs to version 1, as the upgrade test below shows; after the last step the
    // limits live in wskaznik_wartosc.
    EXPECT_FALSE(TableExists(Db.Connection(), QStringLiteral("limit_podatkowy")));
    for (const char* table : {"strata_podatkowa", "strata_odliczenie", "pit_ulga", "pit_malzonek",
                              "pit_malzonek_przychod", "pit_inne_zrodla", "pit_inne_zrodla_przychod"})
        EXPECT_TRUE(TableExists(Db.Connection(), QString::fromLatin1(table))) << table;
    // Every limit was built in: nothing became a manual value.
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM wskaznik_wartosc WHERE zrodlo = 2")), U("0"));
    EXPECT_EQ(TaxSettingsStepDescription(13),
              U("Ulgi PIT: oświadczenie o pierwszym odliczeniu ulgi na internet za 2026 r. (art. 5 ustawy z "
                "22.10.2026)"));
}

// The statements go straight to the connection, past the repository and its normalisation, so a
// refusal must come from the table itself.
TEST_F(TaxSettingsMigrationTest, TheTableChecksBackTheRules)
{
    TTaxSettingsRepository repo(&Db.Connection());
    repo.CreateSchema();
    TDbConnection& c = Db.Connection();
    // The refused rows name company 1 and owner 1, the ids that the first rows of a new database
    // receive. These two inserts must succeed, or the refusals would prove nothing about the
    // rules.
    c.ExecDirect(QStringLiteral("INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa, nip) VALUES (1, 'A', 'A', '5260250995')"));
    c.ExecDirect(QStringLiteral("INSERT INTO wlasciciel (id_firma, nazwisko, udzial) VALUES (1, 'A', 100)"));
    // In order: form 3 without a rate, form 1 with a rate, form 3 with ip_box set, then the cash
    // method with a monthly period, and with a quarterly period under status 2. Each breaks one
    // combination of columns while its single values are allowed.
    const QStringList refused{
        QStringLiteral("INSERT INTO ustawienie_pit (id_firma, id_wlasciciel, rok, forma_opodatkowania) VALUES (1, 1, "
                       "2025, 3)"),
        QStringLiteral("INSERT INTO ustawienie_pit (id_firma, id_wlasciciel, rok, forma_opodatkowania, "
                       "stawka_ryczaltu) VALUES (1, 1, 2025, 1, 12)"),
        QStringLiteral("INSERT INTO ustawienie_pit (id_firma, id_wlasciciel, rok, forma_opodatkowania, stawka_ryczaltu, "
                       "ip_box) VALUES (1, 1, 2025, 3, 12, 1)"),
        QStringLiteral("INSERT INTO ustawienie_vat (id_firma, data_od, okres_vat, metoda_kasowa) VALUES (1, "
                       "'2025-01-01 00:00:00.000', 1, 1)"),
        QStringLiteral("INSERT INTO ustawienie_vat (id_firma, data_od, status_vat, okres_vat, metoda_kasowa) VALUES "
                       "(1, '2025-01-01 00:00:00.000', 2, 2, 1)"),
    };
    for (const QString& sql : refused)
        EXPECT_ANY_THROW(c.ExecDirect(sql)) << sql.toStdString();
}

// Builds the database in three stages whose order matters: the schemas of the other modules, step
// 1 of this one, then rows in the shape of version 1. CreateSchema then runs the remaining steps
// over these rows, and the checks read what became of them.
TEST_F(TaxSettingsMigrationTest, AVersion1DatabaseMovesLimitsAndBindsPitToOwners)
{
    TDbConnection& c = Db.Connection();
    {
        // The modules "Podatki" builds on, then "Podatki" at version 1 alone.
        TTaxSettingsRepository repo(&c);
        // The repository is used here just to reach the other three. Calling its own CreateSchema
        // would run all 13 steps and leave no version 1 to migrate.
        repo.Companies().CreateSchema();
        repo.Indicators().CreateSchema();
        repo.Owners().CreateSchema();
    }
    TDbMigrator first;
    // A separate migrator that knows step 1 alone stops there and records it, so the later
    // CreateSchema goes on from step 2.
    first.AddProc(kTaxSettingsMigrationModule, 1, TaxSettingsStepDescription(1),
                  [](TDbConnection& conn) { RunTaxSettingsStep(conn, 1); });
    QString error;
    ASSERT_TRUE(first.MigrateModule(c, kTaxSettingsMigrationModule, error)) << error.toStdString();

    // Two companies with PIT rows: one with two owners, one with none and no surname.
    c.ExecDirect(QStringLiteral("INSERT INTO firma (id, rodzaj, nazwa_skrocona, nazwa, imie, nazwisko, nip) "
                                "VALUES (1, 1, 'Kowalscy', 'Kowalscy s.c.', 'Jan', 'Kowalski', '5260250995')"));
    // No owner and no surname, but a PIT row below that needs an owner. The migration has to make
    // one, named after the short name and with a share of 100.
    c.ExecDirect(QStringLiteral("INSERT INTO firma (id, rodzaj, nazwa_skrocona, nazwa, nip) VALUES (2, 1, "
                                "'Sklep Ewa', 'Sklep', '1234563218')"));
    // Without PIT rows nothing needs an owner, so the migration must not add one.
    c.ExecDirect(QStringLiteral("INSERT INTO firma (id, rodzaj, nazwa_skrocona, nazwa, nip) VALUES (3, 1, "
                                "'Bez PIT', 'Bez PIT', '7770001111')"));
    // Owner 5 is inserted before owner 4, yet the PIT row must end at 4. That one has the lower id
    // and also the surname of the company, so the order of insertion is not what decides.
    c.ExecDirect(QStringLiteral("INSERT INTO wlasciciel (id, id_firma, nazwisko, udzial) VALUES (5, 1, 'Nowak', 50)"));
    c.ExecDirect(QStringLiteral("INSERT INTO wlasciciel (id, id_firma, nazwisko, udzial) VALUES (4, 1, 'Kowalski', 50)"));
    // At version 1 a PIT row names a company and no owner. The ids 7 and 9 leave gaps, so rows
    // that were numbered anew would be noticed.
    c.ExecDirect(QStringLiteral("INSERT INTO ustawienie_pit (id, id_firma, rok, forma_opodatkowania) VALUES (7, 1, "
                                "2024, 1)"));
    c.ExecDirect(QStringLiteral("INSERT INTO ustawienie_pit (id, id_firma, rok, forma_opodatkowania, "
                                "stawka_ryczaltu) VALUES (9, 2, 2025, 3, 12)"));
    // A changed built-in amount, a year without built-in rows with a long description.
    c.ExecDirect(QStringLiteral("UPDATE limit_podatkowy SET kwota = 9000000 WHERE rok = 2025 AND rodzaj = 1"));
    // The description has 250 characters, more than the 200 that are kept in akt_prawny, so the
    // migration must cut it and not fail.
    c.ExecDirect(QStringLiteral("INSERT INTO limit_podatkowy (rok, rodzaj, kwota, opis) VALUES (2024, 4, 200000, '")
                 + QString(250, u'x') + QStringLiteral("')"));

    TTaxSettingsRepository repo(&c);
    repo.CreateSchema();
    EXPECT_EQ(Text(c, QStringLiteral("SELECT MAX(wersja) FROM wersja_bazy WHERE modul = 'Podatki'")), U("13"));
    EXPECT_FALSE(TableExists(c, QStringLiteral("limit_podatkowy")));
    // Just the two touched limits come out as source 2; built-in rows whose amount was left alone
    // must not turn into manual values.
    EXPECT_EQ(Text(c, QStringLiteral("SELECT kod, wartosc, zrodlo, wprowadzil, LENGTH(akt_prawny) FROM "
                                     "wskaznik_wartosc WHERE zrodlo = 2 ORDER BY kod")),
              U("VAT_MALY_PODATNIK|9000000|2|Migracja limitów|65\n"
                "VAT_ZWOLNIENIE_PODMIOTOWE|200000|2|Migracja limitów|200"));
    // A limit belonged to a year, while an indicator value starts on a day, so 2025 becomes 1
    // January 2025.
    EXPECT_EQ(Text(c, QStringLiteral("SELECT data_od FROM wskaznik_wartosc WHERE kod = 'VAT_MALY_PODATNIK' AND "
                                     "zrodlo = 2")),
              U("2025-01-01 00:00:00.000"));
    // The id of the owner made for company 2 is not known in advance, so the expected text reads
    // it from the table.
    EXPECT_EQ(Text(c, QStringLiteral("SELECT id, id_firma, id_wlasciciel FROM ustawienie_pit ORDER BY id")),
              U("7|1|4\n9|2|") + Text(c, QStringLiteral("SELECT id FROM wlasciciel WHERE id_firma = 2")));
    EXPECT_EQ(Text(c, QStringLiteral("SELECT nazwisko, udzial FROM wlasciciel WHERE id_firma = 2")), U("Sklep Ewa|100"));
    EXPECT_EQ(Text(c, QStringLiteral("SELECT COUNT(*) FROM wlasciciel WHERE id_firma = 3")), U("0"));
    TPitSettings moved;
    // The moved row must also be found in the new way, by owner and year, and still carry its old
    // id.
    ASSERT_TRUE(repo.FindPit(4, 2024, moved));
    EXPECT_EQ(moved.Id, 7);
}

} // namespace
} // namespace vendaro::test
