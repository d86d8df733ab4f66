#pragma once
// The company area: the companies' tables (with the suspension periods), the session's
// company list and the company data window that the company choice opens.
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterCompanyArea(TAppAreas& areas);

} // namespace vendaro
