#pragma once
// The transfers area: the tables of "Przelewy" (company accounts, transfers,
// their invoices, formats and export runs), the session's transfer repository
// and service, and the main window's command "Rachunki firmy".
#include "ui/main/AppAreas.h"

namespace vendaro {

// The main-window commands of the area.
void RegisterTransferCommands(TMainRegistry& registry);
void RegisterTransfersArea(TAppAreas& areas);

} // namespace vendaro
