#pragma once
// The days on which payroll costs enter the KPiR (art. 22 ust. 6a, 6b and 6bb
// of the PIT act): wages paid by the 10th of the next month are a cost of the
// month they are for, later ones of the payment day; the payer's contributions
// and the employer's PPK payments are a cost of the wage month when paid on
// time, else of the payment day. The rules that need the company's ZUS and
// transfers are operations of the ledger repository.
#include "ledger/feeds/LedgerFeeds.h"

#include <QDate>
#include <QString>

namespace vendaro {

// What a cost rule answers: the day, a note for the entry, and, when the rule
// cannot decide yet, the text the month posting lists as waiting.
struct TLedgerCostDay {
    QDate Day;
    QString Note;
    QString Waiting;
};

// The day on which the payroll's wages are a cost: the first day of its month
// when paid before it, the payment day within the month, the last day of the
// month when paid by the 10th of the next one, else the payment day. Without
// a payment day, the last day of the month.
QDate PayrollCostDate(const TPayrollLedgerEntry& payroll);

} // namespace vendaro
