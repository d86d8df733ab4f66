#pragma once
// The company area: the companies' and contractors' tables and the session's
// company list. Its windows (the company choice at start) are the start's for now.
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterCompanyArea(TAppAreas& areas);
// The main window's part of the contractors: the user their change log names.
void RegisterContractorMainWindowParts(TMainRegistry& registry);

} // namespace vendaro
