#pragma once
// The ledger entry of a stocktaking sheet: a descriptive entry on the sheet's
// day, without amounts, that names the sheet and states its value.
#include "ledger/posting/LedgerPosting.h"
#include "ledger/stocktaking/Inventory.h"

namespace vendaro {

// The entry of the sheet (source lsInventory, source id the sheet's id). A
// revenue record, and a sheet from before the company's transition day, are
// skipped without a reason: the program did not keep the books then, and a
// save never writes such an entry either.
TLedgerPosting InventoryPosting(const TLedgerPostingContext& context, const TInventory& inventory);

} // namespace vendaro
