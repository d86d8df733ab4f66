/*
 * Stores the kind of records per company and year in ewidencja_roku, creates that table through
 * the migrator and answers questions about it. A year without a row counts as jrkTaxForms, and
 * reads treat a missing table the same way, so the table is not needed until a kind really
 * changes. SetKind carries the main path: it finds the company and the current row, counts the
 * year's contents, asks BooksYearChangeRefusal, makes sure the schema exists and then updates or
 * inserts. The connection is shared with the company repository held inside.
 */
#include "ledger/booksyear/BooksYearRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/RowMap.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <mutex>

namespace vendaro {

namespace {

const QString kTable = QStringLiteral("ewidencja_roku");
// Equal to the width of the uwagi column in BooksYearSchemaStatements; the two have to change
// together.
constexpr int kNotesLength = 500;

QString UnsupportedText(const QString& provider)
{
    return Format("Rodzaj ewidencji roku jest obsługiwany w bazach SQL Server i SQLite (wybrano: %s).", provider);
}

// The kind is stored as its code and bound by hand; the rest through the mapping.
const TRowMap<TJdgBooksYear>& Map()
{
    static const TRowMap<TJdgBooksYear> map = [] {
        TRowMap<TJdgBooksYear> m;
        // The rodzaj column is left out on purpose: each query that needs it adds it by name, and
        // ReadYears expects it right behind the columns listed here.
        m.Key<&TJdgBooksYear::Id>(QStringLiteral("id"))
            .Integer<&TJdgBooksYear::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Integer<&TJdgBooksYear::Year>(QStringLiteral("rok"), cfNoUpdate)
            .Text<&TJdgBooksYear::Notes>(QStringLiteral("uwagi"), cfNullable)
            .Text<&TJdgBooksYear::CreatedBy>(QStringLiteral("utworzyl"), cfNullable | cfNoUpdate)
            .DateTime<&TJdgBooksYear::CreatedAt>(QStringLiteral("data_utworzenia"), cfNullable | cfNoUpdate)
            .Text<&TJdgBooksYear::ModifiedBy>(QStringLiteral("zmienil"), cfNullable)
            .DateTime<&TJdgBooksYear::ModifiedAt>(QStringLiteral("data_modyfikacji"), cfNullable);
        return m;
    }();
    return map;
}

int CountOf(TDbQuery& q)
{
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

} // namespace

QStringList BooksYearSchemaStatements(const TDbConnection& c)
{
    if (!IsSqlServerConnection(c) && !IsSQLiteConnection(c))
        throw EJdgBooksYearError(UnsupportedText(ConnectionProviderName(c)));
    // The table has to come before its index, as the statements run in list order. The unique
    // index allows one row per company and year, which lets FindYear take the first row found. The
    // CHECK limits repeat the 2000 to 2099 of BooksYearChangeRefusal and the codes 1 and 2 of
    // JdgRecordsKindCode, so a new kind or a wider range needs a migration too.
    return {QStringLiteral("CREATE TABLE ewidencja_roku (id ") + SqlIdentityPrimaryKey(c)
                + QStringLiteral(", id_firma INTEGER NOT NULL, rok INTEGER NOT NULL, rodzaj SMALLINT DEFAULT 1 NOT NULL, "
                                 "uwagi ")
                + SqlVarcharType(c, 500) + QStringLiteral(", utworzyl ") + SqlVarcharType(c, 100)
                + QStringLiteral(", data_utworzenia ") + SqlDateTimeType(c) + QStringLiteral(", zmienil ")
                + SqlVarcharType(c, 100) + QStringLiteral(", data_modyfikacji ") + SqlDateTimeType(c)
                + QStringLiteral(", CONSTRAINT fk_ewidencja_roku_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                                 "CONSTRAINT ck_ewidencja_roku_rok CHECK (rok BETWEEN 2000 AND 2099), "
                                 "CONSTRAINT ck_ewidencja_roku_rodzaj CHECK (rodzaj BETWEEN 1 AND 2))"),
            QStringLiteral("CREATE UNIQUE INDEX uq_ewidencja_roku_firma_rok ON ewidencja_roku (id_firma, rok)")};
}

void RegisterBooksYearMigrations(TDbMigrator& migrator)
{
    migrator.AddProc(kBooksYearMigrationModule, 1, QStringLiteral("Rodzaj ewidencji roku firmy (księgi rachunkowe)"),
                     [](TDbConnection& c) {
                         for (const QString& sql : BooksYearSchemaStatements(c))
                             c.ExecDirect(sql);
                     });
}

void RegisterBooksYearMigrations()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The company module is registered first because the foreign key of ewidencja_roku refers
        // to the table firma.
        RegisterCompanyMigrations();
        // The overload with a migrator may already have been called on the global one; this test
        // keeps the module from being added twice.
        if (!TDbMigrator::Global().HasModule(kBooksYearMigrationModule))
            RegisterBooksYearMigrations(TDbMigrator::Global());
    });
}

TJdgBooksYearRepository::TJdgBooksYearRepository(TDbConnection* connection) : FConnection(connection)
{
    // The pointer is tested before the provider is read through it. The repository keeps the
    // pointer and does not delete it, so the connection must outlive this object.
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Rodzaj ewidencji roku wymaga połączenia z bazą danych."));
    if (!IsSupportedProvider(connection->ProviderName()))
        throw EJdgBooksYearError(UnsupportedText(connection->ProviderName()));
    FIsSqlServer = connection->ProviderName().compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0;
    FCompanies = std::make_unique<TCompanyRepository>(*connection);
}

// Defined here, where the included header makes TCompanyRepository a complete type, as deleting it
// through FCompanies requires.
TJdgBooksYearRepository::~TJdgBooksYearRepository() = default;

std::unique_ptr<TJdgBooksYearRepository> TJdgBooksYearRepository::Create(TDbConnection* connection)
{
    return std::make_unique<TJdgBooksYearRepository>(connection);
}

bool TJdgBooksYearRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0
        || provider.compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0;
}

bool TJdgBooksYearRepository::IsBooksYearOn(TDbConnection* connection, int companyId, int year)
{
    // The tests run from left to right, so the table is looked up only on an existing, open
    // connection. Each failed test means "no full books" and not an error, so a caller can ask
    // before the schema exists.
    if (!connection || !connection->IsOpen() || companyId <= 0 || !TableExists(*connection, kTable))
        return false;
    TDbQuery q(*connection, QStringLiteral("SELECT rodzaj FROM ewidencja_roku WHERE id_firma = :firma AND rok = :rok"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.ParamByName(u"rok").SetAsInteger(year);
    q.Open();
    // No row gives false, but a row with an unknown code still raises EJdgBooksYearError.
    return !q.Eof() && JdgRecordsKindFromCode(q.Field(0).AsInteger()) == jrkBooks;
}

bool TJdgBooksYearRepository::SchemaExists() { return TableExists(*FConnection, kTable); }

void TJdgBooksYearRepository::CreateSchema()
{
    // The table firma must exist before the foreign key can refer to it. An ECompanyError is
    // passed on as EJdgBooksYearError with the same message, so callers of this method can handle
    // both steps alike.
    try {
        FCompanies->CreateSchema();
    } catch (const ECompanyError& e) {
        throw EJdgBooksYearError(e.Message());
    }
    // The module must be known to the global migrator before MigrateModule is asked to run it.
    RegisterBooksYearMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kBooksYearMigrationModule, error))
        throw EJdgBooksYearError(error);
}

TJdgBooksYearArray TJdgBooksYearRepository::ReadYears(int companyId, int year)
{
    TJdgBooksYearArray years;
    if (!SchemaExists())
        return years;
    QString sql = QStringLiteral("SELECT ") + Map().ColumnList()
                  + QStringLiteral(", rodzaj FROM ewidencja_roku WHERE id_firma = :firma");
    // Year 0 stands for all years. The condition and its parameter below depend on the same test,
    // so the parameter is bound only when the SQL contains it.
    if (year != 0)
        sql += QStringLiteral(" AND rok = :rok");
    TDbQuery q(*FConnection, sql + QStringLiteral(" ORDER BY rok"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    if (year != 0)
        q.ParamByName(u"rok").SetAsInteger(year);
    // Fields count from 0: the eight mapped columns take 0 to 7 and rodzaj is field 8. Taking the
    // number from the map keeps this right when a column is added there.
    const int kind = int(Map().Columns().size()); // after the mapped columns
    for (q.Open(); !q.Eof(); q.Next()) {
        TJdgBooksYear record = Map().Read(q);
        // One row with an unknown code makes the whole read fail, so no partial list is returned.
        record.Kind = JdgRecordsKindFromCode(q.Field(kind).AsInteger());
        years.append(record);
    }
    return years;
}

TJdgBooksYearArray TJdgBooksYearRepository::GetYears(int companyId) { return ReadYears(companyId, 0); }

bool TJdgBooksYearRepository::FindYear(int companyId, int year, TJdgBooksYear& record)
{
    // Year 0 would read every year: no such year is ever stored.
    const TJdgBooksYearArray found = year != 0 ? ReadYears(companyId, year) : TJdgBooksYearArray();
    // A miss resets the record to defaults, which SetKind relies on when it fills the same record
    // for an insert.
    record = found.isEmpty() ? TJdgBooksYear() : found.first();
    return !found.isEmpty();
}

TJdgRecordsKind TJdgBooksYearRepository::KindOf(int companyId, int year)
{
    TJdgBooksYear record;
    return FindYear(companyId, year, record) ? record.Kind : jrkTaxForms;
}

bool TJdgBooksYearRepository::IsBooksYear(int companyId, int year) { return KindOf(companyId, year) == jrkBooks; }

bool TJdgBooksYearRepository::FirstBooksYear(int companyId, int& year)
{
    year = 0;
    // GetYears returns the years in ascending order, so the first hit is the earliest: with 2024
    // on tax records and 2025 and 2026 on full books the answer is 2025. When there is none, year
    // stays 0.
    for (const TJdgBooksYear& y : GetYears(companyId))
        if (y.Kind == jrkBooks) {
            year = y.Year;
            return true;
        }
    return false;
}

bool TJdgBooksYearRepository::HasBooksYears(int companyId)
{
    int year = 0;
    return FirstBooksYear(companyId, year);
}

int TJdgBooksYearRepository::LedgerEntryCount(int companyId, int year)
{
    // Without the ledger table there can be no entries, so the count is 0 and the change is not
    // held up.
    if (!TableExists(*FConnection, QStringLiteral("ksiega_zapis")))
        return 0;
    TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM ksiega_zapis WHERE id_firma = :firma AND rok = :rok"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.ParamByName(u"rok").SetAsInteger(year);
    return CountOf(q);
}

int TJdgBooksYearRepository::BooksDocumentCount(int companyId, int year)
{
    if (!TableExists(*FConnection, QStringLiteral("kr_dokument")))
        return 0;
    // The upper bound is excluded: for 2025 the range runs from 1 January 2025 up to, but not
    // including, 1 January 2026, so a value on 31 December with a time of day still counts.
    TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM kr_dokument WHERE id_firma = :firma "
                                            "AND data_ksiegowania >= :od AND data_ksiegowania < :do"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.ParamByName(u"od").SetAsDate(QDate(year, 1, 1));
    q.ParamByName(u"do").SetAsDate(QDate(year + 1, 1, 1));
    return CountOf(q);
}

void TJdgBooksYearRepository::SetKind(int companyId, int year, TJdgRecordsKind kind, const QString& notes,
                                      const QString& login, const TJdgBooksYearFacts& facts)
{
    TCompany company;
    // The id is tested first, so zero or a negative one is refused without a query.
    if (companyId <= 0 || !FCompanies->FindById(companyId, company))
        throw EJdgBooksYearError(Format("Firma o identyfikatorze %d nie istnieje - wybierz firmę.", companyId));
    TJdgBooksYear record;
    const bool stored = FindYear(companyId, year, record);
    const TJdgRecordsKind current = stored ? record.Kind : jrkTaxForms;
    // Leaves before the year range is checked and before any table is created; asking for
    // jrkTaxForms in a year without a row therefore writes nothing.
    if (kind == current)
        return;
    // Of the caller's facts only the provider is kept; the other three are replaced by what the
    // database says now, so stale counts cannot let a change through.
    TJdgBooksYearFacts counted = facts;
    counted.HasTaxSettlements = company.Kind == ckBusiness;
    counted.LedgerEntries = LedgerEntryCount(companyId, year);
    counted.BooksDocuments = BooksDocumentCount(companyId, year);
    const QString refusal = BooksYearChangeRefusal(current, kind, year, counted);
    if (!refusal.isEmpty())
        throw EJdgBooksYearError(refusal);

    // Comes after the refusal check, so a refused change does not create the table, and before the
    // write, which needs it.
    CreateSchema();
    const QDateTime now = Clock::Now();
    record.Kind = kind;
    // Longer notes are cut to the column width without an error.
    record.Notes = notes.left(kNotesLength);
    record.ModifiedBy = login;
    record.ModifiedAt = now;
    // A return to jrkTaxForms also updates the row instead of deleting it, so its notes and its
    // author stay recorded.
    if (stored) {
        TDbQuery q(*FConnection, QStringLiteral("UPDATE ewidencja_roku SET rodzaj = :rodzaj, uwagi = :uwagi, "
                                                "zmienil = :zmienil, data_modyfikacji = :data_modyfikacji "
                                                "WHERE id = :id"));
        // The map does not know rodzaj, so its parameter is set separately, here and in the insert
        // below.
        Map().Bind(q, record);
        q.ParamByName(u"rodzaj").SetAsSmallInt(qint16(JdgRecordsKindCode(kind)));
        q.ExecSQL();
    } else {
        // The default record from FindYear has neither company nor year, so both are set here. A
        // new row gets the same login and time as its creator and its last editor.
        record.CompanyId = companyId;
        record.Year = year;
        record.CreatedBy = login;
        record.CreatedAt = now;
        // The extra column name puts rodzaj and its parameter into the generated INSERT.
        TDbQuery q(*FConnection, Map().InsertSql(kTable, FConnection->Dialect(), false, {QStringLiteral("rodzaj")}));
        Map().Bind(q, record);
        q.ParamByName(u"rodzaj").SetAsSmallInt(qint16(JdgRecordsKindCode(kind)));
        q.ExecSQL();
    }
    LogInfoFmt(QStringLiteral("Rodzaj ewidencji roku %d firmy %s: %s (zmienił %s, %s)."), year, company.ShortName,
               JdgRecordsKindCaption(kind), login, now.toString(QStringLiteral("yyyy-MM-dd")));
}

} // namespace vendaro
