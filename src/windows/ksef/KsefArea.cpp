#include "windows/ksef/KsefArea.h"

#include "sales/ksef/settings/KsefSettingsSchema.h"

namespace vendaro {

void RegisterKsefArea(TAppAreas&)
{
    RegisterKsefSettingsMigrations(); // "KSeF"
}

} // namespace vendaro
