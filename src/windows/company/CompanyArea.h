#pragma once
// The company area: the companies' tables (with the suspension periods) and the
// contractors' tables, the session's company list and the company data window
// that the company choice opens.
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterCompanyArea(TAppAreas& areas);
// The main window's part of the contractors: the user their change log names.
void RegisterContractorMainWindowParts(TMainRegistry& registry);

} // namespace vendaro
