#include "windows/pit/PitArea.h"

#include "tax/pit/PitAdvanceSchema.h"

namespace vendaro {

void RegisterPitArea(TAppAreas& areas)
{
    Q_UNUSED(areas);
    // Not deferred: the start brings the table up to date with the others.
    RegisterPitAdvanceMigrations();
}

} // namespace vendaro
