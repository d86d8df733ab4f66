#pragma once
// The slot through which a later module guards and follows the payments of
// sales invoices (the VAT register's cash method): the invoice list asks it
// once when it opens and hands the two hooks to the payments window.
#include "core/Providers.h"
#include "windows/sales/InvoicePaymentsForm.h"

#include <functional>
#include <memory>

namespace vendaro {

class TMainHost;

struct TInvoicePaymentHooks {
    TInvoicePaymentCheckFunc Check;
    TInvoicePaymentsChangedFunc Changed;
    // What the hooks work on; the window that receives them keeps it.
    std::shared_ptr<void> Owner;
};

using TInvoicePaymentHooksFactory = std::function<TInvoicePaymentHooks(TMainHost& host)>;
using InvoicePaymentHooksProvider = TProviderKey<TInvoicePaymentHooksFactory, "InvoicePaymentHooks">;

} // namespace vendaro
