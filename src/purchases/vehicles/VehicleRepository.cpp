/*
 * Stores the vehicles of companies in the table `pojazd`, for SQL Server and SQLite, and upgrades
 * that table in numbered migration steps. One list of columns produces the SELECT, INSERT and
 * UPDATE texts, while ReadRow and BindValues carry the values between a row and a TVehicle. Save
 * normalises and checks a vehicle, writes it in a transaction and reads it back; Delete first
 * searches the database for rows that still refer to the vehicle. The constructor settles the
 * dialect and registers the migrations, but the table appears only after CreateSchema, which
 * prepares the company tables before it.
 */
#include "purchases/vehicles/VehicleRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QRegularExpression>
#include <array>
#include <mutex>

namespace vendaro {

namespace {

// The length of this array is the number of schema versions, and version n has its text at index n
// - 1. A new version needs a text here and its own case in SchemaStatements, otherwise the step
// would run no statement.
constexpr std::array<const char16_t*, 4> kStepDescriptions{
    u"Kartoteka pojazdów (także elektrycznych)",
    u"Kartoteka pojazdów: numer umowy leasingu / najmu",
    u"Kartoteka pojazdów: polecenie zapłaty rat",
    u"Kartoteka pojazdów: wartość netto z umowy",
};

QString L(const char16_t* text) { return QString::fromUtf16(text); }

bool IsServer(const TDbConnection& c) { return IsSqlServerConnection(c); }

QString ProviderMessage(const QString& provider)
{
    return Format("Kartoteka pojazdów jest obsługiwana w bazach SQL Server i SQLite (wybrano: %s).", provider);
}

// Every column except id, and the source of all three statements. Save splits the list at a comma
// followed by one space, so that separator must be kept exactly, also where the literal is broken
// between lines. Each name serves as the parameter name too: a column added here needs a migration
// step, a line in BindValues and one in ReadRow.
const QString kColumns = QStringLiteral(
    "id_firma, numer_rejestracyjny, marka, model, vin, rok_produkcji, data_pierwszej_rejestracji, rodzaj, naped, "
    "pojemnosc_silnika, moc_silnika, emisja_co2, pojemnosc_baterii, dmc, forma_wladania, data_nabycia, uzywany_od, "
    "uzywany_do, wartosc, sposob_uzytkowania, data_vat26, wylaczony_uzytek_prywatny, uwagi, data_utworzenia, "
    "data_modyfikacji, numer_umowy, polecenie_zaplaty, wartosc_netto");

// Built from kColumns at start-up, so it must stay below it: objects of one source file are
// initialised in the order they are written.
const QString kSelect = QStringLiteral("SELECT id, ") + kColumns + QStringLiteral(" FROM pojazd");

// A name the catalogue gave that may stand in a statement: letters, digits and
// underscores, not starting with a digit.
bool IsPlainIdentifier(const QString& name)
{
    // For example `pojazd_licznik` passes, while a name with a space or one starting with a digit
    // does not.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

// Drops quotes, brackets and the schema prefix: "[dbo].[pojazd]" becomes "dbo.pojazd" and then
// "pojazd". A name without a dot is returned whole.
QString BareTableName(QString name)
{
    name.remove(u'"').remove(u'[').remove(u']');
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 ? name.mid(dot + 1) : name;
}

QString Text(const TDbQuery& q, QStringView name) { return q.FieldByName(name).AsString(); }
int Int(const TDbQuery& q, QStringView name) { return q.FieldByName(name).AsInteger(); }
QDate Day(const TDbQuery& q, QStringView name) { return q.FieldByName(name).AsDate(); }
// The one amount rule: the stored DECIMAL as it is (written rounded to its scale).
Money Amount(const TDbQuery& q, QStringView name) { return ReadAmountValue(q.FieldByName(name)); }

} // namespace

// Safe to call repeatedly, as the constructor does: the steps are added once per process. The
// company module goes first because `pojazd` has a foreign key to `firma`.
void RegisterVehicleMigrations()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCompanyMigrations();
        TDbMigrator& migrator = TDbMigrator::Global();
        // The lambda takes the version by value, because the migrator runs the step later, when
        // the loop variable no longer exists.
        for (int version = 1; version <= TVehicleRepository::SchemaVersionCount(); ++version)
            migrator.AddProc(kVehiclesMigrationModule, version, L(kStepDescriptions[size_t(version - 1)]),
                             [version](TDbConnection& c) {
                                 // A step gets whatever connection the migrator is given, perhaps
                                 // without a repository, so the provider check of the constructor
                                 // is repeated before the table is created. Later versions build
                                 // on that table and need no check.
                                 if (version == 1 && !TVehicleRepository::IsSupportedProvider(ConnectionProviderName(c)))
                                     throw EVehicleError(ProviderMessage(ConnectionProviderName(c)));
                                 for (const QString& sql : TVehicleRepository::SchemaStatements(c, version))
                                     c.ExecDirect(sql);
                             });
    });
}

int TVehicleRepository::SchemaVersionCount() { return int(kStepDescriptions.size()); }

// The statements of one version in the order they must run. An unknown version gives an empty
// list, not an error. A database that has already passed a version does not get it again, so a
// change of the table belongs in a new version, not in an old one.
QStringList TVehicleRepository::SchemaStatements(const TDbConnection& c, int version)
{
    auto text = [&c](int n) { return SqlVarcharType(c, n); };
    const QString date = SqlDateTimeType(c);
    // SQL Server adds a column with ADD alone, SQLite is given ADD COLUMN.
    const QString add = IsServer(c) ? QStringLiteral("ALTER TABLE pojazd ADD ") : QStringLiteral("ALTER TABLE pojazd ADD COLUMN ");
    switch (version) {
    case 1:
        // The CHECK ranges must cover the codes that BindValues writes for the kind, powertrain,
        // ownership and use, so a new enum value needs a migration as well. Powertrain codes 7 and
        // 8 require both engine capacity and CO2 emission to be NULL; a stored 0 would be refused.
        // The period of use may be open (no end) or end on the day it starts, but not earlier.
        return {
            L(u"CREATE TABLE pojazd (id ") + SqlIdentityPrimaryKey(c) + L(u", id_firma INTEGER NOT NULL, numer_rejestracyjny ")
                + text(15) + L(u" NOT NULL, marka ") + text(50) + L(u" NOT NULL, model ") + text(50) + L(u" NULL, vin ")
                + text(17) + L(u" NULL, rok_produkcji INTEGER NULL, data_pierwszej_rejestracji ") + date
                + L(u" NULL, rodzaj SMALLINT DEFAULT 1 NOT NULL, naped SMALLINT DEFAULT 1 NOT NULL, "
                    u"pojemnosc_silnika INTEGER NULL, moc_silnika INTEGER NULL, emisja_co2 INTEGER NULL, "
                    u"pojemnosc_baterii DECIMAL(9,2) NULL, dmc INTEGER NULL, forma_wladania SMALLINT DEFAULT 1 NOT NULL, "
                    u"data_nabycia ") + date + L(u" NULL, uzywany_od ") + date + L(u" NOT NULL, uzywany_do ") + date
                + L(u" NULL, wartosc DECIMAL(15,2) NULL, sposob_uzytkowania SMALLINT DEFAULT 1 NOT NULL, data_vat26 ") + date
                + L(u" NULL, wylaczony_uzytek_prywatny SMALLINT DEFAULT 0 NOT NULL, uwagi ") + text(1000)
                + L(u" NULL, data_utworzenia ") + date + L(u" NULL, data_modyfikacji ") + date
                + L(u" NULL, CONSTRAINT fk_pojazd_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                    u"CONSTRAINT ck_pojazd_rodzaj CHECK (rodzaj BETWEEN 1 AND 5), "
                    u"CONSTRAINT ck_pojazd_naped CHECK (naped BETWEEN 1 AND 8), "
                    u"CONSTRAINT ck_pojazd_forma_wladania CHECK (forma_wladania BETWEEN 1 AND 5), "
                    u"CONSTRAINT ck_pojazd_sposob_uzytkowania CHECK (sposob_uzytkowania BETWEEN 1 AND 2), "
                    u"CONSTRAINT ck_pojazd_bezemisyjny CHECK (naped NOT IN (7, 8) OR "
                    u"(pojemnosc_silnika IS NULL AND emisja_co2 IS NULL)), "
                    u"CONSTRAINT ck_pojazd_okres CHECK (uzywany_do IS NULL OR uzywany_do >= uzywany_od))"),
            L(u"CREATE INDEX ix_pojazd_firma ON pojazd (id_firma)"),
        };
    case 2: return {add + L(u"numer_umowy ") + text(50) + L(u" NULL")};
    // The column is NOT NULL, so the default is needed to give a value to the vehicles already in
    // the table.
    case 3: return {add + L(u"polecenie_zaplaty SMALLINT DEFAULT 0 NOT NULL")};
    case 4: return {add + L(u"wartosc_netto DECIMAL(15,2) NULL")};
    default: return {};
    }
}

// Case and outer spaces do not matter: " sqlite " is accepted. The name must otherwise match in
// full.
bool TVehicleRepository::IsSupportedProvider(const QString& provider)
{
    const QString name = provider.trimmed();
    return name.compare(u"SQL Server", Qt::CaseInsensitive) == 0 || name.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

// Checks for null before the pointer is dereferenced, then leaves the rest to the constructor
// below.
TVehicleRepository::TVehicleRepository(TDbConnection* connection)
    : TVehicleRepository(connection ? *connection
                                    : throw EArgumentNilError(L(u"Kartoteka pojazdów wymaga połączenia z bazą danych.")))
{
}

// A closed connection is refused first, with the same message as a null one, because the following
// steps question the connection. The dialect is fixed here for the life of the object, and
// registering the migrations now lets CreateSchema run them at once.
TVehicleRepository::TVehicleRepository(TDbConnection& connection) : FConnection(connection)
{
    if (!connection.IsOpen())
        throw EArgumentNilError(L(u"Kartoteka pojazdów wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(connection);
    if (!IsSupportedProvider(provider))
        throw EVehicleError(ProviderMessage(provider));
    FDialect = IsServer(connection) ? vdSqlServer : vdSQLite;
    RegisterVehicleMigrations();
    FCompanies = std::make_unique<TCompanyRepository>(connection);
}

TVehicleRepository::~TVehicleRepository() = default;

// True once both the company schema and the vehicle table exist. It does not tell which version
// the table has reached, so the later columns may still be waiting for CreateSchema.
bool TVehicleRepository::SchemaExists()
{
    return FCompanies->SchemaExists() && TableExists(FConnection, QStringLiteral("pojazd"));
}

// Companies come first, as the vehicle table refers to them. Their ECompanyError is passed on as
// EVehicleError with the same message; exceptions of other types go through unchanged.
void TVehicleRepository::CreateSchema()
{
    try {
        FCompanies->CreateSchema();
    } catch (const ECompanyError& e) {
        throw EVehicleError(e.Message());
    }
    QString error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, kVehiclesMigrationModule, error))
        throw EVehicleError(error);
}

// Expects a row of kSelect, with id and all the listed columns. It therefore needs the table at
// its latest version, since the contract number, the direct debit and the net value came with
// versions 2 to 4.
TVehicle TVehicleRepository::ReadRow(const TDbQuery& q)
{
    TVehicle v;
    v.Id = Int(q, u"id");
    v.CompanyId = Int(q, u"id_firma");
    v.RegistrationNumber = Text(q, u"numer_rejestracyjny");
    v.Make = Text(q, u"marka");
    v.Model = Text(q, u"model");
    v.Vin = Text(q, u"vin");
    v.ProductionYear = Int(q, u"rok_produkcji");
    v.FirstRegistrationDate = Day(q, u"data_pierwszej_rejestracji");
    v.Kind = VehicleKindFromCode(Int(q, u"rodzaj"));
    v.Powertrain = VehiclePowertrainFromCode(Int(q, u"naped"));
    v.EngineCapacity = Int(q, u"pojemnosc_silnika");
    v.EnginePower = Int(q, u"moc_silnika");
    v.Co2Emission = Int(q, u"emisja_co2");
    v.BatteryCapacity = Amount(q, u"pojemnosc_baterii");
    v.GrossWeight = Int(q, u"dmc");
    v.Ownership = VehicleOwnershipFromCode(Int(q, u"forma_wladania"));
    v.AcquisitionDate = Day(q, u"data_nabycia");
    v.UsedFrom = Day(q, u"uzywany_od");
    v.UsedTo = Day(q, u"uzywany_do");
    v.Value = Amount(q, u"wartosc");
    v.Use = VehicleUseFromCode(Int(q, u"sposob_uzytkowania"));
    v.Vat26Date = Day(q, u"data_vat26");
    v.PrivateUseExcluded = Int(q, u"wylaczony_uzytek_prywatny") != 0;
    v.Notes = Text(q, u"uwagi");
    v.CreatedAt = q.FieldByName(u"data_utworzenia").AsDateTime();
    v.ModifiedAt = q.FieldByName(u"data_modyfikacji").AsDateTime();
    v.ContractNumber = Text(q, u"numer_umowy");
    v.DirectDebit = Int(q, u"polecenie_zaplaty") != 0;
    v.NetValue = Amount(q, u"wartosc_netto");
    return v;
}

// Binds by name, so the order here is free, but each name in kColumns has to appear. The id is not
// among them: the UPDATE binds it separately and the INSERT gets it from the database.
void TVehicleRepository::BindValues(TDbQuery& q, const TVehicle& v)
{
    SetParamInteger(q, u"id_firma", v.CompanyId);
    SetParamText(q, u"numer_rejestracyjny", v.RegistrationNumber);
    SetParamText(q, u"marka", v.Make);
    SetParamTextNullIfBlank(q, u"model", v.Model);
    SetParamTextNullIfBlank(q, u"vin", v.Vin);
    SetParamId(q, u"rok_produkcji", v.ProductionYear);
    SetParamDate(q, u"data_pierwszej_rejestracji", v.FirstRegistrationDate);
    SetParamInteger(q, u"rodzaj", VehicleKindCode(v.Kind));
    SetParamInteger(q, u"naped", VehiclePowertrainCode(v.Powertrain));
    SetParamId(q, u"pojemnosc_silnika", v.EngineCapacity);
    SetParamId(q, u"moc_silnika", v.EnginePower);
    SetParamId(q, u"emisja_co2", v.Co2Emission);
    // The capacity is no amount of money, but its column also has two decimals, so the same
    // rounding fits: 77.456 is written as 77.46.
    SetParamCurrency(q, u"pojemnosc_baterii", RoundToGrosz(v.BatteryCapacity), true);
    SetParamId(q, u"dmc", v.GrossWeight);
    SetParamInteger(q, u"forma_wladania", VehicleOwnershipCode(v.Ownership));
    SetParamDate(q, u"data_nabycia", v.AcquisitionDate);
    SetParamDate(q, u"uzywany_od", v.UsedFrom);
    SetParamDate(q, u"uzywany_do", v.UsedTo);
    SetParamCurrency(q, u"wartosc", RoundToGrosz(v.Value), true);
    SetParamInteger(q, u"sposob_uzytkowania", VehicleUseCode(v.Use));
    SetParamDate(q, u"data_vat26", v.Vat26Date);
    SetParamInteger(q, u"wylaczony_uzytek_prywatny", v.PrivateUseExcluded ? 1 : 0);
    SetParamTextNullIfBlank(q, u"uwagi", v.Notes);
    SetParamDate(q, u"data_utworzenia", v.CreatedAt);
    SetParamDate(q, u"data_modyfikacji", v.ModifiedAt);
    SetParamTextNullIfBlank(q, u"numer_umowy", v.ContractNumber);
    SetParamInteger(q, u"polecenie_zaplaty", v.DirectDebit ? 1 : 0);
    SetParamCurrency(q, u"wartosc_netto", RoundToGrosz(v.NetValue), true);
}

// Sorted by registration number under Polish rules without regard to case, with id settling ties
// so the order is stable. POLISH_CI is not built into SQLite, so the connection must have it
// registered or the query fails. A company without vehicles gives an empty list.
TVehicles TVehicleRepository::GetVehicles(int companyId)
{
    TDbQuery q(FConnection, kSelect + QStringLiteral(" WHERE id_firma = :id_firma ORDER BY numer_rejestracyjny ")
                                + (FDialect == vdSqlServer ? QStringLiteral("COLLATE Polish_CI_AS") : QStringLiteral("COLLATE POLISH_CI"))
                                + QStringLiteral(", id"));
    SetParamInteger(q, u"id_firma", companyId);
    TVehicles list;
    for (q.Open(); !q.Eof(); q.Next())
        list << ReadRow(q);
    return list;
}

// The output is reset first, so after false the caller holds an empty vehicle and not the previous
// one. The search covers all companies; a caller bound to one company has to compare CompanyId
// itself.
bool TVehicleRepository::FindById(int id, TVehicle& vehicle)
{
    vehicle = TVehicle();
    TDbQuery q(FConnection, kSelect + QStringLiteral(" WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    q.Open();
    if (q.Eof())
        return false;
    vehicle = ReadRow(q);
    return true;
}

int TVehicleRepository::VehicleCount(int companyId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM pojazd WHERE id_firma = :id_firma"));
    SetParamInteger(q, u"id_firma", companyId);
    q.Open();
    return q.Field(0).AsInteger();
}

// Guards both Save and Delete. The id 0 is refused without asking the database, and a company of
// the kind ckRevenueRecords can neither save nor delete vehicles here.
void TVehicleRepository::CheckCompany(int companyId)
{
    TCompany company;
    if (companyId == 0 || !FCompanies->FindById(companyId, company))
        throw EVehicleError(Format("Firma o identyfikatorze %d nie istnieje - wybierz firmę.", companyId));
    if (company.Kind == ckRevenueRecords)
        throw EVehicleError(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - kartoteka "
                                   "pojazdów jej nie dotyczy.",
                                   company.ShortName));
}

// Throws on the first problem found, and the caller's vehicle is replaced only at the very end, so
// a refused save leaves it as it was.
void TVehicleRepository::Save(TVehicle& vehicle)
{
    // Normalising comes before the checks, so validation and the search for duplicates see the
    // values in the form in which they will be stored.
    TVehicle v = NormalizeVehicle(vehicle);
    CheckCompany(v.CompanyId);
    // Only an error stops the save. Any other outcome of the validation is not reported from here.
    const TVehicleValidationResult check = ValidateVehicle(v, QDate());
    if (check.IsError())
        throw EVehicleError(check.Message);
    // Used twice: when the vehicle is not found at the start, and when the UPDATE changes no row
    // because it vanished in between.
    const QString missing = QStringLiteral("Pojazd o identyfikatorze %d nie istnieje - mógł zostać usunięty.");
    TVehicle stored;
    const bool update = v.Id != 0;
    if (update) {
        if (!FindById(v.Id, stored))
            throw EVehicleError(Format(missing, v.Id));
        // The UPDATE writes the company column too, so this check is what keeps a vehicle in its
        // company.
        if (stored.CompanyId != v.CompanyId)
            throw EVehicleError(QStringLiteral("Nie można przenieść pojazdu do innej firmy."));
    }
    // Compares with the other vehicles of the same company only, so two companies may hold the
    // same registration number or VIN. The vehicle's own row is skipped, or no edit could be
    // saved. An empty VIN is not compared, so many vehicles may be without one.
    for (const TVehicle& other : GetVehicles(v.CompanyId)) {
        if (other.Id == v.Id)
            continue;
        if (other.RegistrationNumber == v.RegistrationNumber)
            throw EVehicleError(Format("Numer rejestracyjny %s ma już pojazd %s.", v.RegistrationNumber, other.Caption()));
        if (!v.Vin.isEmpty() && other.Vin == v.Vin)
            throw EVehicleError(Format("Numer VIN %s ma już pojazd %s.", v.Vin, other.Caption()));
    }
    const QDateTime now = Clock::Now();
    // An edit keeps the stored creation time, whatever the caller passed in, and renews only the
    // time of modification.
    v.CreatedAt = update ? stored.CreatedAt : now;
    v.ModifiedAt = now;

    // The lambda captures by reference: the id it sets in v for a new vehicle is needed below for
    // reading the row back.
    RunInTransaction(FConnection, [&] {
        if (update) {
            QStringList sets;
            // Turns each column into an assignment, "marka" into "marka = :marka", leaving out the
            // creation time so an edit cannot overwrite it.
            for (const QString& column : kColumns.split(QStringLiteral(", ")))
                if (column != u"data_utworzenia")
                    sets << column + QStringLiteral(" = :") + column;
            TDbQuery q(FConnection, QStringLiteral("UPDATE pojazd SET ") + sets.join(QStringLiteral(", "))
                                        + QStringLiteral(" WHERE id = :id"));
            BindValues(q, v);
            SetParamInteger(q, u"id", v.Id);
            if (q.ExecSQL() == 0)
                throw EVehicleError(Format(missing, v.Id));
        } else {
            // Puts a colon before every name: "marka, model" becomes ":marka, :model". Columns and
            // values come from the same list and so stay in step.
            const QString values = QStringLiteral(":") + kColumns.split(QStringLiteral(", ")).join(QStringLiteral(", :"));
            TDbQuery q(FConnection, QStringLiteral("INSERT INTO pojazd (") + kColumns + u')'
                                        + (FDialect == vdSqlServer ? QStringLiteral(" OUTPUT INSERTED.id") : QString())
                                        + QStringLiteral(" VALUES (") + values + u')');
            BindValues(q, v);
            // With OUTPUT INSERTED.id the INSERT returns a row, so on SQL Server it is opened like
            // a query and the new id read from its first field. SQLite returns no row here; the id
            // is asked for after execution.
            if (FDialect == vdSqlServer) {
                q.Open();
                v.Id = q.Field(0).AsInteger();
            } else {
                q.ExecSQL();
                v.Id = int(q.LastInsertId());
            }
        }
    });
    // Read back so the caller gets what the database holds, such as amounts rounded to their
    // scale. If the row cannot be found any more, the values just written are returned.
    if (!FindById(v.Id, vehicle))
        vehicle = v;
}

// Nothing inside the name is escaped, so pass only names that IsPlainIdentifier has accepted, as
// DeleteBlockers does.
QString TVehicleRepository::Quoted(const QString& identifier) const
{
    return FDialect == vdSqlServer ? u'[' + identifier + u']' : u'"' + identifier + u'"';
}

// Lists the tables that still hold rows of the vehicle, for example "pojazd_licznik (3),
// pojazd_przebieg (12)"; empty when there are none. References are recognised by column name, not
// by foreign keys, so a new table with a column `id_pojazd` is covered without a change here. A
// column named otherwise would go unnoticed.
QString TVehicleRepository::DeleteBlockers(int id)
{
    // The catalogue's table names, kept only when they are plain identifiers:
    // they go into statements, quoted, and the id is always bound.
    QStringList tables;
    {
        TDbQuery q(FConnection, FDialect == vdSqlServer
                                    ? QStringLiteral("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE'")
                                    : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        for (q.Open(); !q.Eof(); q.Next()) {
            const QString bare = BareTableName(q.Field(0).AsString());
            if (IsPlainIdentifier(bare))
                tables << bare;
        }
    }
    // A table "pojazd_xxx" is a child of the vehicle: its column "id_pojazd_xxx"
    // points to a child row, not to a vehicle.
    QStringList childRefs;
    // The table `pojazd_licznik` gives "id_pojazd_licznik". The whole list is built before any
    // columns are examined, because a reference may stand in a table that comes earlier than the
    // child it points to.
    for (const QString& table : tables)
        if (table.startsWith(u"pojazd_", Qt::CaseInsensitive))
            childRefs << QStringLiteral("id_") + table;
    // A suffix is allowed after the child's name: with the table `pojazd_licznik`, a column
    // `id_pojazd_licznik_start` is also a reference to a child. A column `id_pojazd_zastepczy`
    // counts as a reference to a vehicle as long as no table `pojazd_zastepczy` exists.
    auto isChildRef = [&childRefs](const QString& column) {
        for (const QString& ref : childRefs)
            if (column.compare(ref, Qt::CaseInsensitive) == 0 || column.startsWith(ref + u'_', Qt::CaseInsensitive))
                return true;
        return false;
    };

    QStringList parts;
    for (const QString& table : tables) {
        if (table.compare(u"pojazd", Qt::CaseInsensitive) == 0)
            continue;
        QStringList columns;
        {
            // The condition is never true, so no rows are read, yet the result still carries the
            // column names. This works alike in both databases, without a separate catalogue query
            // for each.
            TDbQuery q(FConnection, QStringLiteral("SELECT * FROM ") + Quoted(table) + QStringLiteral(" WHERE 1 = 0"));
            q.Open();
            for (int i = 0; i < q.FieldCount(); ++i) {
                const QString column = q.FieldName(i);
                const bool refers = column.compare(u"id_pojazd", Qt::CaseInsensitive) == 0
                                 || column.startsWith(u"id_pojazd_", Qt::CaseInsensitive);
                // The name test matters because the column goes into the next statement as text,
                // where it cannot be bound.
                if (refers && !isChildRef(column) && IsPlainIdentifier(column))
                    columns << column;
            }
        }
        // Each referring column is counted on its own, so a table with two of them can appear
        // twice in the list.
        for (const QString& column : columns) {
            TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM ") + Quoted(table) + QStringLiteral(" WHERE ")
                                        + Quoted(column) + QStringLiteral(" = :id"));
            SetParamInteger(q, u"id", id);
            q.Open();
            const int count = q.Field(0).AsInteger();
            if (count > 0)
                parts << Format("%s (%d)", table, count);
        }
    }
    return parts.join(QStringLiteral(", "));
}

// A vehicle that is already gone is not an error. One with trips or odometer readings cannot be
// deleted, since both tables have a column `id_pojazd`; the message then advises entering the date
// its use ended. The blockers are looked up before the DELETE so that the user sees which data are
// in the way and not a bare foreign key error.
void TVehicleRepository::Delete(int id)
{
    TVehicle vehicle;
    if (!FindById(id, vehicle))
        return;
    CheckCompany(vehicle.CompanyId);
    const QString blockers = DeleteBlockers(id);
    if (!blockers.isEmpty())
        throw EVehicleError(Format("Nie można usunąć pojazdu %s - są do niego przypisane dane: %s. Zamiast usuwać, wpisz "
                                   "datę końca używania.",
                                   vehicle.Caption(), blockers));
    TDbQuery q(FConnection, QStringLiteral("DELETE FROM pojazd WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    q.ExecSQL();
}

} // namespace vendaro
