#pragma once
// The recurring invoice templates of one company: the templates, the names they
// give to the source invoice's lines and the history of their issued periods,
// on the connection of the company's sales-invoice repository.
#include "base/Money.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/recurring/RecurringInvoice.h"

#include <QHash>
#include <QSet>
#include <functional>

namespace vendaro {

class TDbConnection;

struct TRecurringTemplateItem {
    TRecurringTemplate Template;
    QString SourceNumber;
    TInvoiceState SourceState = isDraft;
    QString BuyerName;
    Money TotalNet;
    Money TotalGross;
    QString CurrencyCode;
    int IssuedCount = 0;       // counting history rows
    QDate LastIssueDate;       // latest planned date among them
    TRecurringOccurrence Next; // first period not issued; all zero when none
};
using TRecurringTemplateItems = QList<TRecurringTemplateItem>;

// One issued period of a template, with its invoice when it has one.
struct TRecurringHistoryItem {
    int Id = 0;
    int TemplateId = 0;
    QDate PeriodFrom;
    QDate PeriodTo;
    QDate PlannedDate;
    int InvoiceId = 0;
    QString InvoiceNumber;
    TInvoiceState InvoiceState = isDraft;
    QDate InvoiceDate;
    Money TotalGross;
    QString CurrencyCode;
    QString IssuedBy;
    QDateTime IssuedAt;

    // The row stands for an issue of its period unless its invoice was cancelled.
    bool Counts() const { return InvoiceId == 0 || InvoiceState != isCancelled; }
};
using TRecurringHistory = QList<TRecurringHistoryItem>;

// The counting rows of a history grouped by template: whether a period is
// issued is one look-up, not a scan of the company's whole history for each
// of a schedule's occurrences.
class TRecurringIssuedPeriods {
public:
    explicit TRecurringIssuedPeriods(const TRecurringHistory& history);
    // Some counting row of the template has a period starting on that day.
    bool IsPeriodIssued(int templateId, const QDate& periodStart) const;
    int IssuedCount(int templateId) const;
    QDate LastIssueDate(int templateId) const;

private:
    struct TIssued {
        QSet<qint64> PeriodStarts;
        int Count = 0;
        QDate Last;
    };
    QHash<int, TIssued> FByTemplate;
};

// One occurrence of a template due for issue, with its source invoice's list columns.
struct TRecurringDueItem {
    TRecurringTemplate Template;
    TRecurringOccurrence Occurrence;
    QString SourceNumber;
    QString BuyerName;
    Money TotalNet;
    Money TotalGross;
    QString CurrencyCode;
};
using TRecurringDueItems = QList<TRecurringDueItem>;

// The outcome of issuing one due item.
struct TRecurringIssueResult {
    int TemplateId = 0;
    QString TemplateName;
    TRecurringOccurrence Occurrence;
    bool Success = false;
    int InvoiceId = 0;
    QString InvoiceNumber;
    QString Message;
};
using TRecurringIssueResults = QList<TRecurringIssueResult>;

class TRecurringInvoiceRepository {
public:
    // The invoice repository is not owned.
    explicit TRecurringInvoiceRepository(TInvoiceRepository* invoices);
    TRecurringInvoiceRepository(const TRecurringInvoiceRepository&) = delete;
    TRecurringInvoiceRepository& operator=(const TRecurringInvoiceRepository&) = delete;

    TInvoiceRepository& Invoices() const { return *FInvoices; }
    TDbConnection& Connection() const { return FInvoices->Connection(); }
    int CompanyId() const { return FInvoices->CompanyId(); }
    // The exchange-rate lookup used when an invoice is built; empty until set.
    const TInvoiceRateLookup& RateLookup() const { return FRateLookup; }
    void SetRateLookup(TInvoiceRateLookup lookup) { FRateLookup = std::move(lookup); }

    // The tables come with the invoice migrations.
    void CreateSchema();

    TRecurringTemplateItems List();
    bool FindById(int id, TRecurringTemplate& result);
    TRecurringTemplate Load(int id);
    // Why the invoice cannot be copied by a template; empty when it can.
    QString SourceProblem(int invoiceId);
    // The company's invoices a template may copy, newest first.
    TInvoiceListItems SourceInvoices();
    // Inserts or updates; the template gets the stored values only on success.
    void Save(TRecurringTemplate& t, const QString& user);
    // The template with its names and history; the invoices it issued stay.
    void Delete(int id);
    void SetActive(int id, bool active, const QString& user);
    // 0: the history of all templates of the company.
    TRecurringHistory History(int templateId);

    // The company's occurrences due on the day, overdue ones included, oldest first.
    TRecurringDueItems DueList(const QDate& day);
    // How many items DueList would give; 0 without a connection, company or the tables.
    static int DueCount(TDbConnection* connection, int companyId, const QDate& day);
    static TRecurringDueItems CollectDue(const TRecurringTemplateItems& items, const TRecurringHistory& history,
                                         const QDate& day);
    // The draft invoice of one occurrence, copied from the template's source; stores nothing.
    TInvoice BuildInvoice(const TRecurringTemplate& t, const TRecurringOccurrence& occurrence);
    // Issues the item's invoice in one transaction; an ordinary error gives a failed result.
    TRecurringIssueResult Issue(const TRecurringDueItem& item, const QString& user);
    TRecurringIssueResults IssueMany(const TRecurringDueItems& items, const QString& user);
    static int SucceededCount(const TRecurringIssueResults& results);

    // Templates (with their line names) and history of a company, one template or all (0).
    static TRecurringTemplateItems ReadTemplates(TDbConnection& connection, int companyId, int templateId);
    static TRecurringHistory ReadHistory(TDbConnection& connection, int companyId, int templateId);
    // The step runs in the caller's open transaction, or in one of its own.
    void RunInTransaction(const std::function<void()>& step);

private:
    // The new row's id; its invoice is linked once issued.
    int InsertHistoryRow(const TRecurringHistoryItem& row);
    void WriteLineNames(const TRecurringTemplate& t);

    TInvoiceRepository* FInvoices;
    TInvoiceRateLookup FRateLookup;
};

} // namespace vendaro
