#include "windows/purchases/PurchasesArea.h"

#include "purchases/invoices/PurchaseSchema.h"

namespace vendaro {

void RegisterPurchasesArea(TAppAreas&)
{
    // "Pojazdy", "Zakupy" and "ZakupyKsiegi", after the modules their tables
    // refer to ("Firmy", "Kontrahenci"); the start-up migration runs them.
    RegisterPurchaseMigrations();
}

} // namespace vendaro
