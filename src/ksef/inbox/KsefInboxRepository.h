#pragma once
// All SQL of the KSeF inbox of one company: per KSeF environment one row for
// every invoice that KSeF listed (purchases where the company buys, sales
// where it sells) with its metadata, its FA file once downloaded, its state
// and its link to the program's document, and per kind the time up to which
// KSeF has been listed. A download runs in three steps: PlanSync reads the
// database, Fetch talks to KSeF only (a worker thread may run it), ApplySync
// stores the result and moves the invoices into purchases and sales.
//
// The repository is used on the thread that owns its connection.
#include "ksef/inbox/KsefInboxTypes.h"
#include "sales/invoices/Invoice.h"

#include <QStringList>
#include <memory>

namespace vendaro {

class TDbConnection;
class TDbMigrator;
class TCompanyRepository;
class TPurchaseRepository;
struct TPurchaseInvoice;
struct TPurchasePayment;

inline const QString kKsefInboxMigrationModule = QStringLiteral("KSeFFaktury");

// The step of "KSeFFaktury" (the tables and their index).
void RegisterKsefInboxMigrations(TDbMigrator& migrator);
void RegisterKsefInboxMigrations();

class TKsefInboxRepository {
public:
    // EArgumentNilError without a connection; EKsefInboxError for a company id
    // below 1 or a database other than SQL Server and SQLite.
    TKsefInboxRepository(TDbConnection* connection, int companyId);
    ~TKsefInboxRepository();
    TKsefInboxRepository(const TKsefInboxRepository&) = delete;
    TKsefInboxRepository& operator=(const TKsefInboxRepository&) = delete;

    static bool IsSupportedProvider(const QString& provider);

    TDbConnection& Connection() const { return *FConnection; }
    int CompanyId() const { return FCompanyId; }
    TCompanyRepository& Companies() const { return *FCompanies; }

    // The invoice and purchase tables, then "KSeFFaktury".
    void CreateSchema();

    // Newest issue date first, then the higher id; releases deleted documents first.
    TKsefInboxItems List(const QString& environmentCode);
    bool FindById(int id, TKsefInboxItem& item);
    bool FindByPurchase(int purchaseId, TKsefInboxItem& item);
    QString LoadXml(int id);
    static TInvoice PrintableInvoice(const TKsefInboxItem& item, const QString& xml);
    TInvoice PrintablePurchase(int purchaseId);
    void SetState(int id, TKsefInboxState state, const QString& message, int purchaseId, int invoiceId);
    bool TryGetSyncFrom(const QString& environmentCode, TKsefInboxKind kind, QDateTime& utc);
    // Who may clear the history: an administrator of the session.
    static bool CanClearHistory(bool isAdministrator);
    // The number of rows removed; EKsefInboxError for a user who is no administrator.
    int ClearHistory(const QString& environmentCode, bool isAdministrator);

    bool AddListedInvoice(const QString& environmentCode, TKsefInboxKind kind, const TKsefInvoiceMetadata& metadata);
    void StoreInvoiceFile(const QString& environmentCode, const QString& ksefNumber, const QByteArray& data);
    void SaveSyncPoint(const QString& environmentCode, TKsefInboxKind kind, const QDateTime& utc);
    void ReleaseDeletedDocuments();
    // "Pobrana" rows without a file go back to "do pobrania"; the count.
    int ReleaseRowsWithoutFile(const QString& environmentCode);

    // --- the download ------------------------------------------------------------------
    TKsefSyncPlan PlanSync(const QString& environmentCode, const QDateTime& defaultFromUtc, int maxDownloads);
    // No database: runs on any thread. `source` serves this run only.
    static TKsefSyncFetch Fetch(const TKsefSyncPlan& plan, IKsefInvoiceSource& source,
                                const TKsefFetchProgress& progress = {});
    TKsefSyncResult ApplySync(const TKsefSyncPlan& plan, const TKsefSyncFetch& fetch, const QString& user);
    TKsefSyncResult ImportDownloaded(const QString& environmentCode, const QString& user);
    TKsefInboxItem ImportItem(int id, const QString& user, QStringList& corrections);
    TKsefInboxItem ImportItem(int id, const QString& user);
    int AssignPurchaseVehicles(const QString& user);
    int CompletePurchasePayments(const QString& user);
    int LinkPurchaseSuppliers(const QString& user, QStringList& corrections);
    int LinkPurchaseSuppliers(const QString& user);
    int CountInState(const QString& environmentCode, TKsefInboxState state);

private:
    TKsefInboxItems Select(const QString& where, const std::function<void(class TDbQuery&)>& bind,
                           const QString& order);
    QStringList KnownKsefNumbers();
    int LinkKnownInvoices(const QString& environmentCode);
    void ImportPurchaseItem(TKsefInboxItem& item, const QString& xml, const QString& user, QStringList& corrections);
    void ImportSaleItem(TKsefInboxItem& item, const QString& xml, const QString& user);
    void RequireCompany();

    TDbConnection* FConnection = nullptr;
    bool FIsSqlServer = false;
    int FCompanyId = 0;
    std::unique_ptr<TCompanyRepository> FCompanies;
};

} // namespace vendaro
