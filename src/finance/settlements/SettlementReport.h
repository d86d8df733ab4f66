#pragma once
// The open receivables and payables of a company on one day: one item per
// open document (or books settlement, or unsettled surplus) with its ageing
// bucket; totals per side, currency and bucket, balances per counterparty,
// a one-line summary and a printout. The report runs no SQL: the caller
// reads the documents and hands them to the builder.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "finance/settlements/SettlementSource.h"
#include "finance/settlements/SettlementSurplus.h"
#include "purchases/invoices/Purchase.h"
#include "sales/invoices/InvoiceRepository.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace vendaro {

struct TPrintDocument;

enum TSettlementSide { ssReceivable, ssPayable };

enum TSettlementBucket { sbNotDue, sbNoDueDate, sb1To30, sb31To60, sb61To90, sbOver90 };
constexpr int SettlementBucketCount = 6;

QString BucketName(TSettlementBucket bucket);
bool IsOverdueBucket(TSettlementBucket bucket);
// Trimmed, without "-" and " ", ASCII letters upper-cased.
QString NormalizeTaxId(const QString& text);

struct TSettlementItem {
    TSettlementSide Side = ssReceivable;
    int DocumentId = 0;   // 0 for a surplus
    QString Number;       // a surplus: its description
    QString Counterparty;
    QString TaxId;
    QString TaxIdCountry;
    QDate IssueDate;
    QDate DueDate;        // null when none
    int DaysOverdue = 0;
    Money Gross;
    Money Paid;
    Money Outstanding;    // negative for corrections and surpluses
    QString CurrencyCode; // upper case, "PLN" when the document has none
    TSettlementBucket Bucket = sbNoDueDate;
    int BookSettlementId = 0;
    QString Account;
    bool Surplus = false;
    int SurplusId = 0;

    QString KindName() const;
};
using TSettlementItems = QList<TSettlementItem>;

struct TSettlementBalance {
    QString Counterparty;
    QString TaxId;
    QString TaxIdCountry;
    QString CurrencyCode;
    Money Receivable;
    Money Payable;

    // Positive: the counterparty owes the company.
    Money Net() const { return Receivable - Payable; }
};
using TSettlementBalances = QList<TSettlementBalance>;

struct TSettlementReport {
    QDate AsOf;
    TSettlementItems Items;
    QString SourceCaption; // empty for a report of invoices

    int Count(TSettlementSide side) const;
    // "PLN" first, the rest in order without regard to ASCII case.
    QStringList Currencies() const;
    Money Total(TSettlementSide side, const QString& currency) const;
    Money BucketTotal(TSettlementSide side, const QString& currency, TSettlementBucket bucket) const;
    Money OverdueTotal(TSettlementSide side, const QString& currency) const;
    int SurplusCount() const;
    Money SurplusTotal(TSettlementSide side, const QString& currency) const;
    TSettlementBalances Balances() const;
    TSettlementItems Filter(TSettlementSide side, bool onlyOverdue) const;
    QString Summary() const;
    TPrintDocument ToPrintDocument(const QString& companyName) const;
};

class TSettlementReportBuilder {
public:
    static TSettlementBucket BucketOf(const QDate& dueDate, const QDate& asOf, int& daysOverdue);
    static TSettlementReport Build(const TInvoiceListItems& sales, const TPurchaseInvoices& purchases,
                                   const QDate& asOf);
    static TSettlementReport BuildFromSource(const TSettlementSourceItems& items, const QDate& asOf,
                                             const QString& caption);
    static TSettlementItem SurplusItem(const TSettlementSurplus& surplus);
    static void AddSurpluses(TSettlementReport& report, const TSettlementSurpluses& surpluses);
    static void SortItems(TSettlementItems& items);
};

// The mutual offset of two purchase invoices of one supplier.
// Empty when the items may be offset, else the reason.
QString OffsetCheckText(const TSettlementItems& items);
// The latest issue day of the items; null for none.
QDate OffsetDate(const TSettlementItems& items);
// One payment of the outstanding amount per item, each noted with the other's
// number; raises EArgumentError with the check's text when it fails.
TPurchasePayments OffsetPayments(const TSettlementItems& items);
// [0-9A-Z] of the upper-cased text; "PL" dropped from a 12-character result.
QString OffsetTaxIdKey(const QString& taxId);

} // namespace vendaro
