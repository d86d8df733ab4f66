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

const QString kAccountSelect = QStringLiteral(
    "SELECT id, id_kontrahent, kolejnosc, numer_rachunku, waluta, swift, nazwa_banku, opis, domyslny, "
    "status_bialej_listy, data_bialej_listy, numer_zapytania_bialej_listy FROM kontrahent_rachunek WHERE ");

const QString kLinkSelect = QStringLiteral(
    "SELECT p.id, p.id_kontrahent, p.id_kontrahent_powiazany, p.rola, p.opis_roli, p.udzial, k.nazwa_skrocona, "
    "k.nazwa, k.rodzaj_identyfikatora, k.kraj_identyfikatora, k.identyfikator_podatkowy, k.kod_kraju, "
    "k.adres_linia1, k.adres_linia2, k.gln FROM kontrahent_powiazanie p JOIN kontrahent k ON k.id = "
    "p.id_kontrahent_powiazany WHERE ");

QString CardSelect() { return QStringLiteral("SELECT ") + contractormaps::Card().ColumnList() + QStringLiteral(" FROM kontrahent"); }

QString UnsupportedProviderMessage(const QString& provider)
{
    return Format("Kontrahenci są obsługiwani w bazach SQL Server i SQLite (wybrano: %s).", provider);
}

QString DeletedMeanwhile(int id) { return Format("Kontrahent o identyfikatorze %d nie istnieje - mógł zostać usunięty.", id); }

// The cards of one result: the columns looked up once, as a list of many
// thousand contractors reads them.
class TCardReader {
public:
    explicit TCardReader(const TDbQuery& q)
        : FQuery(q), FReader(contractormaps::Card().Reader(q)), FModified(q.FieldIndex(u"data_modyfikacji")),
          FCreated(q.FieldIndex(u"data_utworzenia"))
    {
    }
    TContractor Read() const
    {
        TContractor c = FReader.Read();
        contractormaps::ReadModified(FQuery, FModified, FCreated, c);
        return c;
    }

private:
    const TDbQuery& FQuery;
    TRowMap<TContractor>::TReader FReader;
    int FModified;
    int FCreated;
};

// A link reads in its normal form; an account as stored.
TContractorLink Normalized(const TContractorLink& link) { return link.Normalized(); }
const TContractorBankAccount& Normalized(const TContractorBankAccount& account) { return account; }

// The Polish alphabet with letter case ignored, as the program's collation
// orders it; one collator per thread, as QCollator is not to be shared.
QCollator& PolishCollator()
{
    thread_local QCollator collator = [] {
        QCollator c(QLocale(QLocale::Polish, QLocale::Poland));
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
    int owner = 0;
    TList* group = nullptr;
    q.Open();
    const auto reader = map.Reader(q);
    for (; !q.Eof(); q.Next()) {
        const int id = q.Field(1).AsInteger();
        if (!group || id != owner) {
            owner = id;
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
    std::vector<QCollatorSortKey> keys;
    keys.reserve(list.size());
    for (const TContractor& c : list)
        keys.push_back(collator.sortKey(c.ShortName));
    std::vector<size_t> order = chosen;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int r = keys[a].compare(keys[b]);
        return r != 0 ? r < 0 : list[a].Id < list[b].Id;
    });
    return order;
}

QString AddColumn(const TDbConnection& c, const QString& definition)
{
    return (IsSqlServerConnection(c) ? QStringLiteral("ALTER TABLE kontrahent ADD ")
                                     : QStringLiteral("ALTER TABLE kontrahent ADD COLUMN "))
        + definition;
}

constexpr int kSchemaVersions = 7;

const std::array<const char16_t*, kSchemaVersions> kStepDescriptions{
    u"Tabele kontrahentów i rachunków bankowych",
    u"Powiązania domyślne kontrahentów (podmioty trzecie na fakturach)",
    u"Kontrahenci przypisani do firmy (id_firma)",
    u"REGON kontrahenta",
    u"Podmiot powiązany (art. 23m ustawy o PIT) - poza metodą kasową PIT",
    u"Polski NIP aktywny w VIES (podatnik VAT UE)",
    u"E-mail kontrahenta do wysyłki dokumentów",
};

QStringList ContractorTableStatements(const TDbConnection& c)
{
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
        if (!TableExists(connection, QStringLiteral("kontrahent_rachunek")))
            statements << AccountTableStatements(connection);
    } else {
        statements = TContractorRepository::SchemaStatements(connection, version);
    }
    for (const QString& sql : statements)
        connection.ExecDirect(sql);
}

} // namespace

void RegisterContractorMigrations()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TDbMigrator& migrator = TDbMigrator::Global();
        if (migrator.HasModule(kContractorMigrationModule))
            return;
        for (int version = 1; version <= kSchemaVersions; ++version)
            migrator.AddProc(kContractorMigrationModule, version,
                             QString::fromUtf16(kStepDescriptions[size_t(version - 1)]),
                             [version](TDbConnection& c) { RunSchemaStep(c, version); });
    });
}

// ---- schema and statements -------------------------------------------------------------------

int TContractorRepository::SchemaVersionCount() { return kSchemaVersions; }

QStringList TContractorRepository::SchemaStatements(const TDbConnection& c, int version)
{
    const bool sqlServer = IsSqlServerConnection(c);
    switch (version) {
    case 1: return ContractorTableStatements(c) + AccountTableStatements(c);
    case 2:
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
        return {sqlServer ? QStringLiteral("ALTER TABLE kontrahent ADD id_firma INT NULL CONSTRAINT "
                                           "fk_kontrahent_firma REFERENCES firma (id)")
                          : QStringLiteral("ALTER TABLE kontrahent ADD COLUMN id_firma INTEGER CONSTRAINT "
                                           "fk_kontrahent_firma REFERENCES firma (id)"),
                QStringLiteral("CREATE INDEX ix_kontrahent_firma ON kontrahent (id_firma)")};
    case 4: return {AddColumn(c, QStringLiteral("regon ") + NullableSqlType(c, SqlVarcharType(c, 14)))};
    case 5: return {AddColumn(c, QStringLiteral("podmiot_powiazany SMALLINT DEFAULT 0 NOT NULL"))};
    case 6:
        return {AddColumn(c, QStringLiteral("vies_aktywny SMALLINT DEFAULT 0 NOT NULL")),
                AddColumn(c, QStringLiteral("data_vies ") + NullableSqlType(c, SqlDateTimeType(c)))};
    case 7: return {AddColumn(c, QStringLiteral("email_dokumenty ") + NullableSqlType(c, SqlVarcharType(c, 1000)))};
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
    if (withChangeLog)
        parts << QStringLiteral("(SELECT MAX(id) FROM kontrahent_zmiana)");
    return QStringLiteral("SELECT ") + parts.join(QStringLiteral(", "));
}

// ---- construction ------------------------------------------------------------------------------

TContractorRepository::TContractorRepository(TDbConnection& connection) : FConnection(connection)
{
    if (!connection.IsOpen())
        throw EArgumentNilError(QStringLiteral("Repozytorium kontrahentów wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(connection);
    if (!IsSupportedProvider(provider))
        throw EContractorError(UnsupportedProviderMessage(provider));
    FDialect = provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0 ? cdSqlServer : cdSQLite;
    RegisterContractorMigrations();
    RegisterContractorChangeMigrations();
}

TContractorRepository::TContractorRepository(TDbConnection& connection, int companyId)
    : TContractorRepository(connection)
{
    if (companyId < 1)
        throw EContractorError(QStringLiteral("Wybierz firmę - kontrahenci należą do firmy."));
    FCompanyId = companyId;
    TContractorChangeHistory::AnonymizeOnce(&connection, companyId);
}

TContractorRepository::~TContractorRepository() = default;

bool TContractorRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0
        || provider.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

TContractorChangeHistory& TContractorRepository::ChangeHistory()
{
    if (!FChanges)
        FChanges = std::make_unique<TContractorChangeHistory>(FConnection, FCompanyId);
    FChanges->EnsureSchema();
    return *FChanges;
}

bool TContractorRepository::SchemaExists()
{
    return TableExists(FConnection, QStringLiteral("kontrahent")) && TableExists(FConnection, QStringLiteral("kontrahent_rachunek"))
        && TableExists(FConnection, QStringLiteral("kontrahent_powiazanie"));
}

void TContractorRepository::CreateSchema()
{
    RegisterCompanyMigrations();
    for (const QString& module : {kCompanyMigrationModule, kContractorMigrationModule, kContractorChangeMigrationModule}) {
        QString error;
        if (!TDbMigrator::Global().MigrateModule(FConnection, module, error))
            throw EContractorError(error);
    }
}

// ---- scope -------------------------------------------------------------------------------------

QString TContractorRepository::CompanyFilter(const QString& alias) const
{
    const QString column = alias.isEmpty() ? QStringLiteral("id_firma") : alias + QStringLiteral(".id_firma");
    return FCompanyId != 0 ? column + QStringLiteral(" = :id_firma") : column + QStringLiteral(" IS NULL");
}

void TContractorRepository::BindCompany(TDbQuery& q) const
{
    if (!q.HasParam(u"id_firma"))
        return;
    if (FCompanyId != 0)
        SetParamInteger(q, u"id_firma", FCompanyId);
    else
        SetParamNull(q, u"id_firma", ftInteger);
}

bool TContractorRepository::InScope(int contractorId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM kontrahent WHERE id = :id AND ") + CompanyFilter());
    SetParamInteger(q, u"id", contractorId);
    BindCompany(q);
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

// ---- reading -----------------------------------------------------------------------------------

bool TContractorRepository::ReadOne(int id, TContractor& contractor)
{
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
    contractor = TContractor();
    TContractor found;
    if (!ReadOne(id, found))
        return false;
    if (found.Parent.Id != 0) {
        TContractor parent;
        if (ReadOne(found.Parent.Id, parent))
            found.Parent = parent.AsParent();
        else
            found.Parent.Clear();
    }
    found.BankAccounts = LoadAccounts(found.Id);
    found.Links = LoadLinks(found.Id);
    contractor = found;
    return true;
}

TContractors TContractorRepository::GetContractors(bool activeOnly)
{
    // The working list grows without moving its records (they are large), and
    // each record is moved once into the result.
    std::deque<TContractor> all;
    bool anyParent = false;
    {
        TDbQuery q(FConnection, CardSelect() + QStringLiteral(" WHERE ") + CompanyFilter());
        BindCompany(q);
        q.Open();
        const TCardReader reader(q);
        for (; !q.Eof(); q.Next()) {
            all.push_back(reader.Read());
            anyParent = anyParent || all.back().Parent.Id != 0;
        }
    }
    const QString owners = QStringLiteral(" IN (SELECT s.id FROM kontrahent s WHERE ") + CompanyFilter(QStringLiteral("s"))
        + (activeOnly ? QStringLiteral(" AND s.aktywny = 1") : QString()) + u')';
    QHash<int, TContractorBankAccounts> accounts;
    accounts.reserve(qsizetype(all.size()));
    {
        TDbQuery q(FConnection, kAccountSelect + QStringLiteral("id_kontrahent") + owners
                                    + QStringLiteral(" ORDER BY id_kontrahent, kolejnosc, id"));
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
    QHash<int, size_t> position;
    if (anyParent) {
        position.reserve(qsizetype(all.size()));
        for (size_t i = 0; i < all.size(); ++i)
            position.insert(all[i].Id, i);
    }
    for (const TContractor& c : all) {
        if (c.Parent.Id == 0 || parents.contains(c.Parent.Id))
            continue;
        const auto parent = position.constFind(c.Parent.Id);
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
    for (const size_t i : SortedOrder(all, chosen)) {
        TContractor& c = all[i];
        if (c.Parent.Id != 0) {
            const auto parent = parents.constFind(c.Parent.Id);
            if (parent != parents.constEnd())
                c.Parent = *parent;
            else
                c.Parent.Clear();
        }
        c.BankAccounts = accounts.take(c.Id);
        c.Links = links.take(c.Id);
        result.append(std::move(c));
    }
    RefreshViesActiveNips();
    return result;
}

void TContractorRepository::RefreshViesActiveNips()
{
    TDbQuery q(FConnection, QStringLiteral("SELECT DISTINCT identyfikator_podatkowy FROM kontrahent WHERE "
                                           "rodzaj_identyfikatora = :rodzaj AND vies_aktywny = 1"));
    SetParamInteger(q, u"rodzaj", TaxIdTypeCode(tiNip));
    QStringList nips;
    for (q.Open(); !q.Eof(); q.Next()) {
        const QString nip = NormalizeNip(q.Field(0).AsString());
        if (!nip.isEmpty())
            nips << nip;
    }
    std::sort(nips.begin(), nips.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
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
    if (!was.isEmpty() && was != is) {
        RefreshViesActiveNips();
        return;
    }
    if (!AddViesActiveNip(ViesListSource(FConnection), is))
        RefreshViesActiveNips();
}

namespace {

// The type, country and number normalised as a contractor's are.
TContractor NormalizedTaxId(TTaxIdType type, const QString& country, const QString& taxId)
{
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
    if (n.TaxId.isEmpty())
        return false;
    TDbQuery q(FConnection, QStringLiteral("SELECT id, kraj_identyfikatora FROM kontrahent WHERE rodzaj_identyfikatora "
                                           "= :rodzaj_identyfikatora AND identyfikator_podatkowy = "
                                           ":identyfikator_podatkowy AND id_kontrahent_nadrzedny IS NULL AND ")
                                + CompanyFilter() + QStringLiteral(" ORDER BY aktywny DESC, id"));
    SetParamInteger(q, u"rodzaj_identyfikatora", TaxIdTypeCode(n.TaxIdType));
    SetParamText(q, u"identyfikator_podatkowy", n.TaxId);
    BindCompany(q);
    int found = 0;
    for (q.Open(); !q.Eof(); q.Next())
        if (q.Field(1).AsString().compare(n.TaxIdCountry, Qt::CaseInsensitive) == 0) {
            found = q.Field(0).AsInteger();
            break;
        }
    return found != 0 && FindById(found, contractor);
}

bool TContractorRepository::TaxIdExists(TTaxIdType type, const QString& country, const QString& taxId, int exceptId)
{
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
        if (FindById(id, child))
            result.append(child);
    }
    return result;
}

int TContractorRepository::ContractorCount()
{
    TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM kontrahent WHERE ") + CompanyFilter());
    BindCompany(q);
    q.Open();
    return q.Field(0).AsInteger();
}

QString TContractorRepository::ChangeStamp()
{
    TDbQuery q(FConnection, ChangeStampSql(FCompanyId != 0, TableExists(FConnection, QStringLiteral("kontrahent_zmiana"))));
    BindCompany(q);
    q.Open();
    QString stamp = QString::number(FCompanyId);
    for (int i = 0; i < q.FieldCount(); ++i)
        stamp += u'|' + (q.Field(i).IsNull() ? QString() : q.Field(i).AsString());
    return stamp;
}

TContractorBankAccounts TContractorRepository::GetBankAccounts(int contractorId)
{
    return InScope(contractorId) ? LoadAccounts(contractorId) : TContractorBankAccounts();
}

TContractorLinks TContractorRepository::GetLinks(int contractorId)
{
    return InScope(contractorId) ? LoadLinks(contractorId) : TContractorLinks();
}

// ---- writing ----------------------------------------------------------------------------------

namespace {

void BindContractorParams(TDbQuery& q, const TContractor& c, int companyId)
{
    contractormaps::Card().Bind(q, c);
    if (companyId != 0)
        SetParamInteger(q, u"id_firma", companyId);
    else
        SetParamNull(q, u"id_firma", ftInteger);
}

QStringList Names(TDbQuery& q)
{
    QStringList names;
    for (q.Open(); !q.Eof(); q.Next())
        names << q.Field(0).AsString();
    return names;
}

// Table and column names come from the database's catalogue; only plain
// identifiers are put into a statement, and then quoted.
bool IsPlainIdentifier(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'))
            return false;
    }
    return true;
}

} // namespace

int TContractorRepository::InsertReturningId(const QString& table, const QStringList& columns,
                                             const std::function<void(TDbQuery&)>& bind)
{
    TDbQuery q(FConnection, vendaro::InsertSql(table, columns, FConnection.Dialect(), true));
    bind(q);
    return int(ExecInsertReturningId(q));
}

int TContractorRepository::NextOrder(const QString& table, int contractorId)
{
    TDbQuery q(FConnection,
               QStringLiteral("SELECT MAX(kolejnosc) FROM ") + table + QStringLiteral(" WHERE id_kontrahent = :id_kontrahent"));
    SetParamInteger(q, u"id_kontrahent", contractorId);
    q.Open();
    return q.Field(0).IsNull() ? 0 : q.Field(0).AsInteger() + 1;
}

void TContractorRepository::NormalizeDefaultAccounts(int contractorId)
{
    const TContractorBankAccounts accounts = LoadAccounts(contractorId);
    for (const TContractorBankAccount& a : accounts) {
        int chosen = -1;
        int first = -1;
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            if (accounts[i].Currency.compare(a.Currency, Qt::CaseInsensitive) != 0)
                continue;
            if (first < 0)
                first = int(i);
            if (accounts[i].IsDefault) {
                chosen = int(i);
                break;
            }
        }
        if (chosen < 0)
            chosen = first;
        const bool shouldBeDefault = accounts[chosen].Id == a.Id;
        if (a.IsDefault == shouldBeDefault)
            continue;
        TDbQuery q(FConnection, QStringLiteral("UPDATE kontrahent_rachunek SET domyslny = :domyslny WHERE id = :id"));
        SetParamInteger(q, u"domyslny", shouldBeDefault ? 1 : 0);
        SetParamInteger(q, u"id", a.Id);
        q.ExecSQL();
    }
}

int TContractorRepository::AccountOwner(int accountId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT r.id_kontrahent FROM kontrahent_rachunek r JOIN kontrahent k ON "
                                           "k.id = r.id_kontrahent WHERE r.id = :id AND ")
                                + CompanyFilter(QStringLiteral("k")));
    SetParamInteger(q, u"id", accountId);
    BindCompany(q);
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

int TContractorRepository::LinkOwner(int linkId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT p.id_kontrahent FROM kontrahent_powiazanie p JOIN kontrahent k ON "
                                           "k.id = p.id_kontrahent WHERE p.id = :id AND ")
                                + CompanyFilter(QStringLiteral("k")));
    SetParamInteger(q, u"id", linkId);
    BindCompany(q);
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

void TContractorRepository::Save(TContractor& contractor, const QString& source)
{
    TContractor n = contractor.Normalized();
    const TValidationResult validation = ValidateContractor(n);
    if (validation.IsError())
        throw EContractorError(validation.Message);

    if (n.HasParent()) {
        TContractor parent;
        if (!FindById(n.Parent.Id, parent))
            throw EContractorError(Format("Kontrahent nadrzędny (identyfikator %d) nie istnieje.", n.Parent.Id));
        if (parent.Relation != crNone)
            throw EContractorError(
                Format("%s sam jest jednostką podrzędną - nie może być kontrahentem nadrzędnym.", parent.ShortName));
        if (n.Id != 0) {
            TDbQuery q(FConnection, QStringLiteral("SELECT nazwa_skrocona FROM kontrahent WHERE id_kontrahent_nadrzedny "
                                                   "= :id_kontrahent_nadrzedny ORDER BY id"));
            SetParamInteger(q, u"id_kontrahent_nadrzedny", n.Id);
            const QStringList children = Names(q);
            if (!children.isEmpty())
                throw EContractorError(
                    Format("%s jest kontrahentem nadrzędnym dla: %s - nie może mieć własnego kontrahenta nadrzędnego.",
                           n.ShortName, children.join(QStringLiteral(", "))));
        }
        // The log names the parent as it is stored, not as the caller remembers it.
        n.Parent = parent.AsParent();
    }

    const QDateTime now = Clock::Now();
    TContractor stored;
    if (n.Id != 0) {
        if (!FindById(n.Id, stored))
            throw EContractorError(DeletedMeanwhile(n.Id));
        n.CreatedAt = stored.CreatedAt;
    }
    if (!n.CreatedAt.isValid())
        n.CreatedAt = now;
    n.ModifiedAt = now;

    TContractorChangeHistory& log = ChangeHistory();
    RunInTransaction(FConnection, [&] {
        if (n.Id != 0) {
            TDbQuery q(FConnection, UpdateSql());
            BindContractorParams(q, n, FCompanyId);
            SetParamInteger(q, u"id", n.Id);
            if (q.ExecSQL() == 0)
                throw EContractorError(DeletedMeanwhile(n.Id));
        } else {
            n.Id = InsertReturningId(QStringLiteral("kontrahent"), contractormaps::Card().InsertColumns(),
                                     [&](TDbQuery& q) { BindContractorParams(q, n, FCompanyId); });
        }
        log.Add(n.Id, TContractorChangeHistory::Diff(stored, n), source, now);
    });

    TContractor saved;
    contractor = FindById(n.Id, saved) ? saved : n;
    UpdateViesActiveNips(stored, contractor);
}

void TContractorRepository::SaveBankAccount(int contractorId, TContractorBankAccount& account, const QString& source)
{
    if (contractorId == 0 || !InScope(contractorId))
        throw EContractorError(
            QStringLiteral("Najpierw zapisz kontrahenta - rachunek można dodać tylko do zapisanego kontrahenta."));
    TContractorBankAccount a = NormalizeContractorBankAccount(account);
    const TContractorBankAccounts before = LoadAccounts(contractorId);
    TContractorChangeHistory& log = ChangeHistory();

    if (a.Id != 0) {
        if (AccountOwner(a.Id) != contractorId)
            throw EContractorError(
                Format("Rachunek o identyfikatorze %d nie istnieje lub należy do innego kontrahenta.", a.Id));
        for (const TContractorBankAccount& b : before) {
            if (b.Id != a.Id || b.AccountNumber == a.AccountNumber)
                continue;
            // A new number was never checked against the white list.
            a.WhiteListStatus = a.IsDomestic() ? wlNotChecked : wlNotApplicable;
            a.WhiteListDate = QDateTime();
            a.WhiteListRequestId.clear();
        }
    }
    const TValidationResult validation = ValidateBankAccount(a, before);
    if (validation.IsError())
        throw EContractorError(validation.Message);

    RunInTransaction(FConnection, [&] {
        if (a.IsDefault) {
            TDbQuery q(FConnection, QStringLiteral("UPDATE kontrahent_rachunek SET domyslny = 0 WHERE id_kontrahent = "
                                                   ":id_kontrahent AND waluta = :waluta AND id <> :id"));
            SetParamInteger(q, u"id_kontrahent", contractorId);
            SetParamText(q, u"waluta", a.Currency);
            SetParamInteger(q, u"id", a.Id);
            q.ExecSQL();
        }
        if (a.Id != 0) {
            TDbQuery q(FConnection, contractormaps::BankAccount().UpdateSql(
                                        QStringLiteral("kontrahent_rachunek"),
                                        QStringLiteral("id = :id AND id_kontrahent = :id_kontrahent")));
            contractormaps::BankAccount().Bind(q, a);
            SetParamInteger(q, u"id", a.Id);
            SetParamInteger(q, u"id_kontrahent", contractorId);
            q.ExecSQL();
        } else {
            const int order = NextOrder(QStringLiteral("kontrahent_rachunek"), contractorId);
            a.Id = InsertReturningId(QStringLiteral("kontrahent_rachunek"), contractormaps::BankAccount().InsertColumns(),
                                     [&](TDbQuery& q) {
                                         contractormaps::BankAccount().Bind(q, a);
                                         SetParamInteger(q, u"id_kontrahent", contractorId);
                                         SetParamInteger(q, u"kolejnosc", order);
                                     });
        }
        NormalizeDefaultAccounts(contractorId);
        log.Add(contractorId, TContractorChangeHistory::DiffAccounts(before, LoadAccounts(contractorId)), source);
    });

    for (const TContractorBankAccount& stored : LoadAccounts(contractorId))
        if (stored.Id == a.Id)
            account = stored;
}

void TContractorRepository::SetDefaultBankAccount(int accountId, const QString& source)
{
    const int owner = AccountOwner(accountId);
    if (owner == 0)
        throw EContractorError(Format("Rachunek o identyfikatorze %d nie istnieje.", accountId));
    for (TContractorBankAccount account : LoadAccounts(owner)) {
        if (account.Id != accountId)
            continue;
        account.IsDefault = true;
        SaveBankAccount(owner, account, source);
        return;
    }
}

void TContractorRepository::DeleteBankAccount(int accountId, const QString& source)
{
    const int owner = AccountOwner(accountId);
    if (owner == 0)
        return;
    const QString references =
        FindReferences(QStringLiteral("id_kontrahent_rachunek"), accountId, {QStringLiteral("kontrahent_rachunek")});
    if (!references.isEmpty())
        throw EContractorError(Format("Nie można usunąć rachunku - jest używany w danych: %s.", references));
    const TContractorBankAccounts before = LoadAccounts(owner);
    TContractorChangeHistory& log = ChangeHistory();
    RunInTransaction(FConnection, [&] {
        TDbQuery q(FConnection, QStringLiteral("DELETE FROM kontrahent_rachunek WHERE id = :id"));
        SetParamInteger(q, u"id", accountId);
        q.ExecSQL();
        NormalizeDefaultAccounts(owner);
        log.Add(owner, TContractorChangeHistory::DiffAccounts(before, LoadAccounts(owner)), source);
    });
}

void TContractorRepository::SaveLink(int contractorId, TContractorLink& link, const QString& source)
{
    TContractor owner;
    if (contractorId == 0 || !FindById(contractorId, owner))
        throw EContractorError(
            QStringLiteral("Najpierw zapisz kontrahenta - powiązanie można dodać tylko do zapisanego kontrahenta."));
    TContractorLink l = link.Normalized();
    if (l.Id != 0 && LinkOwner(l.Id) != contractorId)
        throw EContractorError(
            Format("Powiązanie o identyfikatorze %d nie istnieje lub należy do innego kontrahenta.", l.Id));
    if (l.Related.Id > 0 && !InScope(l.Related.Id))
        throw EContractorError(Format("Kontrahent %s (identyfikator %d) nie istnieje.", l.Related.Name, l.Related.Id));
    const TValidationResult validation =
        ValidateContractorLink(l, contractorId, owner.HasParent() ? 1 : 0, owner.Links);
    if (validation.IsError())
        throw EContractorError(validation.Message);

    const TContractorLinks before = owner.Links;
    TContractorChangeHistory& log = ChangeHistory();
    RunInTransaction(FConnection, [&] {
        if (l.Id != 0) {
            TDbQuery q(FConnection, contractormaps::Link().UpdateSql(
                                        QStringLiteral("kontrahent_powiazanie"),
                                        QStringLiteral("id = :id AND id_kontrahent = :id_kontrahent")));
            contractormaps::Link().Bind(q, l);
            SetParamInteger(q, u"id_kontrahent", contractorId);
            SetParamInteger(q, u"id", l.Id);
            q.ExecSQL();
        } else {
            const int order = NextOrder(QStringLiteral("kontrahent_powiazanie"), contractorId);
            l.Id = InsertReturningId(QStringLiteral("kontrahent_powiazanie"), contractormaps::Link().InsertColumns(),
                                     [&](TDbQuery& q) {
                                         contractormaps::Link().Bind(q, l);
                                         SetParamInteger(q, u"id_kontrahent", contractorId);
                                         SetParamInteger(q, u"kolejnosc", order);
                                     });
        }
        log.Add(contractorId, TContractorChangeHistory::DiffLinks(before, LoadLinks(contractorId)), source);
    });

    for (const TContractorLink& stored : LoadLinks(contractorId))
        if (stored.Id == l.Id)
            link = stored;
}

void TContractorRepository::DeleteLink(int linkId, const QString& source)
{
    const int owner = LinkOwner(linkId);
    if (owner == 0)
        return;
    const TContractorLinks before = LoadLinks(owner);
    TContractorChangeHistory& log = ChangeHistory();
    RunInTransaction(FConnection, [&] {
        TDbQuery q(FConnection, QStringLiteral("DELETE FROM kontrahent_powiazanie WHERE id = :id"));
        SetParamInteger(q, u"id", linkId);
        q.ExecSQL();
        log.Add(owner, TContractorChangeHistory::DiffLinks(before, LoadLinks(owner)), source);
    });
}

QString TContractorRepository::NamesInScope(const QString& sql, int id, QStringView idParam)
{
    // Contractors of other companies are not named to this company's user: they
    // are counted.
    TDbQuery q(FConnection, sql);
    SetParamInteger(q, idParam, id);
    QStringList names;
    int others = 0;
    for (q.Open(); !q.Eof(); q.Next()) {
        const TDbField company = q.FieldByName(u"id_firma");
        const bool mine = FCompanyId != 0 ? (!company.IsNull() && company.AsInteger() == FCompanyId) : company.IsNull();
        if (mine)
            names << q.FieldByName(u"nazwa_skrocona").AsString();
        else
            ++others;
    }
    if (others == 0)
        return names.join(QStringLiteral(", "));
    const QString count = Format("%d w innych firmach", others);
    return names.isEmpty() ? count : names.join(QStringLiteral(", ")) + QStringLiteral(" oraz ") + count;
}

QString TContractorRepository::DeleteBlockers(int contractorId)
{
    QStringList parts;
    const QString children = NamesInScope(QStringLiteral("SELECT nazwa_skrocona, id_firma FROM kontrahent WHERE "
                                                         "id_kontrahent_nadrzedny = :id_kontrahent_nadrzedny ORDER BY id"),
                                          contractorId, u"id_kontrahent_nadrzedny");
    if (!children.isEmpty())
        parts << QStringLiteral("jednostki podrzędne: ") + children;
    const QString linking = NamesInScope(
        QStringLiteral("SELECT DISTINCT k.id, k.nazwa_skrocona, k.id_firma FROM kontrahent_powiazanie p JOIN kontrahent "
                       "k ON k.id = p.id_kontrahent WHERE p.id_kontrahent_powiazany = :id ORDER BY k.id"),
        contractorId, u"id");
    if (!linking.isEmpty())
        parts << QStringLiteral("powiązania kontrahentów: ") + linking;
    const QString data = FindReferences(QStringLiteral("id_kontrahent"), contractorId,
                                        {QStringLiteral("kontrahent"), QStringLiteral("kontrahent_rachunek"),
                                         QStringLiteral("kontrahent_powiazanie")});
    if (!data.isEmpty())
        parts << QStringLiteral("dane w tabelach: ") + data;
    return parts.join(QStringLiteral("; "));
}

void TContractorRepository::Delete(int contractorId, const QString& source)
{
    if (!InScope(contractorId))
        return;
    const QString blockers = DeleteBlockers(contractorId);
    TContractor loaded;
    const bool found = FindById(contractorId, loaded);
    if (!blockers.isEmpty())
        throw EContractorError(Format("Nie można usunąć kontrahenta %s - są do niego przypisane dane: %s.",
                                      found ? loaded.ShortName : QString::number(contractorId), blockers));
    TContractorChangeHistory& log = ChangeHistory();
    RunInTransaction(FConnection, [&] {
        log.Add(contractorId, TContractorChangeHistory::Deleted(loaded), source);
        for (const char16_t* sql : {u"DELETE FROM kontrahent_rachunek WHERE id_kontrahent = :id",
                                    u"DELETE FROM kontrahent_powiazanie WHERE id_kontrahent = :id",
                                    u"DELETE FROM kontrahent WHERE id = :id"}) {
            TDbQuery q(FConnection, QString::fromUtf16(sql));
            SetParamInteger(q, u"id", contractorId);
            q.ExecSQL();
        }
    });
}

QString TContractorRepository::FindReferences(const QString& column, int id, const QStringList& excludedTables)
{
    struct TTable {
        QString Quoted;
        QString Bare;
    };
    const QString prefix = column.mid(3);
    QSqlDriver* driver = FConnection.Database().driver();
    std::vector<TTable> tables;
    QStringList childColumns;
    for (const QString& raw : FConnection.Database().tables(QSql::Tables)) {
        QString cleaned = raw;
        cleaned.remove(u'"').remove(u'[').remove(u']');
        const qsizetype dot = cleaned.indexOf(u'.');
        const QString bare = dot >= 0 ? cleaned.mid(dot + 1) : cleaned;
        const QStringList parts = dot >= 0 ? QStringList{cleaned.left(dot), bare} : QStringList{cleaned};
        if (!std::all_of(parts.cbegin(), parts.cend(), IsPlainIdentifier)) {
            LogWarning(QStringLiteral("Wyszukiwanie danych kontrahenta: pominięto tabelę o nazwie spoza wzorca: ") + raw);
            continue;
        }
        if (bare.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive))
            continue;
        QStringList quoted;
        for (const QString& part : parts)
            quoted << driver->escapeIdentifier(part, QSqlDriver::TableName);
        tables.push_back({quoted.join(u'.'), bare});
        if (bare.startsWith(prefix + u'_', Qt::CaseInsensitive))
            childColumns << QStringLiteral("id_") + bare;
    }

    const auto isChildColumn = [&childColumns](const QString& name) {
        for (const QString& child : childColumns)
            if (name.compare(child, Qt::CaseInsensitive) == 0 || name.startsWith(child + u'_', Qt::CaseInsensitive))
                return true;
        return false;
    };

    QStringList order;
    QHash<QString, qint64> sums;
    for (const TTable& table : tables) {
        if (std::any_of(excludedTables.cbegin(), excludedTables.cend(),
                        [&table](const QString& e) { return e.compare(table.Bare, Qt::CaseInsensitive) == 0; }))
            continue;
        QStringList references;
        {
            TDbQuery q(FConnection, QStringLiteral("SELECT * FROM ") + table.Quoted + QStringLiteral(" WHERE 1 = 0"));
            q.Open();
            for (int i = 0; i < q.FieldCount(); ++i) {
                const QString name = q.FieldName(i);
                if (!(name.compare(column, Qt::CaseInsensitive) == 0 || name.startsWith(column + u'_', Qt::CaseInsensitive))
                    || isChildColumn(name))
                    continue;
                if (!IsPlainIdentifier(name)) {
                    LogWarning(Format("Wyszukiwanie danych kontrahenta: pominięto kolumnę %s tabeli %s.", name,
                                      table.Bare));
                    continue;
                }
                references << name;
            }
        }
        for (const QString& name : references) {
            TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM ") + table.Quoted + QStringLiteral(" WHERE ")
                                        + driver->escapeIdentifier(name, QSqlDriver::FieldName) + QStringLiteral(" = :id"));
            SetParamInteger(q, u"id", id);
            q.Open();
            const qint64 count = q.Field(0).AsLargeInt();
            if (count <= 0)
                continue;
            if (!sums.contains(table.Bare))
                order << table.Bare;
            sums[table.Bare] += count;
        }
    }
    QStringList parts;
    for (const QString& bare : order)
        parts << Format("%s (%s)", bare, QString::number(sums.value(bare)));
    return parts.join(QStringLiteral(", "));
}

} // namespace vendaro
