#pragma once
// The posting sources of costs that come from outside the purchases: wages,
// the payer's contributions and the employer's PPK of a payroll, business
// trips, and the two year-end entries of a cost accrual. Under a revenue
// record every one of them skips without a reason.
#include "ledger/accruals/CostAccrual.h"
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/posting/LedgerPosting.h"

namespace vendaro {

// The wages, on the payroll's cost day.
TLedgerPosting PayrollPosting(const TPayrollLedgerEntry& payroll, const TLedgerPostingContext& context);
// The payer's contributions, on the day and with the note of the contributions rule.
TLedgerPosting PayrollContributionsPosting(const TPayrollLedgerEntry& payroll, const QDate& costDay,
                                           const QString& note, const TLedgerPostingContext& context);
// The employer's PPK payments, on the day and with the note of the PPK rule.
TLedgerPosting PayrollPpkPosting(const TPayrollLedgerEntry& payroll, const QDate& costDay, const QString& note,
                                 const TLedgerPostingContext& context);
TLedgerPosting BusinessTripPosting(const TBusinessTripLedgerEntry& trip, const TLedgerPostingContext& context);
// Side 0 on 31 December of the accrual's year, side 1 on 1 January of the
// next; source id accrual id × 2 + side.
TLedgerPosting CostAccrualPosting(const TCostAccrual& accrual, int side, const TLedgerPostingContext& context);

} // namespace vendaro
