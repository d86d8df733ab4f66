/*
 * Prepares database fixtures: OpenAsSqlServer opens a local SQLite file under the SQL Server
 * provider name, and SaveTestCompany stores one filled-in company through the repository.
 */
#include "support/SchemaTestSupport.h"

#include "masterdata/company/CompanyRepository.h"

namespace vendaro::test {

std::unique_ptr<TDbConnection> OpenAsSqlServer(const TTempDir& dir)
{
    auto c = std::make_unique<TDbConnection>();
    TDbOpenParams params;
    params.Dialect = TDbDialect::SQLite;
    params.ProviderName = QStringLiteral("SQL Server");
    params.Database = dir.File(QStringLiteral("mssql.db"));
    c->Open(params);
    return c;
}

int SaveTestCompany(TDbConnection& connection, const QString& shortName, const QString& nip, TCompanyKind kind)
{
    TCompanyRepository companies(connection);
    TCompany company;
    company.Clear(kind);
    company.ShortName = shortName;
    company.Name = shortName + QStringLiteral(" s.c.");
    company.Nip = nip;
    company.AddressLine1 = QStringLiteral("ul. Polna 1");
    company.AddressLine2 = QStringLiteral("00-001 Warszawa");
    company.Email = QStringLiteral("biuro@example.com");
    companies.Save(company);
    // Read from the object only after Save, since a new company has no stored row to identify
    // before that.
    return company.Id;
}

} // namespace vendaro::test
