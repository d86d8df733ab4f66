#include "windows/opening/OpeningBalanceArea.h"

#include "tax/opening/OpeningBalanceSchema.h"

namespace vendaro {

void RegisterOpeningBalanceArea(TAppAreas& areas)
{
    Q_UNUSED(areas);
    // Not deferred: the start brings the tables up to date with the others.
    RegisterOpeningBalanceMigrations();
}

} // namespace vendaro
