#include "windows/purchases/PurchasesArea.h"

#include "purchases/invoices/ProjectCostLinks.h"
#include "purchases/invoices/PurchaseLinks.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "purchases/invoices/PurchaseSchema.h"
#include "windows/purchases/PurchaseForm.h"
#include "windows/purchases/PurchaseWindows.h"

namespace vendaro {

void RegisterPurchasesArea(TAppAreas& areas)
{
    areas.UsesProviders<ProjectCostChoicesProvider, ProjectReinvoiceProvider, PurchaseSavedHookProvider,
                        PurchaseXmlLineReaderProvider, PurchaseLedgerSyncProvider, PurchaseAccountsProvider,
                        PurchaseCorrectionHooksProvider, PurchaseRevertLedgersProvider, PurchaseBankNoteProvider,
                        PurchaseVatProportionProvider>();
    // "Pojazdy", "Zakupy" and "ZakupyKsiegi", after the modules their tables
    // refer to ("Firmy", "Kontrahenci"); the start-up migration runs them.
    RegisterPurchaseMigrations();
    RegisterPurchaseWindows(areas);
}

} // namespace vendaro
