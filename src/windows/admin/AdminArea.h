#pragma once
// The administration area: the tab "Administracja" (users, database
// connections, backup and restore, program settings) and, in the application
// menu, the user's own session (change of password, two-factor login, change
// of user and of company, the about text and the end of the program); the
// program parameters' tables; the connection and automatic-backup windows
// that the start opens. Its one registration function is the worked example
// of how an area plugs into the program (see the README).
#include "core/Providers.h"
#include "core/db/DbConnectionConfig.h"
#include "ui/main/AppAreas.h"

#include <functional>

namespace vendaro {

class TProgramParameters;

// What the program settings window is given.
struct TMainSettingsRequest {
    TProgramParameters* Parameters = nullptr;
    TDbConnectionParams ConnectionParams;
    bool CanEditBackup = false;
    bool WhiteList = false;
    bool CanEditWhiteList = false;
    bool Registries = false;
    bool CanEditRegistries = false;
    bool ExchangeRates = false;
    bool CanEditExchangeRates = false;
    bool Ksef = true;
    bool CanEditKsef = false;
};

// The program settings window; filled by the settings module. While it is
// empty the program has no settings command.
using TProgramSettingsWindowFunc = std::function<bool(const TMainSettingsRequest& request)>;
using ProgramSettingsWindowProvider = TProviderKey<TProgramSettingsWindowFunc, "ProgramSettingsWindow">;

// The area's commands of the main window.
void RegisterAdministrationCommands(TMainRegistry& registry);

// Everything the area brings: its migration, its main-window commands and
// the start's windows.
void RegisterAdministrationArea(TAppAreas& areas);

} // namespace vendaro
