#pragma once
// The area of the program settings and of what the program keeps for all
// companies: the window "Parametry programu" behind both of the
// administration's settings commands, and the exchange rates.
#include "ui/main/AppAreas.h"

namespace vendaro {

struct TMainSettingsRequest;
struct TProgramSettingsOptions;

// The window's options from the main window's request; every edit right of
// the request is the logged-in user's administrator flag. A window that is not
// an administrator's gets the connection without its password.
TProgramSettingsOptions ProgramSettingsOptionsOf(const TMainSettingsRequest& request);

void RegisterProgramSettingsArea(TAppAreas& areas);

} // namespace vendaro
