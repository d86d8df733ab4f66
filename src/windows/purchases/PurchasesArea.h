#pragma once
// The purchases area: the tables of "Pojazdy", "Zakupy" and "ZakupyKsiegi"
// (vehicles, purchase invoices, the books account of their lines).
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterPurchasesArea(TAppAreas& areas);

} // namespace vendaro
