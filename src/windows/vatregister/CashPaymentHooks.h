#pragma once
// The two hooks of the cash method on the payments of sales invoices: a
// payment dated in a locked VAT month is refused, and after a change the
// invoice's register entries are computed again.
#include "windows/sales/InvoicePaymentsForm.h"

namespace vendaro {

class TVatRegisterRepository;
class TMainHost;
struct TInvoicePaymentHooks;

// Bound to the register, which must outlive the hooks.
TInvoicePaymentCheckFunc CashPaymentCheck(TVatRegisterRepository* vatRegister);
TInvoicePaymentsChangedFunc CashPaymentsChanged(TVatRegisterRepository* vatRegister);

// A register over the host's connection, its buyer-status checker over the
// session's online registry, and both hooks over it; empty hooks when the
// database kind has no register.
TInvoicePaymentHooks MakeCashPaymentHooks(TMainHost& host);

} // namespace vendaro
