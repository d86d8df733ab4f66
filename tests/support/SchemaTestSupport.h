#pragma once
// What tests of a module's tables share: a connection that writes the SQL
// Server texts without a server, and a company for the rows to belong to.
#include "masterdata/company/Company.h"
#include "support/TestSupport.h"

namespace vendaro::test {

// A SQLite file in the folder whose connection calls itself SQL Server: the
// SQL Server texts of a module without a server.
std::unique_ptr<TDbConnection> OpenAsSqlServer(const TTempDir& dir);

// Saves a company with a short name, a NIP, an address and an e-mail (the
// revenue-records kind needs one); its id.
int SaveTestCompany(TDbConnection& connection, const QString& shortName, const QString& nip,
                    TCompanyKind kind = ckBusiness);

} // namespace vendaro::test
