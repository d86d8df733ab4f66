#pragma once
// The one store of the fixed-asset register of all companies: the cards and
// their changes, the monthly depreciation records and the depreciation of the
// previous program (migration module "SrodkiTrwale"). A plain class over a
// connection it does not own; it holds no open query between calls. One
// thread: background work makes its own instance over its own connection.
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

private:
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
