#pragma once
// All SQL of the transfers: the company's own bank accounts (`firma_rachunek`),
// the transfers (`przelew`) with the purchase invoices each one pays
// (`przelew_dokument`), and the tables of export formats and export runs
// (`przelew_format`, `przelew_eksport`), created by the migration module
// "Przelewy" after "Firmy".
//
// The repository checks only what the data needs: unique account numbers in a
// company, which rows may be deleted. The workflow of a transfer (states, the
// white list) belongs to the transfer service, rights to the windows. It is not
// bound to one company: every operation takes a company id or a row id. It keeps
// no cache; saves are last-writer-wins (no version column).
#include "finance/transfers/Transfer.h"
#include "finance/transfers/TransferFileFormat.h"

#include <QDate>
#include <QStringList>
#include <memory>

namespace vendaro {

class TDbConnection;
class TDbQuery;
class TCompanyRepository;

inline const QString kTransfersMigrationModule = QStringLiteral("Przelewy");

// Registers the two steps of "Przelewy" on the global migrator. Safe to call
// more than once and from any thread.
void RegisterTransferMigrations();

// The filter of GetTransfers.
struct TTransferFilter {
    int CompanyId = 0;
    QDate DateFrom;              // invalid: open
    QDate DateTo;                // invalid: open
    TTransferStatuses Statuses;  // empty: every state
};

// One export run: a file written from the company's transfers.
struct TTransferExport {
    int Id = 0;          // the export number
    int CompanyId = 0;
    int FormatId = 0;    // 0: none
    QString FormatName;  // the format's name at the time of the run
    QString FileName;    // the full path written
    int Count = 0;
    Money Total;
    QDateTime ExportedAt;
    QString ExportedBy;
    bool operator==(const TTransferExport&) const = default;
};

using TTransferExports = QList<TTransferExport>;

class TTransferRepository {
public:
    // Refuses a closed connection (EArgumentNilError) and a database kind other
    // than SQL Server or SQLite (ETransferError). Migrates nothing itself.
    explicit TTransferRepository(TDbConnection& connection);
    ~TTransferRepository();
    TTransferRepository(const TTransferRepository&) = delete;
    TTransferRepository& operator=(const TTransferRepository&) = delete;

    // "SQL Server" and "SQLite", letter case ignored.
    static bool IsSupportedProvider(const QString& provider);

    TDbConnection& Connection() const { return FConnection; }
    TCompanyRepository& Companies() const { return *FCompanies; }
    bool IsSqlServer() const { return FIsSqlServer; }

    // The table `przelew` exists.
    bool SchemaExists();
    // "Firmy", then "Przelewy"; a failure raises ETransferError with the migrator's text.
    void CreateSchema();

    // The company as export files name the payer; ETransferError when it is missing.
    TTransferPayer Payer(int companyId);

    // --- company accounts ------------------------------------------------------
    // Default first, then by currency, description and id.
    TCompanyBankAccounts GetAccounts(int companyId, bool onlyActive);
    // By id, of any company (callers compare CompanyId); false and an empty record when absent.
    bool FindAccount(int id, TCompanyBankAccount& account);
    // The company's active account in the currency: the default one, else the
    // first by description; never an inactive one. False and an empty record when none.
    bool DefaultAccount(int companyId, const QString& currency, TCompanyBankAccount& account);
    // Normalises and validates, refuses a number the company has already, then
    // writes the account and clears the other defaults of its currency, in its
    // own transaction or the caller's. The stored account comes back.
    void SaveAccount(TCompanyBankAccount& account);
    // Refused while transfers use the account; a missing account is no error.
    void DeleteAccount(int id);

    // --- transfers ---------------------------------------------------------------
    // The company's transfers, newest execution date first (then highest id),
    // with their documents read by one more query.
    TTransfers GetTransfers(const TTransferFilter& filter);
    bool FindTransfer(int id, TTransfer& transfer);
    // The transfers of the ids that exist, each once and whole as FindTransfer
    // reads it, in no particular order: a few hundred by one query and their
    // documents by another.
    TTransfers FindTransfers(const QList<int>& ids);
    // Normalises (without validating), inserts or updates and replaces the
    // documents, in its own transaction or the caller's. The creator and the
    // creation time stay as first stored.
    void SaveTransfer(TTransfer& transfer);
    void DeleteTransfer(int id);
    // Writes the state; an export id of 0 keeps the stored one.
    void SetTransferStatus(int id, TTransferStatus status, int exportId);
    // The same for each id in turn, by one statement and at one moment;
    // ETransferError at the first id that does not exist.
    void SetTransfersStatus(const QList<int>& ids, TTransferStatus status, int exportId);
    void SetWhiteList(int id, TTransferWhiteListStatus status, const QDateTime& date, const QString& evidence);

    // --- export formats (shared by every company) and export runs ------------------
    // Built-in formats first, then by name.
    TTransferFileFormats GetFormats(bool onlyActive);
    bool FindFormat(int id, TTransferFileFormat& format);
    bool FindFormatByName(const QString& name, TTransferFileFormat& format);
    // A user's format, normalised and validated; a built-in one is refused.
    void SaveFormat(TTransferFileFormat& format);
    // Refused for a built-in format and for one that an export used; a missing one is no error.
    void DeleteFormat(int id);
    // Inserts the missing built-in formats and refreshes changed ones (keeping
    // their active flag); the number of rows written.
    int EnsureBuiltInFormats();
    // Inserts the run and sets its Id (and its time when empty).
    void AddExport(TTransferExport& exportInfo);
    // Newest first.
    TTransferExports GetExports(int companyId);

    // --- statements (the SQL Server texts are checked by tests that have no SQL Server) ---
    static QStringList SchemaStatements(const TDbConnection& connection, int version);
    static int SchemaVersionCount();
    static QString TransferSelectSql();
    static QString TransferInsertSql(bool sqlServer);
    static QString TransferUpdateSql();
    static QString AccountInsertSql(bool sqlServer);
    // The list query and the document query of GetTransfers for a filter.
    static QString TransferListSql(const TTransferFilter& filter);
    static QString TransferListDocumentsSql(const TTransferFilter& filter);

private:
    int InsertReturningId(TDbQuery& query);
    void ReadDocuments(int transferId, TTransferDocuments& documents);
    void WriteDocuments(int transferId, const TTransferDocuments& documents);

    TDbConnection& FConnection;
    bool FIsSqlServer = false;
    std::unique_ptr<TCompanyRepository> FCompanies;
};

} // namespace vendaro
