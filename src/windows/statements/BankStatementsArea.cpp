#include "windows/statements/BankStatementsArea.h"

#include "core/db/DbDialect.h"
#include "finance/statements/BankStatementRepository.h"
#include "finance/statements/BankStatementSchema.h"
#include "finance/statements/BankZawNr.h"
#include "ui/main/AppAreas.h"
#include "windows/purchases/PurchaseWindows.h"
#include "windows/statements/BankStatementCommand.h"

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
    areas.AddMainWindowParts(&RegisterBankStatementCommand);
}

} // namespace vendaro
