// The owner repository's schema, construction, private helpers and reads.
// The columns, readers and binders of its rows are in OwnerRepositoryRows.cpp,
// the share changes, ZUS settings and identity history in
// OwnerRepositoryShares.cpp, the saving and deleting of owners in
// OwnerRepositorySave.cpp.
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/OwnerRepositoryRows.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/Database.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <mutex>

namespace vendaro {

using namespace ownerrows;

namespace {

// The text at index n - 1 belongs to schema version n, and the length of this array is the number
// of versions. A new step needs its entry here and its case in SchemaStatements; with the entry
// alone the step would run no statements.
const std::array<const char16_t*, 4> kStepDescriptions{
    u"Kartoteka właścicieli firm i dane ZUS",
    u"Właściciele: przystąpienie i wystąpienie wspólnika, zmiany udziałów w czasie",
    u"Właściciele: historia danych identyfikacyjnych (imię, nazwisko, PESEL, data urodzenia)",
    u"Właściciele: dokument tożsamości (rodzaj, seria i numer) do zgłoszeń i deklaracji ZUS",
};

QString UnsupportedProviderMessage(const QString& provider)
{
    return Format("Kartoteka właścicieli jest obsługiwana w bazach SQL Server i SQLite (wybrano: %s).", provider);
}

// SQL Server needs the nullability written out.
QString Nullable(const TDbConnection& c, const QString& type)
{
    return IsSqlServerConnection(c) ? type + QStringLiteral(" NULL") : type;
}

// Runs one version's statements in the order listed. The provider is checked here as well as in
// the constructor, because the migrator calls this with a connection of its own choosing.
void RunSchemaStep(TDbConnection& connection, int version)
{
    const QString provider = ConnectionProviderName(connection);
    if (!TOwnerRepository::IsSupportedProvider(provider))
        throw EOwnerError(UnsupportedProviderMessage(provider));
    for (const QString& sql : TOwnerRepository::SchemaStatements(connection, version))
        connection.ExecDirect(sql);
}

bool OwnerNameLess(const TOwner& a, const TOwner& b)
{
    // Names are compared here and not in SQL, so the order does not depend on the collation of the
    // database. Owners with equal names fall back to the id, which keeps their order the same on
    // every read.
    const int c = TdmDatabase::ComparePolish(a.DisplayName(), b.DisplayName(), true, false);
    if (c != 0)
        return c < 0;
    return a.Id < b.Id;
}

} // namespace

void RegisterOwnerMigrations()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The company steps are registered first, since the first owner table has a foreign key to
        // firma.
        RegisterCompanyMigrations();
        TDbMigrator& migrator = TDbMigrator::Global();
        if (migrator.HasModule(kOwnersMigrationModule))
            return;
        for (int version = 1; version <= TOwnerRepository::SchemaVersionCount(); ++version)
            migrator.AddProc(kOwnersMigrationModule, version,
                             QString::fromUtf16(kStepDescriptions[size_t(version - 1)]),
                             [version](TDbConnection& c) { RunSchemaStep(c, version); });
    });
}

// Gives a version to owners that have no stored share row, so that a schedule can cover them too.
// Their card share then applies from the join date, or from the start when that date is null.
// Owners with at least one stored row get nothing added. The additions go to the end, so the
// result is no longer sorted by owner.
TOwnerShares WithLegacyShares(const TOwners& owners, const TOwnerShares& shares)
{
    TOwnerShares result = shares;
    for (const TOwner& owner : owners) {
        bool has = false;
        for (const TOwnerShare& s : shares)
            if (s.OwnerId == owner.Id) {
                has = true;
                break;
            }
        if (has)
            continue;
        TOwnerShare implicit;
        implicit.OwnerId = owner.Id;
        implicit.ValidFrom = owner.JoinDate;
        implicit.Share = owner.Share;
        result.append(implicit);
    }
    return result;
}

// ---- schema --------------------------------------------------------------------------------

int TOwnerRepository::SchemaVersionCount() { return int(kStepDescriptions.size()); }

// Returns the statements that lift the schema from the previous version to this one, in the order
// they must run. Later steps build on earlier ones: 2 and 4 alter the table that step 1 creates.
// An unknown version gives an empty list.
QStringList TOwnerRepository::SchemaStatements(const TDbConnection& c, int version)
{
    // These helpers already carry NULL on SQL Server. A required column therefore takes the bare
    // type and adds NOT NULL itself; with the helper it would get both.
    const auto text = [&c](int length) { return Nullable(c, SqlVarcharType(c, length)); };
    const QString dateTime = Nullable(c, SqlDateTimeType(c));
    const QString smallInt = SqlSmallIntType(c);
    switch (version) {
    case 1:
        // The owner table comes before its index and before the ZUS table, whose foreign key
        // refers to it. The text lengths match the kOwner...Max limits in Owner.h, so change both
        // together. The last ZUS constraint lets kinds 1, 3 and 4 carry any of three extra
        // settings, while kinds 2 and 5 must leave two flags at 0 and the declared base null.
        return {QStringLiteral("CREATE TABLE wlasciciel (id ") + SqlIdentityPrimaryKey(c)
                    + QStringLiteral(", id_firma INTEGER NOT NULL")
                    + QStringLiteral(", imie ") + text(100)
                    + QStringLiteral(", nazwisko ") + SqlVarcharType(c, 100) + QStringLiteral(" NOT NULL")
                    + QStringLiteral(", pesel ") + text(11)
                    + QStringLiteral(", nip ") + text(10)
                    + QStringLiteral(", data_urodzenia ") + dateTime
                    + QStringLiteral(", udzial DECIMAL(9,4) NOT NULL")
                    + QStringLiteral(", email ") + text(255)
                    + QStringLiteral(", telefon ") + text(16)
                    + QStringLiteral(", adres_linia1 ") + text(512)
                    + QStringLiteral(", adres_linia2 ") + text(512)
                    + QStringLiteral(", kod_urzedu ") + text(4)
                    + QStringLiteral(", data_utworzenia ") + dateTime
                    + QStringLiteral(", data_modyfikacji ") + dateTime
                    + QStringLiteral(", CONSTRAINT fk_wlasciciel_firma FOREIGN KEY (id_firma) REFERENCES firma (id)")
                    + QStringLiteral(", CONSTRAINT ck_wlasciciel_udzial CHECK (udzial > 0 AND udzial <= 100))"),
                QStringLiteral("CREATE INDEX ix_wlasciciel_firma ON wlasciciel (id_firma)"),
                QStringLiteral("CREATE TABLE wlasciciel_zus (id ") + SqlIdentityPrimaryKey(c)
                    + QStringLiteral(", id_wlasciciel INTEGER NOT NULL")
                    + QStringLiteral(", data_od ") + SqlDateTimeType(c) + QStringLiteral(" NOT NULL")
                    + QStringLiteral(", rodzaj_skladek ") + smallInt + QStringLiteral(" DEFAULT 1 NOT NULL")
                    + QStringLiteral(", prawo_do_emerytury ") + smallInt + QStringLiteral(" DEFAULT 0 NOT NULL")
                    + QStringLiteral(", niepelnosprawnosc ") + smallInt + QStringLiteral(" DEFAULT 0 NOT NULL")
                    + QStringLiteral(", chorobowe ") + smallInt + QStringLiteral(" DEFAULT 0 NOT NULL")
                    + QStringLiteral(", zwolnienie_fp ") + smallInt + QStringLiteral(" DEFAULT 0 NOT NULL")
                    + QStringLiteral(", podstawa_zadeklarowana ") + Nullable(c, QStringLiteral("DECIMAL(15,2)"))
                    + QStringLiteral(", data_utworzenia ") + dateTime
                    + QStringLiteral(", data_modyfikacji ") + dateTime
                    + QStringLiteral(", CONSTRAINT fk_wlasciciel_zus_wlasciciel FOREIGN KEY (id_wlasciciel) REFERENCES wlasciciel (id)")
                    + QStringLiteral(", CONSTRAINT uq_wlasciciel_zus_wlasciciel_data_od UNIQUE (id_wlasciciel, data_od)")
                    + QStringLiteral(", CONSTRAINT ck_wlasciciel_zus_rodzaj CHECK (rodzaj_skladek BETWEEN 1 AND 5)")
                    + QStringLiteral(", CONSTRAINT ck_wlasciciel_zus_emerytura CHECK (prawo_do_emerytury BETWEEN 0 AND 2)")
                    + QStringLiteral(", CONSTRAINT ck_wlasciciel_zus_niepelnosprawnosc CHECK (niepelnosprawnosc BETWEEN 0 AND 3)")
                    + QStringLiteral(", CONSTRAINT ck_wlasciciel_zus_spoleczne CHECK (rodzaj_skladek IN (1, 3, 4) OR ")
                    + QStringLiteral("(chorobowe = 0 AND zwolnienie_fp = 0 AND podstawa_zadeklarowana IS NULL)))")};
    case 2:
        // The new dates stay null for existing owners, which reads as a partner from the start who
        // has not left. The closing INSERT gives each of them one share version without a start
        // date, copied from the card, and so must follow the CREATE TABLE. A version may hold 0 %,
        // while the owner card needs more than 0.
        return {QStringLiteral("ALTER TABLE wlasciciel ADD data_przystapienia ") + dateTime,
                QStringLiteral("ALTER TABLE wlasciciel ADD data_wystapienia ") + dateTime,
                QStringLiteral("CREATE TABLE wlasciciel_udzial (id ") + SqlIdentityPrimaryKey(c)
                    + QStringLiteral(", id_wlasciciel INTEGER NOT NULL")
                    + QStringLiteral(", data_od ") + dateTime
                    + QStringLiteral(", udzial DECIMAL(9,4) NOT NULL")
                    + QStringLiteral(", podstawa ") + text(500)
                    + QStringLiteral(", odblokowal ") + text(100)
                    + QStringLiteral(", powod_odblokowania ") + text(500)
                    + QStringLiteral(", data_utworzenia ") + dateTime
                    + QStringLiteral(", data_modyfikacji ") + dateTime
                    + QStringLiteral(", CONSTRAINT fk_wlasciciel_udzial_wlasciciel FOREIGN KEY (id_wlasciciel) REFERENCES wlasciciel (id)")
                    + QStringLiteral(", CONSTRAINT uq_wlasciciel_udzial_wlasciciel_data_od UNIQUE (id_wlasciciel, data_od)")
                    + QStringLiteral(", CONSTRAINT ck_wlasciciel_udzial_udzial CHECK (udzial >= 0 AND udzial <= 100))"),
                QStringLiteral("INSERT INTO wlasciciel_udzial (id_wlasciciel, data_od, udzial, data_utworzenia, data_modyfikacji) SELECT id, NULL, udzial, data_utworzenia, data_modyfikacji FROM wlasciciel")};
    case 3:
        // These rows are snapshots of an owner's identity, so one owner may have many and the
        // index on the owner id is not unique.
        return {QStringLiteral("CREATE TABLE wlasciciel_historia (id ") + SqlIdentityPrimaryKey(c)
                    + QStringLiteral(", id_wlasciciel INTEGER NOT NULL")
                    + QStringLiteral(", data_zmiany ") + SqlDateTimeType(c) + QStringLiteral(" NOT NULL")
                    + QStringLiteral(", imie ") + text(100)
                    + QStringLiteral(", nazwisko ") + text(100)
                    + QStringLiteral(", pesel ") + text(11)
                    + QStringLiteral(", data_urodzenia ") + dateTime
                    + QStringLiteral(", CONSTRAINT fk_wlasciciel_historia_wlasciciel FOREIGN KEY (id_wlasciciel) REFERENCES wlasciciel (id))"),
                QStringLiteral("CREATE INDEX ix_wlasciciel_historia_wlasciciel ON wlasciciel_historia (id_wlasciciel)")};
    case 4:
        // The default is needed because the table may already hold rows, and a NOT NULL column
        // cannot be added to those without a value. The 0 equals kIdDocumentNone, which agrees
        // with the empty number that old rows get.
        return {QStringLiteral("ALTER TABLE wlasciciel ADD dokument_rodzaj SMALLINT DEFAULT 0 NOT NULL"),
                QStringLiteral("ALTER TABLE wlasciciel ADD dokument_numer ") + text(9)};
    default: return {};
    }
}

// ---- construction ---------------------------------------------------------------------------

TOwnerRepository::TOwnerRepository(TDbConnection* connection) : FConnection(connection)
{
    // A null and a closed connection are refused alike. The pointer is kept and used by the later
    // calls, so the connection must outlive the repository.
    if (!connection || !connection->IsOpen())
        throw EArgumentNilError(QStringLiteral("Kartoteka właścicieli wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(*connection);
    if (!IsSupportedProvider(provider))
        throw EOwnerError(UnsupportedProviderMessage(provider));
    // The check above has let through just two providers, so whatever is not SQL Server is SQLite.
    FDialect = provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0 ? odSqlServer : odSQLite;
    // Done on construction, so CreateSchema finds the steps in the global migrator. Repeated calls
    // cost nothing, as the registration runs once per process.
    RegisterOwnerMigrations();
    try {
        FCompanies = std::make_unique<TCompanyRepository>(*connection);
    } catch (const ECompanyError& e) {
        // Company errors are turned into EOwnerError with the same message, so callers of this
        // class can catch one family of exceptions.
        throw EOwnerError(e.Message());
    }
}

TOwnerRepository::~TOwnerRepository() = default;

bool TOwnerRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0
        || provider.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

bool TOwnerRepository::SchemaExists()
{
    // The company schema is asked first, and the first missing table ends the check. It looks for
    // tables, not for columns or version numbers.
    return FCompanies->SchemaExists() && TableExists(*FConnection, QStringLiteral("wlasciciel"))
        && TableExists(*FConnection, QStringLiteral("wlasciciel_zus"))
        && TableExists(*FConnection, QStringLiteral("wlasciciel_udzial"))
        && TableExists(*FConnection, QStringLiteral("wlasciciel_historia"));
}

void TOwnerRepository::CreateSchema()
{
    try {
        // The company tables must exist before the owner steps run, because wlasciciel refers to
        // firma.
        FCompanies->CreateSchema();
    } catch (const ECompanyError& e) {
        throw EOwnerError(e.Message());
    }
    QString error;
    // The migrator reports failure through its result and a text, which becomes an exception here.
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kOwnersMigrationModule, error))
        throw EOwnerError(error);
}

// ---- private helpers --------------------------------------------------------------------------

int TOwnerRepository::InsertRow(const QString& table, const QString& columns, const QString& params,
                                const TBinder& bind)
{
    // SQL Server returns the new id from the INSERT itself, as a result row. The statement is
    // therefore opened like a SELECT, and running ExecSQL as well would insert twice. OUTPUT
    // without INTO is refused on a table with enabled triggers, so adding a trigger would break
    // this branch. The table, column and parameter texts are joined into the SQL as they are: pass
    // fixed names there and leave the values to bind.
    if (FDialect == odSqlServer) {
        TDbQuery q(*FConnection, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns
                                     + QStringLiteral(") OUTPUT INSERTED.id VALUES (") + params + u')');
        bind(q);
        q.Open();
        return q.Field(0).AsInteger();
    }
    TDbQuery q(*FConnection, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns
                                 + QStringLiteral(") VALUES (") + params + u')');
    bind(q);
    q.ExecSQL();
    // last_insert_rowid belongs to the connection and changes with each insert, so it must be read
    // on the same connection before another insert runs.
    q.SetSQL(QStringLiteral("SELECT last_insert_rowid()"));
    q.Open();
    return q.Field(0).AsInteger();
}

void TOwnerRepository::UpdateRow(const QString& table, const QString& columns, int id, const TBinder& bind)
{
    QStringList sets;
    // The same comma-separated column list that InsertRow takes is turned into assignments: "imie,
    // nazwisko" becomes "imie = :imie, nazwisko = :nazwisko". The binder must therefore name its
    // parameters after the columns.
    for (const QString& part : columns.split(u',')) {
        const QString name = part.trimmed();
        // The creation time is left out of the assignments, so an update keeps the value written
        // by the insert.
        if (name != u"data_utworzenia")
            sets << name + QStringLiteral(" = :") + name;
    }
    TDbQuery q(*FConnection, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ")
                                 + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE id = :id"));
    bind(q);
    // The parameter :id is reserved for the row to change, so the column list must not contain id.
    SetParamInteger(q, u"id", id);
    // No row changed means that the record is gone, for instance deleted in another window.
    // Raising here keeps a save from seeming to succeed.
    if (q.ExecSQL() == 0)
        throw EOwnerError(Format("Dane o identyfikatorze %d nie istnieją - mogły zostać usunięte.", id));
}

void TOwnerRepository::InTransaction(const std::function<void()>& work) { RunInTransaction(*FConnection, work); }

// Returns the company or raises, so callers can use the result without a check. An id of 0 is
// refused without a query. A company of another kind than ckBusiness is refused too, since the
// owner file does not apply to it.
TCompany TOwnerRepository::RequireCompany(int companyId)
{
    TCompany company;
    if (companyId == 0 || !FCompanies->FindById(companyId, company))
        throw EOwnerError(Format("Firma o identyfikatorze %d nie istnieje - wybierz firmę.", companyId));
    if (company.Kind != ckBusiness)
        throw EOwnerError(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - kartoteka właścicieli jej nie dotyczy.",
                                 company.ShortName));
    return company;
}

TOwner TOwnerRepository::RequireSavedOwner(int ownerId)
{
    TOwner owner;
    // An id of 0 marks an owner not yet saved, to which no dependent rows can be attached.
    if (ownerId == 0 || !FindById(ownerId, owner))
        throw EOwnerError(QStringLiteral("Najpierw zapisz właściciela - dane ZUS należą do zapisanego właściciela."));
    // The result is not needed; the call is there for its exceptions, so that an owner of an
    // unsuitable company is refused as well.
    RequireCompany(owner.CompanyId);
    return owner;
}

// A date set in FToday replaces the clock, and the current shares follow it.
QDate TOwnerRepository::TodayDate() const { return FToday.isNull() ? Clock::Today() : FToday; }

// Replaces the share read from the owner row with the one the dated versions give for today. The
// reads of owners call it, so their Share is the current one even when the stored column differs.
void TOwnerRepository::ApplyCurrentShares(TOwners& owners, const TOwnerShares& shares) const
{
    const TOwnerShareSchedule schedule = TOwnerShareSchedule::Make(owners, shares);
    const QDate today = TodayDate();
    for (TOwner& owner : owners) {
        const bool hasVersion = std::any_of(shares.begin(), shares.end(),
                                            [&owner](const TOwnerShare& s) { return s.OwnerId == owner.Id; });
        // An owner without a version keeps the share from the card. The shares passed in must
        // therefore be the stored rows, without the additions of WithLegacyShares, which would
        // make this true for everyone.
        if (hasVersion)
            owner.Share = schedule.CurrentShare(owner.Id, today);
    }
}

// Reads share versions by a condition supplied by GetShares or GetOwnerShares. The condition
// becomes part of the SQL, so it must be fixed text that uses the aliases u and w and names its
// one parameter :id.
TOwnerShares TOwnerRepository::SelectShares(const QString& condition, int id)
{
    static const QString columns = [] {
        QStringList prefixed;
        for (const QString& part : kShareColumns.split(u','))
            prefixed << QStringLiteral("u.") + part.trimmed();
        return prefixed.join(QStringLiteral(", "));
    }();
    // The versions come grouped by owner and ascending by date. Both databases sort nulls first,
    // so a version without a start date leads its owner's group.
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + columns
                                 + QStringLiteral(" FROM wlasciciel_udzial u JOIN wlasciciel w ON w.id = u.id_wlasciciel WHERE ")
                                 + condition + QStringLiteral(" ORDER BY u.id_wlasciciel, u.data_od"));
    SetParamInteger(q, u"id", id);
    TOwnerShares shares;
    TStampCache stamps;
    for (q.Open(); !q.Eof(); q.Next())
        shares.append(ReadShare(q, stamps));
    return shares;
}

// Opens the query itself, so callers only set the SQL and the parameters. The shares are still
// those of the owner row; ApplyCurrentShares has to follow.
TOwners TOwnerRepository::ReadOwners(TDbQuery& q)
{
    TOwners owners;
    TStampCache stamps;
    for (q.Open(); !q.Eof(); q.Next())
        owners.append(ReadOwner(q, stamps));
    return owners;
}

// ---- reading ------------------------------------------------------------------------------------

TOwners TOwnerRepository::GetOwners(int companyId)
{
    // There is no ORDER BY because the sort below follows Polish rules. Former partners are
    // included, since nothing here filters by date, and a company without owners gives an empty
    // list.
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + kOwnerColumns
                                 + QStringLiteral(" FROM wlasciciel WHERE id_firma = :id_firma"));
    SetParamInteger(q, u"id_firma", companyId);
    TOwners owners = ReadOwners(q);
    ApplyCurrentShares(owners, GetShares(companyId));
    std::stable_sort(owners.begin(), owners.end(), &OwnerNameLess);
    return owners;
}

bool TOwnerRepository::FindById(int id, TOwner& owner)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + kOwnerColumns + QStringLiteral(" FROM wlasciciel WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    TOwners owners = ReadOwners(q);
    if (owners.isEmpty()) {
        // The caller's object is reset, so a failed search cannot leave the data of an earlier
        // owner in it.
        owner = TOwner();
        return false;
    }
    // Only this owner's versions are loaded, and the schedule is built from the one owner found.
    ApplyCurrentShares(owners, GetOwnerShares(id));
    owner = owners.first();
    return true;
}

// Counts rows without loading the owners. Those who have left count too, because the exit date is
// not looked at.
int TOwnerRepository::OwnerCount(int companyId)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM wlasciciel WHERE id_firma = :id_firma"));
    SetParamInteger(q, u"id_firma", companyId);
    q.Open();
    return q.Field(0).AsInteger();
}

// Goes through GetOwners, so the total adds up the shares valid today and not the stored column.
// Pass the id of the owner being edited to learn what the others hold; 0 leaves out nobody.
Money TOwnerRepository::SharesTotal(int companyId, int exceptId) { return TotalShare(GetOwners(companyId), exceptId); }

// Returns stored versions only. An owner without one is absent here, and callers that need
// everybody add WithLegacyShares.
TOwnerShares TOwnerRepository::GetShares(int companyId) { return SelectShares(QStringLiteral("w.id_firma = :id"), companyId); }

TOwnerShares TOwnerRepository::GetOwnerShares(int ownerId)
{
    return SelectShares(QStringLiteral("u.id_wlasciciel = :id"), ownerId);
}

TOwnerShareSchedule TOwnerRepository::GetSchedule(int companyId)
{
    // The owners and their versions are read once and serve both the current
    // shares and the schedule: modules ask for it inside per-month loops.
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + kOwnerColumns
                                 + QStringLiteral(" FROM wlasciciel WHERE id_firma = :id_firma"));
    SetParamInteger(q, u"id_firma", companyId);
    TOwners owners = ReadOwners(q);
    const TOwnerShares shares = GetShares(companyId);
    // Takes the stored versions, while the schedule below takes the completed list. Owners without
    // a version keep their card share here, and that share is what WithLegacyShares then copies.
    ApplyCurrentShares(owners, shares);
    std::stable_sort(owners.begin(), owners.end(), &OwnerNameLess);
    return TOwnerShareSchedule::Make(owners, WithLegacyShares(owners, shares));
}

QDate TOwnerRepository::StoredLastChangeDate(int companyId)
{
    const TOwners owners = GetOwners(companyId);
    // The completed list is used here as in GetSchedule, so an owner without stored rows takes
    // part with a version that starts on the join date.
    return TOwnerShareSchedule::Make(owners, WithLegacyShares(owners, GetShares(companyId))).LastChangeDate();
}

} // namespace vendaro
