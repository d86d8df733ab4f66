#include "windows/sales/SalesArea.h"

#include "sales/invoices/InvoiceSchema.h"
#include "sales/invoices/InvoiceXml.h"

namespace vendaro {

void RegisterSalesArea(TAppAreas&)
{
    // "Faktury" with the modules its tables refer to ("Firmy", "Kontrahenci",
    // "DokumentyRobocze"), registered before it; the start-up migration runs it.
    RegisterInvoiceMigrations();
    // The FA(3) schema set, against which the e-invoices are checked.
    RegisterInvoiceXmlSchemas();
}

} // namespace vendaro
