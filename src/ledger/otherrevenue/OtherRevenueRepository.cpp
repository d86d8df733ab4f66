/*
 * Stores other revenues in one table on SQL Server or SQLite, from creating the schema to reading,
 * numbering, saving and deleting documents. Records are read through QueryRevenues, which fixes
 * the columns and the order, and saved through BindRevenue, which pairs with ReadRevenue in
 * converting the kind. Save and Delete first pass through LoadCompany, so the company has to exist
 * and be a business. The connection is borrowed and must outlive the repository, and the schema
 * must be in place before the first query.
 */
#include "ledger/otherrevenue/OtherRevenueRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/RowMap.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <mutex>

namespace vendaro {

namespace {

const QString kTable = QStringLiteral("przychod_pozostaly");
// The columns a save writes, in the table's order.
const QString kColumns = QStringLiteral("id_firma, numer_dowodu, data_przychodu, rodzaj, opis, kwota, platnik, uwagi, "
                                        "data_utworzenia, data_modyfikacji");

QString UnsupportedText(const QString& provider)
{
    return Format("Pozostałe przychody są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).", provider);
}

// The kind is stored as its code and bound by hand; the rest through the mapping.
const TRowMap<TOtherRevenue>& Map()
{
    // Built on the first call and shared afterwards; the language makes the initialization of a
    // local static thread-safe.
    static const TRowMap<TOtherRevenue> map = [] {
        using R = TOtherRevenue;
        TRowMap<R> m;
        m.Key<&R::Id>(QStringLiteral("id"))
            .Integer<&R::CompanyId>(QStringLiteral("id_firma"))
            .Text<&R::DocumentNo>(QStringLiteral("numer_dowodu"), cfNullable)
            .Day<&R::RevenueDate>(QStringLiteral("data_przychodu"))
            .Text<&R::Description>(QStringLiteral("opis"), cfNullable)
            .Amount<&R::Amount>(QStringLiteral("kwota"), 2)
            .Text<&R::Payer>(QStringLiteral("platnik"), cfNullable)
            .Text<&R::Notes>(QStringLiteral("uwagi"), cfNullable)
            .DateTime<&R::CreatedAt>(QStringLiteral("data_utworzenia"))
            .DateTime<&R::ModifiedAt>(QStringLiteral("data_modyfikacji"));
        return m;
    }();
    return map;
}

void BindRevenue(TDbQuery& q, const TOtherRevenue& revenue)
{
    Map().Bind(q, revenue);
    // The same binding serves the insert, the update and the duplicate check, and the last of
    // these has no :rodzaj parameter.
    if (q.HasParam(u"rodzaj"))
        q.ParamByName(u"rodzaj").SetAsSmallInt(qint16(OtherRevenueKindCode(revenue.Kind)));
}

TOtherRevenue ReadRevenue(const TDbQuery& q)
{
    TOtherRevenue revenue = Map().Read(q);
    // An unknown stored code is read as orkOther, so saving such a record again writes code 6.
    revenue.Kind = OtherRevenueKindOfCode(q.FieldByName(u"rodzaj").AsInteger());
    return revenue;
}

} // namespace

QStringList OtherRevenueSchemaStatements(const TDbConnection& c)
{
    if (!IsSqlServerConnection(c) && !IsSQLiteConnection(c))
        throw EOtherRevenueError(UnsupportedText(ConnectionProviderName(c)));
    const QString dt = SqlDateTimeType(c);
    // The default of 6 for rodzaj is the code of orkOther, and the range 1 to 6 has to grow
    // together with the enum. The unique index on company and number still refuses a duplicate
    // when two sessions pass the check in Save at the same moment. The date index starts with the
    // company because GetRevenues filters by company and then by date.
    return {QStringLiteral("CREATE TABLE przychod_pozostaly (id ") + SqlIdentityPrimaryKey(c)
                + QStringLiteral(", id_firma INTEGER NOT NULL, numer_dowodu ") + SqlVarcharType(c, 30)
                + QStringLiteral(" NOT NULL, data_przychodu ") + dt
                + QStringLiteral(" NOT NULL, rodzaj SMALLINT DEFAULT 6 NOT NULL, opis ") + SqlVarcharType(c, 200)
                + QStringLiteral(" NOT NULL, kwota DECIMAL(15,2) NOT NULL, platnik ") + SqlVarcharType(c, 200)
                + QStringLiteral(" NULL, uwagi ") + SqlVarcharType(c, 1000) + QStringLiteral(" NULL, data_utworzenia ")
                + dt + QStringLiteral(" NULL, data_modyfikacji ") + dt
                + QStringLiteral(" NULL, CONSTRAINT fk_przychod_pozostaly_firma FOREIGN KEY (id_firma) REFERENCES "
                                 "firma (id), CONSTRAINT ck_przychod_pozostaly_rodzaj CHECK (rodzaj BETWEEN 1 AND 6), "
                                 "CONSTRAINT ck_przychod_pozostaly_kwota CHECK (kwota > 0))"),
            QStringLiteral("CREATE UNIQUE INDEX ux_przychod_pozostaly_numer ON przychod_pozostaly (id_firma, "
                           "numer_dowodu)"),
            QStringLiteral("CREATE INDEX ix_przychod_pozostaly_data ON przychod_pozostaly (id_firma, data_przychodu)")};
}

void RegisterOtherRevenueMigrations(TDbMigrator& migrator)
{
    migrator.AddProc(kOtherRevenueMigrationModule, 1,
                     QStringLiteral("Pozostałe przychody (odszkodowania, ubezpieczenia, dotacje, odsetki)"),
                     [](TDbConnection& c) {
                         // The order of the list matters: the table has to exist before its
                         // indexes.
                         for (const QString& sql : OtherRevenueSchemaStatements(c))
                             c.ExecDirect(sql);
                     });
}

void RegisterOtherRevenueMigrations()
{
    // If registration throws, call_once leaves the flag unset and the next call tries again. The
    // companies go first because the table has a foreign key to firma. HasModule covers the case
    // where the module was already added to the global migrator through the other overload.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCompanyMigrations();
        if (!TDbMigrator::Global().HasModule(kOtherRevenueMigrationModule))
            RegisterOtherRevenueMigrations(TDbMigrator::Global());
    });
}

TOtherRevenueRepository::TOtherRevenueRepository(TDbConnection* connection) : FConnection(connection)
{
    // Tested before the first use of the pointer, which the provider check below dereferences.
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Pozostałe przychody wymagają połączenia z bazą danych."));
    if (!IsSupportedProvider(connection->ProviderName()))
        throw EOtherRevenueError(UnsupportedText(connection->ProviderName()));
    // Remembered because Save obtains the new id differently on SQL Server and SQLite.
    FIsSqlServer = connection->ProviderName().compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0;
    FCompanies = std::make_unique<TCompanyRepository>(*connection);
}

// Defaulted here and not in the header, because unique_ptr needs the complete TCompanyRepository
// to delete it.
TOtherRevenueRepository::~TOtherRevenueRepository() = default;

std::unique_ptr<TOtherRevenueRepository> TOtherRevenueRepository::Create(TDbConnection* connection)
{
    return std::make_unique<TOtherRevenueRepository>(connection);
}

bool TOtherRevenueRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0
        || provider.compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0;
}

bool TOtherRevenueRepository::SchemaExists() { return FCompanies->SchemaExists() && TableExists(*FConnection, kTable); }

void TOtherRevenueRepository::CreateSchema()
{
    // The company tables come first, as the foreign key refers to them. Their error is rethrown as
    // EOtherRevenueError with the same message, so a caller can handle both stages with one
    // exception type.
    try {
        FCompanies->CreateSchema();
    } catch (const ECompanyError& e) {
        throw EOtherRevenueError(e.Message());
    }
    RegisterOtherRevenueMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kOtherRevenueMigrationModule, error))
        throw EOtherRevenueError(error);
}

TOtherRevenueArray TOtherRevenueRepository::QueryRevenues(const QString& where,
                                                          const std::function<void(TDbQuery&)>& setParams)
{
    // The condition is joined into the SQL as it stands, so it must be fixed text with values
    // passed as parameters, and setParams has to fill those before Open. The id as second sort key
    // keeps documents of one day in a stable order.
    TDbQuery q(*FConnection, QStringLiteral("SELECT id, id_firma, numer_dowodu, data_przychodu, rodzaj, opis, kwota, "
                                            "platnik, uwagi, data_utworzenia, data_modyfikacji FROM przychod_pozostaly "
                                            "WHERE ")
                                 + where + QStringLiteral(" ORDER BY data_przychodu, id"));
    setParams(q);
    TOtherRevenueArray revenues;
    for (q.Open(); !q.Eof(); q.Next())
        revenues.append(ReadRevenue(q));
    return revenues;
}

TOtherRevenueArray TOtherRevenueRepository::GetRevenues(int companyId, const QDate& from, const QDate& to)
{
    // The upper bound is the day after `to`, exclusive. For `to` 31.03.2026 the test is <
    // 01.04.2026, so a row stamped 31.03 at 14:00 is still included, which a comparison with <=
    // 31.03 would lose.
    return QueryRevenues(QStringLiteral("id_firma = :id_firma AND data_przychodu >= :od AND data_przychodu < :do"),
                         [&](TDbQuery& q) {
                             q.ParamByName(u"id_firma").SetAsInteger(companyId);
                             q.ParamByName(u"od").SetAsDate(from);
                             q.ParamByName(u"do").SetAsDate(to.addDays(1));
                         });
}

TOtherRevenueArray TOtherRevenueRepository::GetForPeriod(int companyId, int year, int month)
{
    const QDate first(year, month, 1);
    // The last day is found by stepping to the next month and back one day: February 2026 goes to
    // 1 March and then to 28 February.
    return GetRevenues(companyId, first, first.addMonths(1).addDays(-1));
}

bool TOtherRevenueRepository::FindById(int id, TOtherRevenue& revenue)
{
    // The search uses the id alone, so a caller that cares about the company has to compare it, as
    // Save does.
    const TOtherRevenueArray found =
        QueryRevenues(QStringLiteral("id = :id"), [id](TDbQuery& q) { q.ParamByName(u"id").SetAsInteger(id); });
    revenue = found.isEmpty() ? TOtherRevenue() : found.first();
    return !found.isEmpty();
}

QString TOtherRevenueRepository::NextDocumentNo(int companyId, int year)
{
    // With PP/1/2026, PP/7/2026, FV/9/2026 and PP/3/2025 all dated in 2026, the highest is 7 and
    // the result is PP/8/2026. Gaps are not filled. Nothing is reserved: two callers can get the
    // same number, and Save then refuses the second one.
    int highest = 0;
    const QString ending = u'/' + QString::number(year);
    for (const TOtherRevenue& r : GetRevenues(companyId, QDate(year, 1, 1), QDate(year, 12, 31))) {
        const QStringList parts = r.DocumentNo.split(u'/');
        // Numbers typed in another pattern, with another prefix or ending in another year are left
        // out of the count.
        if (parts.size() != 3 || parts[0].compare(QStringLiteral("PP"), Qt::CaseInsensitive) != 0
            || !r.DocumentNo.endsWith(ending))
            continue;
        bool ok = false;
        // A middle part that is not a number, or does not fit an int, clears ok and is ignored.
        const int number = parts[1].toInt(&ok);
        if (ok && number > highest)
            highest = number;
    }
    return Format("%s/%d/%d", QStringLiteral("PP"), highest + 1, year);
}

TCompany TOtherRevenueRepository::LoadCompany(int companyId)
{
    TCompany company;
    // Save and Delete call this for its exceptions and ignore the returned record. Id 0 means no
    // company was chosen and is refused without a query.
    if (companyId == 0 || !FCompanies->FindById(companyId, company))
        throw EOtherRevenueError(Format("Firma o identyfikatorze %d nie istnieje - wybierz firmę.", companyId));
    if (company.Kind != ckBusiness)
        throw EOtherRevenueError(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - pozostałe "
                                        "przychody jej nie dotyczą.",
                                        company.ShortName));
    return company;
}

QString TOtherRevenueRepository::InsertSql(bool sqlServer)
{
    // Names and parameters come from the same list, so they cannot get out of step. Save opens the
    // SQL Server variant as a query and takes the new id from its first field.
    return LedgerInsertSql(kTable, kColumns, SqlParamList(kColumns), sqlServer);
}

QString TOtherRevenueRepository::UpdateSql()
{
    // The creation time is left out so that an update does not touch it. Splitting relies on
    // kColumns separating its names with exactly a comma and one space.
    QStringList columns = kColumns.split(QStringLiteral(", "));
    columns.removeAll(QStringLiteral("data_utworzenia"));
    return QStringLiteral("UPDATE przychod_pozostaly SET ") + SqlSetList(columns.join(QStringLiteral(", ")))
           + QStringLiteral(" WHERE id = :id");
}

void TOtherRevenueRepository::Save(TOtherRevenue& revenue)
{
    // All work is done on this copy, and the caller's record is assigned only at the end, so an
    // exception on the way leaves it unchanged.
    TOtherRevenue r = NormalizedOtherRevenue(revenue);
    LoadCompany(r.CompanyId);
    const QString invalid = ValidateOtherRevenue(r);
    if (!invalid.isEmpty())
        throw EOtherRevenueError(invalid);
    TOtherRevenue stored;
    if (r.Id != 0) {
        if (!FindById(r.Id, stored))
            throw EOtherRevenueError(Format("Dowód o identyfikatorze %d nie istnieje - mógł zostać usunięty.", r.Id));
        // A document stays with the company it was first saved for; its number is unique only
        // within that company.
        if (stored.CompanyId != r.CompanyId)
            throw EOtherRevenueError(QStringLiteral("Nie można przenieść dowodu do innej firmy."));
    }
    {
        // The condition on id lets an existing document keep its own number. The block ends this
        // query before the write begins.
        TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM przychod_pozostaly WHERE id_firma = :id_firma "
                                                "AND numer_dowodu = :numer_dowodu AND id <> :id"));
        BindRevenue(q, r);
        q.Open();
        if (!q.Eof() && q.Field(0).AsInteger() > 0)
            throw EOtherRevenueError(Format("Dowód o numerze %s jest już zapisany w tej firmie.", r.DocumentNo));
    }
    const QDateTime now = Clock::Now();
    // The creation time of an existing document comes from the stored row, whatever the caller
    // passed in.
    r.CreatedAt = r.Id != 0 ? stored.CreatedAt : now;
    r.ModifiedAt = now;
    if (r.Id != 0) {
        TDbQuery q(*FConnection, UpdateSql());
        BindRevenue(q, r);
        q.ExecSQL();
    } else {
        TDbQuery q(*FConnection, InsertSql(FIsSqlServer));
        BindRevenue(q, r);
        // On SQL Server the insert itself returns the id as a row, so it has to be opened; on
        // SQLite it is executed and the id is asked for afterwards.
        if (FIsSqlServer) {
            q.Open();
            r.Id = q.Eof() ? 0 : q.Field(0).AsInteger();
        } else {
            q.ExecSQL();
            r.Id = int(q.LastInsertId());
        }
    }
    TOtherRevenue back;
    // Reading the row again hands back the values as the database returns them. If the row cannot
    // be found, the caller gets the record as it was sent.
    revenue = FindById(r.Id, back) ? back : r;
}

void TOtherRevenueRepository::Delete(int id)
{
    TOtherRevenue stored;
    // The row is read first to learn its company. If that company is missing or not a business,
    // LoadCompany throws and nothing is deleted.
    if (!FindById(id, stored))
        return;
    LoadCompany(stored.CompanyId);
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM przychod_pozostaly WHERE id = :id"));
    q.ParamByName(u"id").SetAsInteger(id);
    q.ExecSQL();
}

} // namespace vendaro
