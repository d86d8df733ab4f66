#pragma once
// The KSeF outbox of invoices: what the records of unfinished sends look like
// and how invoice numbers are listed in messages. The outbox itself (its table
// and its planning) comes with the sending of invoices.
#include <QString>
#include <QStringList>

namespace vendaro {

// Invoices of one environment that KSeF has not accepted yet.
struct TKsefUnfinishedSends {
    QString EnvironmentCode; // upper case: TEST, DEMO, PROD
    int Pending = 0;         // prepared, not sent
    int Processing = 0;      // sent, KSeF still processing
    QStringList PendingNumbers;
    QStringList ProcessingNumbers;
};

// The first five entries joined with ", ", then " i %d innych" when there are more.
QString ShortNumberList(const QStringList& numbers);

} // namespace vendaro
