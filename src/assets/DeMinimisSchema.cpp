// The tables of the de minimis register (migration module "PomocDeMinimis").
#include "assets/DeMinimisRepository.h"

#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "platform/db/DbConnection.h"

#include <array>
#include <mutex>

namespace vendaro {

namespace {

// Entry 0 describes version 1, and the length of the array is the number of schema versions. A new
// step needs an entry here and a case in DeMinimisSchemaStatements; with the entry alone the step
// would be registered but run no statement.
constexpr std::array<const char16_t*, 4> kStepDescriptions{
    u"Rejestr pomocy de minimis",
    u"Pomoc de minimis: dane podmiotu do formularza informacji",
    u"Pomoc de minimis: powiadomienie urzędu, stopy bazowe UOKiK",
    u"Pomoc de minimis: wakacje składkowe (właściciel, miesiąc, dzień udzielenia)",
};

// Thirteen digits before the point and two after it, for the amounts in zł and in euro.
const QString Money2 = QStringLiteral("DECIMAL(15,2)");
// Four decimals, used for percentages as well as for the euro rate.
const QString Rate4 = QStringLiteral("DECIMAL(9,4)");

// The type name comes from the connection's dialect, so the same column list serves each supported
// database.
QString Text(const TDbConnection& c, int length) { return SqlVarcharType(c, length); }

// Names and types go into the SQL as they are, without quoting, so pass only fixed texts from this
// code.
QString CreateTable(const QString& table, const QStringList& columns)
{
    return QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + u')';
}

// The first form of the register. Columns that steps 3 and 4 add must not be put in here: a fresh
// database runs all the steps in turn, and the later ALTER TABLE would meet a column that already
// exists.
QStringList AidsV1(const TDbConnection& c)
{
    const QString stamp = SqlDateTimeType(c);
    // Columns marked NOT NULL without a default have to be given by every insert: the company, the
    // grant date, the grantor and the description. The asset id may be null, as an aid need not
    // come from an asset.
    const QStringList columns = {
        QStringLiteral("id ") + SqlIdentityPrimaryKey(c),
        QStringLiteral("id_firma INTEGER NOT NULL"),
        QStringLiteral("rodzaj SMALLINT DEFAULT 1 NOT NULL"),
        QStringLiteral("stan SMALLINT DEFAULT 1 NOT NULL"),
        QStringLiteral("data_udzielenia ") + stamp + QStringLiteral(" NOT NULL"),
        QStringLiteral("podmiot ") + Text(c, 300) + QStringLiteral(" NOT NULL"),
        QStringLiteral("podstawa_prawna ") + Text(c, 500),
        QStringLiteral("forma ") + Text(c, 200),
        QStringLiteral("id_srodka_trwalego INTEGER"),
        QStringLiteral("opis ") + Text(c, 300) + QStringLiteral(" NOT NULL"),
        QStringLiteral("wartosc_poczatkowa ") + Money2 + QStringLiteral(" DEFAULT 0 NOT NULL"),
        QStringLiteral("kwota_odpisu ") + Money2 + QStringLiteral(" DEFAULT 0 NOT NULL"),
        QStringLiteral("miesiac_odpisu ") + stamp,
        QStringLiteral("stawka_amortyzacji ") + Rate4 + QStringLiteral(" DEFAULT 0 NOT NULL"),
        QStringLiteral("stawka_podatku ") + Rate4 + QStringLiteral(" DEFAULT 0 NOT NULL"),
        QStringLiteral("stopa_referencyjna ") + Rate4 + QStringLiteral(" DEFAULT 0 NOT NULL"),
        QStringLiteral("wartosc_zl ") + Money2 + QStringLiteral(" DEFAULT 0 NOT NULL"),
        QStringLiteral("kurs_euro ") + Rate4 + QStringLiteral(" DEFAULT 0 NOT NULL"),
        QStringLiteral("nr_zaswiadczenia ") + Text(c, 100),
        QStringLiteral("data_zaswiadczenia ") + stamp,
        QStringLiteral("uwagi ") + Text(c, 1000),
        QStringLiteral("utworzyl ") + Text(c, 50),
        QStringLiteral("data_utworzenia ") + stamp,
        QStringLiteral("data_modyfikacji ") + stamp,
    };
    // The table must come first, as the index is built on it. Company and then grant date suits
    // reading one company's aids in date order.
    return {CreateTable(QStringLiteral("pomoc_de_minimis"), columns),
            QStringLiteral("CREATE INDEX ix_pomoc_de_minimis_firma ON pomoc_de_minimis (id_firma, data_udzielenia)")};
}

// The company id is the primary key, so a company has at most one applicant row and a second
// insert for it fails. The key is not generated and must be supplied.
QStringList ApplicantV2(const TDbConnection& c)
{
    const QStringList columns = {
        QStringLiteral("id_firma INTEGER NOT NULL PRIMARY KEY"),
        QStringLiteral("identyfikator_gminy ") + Text(c, 7),
        QStringLiteral("forma_prawna ") + Text(c, 200),
        QStringLiteral("wielkosc SMALLINT DEFAULT 1 NOT NULL"),
        QStringLiteral("pkd ") + Text(c, 10),
        QStringLiteral("pkd_2007 SMALLINT DEFAULT 0 NOT NULL"),
        QStringLiteral("data_utworzenia ") + SqlDateTimeType(c),
        QStringLiteral("powiazania SMALLINT DEFAULT 0 NOT NULL"),
        QStringLiteral("powiazane_nip ") + Text(c, 500),
        QStringLiteral("powiazane_pomoc_euro ") + Money2 + QStringLiteral(" DEFAULT 0 NOT NULL"),
        QStringLiteral("przeksztalcenia SMALLINT DEFAULT 0 NOT NULL"),
        QStringLiteral("przeksztalcenia_opis ") + Text(c, 1000),
        QStringLiteral("rybolowstwo SMALLINT DEFAULT 0 NOT NULL"),
        QStringLiteral("rolnictwo SMALLINT DEFAULT 0 NOT NULL"),
        QStringLiteral("pomoc_na_rolnictwo SMALLINT DEFAULT 0 NOT NULL"),
        QStringLiteral("rozdzielnosc ") + Text(c, 500),
        QStringLiteral("pomoc_te_same_koszty SMALLINT DEFAULT 0 NOT NULL"),
        QStringLiteral("osoba ") + Text(c, 100),
        QStringLiteral("stanowisko ") + Text(c, 100),
        QStringLiteral("telefon ") + Text(c, 30),
        QStringLiteral("data_modyfikacji ") + SqlDateTimeType(c),
    };
    return {CreateTable(QStringLiteral("pomoc_de_minimis_podmiot"), columns)};
}

// Extends the register and adds the base-rate table, so step 1 must have run before it.
QStringList NoticeAndRatesV3(const TDbConnection& c)
{
    const QString stamp = SqlDateTimeType(c);
    // The start day is the key, so two rates cannot begin on the same moment. The end day may be
    // null, while the download time is required in each row.
    const QStringList columns = {
        QStringLiteral("data_od ") + stamp + QStringLiteral(" NOT NULL PRIMARY KEY"),
        QStringLiteral("data_do ") + stamp,
        QStringLiteral("stopa_bazowa ") + Rate4 + QStringLiteral(" NOT NULL"),
        QStringLiteral("data_pobrania ") + stamp + QStringLiteral(" NOT NULL"),
    };
    // The default lets the NOT NULL column be added to a table that already holds aids: they all
    // get 0.
    return {QStringLiteral("ALTER TABLE pomoc_de_minimis ADD urzad_powiadomiony SMALLINT DEFAULT 0 NOT NULL"),
            CreateTable(QStringLiteral("pomoc_de_minimis_stopa"), columns)};
}

// One column per statement, which avoids the differing syntax databases have for adding several at
// once. Aids stored earlier get a null owner, month and payment date, and 1 as the date mode.
QStringList HolidayV4(const TDbConnection& c)
{
    const QString add = QStringLiteral("ALTER TABLE pomoc_de_minimis ADD ");
    return {add + QStringLiteral("id_wlasciciela INTEGER"), add + QStringLiteral("okres_wakacji ") + SqlDateTimeType(c),
            add + QStringLiteral("tryb_daty SMALLINT DEFAULT 1 NOT NULL"),
            add + QStringLiteral("data_zaplaty ") + SqlDateTimeType(c)};
}

} // namespace

int DeMinimisSchemaVersionCount() { return int(kStepDescriptions.size()); }

// Versions count from 1, so version 4 reads entry 3. Anything outside the range gives an empty
// text instead of reading past the array.
QString DeMinimisSchemaStepDescription(int version)
{
    if (version < 1 || version > DeMinimisSchemaVersionCount())
        return {};
    return QString::fromUtf16(kStepDescriptions[size_t(version - 1)]);
}

// Builds the SQL afresh on each call and runs nothing. An unknown version gives an empty list, not
// an error.
QStringList DeMinimisSchemaStatements(const TDbConnection& connection, int version)
{
    switch (version) {
    case 1: return AidsV1(connection);
    case 2: return ApplicantV2(connection);
    case 3: return NoticeAndRatesV3(connection);
    case 4: return HolidayV4(connection);
    default: break;
    }
    return {};
}

// A `lastVersion` of 2 registers steps 1 and 2, a number above the count is cut to it, and 0 or
// less means all steps. There is no check for steps already present, so call it once per migrator;
// the overload without parameters makes that check for the global one.
void RegisterDeMinimisMigrations(TDbMigrator& migrator, int lastVersion)
{
    const int last =
        lastVersion > 0 ? std::min(lastVersion, DeMinimisSchemaVersionCount()) : DeMinimisSchemaVersionCount();
    // The lambda takes `version` by value because it runs after this loop has ended, when a
    // reference would dangle. The statements are built only then, as the column types depend on
    // the connection being migrated.
    for (int version = 1; version <= last; ++version)
        migrator.AddProc(kDeMinimisMigrationModule, version, DeMinimisSchemaStepDescription(version),
                         [version](TDbConnection& connection) {
                             for (const QString& sql : DeMinimisSchemaStatements(connection, version))
                                 connection.ExecDirect(sql);
                         });
    migrator.DeferModule(kDeMinimisMigrationModule);
}

void RegisterDeMinimisMigrations()
{
    // The check and the registration must happen under one lock, otherwise two threads could both
    // find the module missing and add its steps twice.
    static std::mutex lock;
    std::lock_guard guard(lock);
    if (!TDbMigrator::Global().HasModule(kDeMinimisMigrationModule))
        RegisterDeMinimisMigrations(TDbMigrator::Global());
}

} // namespace vendaro
