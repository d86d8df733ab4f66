#pragma once
// What the annual settlement takes from the research module: the B+R relief of
// a year, the IP Box income and the owner's research profile. The records are
// held by the settlement (the annual return builders read them); the service
// itself belongs to the research module, which comes later in the program and
// fills the slot below. While the slot is empty there is no IP Box and no B+R
// relief, as in a database without the research tables.
#include "base/Money.h"
#include "core/Providers.h"

#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;
class TLedgerRepository;

struct TResearchProfile {
    int OwnerId = 0;
    int Year = 0;
    bool ScientificResearch = false;
    bool DevelopmentWork = false;
    bool Saved = false; // false: never stored, development work is assumed
};

// The kinds of qualified research costs; PIT/BR lists the year's total of each.
enum TResearchCostKind : int {
    rckNone,
    rckMaterials,
    rckEquipment,
    rckExpertise,
    rckApparatusUse,
    rckApparatusService,
    rckPatent,
    rckDevelopmentAmortization,
    rckAmortization,
};
using TResearchCostTotals = std::array<Money, rckAmortization + 1>; // by TResearchCostKind

// Qualified costs of an earlier year still to deduct.
struct TResearchCarry {
    int CostYear = 0;
    Money Costs;
    Money DeductedBefore;

    Money Available() const { return Costs > DeductedBefore ? Costs - DeductedBefore : Money(); }
};

struct TResearchReliefResult {
    TResearchCostTotals Totals{};
    QList<TResearchCarry> Prior; // oldest first
    Money Available;  // what may be deducted in the year
    Money Total;      // qualified costs of the year
    Money PriorTotal; // costs carried from earlier years
    Money Limit;
    Money Deduction;
    Money Unused; // left for later years

    bool HasRelief() const { return Total > Money() || PriorTotal > Money(); }
};

enum TIpRightKind : int {
    ipkPatent,
    ipkUtilityModel,
    ipkIndustrialDesign,
    ipkTopography,
    ipkSupplementary,
    ipkMedicinal,
    ipkPlantVariety,
    ipkSoftware,
    ipkExpectancy,
};

// One qualified right of the year.
struct TIpRightResult {
    QString Name;
    Money IncomeAfterLoss;
    bool NexusAssumed = false;
};

struct TIpBoxResult {
    QList<TIpRightResult> Rights;
    std::array<int, ipkExpectancy + 1> Counts{}; // rights by TIpRightKind
    Money Revenue;
    Money Costs;
    Money Income;
    Money Qualified;
    Money NonQualified;
    Money Loss;
    Money Base;
    Money Tax;

    bool HasData() const { return !Rights.isEmpty(); }
};

// The research module's service over one connection.
class IResearchService {
public:
    virtual ~IResearchService() = default;
    virtual TIpBoxResult IpBox(int ownerId, int year) = 0;
    virtual TResearchReliefResult Relief(int ownerId, int year, Money limit) = 0;
    // The years up to `year` whose computed relief is not saved as a deduction.
    virtual QList<int> UnsavedReliefYears(int ownerId, int year) = 0;
    virtual TResearchProfile GetProfile(int ownerId, int year) = 0;
};

// Makes the service over the caller's connection and ledger repository.
using TResearchServiceFactory =
    std::function<std::unique_ptr<IResearchService>(TDbConnection& connection, TLedgerRepository& ledger)>;
using PitResearchServiceProvider = TProviderKey<TResearchServiceFactory, "PitResearchService">;

} // namespace vendaro
