#pragma once
// The sales area: the tables of the sales invoices (migration module "Faktury").
// Its windows and commands join it as they are built.
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterSalesArea(TAppAreas& areas);

} // namespace vendaro
