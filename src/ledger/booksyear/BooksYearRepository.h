#pragma once
// The stored kind of records per company and year (ewidencja_roku, migration
// module "EwidencjaRoku"): which years a sole trader keeps full accounting
// books in, and the checked change of a year's kind.
#include "ledger/booksyear/BooksYear.h"

#include <QStringList>
#include <memory>

namespace vendaro {

class TCompanyRepository;
class TDbConnection;
class TDbMigrator;

inline const QString kBooksYearMigrationModule = QStringLiteral("EwidencjaRoku");

// The statements of step 1 on the connection's dialect (exposed for the tests
// of the SQL Server texts); refuses another database kind.
QStringList BooksYearSchemaStatements(const TDbConnection& connection);
// Registers, once, "Firmy" and then "EwidencjaRoku" on the global migrator.
void RegisterBooksYearMigrations();
void RegisterBooksYearMigrations(TDbMigrator& migrator);

class TJdgBooksYearRepository final : public IJdgBooksYearRepository {
public:
    // Refuses no connection (EArgumentNilError) and a database kind other than
    // SQL Server or SQLite (EJdgBooksYearError).
    explicit TJdgBooksYearRepository(TDbConnection* connection);
    ~TJdgBooksYearRepository() override;
    static std::unique_ptr<TJdgBooksYearRepository> Create(TDbConnection* connection);

    static bool IsSupportedProvider(const QString& provider);
    // The year is kept in full books; false without a usable connection, a
    // company or the table.
    static bool IsBooksYearOn(TDbConnection* connection, int companyId, int year);

    bool IsSqlServer() const { return FIsSqlServer; }
    bool SchemaExists();
    void CreateSchema();

    TJdgBooksYearArray GetYears(int companyId) override;
    TJdgRecordsKind KindOf(int companyId, int year);
    bool IsBooksYear(int companyId, int year);
    bool FirstBooksYear(int companyId, int& year);
    bool HasBooksYears(int companyId);
    int LedgerEntryCount(int companyId, int year) override;
    int BooksDocumentCount(int companyId, int year) override;
    void SetKind(int companyId, int year, TJdgRecordsKind kind, const QString& notes, const QString& login,
                 const TJdgBooksYearFacts& facts) override;

private:
    bool FindYear(int companyId, int year, TJdgBooksYear& record);
    TJdgBooksYearArray ReadYears(int companyId, int year);

    TDbConnection* FConnection;
    std::unique_ptr<TCompanyRepository> FCompanies;
    bool FIsSqlServer = false;
};

} // namespace vendaro
