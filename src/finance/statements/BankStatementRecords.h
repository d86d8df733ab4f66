#pragma once
// The records in which stored bank operations, their document and surplus
// links, white-list results and import results travel between the statement
// store, the settlement and the windows, and the pure functions over them.
#include "finance/statements/BankStatement.h"
#include "sales/invoices/Invoice.h"

#include <QDateTime>
#include <functional>

namespace vendaro {

VENDARO_EXCEPTION(EBankStatementRepositoryError, Exception);

enum TBankOperationState { bosOpen, bosSettled, bosSkipped };

enum TBankWhiteListStatus {
    bwsNone,
    bwsListed,
    bwsNotListed,
    bwsNotActive,
    bwsNoTaxId,
    bwsUnchecked,
    bwsBelowLimit,
};

enum TBankSurplusKind { bskNone, bskInvoice, bskRefund, bskOther };

// The white-list result of one operation and its ZAW-NR filing.
struct TBankWhiteListInfo {
    TBankWhiteListStatus Status = bwsNone;
    QString TaxId;
    Money Value;
    QDateTime CheckedAt;
    QString Evidence;
    QString Message;
    QString CheckedBy;
    QDate ZawNrDate;
    QString ZawNrBy;

    bool NotListed() const;
    // Not listed and not reported on ZAW-NR yet, or a result that cannot stand.
    bool NeedsAction() const;
    // Filed, and on the day of the deadline at the latest.
    bool ZawNrInTime(const QDate& deadline) const;
};

// A stored operation with its statement's data and the sums of its link rows.
struct TStoredBankOperation {
    int Id = 0;
    int StatementId = 0;
    QString Account;
    QString CurrencyCode;
    TBankOperation Operation;
    TBankOperationState State = bosOpen;
    TBankDocumentKind DocumentKind = bdkSale;
    int DocumentId = 0;
    int PaymentId = 0;
    bool Linked = false;
    QString DocumentText;
    QString SettledBy;
    QDateTime SettledAt;
    TBankWhiteListInfo WhiteList;
    QString StatementNumber;
    QDate StatementDateFrom;
    QDate StatementDateTo;
    QString CollectiveId;
    int DocumentCount = 0;
    Money CollectiveAmount;
    int SurplusCount = 0;
    Money SurplusAmount;

    bool HasDocumentLinks() const;
    // The part of the amount that no link row covers; 0 without link rows.
    Money Remaining() const;
    // The part of the amount that the document rows do not cover; 0 without link rows.
    Money Surplus() const;
    QString CurrencyOrPln() const;
    QDate ZawNrDeadline() const;
    // "Wyciąg bankowy 2024-03-05: -1 234,50 PLN, Kontrahent".
    QString Description() const;
};

using TStoredBankOperations = QList<TStoredBankOperation>;

// One row of wyciag_operacja_dokument, or a link being written.
struct TBankOperationLink {
    int OperationId = 0;
    TBankDocumentKind Kind = bdkSale;
    int DocumentId = 0;
    int PaymentId = 0;
    Money Amount;
    QString DocumentText;
    QString Number; // carried in memory only
    QString KsefNumber;
    QString CollectiveId;
    TBankSurplusKind Surplus = bskNone;
    QDate SurplusDate;
    QString SettledBy;
    QDateTime SettledAt;

    QString KeyText() const;
    bool HasDocument() const;
};

using TBankOperationLinks = QList<TBankOperationLink>;

struct TBankImportResult {
    int Statements = 0;
    int Added = 0;
    int Duplicates = 0;
    QString Warnings;

    QString Summary() const;
};

// A surplus offered for settlement.
struct TBankSurplus {
    bool Receivable = false;
    int SourceId = 0;
    QDate Date;
    QString Counterparty;
    QString TaxId;
    int ContractorId = 0;
    Money Amount;
    QString CurrencyCode;
    QString Description;
};

using TBankSurpluses = QList<TBankSurplus>;

// The party of a document found for an operation.
struct TBankDocumentParty {
    bool Found = false;
    QString Number;
    QString Name;
    QString TaxId;
    int ContractorId = 0;
};

// Called with a received payment of a sales invoice about to be registered or
// deleted: the reason to refuse the change, empty when it may be made.
using TBankSalePaymentCheck = std::function<QString(const TInvoiceReceivedPayment& payment)>;
// Called with the id of a sales invoice whose payments changed: a message text.
using TBankSalePaymentsChanged = std::function<QString(int invoiceId)>;

int BankOperationStateCode(TBankOperationState state);
TBankOperationState BankOperationStateFromCode(int code);
QString BankOperationStateText(TBankOperationState state);

int BankWhiteListStatusCode(const TBankWhiteListInfo& info);
TBankWhiteListStatus BankWhiteListStatusFromCode(int code);
QString BankWhiteListStatusText(TBankWhiteListStatus status);

int BankSurplusKindCode(TBankSurplusKind kind);
TBankSurplusKind BankSurplusKindFromCode(int code);
QString BankSurplusKindText(TBankSurplusKind kind, bool refundToContractor);

// "kind:document:payment", the key by which a record of another module is
// known as settled (a link row's, a settled operation's, an offered one's).
QString BankDocumentKey(TBankDocumentKind kind, int documentId, int paymentId);

Money LinksTotal(const TBankOperationLinks& links);
int IndexOfStoredOperation(const TStoredBankOperations& operations, int id);
TBankOperations ToBankOperations(const TStoredBankOperations& operations);
QStringList OperationCurrencies(const TStoredBankOperations& operations);

} // namespace vendaro
