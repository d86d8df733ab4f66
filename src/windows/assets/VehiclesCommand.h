#pragma once
// The main-window command "Pojazdy": the company's vehicles as a tab, with a
// vehicle store of its own that lives as long as the window.
#include "ui/main/MainCommands.h"

namespace vendaro {

class TMainRegistry;

inline const QString kVehiclesWindowKey = QStringLiteral("VEHICLES");

TMainCommand MakeVehiclesCommand();
void RegisterVehiclesMainWindowParts(TMainRegistry& registry);

} // namespace vendaro
