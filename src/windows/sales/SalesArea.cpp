#include "windows/sales/SalesArea.h"

#include "sales/invoices/InvoiceEmailLog.h"
#include "sales/invoices/InvoiceSchema.h"

namespace vendaro {

void RegisterSalesArea(TAppAreas&)
{
    // "Faktury" with the modules its tables refer to ("Firmy", "Kontrahenci",
    // "DokumentyRobocze"), registered before it; the start-up migration runs it.
    RegisterInvoiceMigrations();
    // The e-mail log of invoices ("FakturyEmail"), and the invoice list with its commands.
    RegisterInvoiceEmailMigrations();
}

} // namespace vendaro
