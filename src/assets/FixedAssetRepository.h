#pragma once
// The one store of the fixed-asset register of all companies: the cards and
// their changes, the monthly depreciation records and the depreciation of the
// previous program (migration module "SrodkiTrwale"). A plain class over a
// connection it does not own; it holds no open query between calls. One
// thread: background work makes its own instance over its own connection.
#include "assets/DepreciationRecords.h"
#include "assets/FixedAsset.h"
#include "assets/FixedAssetLinks.h"
#include "assets/KstCatalog.h"
#include "masterdata/company/BusinessSuspension.h"
#include "masterdata/company/Company.h"
#include "purchases/vehicles/Vehicle.h"

#include <functional>
#include <memory>

namespace vendaro {

class TCompanyRepository;
class TDbConnection;
class TDbQuery;
class TRowMapping;
class TXmlSchemaRepository;

// Posted depreciation stands in the way.
VENDARO_EXCEPTION(EFixedAssetLocked, EFixedAssetError);

// The de minimis limit in złoty for a year; 0 or less: no limit set.
using TDeMinimisLimitFunc = std::function<Money(int year)>;

class TFixedAssetRepository {
public:
    // Refuses a missing connection (EArgumentNilError) and a database other
    // than SQL Server or SQLite. Without `companyData` the one of the
    // installed factory is asked for, once.
    explicit TFixedAssetRepository(TDbConnection* connection,
                                   std::shared_ptr<IFixedAssetCompanyData> companyData = nullptr);
    ~TFixedAssetRepository();
    TFixedAssetRepository(const TFixedAssetRepository&) = delete;
    TFixedAssetRepository& operator=(const TFixedAssetRepository&) = delete;

    static bool IsSupportedProvider(const QString& provider);

    bool SchemaExists();
    // The company tables, the company data's tables, the suspensions, then the
    // module "SrodkiTrwale"; their failures raise EFixedAssetError.
    void CreateSchema();

    // The classification, built on first use from the schema store at the
    // effective today and kept (a later change of Schemas or Today keeps it).
    TKstCatalog& Catalog();

    TFixedAssets GetAssets(int companyId);
    bool FindById(int id, TFixedAsset& asset);
    bool FindBySaleInvoice(int invoiceId, TFixedAsset& asset);
    // The sale invoice of every card of the company sold in the year, in card order.
    QList<int> SaleInvoiceIds(int companyId, int year);
    // "ST/2025/013": the next free number of the company's numbers of that kind and year (not reserved).
    QString NextInventoryNumber(int companyId, TFixedAssetKind kind, int year);
    // Null when the company has none.
    QDate TransitionDate(int companyId);
    TBusinessSuspensions GetSuspensions(int companyId);
    // Empty while the vehicle table is missing.
    TVehicles GetVehicles(int companyId);

    // ---- depreciation records ----
    // The card's plan with its stored changes (none for a new card), the
    // company's transition day and suspensions.
    TDepreciationPlan Plan(const TFixedAsset& asset);
    // The one-off amounts of the company's cards of the method entered in the
    // year, the card `exceptId` and cards returned to the seller left out.
    Money OneOffTotal(int companyId, int year, TDepreciationMethod method, int exceptId);
    // Every card of the company in line with its plan up to the month, in one transaction.
    TDepreciationGeneration GenerateDepreciation(int companyId, int year, int month);
    // The same up to the latest month the company has records of; nothing without records.
    TDepreciationGeneration RefreshCompany(int companyId);
    TDepreciationRecords GetDepreciation(int companyId, int year, int fromMonth, int toMonth);
    // The records of the previous program; empty while their table is missing.
    TDepreciationRecords GetPreviousDepreciation(int companyId, int year, int fromMonth, int toMonth);
    TDepreciationRecords GetAssetPreviousDepreciation(int assetId);
    // Replaces the card's previous-program records; how many were written.
    int SavePreviousDepreciation(int assetId, const TDepreciationRecords& records, const QString& source);
    TFixedAssetDisposals GetDisposals(int companyId, int year, int month);
    int MarkPosted(int companyId, int year, int month, const QString& login);
    // `unlock` comes from the session's user, never from what was typed in.
    int UnmarkPosted(int companyId, int year, int month, const TFixedAssetUnlock& unlock);

    // ---- saving ----
    // Checks and stores the card; `asset` receives the stored card (id,
    // version, time stamps, the vehicle's cost limit). An error result is
    // raised as EFixedAssetError, never returned. The write and the refresh of
    // its records are one transaction (or part of the caller's).
    TFixedAssetValidationResult Save(TFixedAsset& asset);
    // The card and everything hanging on it; an unknown id does nothing.
    void Delete(int id);
    // Adds a new change; `change` receives the stored row with its id.
    void SaveChange(TFixedAssetChange& change);
    // An unknown id does nothing.
    void DeleteChange(int id);

    // ---- value changes ----
    TFixedAssetChanges GetChanges(int assetId);
    TFixedAssetChanges GetCompanyChanges(int companyId);

    TDbConnection& Connection() const { return *FConnection; }
    TCompanyRepository& Companies() const { return *FCompanies; }
    IFixedAssetCompanyData& CompanyData() const { return *FCompanyData; }
    TXmlSchemaRepository* Schemas() const { return FSchemas; }
    void SetSchemas(TXmlSchemaRepository* schemas) { FSchemas = schemas; }
    QDateTime Today() const { return FToday; }
    void SetToday(const QDateTime& today) { FToday = today; }
    const TDeMinimisLimitFunc& DeMinimisLimitFunc() const { return FDeMinimisLimitFunc; }
    void SetDeMinimisLimitFunc(TDeMinimisLimitFunc func) { FDeMinimisLimitFunc = std::move(func); }

    // The card columns in their order, and the same without `id` (for INSERT and UPDATE).
    static QString CardColumns();
    static QString CardColumnsWithoutId();
    // The card SELECT followed by the condition and the order.
    static QString CardSelectSql(const QString& condition);

protected:
    // Shared with the saving and depreciation parts of the store.
    std::unique_ptr<TDbQuery> NewQuery(const QString& sql);
    int InsertReturningId(const QString& table, const QString& columns, const QString& values,
                          const std::function<void(TDbQuery&)>& fill);
    void InTransaction(const std::function<void()>& work);
    TCompany RequireCompany(int companyId);
    TFixedAsset RequireAsset(int assetId);
    static QString ParamList(const QString& columns);
    TFixedAssets QueryAssets(const QString& condition, const QString& paramName, int value);
    static TFixedAsset ReadAsset(const TDbQuery& query);
    static void SetAssetParams(TDbQuery& query, const TFixedAsset& asset);
    static const TRowMapping& CardMapping();

    // Brings one card's records in line with its plan up to the period (year × 12 + month − 1).
    void SyncAsset(const TFixedAsset& asset, int lastPeriod, TDepreciationGeneration& generation);
    // After a saved card or change: the card's records up to the company's latest month.
    void RefreshAsset(int assetId);
    // Raises EFixedAssetLocked when the card and changes as they would stand alter a posted month.
    void CheckPostedDepreciation(const TFixedAsset& asset, const TFixedAssetChanges& changes);
    TDepreciationRecords QueryDepreciation(const QString& condition, const std::function<void(TDbQuery&)>& params);
    static TDepreciationRecords ReadDepreciation(TDbQuery& query);
    // -1 when the company has no records.
    int LastDepreciationPeriod(int companyId);
    TDepreciationRecords QueryPreviousDepreciation(const QString& condition,
                                                   const std::function<void(TDbQuery&)>& params);
    bool FindChange(int id, TFixedAssetChange& change);
    static void BindChange(TDbQuery& query, const TFixedAssetChange& change);
    // The limits of one-off write-offs of the card's entry year.
    void CheckOneOffLimits(const TFixedAsset& asset);

private:
    class TSyncRun;
    TDepreciationGeneration SyncCompany(int companyId, int lastPeriod);

    TDbConnection* FConnection;
    std::unique_ptr<TCompanyRepository> FCompanies;
    std::shared_ptr<IFixedAssetCompanyData> FCompanyData;
    TXmlSchemaRepository* FSchemas = nullptr;
    std::unique_ptr<TKstCatalog> FCatalog;
    QDateTime FToday;
    TDeMinimisLimitFunc FDeMinimisLimitFunc;
    bool FIsSqlServer = false;
};

} // namespace vendaro
