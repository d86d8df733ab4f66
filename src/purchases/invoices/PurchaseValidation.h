#pragma once
// Whether a purchase invoice may be stored in its state: an invoice to check
// needs its header only, an approved one must be complete and agree with the
// VAT rules.
#include "purchases/invoices/Purchase.h"

#include <QString>

namespace vendaro {

// The message of the first failed check; empty when the invoice is valid. The
// invoice is not changed.
QString ValidatePurchaseInvoice(const TPurchaseInvoice& invoice, const TPurchaseVatRules& rules);

} // namespace vendaro
