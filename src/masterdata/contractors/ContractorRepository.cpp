// The contractor repository's schema and statements, its construction and
// company scope, and the reading of cards, accounts, links and lists.
// The saves and deletions are in ContractorRepositorySave.cpp.
#include "masterdata/contractors/ContractorRepository.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "masterdata/contractors/ContractorSql.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/contractors/ContractorChangeHistory.h"
#include "masterdata/contractors/ContractorValidation.h"
#include "masterdata/contractors/ContractorRowMaps.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSqlDriver>
#include <algorithm>
#include <array>
#include <deque>
#include <mutex>

namespace vendaro {

namespace {

// The database a list of VIES-active NIPs was read from: the connection and its file.
QString ViesListSource(const TDbConnection& c) { return c.Name() + u'|' + c.Params().Database; }

// The number a contractor adds to that list: the query of RefreshViesActiveNips, for one card.
QString ViesNip(const TContractor& c) { return c.TaxIdType == tiNip && c.ViesActive ? NormalizeNip(c.TaxId) : QString(); }

// The text stops at WHERE, so the caller adds the condition and the order. id_kontrahent has to
// stay the second column, because ReadGroupedByOwner takes the owner from field 1.
const QString kAccountSelect = QStringLiteral(
    "SELECT id, id_kontrahent, kolejnosc, numer_rachunku, waluta, swift, nazwa_banku, opis, domyslny, "
    "status_bialej_listy, data_bialej_listy, numer_zapytania_bialej_listy FROM kontrahent_rachunek WHERE ");

// Each link is read together with the current names, tax number and address of the card it points
// to (alias k), so a rename there shows in the link without touching kontrahent_powiazanie. Here
// too the owner must stay the second column for ReadGroupedByOwner.
const QString kLinkSelect = QStringLiteral(
    "SELECT p.id, p.id_kontrahent, p.id_kontrahent_powiazany, p.rola, p.opis_roli, p.udzial, k.nazwa_skrocona, "
    "k.nazwa, k.rodzaj_identyfikatora, k.kraj_identyfikatora, k.identyfikator_podatkowy, k.kod_kraju, "
    "k.adres_linia1, k.adres_linia2, k.gln FROM kontrahent_powiazanie p JOIN kontrahent k ON k.id = "
    "p.id_kontrahent_powiazany WHERE ");

// The column list comes from the same map that TCardReader reads with, so a column added to the
// map is both selected and read. The caller adds the WHERE clause.
QString CardSelect() { return QStringLiteral("SELECT ") + contractormaps::Card().ColumnList() + QStringLiteral(" FROM kontrahent"); }

QString UnsupportedProviderMessage(const QString& provider)
{
    return Format("Kontrahenci są obsługiwani w bazach SQL Server i SQLite (wybrano: %s).", provider);
}

// The cards of one result: the columns looked up once, as a list of many
// thousand contractors reads them.
class TCardReader {
public:
    // Build it after the query is opened, as the callers here do, because the column positions are
    // taken from the result. It keeps a reference to the query, which must therefore outlive it.
    explicit TCardReader(const TDbQuery& q)
        : FQuery(q), FReader(contractormaps::Card().Reader(q)), FModified(q.FieldIndex(u"data_modyfikacji")),
          FCreated(q.FieldIndex(u"data_utworzenia"))
    {
    }
    // Reads the row the query stands on and does not advance; the caller moves with Next. Parent
    // details, accounts and links are not filled here: FindById and GetContractors add them.
    TContractor Read() const
    {
        TContractor c = FReader.Read();
        contractormaps::ReadModified(FQuery, FModified, FCreated, c);
        return c;
    }

private:
    const TDbQuery& FQuery;
    TRowMap<TContractor>::TReader FReader;
    // Positions in the result of data_modyfikacji and data_utworzenia, which ReadModified receives
    // together instead of the column map handling them.
    int FModified;
    int FCreated;
};

// A link reads in its normal form; an account as stored.
TContractorLink Normalized(const TContractorLink& link) { return link.Normalized(); }
// This overload lets the ReadGroupedByOwner template use one name for both record types. It
// returns its own argument, so the result of a call on a temporary must be used within the same
// expression, as the append there does.
const TContractorBankAccount& Normalized(const TContractorBankAccount& account) { return account; }

// The Polish alphabet with letter case ignored, as the program's collation
// orders it; one collator per thread, as QCollator is not to be shared.
QCollator& PolishCollator()
{
    thread_local QCollator collator = [] {
        QCollator c(QLocale(QLocale::Polish, QLocale::Poland));
        // Names that differ only in letter case compare as equal, which leaves their order to the
        // id in SortedOrder.
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// Rows of accounts or links ordered by their owner (column 1) into one list
// per owner: one lookup per owner, not per row.
template <typename TList, typename TRecord>
void ReadGroupedByOwner(TDbQuery& q, QHash<int, TList>& groups, const TRowMap<TRecord>& map)
{
    // The null group, not the zero owner, marks that no row has been seen yet.
    int owner = 0;
    TList* group = nullptr;
    q.Open();
    // Made after Open, as the column positions come from the opened result.
    const auto reader = map.Reader(q);
    for (; !q.Eof(); q.Next()) {
        const int id = q.Field(1).AsInteger();
        // Rows with owners 5, 5, 8 cost two hash lookups, not three. Rows that came unordered
        // would still land in the right lists, since the lookup finds an existing group again;
        // they would just cost more lookups.
        if (!group || id != owner) {
            owner = id;
            // The lookup creates an empty list for a new owner. An insertion into a QHash can move
            // its values, so the pointer is taken afresh in the same step that may insert and is
            // not kept across another insertion.
            group = &groups[id];
        }
        group->append(Normalized(reader.Read()));
    }
}

// The order of the list: short name in the Polish alphabet, then id. Sort keys
// are made once per contractor, so a long list costs one key each.
std::vector<size_t> SortedOrder(const std::deque<TContractor>& list, const std::vector<size_t>& chosen)
{
    QCollator& collator = PolishCollator();
    // A key is made for each record of the list, chosen or not, because the positions in `chosen`
    // index the full list and the keys must line up with it.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(list.size());
    for (const TContractor& c : list)
        keys.push_back(collator.sortKey(c.ShortName));
    std::vector<size_t> order = chosen;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        // Ids break ties, since std::sort does not keep equal elements in their former order.
        // Cards "ABC" with id 12 and "abc" with id 7 have equal keys, so 7 comes first, and
        // repeated reads give the same list.
        const int r = keys[a].compare(keys[b]);
        return r != 0 ? r < 0 : list[a].Id < list[b].Id;
    });
    return order;
}

// SQL Server takes ADD without the word COLUMN, while SQLite's form has it. The definition carries
// the name, the type and the nullability.
QString AddColumn(const TDbConnection& c, const QString& definition)
{
    return (IsSqlServerConnection(c) ? QStringLiteral("ALTER TABLE kontrahent ADD ")
                                     : QStringLiteral("ALTER TABLE kontrahent ADD COLUMN "))
        + definition;
}

// Bounds the registration loop and sizes the descriptions. A new step needs this number raised, a
// description added and a case in SchemaStatements; an omitted description still compiles and
// leaves a null pointer at the end of the array.
constexpr int kSchemaVersions = 7;

// Indexed by version minus one: step 3 takes element 2.
const std::array<const char16_t*, kSchemaVersions> kStepDescriptions{
    u"Tabele kontrahentów i rachunków bankowych",
    u"Powiązania domyślne kontrahentów (podmioty trzecie na fakturach)",
    u"Kontrahenci przypisani do firmy (id_firma)",
    u"REGON kontrahenta",
    u"Podmiot powiązany (art. 23m ustawy o PIT) - poza metodą kasową PIT",
    u"Polski NIP aktywny w VIES (podatnik VAT UE)",
    u"E-mail kontrahenta do wysyłki dokumentów",
};

// The table as step 1 creates it. Columns such as id_firma, regon and vies_aktywny are absent on
// purpose of order: steps 3 to 7 add them, and putting one here too would make its step fail on a
// new database with a duplicate column. The checks tie columns together: identifier type 4 goes
// with a null number and the other types with a number, and a card has either no parent and role
// 0, or a parent and role 2, 8 or 10.
QStringList ContractorTableStatements(const TDbConnection& c)
{
    // A text column of the given length that accepts null, spelled for the connection's dialect.
    const auto text = [&c](int length) { return NullableSqlType(c, SqlVarcharType(c, length)); };
    const QString dateTime = NullableSqlType(c, SqlDateTimeType(c));
    return {QStringLiteral("CREATE TABLE kontrahent (id ") + SqlIdentityPrimaryKey(c)
                + QStringLiteral(", nazwa_skrocona ") + SqlVarcharType(c, 100) + QStringLiteral(" NOT NULL")
                + QStringLiteral(", nazwa ") + SqlVarcharType(c, 512) + QStringLiteral(" NOT NULL")
                + QStringLiteral(", rodzaj_identyfikatora SMALLINT DEFAULT 1 NOT NULL")
                + QStringLiteral(", kraj_identyfikatora ") + text(2)
                + QStringLiteral(", identyfikator_podatkowy ") + text(50)
                + QStringLiteral(", eori ") + text(256)
                + QStringLiteral(", kod_kraju ") + SqlVarcharType(c, 2) + QStringLiteral(" DEFAULT 'PL' NOT NULL")
                + QStringLiteral(", adres_linia1 ") + text(512)
                + QStringLiteral(", adres_linia2 ") + text(512)
                + QStringLiteral(", gln ") + text(13)
                + QStringLiteral(", ma_adres_koresp SMALLINT DEFAULT 0 NOT NULL")
                + QStringLiteral(", koresp_kod_kraju ") + text(2)
                + QStringLiteral(", koresp_adres_linia1 ") + text(512)
                + QStringLiteral(", koresp_adres_linia2 ") + text(512)
                + QStringLiteral(", koresp_gln ") + text(13)
                + QStringLiteral(", email ") + text(255)
                + QStringLiteral(", telefon ") + text(16)
                + QStringLiteral(", numer_klienta ") + text(256)
                + QStringLiteral(", id_kontrahent_nadrzedny INTEGER NULL")
                + QStringLiteral(", rola_podmiotu SMALLINT DEFAULT 0 NOT NULL")
                + QStringLiteral(", forma_platnosci SMALLINT DEFAULT 0 NOT NULL")
                + QStringLiteral(", termin_platnosci_dni SMALLINT DEFAULT 0 NOT NULL")
                + QStringLiteral(", status_vat SMALLINT DEFAULT 0 NOT NULL")
                + QStringLiteral(", data_statusu_vat ") + dateTime
                + QStringLiteral(", numer_zapytania_vat ") + text(50)
                + QStringLiteral(", zrodlo SMALLINT DEFAULT 1 NOT NULL")
                + QStringLiteral(", aktywny SMALLINT DEFAULT 1 NOT NULL")
                + QStringLiteral(", uwagi ") + NullableSqlType(c, SqlLongTextType(c))
                + QStringLiteral(", data_utworzenia ") + dateTime
                + QStringLiteral(", data_modyfikacji ") + dateTime
                + QStringLiteral(", CONSTRAINT fk_kontrahent_nadrzedny FOREIGN KEY (id_kontrahent_nadrzedny) "
                                 "REFERENCES kontrahent (id)")
                + QStringLiteral(", CONSTRAINT ck_kontrahent_rodzaj_identyfikatora CHECK (rodzaj_identyfikatora "
                                 "BETWEEN 1 AND 5)")
                + QStringLiteral(", CONSTRAINT ck_kontrahent_identyfikator CHECK ((rodzaj_identyfikatora = 4 AND "
                                 "identyfikator_podatkowy IS NULL) OR (rodzaj_identyfikatora <> 4 AND "
                                 "identyfikator_podatkowy IS NOT NULL))")
                + QStringLiteral(", CONSTRAINT ck_kontrahent_nadrzedny CHECK ((id_kontrahent_nadrzedny IS NULL AND "
                                 "rola_podmiotu = 0) OR (id_kontrahent_nadrzedny IS NOT NULL AND rola_podmiotu IN "
                                 "(2, 8, 10))))"),
            QStringLiteral("CREATE INDEX ix_kontrahent_identyfikator ON kontrahent (rodzaj_identyfikatora, "
                           "identyfikator_podatkowy)"),
            QStringLiteral("CREATE INDEX ix_kontrahent_nazwa_skrocona ON kontrahent (nazwa_skrocona)"),
            QStringLiteral("CREATE INDEX ix_kontrahent_nadrzedny ON kontrahent (id_kontrahent_nadrzedny)")};
}

// Accounts belong to their contractor: the cascade removes them when the card's row is deleted.
// The index on id_kontrahent serves the reads by owner, as a foreign key creates none by itself in
// either database.
QStringList AccountTableStatements(const TDbConnection& c)
{
    const auto text = [&c](int length) { return NullableSqlType(c, SqlVarcharType(c, length)); };
    return {QStringLiteral("CREATE TABLE kontrahent_rachunek (id ") + SqlIdentityPrimaryKey(c)
                + QStringLiteral(", id_kontrahent INTEGER NOT NULL")
                + QStringLiteral(", kolejnosc SMALLINT DEFAULT 0 NOT NULL")
                + QStringLiteral(", numer_rachunku ") + SqlVarcharType(c, 34) + QStringLiteral(" NOT NULL")
                + QStringLiteral(", waluta ") + SqlVarcharType(c, 3) + QStringLiteral(" DEFAULT 'PLN' NOT NULL")
                + QStringLiteral(", swift ") + text(11)
                + QStringLiteral(", nazwa_banku ") + text(256)
                + QStringLiteral(", opis ") + text(256)
                + QStringLiteral(", domyslny SMALLINT DEFAULT 0 NOT NULL")
                + QStringLiteral(", status_bialej_listy SMALLINT DEFAULT 0 NOT NULL")
                + QStringLiteral(", data_bialej_listy ") + NullableSqlType(c, SqlDateTimeType(c))
                + QStringLiteral(", numer_zapytania_bialej_listy ") + text(50)
                + QStringLiteral(", CONSTRAINT fk_kontrahent_rachunek_kontrahent FOREIGN KEY (id_kontrahent) "
                                 "REFERENCES kontrahent (id) ON DELETE CASCADE)"),
            QStringLiteral("CREATE INDEX ix_kontrahent_rachunek_kontrahent ON kontrahent_rachunek (id_kontrahent)")};
}

// The body of a registered migration step, run when the migrator reaches it. The provider is
// checked again here because the migrator passes in the connection, which need not have gone
// through a repository's constructor.
void RunSchemaStep(TDbConnection& connection, int version)
{
    const QString provider = ConnectionProviderName(connection);
    if (!TContractorRepository::IsSupportedProvider(provider))
        throw EContractorError(UnsupportedProviderMessage(provider));
    QStringList statements;
    if (version == 1) {
        // The tables may exist from an earlier program that created them itself.
        if (!TableExists(connection, QStringLiteral("kontrahent")))
            statements << ContractorTableStatements(connection);
        // The two tables are tested separately, so a database that has just one of them gets the
        // other. An existing table is left as it stands, and its indexes are not created either,
        // as they come in the same statement list.
        if (!TableExists(connection, QStringLiteral("kontrahent_rachunek")))
            statements << AccountTableStatements(connection);
    } else {
        statements = TContractorRepository::SchemaStatements(connection, version);
    }
    // The order matters: a table comes before its indexes. An exception from one statement stops
    // the rest of the step.
    for (const QString& sql : statements)
        connection.ExecDirect(sql);
}

} // namespace

void RegisterContractorMigrations()
{
    // Concurrent callers wait in call_once until the first one has finished registering, so none
    // goes on with a partly filled module.
    static std::once_flag once;
    std::call_once(once, [] {
        TDbMigrator& migrator = TDbMigrator::Global();
        // Leaves a module of this name that is already in the global migrator alone, rather than
        // adding its steps a second time.
        if (migrator.HasModule(kContractorMigrationModule))
            return;
        // Nothing touches a database here; the steps are just recorded. The lambda copies the
        // version because it runs after the loop variable is gone.
        for (int version = 1; version <= kSchemaVersions; ++version)
            migrator.AddProc(kContractorMigrationModule, version,
                             QString::fromUtf16(kStepDescriptions[size_t(version - 1)]),
                             [version](TDbConnection& c) { RunSchemaStep(c, version); });
    });
}

// ---- schema and statements -------------------------------------------------------------------

int TContractorRepository::SchemaVersionCount() { return kSchemaVersions; }

// Builds the text of one step without running it. For version 1 it gives both tables
// unconditionally; the test for tables that already exist is made in RunSchemaStep.
QStringList TContractorRepository::SchemaStatements(const TDbConnection& c, int version)
{
    const bool sqlServer = IsSqlServerConnection(c);
    switch (version) {
    case 1: return ContractorTableStatements(c) + AccountTableStatements(c);
    case 2:
        // Deleting a contractor removes the links it owns, but the second foreign key has no
        // cascade, so a contractor that others link to cannot be deleted while those links exist
        // and keys are enforced. SQL Server would refuse a second cascading path between the same
        // two tables. Role 0 requires a description and the other roles forbid one. A share goes
        // with role 4 alone: 33.5 is accepted there and rejected with role 3. DECIMAL(9,6) leaves
        // three digits before the point, enough for 100.
        return {QStringLiteral("CREATE TABLE kontrahent_powiazanie (id ") + SqlIdentityPrimaryKey(c)
                    + QStringLiteral(", id_kontrahent INTEGER NOT NULL")
                    + QStringLiteral(", id_kontrahent_powiazany INTEGER NOT NULL")
                    + QStringLiteral(", kolejnosc SMALLINT DEFAULT 0 NOT NULL")
                    + QStringLiteral(", rola SMALLINT NOT NULL")
                    + QStringLiteral(", opis_roli ") + NullableSqlType(c, SqlVarcharType(c, 256))
                    + QStringLiteral(", udzial ") + NullableSqlType(c, QStringLiteral("DECIMAL(9,6)"))
                    + QStringLiteral(", CONSTRAINT fk_kontrahent_powiazanie_kontrahent FOREIGN KEY (id_kontrahent) "
                                     "REFERENCES kontrahent (id) ON DELETE CASCADE")
                    + QStringLiteral(", CONSTRAINT fk_kontrahent_powiazanie_powiazany FOREIGN KEY "
                                     "(id_kontrahent_powiazany) REFERENCES kontrahent (id)")
                    + QStringLiteral(", CONSTRAINT ck_kontrahent_powiazanie_rola CHECK (rola BETWEEN 0 AND 11)")
                    + QStringLiteral(", CONSTRAINT ck_kontrahent_powiazanie_opis CHECK ((rola = 0 AND opis_roli IS NOT "
                                     "NULL) OR (rola <> 0 AND opis_roli IS NULL))")
                    + QStringLiteral(", CONSTRAINT ck_kontrahent_powiazanie_udzial CHECK (udzial IS NULL OR (rola = 4 "
                                     "AND udzial BETWEEN 0 AND 100))")
                    + QStringLiteral(", CONSTRAINT ck_kontrahent_powiazanie_rozne CHECK (id_kontrahent <> "
                                     "id_kontrahent_powiazany))"),
                QStringLiteral("CREATE INDEX ix_kontrahent_powiazanie_kontrahent ON kontrahent_powiazanie "
                               "(id_kontrahent)"),
                QStringLiteral("CREATE INDEX ix_kontrahent_powiazanie_powiazany ON kontrahent_powiazanie "
                               "(id_kontrahent_powiazany)")};
    case 3:
        // The column accepts null, so existing cards stay valid without a company; they are the
        // ones a repository built without a company id sees. The key refers to firma, which is why
        // CreateSchema runs the company module first.
        return {sqlServer ? QStringLiteral("ALTER TABLE kontrahent ADD id_firma INT NULL CONSTRAINT "
                                           "fk_kontrahent_firma REFERENCES firma (id)")
                          : QStringLiteral("ALTER TABLE kontrahent ADD COLUMN id_firma INTEGER CONSTRAINT "
                                           "fk_kontrahent_firma REFERENCES firma (id)"),
                QStringLiteral("CREATE INDEX ix_kontrahent_firma ON kontrahent (id_firma)")};
    case 4: return {AddColumn(c, QStringLiteral("regon ") + NullableSqlType(c, SqlVarcharType(c, 14)))};
    // The default is what lets a NOT NULL column be added to a table that already holds rows:
    // existing cards get 0.
    case 5: return {AddColumn(c, QStringLiteral("podmiot_powiazany SMALLINT DEFAULT 0 NOT NULL"))};
    case 6:
        return {AddColumn(c, QStringLiteral("vies_aktywny SMALLINT DEFAULT 0 NOT NULL")),
                AddColumn(c, QStringLiteral("data_vies ") + NullableSqlType(c, SqlDateTimeType(c)))};
    case 7: return {AddColumn(c, QStringLiteral("email_dokumenty ") + NullableSqlType(c, SqlVarcharType(c, 1000)))};
    // An unknown version gives an empty list, not an error, so a registered step without a case
    // here would run and change nothing.
    default: return {};
    }
}

QString TContractorRepository::ContractorColumns() { return contractormaps::Card().ColumnList(); }

QString TContractorRepository::InsertSql(TContractorSqlDialect dialect)
{
    return contractormaps::Card().InsertSql(QStringLiteral("kontrahent"),
                                            dialect == cdSqlServer ? TDbDialect::SqlServer : TDbDialect::SQLite, true);
}

QString TContractorRepository::UpdateSql() { return contractormaps::Card().UpdateSql(QStringLiteral("kontrahent")); }

// Builds one SELECT that returns a single row of seven values, or eight with the change log.
// Counts move on a deletion and the highest ids on an insertion, while the latest modification
// time covers edits of cards. The figures for accounts and links span all companies, so a change
// made in another company can alter the stamp as well.
QString TContractorRepository::ChangeStampSql(bool hasCompany, bool withChangeLog)
{
    // The company filter is a bound parameter like every other; one name used
    // three times is one parameter.
    const QString f = hasCompany ? QStringLiteral("id_firma = :id_firma") : QStringLiteral("id_firma IS NULL");
    QStringList parts{QStringLiteral("(SELECT COUNT(*) FROM kontrahent WHERE ") + f + u')',
                      QStringLiteral("(SELECT MAX(id) FROM kontrahent WHERE ") + f + u')',
                      QStringLiteral("(SELECT MAX(data_modyfikacji) FROM kontrahent WHERE ") + f + u')',
                      QStringLiteral("(SELECT COUNT(*) FROM kontrahent_rachunek)"),
                      QStringLiteral("(SELECT MAX(id) FROM kontrahent_rachunek)"),
                      QStringLiteral("(SELECT COUNT(*) FROM kontrahent_powiazanie)"),
                      QStringLiteral("(SELECT MAX(id) FROM kontrahent_powiazanie)")};
    // This part must be left out while kontrahent_zmiana does not exist, because naming a missing
    // table would make the whole statement fail.
    if (withChangeLog)
        parts << QStringLiteral("(SELECT MAX(id) FROM kontrahent_zmiana)");
    return QStringLiteral("SELECT ") + parts.join(QStringLiteral(", "));
}

// ---- construction ------------------------------------------------------------------------------

TContractorRepository::TContractorRepository(TDbConnection& connection) : FConnection(connection)
{
    // The repository keeps a reference to the connection and does not own it, so the connection
    // must outlive the repository.
    if (!connection.IsOpen())
        throw EArgumentNilError(QStringLiteral("Repozytorium kontrahentów wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(connection);
    if (!IsSupportedProvider(provider))
        throw EContractorError(UnsupportedProviderMessage(provider));
    // Depends on the check just above: once the provider is known to be supported, whatever is not
    // SQL Server must be SQLite.
    FDialect = provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0 ? cdSqlServer : cdSQLite;
    // Registers the steps without running them; the tables are created by CreateSchema.
    RegisterContractorMigrations();
    RegisterContractorChangeMigrations();
}

TContractorRepository::TContractorRepository(TDbConnection& connection, int companyId)
    : TContractorRepository(connection)
{
    // The delegated constructor has already run, so a closed connection or an unsupported provider
    // is reported before a wrong company id. Zero is refused here because FCompanyId 0 means the
    // cards without a company, a scope reached through the other constructor.
    if (companyId < 1)
        throw EContractorError(QStringLiteral("Wybierz firmę - kontrahenci należą do firmy."));
    FCompanyId = companyId;
    TContractorChangeHistory::AnonymizeOnce(&connection, companyId);
}

// Defined here, where the full type of the change history is included, because the unique_ptr that
// holds it needs the complete type to destroy it.
TContractorRepository::~TContractorRepository() = default;

bool TContractorRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0
        || provider.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

TContractorChangeHistory& TContractorRepository::ChangeHistory()
{
    // Created on first use, so a repository that just reads does not build one. The schema is
    // ensured on each call, and the returned reference is valid as long as this repository.
    if (!FChanges)
        FChanges = std::make_unique<TContractorChangeHistory>(FConnection, FCompanyId);
    FChanges->EnsureSchema();
    return *FChanges;
}

bool TContractorRepository::SchemaExists()
{
    // Tests three tables and no columns, so it can be true on a database where steps 3 to 7 have
    // not run yet. It is no substitute for CreateSchema.
    return TableExists(FConnection, QStringLiteral("kontrahent")) && TableExists(FConnection, QStringLiteral("kontrahent_rachunek"))
        && TableExists(FConnection, QStringLiteral("kontrahent_powiazanie"));
}

void TContractorRepository::CreateSchema()
{
    RegisterCompanyMigrations();
    // The order is required: contractor step 3 refers to the firma table of the company module,
    // and the change log comes last. The first failure raises the migrator's message and the later
    // modules are not attempted; nothing here undoes the modules before it.
    for (const QString& module : {kCompanyMigrationModule, kContractorMigrationModule, kContractorChangeMigrationModule}) {
        QString error;
        if (!TDbMigrator::Global().MigrateModule(FConnection, module, error))
            throw EContractorError(error);
    }
}

// ---- scope -------------------------------------------------------------------------------------

QString TContractorRepository::CompanyFilter(const QString& alias) const
{
    // The alias is needed where the filter sits in a subquery, as in GetContractors. Text from
    // here goes with a call to BindCompany on the same query before it is opened.
    const QString column = alias.isEmpty() ? QStringLiteral("id_firma") : alias + QStringLiteral(".id_firma");
    // In SQL a comparison with null using = is not true for any row, so the scope without a
    // company needs IS NULL and has no parameter.
    return FCompanyId != 0 ? column + QStringLiteral(" = :id_firma") : column + QStringLiteral(" IS NULL");
}

void TContractorRepository::BindCompany(TDbQuery& q) const
{
    // Lets callers bind without asking which form of the filter they got: the IS NULL form has no
    // such parameter. The null branch below serves a statement that names the parameter even when
    // no company is set.
    if (!q.HasParam(u"id_firma"))
        return;
    if (FCompanyId != 0)
        SetParamInteger(q, u"id_firma", FCompanyId);
    else
        SetParamNull(q, u"id_firma", ftInteger);
}

bool TContractorRepository::InScope(int contractorId)
{
    // The id is the primary key, so the count is 0 or 1. A card of another company counts as
    // absent, just like one that does not exist.
    TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM kontrahent WHERE id = :id AND ") + CompanyFilter());
    SetParamInteger(q, u"id", contractorId);
    BindCompany(q);
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

// ---- reading -----------------------------------------------------------------------------------

bool TContractorRepository::ReadOne(int id, TContractor& contractor)
{
    // Reads the card alone, within the company's scope. The parent carries its id without the
    // details, and accounts and links stay empty. When no row matches, the caller's object is left
    // untouched.
    TDbQuery q(FConnection, CardSelect() + QStringLiteral(" WHERE id = :id AND ") + CompanyFilter());
    SetParamInteger(q, u"id", id);
    BindCompany(q);
    q.Open();
    if (q.Eof())
        return false;
    contractor = TCardReader(q).Read();
    return true;
}

TContractorBankAccounts TContractorRepository::LoadAccounts(int contractorId)
{
    // Filters by contractor id and not by company, so callers must settle the scope first:
    // FindById does it through ReadOne, GetBankAccounts through InScope. The id after kolejnosc
    // keeps accounts of equal position in a steady order.
    TDbQuery q(FConnection, kAccountSelect + QStringLiteral("id_kontrahent = :id_kontrahent ORDER BY kolejnosc, id"));
    SetParamInteger(q, u"id_kontrahent", contractorId);
    TContractorBankAccounts result;
    q.Open();
    const auto reader = contractormaps::BankAccount().Reader(q);
    for (; !q.Eof(); q.Next())
        result.append(reader.Read());
    return result;
}

TContractorLinks TContractorRepository::LoadLinks(int contractorId)
{
    // Like LoadAccounts, this does not check the company. The links are normalised here as in
    // ReadGroupedByOwner, so a card read singly and one from the list hold the same links.
    TDbQuery q(FConnection, kLinkSelect + QStringLiteral("p.id_kontrahent = :id_kontrahent ORDER BY p.kolejnosc, p.id"));
    SetParamInteger(q, u"id_kontrahent", contractorId);
    TContractorLinks result;
    q.Open();
    const auto reader = contractormaps::Link().Reader(q);
    for (; !q.Eof(); q.Next())
        result.append(reader.Read().Normalized());
    return result;
}

bool TContractorRepository::FindById(int id, TContractor& contractor)
{
    // Cleared first, so a caller that ignores the result finds an empty contractor and not the
    // previous one.
    contractor = TContractor();
    TContractor found;
    if (!ReadOne(id, found))
        return false;
    // The parent is read through the same company filter. If it is not found in scope, the
    // reference is cleared rather than left as an id without details.
    if (found.Parent.Id != 0) {
        TContractor parent;
        if (ReadOne(found.Parent.Id, parent))
            found.Parent = parent.AsParent();
        else
            found.Parent.Clear();
    }
    found.BankAccounts = LoadAccounts(found.Id);
    found.Links = LoadLinks(found.Id);
    // Handed over as the last step: an exception while accounts or links are read leaves the
    // caller with the empty contractor set above, not a half-filled one.
    contractor = found;
    return true;
}

TContractors TContractorRepository::GetContractors(bool activeOnly)
{
    // The working list grows without moving its records (they are large), and
    // each record is moved once into the result.
    std::deque<TContractor> all;
    // Spares a list without parents the cost of building the position index below.
    bool anyParent = false;
    {
        // Reads inactive cards even when activeOnly is set, because an active card may have an
        // inactive parent whose details it needs. The selection is made later, in `chosen`.
        TDbQuery q(FConnection, CardSelect() + QStringLiteral(" WHERE ") + CompanyFilter());
        BindCompany(q);
        q.Open();
        const TCardReader reader(q);
        for (; !q.Eof(); q.Next()) {
            all.push_back(reader.Read());
            anyParent = anyParent || all.back().Parent.Id != 0;
        }
    }
    // A subquery instead of a list of ids keeps the statement the same size for any number of
    // contractors. With the card query it makes three reads in total, where calling FindById for
    // each card would take at least three per contractor. It repeats the active condition, so
    // accounts and links of cards that will be left out are not fetched.
    const QString owners = QStringLiteral(" IN (SELECT s.id FROM kontrahent s WHERE ") + CompanyFilter(QStringLiteral("s"))
        + (activeOnly ? QStringLiteral(" AND s.aktywny = 1") : QString()) + u')';
    QHash<int, TContractorBankAccounts> accounts;
    accounts.reserve(qsizetype(all.size()));
    {
        TDbQuery q(FConnection, kAccountSelect + QStringLiteral("id_kontrahent") + owners
                                    + QStringLiteral(" ORDER BY id_kontrahent, kolejnosc, id"));
        // The subquery in `owners` carries the company parameter, so this query needs the binding
        // too, as does the one for links.
        BindCompany(q);
        ReadGroupedByOwner(q, accounts, contractormaps::BankAccount());
    }
    QHash<int, TContractorLinks> links;
    links.reserve(qsizetype(all.size()));
    {
        TDbQuery q(FConnection, kLinkSelect + QStringLiteral("p.id_kontrahent") + owners
                                    + QStringLiteral(" ORDER BY p.id_kontrahent, p.kolejnosc, p.id"));
        BindCompany(q);
        ReadGroupedByOwner(q, links, contractormaps::Link());
    }

    // Parents come from the same list (an inactive parent too), before its
    // records are moved into the result.
    QHash<int, TContractorParent> parents;
    // Maps a contractor's id to its place in `all`, so finding a parent takes one lookup and not a
    // scan.
    QHash<int, size_t> position;
    if (anyParent) {
        position.reserve(qsizetype(all.size()));
        for (size_t i = 0; i < all.size(); ++i)
            position.insert(all[i].Id, i);
    }
    for (const TContractor& c : all) {
        // A parent shared by several cards is converted once: twelve children of card 40 add one
        // entry.
        if (c.Parent.Id == 0 || parents.contains(c.Parent.Id))
            continue;
        const auto parent = position.constFind(c.Parent.Id);
        // A parent outside this company's scope has no position and gets no entry; the final loop
        // then clears the reference, as FindById does.
        if (parent != position.constEnd())
            parents.insert(c.Parent.Id, all[*parent].AsParent());
    }

    std::vector<size_t> chosen;
    chosen.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        if (!activeOnly || all[i].IsActive)
            chosen.push_back(i);
    TContractors result;
    result.reserve(qsizetype(chosen.size()));
    // The order is computed in full before the first pass of the loop. This matters because the
    // sort needs the short names that the moves below take away.
    for (const size_t i : SortedOrder(all, chosen)) {
        TContractor& c = all[i];
        // The details come from `parents` and not from `all`, since the parent sorts at its own
        // place and its record may already have been moved out.
        if (c.Parent.Id != 0) {
            const auto parent = parents.constFind(c.Parent.Id);
            if (parent != parents.constEnd())
                c.Parent = *parent;
            else
                c.Parent.Clear();
        }
        // Taking the list out of the hash avoids a copy, and a contractor without rows gets an
        // empty list.
        c.BankAccounts = accounts.take(c.Id);
        c.Links = links.take(c.Id);
        // Each position occurs once in the order, so a moved record is not read again.
        result.append(std::move(c));
    }
    // A full read is also the moment to renew the VIES list, since changes made by other users of
    // the database would not show up in it otherwise.
    RefreshViesActiveNips();
    return result;
}

void TContractorRepository::RefreshViesActiveNips()
{
    // There is no company or aktywny condition: the list covers the NIPs of the whole database,
    // inactive cards included, whichever company this repository serves.
    TDbQuery q(FConnection, QStringLiteral("SELECT DISTINCT identyfikator_podatkowy FROM kontrahent WHERE "
                                           "rodzaj_identyfikatora = :rodzaj AND vies_aktywny = 1"));
    SetParamInteger(q, u"rodzaj", TaxIdTypeCode(tiNip));
    QStringList nips;
    for (q.Open(); !q.Eof(); q.Next()) {
        const QString nip = NormalizeNip(q.Field(0).AsString());
        // Numbers that normalise to nothing are dropped. DISTINCT works on the stored text, so two
        // spellings of one NIP can still give the same entry twice.
        if (!nip.isEmpty())
            nips << nip;
    }
    // Compares character codes, not the Polish collation used for names, so the order does not
    // depend on a locale.
    std::sort(nips.begin(), nips.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    // The source is stored with the list, so a later AddViesActiveNip can tell whether the list
    // came from this connection and file.
    SetViesActiveNips(nips, ViesListSource(FConnection));
}

void TContractorRepository::UpdateViesActiveNips(const TContractor& before, const TContractor& after)
{
    // A save changes the list by its own number at most. Reading the whole
    // list again made a save grow with the register; it is read whole only
    // when it came from elsewhere, or a number may have left it (another
    // contractor can still hold that number active).
    const QString was = ViesNip(before);
    const QString is = ViesNip(after);
    // A number that stays the same, or a first one where there was none, goes on to the cheap path
    // below. A change from an active A to B, or to no active number, reads the list again, because
    // A may remain active on another card.
    if (!was.isEmpty() && was != is) {
        RefreshViesActiveNips();
        return;
    }
    // `is` can be empty here, when neither version of the card has an active NIP. A false result
    // means the number could not simply be added to the held list, and the full read replaces it.
    if (!AddViesActiveNip(ViesListSource(FConnection), is))
        RefreshViesActiveNips();
}

namespace {

// The type, country and number normalised as a contractor's are.
TContractor NormalizedTaxId(TTaxIdType type, const QString& country, const QString& taxId)
{
    // Goes through a contractor's own normalisation, so a number typed with different spacing or
    // case is searched in the form a card would have. The type and country are taken from the
    // result too, not from the arguments.
    TContractor c;
    c.TaxIdType = type;
    c.TaxIdCountry = country;
    c.TaxId = taxId;
    return c.Normalized();
}

} // namespace

bool TContractorRepository::FindByTaxId(TTaxIdType type, const QString& country, const QString& taxId,
                                        TContractor& contractor)
{
    contractor = TContractor();
    const TContractor n = NormalizedTaxId(type, country, taxId);
    // Without a number there is nothing to identify a card by, so the search ends before any
    // query.
    if (n.TaxId.isEmpty())
        return false;
    // Finds top-level cards, not those that have a parent. Active cards come first, then the
    // lowest id: with inactive card 3 and active cards 9 and 14 the rows arrive as 9, 14, 3, and
    // the first one with the right country wins.
    TDbQuery q(FConnection, QStringLiteral("SELECT id, kraj_identyfikatora FROM kontrahent WHERE rodzaj_identyfikatora "
                                           "= :rodzaj_identyfikatora AND identyfikator_podatkowy = "
                                           ":identyfikator_podatkowy AND id_kontrahent_nadrzedny IS NULL AND ")
                                + CompanyFilter() + QStringLiteral(" ORDER BY aktywny DESC, id"));
    SetParamInteger(q, u"rodzaj_identyfikatora", TaxIdTypeCode(n.TaxIdType));
    SetParamText(q, u"identyfikator_podatkowy", n.TaxId);
    BindCompany(q);
    int found = 0;
    // The country is compared in code, which ignores letter case whatever the database's
    // collation.
    for (q.Open(); !q.Eof(); q.Next())
        if (q.Field(1).AsString().compare(n.TaxIdCountry, Qt::CaseInsensitive) == 0) {
            found = q.Field(0).AsInteger();
            break;
        }
    // Zero means no match. Otherwise the card is read again in full, with parent, accounts and
    // links.
    return found != 0 && FindById(found, contractor);
}

bool TContractorRepository::TaxIdExists(TTaxIdType type, const QString& country, const QString& taxId, int exceptId)
{
    // Wider than FindByTaxId: cards with a parent and inactive ones count as well, within the
    // company. Passing the id of the card being edited keeps it from matching itself; 0 excludes
    // no stored card.
    const TContractor n = NormalizedTaxId(type, country, taxId);
    if (n.TaxId.isEmpty())
        return false;
    TDbQuery q(FConnection, QStringLiteral("SELECT kraj_identyfikatora FROM kontrahent WHERE rodzaj_identyfikatora = "
                                           ":rodzaj_identyfikatora AND identyfikator_podatkowy = "
                                           ":identyfikator_podatkowy AND id <> :id AND ")
                                + CompanyFilter());
    SetParamInteger(q, u"rodzaj_identyfikatora", TaxIdTypeCode(n.TaxIdType));
    SetParamText(q, u"identyfikator_podatkowy", n.TaxId);
    SetParamInteger(q, u"id", exceptId);
    BindCompany(q);
    for (q.Open(); !q.Eof(); q.Next())
        if (q.Field(0).AsString().compare(n.TaxIdCountry, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TContractors TContractorRepository::GetChildren(int parentId)
{
    // The ids are collected and the query is closed before the cards are read, so FindById does
    // not run its own queries on the connection in the middle of this result.
    QList<int> ids;
    {
        TDbQuery q(FConnection, QStringLiteral("SELECT id FROM kontrahent WHERE id_kontrahent_nadrzedny = "
                                               ":id_kontrahent_nadrzedny ORDER BY id"));
        SetParamInteger(q, u"id_kontrahent_nadrzedny", parentId);
        for (q.Open(); !q.Eof(); q.Next())
            ids << q.Field(0).AsInteger();
    }
    TContractors result;
    for (int id : ids) {
        TContractor child;
        // The first query does not filter by company; the filter is applied here, so a child from
        // another scope is left out. Inactive children are kept.
        if (FindById(id, child))
            result.append(child);
    }
    return result;
}

int TContractorRepository::ContractorCount()
{
    // Counts inactive cards and those with a parent too, so it can exceed the length of a list
    // read with activeOnly.
    TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM kontrahent WHERE ") + CompanyFilter());
    BindCompany(q);
    q.Open();
    return q.Field(0).AsInteger();
}

QString TContractorRepository::ChangeStamp()
{
    // The change log is included only when its table exists, which is tested at each call, so the
    // stamp gains a field once that table has been created.
    TDbQuery q(FConnection, ChangeStampSql(FCompanyId != 0, TableExists(FConnection, QStringLiteral("kontrahent_zmiana"))));
    BindCompany(q);
    q.Open();
    // Starting with the company id keeps the stamps of two companies apart. The value is meant to
    // be compared for equality, not parsed. For company 3 with all tables empty and no change log
    // it is "3|0|||0||0|": counts give 0 and maxima of no rows give an empty field.
    QString stamp = QString::number(FCompanyId);
    for (int i = 0; i < q.FieldCount(); ++i)
        stamp += u'|' + (q.Field(i).IsNull() ? QString() : q.Field(i).AsString());
    return stamp;
}

TContractorBankAccounts TContractorRepository::GetBankAccounts(int contractorId)
{
    // The check is needed because LoadAccounts does not look at the company. An id out of scope
    // gives an empty list, which the caller cannot tell from a contractor without accounts.
    return InScope(contractorId) ? LoadAccounts(contractorId) : TContractorBankAccounts();
}

TContractorLinks TContractorRepository::GetLinks(int contractorId)
{
    // Same guard as for accounts. It covers the owner of the links; the cards they point to are
    // joined without a company condition.
    return InScope(contractorId) ? LoadLinks(contractorId) : TContractorLinks();
}

} // namespace vendaro
