#pragma once
// The KPiR area: the ledger's tables ("Ksiega": entries of the book and of the
// revenue record, months, stocktaking sheets, ledger settings, cost accruals;
// "EwidencjaRoku": the kind of records per year; "PozostalePrzychody": other
// revenues) and the ledger's commands.
#include "ledger/yearsummary/YearSummary.h"
#include "ui/main/AppAreas.h"

namespace vendaro {

class TLedgerRepository;
class TMainHost;
struct TLedgerEntry;
struct TMainCommand;
struct TMainRegistry;

void RegisterLedgerArea(TAppAreas& areas);
void RegisterLedgerCommands(TMainRegistry& registry);
// "KPiR": the book or the revenue record of the chosen company.
TMainCommand MakeLedgerCommand();
// The KPiR window's document viewer: the source document of an entry in its
// own window; false when there is none in the program.
bool OpenLedgerSource(TMainHost& host, TLedgerRepository* ledger, const TLedgerEntry& entry);
// "Zestawienie roku", and the sections the user may see in it (none: the
// command is hidden and refused).
TMainCommand MakeYearSummaryCommand();
TYearSummarySections YearSummaryAccess(TMainHost& host);
// "Pozostałe przychody": the list of other revenues of the chosen company.
TMainCommand MakeOtherRevenuesCommand();
// The stocktaking sheets' link to warehouse stock: filled over the session's
// product repository when a main window is created, emptied when it closes.
void RegisterInventoryStockLink(TMainRegistry& registry);
void InstallInventoryStockLink(TMainHost& host);

} // namespace vendaro
