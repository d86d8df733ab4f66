#pragma once
// Payment demands and interest notes of one debtor: the options, the invoices
// the caller passes, the builder that picks the overdue ones and computes
// late-payment interest and recovery-cost compensation, and the letter's
// totals, caption and summary. Pure computation over records.
#include "base/Exceptions.h"
#include "finance/interest/LatePaymentInterest.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vendaro {

enum TDebtLetterKind { dlkPaymentDemand = 0, dlkInterestNote = 1 };

VENDARO_EXCEPTION(EDebtLetterError, Exception);

struct TDebtLetterOptions {
    TDebtLetterKind Kind = dlkPaymentDemand;
    QString Number;
    QString Place;
    QDate DocumentDate;
    QDate InterestDate; // judged overdue on it; interest up to it, inclusive
    int PaymentDays = 7;
    TInterestKind InterestKind = ikCommercial;
    bool WithCompensation = false;
    QDate PaidFrom; // notes only: late payments from this day on; null = no limit

    // The first failing check; empty when valid.
    QString Validate() const;
    QDate Deadline() const { return DocumentDate.addDays(PaymentDays); }
};

struct TDebtParty {
    QString Name;
    QString TaxId;
    QString AddressLine1;
    QString AddressLine2;
    int ContractorId = 0;
};

struct TDebtInvoice {
    int DocumentId = 0;
    QString Number;
    QDate IssueDate;
    QDate DueDate; // null: never taken
    Money Gross;
    Money Outstanding; // used when there is no payment list
    QString CurrencyCode;
    bool HasPayments = false;
    TInterestPayments Payments;
    QDate NotedUntil; // interest already charged by live notes up to this day
    bool CompensationCharged = false;

    Money OutstandingOn(const QDate& day) const;
};
using TDebtInvoices = QList<TDebtInvoice>;

struct TDebtLetterItem {
    int DocumentId = 0;
    QString Number;
    QDate IssueDate;
    QDate DueDate;
    Money Gross;
    Money Outstanding;
    QDate PaidDate;
    TInterestCalculation Interest;
    int CompensationEur = 0;
    double EurRate = 0;
    QDate EurRateDate;
    Money Compensation;
};
using TDebtLetterItems = QList<TDebtLetterItem>;

struct TDebtLetter {
    TDebtLetterOptions Options;
    TDebtParty Creditor;
    QString CreditorAccount;
    TDebtParty Debtor;
    QString CurrencyCode;
    TDebtLetterItems Items;
    QStringList Warnings;

    Money OutstandingTotal() const;
    Money InterestTotal() const;
    Money CompensationTotal() const;
    Money Total() const;
    QString Caption() const;
    QString Summary() const;
};

// True with the bank's mean euro rate of the last table before the day and
// that table's day; false with a reason (possibly empty).
using TDebtEurRateFunc = std::function<bool(const QDate& day, double& rate, QDate& rateDate, QString& error)>;

QString DebtLetterKindCaption(TDebtLetterKind kind);
TDebtLetterOptions DefaultDebtLetterOptions(TDebtLetterKind kind, const QDate& day);
// Raises EDebtLetterError; the letter is then incomplete.
void BuildDebtLetter(TDebtLetter& letter, const TDebtLetterOptions& options, const TDebtParty& creditor,
                     const QString& creditorAccount, const TDebtParty& debtor, const TDebtInvoices& invoices,
                     const TReferenceRates& rates, const TDebtEurRateFunc& eurRate);

} // namespace vendaro
