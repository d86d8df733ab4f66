/*
 * Builds the SQL that creates and extends the register's tables in eight numbered steps and hands
 * those steps to a migrator. Registration only stores one procedure per step; when the migrator
 * runs it, FixedAssetSchemaStatements picks the builder for that version and the statements are
 * executed one after another. The builders describe columns as TCol values, which ColumnSql turns
 * into SQL for the connection at hand, so one description serves databases with different type
 * names. The steps must run in ascending order, because later ones alter or refer to the card
 * table made by step 1.
 */
#include "assets/FixedAssetSchema.h"

#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "platform/db/DbConnection.h"

#include <array>
#include <vector>
#include <mutex>

namespace vendaro {

namespace {

// The position plus one is the step's version, and the array's size is the number of steps. A new
// step therefore needs an entry at the end, a larger size and a case in
// FixedAssetSchemaStatements; without the case it would be registered but run no statement.
constexpr std::array<const char16_t*, 8> kStepDescriptions{
    u"Ewidencja środków trwałych i WNiP, zmiany wartości i odpisy amortyzacyjne",
    u"Środki trwałe: faktura zakupu, z której utworzono kartę",
    u"Środki trwałe: amortyzacja sezonowa, VAT naliczony (korekta art. 91)",
    u"Środki trwałe: odliczenie VAT według proporcji (art. 90)",
    u"Środki trwałe: projekt (amortyzacja kosztem projektu - moduł Projekty)",
    u"Środki trwałe: odpisy z poprzedniego programu sprzed dnia przejścia (podgląd)",
    u"Środki trwałe: plan amortyzacji bilansowej, odpisy aktualizujące, środki trwałe w budowie",
    u"Środki trwałe: zbycie z ceną / wartością rynkową i VAT (faktura sprzedaży, wpis WEW)",
};

// One column: its name, its type and what follows the type. The type is
// either SQL as written or one of the kinds that differ between the
// databases: "key", "text" (with its length) or "stamp" (a date-time).
struct TCol {
    // The pointers own nothing. They are filled from string literals, which live as long as the
    // program, so a TCol can be copied freely.
    const char16_t* Name;
    const char16_t* Type;
    // Read only for the "text" kind. Other columns pass 0 just to reach Rest.
    int Length = 0;
    // NOT NULL and DEFAULT go here. Left empty, the column accepts NULL and has no default.
    const char16_t* Rest = u"";
};

// These words are compared by content, not by address. A type written as lowercase "text" is
// therefore taken for the kind, with its length, and not as SQL.
const char16_t* const Key = u"key";
const char16_t* const Text = u"text";
const char16_t* const Stamp = u"stamp";

// Copies a zero-terminated UTF-16 literal into a QString, Polish letters included.
QString L(const char16_t* text) { return QString::fromUtf16(text); }

// Gives one column definition as name, type and the optional rest. {stawka, DECIMAL(7,2), 0, NOT
// NULL DEFAULT 0} becomes "stawka DECIMAL(7,2) NOT NULL DEFAULT 0", whereas a "stamp" column gets
// the type name that SqlDateTimeType returns for this connection.
QString ColumnSql(const TDbConnection& c, const TCol& col)
{
    // Only the three kinds are translated. Anything else goes into the statement as written, so it
    // must be a type each supported database accepts.
    const QString type = L(col.Type);
    QString sql = L(col.Name) + u' ';
    if (type == L(Key))
        sql += SqlIdentityPrimaryKey(c);
    else if (type == L(Text))
        sql += SqlVarcharType(c, col.Length);
    else if (type == L(Stamp))
        sql += SqlDateTimeType(c);
    else
        sql += type;
    const QString rest = L(col.Rest);
    return rest.isEmpty() ? sql : sql + u' ' + rest;
}

// CREATE TABLE with the columns in their order and the constraints last.
QString CreateTable(const TDbConnection& c, const char16_t* table, const std::vector<TCol>& columns,
                    std::initializer_list<const char16_t*> constraints)
{
    // Columns and constraints share one list, so a single join puts the commas between them and a
    // table without constraints gets no trailing comma.
    QStringList parts;
    for (const TCol& col : columns)
        parts << ColumnSql(c, col);
    // The word CONSTRAINT is added here, so each text must begin with the constraint's name, as in
    // "uq_x UNIQUE (a, b)".
    for (const char16_t* constraint : constraints)
        parts << QStringLiteral("CONSTRAINT ") + L(constraint);
    return QStringLiteral("CREATE TABLE ") + L(table) + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + u')';
}

// Works on srodek_trwaly only. That table may already hold cards when a step runs, so a NOT NULL
// column added here needs a DEFAULT to fill the existing rows.
QString AddColumn(const TDbConnection& c, const TCol& col)
{
    return QStringLiteral("ALTER TABLE srodek_trwaly ADD ") + ColumnSql(c, col);
}

// The four audit columns of the step-7 tables, then the version.
const TCol Created{u"utworzyl", Text, 100};
// The two date-time columns and the version also serve tables outside step 7; the two user-name
// columns are used in that step alone.
const TCol CreatedAt{u"data_utworzenia", Stamp};
const TCol Changed{u"zmienil", Text, 100};
const TCol ChangedAt{u"data_modyfikacji", Stamp};
// Starts at 1, the same number Save gives a new card. Save's UPDATE compares this column to notice
// a change made by someone else.
const TCol Version{u"wersja", u"INTEGER", 0, u"NOT NULL DEFAULT 1"};

// The leading columns of a month's depreciation of a card, in this program
// and in the previous one, followed by the table's own.
std::vector<TCol> MonthColumns(std::initializer_list<TCol> own)
{
    std::vector<TCol> columns{{u"id", Key},
                              {u"id_firma", u"INTEGER", 0, u"NOT NULL"},
                              {u"id_srodek_trwaly", u"INTEGER", 0, u"NOT NULL"},
                              {u"rok", u"SMALLINT", 0, u"NOT NULL"},
                              {u"miesiac", u"SMALLINT", 0, u"NOT NULL"},
                              {u"kwota", u"DECIMAL(15,2)", 0, u"NOT NULL"},
                              {u"kwota_niekosztowa", u"DECIMAL(15,2)", 0, u"NOT NULL DEFAULT 0"},
                              {u"umorzenie", u"DECIMAL(15,2)", 0, u"NOT NULL"},
                              {u"wartosc_netto", u"DECIMAL(15,2)", 0, u"NOT NULL"}};
    // The table's own columns are appended, which keeps the shared ones first and in the same
    // order.
    columns.insert(columns.end(), own.begin(), own.end());
    return columns;
}

// The card table comes first because the other two refer to it by foreign key, and the index
// follows the table it is built on. The company table firma is not created by any step here; a
// database that checks references when a table is created needs it to exist already.
QStringList CreateFixedAssetTablesV1(const TDbConnection& c)
{
    // The constraints back the repository's rules. A number is unique within a company, so two
    // companies may both have "ST-1"; Save's own check is the one that ignores ASCII letter case.
    // A card has at most one depreciation row per year and month. The state is 1 or 2, and 2 is
    // what Delete treats as posted.
    return {
        CreateTable(c, u"srodek_trwaly",
                    {{u"id", Key},
                     {u"id_firma", u"INTEGER", 0, u"NOT NULL"},
                     {u"rodzaj", u"SMALLINT", 0, u"NOT NULL DEFAULT 1"},
                     {u"numer_inwentarzowy", Text, 30, u"NOT NULL"},
                     {u"nazwa", Text, 200, u"NOT NULL"},
                     {u"symbol_kst", Text, 3},
                     {u"rodzaj_wnip", u"SMALLINT", 0, u"NOT NULL DEFAULT 1"},
                     {u"data_nabycia", Stamp, 0, u"NOT NULL"},
                     {u"data_przyjecia", Stamp, 0, u"NOT NULL"},
                     {u"data_wprowadzenia", Stamp, 0, u"NOT NULL"},
                     {u"dokument", Text, 100},
                     {u"zrodlo", u"SMALLINT", 0, u"NOT NULL DEFAULT 1"},
                     {u"wartosc_poczatkowa", u"DECIMAL(15,2)", 0, u"NOT NULL"},
                     {u"procent_wykorzystania", u"DECIMAL(7,2)", 0, u"NOT NULL DEFAULT 100"},
                     {u"metoda", u"SMALLINT", 0, u"NOT NULL DEFAULT 1"},
                     {u"stawka", u"DECIMAL(7,2)", 0, u"NOT NULL DEFAULT 0"},
                     {u"wspolczynnik", u"DECIMAL(5,2)", 0, u"NOT NULL DEFAULT 1"},
                     {u"okres_indywidualny", u"INTEGER", 0, u"NOT NULL DEFAULT 0"},
                     {u"podstawa_indywidualna", u"SMALLINT", 0, u"NOT NULL DEFAULT 0"},
                     {u"budynek_krotki", u"SMALLINT", 0, u"NOT NULL DEFAULT 0"},
                     {u"lata_uzywania", u"INTEGER", 0, u"NOT NULL DEFAULT -1"},
                     {u"czestotliwosc", u"SMALLINT", 0, u"NOT NULL DEFAULT 1"},
                     {u"kwota_jednorazowa", u"DECIMAL(15,2)", 0, u"NOT NULL DEFAULT 0"},
                     {u"id_pojazd", u"INTEGER", 0, u"NOT NULL DEFAULT 0"},
                     {u"limit_wartosci", u"DECIMAL(15,2)", 0, u"NOT NULL DEFAULT 0"},
                     {u"umorzenie_poczatkowe", u"DECIMAL(15,2)", 0, u"NOT NULL DEFAULT 0"},
                     {u"odpisy_roku_przejscia", u"DECIMAL(15,2)", 0, u"NOT NULL DEFAULT 0"},
                     {u"data_zbycia", Stamp},
                     {u"sposob_zbycia", u"SMALLINT", 0, u"NOT NULL DEFAULT 0"},
                     {u"przyczyna_zbycia", Text, 500},
                     {u"uwagi", Text, 500},
                     Version,
                     CreatedAt,
                     ChangedAt},
                    {u"fk_srodek_trwaly_firma FOREIGN KEY (id_firma) REFERENCES firma (id)",
                     u"uq_srodek_trwaly_numer UNIQUE (id_firma, numer_inwentarzowy)",
                     u"ck_srodek_trwaly_wartosc CHECK (wartosc_poczatkowa > 0)"}),
        CreateTable(c, u"srodek_trwaly_zmiana",
                    {{u"id", Key},
                     {u"id_srodek_trwaly", u"INTEGER", 0, u"NOT NULL"},
                     {u"data", Stamp, 0, u"NOT NULL"},
                     {u"rodzaj", u"SMALLINT", 0, u"NOT NULL"},
                     {u"kwota", u"DECIMAL(15,2)", 0, u"NOT NULL DEFAULT 0"},
                     {u"stawka", u"DECIMAL(7,2)", 0, u"NOT NULL DEFAULT 0"},
                     {u"opis", Text, 500},
                     {u"dokument", Text, 100},
                     CreatedAt},
                    {u"fk_srodek_trwaly_zmiana_srodek FOREIGN KEY (id_srodek_trwaly) REFERENCES srodek_trwaly (id)"}),
        CreateTable(c, u"amortyzacja_odpis",
                    MonthColumns({{u"jednorazowy", u"SMALLINT", 0, u"NOT NULL DEFAULT 0"},
                                  {u"stan", u"SMALLINT", 0, u"NOT NULL DEFAULT 1"},
                                  {u"data_zaksiegowania", Stamp},
                                  {u"zaksiegowal", Text, 100},
                                  CreatedAt,
                                  ChangedAt}),
                    {u"fk_amortyzacja_odpis_srodek FOREIGN KEY (id_srodek_trwaly) REFERENCES srodek_trwaly (id)",
                     u"uq_amortyzacja_odpis_miesiac UNIQUE (id_srodek_trwaly, rok, miesiac)",
                     u"ck_amortyzacja_odpis_stan CHECK (stan IN (1, 2))"}),
        QStringLiteral("CREATE INDEX ix_amortyzacja_odpis_firma ON amortyzacja_odpis (id_firma, rok, miesiac)"),
    };
}

// Cards that exist when the step runs get 0, not NULL, as their invoice. There is no foreign key
// on the column; one would reject that 0, as no invoice would match it.
QStringList AddPurchaseInvoiceV2(const TDbConnection& c)
{
    // The column has to be added before the index that names it, so the order of the list matters.
    return {AddColumn(c, {u"id_faktura_zakupu", u"INTEGER", 0, u"NOT NULL DEFAULT 0"}),
            QStringLiteral("CREATE INDEX ix_srodek_trwaly_faktura ON srodek_trwaly (id_faktura_zakupu)")};
}

// The defaults decide what existing cards receive: no season months, zero input VAT, a deduction
// of 100 percent and no exemption on disposal.
QStringList AddSeasonAndInputVatV3(const TDbConnection& c)
{
    return {AddColumn(c, {u"sezon_miesiace", u"INTEGER", 0, u"NOT NULL DEFAULT 0"}),
            AddColumn(c, {u"vat_naliczony", u"DECIMAL(15,2)", 0, u"NOT NULL DEFAULT 0"}),
            AddColumn(c, {u"vat_odliczenie", u"DECIMAL(7,2)", 0, u"NOT NULL DEFAULT 100"}),
            AddColumn(c, {u"zbycie_zwolnione", u"SMALLINT", 0, u"NOT NULL DEFAULT 0"})};
}

// Existing cards get 0 in the flag, so a query can compare it without a NULL case.
QStringList AddVatProportionV4(const TDbConnection& c)
{
    return {AddColumn(c, {u"vat_proporcja", u"SMALLINT", 0, u"NOT NULL DEFAULT 0"})};
}

// Unlike the invoice columns, this one accepts NULL and has no default. Cards present when the
// step runs hold NULL, which a comparison with 0 does not find.
QStringList AddProjectV5(const TDbConnection& c)
{
    return {AddColumn(c, {u"id_projekt", u"INTEGER"}),
            QStringLiteral("CREATE INDEX ix_srodek_trwaly_projekt ON srodek_trwaly (id_projekt)")};
}

// The same monthly layout as amortyzacja_odpis, but without a state column, so these rows carry no
// posted mark. Each table has its own unique key: one month of a card may appear once in each of
// them.
QStringList AddPreviousDepreciationV6(const TDbConnection& c)
{
    return {
        CreateTable(c, u"amortyzacja_odpis_poprzedni", MonthColumns({{u"zrodlo", Text, 50}, CreatedAt}),
                    {u"fk_amortyzacja_poprzedni_srodek FOREIGN KEY (id_srodek_trwaly) REFERENCES srodek_trwaly (id)",
                     u"uq_amortyzacja_poprzedni_miesiac UNIQUE (id_srodek_trwaly, rok, miesiac)"}),
        QStringLiteral("CREATE INDEX ix_amortyzacja_poprzedni_firma ON amortyzacja_odpis_poprzedni (id_firma, rok, miesiac)"),
    };
}

// Adds six tables and leaves the card table unchanged. Amounts here are DECIMAL(18,2), wider than
// the (15,2) of the earlier steps. The construction table must be created before its lines, which
// refer to it, and each index after its table.
QStringList AddBalancePlanV7(const TDbConnection& c)
{
    // What the constraints guarantee: a company has one period per start date, and a period may
    // begin and end on the same day; a card has at most one balance-sheet plan and one units row
    // per month; write-down and construction amounts are above zero, so their direction must come
    // from rodzaj and not from a sign. A construction line may have no card, and its card column
    // has no foreign key, which is why Delete clears such lines itself.
    return {
        CreateTable(c, u"srodek_trwaly_bilans_okres",
                    {{u"id", Key},
                     {u"id_firma", u"INTEGER", 0, u"NOT NULL"},
                     {u"data_od", Stamp, 0, u"NOT NULL"},
                     {u"data_do", Stamp, 0, u"NOT NULL"},
                     Created,
                     CreatedAt},
                    {u"fk_srodek_trwaly_bilans_okres_firma FOREIGN KEY (id_firma) REFERENCES firma (id)",
                     u"uq_srodek_trwaly_bilans_okres_od UNIQUE (id_firma, data_od)",
                     u"ck_srodek_trwaly_bilans_okres_daty CHECK (data_do >= data_od)"}),
        CreateTable(c, u"srodek_trwaly_bilansowy",
                    {{u"id", Key},
                     {u"id_srodek_trwaly", u"INTEGER", 0, u"NOT NULL"},
                     {u"metoda", u"SMALLINT", 0, u"NOT NULL DEFAULT 1"},
                     {u"stawka", u"DECIMAL(7,2)", 0, u"NOT NULL DEFAULT 0"},
                     {u"wspolczynnik", u"DECIMAL(5,2)", 0, u"NOT NULL DEFAULT 1"},
                     {u"okres_uzytkowania", u"INTEGER", 0, u"NOT NULL DEFAULT 0"},
                     {u"wartosc_rezydualna", u"DECIMAL(18,2)", 0, u"NOT NULL DEFAULT 0"},
                     {u"wartosc_poczatkowa", u"DECIMAL(18,2)", 0, u"NOT NULL DEFAULT 0"},
                     {u"miesiac_od", Stamp},
                     {u"jednostki_razem", u"DECIMAL(18,4)", 0, u"NOT NULL DEFAULT 0"},
                     {u"umorzenie_poczatkowe", u"DECIMAL(18,2)", 0, u"NOT NULL DEFAULT 0"},
                     {u"miesiac_przejscia", Stamp},
                     {u"uwagi", Text, 500},
                     Created,
                     CreatedAt,
                     Changed,
                     ChangedAt,
                     Version},
                    {u"fk_srodek_trwaly_bilansowy_srodek FOREIGN KEY (id_srodek_trwaly) REFERENCES srodek_trwaly (id)",
                     u"uq_srodek_trwaly_bilansowy_srodek UNIQUE (id_srodek_trwaly)",
                     u"ck_srodek_trwaly_bilansowy_metoda CHECK (metoda BETWEEN 1 AND 6)"}),
        CreateTable(c, u"srodek_trwaly_odpis_aktualizujacy",
                    {{u"id", Key},
                     {u"id_srodek_trwaly", u"INTEGER", 0, u"NOT NULL"},
                     {u"data", Stamp, 0, u"NOT NULL"},
                     {u"rodzaj", u"SMALLINT", 0, u"NOT NULL"},
                     {u"kwota", u"DECIMAL(18,2)", 0, u"NOT NULL"},
                     {u"opis", Text, 500},
                     {u"dokument", Text, 100},
                     Created,
                     CreatedAt},
                    {u"fk_srodek_trwaly_odpis_akt_srodek FOREIGN KEY (id_srodek_trwaly) REFERENCES srodek_trwaly (id)",
                     u"ck_srodek_trwaly_odpis_akt_rodzaj CHECK (rodzaj IN (1, 2))",
                     u"ck_srodek_trwaly_odpis_akt_kwota CHECK (kwota > 0)"}),
        QStringLiteral("CREATE INDEX ix_srodek_trwaly_odpis_akt_srodek ON srodek_trwaly_odpis_aktualizujacy (id_srodek_trwaly, data)"),
        CreateTable(c, u"srodek_trwaly_bilans_jednostki",
                    {{u"id", Key},
                     {u"id_srodek_trwaly", u"INTEGER", 0, u"NOT NULL"},
                     {u"rok", u"SMALLINT", 0, u"NOT NULL"},
                     {u"miesiac", u"SMALLINT", 0, u"NOT NULL"},
                     {u"jednostki", u"DECIMAL(18,4)", 0, u"NOT NULL"}},
                    {u"fk_srodek_trwaly_bilans_jedn_srodek FOREIGN KEY (id_srodek_trwaly) REFERENCES srodek_trwaly (id)",
                     u"uq_srodek_trwaly_bilans_jedn_miesiac UNIQUE (id_srodek_trwaly, rok, miesiac)",
                     u"ck_srodek_trwaly_bilans_jedn_miesiac CHECK (miesiac BETWEEN 1 AND 12)"}),
        CreateTable(c, u"srodek_trwaly_budowa",
                    {{u"id", Key},
                     {u"id_firma", u"INTEGER", 0, u"NOT NULL"},
                     {u"numer", Text, 30, u"NOT NULL"},
                     {u"nazwa", Text, 200, u"NOT NULL"},
                     {u"data_rozpoczecia", Stamp, 0, u"NOT NULL"},
                     {u"uwagi", Text, 500},
                     Created,
                     CreatedAt,
                     Changed,
                     ChangedAt,
                     Version},
                    {u"fk_srodek_trwaly_budowa_firma FOREIGN KEY (id_firma) REFERENCES firma (id)",
                     u"uq_srodek_trwaly_budowa_numer UNIQUE (id_firma, numer)"}),
        CreateTable(c, u"srodek_trwaly_budowa_pozycja",
                    {{u"id", Key},
                     {u"id_srodek_trwaly_budowa", u"INTEGER", 0, u"NOT NULL"},
                     {u"data", Stamp, 0, u"NOT NULL"},
                     {u"rodzaj", u"SMALLINT", 0, u"NOT NULL"},
                     {u"kwota", u"DECIMAL(18,2)", 0, u"NOT NULL"},
                     {u"id_srodek_trwaly", u"INTEGER"},
                     {u"id_faktura_zakupu", u"INTEGER", 0, u"NOT NULL DEFAULT 0"},
                     {u"dokument", Text, 100},
                     {u"opis", Text, 500},
                     Created,
                     CreatedAt},
                    {u"fk_srodek_trwaly_budowa_poz_budowa FOREIGN KEY (id_srodek_trwaly_budowa) REFERENCES srodek_trwaly_budowa (id)",
                     u"ck_srodek_trwaly_budowa_poz_rodzaj CHECK (rodzaj IN (1, 2, 3))",
                     u"ck_srodek_trwaly_budowa_poz_kwota CHECK (kwota > 0)"}),
        QStringLiteral("CREATE INDEX ix_srodek_trwaly_budowa_poz_budowa ON srodek_trwaly_budowa_pozycja (id_srodek_trwaly_budowa, data)"),
        QStringLiteral("CREATE INDEX ix_srodek_trwaly_budowa_poz_srodek ON srodek_trwaly_budowa_pozycja (id_srodek_trwaly)"),
    };
}

// The VAT rate is text and may be NULL, so existing cards show no rate at all, while the amounts
// and the two link columns start at 0. The links have no foreign keys.
QStringList AddDisposalSaleV8(const TDbConnection& c)
{
    return {AddColumn(c, {u"zbycie_wartosc", u"DECIMAL(15,2)", 0, u"NOT NULL DEFAULT 0"}),
            AddColumn(c, {u"zbycie_stawka_vat", Text, 10}),
            AddColumn(c, {u"zbycie_vat", u"DECIMAL(15,2)", 0, u"NOT NULL DEFAULT 0"}),
            AddColumn(c, {u"id_faktura_sprzedazy", u"INTEGER", 0, u"NOT NULL DEFAULT 0"}),
            AddColumn(c, {u"id_rejestr_vat_zbycie", u"INTEGER", 0, u"NOT NULL DEFAULT 0"}),
            QStringLiteral("CREATE INDEX ix_srodek_trwaly_faktura_sprzedazy ON srodek_trwaly (id_faktura_sprzedazy)")};
}

} // namespace

// Taken from the descriptions, so the count can't drift from them.
int FixedAssetSchemaVersionCount() { return int(kStepDescriptions.size()); }

// Versions count from 1 and the array from 0: version 1 reads entry 0 and version 8 entry 7.
// Versions 0 and 9 give an empty string instead of reading outside the array.
QString FixedAssetSchemaStepDescription(int version)
{
    if (version < 1 || version > FixedAssetSchemaVersionCount())
        return {};
    return L(kStepDescriptions[size_t(version - 1)]);
}

// Only builds the texts and runs nothing, so the SQL of a step can be inspected without changing
// the database. The connection is needed to choose the type names.
QStringList FixedAssetSchemaStatements(const TDbConnection& c, int version)
{
    switch (version) {
    case 1: return CreateFixedAssetTablesV1(c);
    case 2: return AddPurchaseInvoiceV2(c);
    case 3: return AddSeasonAndInputVatV3(c);
    case 4: return AddVatProportionV4(c);
    case 5: return AddProjectV5(c);
    case 6: return AddPreviousDepreciationV6(c);
    case 7: return AddBalancePlanV7(c);
    case 8: return AddDisposalSaleV8(c);
    default: break;
    }
    // An unknown version yields an empty list, not an error.
    return {};
}

void RegisterFixedAssetMigrations(TDbMigrator& migrator, int lastVersion)
{
    // Anything from 0 down means all steps, and a number that is too high is cut to the last one:
    // 3 registers steps 1 to 3, 99 registers all eight.
    const int last =
        lastVersion > 0 ? std::min(lastVersion, FixedAssetSchemaVersionCount()) : FixedAssetSchemaVersionCount();
    // Steps are added in ascending order. Each procedure captures its version by value, because
    // the loop variable is gone by the time the migrator calls it.
    for (int version = 1; version <= last; ++version)
        migrator.AddProc(kFixedAssetMigrationModule, version, FixedAssetSchemaStepDescription(version),
                         [version](TDbConnection& connection) {
                             // The SQL is built when the step runs, from the connection passed in
                             // then, so registration needs no open database.
                             for (const QString& sql : FixedAssetSchemaStatements(connection, version))
                                 connection.ExecDirect(sql);
                         });
    // Deferral applies to the module as a whole, not to single steps.
    migrator.DeferModule(kFixedAssetMigrationModule);
}

void RegisterFixedAssetMigrations()
{
    // The mutex makes the test and the registration one unit. Without it two threads could both
    // find the module missing and add its steps twice. C++ guarantees that a local static is
    // initialized once, even with several threads.
    static std::mutex lock;
    std::lock_guard guard(lock);
    // A repeated call stops here. The call below passes a migrator, so it selects the other
    // overload, whose default of 0 registers every step.
    if (!TDbMigrator::Global().HasModule(kFixedAssetMigrationModule))
        RegisterFixedAssetMigrations(TDbMigrator::Global());
}

} // namespace vendaro
