#include "windows/vatregister/VatRegisterArea.h"

#include "tax/vatregister/JdgVatCompanyData.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "tax/vatregister/VatExemption.h"
#include "tax/vatregister/VatProportion.h"
#include "tax/vatregister/VatRegisterSlots.h"
#include "ui/main/AppAreas.h"
#include "windows/purchases/PurchaseForm.h"
#include "windows/sales/InvoicePaymentHooks.h"
#include "windows/vatregister/CashPaymentHooks.h"
#include "windows/vatregister/VatRegisterCommands.h"

namespace vendaro {

void RegisterVatRegisterArea(TAppAreas& areas)
{
    areas.UsesProviders<VatFiscalReportsProvider, VatExemptionFiscalSalesProvider, VatExemptionOtherSalesProvider>();
    RegisterVatRegisterMigrations();
    // The yearly deduction proportions ("ProporcjaVAT").
    RegisterVatProportionMigrations();
    // A new object per call over the caller's connection: nothing of the session is kept.
    RegisterVatCompanyData(
        [](TDbConnection& connection) { return std::make_shared<TJdgVatCompanyData>(connection); });
    // Reverting a purchase's approval takes its entries out of the register.
    RegisterVatRegisterRevertLedger();
    // The invoice list's payments under the cash method.
    FillProvider<InvoicePaymentHooksProvider>(&MakeCashPaymentHooks);
    // The purchase editor's proportion: the year's preliminary percent.
    FillProvider<PurchaseVatProportionProvider>([](TDbConnection& connection, int companyId) -> TPurchaseVatProportionFunc {
        TDbConnection* db = &connection;
        return [db, companyId](int year) { return TVatProportionRepository(db).PreliminaryFor(companyId, year); };
    });
    // "Ewidencja VAT i JPK", "Proporcja VAT", "Zwolnienie z VAT", the limit's status
    // text and reminder, the invoices' defaults.
    areas.AddMainWindowParts(&RegisterVatRegisterCommands);
}

} // namespace vendaro
