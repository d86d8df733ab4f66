#pragma once
// The month's comparison of KSeF with the program before the VAT return: the
// KSeF inbox, the purchases, the sales invoices with their sending state and
// the VAT register. It only reads; each issue has a kind, a severity and a
// Polish explanation of what to do.
#include "core/print/PrintDocument.h"

#include "base/Money.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

class TDbConnection;

enum TKsefIssueSeverity : unsigned char { kisvInfo, kisvWarning, kisvError };

enum TKsefIssueKind : unsigned char {
    kikNotSynced, kikPurchaseNotImported, kikPurchaseSkipped, kikPurchaseToCheck, kikPurchaseNotInRegister,
    kikPurchaseAmountDiffers, kikPurchaseUnknownKsef, kikSaleNotInKsef, kikSaleNotImported, kikSaleAmountDiffers,
    kikSaleUnknownKsef
};

QString KsefIssueKindCaption(TKsefIssueKind kind);
TKsefIssueSeverity KsefIssueSeverity(TKsefIssueKind kind);
QString KsefIssueSeverityCaption(TKsefIssueSeverity severity);

struct TKsefReconciliationIssue {
    TKsefIssueKind Kind = kikNotSynced;
    QString Document;
    QString Counterparty;
    QString KsefNumber;
    bool HasAmounts = false;
    Money ProgramAmount;
    Money KsefAmount;
    QString Message;
};

struct TKsefReconciliationResult {
    int Year = 0;
    int Month = 0;
    QString EnvironmentCode;
    QDateTime SyncedTo; // local; invalid when never downloaded
    QList<TKsefReconciliationIssue> Issues;

    int Count(TKsefIssueSeverity severity) const;
    bool HasErrors() const { return Count(kisvError) > 0; }
    QString Summary() const;
    TPrintDocument ToPrintDocument(const QString& companyName) const;
};

class TKsefReconciliation {
public:
    TKsefReconciliation(TDbConnection* connection, int companyId);
    TKsefReconciliationResult Check(int year, int month, bool buyerCashMethod);

private:
    TDbConnection* FConnection = nullptr;
    int FCompanyId = 0;
};

} // namespace vendaro
