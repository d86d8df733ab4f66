// The cost day of a payroll's wages by its payment day.
#include "ledger/LedgerTestSupport.h"
#include "ledger/costtiming/CostTiming.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

TEST(CostTimingTest, PayrollCostDate)
{
    struct TCase {
        QDate Paid;
        QDate Expected;
    };
    const std::vector<TCase> cases = {
        {QDate(2025, 2, 28), QDate(2025, 3, 1)},  // before the month
        {QDate(2025, 3, 1), QDate(2025, 3, 1)},
        {QDate(2025, 3, 31), QDate(2025, 3, 31)},
        {QDate(2025, 4, 10), QDate(2025, 3, 31)}, // by the 10th of the next month
        {QDate(2025, 4, 11), QDate(2025, 4, 11)}, // later: the payment day
        {QDate(), QDate(2025, 3, 31)},            // no payment day: the end of the month
    };
    for (const TCase& c : cases) {
        TPayrollLedgerEntry payroll;
        payroll.Year = 2025;
        payroll.Month = 3;
        payroll.PaymentDate = c.Paid;
        EXPECT_EQ(PayrollCostDate(payroll), c.Expected) << c.Paid.toString(Qt::ISODate).toStdString();
    }
}

} // namespace
} // namespace vendaro::test
