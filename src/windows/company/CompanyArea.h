#pragma once
// The company area: the companies' tables and the session's company list.
// Its windows (the company choice at start) are the start's for now.
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterCompanyArea(TAppAreas& areas);

} // namespace vendaro
