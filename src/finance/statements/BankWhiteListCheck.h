#pragma once
// White-list control of the company's bank expenses: which stored operations
// are expenses and which of them still need a look.
#include "finance/statements/BankStatementRecords.h"

namespace vendaro {

// The transaction value above which a payment must go to a listed account.
Money BankWhiteListLimit();

class TBankWhiteListChecker {
public:
    // Money out that is not a reversal.
    static bool IsExpense(const TStoredBankOperation& operation);
    // An expense whose stored result asks for action, or a never checked PLN
    // expense above the limit.
    static bool NeedsAttention(const TStoredBankOperation& operation);
};

} // namespace vendaro
