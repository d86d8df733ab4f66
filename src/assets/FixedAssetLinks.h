#pragma once
// What the fixed-asset register reaches without owning it: the company data of
// the simplified books (the transition day into the program, the owners'
// shares of the write-offs), through a slot that the books' link fills at
// start and clears at exit; and the authorisation to undo a month's posting.
#include "assets/Depreciation.h"
#include "core/Providers.h"

#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;

class IFixedAssetCompanyData {
public:
    virtual ~IFixedAssetCompanyData() = default;
    // Creates the tables the other two read; raises EFixedAssetError with the underlying message.
    virtual void CreateSchema() = 0;
    // The company's day of transition into the program; null when there is none.
    virtual QDate TransitionDate(int companyId) = 0;
    // The entries' amounts split among the owners, for prints; empty with fewer than two owners.
    virtual QString OwnersText(int companyId, const TDepreciationEntries& entries) = 0;
};

// The company data while no module provides it: no tables, no transition, no owners.
class TNoFixedAssetCompanyData final : public IFixedAssetCompanyData {
public:
    void CreateSchema() override {}
    QDate TransitionDate(int) override { return {}; }
    QString OwnersText(int, const TDepreciationEntries&) override { return {}; }
};

using TFixedAssetCompanyDataFactory = std::function<std::shared_ptr<IFixedAssetCompanyData>(TDbConnection&)>;
using FixedAssetCompanyDataProvider = TProviderKey<TFixedAssetCompanyDataFactory, "FixedAssetCompanyData">;

// Filled and cleared on the main thread only; readers take a copy.
void SetFixedAssetCompanyDataFactory(TFixedAssetCompanyDataFactory factory);
void ClearFixedAssetCompanyDataFactory();
// The installed factory's company data, or the null object when no factory
// is installed or it returns none.
std::shared_ptr<IFixedAssetCompanyData> CreateFixedAssetCompanyData(TDbConnection& connection);

// The authorisation to undo the posting of a month's depreciation records.
struct TFixedAssetUnlock {
    QString UserLogin;
    bool IsAdmin = false;
    QString Reason;

    static TFixedAssetUnlock Make(const QString& login, bool isAdmin, const QString& reason);
    bool HasReason() const { return !Reason.trimmed().isEmpty(); }
};

} // namespace vendaro
