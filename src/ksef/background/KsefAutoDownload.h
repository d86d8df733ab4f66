#pragma once
// Fetches, without the user, the invoices that KSeF holds for the company into
// the company's KSeF inbox: plans on the main thread, fetches on a worker
// thread, stores on the main thread; the same busy flag and liveness guard as
// the automatic sender.
//
// The inbox itself (its tables, planning, fetching and storing) is reached
// through IKsefAutoInbox, which the KSeF inbox module gives the main window. The check of new
// suppliers in the public registries is a slot of its own, left out while empty.
#include "ksef/background/KsefAutoSend.h"
#include "ksef/inbox/KsefInboxTypes.h"

#include <QDateTime>
#include <QStringList>
#include <functional>
#include <memory>

namespace vendaro {

QString KsefSyncResultText(const TKsefSyncResult& result);

// What the downloader needs of the company's KSeF inbox.
class IKsefAutoInbox {
public:
    virtual ~IKsefAutoInbox() = default;
    virtual void CreateSchema() = 0;
    virtual TKsefSyncPlan PlanSync(const QString& environmentCode, const QDateTime& fromUtc, int maxDownloads) = 0;
    // No database: may run on a worker thread.
    virtual TKsefSyncFetch Fetch(const TKsefSyncPlan& plan, IKsefInvoiceSource& source) = 0;
    virtual TKsefSyncResult ApplySync(const TKsefSyncPlan& plan, const TKsefSyncFetch& fetch, const QString& user) = 0;
};

struct TKsefAutoDownloadResult {
    bool Ran = false;
    TKsefSyncResult Sync;
    bool SuppliersChecked = false;
    QString SuppliersText;
    QString SuppliersError;
    QString Error;
};

using TKsefAutoSourceFunc = std::function<IKsefInvoiceSourcePtr()>;
using TKsefAutoDownloadDone = std::function<void(const TKsefAutoDownloadResult&)>;
// The supplier check after a download (main thread); fills the supplier fields.
using TKsefSupplierCheck = std::function<void(const QString& environmentCode, TKsefAutoDownloadResult& result)>;

class TKsefAutoDownloader {
public:
    explicit TKsefAutoDownloader(std::shared_ptr<IKsefAutoInbox> inbox, const QString& user);
    ~TKsefAutoDownloader();
    TKsefAutoDownloader(const TKsefAutoDownloader&) = delete;
    TKsefAutoDownloader& operator=(const TKsefAutoDownloader&) = delete;

    IKsefAutoInbox& Inbox() { return *FInbox; }
    bool Busy() const { return FBusy; }
    bool RunInBackground = true;
    TKsefSupplierCheck CheckSuppliers;
    static constexpr int MaxDownloadsPerRun = 60;

    bool Run(const QString& environmentCode, const QDateTime& defaultFrom, const TKsefAutoSourceFunc& source,
             const TKsefAutoDownloadDone& onDone);

private:
    void ApplyFetched(const TKsefSyncPlan& plan, const TKsefSyncFetch& fetched, const IKsefInvoiceSourcePtr& source,
                      const TKsefAutoDownloadDone& onDone);
    void Done(const TKsefAutoDownloadResult& result, const TKsefAutoDownloadDone& onDone);

    std::shared_ptr<IKsefAutoInbox> FInbox; // shared with a running fetch
    QString FUser;
    bool FBusy = false;
    bool FSchemaReady = false;
    QString FEnvironmentCode;
    TKsefAutoGuardPtr FGuard;
};

bool KsefAutoDownloadChangedData(const TKsefAutoDownloadResult& result);
bool KsefAutoDownloadHasNews(const TKsefAutoDownloadResult& result);
QString KsefAutoDownloadResultText(const TKsefAutoDownloadResult& result);

} // namespace vendaro
