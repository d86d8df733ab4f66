/*
 * Builds and upgrades the tax settings tables through 13 numbered steps, each of which relies on
 * the tables left by the ones before it. Registration hands the migrator one callback per version,
 * and the callback dispatches to a step that sends DDL straight to the connection. SQL is glued
 * together from fragments whose column types depend on the dialect, so the same step serves SQL
 * Server and SQLite. Steps 2, 3 and 8 also move existing rows, which ties them to the exact
 * columns that earlier steps created. The built-in limits are shared by step 1, which stores them,
 * and step 2, which recognises them again.
 */
#include "masterdata/taxsettings/TaxSettingsSchema.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/indicators/IndicatorRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <array>
#include <mutex>

namespace vendaro {

namespace {

// Entry n-1 describes step n, and the array size is also the number of steps that get registered.
// A new step therefore needs a larger size, a text here and a case in RunTaxSettingsStep. The text
// of step 12 is two adjacent literals that the compiler joins, so it counts as one entry.
const std::array<const char16_t*, 13> kStepDescriptions{
    u"Ustawienia rozliczeń PIT i VAT firm oraz limity podatkowe",
    u"Limity podatkowe przeniesione do modułu Wskaźniki",
    u"Ustawienia PIT przypisane właścicielom firm",
    u"Ustawienia PIT: składki społeczne (od dochodu / w kosztach), strata z lat ubiegłych, inne odliczenia",
    u"Straty podatkowe właścicieli i ich odliczenia według lat (art. 9 ust. 3 ustawy o PIT)",
    u"Ustawienia PIT: dochód z zeznania do zaliczek uproszczonych (art. 44 ust. 6b ustawy o PIT)",
    u"Ulgi zeznania rocznego (PIT/O) i stan rodzinny właściciela (wspólne rozliczenie z małżonkiem)",
    u"Wspólne rozliczenie z małżonkiem: adres zamieszkania małżonka i jego przychody według źródeł (PIT-36)",
    u"Inne przychody podatnika według skali poza działalnością gospodarczą (PIT-36 część E.1)",
    u"Ustawienia PIT: zaliczki bez kwoty zmniejszającej podatek (stosuje ją inny płatnik - PIT-2)",
    u"Ustawienia PIT: metoda kasowa (art. 14c) i memoriałowa metoda rozliczania kosztów (art. 22 ust. 5-5c)",
    u"Ustawienia PIT: oświadczenie o formie opodatkowania i zawiadomienie o metodzie kasowej (sposób i data "
    u"złożenia)",
    u"Ulgi PIT: oświadczenie o pierwszym odliczeniu ulgi na internet za 2026 r. (art. 5 ustawy z 22.10.2026)",
};

// The column types of these tables on the connection's dialect.
struct TTypes {
    // The type names are worked out once here, except for text types, whose length differs per
    // column. The connection is kept by reference, so an instance must not outlive it; the steps
    // create one as a local.
    explicit TTypes(const TDbConnection& c)
        : Key(SqlIdentityPrimaryKey(c)), DateTime(SqlDateTimeType(c)), Small(SqlSmallIntType(c)),
          SqlServer(IsSqlServerConnection(c)), Connection(c)
    {
    }
    // Asks the dialect on each call, which is why the connection has to stay reachable after
    // construction.
    QString Text(int length) const { return SqlVarcharType(Connection, length); }
    // SQL Server wants the nullability of a new column written out.
    QString Null(const QString& type) const { return SqlServer ? type + QStringLiteral(" NULL") : type; }
    QString Key, DateTime, Small;
    bool SqlServer;
    const TDbConnection& Connection;
};

// Column fragment shared by the PIT and VAT settings tables. It begins with a comma and ends
// without one, so it can only follow another column and must itself be followed by a comma or the
// closing bracket.
QString Unlock(const TTypes& t)
{
    return QStringLiteral(", odblokowal ") + t.Null(t.Text(50)) + QStringLiteral(", powod_odblokowania ")
        + t.Null(t.Text(500)) + QStringLiteral(", data_odblokowania ") + t.Null(t.DateTime)
        + QStringLiteral(", data_utworzenia ") + t.Null(t.DateTime) + QStringLiteral(", data_modyfikacji ")
        + t.Null(t.DateTime);
}

// Table checks used by step 1 and again by the SQLite rebuild in step 3, so both tables enforce
// the same rules. The rate must be present for form 3 and absent otherwise: (3, 8.50) and (1,
// NULL) pass, while (3, NULL) and (1, 8.50) are rejected. A non-zero ip_box is accepted for forms
// 1 and 2 only. The form column is NOT NULL, so these conditions cannot slip through as unknown.
const QString kPitChecks = QStringLiteral(
    ", CONSTRAINT ck_ustawienie_pit_forma CHECK (forma_opodatkowania BETWEEN 1 AND 4)"
    ", CONSTRAINT ck_ustawienie_pit_okres CHECK (okres_zaliczek BETWEEN 1 AND 3)"
    ", CONSTRAINT ck_ustawienie_pit_stawka CHECK ((forma_opodatkowania = 3 AND stawka_ryczaltu IS NOT NULL) OR "
    "(forma_opodatkowania <> 3 AND stawka_ryczaltu IS NULL))"
    ", CONSTRAINT ck_ustawienie_pit_ip_box CHECK (ip_box = 0 OR forma_opodatkowania IN (1, 2))");

// The step-1 columns of ustawienie_pit after id_firma (and, from step 3, id_wlasciciel).
QString PitV1Columns(const TTypes& t)
{
    // This list has to stay as step 1 left it. A column added by a later step must not appear here
    // as well, because a new database would then get it in step 1 and the later ALTER TABLE would
    // fail on a duplicate column. The SQLite copy in step 3 names the same columns by hand.
    return QStringLiteral(", rok ") + t.Small + QStringLiteral(" NOT NULL, forma_opodatkowania ") + t.Small
        + QStringLiteral(" NOT NULL, okres_zaliczek ") + t.Small + QStringLiteral(" DEFAULT 1 NOT NULL")
        + QStringLiteral(", stawka_ryczaltu ") + t.Null(QStringLiteral("DECIMAL(5,2)")) + QStringLiteral(", ip_box ")
        + t.Small + QStringLiteral(" DEFAULT 0 NOT NULL, data_pierwszego_przychodu ") + t.Null(t.DateTime)
        + Unlock(t);
}

void Exec(TDbConnection& c, const QString& sql) { c.ExecDirect(sql); }

// Table, column and definition go into the statement as plain text, so callers pass literals from
// this code and not user input.
void AddColumn(TDbConnection& c, const QString& table, const QString& column, const QString& definition)
{
    // ADD is written without the word COLUMN because SQL Server does not accept it there, while
    // SQLite treats it as optional.
    Exec(c, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD ") + column + u' ' + definition);
}

// Builds the child table of income lines for both the spouse (step 8) and the taxpayer's other
// sources (step 9), which keeps the two layouts identical. The parent table must already exist
// when the statement runs. The name of the source check is derived from the table name:
// pit_malzonek_przychod gives ck_pit_malzonek_przychod_zrodlo.
QString IncomeLinesTable(const TTypes& t, const QString& table, const QString& parentColumn,
                         const QString& parentTable, const QString& fkName)
{
    return QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (id ") + t.Key + QStringLiteral(", ")
        + parentColumn + QStringLiteral(" INTEGER NOT NULL, kolejnosc ") + t.Small
        + QStringLiteral(" DEFAULT 0 NOT NULL, zrodlo ") + t.Small + QStringLiteral(" NOT NULL, platnik ")
        + t.Null(t.Text(200))
        + QStringLiteral(", przychod DECIMAL(15,2) DEFAULT 0 NOT NULL, koszty DECIMAL(15,2) DEFAULT 0 NOT NULL, "
                         "zaliczka DECIMAL(15,2) DEFAULT 0 NOT NULL, CONSTRAINT ")
        + fkName + QStringLiteral(" FOREIGN KEY (") + parentColumn + QStringLiteral(") REFERENCES ") + parentTable
        + QStringLiteral(" (id), CONSTRAINT ck_") + table + QStringLiteral("_zrodlo CHECK (zrodlo BETWEEN 1 AND 5))");
}

void Step1(TDbConnection& c)
{
    const QString provider = ConnectionProviderName(c);
    // Checked before the first CREATE TABLE, so an unsupported database is refused with nothing
    // changed in it.
    if (!TTaxSettingsRepository::IsSupportedProvider(provider))
        throw ETaxSettingsError(
            Format("Ustawienia podatkowe są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).", provider));
    const TTypes t(c);
    // At this stage settings belong to a firm, with one row per firm and year. Step 3 replaces
    // that unique constraint by name, so its name matters beyond this statement.
    Exec(c, QStringLiteral("CREATE TABLE ustawienie_pit (id ") + t.Key + QStringLiteral(", id_firma INTEGER NOT NULL")
                + PitV1Columns(t)
                + QStringLiteral(", CONSTRAINT fk_ustawienie_pit_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                                 ", CONSTRAINT uq_ustawienie_pit_firma_rok UNIQUE (id_firma, rok)")
                + kPitChecks + u')');
    // A database that already has this table keeps it with its own columns and rows; the other
    // tables of this step are created unconditionally. The last check allows metoda_kasowa only
    // together with status_vat 1 and okres_vat 2, so those columns must be changed in one UPDATE
    // when the combination switches.
    if (!TableExists(c, QStringLiteral("ustawienie_vat")))
        Exec(c, QStringLiteral("CREATE TABLE ustawienie_vat (id ") + t.Key
                    + QStringLiteral(", id_firma INTEGER NOT NULL, data_od ") + t.DateTime
                    + QStringLiteral(" NOT NULL, status_vat ") + t.Small + QStringLiteral(" DEFAULT 1 NOT NULL, okres_vat ")
                    + t.Small + QStringLiteral(" DEFAULT 1 NOT NULL, metoda_kasowa ") + t.Small
                    + QStringLiteral(" DEFAULT 0 NOT NULL, data_zawiadomienia_mk ") + t.Null(t.DateTime)
                    + QStringLiteral(", data_rejestracji_vat ") + t.Null(t.DateTime) + QStringLiteral(", kod_urzedu ")
                    + t.Null(t.Text(4)) + Unlock(t)
                    + QStringLiteral(
                        ", CONSTRAINT fk_ustawienie_vat_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                        ", CONSTRAINT uq_ustawienie_vat_firma_data_od UNIQUE (id_firma, data_od)"
                        ", CONSTRAINT ck_ustawienie_vat_status CHECK (status_vat BETWEEN 1 AND 3)"
                        ", CONSTRAINT ck_ustawienie_vat_okres CHECK (okres_vat BETWEEN 1 AND 2)"
                        ", CONSTRAINT ck_ustawienie_vat_metoda_kasowa CHECK (metoda_kasowa = 0 OR "
                        "(status_vat = 1 AND okres_vat = 2)))"));
    // A short-lived table: step 2 moves its user-entered rows to the indicators and drops it. It
    // is still created on a new database, because step 2 reads it without testing whether it
    // exists.
    Exec(c, QStringLiteral("CREATE TABLE limit_podatkowy (id ") + t.Key + QStringLiteral(", rok ") + t.Small
                + QStringLiteral(" NOT NULL, rodzaj ") + t.Small
                + QStringLiteral(" NOT NULL, kwota DECIMAL(15,2) NOT NULL, opis ") + t.Null(t.Text(256))
                + QStringLiteral(", CONSTRAINT uq_limit_podatkowy_rok_rodzaj UNIQUE (rok, rodzaj)"
                                 ", CONSTRAINT ck_limit_podatkowy_rodzaj CHECK (rodzaj BETWEEN 1 AND 4)"
                                 ", CONSTRAINT ck_limit_podatkowy_kwota CHECK (kwota > 0))"));
    TDbQuery q(c, QStringLiteral(
                      "INSERT INTO limit_podatkowy (rok, rodzaj, kwota, opis) VALUES (:rok, :rodzaj, :kwota, :opis)"));
    // One prepared INSERT is run again for each limit with all four parameters set anew. The
    // amounts are whole złoty and become Money when bound.
    for (const TBuiltInTaxLimit& l : BuiltInTaxLimits()) {
        SetParamInteger(q, u"rok", l.Year);
        SetParamInteger(q, u"rodzaj", l.Kind);
        SetParamCurrency(q, u"kwota", Money::FromInt(l.Amount));
        SetParamText(q, u"opis", l.Description);
        q.ExecSQL();
    }
}

void Step4(TDbConnection& c)
{
    const TTypes t(c);
    // Columns added to a table that may already hold rows need a default if they are NOT NULL,
    // since both databases use it to fill those rows. Existing settings thus get skladki_spoleczne
    // 1 and zero amounts, while the two descriptions stay null.
    AddColumn(c, QStringLiteral("ustawienie_pit"), QStringLiteral("skladki_spoleczne"),
              t.Small + QStringLiteral(" DEFAULT 1 NOT NULL"));
    AddColumn(c, QStringLiteral("ustawienie_pit"), QStringLiteral("strata_do_odliczenia"),
              QStringLiteral("DECIMAL(15,2) DEFAULT 0 NOT NULL"));
    AddColumn(c, QStringLiteral("ustawienie_pit"), QStringLiteral("strata_opis"), t.Null(t.Text(200)));
    AddColumn(c, QStringLiteral("ustawienie_pit"), QStringLiteral("odliczenia_inne"),
              QStringLiteral("DECIMAL(15,2) DEFAULT 0 NOT NULL"));
    AddColumn(c, QStringLiteral("ustawienie_pit"), QStringLiteral("odliczenia_opis"), t.Null(t.Text(200)));
}

void Step5(TDbConnection& c)
{
    const TTypes t(c);
    // One loss per owner and loss year, with a positive amount; a year without a loss has no row.
    // This table comes first because the deductions below refer to it.
    Exec(c, QStringLiteral("CREATE TABLE strata_podatkowa (id ") + t.Key
                + QStringLiteral(", id_firma INTEGER NOT NULL, id_wlasciciel INTEGER NOT NULL, rok_straty INTEGER NOT "
                                 "NULL, kwota DECIMAL(15,2) NOT NULL, uwagi ")
                + t.Null(t.Text(200)) + QStringLiteral(", data_utworzenia ") + t.Null(t.DateTime)
                + QStringLiteral(", zmienil ") + t.Null(t.Text(50)) + QStringLiteral(", data_modyfikacji ")
                + t.Null(t.DateTime)
                + QStringLiteral(
                    ", CONSTRAINT fk_strata_podatkowa_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                    ", CONSTRAINT fk_strata_podatkowa_wlasciciel FOREIGN KEY (id_wlasciciel) REFERENCES wlasciciel (id)"
                    ", CONSTRAINT uq_strata_podatkowa_rok UNIQUE (id_wlasciciel, rok_straty)"
                    ", CONSTRAINT ck_strata_podatkowa_kwota CHECK (kwota > 0))"));
    // A loss can be deducted in several years, but with one row per year. The foreign key has no
    // cascade, so deductions have to be deleted before their loss where foreign keys are enforced.
    Exec(c, QStringLiteral("CREATE TABLE strata_odliczenie (id ") + t.Key
                + QStringLiteral(", id_strata_podatkowa INTEGER NOT NULL, rok INTEGER NOT NULL, kwota DECIMAL(15,2) NOT "
                                 "NULL, jednorazowe ")
                + t.Small + QStringLiteral(" DEFAULT 0 NOT NULL, uwagi ") + t.Null(t.Text(200))
                + QStringLiteral(", CONSTRAINT fk_strata_odliczenie_strata FOREIGN KEY (id_strata_podatkowa) "
                                 "REFERENCES strata_podatkowa (id)"
                                 ", CONSTRAINT uq_strata_odliczenie_rok UNIQUE (id_strata_podatkowa, rok)"
                                 ", CONSTRAINT ck_strata_odliczenie_kwota CHECK (kwota > 0))"));
}

void Step6(TDbConnection& c)
{
    AddColumn(c, QStringLiteral("ustawienie_pit"), QStringLiteral("dochod_uproszczone"),
              QStringLiteral("DECIMAL(15,2) DEFAULT 0 NOT NULL"));
    // The year stays null until one is entered, while the amount beside it starts at 0. The
    // explicit NULL for SQL Server follows the same rule as TTypes::Null, written out here because
    // no other dialect type is needed.
    AddColumn(c, QStringLiteral("ustawienie_pit"), QStringLiteral("rok_dochodu_uproszczone"),
              IsSqlServerConnection(c) ? QStringLiteral("INTEGER NULL") : QStringLiteral("INTEGER"));
}

void Step7(TDbConnection& c)
{
    const TTypes t(c);
    // Starts with a space because it is appended directly to a column name, as in "kwota" followed
    // by this text.
    const QString money = QStringLiteral(" DECIMAL(15,2) DEFAULT 0 NOT NULL");
    // There is no unique constraint on owner, year and kind, so the same relief can have several
    // rows in one year, for example one per child. Child and recipient details share the table and
    // are mostly nullable, since a row normally needs only one of the two groups.
    Exec(c, QStringLiteral("CREATE TABLE pit_ulga (id ") + t.Key
                + QStringLiteral(", id_firma INTEGER NOT NULL, id_wlasciciel INTEGER NOT NULL, rok INTEGER NOT NULL, "
                                 "osoba ")
                + t.Small + QStringLiteral(" DEFAULT 1 NOT NULL, rodzaj ") + t.Small + QStringLiteral(" NOT NULL, kwota")
                + money + QStringLiteral(", opis ") + t.Null(t.Text(200)) + QStringLiteral(", miesiace ") + t.Small
                + QStringLiteral(" DEFAULT 0 NOT NULL, udzial DECIMAL(5,2) DEFAULT 0 NOT NULL, dziecko_imie ")
                + t.Null(t.Text(50)) + QStringLiteral(", dziecko_nazwisko ") + t.Null(t.Text(100))
                + QStringLiteral(", dziecko_pesel ") + t.Null(t.Text(11)) + QStringLiteral(", dziecko_data_urodzenia ")
                + t.Null(t.DateTime) + QStringLiteral(", dziecko_niepelnosprawne ") + t.Small
                + QStringLiteral(" DEFAULT 0 NOT NULL, obdarowany_nazwa ") + t.Null(t.Text(200))
                + QStringLiteral(", obdarowany_nip ") + t.Null(t.Text(20)) + QStringLiteral(", obdarowany_kraj ")
                + t.Null(t.Text(2)) + QStringLiteral(", zmienil ") + t.Null(t.Text(50))
                + QStringLiteral(", data_modyfikacji ") + t.Null(t.DateTime)
                + QStringLiteral(
                    ", CONSTRAINT fk_pit_ulga_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                    ", CONSTRAINT fk_pit_ulga_wlasciciel FOREIGN KEY (id_wlasciciel) REFERENCES wlasciciel (id)"
                    ", CONSTRAINT ck_pit_ulga_osoba CHECK (osoba BETWEEN 1 AND 2)"
                    ", CONSTRAINT ck_pit_ulga_rodzaj CHECK (rodzaj BETWEEN 1 AND 12)"
                    ", CONSTRAINT ck_pit_ulga_miesiace CHECK (miesiace BETWEEN 0 AND 12))"));
    // Neither database indexes a foreign key by itself, so lookups by owner and year get this
    // index.
    Exec(c, QStringLiteral("CREATE INDEX ix_pit_ulga_wlasciciel ON pit_ulga (id_wlasciciel, rok)"));
    // Holds at most one spouse row per owner and year. The income and advance totals kept here are
    // the source that step 8 copies into separate income lines.
    Exec(c, QStringLiteral("CREATE TABLE pit_malzonek (id ") + t.Key
                + QStringLiteral(", id_firma INTEGER NOT NULL, id_wlasciciel INTEGER NOT NULL, rok INTEGER NOT NULL, "
                                 "rodzaj ")
                + t.Small + QStringLiteral(" DEFAULT 1 NOT NULL, wspolne ") + t.Small
                + QStringLiteral(" DEFAULT 0 NOT NULL, imie ") + t.Null(t.Text(50)) + QStringLiteral(", nazwisko ")
                + t.Null(t.Text(100)) + QStringLiteral(", pesel ") + t.Null(t.Text(11)) + QStringLiteral(", nip ")
                + t.Null(t.Text(10)) + QStringLiteral(", data_urodzenia ") + t.Null(t.DateTime)
                + QStringLiteral(", adres ") + t.Null(t.Text(200)) + QStringLiteral(", dochod") + money
                + QStringLiteral(", skladki_spoleczne") + money + QStringLiteral(", skladki_zaplacone") + money
                + QStringLiteral(", zaliczki_nalezne") + money + QStringLiteral(", zaliczki") + money
                + QStringLiteral(", uwagi ") + t.Null(t.Text(200)) + QStringLiteral(", zmienil ") + t.Null(t.Text(50))
                + QStringLiteral(", data_modyfikacji ") + t.Null(t.DateTime)
                + QStringLiteral(
                    ", CONSTRAINT fk_pit_malzonek_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                    ", CONSTRAINT fk_pit_malzonek_wlasciciel FOREIGN KEY (id_wlasciciel) REFERENCES wlasciciel (id)"
                    ", CONSTRAINT uq_pit_malzonek_rok UNIQUE (id_wlasciciel, rok)"
                    ", CONSTRAINT ck_pit_malzonek_rodzaj CHECK (rodzaj BETWEEN 1 AND 3))"));
}

void Step8(TDbConnection& c)
{
    const TTypes t(c);
    AddColumn(c, QStringLiteral("pit_malzonek"), QStringLiteral("adres_jak_podatnika"),
              t.Small + QStringLiteral(" DEFAULT 1 NOT NULL"));
    // Each entry is a column name and its text length. For example "ulica:65" splits into "ulica"
    // and "65" and adds a nullable text column of length 65. An entry without the colon would
    // leave no second part to read.
    for (const char* spec : {"wojewodztwo:36", "powiat:36", "gmina:36", "ulica:65", "nr_domu:9", "nr_lokalu:10",
                             "miejscowosc:56", "kod_pocztowy:6"}) {
        const QStringList parts = QString::fromLatin1(spec).split(u':');
        AddColumn(c, QStringLiteral("pit_malzonek"), parts[0], t.Null(t.Text(parts[1].toInt())));
    }
    Exec(c, IncomeLinesTable(t, QStringLiteral("pit_malzonek_przychod"), QStringLiteral("id_malzonek"),
                             QStringLiteral("pit_malzonek"), QStringLiteral("fk_pit_malzonek_przychod")));
    Exec(c, QStringLiteral("CREATE INDEX ix_pit_malzonek_przychod ON pit_malzonek_przychod (id_malzonek)"));
    // Runs last because it inserts into the table created just above. The totals in pit_malzonek
    // are read but not cleared.
    TTaxSettingsRepository::MoveSpouseIncomeToSources(c);
}

void Step9(TDbConnection& c)
{
    const TTypes t(c);
    const QString money = QStringLiteral(" DECIMAL(15,2) DEFAULT 0 NOT NULL");
    // The parent row keeps the contribution totals and notes for an owner and year, and the
    // amounts per source go into the child table below. Unlike step 8 there is nothing to carry
    // over, so both tables start empty.
    Exec(c, QStringLiteral("CREATE TABLE pit_inne_zrodla (id ") + t.Key
                + QStringLiteral(", id_firma INTEGER NOT NULL, id_wlasciciel INTEGER NOT NULL, rok INTEGER NOT NULL, "
                                 "skladki_spoleczne")
                + money + QStringLiteral(", skladki_zaplacone") + money + QStringLiteral(", uwagi ")
                + t.Null(t.Text(200)) + QStringLiteral(", zmienil ") + t.Null(t.Text(50))
                + QStringLiteral(", data_modyfikacji ") + t.Null(t.DateTime)
                + QStringLiteral(
                    ", CONSTRAINT fk_pit_inne_zrodla_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                    ", CONSTRAINT fk_pit_inne_zrodla_wlasciciel FOREIGN KEY (id_wlasciciel) REFERENCES wlasciciel (id)"
                    ", CONSTRAINT uq_pit_inne_zrodla_rok UNIQUE (id_wlasciciel, rok))"));
    Exec(c, IncomeLinesTable(t, QStringLiteral("pit_inne_zrodla_przychod"), QStringLiteral("id_inne_zrodla"),
                             QStringLiteral("pit_inne_zrodla"), QStringLiteral("fk_pit_inne_zrodla_przychod")));
    Exec(c, QStringLiteral("CREATE INDEX ix_pit_inne_zrodla_przychod ON pit_inne_zrodla_przychod (id_inne_zrodla)"));
}

// Adds a small integer column that is never null. The default also becomes the value of the rows
// already in the table, so it has to stand for how they worked before the column existed.
void AddFlag(TDbConnection& c, const QString& table, const QString& column, int defaultValue)
{
    AddColumn(c, table, column, SqlSmallIntType(c) + QStringLiteral(" DEFAULT ") + QString::number(defaultValue)
                                    + QStringLiteral(" NOT NULL"));
}

void Step12(TDbConnection& c)
{
    const TTypes t(c);
    // Existing rows start with 0 here and with null in both dates, so old settings do not claim a
    // filing that was never entered.
    AddFlag(c, QStringLiteral("ustawienie_pit"), QStringLiteral("sposob_oswiadczenia"), 0);
    AddColumn(c, QStringLiteral("ustawienie_pit"), QStringLiteral("data_oswiadczenia"), t.Null(t.DateTime));
    AddColumn(c, QStringLiteral("ustawienie_pit"), QStringLiteral("data_zawiadomienia_mk"), t.Null(t.DateTime));
}

} // namespace

// The list is built on first use and lives until the program ends, so the returned reference stays
// valid. Changing a year, kind or amount affects more than new databases: step 2 compares stored
// rows with this list, and an old built-in row that no longer matches would be moved as if a user
// had entered it.
const QList<TBuiltInTaxLimit>& BuiltInTaxLimits()
{
    // Kinds 1 to 3 come from the euro limit times the rate. For 2025, 2 000 000 × 4.2846 = 8 569
    // 200, which kind 2 keeps exactly and kind 1 rounds to the nearest thousand, 8 569 000. Kind 3
    // is 200 000 × 4.2846 = 856 920. Kind 4 is a fixed amount in złoty.
    static const QList<TBuiltInTaxLimit> limits{
        {2025, 1, 8569000, QStringLiteral("Mały podatnik: 2 000 000 euro × 4,2846, sprzedaż brutto w 2024 r.")},
        {2025, 2, 8569200, QStringLiteral("Ryczałt: 2 000 000 euro × 4,2846, przychód w 2024 r.")},
        {2025, 3, 856920, QStringLiteral("Ryczałt kwartalny: 200 000 euro × 4,2846, przychód w 2024 r.")},
        {2025, 4, 200000, QStringLiteral("Zwolnienie podmiotowe z VAT (art. 113), sprzedaż w 2024 r.")},
        {2026, 1, 8517000, QStringLiteral("Mały podatnik: 2 000 000 euro × 4,2586, sprzedaż brutto w 2025 r.")},
        {2026, 2, 8517200, QStringLiteral("Ryczałt: 2 000 000 euro × 4,2586, przychód w 2025 r.")},
        {2026, 3, 851720, QStringLiteral("Ryczałt kwartalny: 200 000 euro × 4,2586, przychód w 2025 r.")},
        {2026, 4, 240000, QStringLiteral("Zwolnienie podmiotowe z VAT (art. 113) od 2026 r., sprzedaż w 2025 r.")},
    };
    return limits;
}

int TaxSettingsSchemaVersionCount() { return int(kStepDescriptions.size()); }

// The version must lie between 1 and the step count, as the index is not checked. Version 13 reads
// entry 12, and version 0 would read outside the array.
QString TaxSettingsStepDescription(int version) { return QString::fromUtf16(kStepDescriptions[size_t(version - 1)]); }

// Runs exactly one step and does not look at which steps came before, so the caller is responsible
// for the order.
void RunTaxSettingsStep(TDbConnection& c, int version)
{
    switch (version) {
    case 1: Step1(c); break;
    case 2: TTaxSettingsRepository::MigrateLegacyLimits(c); break;
    case 3: TTaxSettingsRepository::MigratePitToOwners(c); break;
    case 4: Step4(c); break;
    case 5: Step5(c); break;
    case 6: Step6(c); break;
    case 7: Step7(c); break;
    case 8: Step8(c); break;
    case 9: Step9(c); break;
    case 10: AddFlag(c, QStringLiteral("ustawienie_pit"), QStringLiteral("bez_kwoty_zmniejszajacej"), 0); break;
    case 11:
        AddFlag(c, QStringLiteral("ustawienie_pit"), QStringLiteral("metoda_kasowa"), 0);
        AddFlag(c, QStringLiteral("ustawienie_pit"), QStringLiteral("metoda_kosztow"), 1);
        break;
    case 12: Step12(c); break;
    case 13: AddFlag(c, QStringLiteral("pit_ulga"), QStringLiteral("internet_pierwszy_raz_2026"), 0); break;
    // An unknown version does nothing and raises no error, so a step that has a description but no
    // case here would be registered without changing the schema.
    default: break;
    }
}

void RegisterTaxSettingsMigrations()
{
    static std::once_flag once;
    // Repeated calls, also from several threads, register the steps once. If the body throws, the
    // flag stays unset and the next call tries again.
    std::call_once(once, [] {
        // The steps refer to tables outside this module: firma from step 1, wskaznik_wartosc in
        // step 2 and wlasciciel from step 3. The modules concerned are therefore registered first.
        RegisterCompanyMigrations();
        RegisterIndicatorMigrations();
        RegisterOwnerMigrations();
        TDbMigrator& migrator = TDbMigrator::Global();
        // The migrator is global and may already hold this module. The return leaves only the
        // lambda, and call_once then counts as completed.
        if (migrator.HasModule(kTaxSettingsMigrationModule))
            return;
        // Versions start at 1. The callback captures the number by value because it runs after the
        // loop variable is gone.
        for (int version = 1; version <= TaxSettingsSchemaVersionCount(); ++version)
            migrator.AddProc(kTaxSettingsMigrationModule, version, TaxSettingsStepDescription(version),
                             [version](TDbConnection& c) { RunTaxSettingsStep(c, version); });
    });
}

// ---- data moves ------------------------------------------------------------------------------------

void TTaxSettingsRepository::MigrateLegacyLimits(TDbConnection& c)
{
    // Tested before anything is read or dropped, so a failure here leaves the old limits in place.
    if (!TableExists(c, QStringLiteral("wskaznik_wartosc")))
        throw ETaxSettingsError(
            QStringLiteral("Brak tabeli wskaźników (moduł Wskazniki) - nie można przenieść limitów podatkowych."));
    // Indexed by kind minus 1, so the order must follow the kinds used in BuiltInTaxLimits.
    static const std::array<const char*, 4> codes{"VAT_MALY_PODATNIK", "RYCZALT_LIMIT_PRZYCHODU",
                                                  "RYCZALT_KWARTALNY_LIMIT", "VAT_ZWOLNIENIE_PODMIOTOWE"};
    // Year and kind are unique in this table, so each indicator code and date is handled at most
    // once.
    TDbQuery rows(c, QStringLiteral("SELECT rok, rodzaj, kwota, opis FROM limit_podatkowy ORDER BY rok, rodzaj"));
    const QDateTime now = Clock::Now();
    for (rows.Open(); !rows.Eof(); rows.Next()) {
        const int year = rows.Field(0).AsInteger();
        const int kind = rows.Field(1).AsInteger();
        const Money amount = rows.Field(2).AsMoney();
        // A row counts as built-in when year, kind and amount all match; its description is
        // ignored. For 2025 and kind 4, an amount of 200 000 is skipped and 250 000 is moved. On a
        // new database step 1 has just stored the built-in rows, so nothing is moved and the table
        // is simply dropped.
        bool builtIn = false;
        for (const TBuiltInTaxLimit& l : BuiltInTaxLimits())
            if (l.Year == year && l.Kind == kind && Money::FromInt(l.Amount) == amount)
                builtIn = true;
        // The range test also protects the index into the four codes below.
        if (builtIn || kind < 1 || kind > 4)
            continue;
        const QString code = QString::fromLatin1(codes[size_t(kind - 1)]);
        // A yearly limit becomes a value in force from 1 January. Year 2025 with kind 2 ends up as
        // RYCZALT_LIMIT_PRZYCHODU from 2025-01-01.
        const QDate day(year, 1, 1);
        TDbQuery source(c, QStringLiteral("SELECT zrodlo FROM wskaznik_wartosc WHERE kod = :kod AND data_od = :data_od"));
        SetParamText(source, u"kod", code);
        SetParamDate(source, u"data_od", day);
        source.Open();
        // Here 0 means that no row was found for this code and date, which selects the INSERT
        // below.
        const int zrodlo = source.Eof() ? 0 : source.Field(0).AsInteger();
        // A row already marked 2 takes precedence over the old limit and is left as it is. The
        // statements below write the same mark.
        if (zrodlo == 2)
            continue;
        // Both statements use the same parameter names, so one block of bindings serves either of
        // them.
        TDbQuery write(c, zrodlo == 0
                              ? QStringLiteral("INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, akt_prawny, "
                                               "wprowadzil, data_wprowadzenia) VALUES (:kod, :data_od, :wartosc, 2, "
                                               ":akt_prawny, :wprowadzil, :data_wprowadzenia)")
                              : QStringLiteral("UPDATE wskaznik_wartosc SET wartosc = :wartosc, zrodlo = 2, akt_prawny = "
                                               ":akt_prawny, wprowadzil = :wprowadzil, data_wprowadzenia = "
                                               ":data_wprowadzenia WHERE kod = :kod AND data_od = :data_od"));
        SetParamText(write, u"kod", code);
        SetParamDate(write, u"data_od", day);
        SetParamCurrency(write, u"wartosc", amount);
        // The old description may have up to 256 characters, so it is cut to 200 for this column.
        // The NotNull variant is used because the description can be null in the old table.
        SetParamTextNotNull(write, u"akt_prawny", rows.Field(3).AsString().left(200));
        SetParamText(write, u"wprowadzil", QStringLiteral("Migracja limitów"));
        SetParamDate(write, u"data_wprowadzenia", now);
        write.ExecSQL();
    }
    // The cursor is closed before the DROP, since SQLite refuses to drop a table that a statement
    // is still reading.
    rows.Close();
    c.ExecDirect(QStringLiteral("DROP TABLE limit_podatkowy"));
}

// Moves PIT settings from one row per firm and year to one row per owner and year. It first makes
// sure that each firm with settings has an owner, then fills the new column, and only then makes
// it mandatory.
void TTaxSettingsRepository::MigratePitToOwners(TDbConnection& c)
{
    const QDateTime now = Clock::Now();
    // Creates an owner with a 100 percent share from the firm's own data, but only for firms that
    // have PIT settings and no owner yet. The short firm name stands in for a missing surname.
    // Without these rows the lookup below would give null and the NOT NULL column could not be
    // filled.
    TDbQuery owners(c, QStringLiteral(
                           "INSERT INTO wlasciciel (id_firma, imie, nazwisko, nip, data_urodzenia, udzial, email, telefon, "
                           "adres_linia1, adres_linia2, data_utworzenia, data_modyfikacji) "
                           "SELECT f.id, f.imie, COALESCE(f.nazwisko, f.nazwa_skrocona), f.nip, f.data_urodzenia, 100, "
                           "f.email, f.telefon, f.adres_linia1, f.adres_linia2, :teraz, :teraz2 FROM firma f "
                           "WHERE EXISTS (SELECT 1 FROM ustawienie_pit p WHERE p.id_firma = f.id) "
                           "AND NOT EXISTS (SELECT 1 FROM wlasciciel w WHERE w.id_firma = f.id)"));
    SetParamDate(owners, u"teraz", now);
    SetParamDate(owners, u"teraz2", now);
    owners.ExecSQL();
    // With several owners, the one with the lowest id takes over all PIT settings of the firm. The
    // old rows were unique per firm and year and each firm maps to one owner, so the new unique
    // constraint on owner and year holds. The text relies on the outer query calling the settings
    // table p.
    const QString ownerOf = QStringLiteral("(SELECT MIN(w.id) FROM wlasciciel w WHERE w.id_firma = p.id_firma)");
    if (IsSqlServerConnection(c)) {
        // Added as nullable because existing rows have no owner yet. It is a separate statement,
        // as SQL Server could not compile the UPDATE below in the same batch while the column does
        // not exist.
        c.ExecDirect(QStringLiteral("ALTER TABLE ustawienie_pit ADD id_wlasciciel INT NULL"));
        c.ExecDirect(QStringLiteral("UPDATE p SET id_wlasciciel = ") + ownerOf
                     + QStringLiteral(" FROM ustawienie_pit p"));
        c.ExecDirect(QStringLiteral("ALTER TABLE ustawienie_pit ALTER COLUMN id_wlasciciel INT NOT NULL"));
        // The old constraint has to go, or two owners of one firm could not both have settings for
        // the same year.
        c.ExecDirect(QStringLiteral("ALTER TABLE ustawienie_pit DROP CONSTRAINT uq_ustawienie_pit_firma_rok"));
        c.ExecDirect(QStringLiteral(
            "ALTER TABLE ustawienie_pit ADD CONSTRAINT fk_ustawienie_pit_wlasciciel FOREIGN KEY (id_wlasciciel) "
            "REFERENCES wlasciciel (id), CONSTRAINT uq_ustawienie_pit_wlasciciel_rok UNIQUE (id_wlasciciel, rok)"));
    } else {
        // SQLite can neither drop a table constraint nor make an existing column NOT NULL, so the
        // table is rebuilt: create the new one, copy the rows, drop the old one and rename.
        const TTypes t(c);
        c.ExecDirect(QStringLiteral("CREATE TABLE ustawienie_pit_v3 (id ") + t.Key
                     + QStringLiteral(", id_firma INTEGER NOT NULL, id_wlasciciel INTEGER NOT NULL") + PitV1Columns(t)
                     + QStringLiteral(
                         ", CONSTRAINT fk_ustawienie_pit_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                         ", CONSTRAINT fk_ustawienie_pit_wlasciciel FOREIGN KEY (id_wlasciciel) REFERENCES wlasciciel (id)"
                         ", CONSTRAINT uq_ustawienie_pit_wlasciciel_rok UNIQUE (id_wlasciciel, rok)")
                     + kPitChecks + u')');
        // Must cover the id, the firm and the columns of PitV1Columns; a nullable column left out
        // here would lose its data without an error. Copying id keeps the row numbers unchanged.
        const QString columns = QStringLiteral(
            "id, id_firma, rok, forma_opodatkowania, okres_zaliczek, stawka_ryczaltu, ip_box, "
            "data_pierwszego_przychodu, odblokowal, powod_odblokowania, data_odblokowania, data_utworzenia, "
            "data_modyfikacji");
        c.ExecDirect(QStringLiteral("INSERT INTO ustawienie_pit_v3 (id_wlasciciel, ") + columns
                     + QStringLiteral(") SELECT ") + ownerOf + QStringLiteral(", ") + columns
                     + QStringLiteral(" FROM ustawienie_pit p"));
        c.ExecDirect(QStringLiteral("DROP TABLE ustawienie_pit"));
        c.ExecDirect(QStringLiteral("ALTER TABLE ustawienie_pit_v3 RENAME TO ustawienie_pit"));
    }
    // The dropped unique constraint started with id_firma and its index served lookups by firm, so
    // this one replaces it. It comes after the SQLite rebuild because dropping a table removes its
    // indexes too.
    c.ExecDirect(QStringLiteral("CREATE INDEX ix_ustawienie_pit_firma ON ustawienie_pit (id_firma)"));
}

// Turns the spouse's yearly totals into a single income line, so amounts entered before step 8
// also appear in the layout by source.
void TTaxSettingsRepository::MoveSpouseIncomeToSources(TDbConnection& c)
{
    // The old income becomes revenue with zero costs, so revenue minus costs is unchanged. The
    // advance is zaliczki_nalezne if positive, otherwise zaliczki: 0 and 4200 give 4200, while
    // 3000 and 4200 give 3000. Rows of kind 2 and rows with all three amounts at zero get no line.
    // The NOT EXISTS part skips a spouse who already has lines, so a second run adds nothing.
    TDbQuery q(c, QStringLiteral(
                      "INSERT INTO pit_malzonek_przychod (id_malzonek, kolejnosc, zrodlo, platnik, przychod, koszty, "
                      "zaliczka) SELECT m.id, 1, 5, :platnik, m.dochod, 0, CASE WHEN m.zaliczki_nalezne > 0 THEN "
                      "m.zaliczki_nalezne ELSE m.zaliczki END FROM pit_malzonek m WHERE m.rodzaj IN (1, 3) AND "
                      "(m.dochod <> 0 OR m.zaliczki <> 0 OR m.zaliczki_nalezne <> 0) AND NOT EXISTS (SELECT 1 FROM "
                      "pit_malzonek_przychod x WHERE x.id_malzonek = m.id)"));
    // This text takes the place of the payer's name and shows the user where the line came from.
    SetParamText(q, u"platnik", QStringLiteral("Dochód wpisany przed podziałem na źródła"));
    q.ExecSQL();
}

} // namespace vendaro
