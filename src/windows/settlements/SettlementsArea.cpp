#include "windows/settlements/SettlementsArea.h"

#include "finance/interest/InterestRateRepository.h"
#include "finance/settlements/SettlementSource.h"
#include "finance/settlements/SettlementSurplus.h"
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterSettlementsArea(TAppAreas& areas)
{
    RegisterInterestRateMigrations();
    // The books and the bank statements' links fill these when they start.
    areas.UsesProviders<SettlementSourceProvider, SettlementSurplusSourceProvider>();
}

} // namespace vendaro
