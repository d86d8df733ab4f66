#pragma once
// The exchange-rates module of the program settings area: the rates tables,
// the session's rate service, the synchronisation of the year once the main
// window has the session, and the command "Kursy walut".
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterExchangeRatesCommands(TMainRegistry& registry);
void RegisterExchangeRatesModule(TAppAreas& areas);

} // namespace vendaro
