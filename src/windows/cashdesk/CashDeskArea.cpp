#include "windows/cashdesk/CashDeskArea.h"

#include "finance/cashdesk/CashDeskSchema.h"
#include "windows/cashdesk/CashDeskCommands.h"
#include "windows/cashdesk/JdgCashDesk.h"
#include "windows/sales/InvoicePaymentHooks.h"

namespace vendaro {

void RegisterCashDeskArea(TAppAreas& areas)
{
    // The contract persons come from their module; the VAT cash method's hooks from the VAT register.
    areas.UsesProviders<CashContractPersonsProvider, InvoicePaymentHooksProvider>();
    // The start defers the module; the store creates the tables on first use.
    RegisterCashDeskMigrations();
    // "Dowody kasowe", "Raporty kasowe", "Kasy" and the persons of cash documents.
    areas.AddMainWindowParts(&RegisterCashDeskCommands);
}

} // namespace vendaro
