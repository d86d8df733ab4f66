/*
 * Defines the ledger's tables as eight numbered steps and hands them to the migrator, which runs
 * them on a connection. The table texts are held once with type placeholders;
 * LedgerSchemaStatements picks the texts of a step and Typed fills in the types of the
 * connection's database. Registration stores one callback per step, so no SQL is built until a
 * step runs. EnsureLedgerTables is the way in for callers: it registers the company and ledger
 * modules, then migrates them in that order, because the ledger tables have foreign keys to the
 * company table.
 */
#include "ledger/model/LedgerSchema.h"

#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "ledger/model/LedgerModel.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <mutex>

namespace vendaro {

namespace {

// Entry i describes step i + 1, and the array's size is also the number of steps that get
// registered. A new step therefore needs a larger size, a text here and a case in
// LedgerSchemaStatements; a larger size without its text would leave a null pointer at the end.
constexpr std::array<const char16_t*, 8> kStepDescriptions{
    u"KPiR i ewidencja przychodów: zapisy, stawki ryczałtu, miesiące, spisy z natury",
    u"KPiR: wydatek wspólnika w zapisie, ustawienia KPiR firmy (składki ZUS wspólników)",
    u"KPiR: oznaczenie zbycia środka trwałego / WNiP (dochód do składki zdrowotnej)",
    u"KPiR: projekt wydatku wpisanego ręcznie i narzut refaktury (moduł Projekty)",
    u"Spis z natury: towar z kartoteki magazynu w pozycji (rozliczenie spisu z magazynem)",
    u"Spis z natury: magazyn pozycji (kilka magazynów)",
    u"KPiR: rozliczenia kosztów metodą memoriałową na koniec roku",
    u"Spis z natury: początek i koniec spisu (termin w sekcji INW JPK_MAG (2))",
};

QString L(const char16_t* text) { return QString::fromUtf16(text); }

// The tables are written once with four placeholders for the types that
// differ between the databases: {KEY} the identity key, {T:n} a text of n
// characters, {DT} a date-time and {MONEY} an amount of the money columns.
QString Typed(const TDbConnection& c, QString sql)
{
    // Captures the number in a text placeholder, so {T:40} gives 40 as the length passed to
    // SqlVarcharType. The expression is static and so is compiled only once.
    static const QRegularExpression text(QStringLiteral("\\{T:(\\d+)\\}"));
    sql.replace(QStringLiteral("{KEY}"), SqlIdentityPrimaryKey(c));
    sql.replace(QStringLiteral("{DT}"), SqlDateTimeType(c));
    sql.replace(QStringLiteral("{MONEY}"), QStringLiteral("DECIMAL(15,2)"));
    QString typed;
    // End of the last placeholder handled. Each round copies the plain text from here up to the
    // next match and then the type, so sql itself stays unchanged and the match positions remain
    // valid.
    qsizetype from = 0;
    for (auto it = text.globalMatch(sql); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        typed += sql.mid(from, m.capturedStart() - from) + SqlVarcharType(c, m.captured(1).toInt());
        from = m.capturedEnd();
    }
    // Adds what follows the last placeholder; a statement with no text placeholder comes back
    // whole from here.
    return typed + sql.mid(from);
}

// The base shape of an entry; steps 2 to 4 add the owner, asset sale and project columns. Amounts
// are NOT NULL with default 0, so sums over them meet no nulls. The check on rodzaj admits 1 and
// 2, the ordinal + 1 codes of TLedgerKind, while zrodlo holds the plain ordinal, with 0 for a
// manual entry.
const char16_t* const kEntryTable =
    u"CREATE TABLE ksiega_zapis (id {KEY}, id_firma INTEGER NOT NULL, rodzaj SMALLINT NOT NULL, "
    u"rok SMALLINT NOT NULL, miesiac SMALLINT NOT NULL, lp INTEGER DEFAULT 0 NOT NULL, "
    u"data_zdarzenia {DT} NOT NULL, data_wpisu {DT}, numer_ksef {T:40}, numer_dowodu {T:100}, "
    u"kontrahent_identyfikator {T:30}, kontrahent_nazwa {T:200}, kontrahent_adres {T:200}, opis {T:200}, "
    u"sprzedaz {MONEY} DEFAULT 0 NOT NULL, pozostale_przychody {MONEY} DEFAULT 0 NOT NULL, "
    u"zakup_towarow {MONEY} DEFAULT 0 NOT NULL, koszty_uboczne {MONEY} DEFAULT 0 NOT NULL, "
    u"wynagrodzenia {MONEY} DEFAULT 0 NOT NULL, pozostale_wydatki {MONEY} DEFAULT 0 NOT NULL, "
    u"kolumna17_opis {T:200}, kolumna17_kwota {MONEY} DEFAULT 0 NOT NULL, br_opis {T:200}, "
    u"br_kwota {MONEY} DEFAULT 0 NOT NULL, uwagi {T:500}, zrodlo SMALLINT DEFAULT 0 NOT NULL, "
    u"id_zrodla INTEGER DEFAULT 0 NOT NULL, skrot_zrodla {T:40}, poprawiony SMALLINT DEFAULT 0 NOT NULL, "
    u"utworzyl {T:100}, data_utworzenia {DT}, zmienil {T:100}, data_modyfikacji {DT}, "
    u"CONSTRAINT fk_ksiega_zapis_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
    u"CONSTRAINT ck_ksiega_zapis_rodzaj CHECK (rodzaj IN (1, 2)), "
    u"CONSTRAINT ck_ksiega_zapis_miesiac CHECK (miesiac BETWEEN 1 AND 12))";

// Each rate may occur once per entry, so two amounts at the same rate have to be merged before
// they are stored. The foreign key has no cascade: the rate rows must be deleted before their
// entry.
const char16_t* const kRateTable =
    u"CREATE TABLE ksiega_zapis_stawka (id {KEY}, id_ksiega_zapis INTEGER NOT NULL, stawka DECIMAL(5,2) NOT NULL, "
    u"kwota {MONEY} NOT NULL, "
    u"CONSTRAINT fk_ksiega_zapis_stawka_zapis FOREIGN KEY (id_ksiega_zapis) REFERENCES ksiega_zapis (id), "
    u"CONSTRAINT uq_ksiega_zapis_stawka UNIQUE (id_ksiega_zapis, stawka))";

// One row stands for one month of one kind of records of a company. The unique constraint refuses
// a second row, so closing, unlocking and closing again have to update the same row, which holds
// one name and time for each of these acts.
const char16_t* const kPeriodTable =
    u"CREATE TABLE ksiega_okres (id {KEY}, id_firma INTEGER NOT NULL, rodzaj SMALLINT NOT NULL, "
    u"rok SMALLINT NOT NULL, miesiac SMALLINT NOT NULL, zamkniety SMALLINT DEFAULT 0 NOT NULL, zamknal {T:100}, "
    u"data_zamkniecia {DT}, ksiegowal {T:100}, data_ksiegowania {DT}, odblokowal {T:100}, "
    u"powod_odblokowania {T:500}, data_odblokowania {DT}, "
    u"CONSTRAINT fk_ksiega_okres_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
    u"CONSTRAINT uq_ksiega_okres UNIQUE (id_firma, rodzaj, rok, miesiac))";

// The header of a stocktaking sheet; its lines point to it, so it has to be created before their
// table. The start and end of the count arrive with step 8.
const char16_t* const kInventoryTable =
    u"CREATE TABLE spis_z_natury (id {KEY}, id_firma INTEGER NOT NULL, data {DT} NOT NULL, "
    u"przyczyna SMALLINT NOT NULL, wycena SMALLINT DEFAULT 1 NOT NULL, wskaznik DECIMAL(9,4) DEFAULT 0 NOT NULL, "
    u"data_wyceny {DT}, zmniejszenie_22p {MONEY} DEFAULT 0 NOT NULL, "
    u"zmniejszenie_niezaplacone {MONEY} DEFAULT 0 NOT NULL, sporzadzil {T:200}, uwagi {T:500}, "
    u"wartosc {MONEY} DEFAULT 0 NOT NULL, wersja INTEGER DEFAULT 1 NOT NULL, utworzyl {T:100}, "
    u"data_utworzenia {DT}, zmienil {T:100}, data_modyfikacji {DT}, "
    u"CONSTRAINT fk_spis_z_natury_firma FOREIGN KEY (id_firma) REFERENCES firma (id))";

// Quantities keep four decimals and prices two, so a product of them can have up to six and needs
// rounding before it fits a money column.
const char16_t* const kInventoryLineTable =
    u"CREATE TABLE spis_z_natury_pozycja (id {KEY}, id_spis_z_natury INTEGER NOT NULL, lp INTEGER NOT NULL, "
    u"rodzaj SMALLINT DEFAULT 1 NOT NULL, nazwa {T:200} NOT NULL, jm {T:20} NOT NULL, "
    u"ilosc DECIMAL(18,4) NOT NULL, cena {MONEY} DEFAULT 0 NOT NULL, cena_zakupu {MONEY} DEFAULT 0 NOT NULL, "
    u"obcy SMALLINT DEFAULT 0 NOT NULL, wlasciciel_obcy {T:200}, uwagi {T:500}, "
    u"CONSTRAINT fk_spis_z_natury_pozycja_spis FOREIGN KEY (id_spis_z_natury) REFERENCES spis_z_natury (id))";

// At most one settings row per company. The contribution mode is stored as ordinal + 1, so the
// default 1 is pcmPartner and 2 is pcmCompanyBook; the check refuses other values.
const char16_t* const kSettingsTable =
    u"CREATE TABLE ksiega_ustawienia (id {KEY}, id_firma INTEGER NOT NULL, "
    u"skladki_wspolnikow SMALLINT DEFAULT 1 NOT NULL, zmienil {T:100}, data_modyfikacji {DT}, "
    u"CONSTRAINT fk_ksiega_ustawienia_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
    u"CONSTRAINT uq_ksiega_ustawienia_firma UNIQUE (id_firma), "
    u"CONSTRAINT ck_ksiega_ustawienia_skladki CHECK (skladki_wspolnikow IN (1, 2)))";

// The column is stored under its number in the printed book, and the check admits 13, 14 and 15,
// with 15 as the default. The period dates may be null, but the amount and the description may
// not.
const char16_t* const kAccrualTable =
    u"CREATE TABLE koszt_rozliczenie (id {KEY}, id_firma INTEGER NOT NULL, rok SMALLINT NOT NULL, "
    u"rodzaj SMALLINT NOT NULL, kolumna SMALLINT DEFAULT 15 NOT NULL, numer_dowodu {T:100}, kontrahent {T:200}, "
    u"opis {T:200} NOT NULL, kwota {MONEY} NOT NULL, okres_od {DT}, okres_do {DT}, "
    u"kwota_okresu {MONEY} DEFAULT 0 NOT NULL, utworzyl {T:100}, data_utworzenia {DT}, zmienil {T:100}, "
    u"data_modyfikacji {DT}, "
    u"CONSTRAINT fk_koszt_rozliczenie_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
    u"CONSTRAINT ck_koszt_rozliczenie_rodzaj CHECK (rodzaj IN (1, 2)), "
    u"CONSTRAINT ck_koszt_rozliczenie_kolumna CHECK (kolumna IN (13, 14, 15)))";

// The body of one migration step. The texts are built here, at run time, because their types
// depend on the connection; they run in list order, which puts a table before its indexes and
// before the tables that refer to it.
void RunStep(TDbConnection& connection, int version)
{
    for (const QString& sql : LedgerSchemaStatements(connection, version))
        connection.ExecDirect(sql);
}

} // namespace

int LedgerSchemaVersionCount() { return int(kStepDescriptions.size()); }

QString LedgerSchemaStepDescription(int version)
{
    // Versions count from 1 and the array from 0: version 1 reads element 0, version 8 element 7.
    // Anything outside that range gives an empty text.
    if (version < 1 || version > LedgerSchemaVersionCount())
        return {};
    return L(kStepDescriptions[size_t(version - 1)]);
}

QStringList LedgerSchemaStatements(const TDbConnection& c, int version)
{
    // A later step changes what an earlier one created, so the full shape of a table is the sum of
    // its steps. Columns added to existing tables are either nullable or have a default, since
    // rows already there must stay valid. The filter zrodlo > 0 in step 1 lets a document be
    // posted once per company and kind, yet leaves manual entries, which may all share source id
    // 0, outside the uniqueness.
    switch (version) {
    case 1:
        // The filtered index is written the same on both databases: SQL Server
        // filters it, SQLite makes it a partial index.
        return {Typed(c, L(kEntryTable)),
                L(u"CREATE INDEX ix_ksiega_zapis_okres ON ksiega_zapis (id_firma, rodzaj, rok, miesiac)"),
                L(u"CREATE UNIQUE INDEX uq_ksiega_zapis_zrodlo ON ksiega_zapis (id_firma, rodzaj, zrodlo, id_zrodla) "
                  u"WHERE zrodlo > 0"),
                Typed(c, L(kRateTable)),
                Typed(c, L(kPeriodTable)),
                Typed(c, L(kInventoryTable)),
                Typed(c, L(kInventoryLineTable))};
    case 2: return {L(u"ALTER TABLE ksiega_zapis ADD id_wlasciciel INTEGER"), Typed(c, L(kSettingsTable))};
    case 3: return {L(u"ALTER TABLE ksiega_zapis ADD zbycie_majatku SMALLINT DEFAULT 0 NOT NULL")};
    case 4:
        return {L(u"ALTER TABLE ksiega_zapis ADD id_projekt INTEGER"),
                L(u"ALTER TABLE ksiega_zapis ADD narzut_projekt DECIMAL(9,2)"),
                L(u"CREATE INDEX ix_ksiega_zapis_projekt ON ksiega_zapis (id_projekt)")};
    case 5: return {L(u"ALTER TABLE spis_z_natury_pozycja ADD id_towar INTEGER")};
    case 6: return {L(u"ALTER TABLE spis_z_natury_pozycja ADD id_magazyn INTEGER")};
    case 7:
        return {Typed(c, L(kAccrualTable)),
                L(u"CREATE INDEX ix_koszt_rozliczenie_rok ON koszt_rozliczenie (id_firma, rok)")};
    case 8:
        return {L(u"ALTER TABLE spis_z_natury ADD spis_od ") + SqlDateTimeType(c),
                L(u"ALTER TABLE spis_z_natury ADD spis_do ") + SqlDateTimeType(c)};
    // An unknown version yields no statements, so RunStep would then execute nothing.
    default: return {};
    }
}

// For example, 10.005 becomes 10.01 and -10.005 becomes -10.01.
Money LedgerColumnAmount(Money value) { return RoundToGrosz(value); }

void RegisterLedgerMigrations(TDbMigrator& migrator, int lastVersion)
{
    // Zero or a negative number means all steps, and a number above the count is cut to it: 3
    // registers steps 1 to 3, 20 registers 1 to 8.
    const int last = lastVersion > 0 ? std::min(lastVersion, LedgerSchemaVersionCount()) : LedgerSchemaVersionCount();
    for (int version = 1; version <= last; ++version)
        migrator.AddProc(kLedgerMigrationModule, version, LedgerSchemaStepDescription(version),
                         [version](TDbConnection& c) { RunStep(c, version); });
}

void RegisterLedgerMigrations()
{
    // The flag makes concurrent first callers wait until the registration is complete. The
    // HasModule test inside covers a global migrator that already received the ledger steps
    // through the other overload, which would otherwise be added twice.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCompanyMigrations();
        if (!TDbMigrator::Global().HasModule(kLedgerMigrationModule))
            RegisterLedgerMigrations(TDbMigrator::Global());
    });
}

void EnsureLedgerTables(TDbConnection& connection)
{
    RegisterLedgerMigrations();
    // The company module must come first, as ksiega_zapis and other ledger tables refer to firma.
    // A failure there throws before the ledger module is tried.
    for (const QString& module : {kCompanyMigrationModule, kLedgerMigrationModule}) {
        QString error;
        if (!TDbMigrator::Global().MigrateModule(connection, module, error))
            throw ELedgerError(error);
    }
}

} // namespace vendaro
