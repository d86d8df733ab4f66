#include "windows/statements/BankStatementsArea.h"

#include "core/db/DbDialect.h"
#include "finance/statements/BankStatementRepository.h"
#include "finance/statements/BankStatementSchema.h"
#include "finance/statements/BankZawNr.h"
#include "finance/statements/JdgBankLinks.h"
#include "ui/main/AppAreas.h"
#include "windows/purchases/PurchaseWindows.h"
#include "windows/sales/InvoicePaymentHooks.h"
#include "windows/statements/BankStatementCommand.h"
#include "windows/statements/BankZawNrReminder.h"

namespace vendaro {

namespace {

// The white-list note of the bank payments linked to one purchase; empty
// until the company keeps bank statements.
QString PurchaseBankNote(TDbConnection& connection, int companyId, int purchaseId, const QDate& day)
{
    if (!TableExists(connection, QStringLiteral("wyciag_operacja")))
        return {};
    const TBankStatementRepository statements(&connection, companyId);
    return PurchasePaymentsWhiteListText(statements.ForDocument(bdkPurchase, purchaseId), day);
}

} // namespace

void RegisterBankStatementsArea(TAppAreas& areas)
{
    RegisterBankStatementMigrations();
    SetPurchaseBankWhiteListNote(&PurchaseBankNote);
    // The VAT register's cash method and the owners' ZUS payments fill these when they start.
    areas.UsesProviders<InvoicePaymentHooksProvider, BankZusLinkProvider>();
    areas.AddMainWindowParts(&RegisterBankStatementCommand);
    areas.AddMainWindowParts(&RegisterBankZawNrMainWindowParts);
}

} // namespace vendaro
