#include "windows/cashdesk/CashDeskArea.h"

#include "finance/cashdesk/CashDeskSchema.h"

namespace vendaro {

void RegisterCashDeskArea(TAppAreas& areas)
{
    Q_UNUSED(areas);
    // The start defers the module; the store creates the tables on first use.
    RegisterCashDeskMigrations();
}

} // namespace vendaro
