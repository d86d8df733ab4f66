/*
 * Keeps at most one project per sales invoice in a link table and turns issued invoices with a
 * project into revenues. The repository writes and reads the links, while the revenue provider
 * only reads them, joined with whichever invoice tables exist. The free functions at the end
 * forward to callbacks held in a provider slot, which InstallInvoiceProjectHooks fills over a
 * repository. CreateSchema has to run before the first SetProject; the reading methods return 0 or
 * an empty list while the table is absent.
 */
#include "sales/invoices/ProjectRevenues.h"

#include "base/Clock.h"
#include "base/DecimalText.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "sales/invoices/InvoiceTypes.h"

#include <mutex>

namespace vendaro {

namespace {

// The unique constraint on id_faktura is what limits an invoice to one project, and GetProject and
// the revenue query's join rely on it. Only firma is referenced by a foreign key, so that table
// must exist first, while removing an invoice or a project does not touch its links here.
void CreateProjectTable(TDbConnection& c)
{
    c.ExecDirect(QStringLiteral("CREATE TABLE faktura_projekt (id ") + SqlIdentityPrimaryKey(c) +
                 QStringLiteral(", id_firma ") + SqlIntegerType(c) + QStringLiteral(" NOT NULL, id_faktura ") +
                 SqlIntegerType(c) + QStringLiteral(" NOT NULL, id_projekt ") + SqlIntegerType(c) +
                 QStringLiteral(" NOT NULL, zmienil ") + SqlVarcharType(c, 100) + QStringLiteral(", data_zmiany ") +
                 SqlDateTimeType(c) +
                 QStringLiteral(", CONSTRAINT fk_faktura_projekt_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                                "CONSTRAINT uq_faktura_projekt UNIQUE (id_faktura))"));
    c.ExecDirect(QStringLiteral("CREATE INDEX ix_faktura_projekt_projekt ON faktura_projekt (id_projekt)"));
}

// The net amount times the rate, rounded to the grosz with ties to the even
// grosz; computed on exact decimals, so 100.00 x 4.3215 is 432.15 exactly.
Money ToPln(Money amount, double rate)
{
    // The rate is taken from its decimal text, as mantissa and exponent, so the multiplication
    // below runs on integers. Floating point is used only when that text cannot be parsed.
    const std::optional<TDecimalText> r = ParseDecimalText(ShortestText(rate));
    if (!r)
        return RoundToGroszHalfEven(Money::FromDouble(amount.ToDouble() * rate));
    // amount.Raw * 10^-4 * mantissa * 10^exponent, expressed in 10^-4 units.
    __int128 value = __int128(amount.Raw()) * r->Mantissa;
    int exponent = r->Exponent; // value * 10^exponent ten-thousandths
    // Bring to hundredths of a grosz precision (10^-4) first, keeping the rest for rounding.
    if (exponent >= 0) {
        // Without decimals in the rate the product is already a whole number of ten-thousandths,
        // so only the rounding to the grosz is left.
        for (int i = 0; i < exponent; ++i)
            value *= 10;
        return RoundToGroszHalfEven(Money::FromRaw(static_cast<std::int64_t>(value)));
    }
    // Round the value * 10^exponent (in 10^-4 units) to whole grosze: divide by 10^(2 - exponent).
    __int128 divisor = 1;
    // A grosz is 100 raw units, hence the 2. For 100.00 at 4.3215 the raw amount 1000000 times
    // 43215 is 43215000000; exponent -4 gives the divisor 10^6 and a quotient of 43215 grosze.
    for (int i = 0; i < 2 - exponent; ++i)
        divisor *= 10;
    // The sign is set aside because a negative remainder would never pass the comparison below;
    // corrections with negative amounts thus round like positive ones.
    const bool negative = value < 0;
    const __int128 magnitude = negative ? -value : value;
    __int128 q = magnitude / divisor;
    const __int128 rest = magnitude % divisor;
    // Doubling the remainder compares it with half the divisor without fractions. A tie moves up
    // only from an odd quotient: 0.01 at 4.5 is 4.5 grosze and stays 4, while 0.01 at 3.5 is 3.5
    // grosze and becomes 4.
    if (rest * 2 > divisor || (rest * 2 == divisor && (q % 2) != 0))
        ++q;
    const auto grosze = static_cast<std::int64_t>(negative ? -q : q);
    // Back from grosze to raw ten-thousandths: 43215 becomes 4321500, which is 432.15.
    return Money::FromRaw(grosze * 100);
}

} // namespace

void RegisterInvoiceProjectMigration()
{
    // The flag makes repeated or concurrent calls register the module a single time, and the
    // HasModule test covers a module already present in the global migrator.
    static std::once_flag once;
    std::call_once(once, [] {
        if (TDbMigrator::Global().HasModule(kInvoiceProjectsMigrationModule))
            return;
        TDbMigrator::Global().AddProc(kInvoiceProjectsMigrationModule, 1,
                                      QStringLiteral("Projekt faktury sprzedaży (przychody projektów spoza rozliczeń)"),
                                      [](TDbConnection& c) { CreateProjectTable(c); });
    });
}

// --- repository -------------------------------------------------------------------

bool TInvoiceProjectRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(QLatin1String("SQL Server"), Qt::CaseInsensitive) == 0 ||
           provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0;
}

// Both checks come before any member is set up, so a repository that exists has a connection of a
// supported kind. The connection is not owned and must outlive the repository.
TInvoiceProjectRepository::TInvoiceProjectRepository(TDbConnection* connection)
{
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Projekty faktur wymagają połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(*connection);
    if (!IsSupportedProvider(provider))
        throw EInvoiceProjectError(
            Format(QStringLiteral("Projekty faktur są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."), provider));
    FConnection = connection;
    FCompanies = std::make_unique<TCompanyRepository>(*connection);
    FClock = [] { return Clock::Now(); };
}

// Defined here, where TCompanyRepository is a complete type; the header only declares it, and the
// unique_ptr could not delete it there.
TInvoiceProjectRepository::~TInvoiceProjectRepository() = default;

bool TInvoiceProjectRepository::SchemaExists() { return TableExists(*FConnection, QStringLiteral("faktura_projekt")); }

void TInvoiceProjectRepository::CreateSchema()
{
    // The company tables come first because the link table has a foreign key to firma. The module
    // must be registered before the migrator is asked to run it.
    FCompanies->CreateSchema();
    RegisterInvoiceProjectMigration();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kInvoiceProjectsMigrationModule, error))
        throw EInvoiceProjectError(error);
}

int TInvoiceProjectRepository::GetProject(int invoiceId)
{
    // The table is checked before the query, since selecting from a missing table would fail. At
    // most one row can match, so reading the first is enough.
    if (invoiceId == 0 || !SchemaExists())
        return 0;
    TDbQuery q(*FConnection, QStringLiteral("SELECT id_projekt FROM faktura_projekt WHERE id_faktura = :id_faktura"));
    SetParamInteger(q, u"id_faktura", invoiceId);
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

void TInvoiceProjectRepository::SetProject(int companyId, int invoiceId, int projectId, const QString& user)
{
    if (invoiceId == 0)
        throw EInvoiceProjectError(QStringLiteral("Projekt można przypisać tylko do zapisanej faktury."));
    // The old link is deleted before the new one is inserted, because the unique constraint allows
    // no second row for the invoice. Both steps share a transaction so that a failed insert does
    // not cost the invoice its previous project.
    RunInTransaction(*FConnection, [&] {
        TDbQuery del(*FConnection, QStringLiteral("DELETE FROM faktura_projekt WHERE id_faktura = :id_faktura"));
        SetParamInteger(del, u"id_faktura", invoiceId);
        del.ExecSQL();
        // This return leaves only the lambda, so the deletion stands as the whole change.
        if (projectId == 0)
            return;
        TDbQuery ins(*FConnection,
                     QStringLiteral("INSERT INTO faktura_projekt (id_firma, id_faktura, id_projekt, zmienil, data_zmiany) "
                                    "VALUES (:id_firma, :id_faktura, :id_projekt, :zmienil, :data_zmiany)"));
        SetParamInteger(ins, u"id_firma", companyId);
        SetParamInteger(ins, u"id_faktura", invoiceId);
        SetParamInteger(ins, u"id_projekt", projectId);
        SetParamText(ins, u"zmienil", user);
        SetParamDateNotNull(ins, u"data_zmiany", FClock());
        ins.ExecSQL();
    });
}

int TInvoiceProjectRepository::ProjectInvoiceCount(int projectId)
{
    if (!SchemaExists())
        return 0;
    TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM faktura_projekt WHERE id_projekt = :id_projekt"));
    SetParamInteger(q, u"id_projekt", projectId);
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

// --- revenue provider ------------------------------------------------------------------

TProjectRevenueProvider::TProjectRevenueProvider(TDbConnection* connection) : FConnection(connection)
{
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Projekty faktur wymagają połączenia z bazą danych."));
}

QString TProjectRevenueProvider::RevenueSql(bool hasCorrections, bool hasBillings, bool oneProject)
{
    // An invoice's own link wins. A correction without one takes the project of the invoices it
    // corrects, the lowest id if they differ: with originals linked to projects 5 and 3 it counts
    // under 3. The subquery is left out when its table is absent, as naming it would make the
    // whole statement fail.
    const QString project =
        hasCorrections ? QStringLiteral("COALESCE(fp.id_projekt, (SELECT MIN(fp2.id_projekt) FROM faktura_korygowana fk "
                                        "INNER JOIN faktura_projekt fp2 ON fp2.id_faktura = fk.id_faktura_korygowana "
                                        "WHERE fk.id_faktura = f.id))")
                       : QStringLiteral("fp.id_projekt");
    // The inner select computes the project under an alias, so the outer WHERE can filter on the
    // inherited project as well as the direct one. Left joins keep invoices that have no link row
    // or no matching party row.
    QString sql = QStringLiteral("SELECT * FROM (SELECT f.id, f.rodzaj_faktury, f.numer, f.data_wystawienia, f.waluta, "
                                 "f.kurs_waluty, f.suma_netto, p.nazwa, ") +
                  project +
                  QStringLiteral(" AS id_projekt FROM faktura f LEFT JOIN faktura_projekt fp ON fp.id_faktura = f.id "
                                 "LEFT JOIN faktura_podmiot p ON p.id_faktura = f.id AND p.rodzaj = 2 AND p.kolejnosc = 0 "
                                 "WHERE f.id_firma = :id_firma AND f.stan = :stan");
    // An invoice recorded in projekt_rozliczenie is excluded even if it also has a project link.
    if (hasBillings)
        sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM projekt_rozliczenie r WHERE r.id_faktura = f.id)");
    sql += QStringLiteral(") x WHERE x.id_projekt IS NOT NULL");
    if (oneProject)
        sql += QStringLiteral(" AND x.id_projekt = :id_projekt");
    sql += QStringLiteral(" ORDER BY x.data_wystawienia, x.numer");
    return sql;
}

TProjectRevenues TProjectRevenueProvider::GetRevenues(int companyId, int projectId)
{
    TProjectRevenues result;
    if (!TableExists(*FConnection, QStringLiteral("faktura_projekt")) || !TableExists(*FConnection, QStringLiteral("faktura")))
        return result;
    // The flags must match the database and the parameters bound below: :id_projekt appears in the
    // text only for a non-zero project, and is bound under the same condition.
    TDbQuery q(*FConnection, RevenueSql(TableExists(*FConnection, QStringLiteral("faktura_korygowana")),
                                        TableExists(*FConnection, QStringLiteral("projekt_rozliczenie")), projectId != 0));
    SetParamInteger(q, u"id_firma", companyId);
    SetParamInteger(q, u"stan", InvoiceStateCode(isIssued));
    if (projectId != 0)
        SetParamInteger(q, u"id_projekt", projectId);
    q.Open();
    while (!q.Eof()) {
        TProjectRevenue revenue;
        revenue.InvoiceId = q.FieldByName(u"id").AsInteger();
        revenue.ProjectId = q.FieldByName(u"id_projekt").AsInteger();
        revenue.Date = q.FieldByName(u"data_wystawienia").AsDateTime().date();
        revenue.DocumentNo = q.FieldByName(u"numer").AsString().trimmed();
        revenue.Counterparty = q.FieldByName(u"nazwa").AsString().trimmed();
        revenue.Description = InvoiceKindName(InvoiceKindFromCode(q.FieldByName(u"rodzaj_faktury").AsString().trimmed()));
        revenue.Amount = q.FieldByName(u"suma_netto").AsMoney();
        const QString currency = q.FieldByName(u"waluta").AsString().trimmed().toUpper();
        const double rate = q.FieldByName(u"kurs_waluty").AsFloat();
        // The currency was trimmed and upper-cased, so "pln " counts as PLN. A blank currency or a
        // rate that is not positive leaves the net amount as stored.
        if (!currency.isEmpty() && currency != QLatin1String("PLN") && rate > 0)
            revenue.Amount = ToPln(revenue.Amount, rate);
        result.append(revenue);
        q.Next();
    }
    return result;
}

void TProjectRevenueProvider::ShowDocument(const TProjectRevenue& revenue)
{
    // Calling an empty std::function would throw, so without a show procedure the request does
    // nothing.
    if (FShowProc)
        FShowProc(revenue);
}

// --- hooks ----------------------------------------------------------------------------

void InstallInvoiceProjectHooks(TInvoiceProjectRepository* repository, bool canEdit, const QString& user)
{
    if (!repository) {
        ClearInvoiceProjectHooks();
        return;
    }
    auto links = std::make_shared<TInvoiceProjectLinks>();
    // The callbacks hold the bare repository pointer, so the hooks must be cleared or replaced
    // before that repository is destroyed.
    links->Get = [repository](int invoiceId) { return repository->GetProject(invoiceId); };
    links->Set = [repository](int companyId, int invoiceId, int projectId, const QString& login) {
        repository->SetProject(companyId, invoiceId, projectId, login);
    };
    links->CanEdit = canEdit;
    links->UserName = user;
    FillProvider<InvoiceProjectLinksProvider>(std::move(links));
}

bool InvoiceProjectLinksAvailable()
{
    // Links alone are not enough: without a source of project choices there would be nothing to
    // pick from, so both slots must be filled.
    const auto& links = Provider<InvoiceProjectLinksProvider>();
    return links && links->Get && links->Set && Provider<ProjectChoicesProvider>();
}

int GetInvoiceProject(int invoiceId)
{
    // The shared pointer is copied, which keeps the callbacks alive during the call even if the
    // slot is refilled or cleared meanwhile.
    const auto links = Provider<InvoiceProjectLinksProvider>();
    if (!links || !links->Get || invoiceId == 0)
        return 0;
    return links->Get(invoiceId);
}

void SetInvoiceProject(int companyId, int invoiceId, int projectId, const QString& user)
{
    // With no links installed the change is dropped silently; errors raised by the repository pass
    // through to the caller.
    const auto links = Provider<InvoiceProjectLinksProvider>();
    if (links && links->Set)
        links->Set(companyId, invoiceId, projectId, user);
}

bool InvoiceProjectCanEdit()
{
    const auto& links = Provider<InvoiceProjectLinksProvider>();
    return links && links->CanEdit;
}

QString InvoiceProjectUserName()
{
    const auto& links = Provider<InvoiceProjectLinksProvider>();
    return links ? links->UserName : QString();
}

void ClearInvoiceProjectHooks()
{
    ClearProvider<InvoiceProjectLinksProvider>();
}

} // namespace vendaro
