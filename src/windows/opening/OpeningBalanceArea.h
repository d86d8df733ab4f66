#pragma once
// The opening data area: the tables of "DanePoczatkowe" (transition day, VAT
// surplus, earlier turnovers, the KPiR state of the transition year).
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterOpeningBalanceArea(TAppAreas& areas);

} // namespace vendaro
