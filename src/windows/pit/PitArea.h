#pragma once
// The PIT area: the tables of the owners' PIT advances ("ZaliczkiPIT"), annual
// returns ("ZeznaniaPIT") and solidarity levy ("DaninaSolidarnosciowa"), and the
// main window's command "Zaliczki PIT" that opens the advances' window.
#include "ui/main/AppAreas.h"
#include "ui/main/MainCommands.h"

namespace vendaro {

// "Zaliczki PIT": the advances of the chosen company's owners as a tab.
TMainCommand MakePitAdvancesCommand();
void RegisterPitArea(TAppAreas& areas);

} // namespace vendaro
