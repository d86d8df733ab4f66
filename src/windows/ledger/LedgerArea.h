#pragma once
// The KPiR area: the ledger's tables ("Ksiega": entries of the book and of the
// revenue record, months, stocktaking sheets, ledger settings, cost accruals;
// "EwidencjaRoku": the kind of records per year; "PozostalePrzychody": other
// revenues) and the ledger's commands.
#include "ui/main/AppAreas.h"

namespace vendaro {

class TMainHost;
struct TMainCommand;
struct TMainRegistry;

void RegisterLedgerArea(TAppAreas& areas);
void RegisterLedgerCommands(TMainRegistry& registry);
// "KPiR": the book or the revenue record of the chosen company.
TMainCommand MakeLedgerCommand();
// "Pozostałe przychody": the list of other revenues of the chosen company.
TMainCommand MakeOtherRevenuesCommand();
// The stocktaking sheets' link to warehouse stock: filled over the session's
// product repository when a main window is created, emptied when it closes.
void RegisterInventoryStockLink(TMainRegistry& registry);
void InstallInventoryStockLink(TMainHost& host);

} // namespace vendaro
