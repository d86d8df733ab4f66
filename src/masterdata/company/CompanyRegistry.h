#pragma once
// The user's own company filled from the public registries: CEIDG first (it also gives the
// phone, e-mail, correspondence address, start and suspension), REGON as the fallback, and
// one Polish text saying what was found, what was filled in and what to check.
#include "masterdata/company/BusinessSuspension.h"
#include "masterdata/company/Company.h"
#include "masterdata/registries/OnlineRegistry.h"

#include <functional>

namespace vendaro {

// True when registry data was merged into the record; the message tells the user what happened.
using TCompanyRegistryLookupFunc = std::function<bool(TCompany& company, QString& message)>;
// The suspension periods of a company.
using TCompanySuspensionsFunc = std::function<TBusinessSuspensions(int companyId)>;

class TDbConnection;

// The reader that the company choice passes on: opens a repository on the connection for each
// call; a failure is written to the log as a warning and gives no periods.
TCompanySuspensionsFunc MakeCompanySuspensionsReader(TDbConnection& connection);

class TCompanyRegistry {
public:
    // Empty when there is no service, so the window hides its fetch button.
    static TCompanyRegistryLookupFunc MakeLookup(IOnlineRegistryService* service, TCompanySuspensionsFunc suspensions);
    static bool LookupCompany(IOnlineRegistryService* service, TCompany& company, QString& message,
                              const TCompanySuspensionsFunc& suspensions);
    static QList<TCeidgEntry> LookupPartners(IOnlineRegistryService* service, const TCompany& company);
    static QString CompareSuspensions(const TCeidgEntry& entry, const TBusinessSuspensions& periods);
    // Returns what extra data was filled in ("telefon, e-mail"), empty when none.
    static QString MergeCeidgEntry(TCompany& company, const TCeidgEntry& entry);
    static void MergeRegonEntity(TCompany& company, const TRegonEntity& entity);
};

}  // namespace vendaro
