#include "ledger/stocktaking/InventoryPosting.h"

#include "base/Format.h"

namespace vendaro {

TLedgerPosting InventoryPosting(const TLedgerPostingContext& context, const TInventory& inventory)
{
    if (context.Kind == lkRevenueRecord || IsBeforeTransition(inventory.Date, context))
        return TLedgerPosting::Skip({});
    TLedgerEntry entry = NewPostingEntry(context, lsInventory, inventory.Id, inventory.Date);
    entry.DocumentNo = QStringLiteral("Spis z natury");
    // The fixed day form: the description enters the entry's fingerprint,
    // which must not differ from one station to another.
    entry.Description = ShortenText(inventory.Caption(false), 200);
    entry.Notes = Format(QStringLiteral("Wartość spisu z natury: %s zł."), FormatLedgerMoney(inventory.NetValue()));
    return TLedgerPosting::Make(entry);
}

} // namespace vendaro
