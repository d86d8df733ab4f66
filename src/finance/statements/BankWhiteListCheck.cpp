#include "finance/statements/BankWhiteListCheck.h"

namespace vendaro {

Money BankWhiteListLimit() { return Money::FromInt(15000); }

bool TBankWhiteListChecker::IsExpense(const TStoredBankOperation& operation)
{
    return operation.Operation.Amount < Money() && !operation.Operation.Reversal;
}

bool TBankWhiteListChecker::NeedsAttention(const TStoredBankOperation& operation)
{
    if (!IsExpense(operation))
        return false;
    if (operation.WhiteList.Status != bwsNone)
        return operation.WhiteList.NeedsAction();
    return operation.CurrencyOrPln() == QLatin1String("PLN") && -operation.Operation.Amount > BankWhiteListLimit();
}

} // namespace vendaro
