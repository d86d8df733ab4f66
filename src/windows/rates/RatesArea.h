#pragma once
// The exchange-rates module of the program settings area: the rates tables,
// the session's rate service, the synchronisation of the year after login, and
// the command "Kursy walut".
#include "ui/main/AppAreas.h"

namespace vendaro {

struct TAppSession;

void RegisterExchangeRatesCommands(TMainRegistry& registry);
// After login: the current year's rates, in the background when the switch says so.
void StartExchangeRateSyncAfterLogin(TAppSession& session);
void RegisterExchangeRatesModule(TAppAreas& areas);

} // namespace vendaro
