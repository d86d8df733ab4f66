#include "masterdata/owners/OwnerRepository.h"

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

namespace {

const QString kOwnerColumns = QStringLiteral(
    "id, id_firma, imie, nazwisko, pesel, nip, data_urodzenia, udzial, email, telefon, adres_linia1, adres_linia2, "
    "kod_urzedu, data_przystapienia, data_wystapienia, dokument_rodzaj, dokument_numer, data_utworzenia, "
    "data_modyfikacji");
const QString kOwnerInsertColumns = QStringLiteral(
    "id_firma, imie, nazwisko, pesel, nip, data_urodzenia, udzial, email, telefon, adres_linia1, adres_linia2, "
    "kod_urzedu, data_przystapienia, data_wystapienia, dokument_rodzaj, dokument_numer, data_utworzenia, "
    "data_modyfikacji");
const QString kOwnerInsertParams = QStringLiteral(
    ":id_firma, :imie, :nazwisko, :pesel, :nip, :data_urodzenia, :udzial, :email, :telefon, :adres_linia1, "
    ":adres_linia2, :kod_urzedu, :data_przystapienia, :data_wystapienia, :dokument_rodzaj, :dokument_numer, "
    ":data_utworzenia, :data_modyfikacji");
const QString kShareColumns = QStringLiteral(
    "id, id_wlasciciel, data_od, udzial, podstawa, odblokowal, powod_odblokowania, data_utworzenia, data_modyfikacji");
const QString kShareInsertColumns = QStringLiteral(
    "id_wlasciciel, data_od, udzial, podstawa, odblokowal, powod_odblokowania, data_utworzenia, data_modyfikacji");
const QString kShareInsertParams = QStringLiteral(
    ":id_wlasciciel, :data_od, :udzial, :podstawa, :odblokowal, :powod_odblokowania, :data_utworzenia, "
    ":data_modyfikacji");
const QString kZusColumns = QStringLiteral(
    "id, id_wlasciciel, data_od, rodzaj_skladek, prawo_do_emerytury, niepelnosprawnosc, chorobowe, zwolnienie_fp, "
    "podstawa_zadeklarowana, data_utworzenia, data_modyfikacji");
const QString kZusInsertColumns = QStringLiteral(
    "id_wlasciciel, data_od, rodzaj_skladek, prawo_do_emerytury, niepelnosprawnosc, chorobowe, zwolnienie_fp, "
    "podstawa_zadeklarowana, data_utworzenia, data_modyfikacji");
const QString kZusInsertParams = QStringLiteral(
    ":id_wlasciciel, :data_od, :rodzaj_skladek, :prawo_do_emerytury, :niepelnosprawnosc, :chorobowe, "
    ":zwolnienie_fp, :podstawa_zadeklarowana, :data_utworzenia, :data_modyfikacji");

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

void RunSchemaStep(TDbConnection& connection, int version)
{
    const QString provider = ConnectionProviderName(connection);
    if (!TOwnerRepository::IsSupportedProvider(provider))
        throw EOwnerError(UnsupportedProviderMessage(provider));
    for (const QString& sql : TOwnerRepository::SchemaStatements(connection, version))
        connection.ExecDirect(sql);
}

// The table names of another module that DeleteBlockers may splice into its
// statements: letters, digits and underscores only.
bool IsPlainIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]+$"));
    return re.match(name).hasMatch();
}

QString BlockerLabel(const QString& shortName)
{
    static const QList<std::pair<QString, QString>> labels{
        {QStringLiteral("ustawienie_pit"), QStringLiteral("ustawienia podatku dochodowego")},
        {QStringLiteral("zus_deklaracja"), QStringLiteral("deklaracje ZUS")},
        {QStringLiteral("zus_zaplata"), QStringLiteral("zapłaty składek ZUS")},
        {QStringLiteral("zus_plik"), QStringLiteral("pliki KEDU dla ZUS")},
        {QStringLiteral("zus_ewd_wysylka"), QStringLiteral("historia wysyłek do ZUS")},
    };
    for (const auto& [table, label] : labels)
        if (shortName.compare(table, Qt::CaseInsensitive) == 0)
            return label;
    return shortName;
}

// A day column: its date part. The stored text form is read directly, which
// spares the local-time conversion of a full date-time (the schedule is read
// inside per-month loops).
QDate ReadDay(const TDbField& field)
{
    if (field.Kind() == TDbValueKind::Text) {
        const QString t = field.AsString();
        if (t.size() >= 10 && t[4] == u'-' && t[7] == u'-') {
            bool okYear = false, okMonth = false, okDay = false;
            const QDate day(QStringView(t).mid(0, 4).toInt(&okYear), QStringView(t).mid(5, 2).toInt(&okMonth),
                            QStringView(t).mid(8, 2).toInt(&okDay));
            if (okYear && okMonth && okDay && day.isValid())
                return day;
        }
    }
    return field.AsDate();
}

// The times at which rows were written, converted once per text within one
// read: the versions of one change share their stamp, and the conversion to
// local time is what reading a schedule costs most.
using TStampCache = QHash<QString, QDateTime>;

QDateTime ReadStamp(const TDbField& field, TStampCache& cache)
{
    if (field.Kind() != TDbValueKind::Text)
        return field.AsDateTime();
    const QString text = field.AsString();
    auto it = cache.constFind(text);
    if (it == cache.constEnd())
        it = cache.insert(text, field.AsDateTime());
    return *it;
}

TOwner ReadOwner(const TDbQuery& q, TStampCache& stamps)
{
    // The columns of kOwnerColumns, in its order.
    TOwner o;
    o.Id = q.Field(0).AsInteger();
    o.CompanyId = q.Field(1).AsInteger();
    o.FirstName = q.Field(2).AsString();
    o.LastName = q.Field(3).AsString();
    o.Pesel = q.Field(4).AsString();
    o.Nip = q.Field(5).AsString();
    o.BirthDate = ReadDay(q.Field(6));
    o.Share = RoundTo(q.Field(7).AsMoney(), 4, TRoundingMode::HalfAwayFromZero);
    o.Email = q.Field(8).AsString();
    o.Phone = q.Field(9).AsString();
    o.AddressLine1 = q.Field(10).AsString();
    o.AddressLine2 = q.Field(11).AsString();
    o.TaxOfficeCode = q.Field(12).AsString();
    o.JoinDate = ReadDay(q.Field(13));
    o.ExitDate = ReadDay(q.Field(14));
    o.IdDocumentType = q.Field(15).AsInteger();
    o.IdDocumentNumber = q.Field(16).AsString();
    o.CreatedAt = ReadStamp(q.Field(17), stamps);
    o.ModifiedAt = ReadStamp(q.Field(18), stamps);
    return o;
}

TOwnerShare ReadShare(const TDbQuery& q, TStampCache& stamps)
{
    TOwnerShare s;
    s.Id = q.Field(0).AsInteger();
    s.OwnerId = q.Field(1).AsInteger();
    s.ValidFrom = ReadDay(q.Field(2));
    s.Share = q.Field(3).AsMoney();
    s.Basis = q.Field(4).AsString();
    s.UnlockedBy = q.Field(5).AsString();
    s.UnlockReason = q.Field(6).AsString();
    s.CreatedAt = ReadStamp(q.Field(7), stamps);
    s.ModifiedAt = ReadStamp(q.Field(8), stamps);
    return s;
}

TZusSettings ReadZus(const TDbQuery& q)
{
    TZusSettings z;
    z.Id = q.Field(0).AsInteger();
    z.OwnerId = q.Field(1).AsInteger();
    z.ValidFrom = ReadDay(q.Field(2));
    z.Kind = ZusContributionKindFromCode(q.Field(3).AsInteger());
    z.PensionRight = ZusPensionRightFromCode(q.Field(4).AsInteger());
    z.Disability = ZusDisabilityFromCode(q.Field(5).AsInteger());
    z.VoluntarySickness = q.Field(6).AsInteger() != 0;
    z.LaborFundExempt = q.Field(7).AsInteger() != 0;
    z.DeclaredBase = q.Field(8).AsMoney();
    z.CreatedAt = q.Field(9).AsDateTime();
    z.ModifiedAt = q.Field(10).AsDateTime();
    return z;
}

void BindOwner(TDbQuery& q, const TOwner& o)
{
    SetParamInteger(q, u"id_firma", o.CompanyId);
    SetParamText(q, u"imie", o.FirstName);
    SetParamText(q, u"nazwisko", o.LastName);
    SetParamText(q, u"pesel", o.Pesel);
    SetParamText(q, u"nip", o.Nip);
    SetParamDate(q, u"data_urodzenia", o.BirthDate);
    // Shares are bound as exact decimals, so 33.3333 stays 33.3333.
    SetParamCurrency(q, u"udzial", o.Share);
    SetParamText(q, u"email", o.Email);
    SetParamText(q, u"telefon", o.Phone);
    SetParamText(q, u"adres_linia1", o.AddressLine1);
    SetParamText(q, u"adres_linia2", o.AddressLine2);
    SetParamText(q, u"kod_urzedu", o.TaxOfficeCode);
    SetParamDate(q, u"data_przystapienia", o.JoinDate);
    SetParamDate(q, u"data_wystapienia", o.ExitDate);
    SetParamInteger(q, u"dokument_rodzaj", o.IdDocumentType);
    SetParamText(q, u"dokument_numer", o.IdDocumentNumber);
    SetParamDate(q, u"data_utworzenia", o.CreatedAt);
    SetParamDate(q, u"data_modyfikacji", o.ModifiedAt);
}

void BindShare(TDbQuery& q, const TOwnerShare& s)
{
    SetParamInteger(q, u"id_wlasciciel", s.OwnerId);
    SetParamDate(q, u"data_od", s.ValidFrom);
    SetParamCurrency(q, u"udzial", s.Share);
    SetParamText(q, u"podstawa", s.Basis.trimmed());
    SetParamText(q, u"odblokowal", s.UnlockedBy);
    SetParamText(q, u"powod_odblokowania", s.UnlockReason.trimmed());
    SetParamDate(q, u"data_utworzenia", s.CreatedAt);
    SetParamDate(q, u"data_modyfikacji", s.ModifiedAt);
}

void BindZus(TDbQuery& q, const TZusSettings& z)
{
    SetParamInteger(q, u"id_wlasciciel", z.OwnerId);
    SetParamDate(q, u"data_od", z.ValidFrom);
    SetParamInteger(q, u"rodzaj_skladek", ZusContributionKindCode(z.Kind));
    SetParamInteger(q, u"prawo_do_emerytury", ZusPensionRightCode(z.PensionRight));
    SetParamInteger(q, u"niepelnosprawnosc", ZusDisabilityCode(z.Disability));
    SetParamInteger(q, u"chorobowe", z.VoluntarySickness ? 1 : 0);
    SetParamInteger(q, u"zwolnienie_fp", z.LaborFundExempt ? 1 : 0);
    // A DECIMAL(15,2) column: rounded to the grosz first, as SQL Server would.
    SetParamCurrency(q, u"podstawa_zadeklarowana", RoundToGrosz(z.DeclaredBase), true);
    SetParamDate(q, u"data_utworzenia", z.CreatedAt);
    SetParamDate(q, u"data_modyfikacji", z.ModifiedAt);
}

bool OwnerNameLess(const TOwner& a, const TOwner& b)
{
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

QStringList TOwnerRepository::SchemaStatements(const TDbConnection& c, int version)
{
    const auto text = [&c](int length) { return Nullable(c, SqlVarcharType(c, length)); };
    const QString dateTime = Nullable(c, SqlDateTimeType(c));
    const QString smallInt = SqlSmallIntType(c);
    switch (version) {
    case 1:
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
        return {QStringLiteral("ALTER TABLE wlasciciel ADD dokument_rodzaj SMALLINT DEFAULT 0 NOT NULL"),
                QStringLiteral("ALTER TABLE wlasciciel ADD dokument_numer ") + text(9)};
    default: return {};
    }
}

// ---- construction ---------------------------------------------------------------------------

TOwnerRepository::TOwnerRepository(TDbConnection* connection) : FConnection(connection)
{
    if (!connection || !connection->IsOpen())
        throw EArgumentNilError(QStringLiteral("Kartoteka właścicieli wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(*connection);
    if (!IsSupportedProvider(provider))
        throw EOwnerError(UnsupportedProviderMessage(provider));
    FDialect = provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0 ? odSqlServer : odSQLite;
    RegisterOwnerMigrations();
    try {
        FCompanies = std::make_unique<TCompanyRepository>(*connection);
    } catch (const ECompanyError& e) {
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
    return FCompanies->SchemaExists() && TableExists(*FConnection, QStringLiteral("wlasciciel"))
        && TableExists(*FConnection, QStringLiteral("wlasciciel_zus"))
        && TableExists(*FConnection, QStringLiteral("wlasciciel_udzial"))
        && TableExists(*FConnection, QStringLiteral("wlasciciel_historia"));
}

void TOwnerRepository::CreateSchema()
{
    try {
        FCompanies->CreateSchema();
    } catch (const ECompanyError& e) {
        throw EOwnerError(e.Message());
    }
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kOwnersMigrationModule, error))
        throw EOwnerError(error);
}

// ---- private helpers --------------------------------------------------------------------------

int TOwnerRepository::InsertRow(const QString& table, const QString& columns, const QString& params,
                                const TBinder& bind)
{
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
    q.SetSQL(QStringLiteral("SELECT last_insert_rowid()"));
    q.Open();
    return q.Field(0).AsInteger();
}

void TOwnerRepository::UpdateRow(const QString& table, const QString& columns, int id, const TBinder& bind)
{
    QStringList sets;
    for (const QString& part : columns.split(u',')) {
        const QString name = part.trimmed();
        if (name != u"data_utworzenia")
            sets << name + QStringLiteral(" = :") + name;
    }
    TDbQuery q(*FConnection, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ")
                                 + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE id = :id"));
    bind(q);
    SetParamInteger(q, u"id", id);
    if (q.ExecSQL() == 0)
        throw EOwnerError(Format("Dane o identyfikatorze %d nie istnieją - mogły zostać usunięte.", id));
}

void TOwnerRepository::InTransaction(const std::function<void()>& work) { RunInTransaction(*FConnection, work); }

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
    if (ownerId == 0 || !FindById(ownerId, owner))
        throw EOwnerError(QStringLiteral("Najpierw zapisz właściciela - dane ZUS należą do zapisanego właściciela."));
    RequireCompany(owner.CompanyId);
    return owner;
}

QDate TOwnerRepository::TodayDate() const { return FToday.isNull() ? Clock::Today() : FToday; }

void TOwnerRepository::ApplyCurrentShares(TOwners& owners, const TOwnerShares& shares) const
{
    const TOwnerShareSchedule schedule = TOwnerShareSchedule::Make(owners, shares);
    const QDate today = TodayDate();
    for (TOwner& owner : owners) {
        const bool hasVersion = std::any_of(shares.begin(), shares.end(),
                                            [&owner](const TOwnerShare& s) { return s.OwnerId == owner.Id; });
        if (hasVersion)
            owner.Share = schedule.CurrentShare(owner.Id, today);
    }
}

TOwnerShares TOwnerRepository::SelectShares(const QString& condition, int id)
{
    static const QString columns = [] {
        QStringList prefixed;
        for (const QString& part : kShareColumns.split(u','))
            prefixed << QStringLiteral("u.") + part.trimmed();
        return prefixed.join(QStringLiteral(", "));
    }();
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
        owner = TOwner();
        return false;
    }
    ApplyCurrentShares(owners, GetOwnerShares(id));
    owner = owners.first();
    return true;
}

int TOwnerRepository::OwnerCount(int companyId)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM wlasciciel WHERE id_firma = :id_firma"));
    SetParamInteger(q, u"id_firma", companyId);
    q.Open();
    return q.Field(0).AsInteger();
}

Money TOwnerRepository::SharesTotal(int companyId, int exceptId) { return TotalShare(GetOwners(companyId), exceptId); }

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
    ApplyCurrentShares(owners, shares);
    std::stable_sort(owners.begin(), owners.end(), &OwnerNameLess);
    return TOwnerShareSchedule::Make(owners, WithLegacyShares(owners, shares));
}

QDate TOwnerRepository::StoredLastChangeDate(int companyId)
{
    const TOwners owners = GetOwners(companyId);
    return TOwnerShareSchedule::Make(owners, WithLegacyShares(owners, GetShares(companyId))).LastChangeDate();
}

// ---- share changes ---------------------------------------------------------------------------

QString TOwnerRepository::SettledDeclarations(int companyId, const QDate& day)
{
    if (!TableExists(*FConnection, QStringLiteral("zus_deklaracja")))
        return {};
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT d.rok, d.miesiac, w.nazwisko, w.imie FROM zus_deklaracja d JOIN wlasciciel w ON w.id = d.id_wlasciciel WHERE d.id_firma = :id_firma AND d.stan = 2 AND d.rok * 100 + d.miesiac >= :od ORDER BY d.rok, d.miesiac, w.nazwisko"));
    SetParamInteger(q, u"id_firma", companyId);
    SetParamInteger(q, u"od", day.year() * 100 + day.month());
    QStringList entries;
    int rows = 0;
    for (q.Open(); !q.Eof(); q.Next()) {
        if (++rows > 3)
            continue;
        entries << Format("%.2d/%d (%s)", q.Field(1).AsInteger(), q.Field(0).AsInteger(),
                          (q.Field(2).AsString().trimmed() + u' ' + q.Field(3).AsString().trimmed()).trimmed());
    }
    QString text = entries.join(QStringLiteral(", "));
    if (rows > 3)
        text += Format(" i %d kolejnych", rows - 3);
    return text.isEmpty() ? text : QStringLiteral("deklaracje ZUS za ") + text;
}

bool TOwnerRepository::CheckSettledPeriod(int companyId, const QDate& day, const TTaxSettingsUnlock& unlock)
{
    const QString list = SettledDeclarations(companyId, day);
    if (list.isEmpty())
        return false;
    const QString message = Format("Zmiana dotyczy okresu już rozliczonego - złożono %s. Zmianę może odblokować administrator, podając powód.", list);
    if (!unlock.HasReason())
        throw EOwnerShareLocked(message);
    if (!unlock.IsAdmin)
        throw EOwnerShareLocked(QStringLiteral("Zmianę w okresie rozliczonym może odblokować tylko administrator. ") + message);
    return true;
}

TOwnerValidationResult TOwnerRepository::ApplyShareChange(int companyId, const TOwnerShareChange& changeIn,
                                                          TOwner& newOwner, const TTaxSettingsUnlock& unlock)
{
    RequireCompany(companyId);
    TOwnerShareChange change = changeIn;
    change.Basis = change.Basis.trimmed();

    TOwnerValidationResult result;
    bool unlocked = false;
    int newId = 0;
    TOwner joining;
    QString unlockedBy;
    QString unlockReason;
    // The reads, the checks and the writes share one write transaction (on
    // SQLite begun with BEGIN IMMEDIATE): a second change started at the same
    // time waits and then sees this one's change day.
    InTransaction([&] {
        const TOwners owners = GetOwners(companyId);
        const TOwnerShares shares = WithLegacyShares(owners, GetShares(companyId));
        const TOwnerShareSchedule schedule = TOwnerShareSchedule::Make(owners, shares);
        result = ValidateShareChange(schedule, change);
        if (result.IsError())
            throw EOwnerError(result.Message);

        if (change.Kind == sckJoin) {
            if (newOwner.Id != 0)
                throw EOwnerError(QStringLiteral("Przystępujący wspólnik musi być nowym właścicielem - ten jest już w kartotece."));
            joining = newOwner.Normalized();
            joining.CompanyId = companyId;
            joining.JoinDate = change.Date;
            joining.ExitDate = QDate();
            joining.Share = PartValueOf(change.Shares, 0);
            const TOwnerValidationResult check = ValidateOwner(joining);
            if (check.IsError())
                throw EOwnerError(check.Message);
            CheckUniqueIds(joining, owners);
        }

        unlocked = CheckSettledPeriod(companyId, change.FirstAffectedMonth(), unlock);
        const QDateTime stamp = Clock::Now();
        unlockedBy = unlocked ? unlock.UserLogin : QString();
        unlockReason = unlocked ? unlock.Reason.trimmed() : QString();

        for (TOwnerShare implicit : shares) {
            if (implicit.Id != 0)
                continue;
            implicit.CreatedAt = stamp;
            implicit.ModifiedAt = stamp;
            InsertRow(QStringLiteral("wlasciciel_udzial"), kShareInsertColumns, kShareInsertParams,
                      [&implicit](TDbQuery& q) { BindShare(q, implicit); });
        }
        const auto addVersion = [&](int ownerId, Money share) {
            TOwnerShare version;
            version.OwnerId = ownerId;
            version.ValidFrom = change.Date;
            version.Share = share;
            version.Basis = change.Basis;
            version.UnlockedBy = unlockedBy;
            version.UnlockReason = unlockReason;
            version.CreatedAt = stamp;
            version.ModifiedAt = stamp;
            InsertRow(QStringLiteral("wlasciciel_udzial"), kShareInsertColumns, kShareInsertParams,
                      [&version](TDbQuery& q) { BindShare(q, version); });
        };
        if (change.Kind == sckJoin) {
            joining.CreatedAt = stamp;
            joining.ModifiedAt = stamp;
            newId = InsertRow(QStringLiteral("wlasciciel"), kOwnerInsertColumns, kOwnerInsertParams,
                              [&joining](TDbQuery& q) { BindOwner(q, joining); });
            joining.Id = newId;
            addVersion(newId, joining.Share);
        }
        if (change.Kind == sckExit) {
            TDbQuery q(*FConnection, QStringLiteral("UPDATE wlasciciel SET data_wystapienia = :data_wystapienia, data_modyfikacji = :data_modyfikacji WHERE id = :id"));
            SetParamDate(q, u"data_wystapienia", change.ExitLastDay());
            SetParamDate(q, u"data_modyfikacji", stamp);
            SetParamInteger(q, u"id", change.ExitOwnerId);
            q.ExecSQL();
            addVersion(change.ExitOwnerId, Money());
        }
        for (const TOwnerPart& part : change.Shares)
            if (part.OwnerId != 0 && schedule.ShareOf(part.OwnerId, change.Date) != part.Value)
                addVersion(part.OwnerId, part.Value);
    });

    if (unlocked)
        LogWarningFmt(QStringLiteral("Zmiana wspólników firmy %d w okresie rozliczonym (%s od %s) odblokowana przez %s: %s"),
                      companyId, ShareChangeKindCaption(change.Kind), change.Date.toString(QStringLiteral("yyyy-MM-dd")),
                      unlockedBy, unlockReason);
    if (change.Kind == sckJoin) {
        TOwner stored;
        newOwner = FindById(newId, stored) ? stored : joining;
    }
    return result;
}

QString TOwnerRepository::UndoLastShareChange(int companyId, const TTaxSettingsUnlock& unlock)
{
    RequireCompany(companyId);
    QString result;
    bool unlocked = false;
    InTransaction([&] {
        const TOwners owners = GetOwners(companyId);
        const TOwnerShares stored = GetShares(companyId);
        const QDate last = TOwnerShareSchedule::Make(owners, WithLegacyShares(owners, stored)).LastChangeDate();
        if (last.isNull())
            throw EOwnerError(QStringLiteral("Brak zmian wspólników i udziałów do cofnięcia."));
        TOwners joined;
        TOwners exited;
        for (const TOwner& owner : owners) {
            if (owner.JoinDate == last)
                joined.append(owner);
            if (!owner.ExitDate.isNull() && owner.ExitDate.addDays(1) == last)
                exited.append(owner);
        }
        for (const TOwner& owner : joined) {
            const QString blockers = DeleteBlockers(owner.Id);
            if (!blockers.isEmpty())
                throw EOwnerError(Format("Nie można cofnąć przystąpienia wspólnika %s - są do niego przypisane dane: %s.",
                                         owner.DisplayName(), blockers));
        }
        // An exit's month is that of the leaving partner's last day.
        const QDate lockDay = exited.isEmpty() ? last : last.addDays(-1);
        unlocked = CheckSettledPeriod(companyId, QDate(lockDay.year(), lockDay.month(), 1), unlock);

        const QDateTime stamp = Clock::Now();
        TDbQuery q(*FConnection, QStringLiteral("DELETE FROM wlasciciel_udzial WHERE id = :id"));
        for (const TOwnerShare& s : stored)
            if (s.ValidFrom == last) {
                SetParamInteger(q, u"id", s.Id);
                q.ExecSQL();
            }
        for (const TOwner& owner : exited) {
            TDbQuery u(*FConnection, QStringLiteral("UPDATE wlasciciel SET data_wystapienia = :data_wystapienia, data_modyfikacji = :data_modyfikacji WHERE id = :id"));
            SetParamDate(u, u"data_wystapienia", QDate());
            SetParamDate(u, u"data_modyfikacji", stamp);
            SetParamInteger(u, u"id", owner.Id);
            u.ExecSQL();
        }
        for (const TOwner& owner : joined)
            DeleteOwnerRows(owner.Id);

        result = QStringLiteral("Cofnięto zmianę od ") + OwnerDateText(last);
        for (const TOwner& owner : joined)
            result += QStringLiteral(", przystąpienie: ") + owner.DisplayName();
        for (const TOwner& owner : exited)
            result += QStringLiteral(", wystąpienie: ") + owner.DisplayName();
        result += u'.';
    });
    if (unlocked)
        LogWarningFmt(QStringLiteral("Cofnięcie zmiany wspólników firmy %d w okresie rozliczonym odblokowane przez %s: %s (%s)"),
                      companyId, unlock.UserLogin, unlock.Reason.trimmed(), result);
    return result;
}

// ---- ZUS settings and identity history -------------------------------------------------------

TZusSettingsList TOwnerRepository::GetZusSettings(int ownerId)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + kZusColumns
                                 + QStringLiteral(" FROM wlasciciel_zus WHERE id_wlasciciel = :id_wlasciciel ORDER BY data_od"));
    SetParamInteger(q, u"id_wlasciciel", ownerId);
    TZusSettingsList list;
    for (q.Open(); !q.Eof(); q.Next())
        list.append(ReadZus(q));
    return list;
}

bool TOwnerRepository::FindZusById(int id, TZusSettings& settings)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + kZusColumns + QStringLiteral(" FROM wlasciciel_zus WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    q.Open();
    if (q.Eof()) {
        settings = TZusSettings();
        return false;
    }
    settings = ReadZus(q);
    return true;
}

bool TOwnerRepository::FindZusAt(int ownerId, const QDate& day, TZusSettings& settings)
{
    const TZusSettingsList list = GetZusSettings(ownerId);
    const int index = ZusSettingsIndexAt(list, day);
    if (index < 0) {
        settings = TZusSettings();
        return false;
    }
    settings = list[index];
    return true;
}

void TOwnerRepository::SaveZus(TZusSettings& settings)
{
    RequireSavedOwner(settings.OwnerId);
    TZusSettings stored;
    if (settings.Id != 0) {
        if (!FindZusById(settings.Id, stored))
            throw EOwnerError(Format("Dane ZUS o identyfikatorze %d nie istnieją - mogły zostać usunięte.", settings.Id));
        if (stored.OwnerId != settings.OwnerId)
            throw EOwnerError(QStringLiteral("Nie można przenieść danych ZUS do innego właściciela."));
    }
    const TZusValidationResult check = ValidateZusSettings(settings, GetZusSettings(settings.OwnerId));
    if (check.IsError())
        throw EOwnerError(check.Message);
    TZusSettings row = settings.Normalized();
    const QDateTime stamp = Clock::Now();
    row.CreatedAt = stored.IsSet() ? stored.CreatedAt : stamp;
    row.ModifiedAt = stamp;
    InTransaction([&] {
        if (row.Id == 0)
            row.Id = InsertRow(QStringLiteral("wlasciciel_zus"), kZusInsertColumns, kZusInsertParams,
                               [&row](TDbQuery& q) { BindZus(q, row); });
        else
            UpdateRow(QStringLiteral("wlasciciel_zus"), kZusInsertColumns, row.Id, [&row](TDbQuery& q) { BindZus(q, row); });
    });
    TZusSettings reloaded;
    settings = FindZusById(row.Id, reloaded) ? reloaded : row;
}

void TOwnerRepository::DeleteZus(int id)
{
    TZusSettings stored;
    if (!FindZusById(id, stored))
        throw EOwnerError(Format("Dane ZUS o identyfikatorze %d nie istnieją.", id));
    RequireSavedOwner(stored.OwnerId);
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM wlasciciel_zus WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    q.ExecSQL();
}

TOwnerIdentities TOwnerRepository::GetIdentityHistory(int ownerId)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT id, id_wlasciciel, data_zmiany, imie, nazwisko, pesel, data_urodzenia FROM wlasciciel_historia WHERE id_wlasciciel = :id_wlasciciel ORDER BY data_zmiany DESC, id DESC"));
    SetParamInteger(q, u"id_wlasciciel", ownerId);
    TOwnerIdentities list;
    for (q.Open(); !q.Eof(); q.Next()) {
        TOwnerIdentity identity;
        identity.Id = q.Field(0).AsInteger();
        identity.OwnerId = q.Field(1).AsInteger();
        identity.ChangedAt = q.Field(2).AsDateTime();
        identity.FirstName = q.Field(3).AsString();
        identity.LastName = q.Field(4).AsString();
        identity.Pesel = q.Field(5).AsString();
        identity.BirthDate = ReadDay(q.Field(6));
        list.append(identity);
    }
    return list;
}

void TOwnerRepository::DeleteIdentityHistory(int id)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT id_wlasciciel FROM wlasciciel_historia WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    q.Open();
    if (q.Eof())
        throw EOwnerError(Format("Wpis historii danych o identyfikatorze %d nie istnieje.", id));
    const int ownerId = q.Field(0).AsInteger();
    q.Close();
    RequireSavedOwner(ownerId);
    TDbQuery d(*FConnection, QStringLiteral("DELETE FROM wlasciciel_historia WHERE id = :id"));
    SetParamInteger(d, u"id", id);
    d.ExecSQL();
}

// ---- saving and deleting owners ------------------------------------------------------------------

void TOwnerRepository::CheckUniqueIds(const TOwner& owner, const TOwners& others) const
{
    for (const TOwner& other : others) {
        if (!owner.Pesel.isEmpty() && owner.Pesel == other.Pesel)
            throw EOwnerError(Format("PESEL %s ma już właściciel %s.", owner.Pesel, other.DisplayName()));
        if (!owner.Nip.isEmpty() && owner.Nip == other.Nip)
            throw EOwnerError(Format("NIP %s ma już właściciel %s.", owner.Nip, other.DisplayName()));
    }
}

void TOwnerRepository::Save(TOwner& owner)
{
    TOwner row = owner.Normalized();
    RequireCompany(row.CompanyId);
    const TOwnerValidationResult check = ValidateOwner(row);
    if (check.IsError())
        throw EOwnerError(check.Message);

    TOwner saved;
    // The checks read inside the write transaction, so the 100 % limit and the
    // unique PESEL hold against a save made at the same time by another user.
    InTransaction([&] {
        TOwner stored;
        const bool isStored = row.Id != 0;
        if (isStored) {
            if (!FindById(row.Id, stored))
                throw EOwnerError(Format("Właściciel o identyfikatorze %d nie istnieje - mógł zostać usunięty.", row.Id));
            if (stored.CompanyId != row.CompanyId)
                throw EOwnerError(QStringLiteral("Nie można przenieść właściciela do innej firmy."));
        }
        TOwners others = GetOwners(row.CompanyId);
        const int self = IndexOfOwner(others, row.Id);
        if (self >= 0)
            DeleteOwner(others, self);
        CheckUniqueIds(row, others);

        const TOwnerShares all = GetShares(row.CompanyId);
        const TOwnerShares own = isStored ? SharesOfOwner(all, row.Id) : TOwnerShares();
        const bool shareChanged = !isStored || row.Share != stored.Share || row.JoinDate != stored.JoinDate || own.isEmpty();
        if (isStored) {
            if (row.ExitDate != stored.ExitDate)
                throw EOwnerError(QStringLiteral("Datę wystąpienia ze spółki ustawia operacja „Wystąpienie wspólnika” (albo jej cofnięcie)."));
            if (shareChanged && (own.size() > 1 || !stored.ExitDate.isNull()))
                throw EOwnerError(QStringLiteral("Udział i datę przystąpienia wspólnika z historią zmian zmienia się operacjami „Zmiana udziałów”, „Przystąpienie” i „Wystąpienie wspólnika” albo cofnięciem ostatniej zmiany."));
        }
        TOwnerShare version = own.isEmpty() ? TOwnerShare() : own.first();

        if (shareChanged) {
            const TOwnerShareSchedule schedule = TOwnerShareSchedule::Make(others, WithLegacyShares(others, all));
            Money total = schedule.TotalAt(row.JoinDate.isNull() ? QDate(1, 1, 1) : row.JoinDate);
            for (const QDate& day : schedule.ChangeDates())
                if (row.IsActiveOn(day)) {
                    const Money at = schedule.TotalAt(day);
                    if (at > total)
                        total = at;
                }
            const Money hundred = Money::FromInt(100);
            if (total + row.Share > hundred)
                throw EOwnerError(Format("Suma udziałów właścicieli przekroczyłaby 100%% - pozostali mają razem %s, dostępne %s. Najpierw zmniejsz udział innego właściciela.",
                                         SharePercentText(total), SharePercentText(hundred - total)));
        }

        const QDateTime stamp = Clock::Now();
        row.CreatedAt = isStored ? stored.CreatedAt : stamp;
        row.ModifiedAt = stamp;
        TOwnerIdentity previous = TOwnerIdentity::FromOwner(stored);
        previous.ChangedAt = stamp;
        const bool identityChanged = isStored && !previous.SameAs(TOwnerIdentity::FromOwner(row));

        if (!isStored)
            row.Id = InsertRow(QStringLiteral("wlasciciel"), kOwnerInsertColumns, kOwnerInsertParams,
                               [&row](TDbQuery& q) { BindOwner(q, row); });
        else
            UpdateRow(QStringLiteral("wlasciciel"), kOwnerInsertColumns, row.Id, [&row](TDbQuery& q) { BindOwner(q, row); });
        if (identityChanged)
            InsertRow(QStringLiteral("wlasciciel_historia"),
                      QStringLiteral("id_wlasciciel, data_zmiany, imie, nazwisko, pesel, data_urodzenia"),
                      QStringLiteral(":id_wlasciciel, :data_zmiany, :imie, :nazwisko, :pesel, :data_urodzenia"),
                      [&](TDbQuery& q) {
                          SetParamInteger(q, u"id_wlasciciel", row.Id);
                          SetParamDate(q, u"data_zmiany", stamp);
                          SetParamText(q, u"imie", previous.FirstName);
                          SetParamText(q, u"nazwisko", previous.LastName);
                          SetParamText(q, u"pesel", previous.Pesel);
                          SetParamDate(q, u"data_urodzenia", previous.BirthDate);
                      });
        if (shareChanged) {
            version.OwnerId = row.Id;
            version.ValidFrom = row.JoinDate;
            version.Share = row.Share;
            if (version.Id == 0)
                version.CreatedAt = stamp;
            version.ModifiedAt = stamp;
            if (version.Id == 0)
                InsertRow(QStringLiteral("wlasciciel_udzial"), kShareInsertColumns, kShareInsertParams,
                          [&version](TDbQuery& q) { BindShare(q, version); });
            else
                UpdateRow(QStringLiteral("wlasciciel_udzial"), kShareInsertColumns, version.Id,
                          [&version](TDbQuery& q) { BindShare(q, version); });
        }
        if (!FindById(row.Id, saved))
            saved = row;
    });
    owner = saved;
}

int TOwnerRepository::EnsureDefaultOwner(const TCompany& companyIn)
{
    TCompany found;
    if (companyIn.Id == 0 || !FCompanies->FindById(companyIn.Id, found))
        return 0;
    const TCompany company = found.Normalized();
    if (company.Kind != ckBusiness || company.FirstName.isEmpty() || company.LastName.isEmpty())
        return 0;
    if (OwnerCount(company.Id) >= 1)
        return 0;
    TOwner owner = TOwner::Make(company.Id, Money::FromInt(100));
    owner.FirstName = company.FirstName;
    owner.LastName = company.LastName;
    owner.Nip = company.Nip;
    owner.BirthDate = company.BirthDate;
    owner.Email = company.Email;
    owner.Phone = company.Phone;
    owner.AddressLine1 = company.AddressLine1;
    owner.AddressLine2 = company.AddressLine2;
    Save(owner);
    return owner.Id;
}

QString TOwnerRepository::DeleteBlockers(int id)
{
    // Every table of the database, in the order the database lists them.
    struct TTableName {
        QString Schema; // SQL Server only
        QString Name;
    };
    QList<TTableName> tables;
    {
        TDbQuery q(*FConnection,
                   FDialect == odSqlServer
                       ? QStringLiteral("SELECT TABLE_SCHEMA, TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE'")
                       : QStringLiteral("SELECT '', name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        for (q.Open(); !q.Eof(); q.Next()) {
            QString name = q.Field(1).AsString();
            name.remove(u'"').remove(u'[').remove(u']');
            const int dot = name.lastIndexOf(u'.');
            tables.append({q.Field(0).AsString(), dot < 0 ? name : name.mid(dot + 1)});
        }
    }
    QStringList childColumns;
    for (const TTableName& t : tables)
        if (t.Name.startsWith(QStringLiteral("wlasciciel_"), Qt::CaseInsensitive))
            childColumns << QStringLiteral("id_") + t.Name;

    static const QStringList own{QStringLiteral("wlasciciel"), QStringLiteral("wlasciciel_zus"),
                                 QStringLiteral("wlasciciel_udzial"), QStringLiteral("wlasciciel_historia")};
    struct TReference {
        QString ShortName;
        QString Table; // quoted
        QString Column; // quoted
    };
    QList<TReference> references;
    for (const TTableName& t : tables) {
        if (own.contains(t.Name, Qt::CaseInsensitive))
            continue;
        // Names are spliced into the statements: only plain identifiers pass, quoted.
        if (!IsPlainIdentifier(t.Name) || (!t.Schema.isEmpty() && !IsPlainIdentifier(t.Schema)))
            continue;
        const QString quoted = FDialect == odSqlServer
            ? (t.Schema.isEmpty() ? QString() : u'[' + t.Schema + QStringLiteral("].")) + u'[' + t.Name + u']'
            : u'"' + t.Name + u'"';
        QStringList columns;
        try {
            TDbQuery q(*FConnection, QStringLiteral("SELECT * FROM ") + quoted + QStringLiteral(" WHERE 1 = 0"));
            q.Open();
            for (int i = 0; i < q.FieldCount(); ++i)
                columns << q.FieldName(i);
        } catch (const Exception&) {
            continue; // a table that cannot be opened does not block
        }
        for (const QString& column : columns) {
            const bool refers = column.compare(u"id_wlasciciel", Qt::CaseInsensitive) == 0
                || column.startsWith(QStringLiteral("id_wlasciciel_"), Qt::CaseInsensitive);
            if (!refers || !IsPlainIdentifier(column))
                continue;
            const bool child = std::any_of(childColumns.begin(), childColumns.end(), [&column](const QString& c) {
                return column.compare(c, Qt::CaseInsensitive) == 0
                    || column.startsWith(c + u'_', Qt::CaseInsensitive);
            });
            if (child)
                continue;
            references.append({t.Name, quoted,
                               FDialect == odSqlServer ? u'[' + column + u']' : u'"' + column + u'"'});
        }
    }

    QStringList result;
    for (const TReference& r : references) {
        TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM ") + r.Table + QStringLiteral(" WHERE ") + r.Column
                                     + QStringLiteral(" = :id"));
        SetParamInteger(q, u"id", id);
        q.Open();
        const int count = q.Field(0).AsInteger();
        if (count > 0)
            result << Format("%s (%d)", BlockerLabel(r.ShortName), count);
    }
    return result.join(QStringLiteral(", "));
}

void TOwnerRepository::Delete(int id)
{
    TOwner owner;
    if (!FindById(id, owner))
        return;
    RequireCompany(owner.CompanyId);
    const QString blockers = DeleteBlockers(id);
    if (!blockers.isEmpty())
        throw EOwnerError(Format("Nie można usunąć właściciela %s - są do niego przypisane dane: %s.", owner.DisplayName(), blockers));
    const TOwnerShares shares = GetShares(owner.CompanyId);
    bool history = !owner.ExitDate.isNull() || SharesOfOwner(shares, id).size() > 1;
    if (!history && !owner.JoinDate.isNull())
        history = std::any_of(shares.begin(), shares.end(), [&](const TOwnerShare& s) {
            return s.OwnerId != id && s.ValidFrom == owner.JoinDate;
        });
    if (history)
        throw EOwnerError(Format("Nie można usunąć wspólnika %s - ma historię zmian udziałów. Wystąpienie ze spółki rejestruje operacja „Wystąpienie wspólnika”, a ostatnią zmianę można cofnąć.",
                                 owner.DisplayName()));
    InTransaction([&] { DeleteOwnerRows(id); });
}

void TOwnerRepository::DeleteOwnerRows(int ownerId)
{
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM wlasciciel_zus WHERE id_wlasciciel = :id"));
    SetParamInteger(q, u"id", ownerId);
    q.ExecSQL();
    for (const QString& sql : {QStringLiteral("DELETE FROM wlasciciel_udzial WHERE id_wlasciciel = :id"),
                               QStringLiteral("DELETE FROM wlasciciel_historia WHERE id_wlasciciel = :id"),
                               QStringLiteral("DELETE FROM wlasciciel WHERE id = :id")}) {
        q.SetSQL(sql);
        SetParamInteger(q, u"id", ownerId);
        q.ExecSQL();
    }
}

} // namespace vendaro
