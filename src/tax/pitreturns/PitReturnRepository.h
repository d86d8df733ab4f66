#pragma once
// The store of the owners' annual PIT returns, migration module "ZeznaniaPIT":
// the return data the user adds to the advance computation (tax office, home
// address, contact, the OPP request, the refund account, the correction flag),
// one row per owner and tax year in zeznanie_pit, and the generated return
// files with their gateway state and UPO in zeznanie_pit_plik. It also puts
// together the whole return data of an owner and year.
#include "base/Money.h"
#include "masterdata/indicators/ZusRateFunc.h"
#include "tax/pitreturns/PitReturn.h"
#include "tax/pitreturns/ReturnFile.h"

#include <QList>
#include <QString>
#include <memory>

namespace vendaro {

class TDbConnection;
class TPitAdvanceRepository;
class TDbMigrator;
struct TOwner;

inline const QString kPitReturnMigrationModule = QStringLiteral("ZeznaniaPIT");

// Registers the two steps of "ZeznaniaPIT" on the global migrator, once.
void RegisterPitReturnMigrations();
void RegisterPitReturnMigrations(TDbMigrator& migrator);
// The statements of a step (1: zeznanie_pit, 2: zeznanie_pit_plik) on the dialect.
QStringList PitReturnSchemaStatements(const TDbConnection& connection, int version);

// The mark of the file last saved to disk for a stored return.
struct TPitReturnRecord {
    int Id = 0;
    int Year = 0;
    QString FileName;
    QDateTime FileDate; // invalid when none
    QString SavedBy;
};

// One generated return file and the course of its sending.
struct TPitReturnFile : TReturnFile {
    QString Form; // "PIT-36", "PIT-36L" or "PIT-28"
    Money Tax;
    Money Balance;

    // "PIT-36" or "PIT-36 korekta".
    QString KindText() const;
    QString StateText() const;
};
using TPitReturnFiles = QList<TPitReturnFile>;

// The position of the file with that id; -1 when absent.
int IndexOfFile(const TPitReturnFiles& files, int id);

class TPitReturnRepository {
public:
    // EArgumentNilError without a connection; the advance store it creates
    // refuses a database kind other than SQL Server or SQLite.
    explicit TPitReturnRepository(TDbConnection* connection);
    ~TPitReturnRepository();
    TPitReturnRepository(const TPitReturnRepository&) = delete;
    TPitReturnRepository& operator=(const TPitReturnRepository&) = delete;

    TPitAdvanceRepository& Advances() const { return *FAdvances; }
    // The indicator lookup of the advance computation, kept by the advance store.
    const TZusRateFunc& RateFunc() const;
    void SetRateFunc(const TZusRateFunc& rateFunc);

    // The advance store's schema and zeznanie_pit.
    bool SchemaExists();
    // The advance store's schema, then "ZeznaniaPIT"; EPitReturnError with the
    // message of what failed.
    void CreateSchema();

    // The whole return data of the owner and year: the annual settlement, the
    // advances and rates, the owner's identity, the stored data (carried over
    // from the last year saved) and a partner's partnership.
    TPitReturnData Load(int ownerId, int year);
    // Inserts or updates the owner's row of the settlement's year.
    void Save(int ownerId, const TPitReturnData& data);
    // Records the file saved to disk.
    void MarkFile(int ownerId, int year, const QString& fileName, const QString& login);
    // False with an empty record when the table or the row is missing.
    bool FindRecord(int ownerId, int year, TPitReturnRecord& record);

    // The owner's files of the year (every year for 0), newest first.
    TPitReturnFiles GetFiles(int ownerId, int year);
    bool FindFile(int id, TPitReturnFile& file);
    // The newest file of the owner and year accepted by the production gateway.
    bool FindReported(int ownerId, int year, TPitReturnFile& file);
    // The production files sent and in verification, of one company or all (0).
    TPitReturnFiles GetPendingFiles(int companyId);
    // Stores a new file, not sent; fills Id and CreatedAt.
    void AddFile(TPitReturnFile& file);
    void MarkSent(
        int id, TEDeclarationEnvironment environment, const TEDeclarationResult& result, const QString& login);
    // A later status; a reply without a UPO keeps the stored one.
    void UpdateStatus(int id, const TEDeclarationResult& result);
    // Only a file not sent; nothing for a missing id.
    void DeleteFile(int id);

private:
    TOwner RequireOwner(int ownerId);
    int FindRowId(int ownerId, int year);
    void FillPartnership(const TOwner& owner, int year, TPitReturnData& data);

    TDbConnection* FConnection;
    std::unique_ptr<TPitAdvanceRepository> FAdvances;
};

} // namespace vendaro
