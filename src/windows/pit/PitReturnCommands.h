#pragma once
// The main window's commands of the annual returns: "Zeznanie PIT", the
// modal return window of an owner.
#include "ui/main/MainCommands.h"

namespace vendaro {

TMainCommand MakePitReturnCommand();

} // namespace vendaro
