#pragma once
// The outcome of posting a month of the ledger: what a run wrote, what it left
// out and why, and the remarks the user should read.
#include <QString>
#include <QStringList>

namespace vendaro {

struct TLedgerPostResult {
    int Created = 0;
    int Updated = 0;
    int Removed = 0;
    int Unchanged = 0;
    QStringList Skipped;
    QStringList Warnings;

    // The counts, then the skipped documents and the remarks, each as a list.
    QString Summary() const;
};

} // namespace vendaro
