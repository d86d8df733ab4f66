#include "windows/sales/SalesArea.h"

#include "sales/invoices/InvoiceEmailLog.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/invoices/InvoiceSchema.h"
#include "sales/invoices/InvoiceXml.h"
#include "sales/invoices/ProjectRevenues.h"
#include "windows/sales/InvoiceEditorHooks.h"
#include "windows/sales/InvoiceForm.h"
#include "windows/sales/InvoiceMailWindows.h"
#include "windows/sales/InvoicePaymentHooks.h"
#include "windows/sales/InvoicesCommands.h"
#include "windows/sales/InvoiceSeriesForm.h"

namespace vendaro {

void RegisterSalesArea(TAppAreas& areas)
{
    areas.UsesProviders<InvoiceStateHookProvider, InvoiceIssuedHookProvider, InvoiceProjectLinksProvider,
                        ProjectChoicesProvider, InvoiceEmailComposerProvider, InvoiceMailSettingsProvider,
                        SeriesProductLookupProvider, InvoiceRateLookupProvider, InvoiceVatDefaultsLookupProvider,
                        ContractorCreateHookProvider, InvoiceProductLookupProvider, InvoiceBuyerLookupProvider,
                        CompanyAccountsEditProvider, InvoicePaymentHooksProvider,
                        RecurringInvoiceEditorProvider, ProformaDraftsProvider>();
    // "Faktury" with the modules its tables refer to ("Firmy", "Kontrahenci",
    // "DokumentyRobocze"), registered before it; the start-up migration runs it.
    RegisterInvoiceMigrations();
    // The invoice editor: project links ("FakturyProjekty") and its main-window hooks.
    RegisterInvoiceEditorParts(areas);
    // The FA(3) schema set, against which the e-invoices are checked.
    RegisterInvoiceXmlSchemas();
    // The e-mail log of invoices ("FakturyEmail"), and the invoice list with its commands.
    RegisterInvoiceEmailMigrations();
    areas.AddMainWindowParts(&RegisterInvoicesCommands);
    // The message window and the mail account window behind the list's e-mail.
    areas.AddMainWindowParts(&RegisterInvoiceMailWindows);
}

} // namespace vendaro
