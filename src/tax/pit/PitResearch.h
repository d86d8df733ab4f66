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

struct TResearchReliefResult {
    Money Total;      // qualified costs of the year
    Money PriorTotal; // costs carried from earlier years
    Money Limit;
    Money Deduction;
    Money Unused; // left for later years

    bool HasRelief() const { return Total > Money() || PriorTotal > Money(); }
};

// One qualified right of the year.
struct TIpRightResult {
    QString Name;
    Money IncomeAfterLoss;
    bool NexusAssumed = false;
};

struct TIpBoxResult {
    QList<TIpRightResult> Rights;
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
