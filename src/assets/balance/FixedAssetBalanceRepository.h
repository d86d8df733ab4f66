#pragma once
// The balance-sheet side of the register: the periods in which a company
// keeps balance plans, one plan per card, impairments and their reversals,
// the units used per month; a card's plan computed from what is stored, and
// every card's tax and balance figures of a period side by side. Reading
// answers empty without the tables; writing is refused. A check and the write
// it guards run in one write transaction (joining the caller's).
#include "assets/balance/FixedAssetBalance.h"

namespace vendaro {

class TDbConnection;
class TFixedAssetRepository;

struct TFixedAssetBalanceRange {
    int Id = 0;
    int CompanyId = 0;
    QDate DateFrom;
    QDate DateTo;

    bool operator==(const TFixedAssetBalanceRange&) const = default;
    bool Contains(const QDate& day) const;
    // The day's month shares at least one day with the range.
    bool OverlapsMonth(const QDate& day) const;
};
using TFixedAssetBalanceRanges = QList<TFixedAssetBalanceRange>;

// One card over a period of whole months.
struct TFixedAssetPeriodValues {
    TFixedAsset Asset;
    TFixedAssetBalancePlan BalancePlan;
    int Months = 0;
    int BalanceMonths = 0; // months overlapping a balance period
    Money TaxAmount;
    Money TaxNonDeductible;
    Money TaxValueChange;
    Money TaxBase;
    Money TaxAccumulated;
    Money TaxOpeningAccumulated;
    Money BalanceAmount;
    Money Impairment;
    Money Reversal;
    Money BalanceValueChange;
    Money BalanceBase;
    Money BalanceAccumulated;
    Money ImpairmentTotal;
    Money BalanceNetValue;
    Money BookAmount;
    Money BookNonDeductible;
    Money BookImpairment;
    Money BookReversal;
    Money BookTaxDifference;
    bool Disposed = false;
    Money TaxNetAtDisposal;
    Money BalanceNetAtDisposal;
};
using TFixedAssetPeriodValuesList = QList<TFixedAssetPeriodValues>;

struct TFixedAssetTemporaryDifference {
    int AssetId = 0;
    TFixedAssetKind Kind = fakTangible;
    QString InventoryNumber;
    QString Name;
    Money BalanceNetValue;
    Money TaxNetValue;
    Money TaxNonDeductibleNet;
    Money Difference;
};
using TFixedAssetTemporaryDifferences = QList<TFixedAssetTemporaryDifference>;

class TFixedAssetBalanceRepository {
public:
    // Refuses a missing register (EArgumentNilError).
    explicit TFixedAssetBalanceRepository(TFixedAssetRepository* assets);

    bool SchemaExists();
    void CreateSchema();
    TFixedAssetBalanceRanges GetRanges(int companyId);
    bool HasBalance(int companyId);
    bool IsEnabledAt(int companyId, const QDate& day);
    void Enable(int companyId, const QDate& dateFrom, const QDate& dateTo, const QString& user);
    void Disable(int companyId, const QDate& dateFrom, const QDate& dateTo);
    // The stored plan, or a new tax-method plan.
    TFixedAssetBalancePlan GetPlan(int assetId);
    void SavePlan(TFixedAssetBalancePlan& plan, const QString& user);
    TFixedAssetBalanceEvents GetEvents(int assetId);
    void AddEvent(TFixedAssetBalanceEvent& event, const QString& user);
    void DeleteEvent(int id);
    TFixedAssetUnitsList GetUnits(int assetId);
    // 0 units remove the month.
    void SetUnits(int assetId, int year, int month, Money units);
    TBalancePlanResult Calculate(const TFixedAsset& asset);
    TBalancePlanResult CalculateWith(const TFixedAsset& asset, const TFixedAssetBalancePlan& plan,
                                     const TFixedAssetChanges& changes, const TFixedAssetBalanceEvents& events,
                                     const TFixedAssetUnitsList& units);
    TFixedAssetPeriodValuesList PeriodValues(int companyId, const QDate& from, const QDate& to);
    TFixedAssetTemporaryDifferences TemporaryDifferences(int companyId, const QDate& day);

    TFixedAssetRepository& Assets() const { return *FAssets; }
    TDbConnection& Connection() const { return *FConnection; }

private:
    bool SchemaReady();
    void RequireCompany(int companyId);
    TFixedAsset RequireAsset(int assetId);
    void WriteRanges(int companyId, const TFixedAssetBalanceRanges& ranges, const QString& user);
    static void CheckImpairmentsFit(const TBalancePlanResult& result);
    QList<TFixedAssetBalancePlan> QueryPlans(const QString& condition, int id);
    TFixedAssetBalanceEvents QueryEvents(const QString& condition, int id);
    TFixedAssetUnitsList QueryUnits(const QString& condition, int id);
    TFixedAssetPeriodValues CardValues(const TFixedAsset& card, const TFixedAssetChanges& changes,
                                       const TFixedAssetBalancePlan& plan, const TFixedAssetBalanceEvents& events,
                                       const TFixedAssetUnitsList& units, const TDepreciationPlan& taxPlan,
                                       const TFixedAssetBalanceRanges& ranges, const QDate& from, const QDate& to);

    TFixedAssetRepository* FAssets;
    TDbConnection* FConnection;
    bool FIsSqlServer = false;
    bool FSchemaReady = false;
};

} // namespace vendaro
