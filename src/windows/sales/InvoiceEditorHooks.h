#pragma once
// What the main window gives the invoice editor: the exchange-rate lookup over
// the session's rate service and the creation of a contractor from the editor,
// plus the migration of the invoices' project links.
#include "sales/invoices/InvoiceTypes.h"
#include "ui/main/AppAreas.h"

namespace vendaro {

class TExchangeRateService;

// The editor's rate lookup over a rate service: the rate of the last table
// before the reference day, with the service's remark on the rate's date.
TInvoiceRateLookup MakeInvoiceRateLookup(TExchangeRateService* service);

void RegisterInvoiceEditorParts(TAppAreas& areas);

} // namespace vendaro
