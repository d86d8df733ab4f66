#include "windows/sales/SalesArea.h"

#include "sales/invoices/InvoiceSchema.h"

namespace vendaro {

void RegisterSalesArea(TAppAreas&)
{
    // "Faktury" with the modules its tables refer to ("Firmy", "Kontrahenci",
    // "DokumentyRobocze"), registered before it; the start-up migration runs it.
    RegisterInvoiceMigrations();
}

} // namespace vendaro
