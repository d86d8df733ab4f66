#pragma once
// ZAW-NR deadlines, reminders and the white-list texts built on the results
// stored on bank expenses. Nothing here writes to the database.
#include "finance/statements/BankWhiteListCheck.h"

namespace vendaro {

struct TBankZawNrReminders {
    TStoredBankOperations Pending; // due, earliest deadline first
    int Urgent = 0;                // deadline today or tomorrow
    int Unchecked = 0;

    bool IsEmpty() const;
    QString StatusText() const;
    QString Text(const QDate& today) const;
};

struct TBankZawNrPayer {
    QString Name;
    QString Nip;
    QString TaxOffice;
};

TBankZawNrReminders CollectBankZawNrReminders(const TStoredBankOperations& operations, const QDate& today);
QString BankWhiteListColumnText(const TStoredBankOperation& operation, const QDate& today);
QString BankWhiteListDetailText(const TStoredBankOperation& operation, const QDate& today);
// The white-list summary of the bank payments of one purchase invoice.
QString PurchasePaymentsWhiteListText(const TStoredBankOperations& operations, const QDate& today);

} // namespace vendaro
