#pragma once
// The KSeF outbox of the company's sales invoices: one faktura_ksef row per
// invoice in KSeF work (state, environment, the exact FA(3) file sent and its
// hash, KSeF numbers, UPO, error, offline data), the session UPO pages, and the
// marks of invoices issued outside KSeF during a total failure.
//
// A send runs in three steps: Prepare* on the main thread with the database
// (writes the files in state 1 and returns a plan), Execute without the
// database, possibly on a worker (the plan goes through a gateway), and Apply
// on the main thread (the results become states, numbers and UPO).
#include "base/Exceptions.h"
#include "ksef/sending/KsefInvoiceSender.h"
#include "sales/invoices/InvoiceTypes.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace vendaro {

class TDbConnection;
class TDbQuery;
class TCompanyRepository;
class TKsefSettingsRepository;
struct TInvoice;

VENDARO_EXCEPTION(EInvoiceKsefError, Exception);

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

enum TKsefReminderKind {
    krOfflineOverdue,
    krOfflineToday,
    krOfflineRejected,
    krRejected,
    krOfflinePending,
    krNotSent,
    krNotPrepared,
    krProcessing,
};
QString KsefReminderKindText(TKsefReminderKind kind);
bool IsUrgentKsefReminder(TKsefReminderKind kind);

struct TKsefRefreshItem {
    int InvoiceId = 0;
    QString SessionReference;
    QString InvoiceReference;
    bool UpoOnly = false;
};

struct TKsefOutboxPlan {
    QString EnvironmentCode;
    std::vector<TKsefOutgoingInvoice> Invoices;
    std::vector<TKsefRefreshItem> Refresh;
    QStringList Skipped;

    bool IsEmpty() const { return Invoices.empty() && Refresh.empty(); }
};

struct TKsefReminder {
    int InvoiceId = 0;
    QString Number;
    QDate IssueDate;
    QDate Deadline; // null when none
    TKsefOfflineReason Reason = korOffline24;
    TKsefReminderKind Kind = krNotPrepared;
    QString Error;
};

struct TKsefReminders {
    QString EnvironmentCode;
    std::vector<TKsefReminder> Items;

    int Count(TKsefReminderKind kind) const;
    int UrgentCount() const;
    bool IsEmpty() const { return Items.empty(); }
    QString StatusText() const;
    QString Text() const;
};

struct TKsefOutboxResult {
    int Accepted = 0;
    int Rejected = 0;
    int Pending = 0;
    int NotSent = 0;
    int NotSaved = 0;
    int SessionUpos = 0;
    QStringList Messages;

    QString Summary() const;
};

struct TKsefOutboxRow {
    bool Exists = false;
    QString EnvironmentCode;
    int State = 0;
    QString Xml;
    QString KsefNumber;
    QString FileHash;
    bool Offline = false;
    QString OfflineQrUrl;
    QDate SendDeadline;
    QString CorrectedHash;
    TKsefOfflineReason OfflineReason = korOffline24;
    QDate OfflineEndDate;
};

// What carries a plan to KSeF. Send and Refresh may run on a worker thread and
// must not touch the database or the windows; Finish runs on the main thread
// after Execute and before Apply.
class IKsefInvoiceGateway {
public:
    virtual ~IKsefInvoiceGateway() = default;
    virtual std::vector<TKsefSendResult> Send(const std::vector<TKsefOutgoingInvoice>& invoices) = 0;
    virtual TKsefSendResult Refresh(int key, const QString& sessionReference, const QString& invoiceReference,
                                    bool upoOnly) = 0;
    virtual void Finish() = 0;
};
using IKsefInvoiceGatewayPtr = std::shared_ptr<IKsefInvoiceGateway>;

// The program's attribution in the files it writes (SystemInfo).
inline const QString KsefSystemInfo = QStringLiteral("Vendaro - Halvo Software");

class TInvoiceKsefOutbox {
public:
    TInvoiceKsefOutbox(TDbConnection* connection, int companyId);
    ~TInvoiceKsefOutbox();
    TInvoiceKsefOutbox(const TInvoiceKsefOutbox&) = delete;
    TInvoiceKsefOutbox& operator=(const TInvoiceKsefOutbox&) = delete;

    int CompanyId() const { return FCompanyId; }
    bool CanUseKsef();

    // Preparation (main thread).
    TKsefOutboxPlan PrepareSend(const QList<int>& invoiceIds, const QString& environmentCode, const QString& user);
    // The offline certificate comes from the settings repository; without one
    // the settings of the connection are read through a repository of its own.
    QDate PrepareOffline(int invoiceId, const QString& environmentCode, const QString& user,
                         TKsefOfflineReason reason, const QDate& endDate);
    bool IsOutsideKsef(int invoiceId);
    void MarkOutsideKsef(int invoiceId, const QString& user);
    void UnmarkOutsideKsef(int invoiceId);
    QList<int> AutoSendCandidates(const QString& environmentCode, const QDate& from, int max);
    int OfflineWithoutEnd(const QString& environmentCode, TKsefOfflineReason reason);
    int SetOfflineEnd(const QString& environmentCode, TKsefOfflineReason reason, const QDate& endDate,
                      const QString& user);
    TKsefOutboxPlan PrepareRefresh(const QString& environmentCode);

    // Execution: no database, only the plan and the gateway.
    static std::vector<TKsefSendResult> Execute(const TKsefOutboxPlan& plan, IKsefInvoiceGateway& gateway);
    // Results (main thread).
    TKsefOutboxResult Apply(const TKsefOutboxPlan& plan, const std::vector<TKsefSendResult>& results,
                            const QString& user);
    QStringList SessionUpo(int invoiceId);
    QString Upo(int invoiceId);
    QString SentXml(int invoiceId);
    TKsefUnfinishedSends Unfinished(const QString& environmentCode);
    TKsefReminders Reminders(const QString& environmentCode, const QDate& today, const QDate& notPreparedFrom);

    TKsefOutboxRow ReadRow(int invoiceId);
    // The first day from which issued invoices are KSeF work when no other is given.
    static QDate DefaultKsefStart() { return QDate(2026, 2, 1); }

    TKsefSettingsRepository* Settings = nullptr; // not owned; offline certificates

private:
    TInvoice LoadInvoice(int invoiceId);
    void ApplyResult(int key, const TKsefSendResult& result, TKsefOutboxResult& outcome, const QString& number,
                     QStringList& messages);
    QString StoredText(int invoiceId, bool file);
    bool StoreSessionUpo(const QString& environmentCode, const QString& sessionReference, const QStringList& pages);

    TDbConnection* FConnection;
    int FCompanyId;
    std::unique_ptr<TCompanyRepository> FCompanies;
};

} // namespace vendaro
