/*
 * Connects the payments of sales invoices with the VAT register for the cash method. The check
 * hook runs for a payment and answers with a refusal text or an empty string; the changed hook
 * recomputes the invoice's entries and answers with a message. Both stay silent when the register
 * has no schema or does not know the invoice as a cash-method one. MakeCashPaymentHooks builds the
 * register they share.
 */
#include "windows/vatregister/CashPaymentHooks.h"

#include "masterdata/registries/OnlineRegistryService.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainHost.h"
#include "windows/sales/InvoicePaymentHooks.h"

namespace vendaro {

TInvoicePaymentCheckFunc CashPaymentCheck(TVatRegisterRepository* vatRegister)
{
    return [vatRegister](const TInvoiceReceivedPayment& payment) -> QString {
        if (!vatRegister || !vatRegister->SchemaExists())
            return {};
        TVatCashInvoice invoice;
        if (!vatRegister->FindCashInvoice(payment.InvoiceId, invoice))
            return {};
        const int year = payment.PaymentDate.year(), month = payment.PaymentDate.month();
        // The month of the payment decides, not that of the invoice: a payment dated 5 March for a
        // January invoice is refused when March is locked, whatever the state of January.
        const TVatPeriodLock lock = vatRegister->PeriodLock(invoice.CompanyId, year, month);
        if (lock == vplOpen)
            return {};
        return QStringLiteral("Faktura z metodą kasową VAT - zapłaty z tego okresu nie można dodać ani usunąć. ")
            + TVatRegisterRepository::LockedMessage(lock, year, month);
    };
}

TInvoicePaymentsChangedFunc CashPaymentsChanged(TVatRegisterRepository* vatRegister)
{
    return [vatRegister](int invoiceId) -> QString {
        if (!vatRegister || !vatRegister->SchemaExists())
            return {};
        TVatCashInvoice invoice;
        if (!vatRegister->FindCashInvoice(invoiceId, invoice))
            return {};
        TVatRegisterImportResult result;
        vatRegister->RefreshCashInvoice(result, invoiceId);
        QString text = QStringLiteral("Ewidencja VAT (metoda kasowa) przeliczona.");
        // Warnings of the recomputation follow the message on the same line, separated by spaces.
        if (!result.Warnings.isEmpty())
            text += u' ' + result.Warnings.join(u' ');
        return text;
    };
}

TInvoicePaymentHooks MakeCashPaymentHooks(TMainHost& host)
{
    TInvoicePaymentHooks hooks;
    if (!host.Connection() || !TVatRegisterRepository::IsSupportedProvider(host.ProviderName()))
        return hooks;
    auto vatRegister = std::make_shared<TVatRegisterRepository>(host.Connection());
    TAppSession* session = host.Session();
    if (session && session->Service<TOnlineRegistryService>())
        vatRegister->FBuyerStatusChecker =
            std::make_shared<TRegistryVatBuyerStatusChecker>(session->Service<TOnlineRegistryService>());
    hooks.Check = CashPaymentCheck(vatRegister.get());
    hooks.Changed = CashPaymentsChanged(vatRegister.get());
    // Both hooks hold a bare pointer to the register. Owner keeps it alive, so whoever copies a
    // hook out must keep Owner as well.
    hooks.Owner = vatRegister;
    return hooks;
}

} // namespace vendaro
