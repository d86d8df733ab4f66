#pragma once
// A line of a stocktaking sheet for the tests.
#include "ledger/LedgerTestSupport.h"
#include "ledger/stocktaking/Inventory.h"

namespace vendaro::test {

inline TInventoryItem InventoryLine(TInventoryItemKind kind, const char* name, const char* quantity, const char* price,
                                    const char* unit = "szt.")
{
    TInventoryItem item;
    item.Kind = kind;
    item.Name = U(name);
    item.UnitName = U(unit);
    item.Quantity = M(quantity);
    item.UnitPrice = M(price);
    return item;
}

} // namespace vendaro::test
