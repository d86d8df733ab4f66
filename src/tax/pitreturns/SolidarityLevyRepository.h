#pragma once
// The store of the owners' solidarity levy, migration module
// "DaninaSolidarnosciowa": the figures the user enters per owner and income
// year (danina_dane) and the generated DSF-1 files with their gateway state and
// UPO (danina_plik). Each write is one statement, no transaction.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "tax/pitreturns/ReturnFile.h"
#include "tax/pitreturns/SolidarityLevy.h"

#include <QList>
#include <QString>
#include <memory>

namespace vendaro {

class TCompanyRepository;
class TDbConnection;
class TDbMigrator;

VENDARO_EXCEPTION(ESolidarityLevyRepositoryError, Exception);

inline const QString kSolidarityLevyMigrationModule = QStringLiteral("DaninaSolidarnosciowa");

// Registers "Wlasciciele" (with "Firmy") and then "DaninaSolidarnosciowa" on
// the global migrator, once: the tables refer to the owners.
void RegisterSolidarityLevyMigrations();
void RegisterSolidarityLevyMigrations(TDbMigrator& migrator);
// The statements of the module's step on the connection's dialect.
QStringList SolidarityLevySchemaStatements(const TDbConnection& connection);

// One stored DSF-1 file (Year: the income year) and the course of its sending.
struct TSolidarityLevyFile : TReturnFile {
    Money Levy; // position 25
    Money ToPay; // position 27

    // "DSF-1" or "DSF-1 korekta".
    QString KindText() const;
    QString StateText() const;
};
using TSolidarityLevyFiles = QList<TSolidarityLevyFile>;

// The position of the file with that id; -1 when absent.
int IndexOfSolidarityLevyFile(const TSolidarityLevyFiles& files, int id);

class TSolidarityLevyRepository {
public:
    // EArgumentNilError without a connection; ESolidarityLevyRepositoryError
    // for a database kind other than SQL Server or SQLite.
    explicit TSolidarityLevyRepository(TDbConnection* connection);
    ~TSolidarityLevyRepository();
    TSolidarityLevyRepository(const TSolidarityLevyRepository&) = delete;
    TSolidarityLevyRepository& operator=(const TSolidarityLevyRepository&) = delete;

    static bool IsSupportedProvider(const QString& provider);
    TCompanyRepository& Companies() const { return *FCompanies; }
    bool IsSqlServer() const { return FIsSqlServer; }

    // The company tables, danina_dane and danina_plik.
    bool SchemaExists();
    // "Firmy", "Wlasciciele", then "DaninaSolidarnosciowa".
    void CreateSchema();

    // False, with all zeros, when nothing is stored for the owner and year.
    bool FindEntered(int ownerId, int year, TSolidarityLevyEntered& entered);
    void SaveEntered(int companyId, int ownerId, int year, const TSolidarityLevyEntered& entered, const QString& login);

    // Newest first; year 0: every year.
    TSolidarityLevyFiles GetFiles(int ownerId, int year);
    bool FindFile(int id, TSolidarityLevyFile& file);
    // The newest file of the owner and year accepted by the production gateway.
    bool FindReported(int ownerId, int year, TSolidarityLevyFile& file);
    // The production files sent and in verification, of one company or all (0).
    TSolidarityLevyFiles GetPendingFiles(int companyId);
    // Stores a new file, not sent; fills Id and CreatedAt.
    void AddFile(TSolidarityLevyFile& file);
    void MarkSent(
        int id, TEDeclarationEnvironment environment, const TEDeclarationResult& result, const QString& login);
    // A later status; an answer without a UPO keeps the stored one.
    void UpdateStatus(int id, const TEDeclarationResult& result);
    // Only a file not sent; nothing for a missing id.
    void DeleteFile(int id);

private:
    TDbConnection* FConnection;
    bool FIsSqlServer = false;
    std::unique_ptr<TCompanyRepository> FCompanies;
};

} // namespace vendaro
