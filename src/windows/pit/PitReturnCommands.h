#pragma once
// The main window's commands of the annual returns: "Zeznanie PIT", the
// modal return window of an owner, and "Danina solidarnościowa", the levy
// window under "DSF".
#include "ui/main/MainCommands.h"

namespace vendaro {

TMainCommand MakePitReturnCommand();
TMainCommand MakeSolidarityLevyCommand();

} // namespace vendaro
