#pragma once
// The KPiR area: the ledger's tables ("Ksiega": entries of the book and of the
// revenue record, months, stocktaking sheets, ledger settings, cost accruals).
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterLedgerArea(TAppAreas& areas);

} // namespace vendaro
