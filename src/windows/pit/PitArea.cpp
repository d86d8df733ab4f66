#include "windows/pit/PitArea.h"

#include "tax/pit/PitAdvanceSchema.h"
#include "tax/pit/PitResearch.h"

namespace vendaro {

void RegisterPitArea(TAppAreas& areas)
{
    // Not deferred: the start brings the table up to date with the others.
    RegisterPitAdvanceMigrations();
    // The annual settlement's B+R relief and IP Box, filled by the research module.
    areas.UsesProviders<PitResearchServiceProvider>();
}

} // namespace vendaro
