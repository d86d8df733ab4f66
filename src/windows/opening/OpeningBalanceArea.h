#pragma once
// The opening data area: the tables of "DanePoczatkowe" (transition day, VAT
// surplus, earlier turnovers, the KPiR state of the transition year) and the
// main window's command "Dane początkowe" with its window.
#include "ui/main/AppAreas.h"
#include "ui/main/MainCommands.h"

namespace vendaro {

// The command "OpeningBalance" (ribbon item "Dane początkowe").
TMainCommand MakeOpeningBalanceCommand();

void RegisterOpeningBalanceArea(TAppAreas& areas);

} // namespace vendaro
