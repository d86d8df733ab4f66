/*
 * Lets other code fill and clear the slot behind FixedAssetCompanyDataProvider, and builds company
 * data from whatever the slot holds when asked.
 */
#include "assets/FixedAssetLinks.h"

namespace vendaro {

void SetFixedAssetCompanyDataFactory(TFixedAssetCompanyDataFactory factory)
{
    FillProvider<FixedAssetCompanyDataProvider>(std::move(factory));
}

void ClearFixedAssetCompanyDataFactory() { ClearProvider<FixedAssetCompanyDataProvider>(); }

std::shared_ptr<IFixedAssetCompanyData> CreateFixedAssetCompanyData(TDbConnection& connection)
{
    // The local copy keeps the factory that is tested and the one that is called the same.
    const TFixedAssetCompanyDataFactory factory = Provider<FixedAssetCompanyDataProvider>();
    std::shared_ptr<IFixedAssetCompanyData> data = factory ? factory(connection) : nullptr;
    if (!data)
        data = std::make_shared<TNoFixedAssetCompanyData>();
    return data;
}

TFixedAssetUnlock TFixedAssetUnlock::Make(const QString& login, bool isAdmin, const QString& reason)
{
    return {login, isAdmin, reason};
}

} // namespace vendaro
