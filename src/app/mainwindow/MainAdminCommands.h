#pragma once
// The commands of the tab "Administracja" and of the user's own session:
// users, database connections, backup and restore, program settings, and in
// the application menu the change of password, user and company, the about
// text and the end of the program.
#include "app/mainwindow/MainRegistry.h"

namespace vendaro {

struct TMainSettingsRequest;

// The program settings window; filled by the settings module. While it is
// empty the program has no settings command.
extern std::function<bool(const TMainSettingsRequest& request)> ProgramSettingsWindowSlot;

void RegisterMainAdministration(TMainRegistry& registry);

} // namespace vendaro
