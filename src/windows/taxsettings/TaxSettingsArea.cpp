#include "windows/taxsettings/TaxSettingsArea.h"

#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterTaxSettingsArea(TAppAreas& /*areas*/)
{
    RegisterTaxSettingsMigrations();
}

} // namespace vendaro
