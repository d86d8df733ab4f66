/*
 * Keeps two kinds of records in the database: one row of hand-entered levy figures per owner and
 * income year, and any number of generated DSF-1 files for them. The entered figures are read and
 * written by SQL written out here, while the file rows go through a column map and a shared
 * file-table helper that does the searching, sending, status and deleting. Constructing the
 * repository registers the migrations, CreateSchema then runs them, and saving needs the tables
 * that this creates. Checks of the year and content come before a write, and their failures
 * surface as ESolidarityLevyRepositoryError.
 */
#include "tax/pitreturns/SolidarityLevyRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "tax/pitreturns/ReturnFileStore.h"

#include <mutex>

namespace vendaro {

namespace {

const QString kEnteredTable = QStringLiteral("danina_dane");
const QString kFileTable = QStringLiteral("danina_plik");
const QString kDuplicateSubject = QStringLiteral("deklarację za ten rok");
// Equals the length of the uwagi column in the schema step below; the two must change together, or
// longer notes would no longer fit the column.
constexpr int kNotesLength = 500;

// Ties the fields of a stored file to the columns of danina_plik. The same map serves the shared
// file operations and the INSERT in AddFile, so a column name here must match both the schema and
// the parameter names of that statement. The company and owner are marked cfNoUpdate, as a file
// stays with the owner it was made for.
const TRowMap<TSolidarityLevyFile>& FileMap()
{
    using F = TSolidarityLevyFile;
    return DeclaredRowMap<F>([](TRowMap<F>& m) {
        m.Key<&F::Id>(QStringLiteral("id"))
            .Integer<&F::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Integer<&F::OwnerId>(QStringLiteral("id_wlasciciel"), cfNoUpdate)
            .Integer<&F::Year>(QStringLiteral("rok"))
            .Boolean<&F::Correction>(QStringLiteral("korekta"))
            .Text<&F::FileName>(QStringLiteral("nazwa_pliku"), cfNullable | cfTrimmed, kReturnFileNameLength)
            .Memo<&F::Xml>(QStringLiteral("plik_xml"), cfNullable)
            .Text<&F::Sha256>(QStringLiteral("skrot_pliku"), cfNullable)
            .Text<&F::SchemaCode>(QStringLiteral("kod_schematu"), cfNullable)
            .Text<&F::SchemaSha256>(QStringLiteral("skrot_schematu"), cfNullable)
            .Amount<&F::Levy>(QStringLiteral("danina"), 2)
            .Amount<&F::ToPay>(QStringLiteral("do_zaplaty"), 2);
        // The sending columns come from the helper common to return files; AddFile relies on it
        // for parameters such as :srodowisko and :utworzyl, which are not mapped above.
        AddReturnFileGatewayColumns(m);
    });
}

// Accepts 2021 to 2100 inclusive: 2020 throws, 2021 passes. Both write paths that store a year
// call it first; reading does not, so GetFiles can take year 0 for every year.
void RequireYear(int year)
{
    if (year < TSolidarityLevyXml::FirstIncomeYear || year > 2100)
        throw ESolidarityLevyRepositoryError(Format("Nieprawidłowy rok dochodów daniny solidarnościowej: %d.", year));
}

// The file operations on the store's table.
TReturnFileTable<TSolidarityLevyFile, ESolidarityLevyRepositoryError> Files(TDbConnection& connection)
{
    // A light helper made anew for each call, bound to the caller's connection; the %d in the
    // message takes the id that was not found.
    return {connection, kFileTable, FileMap(), QStringLiteral("Plik DSF-1 o identyfikatorze %d nie istnieje.")};
}

} // namespace

// Gives the two tables and then the index, in the order they must run, since the index needs
// danina_plik. The tables firma and wlasciciel have to be there already because of the foreign
// keys.
QStringList SolidarityLevySchemaStatements(const TDbConnection& c)
{
    const QString dt = SqlDateTimeType(c);
    // The type text starts with a space, as does the amount text below, so both are appended
    // straight to a column name. The date type has no such space, which is why the names before it
    // end with one.
    const auto text = [&](int n) { return QLatin1Char(' ') + SqlVarcharType(c, n); };
    const QString amount = QStringLiteral(" DECIMAL(15,2) DEFAULT 0 NOT NULL");
    // The opening columns shared by both tables. It ends with a comma and a space, so the next
    // column name must follow directly.
    const QString key = QStringLiteral("id ") + SqlIdentityPrimaryKey(c)
                        + QStringLiteral(", id_firma INTEGER NOT NULL, id_wlasciciel INTEGER NOT NULL, "
                                         "rok SMALLINT NOT NULL, ");
    // Entered figures are unique per owner and year, without the company, which is what lets
    // FindEntered read a single row and SaveEntered choose between UPDATE and INSERT. Files have
    // only a plain index on the same pair, because a year may hold a return and several
    // corrections.
    return {
        QStringLiteral("CREATE TABLE danina_dane (") + key + QStringLiteral("inne_dochody") + amount
            + QStringLiteral(", inne_skladki") + amount + QStringLiteral(", kwoty_30f") + amount
            + QStringLiteral(", podatek_zagranica") + amount
            + QStringLiteral(", zlozona_poza_programem SMALLINT DEFAULT 0 NOT NULL, uwagi") + text(500)
            + QStringLiteral(", zmienil") + text(50) + QStringLiteral(", data_modyfikacji ") + dt
            + QStringLiteral(", CONSTRAINT fk_danina_dane_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                             "CONSTRAINT fk_danina_dane_wlasciciel FOREIGN KEY (id_wlasciciel) REFERENCES wlasciciel "
                             "(id), CONSTRAINT uq_danina_dane_rok UNIQUE (id_wlasciciel, rok))"),
        QStringLiteral("CREATE TABLE danina_plik (") + key
            + QStringLiteral("korekta SMALLINT DEFAULT 0 NOT NULL, nazwa_pliku") + text(120)
            + QStringLiteral(" NOT NULL, plik_xml ") + SqlLongTextType(c) + QStringLiteral(" NOT NULL, skrot_pliku")
            + text(64) + QStringLiteral(", kod_schematu") + text(50) + QStringLiteral(", skrot_schematu") + text(64)
            + QStringLiteral(", danina") + amount + QStringLiteral(", do_zaplaty") + amount
            + QStringLiteral(", srodowisko") + text(4) + QStringLiteral(", numer_referencyjny") + text(100)
            + QStringLiteral(", kod_statusu INTEGER DEFAULT 0 NOT NULL, opis_statusu") + text(512)
            + QStringLiteral(", upo ") + SqlLongTextType(c) + QStringLiteral(", data_utworzenia ") + dt
            + QStringLiteral(", utworzyl") + text(50) + QStringLiteral(", data_wyslania ") + dt
            + QStringLiteral(", wyslal") + text(50) + QStringLiteral(", data_statusu ") + dt
            + QStringLiteral(", CONSTRAINT fk_danina_plik_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                             "CONSTRAINT fk_danina_plik_wlasciciel FOREIGN KEY (id_wlasciciel) REFERENCES wlasciciel "
                             "(id))"),
        QStringLiteral("CREATE INDEX ix_danina_plik_rok ON danina_plik (id_wlasciciel, rok)"),
    };
}

void RegisterSolidarityLevyMigrations(TDbMigrator& migrator)
{
    // Version 1 of the module. A database that has already run this step will not get later edits
    // to its statements, so a change of the tables belongs in a new step with a higher number.
    migrator.AddProc(kSolidarityLevyMigrationModule, 1,
        QStringLiteral("Danina solidarnościowa (DSF-1): dane wpisywane i pliki z wysyłką przez "
                       "e-Deklaracje"),
        [](TDbConnection& c) {
            for (const QString& sql : SolidarityLevySchemaStatements(c))
                c.ExecDirect(sql);
        });
}

void RegisterSolidarityLevyMigrations()
{
    static std::once_flag once;
    // If the registration throws, call_once leaves the flag unset and the next caller tries again.
    // The HasModule test covers a module already put on the global migrator through the other
    // overload.
    std::call_once(once, [] {
        RegisterOwnerMigrations();
        TDbMigrator& migrator = TDbMigrator::Global();
        if (!migrator.HasModule(kSolidarityLevyMigrationModule))
            RegisterSolidarityLevyMigrations(migrator);
    });
}

QString TSolidarityLevyFile::KindText() const
{
    return Correction ? QStringLiteral("DSF-1 korekta") : QStringLiteral("DSF-1");
}

// The wording comes from the state shared by return files; only the phrase naming what would be a
// duplicate is specific to this form.
QString TSolidarityLevyFile::StateText() const { return State().StateText(kDuplicateSubject); }

int IndexOfSolidarityLevyFile(const TSolidarityLevyFiles& files, int id)
{
    for (qsizetype i = 0; i < files.size(); ++i)
        if (files[i].Id == id)
            return int(i);
    return -1;
}

// The connection is kept as a plain pointer and not owned, so it must outlive the repository. No
// table is created here; that is left to CreateSchema.
TSolidarityLevyRepository::TSolidarityLevyRepository(TDbConnection* connection) : FConnection(connection)
{
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Danina solidarnościowa wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(*connection);
    if (!IsSupportedProvider(provider))
        throw ESolidarityLevyRepositoryError(
            Format("Danina solidarnościowa jest obsługiwana w bazach SQL Server i SQLite (wybrano: %s).", provider));
    RegisterSolidarityLevyMigrations();
    FIsSqlServer = IsSqlServerConnection(*connection);
    FCompanies = std::make_unique<TCompanyRepository>(*connection);
}

// Defined here, where TCompanyRepository is a complete type; the header only declares it, and
// unique_ptr could not delete it there.
TSolidarityLevyRepository::~TSolidarityLevyRepository() = default;

// The whole name must match, in any letter case: "sqlite" passes, "SQLite 3" does not.
bool TSolidarityLevyRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0
           || provider.compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0;
}

bool TSolidarityLevyRepository::SchemaExists()
{
    return FCompanies->SchemaExists() && TableExists(*FConnection, kEnteredTable)
           && TableExists(*FConnection, kFileTable);
}

void TSolidarityLevyRepository::CreateSchema()
{
    try {
        FCompanies->CreateSchema();
    } catch (const ECompanyError& e) {
        // Callers then have one exception type to catch for the company tables and the modules
        // alike.
        throw ESolidarityLevyRepositoryError(e.Message());
    }
    // Owners come first because the levy tables refer to them. MigrateModule reports failure by
    // its result and text, and the first failure ends the loop, so the levy step is not tried
    // without the owners.
    for (const QString& module : {kOwnersMigrationModule, kSolidarityLevyMigrationModule}) {
        QString error;
        if (!TDbMigrator::Global().MigrateModule(*FConnection, module, error))
            throw ESolidarityLevyRepositoryError(error);
    }
}

bool TSolidarityLevyRepository::FindEntered(int ownerId, int year, TSolidarityLevyEntered& entered)
{
    // Cleared before anything else, so a caller that ignores the result sees defaults and not
    // figures left from another owner or year.
    entered = TSolidarityLevyEntered();
    // Before the schema exists this reads as nothing entered instead of an SQL error.
    if (!TableExists(*FConnection, kEnteredTable))
        return false;
    TDbQuery q(*FConnection, QStringLiteral("SELECT inne_dochody, inne_skladki, kwoty_30f, podatek_zagranica, "
                                            "zlozona_poza_programem, uwagi FROM danina_dane WHERE id_wlasciciel = "
                                            ":id_wlasciciel AND rok = :rok"));
    SetParamId(q, u"id_wlasciciel", ownerId);
    SetParamInteger(q, u"rok", year);
    q.Open();
    if (q.Eof())
        return false;
    entered.OtherIncome = ReadAmountValue(q.FieldByName(u"inne_dochody"));
    entered.OtherContributions = ReadAmountValue(q.FieldByName(u"inne_skladki"));
    entered.CfcDeduction = ReadAmountValue(q.FieldByName(u"kwoty_30f"));
    entered.ForeignTax = ReadAmountValue(q.FieldByName(u"podatek_zagranica"));
    entered.FiledOutside = q.FieldByName(u"zlozona_poza_programem").AsInteger() != 0;
    entered.Notes = q.FieldByName(u"uwagi").AsString();
    return true;
}

void TSolidarityLevyRepository::SaveEntered(
    int companyId, int ownerId, int year, const TSolidarityLevyEntered& entered, const QString& login)
{
    // The year and the figures are checked before the database is touched, so a refused save
    // leaves the stored row as it was.
    RequireYear(year);
    const QString problem = entered.Validate();
    if (!problem.isEmpty())
        throw ESolidarityLevyRepositoryError(problem);
    // Only the answer whether a row exists matters; the figures read into this are not used.
    TSolidarityLevyEntered stored;
    const bool exists = FindEntered(ownerId, year, stored);
    TDbQuery q(*FConnection,
        exists ? QStringLiteral("UPDATE danina_dane SET inne_dochody = :inne_dochody, inne_skladki = "
                                ":inne_skladki, kwoty_30f = :kwoty_30f, podatek_zagranica = :podatek_zagranica, "
                                "zlozona_poza_programem = :poza, uwagi = :uwagi, zmienil = :zmienil, "
                                "data_modyfikacji = :data WHERE id_wlasciciel = :id_wlasciciel AND rok = :rok")
               : QStringLiteral("INSERT INTO danina_dane (id_firma, id_wlasciciel, rok, inne_dochody, "
                                "inne_skladki, kwoty_30f, podatek_zagranica, zlozona_poza_programem, uwagi, "
                                "zmienil, data_modyfikacji) VALUES (:id_firma, :id_wlasciciel, :rok, "
                                ":inne_dochody, :inne_skladki, :kwoty_30f, :podatek_zagranica, :poza, :uwagi, "
                                ":zmienil, :data)"));
    // Only the INSERT has this parameter. An UPDATE keeps the company stored with the first save,
    // whatever companyId is passed.
    if (!exists)
        SetParamId(q, u"id_firma", companyId);
    SetParamId(q, u"id_wlasciciel", ownerId);
    SetParamInteger(q, u"rok", year);
    // As the DECIMAL(15,2) columns keep them on either database.
    BindAmountValue(q.ParamByName(u"inne_dochody"), entered.OtherIncome, 2);
    BindAmountValue(q.ParamByName(u"inne_skladki"), entered.OtherContributions, 2);
    BindAmountValue(q.ParamByName(u"kwoty_30f"), entered.CfcDeduction, 2);
    BindAmountValue(q.ParamByName(u"podatek_zagranica"), entered.ForeignTax, 2);
    SetParamInteger(q, u"poza", entered.FiledOutside ? 1 : 0);
    // Trimmed before the cut, so outer blanks do not use up the limit: 510 characters with 20
    // leading spaces are stored as 490, in full. Anything beyond 500 is dropped without an error.
    SetParamText(q, u"uwagi", entered.Notes.trimmed().left(kNotesLength));
    SetParamText(q, u"zmienil", login);
    SetParamDate(q, u"data", Clock::Now());
    q.ExecSQL();
}

TSolidarityLevyFiles TSolidarityLevyRepository::GetFiles(int ownerId, int year)
{
    return Files(*FConnection).OfOwner(ownerId, year);
}

bool TSolidarityLevyRepository::FindFile(int id, TSolidarityLevyFile& file)
{
    return Files(*FConnection).Find(id, file);
}

bool TSolidarityLevyRepository::FindReported(int ownerId, int year, TSolidarityLevyFile& file)
{
    return Files(*FConnection).FindReported(ownerId, year, file);
}

TSolidarityLevyFiles TSolidarityLevyRepository::GetPendingFiles(int companyId)
{
    return Files(*FConnection).Pending(companyId);
}

void TSolidarityLevyRepository::AddFile(TSolidarityLevyFile& file)
{
    RequireYear(file.Year);
    if (file.Xml.trimmed().isEmpty())
        throw ESolidarityLevyRepositoryError(QStringLiteral("Plik DSF-1 jest pusty."));
    if (file.FileName.trimmed().isEmpty())
        throw ESolidarityLevyRepositoryError(QStringLiteral("Podaj nazwę pliku DSF-1."));
    // Stamped after the checks, so a refused file is unchanged, and before Bind, which takes the
    // value from the file.
    file.CreatedAt = Clock::Now();
    // SQL Server returns the new id through OUTPUT, which has to stand between the column list and
    // VALUES. The status code is a literal 0, so a new row starts as not sent whatever the passed
    // object holds; the reference number, UPO and sending dates are left out and stay NULL.
    TDbQuery q(*FConnection,
        QStringLiteral("INSERT INTO danina_plik (id_firma, id_wlasciciel, rok, korekta, nazwa_pliku, plik_xml, "
                       "skrot_pliku, kod_schematu, skrot_schematu, danina, do_zaplaty, srodowisko, kod_statusu, "
                       "data_utworzenia, utworzyl)")
            + (FIsSqlServer ? QStringLiteral(" OUTPUT INSERTED.id VALUES (") : QStringLiteral(" VALUES ("))
            + QStringLiteral(":id_firma, :id_wlasciciel, :rok, :korekta, :nazwa_pliku, :plik_xml, :skrot_pliku, "
                             ":kod_schematu, :skrot_schematu, :danina, :do_zaplaty, :srodowisko, 0, "
                             ":data_utworzenia, :utworzyl)"));
    FileMap().Bind(q, file);
    // Set only once the insert has succeeded; if it throws, the file keeps its former Id.
    file.Id = int(ExecInsertReturningId(q));
}

// The environment and login are handed over at sending alone; UpdateStatus takes neither, only the
// id and the gateway's result.
void TSolidarityLevyRepository::MarkSent(
    int id, TEDeclarationEnvironment environment, const TEDeclarationResult& result, const QString& login)
{
    Files(*FConnection).MarkSent(id, environment, result, login);
}

void TSolidarityLevyRepository::UpdateStatus(int id, const TEDeclarationResult& result)
{
    Files(*FConnection).UpdateStatus(id, result);
}

void TSolidarityLevyRepository::DeleteFile(int id) { Files(*FConnection).Delete(id); }

} // namespace vendaro
