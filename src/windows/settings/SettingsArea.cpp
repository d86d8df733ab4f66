#include "windows/settings/SettingsArea.h"

#include "windows/admin/AdminArea.h"
#include "windows/rates/RatesArea.h"
#include "windows/settings/ProgramSettingsForm.h"

namespace vendaro {

TProgramSettingsOptions ProgramSettingsOptionsOf(const TMainSettingsRequest& request)
{
    TProgramSettingsOptions o;
    o.Parameters = request.Parameters;
    o.ConnectionParams = request.ConnectionParams;
    o.CanEditBackup = request.CanEditBackup;
    o.WhiteList = request.WhiteList;
    o.CanEditWhiteList = request.CanEditWhiteList;
    o.Registries = request.Registries;
    o.CanEditRegistries = request.CanEditRegistries;
    o.ExchangeRates = request.ExchangeRates;
    o.CanEditExchangeRates = request.CanEditExchangeRates;
    o.Ksef = request.Ksef;
    o.CanEditKsef = request.CanEditKsef;
    // The main window gives every edit right as the user's administrator flag.
    o.CurrentUserIsAdmin = request.CanEditBackup;
    // Only an administrator's window works on the database with its password.
    if (!o.CurrentUserIsAdmin)
        o.ConnectionParams.Password.clear();
    return o;
}

void RegisterProgramSettingsArea(TAppAreas& areas)
{
    RegisterExchangeRatesModule(areas); // "Kursy"
    FillProvider<ProgramSettingsWindowProvider>([](const TMainSettingsRequest& request) {
        return TfrmProgramSettings::Execute(ProgramSettingsOptionsOf(request));
    });
}

} // namespace vendaro
