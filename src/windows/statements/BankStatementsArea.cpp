#include "windows/statements/BankStatementsArea.h"

#include "finance/statements/BankStatementSchema.h"
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterBankStatementsArea(TAppAreas& /*areas*/) { RegisterBankStatementMigrations(); }

} // namespace vendaro
