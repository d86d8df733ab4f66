/*
 * Places wages on a cost day by comparing the payment day with the wage month: for March, payment
 * on 10 April gives 31 March, on 11 April gives 11 April.
 */
#include "ledger/costtiming/CostTiming.h"

namespace vendaro {

QDate PayrollCostDate(const TPayrollLedgerEntry& payroll)
{
    const QDate start(payroll.Year, payroll.Month, 1);
    const QDate end = start.addMonths(1).addDays(-1);
    const QDate pay = payroll.PaymentDate.isValid() ? payroll.PaymentDate : end;
    const QDate limit = start.addMonths(1).addDays(9);
    if (pay < start)
        return start;
    if (pay <= end)
        return pay;
    if (pay <= limit)
        return end;
    return pay;
}

} // namespace vendaro
