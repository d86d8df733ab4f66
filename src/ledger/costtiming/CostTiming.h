#pragma once
// The days on which payroll costs enter the KPiR (art. 22 ust. 6a and 6b of
// the PIT act): wages paid by the 10th of the next month are a cost of the
// month they are for, later ones of the payment day.
#include "ledger/feeds/LedgerFeeds.h"

#include <QDate>

namespace vendaro {

// The day on which the payroll's wages are a cost: the first day of its month
// when paid before it, the payment day within the month, the last day of the
// month when paid by the 10th of the next one, else the payment day. Without
// a payment day, the last day of the month.
QDate PayrollCostDate(const TPayrollLedgerEntry& payroll);

} // namespace vendaro
