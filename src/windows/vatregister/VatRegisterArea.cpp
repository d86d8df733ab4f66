#include "windows/vatregister/VatRegisterArea.h"

#include "tax/vatregister/JdgVatCompanyData.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "tax/vatregister/VatRegisterSlots.h"
#include "ui/main/AppAreas.h"
#include "windows/sales/InvoicePaymentHooks.h"
#include "windows/vatregister/CashPaymentHooks.h"

namespace vendaro {

void RegisterVatRegisterArea(TAppAreas& areas)
{
    areas.UsesProviders<VatFiscalReportsProvider>();
    RegisterVatRegisterMigrations();
    // A new object per call over the caller's connection: nothing of the session is kept.
    RegisterVatCompanyData(
        [](TDbConnection& connection) { return std::make_shared<TJdgVatCompanyData>(connection); });
    // Reverting a purchase's approval takes its entries out of the register.
    RegisterVatRegisterRevertLedger();
    // The invoice list's payments under the cash method.
    FillProvider<InvoicePaymentHooksProvider>(&MakeCashPaymentHooks);
}

} // namespace vendaro
