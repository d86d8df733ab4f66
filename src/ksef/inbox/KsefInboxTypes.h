#pragma once
// The records of the KSeF inbox: which side of an invoice the company stands
// on, the state of an inbox row, the row itself, and the three values of one
// download (plan, fetch, result) with the interfaces through which a fetch
// reaches KSeF. Kept apart from the repository so that the background work
// and the windows can hold them without the database layer.
#include "base/Exceptions.h"
#include "ksef/client/KsefApi.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace vendaro {

VENDARO_EXCEPTION(EKsefInboxError, Exception);

enum TKsefInboxKind : unsigned char { kikSales, kikPurchase };
inline constexpr int KsefInboxKindCount = 2;

enum TKsefInboxState : unsigned char { kbsToDownload, kbsDownloaded, kbsImported, kbsSkipped, kbsError };

int KsefInboxKindCode(TKsefInboxKind kind);
TKsefInboxKind KsefInboxKindFromCode(int code); // 1 sales, anything else purchase
QString KsefInboxKindCaption(TKsefInboxKind kind);
TKsefInvoiceSubject KsefInboxKindSubject(TKsefInboxKind kind);

int KsefInboxStateCode(TKsefInboxState state);
// ERangeError "Nieznany stan faktury z KSeF: %d." outside 1..5.
TKsefInboxState KsefInboxStateFromCode(int code);
QString KsefInboxStateCaption(TKsefInboxState state);

// The program reads FA(2) and FA(3) files only.
bool IsReadableInvoiceForm(const TKsefInvoiceMetadata& metadata);

struct TKsefInboxItem {
    int Id = 0;
    int CompanyId = 0;
    QString EnvironmentCode;
    TKsefInboxKind Kind = kikPurchase;
    TKsefInvoiceMetadata Metadata;
    TKsefInboxState State = kbsToDownload;
    QString Message;
    int PurchaseId = 0;
    int InvoiceId = 0;
    bool HasXml = false;
    QDateTime DownloadedAt;
    QDateTime ImportedAt;

    QString CounterpartyName() const;
    QString CounterpartyId() const;
};
using TKsefInboxItems = QList<TKsefInboxItem>;

int IndexOfKsefInboxItem(const TKsefInboxItems& items, int id);
int CountKsefInboxItems(const TKsefInboxItems& items, TKsefInboxState state);

struct TKsefSyncPlan {
    QString EnvironmentCode;
    std::array<QDateTime, KsefInboxKindCount> DateFrom; // UTC, sales first
    QStringList Known;
    std::vector<TKsefInvoiceMetadata> Pending;
    int MaxDownloads = 0;
};

struct TKsefFetchedFile {
    QString KsefNumber;
    QByteArray Data;
};

struct TKsefSyncFetch {
    std::array<std::vector<TKsefInvoiceMetadata>, KsefInboxKindCount> Found;
    std::array<QDateTime, KsefInboxKindCount> Hwm; // null when the kind was not listed
    std::vector<TKsefFetchedFile> Files;
    QStringList FailedNumbers;
    QStringList FailedMessages;
    QString StopMessage;
};

struct TKsefSyncResult {
    int NewInvoices = 0;
    int Downloaded = 0;
    int Imported = 0;
    int Linked = 0;
    int VehiclesAssigned = 0;
    int PaymentsAdded = 0;
    int Skipped = 0;
    int Errors = 0;
    int Remaining = 0;
    QString StopMessage;
    QStringList Messages;
    QStringList Corrections;
};

// The one-line text the windows show after a download or an import.
QString KsefSyncSummary(const TKsefSyncResult& result);
// The stop message of an hourly KSeF limit; `files` for downloads, else list queries.
QString KsefRateLimitMessage(int seconds, bool files);

// Progress of a fetch: step text, files done, files planned (0 of 0 while listing).
// Called on the fetching thread.
using TKsefFetchProgress = std::function<void(const QString& step, int done, int planned)>;

// Where a download reaches KSeF. One source serves one run on one thread.
class IKsefInvoiceSource {
public:
    virtual ~IKsefInvoiceSource() = default;
    // Every invoice on which the company stands as `subject`, stored in KSeF
    // from `from` until now; `hwm` the time up to which that list is complete.
    virtual std::vector<TKsefInvoiceMetadata> Query(TKsefInvoiceSubject subject, const QDateTime& from,
                                                    QDateTime& hwm) = 0;
    virtual QByteArray Download(const TKsefInvoiceMetadata& metadata) = 0;
    // Ends the run on the main thread (remembers the session).
    virtual void Finish() = 0;
    // Sits out a rate limit; a source may end the wait early by raising.
    virtual void Wait(int seconds);
};
using IKsefInvoiceSourcePtr = std::shared_ptr<IKsefInvoiceSource>;

// A source whose login may take long offers it as a step of its own.
class IKsefInvoiceSourceLogin {
public:
    virtual ~IKsefInvoiceSourceLogin() = default;
    // Empty while the session is valid; else the progress text of the login.
    virtual QString LoginStep() = 0;
    virtual void Login() = 0;
};

} // namespace vendaro
