/*
 * Runs one synchronisation of the KSeF inbox at a time and puts its outcome into words. Run plans
 * and opens the source on the calling thread, hands the fetch to RunKsefBackground, and
 * ApplyFetched then stores what came, checks suppliers if needed and reports through Done. FBusy
 * spans the time from a successful plan to Done. Plan, source and fetched data are held by shared
 * pointers, because they must outlive the call to Run. Exceptions of the program's own type become
 * texts in the result instead of leaving the run.
 */
#include "ksef/background/KsefAutoDownload.h"

#include "base/Format.h"

namespace vendaro {

QString KsefSyncResultText(const TKsefSyncResult& result) { return KsefSyncSummary(result); }

TKsefAutoDownloader::TKsefAutoDownloader(std::shared_ptr<IKsefAutoInbox> inbox, const QString& user)
    : FInbox(std::move(inbox)), FUser(user), FGuard(std::make_shared<TKsefAutoGuard>())
{
    if (!FInbox)
        throw EArgumentNilError(QStringLiteral("Pobieranie z KSeF wymaga skrzynki faktur KSeF."));
}

// The guard is shared with a job still under way, so the flag can be read after this object is
// gone.
TKsefAutoDownloader::~TKsefAutoDownloader() { FGuard->Alive = false; }

bool TKsefAutoDownloader::Run(const QString& environmentCode, const QDateTime& defaultFrom,
                              const TKsefAutoSourceFunc& source, const TKsefAutoDownloadDone& onDone)
{
    // False means a run is already under way and onDone will not be called. A failed plan returns
    // true, after onDone has received the error with Ran still false.
    if (FBusy)
        return false;
    auto plan = std::make_shared<TKsefSyncPlan>();
    IKsefInvoiceSourcePtr channel;
    try {
        // The flag is set only after CreateSchema succeeds, so a failed attempt is repeated by the
        // next Run.
        if (!FSchemaReady) {
            FInbox->CreateSchema();
            FSchemaReady = true;
        }
        *plan = FInbox->PlanSync(environmentCode, defaultFrom.toUTC(), MaxDownloadsPerRun);
        channel = source ? source() : nullptr;
        if (!channel)
            throw Exception(QStringLiteral("Połączenie z KSeF jest niedostępne - sprawdź ustawienia KSeF firmy."));
    } catch (const Exception& e) {
        if (onDone) {
            TKsefAutoDownloadResult result;
            result.Error = e.Message();
            onDone(result);
        }
        return true;
    }
    FEnvironmentCode = environmentCode;
    // Set only once planning has succeeded, so a failure above leaves the downloader free.
    FBusy = true;
    auto fetched = std::make_shared<TKsefSyncFetch>();
    // The worker gets its own share of the inbox and does not touch this object, which may be
    // destroyed during the fetch.
    const std::shared_ptr<IKsefAutoInbox> inbox = FInbox;
    RunKsefBackground(
        RunInBackground, FGuard,
        [plan, channel, fetched, inbox] {
            try {
                *fetched = inbox->Fetch(*plan, *channel);
            } catch (const Exception& e) {
                *fetched = TKsefSyncFetch();
                // The failure travels as an empty fetch with a stop message, which still goes
                // through ApplySync.
                fetched->StopMessage = e.Message();
            }
        },
        [this, plan, fetched, channel, onDone] { ApplyFetched(*plan, *fetched, channel, onDone); });
    return true;
}

void TKsefAutoDownloader::ApplyFetched(const TKsefSyncPlan& plan, const TKsefSyncFetch& fetched,
                                       const IKsefInvoiceSourcePtr& source, const TKsefAutoDownloadDone& onDone)
{
    TKsefAutoDownloadResult result;
    result.Ran = true;
    try {
        source->Finish();
        result.Sync = FInbox->ApplySync(plan, fetched, FUser);
    } catch (const Exception& e) {
        result.Error = e.Message();
    }
    // Zero downloads with two imported invoices still call for the check; a run that brought
    // nothing skips it.
    if (result.Error.isEmpty() && CheckSuppliers &&
        (result.Sync.Downloaded > 0 || KsefAutoDownloadChangedData(result))) {
        try {
            CheckSuppliers(FEnvironmentCode, result);
        } catch (const Exception& e) {
            // Kept apart from Error, because the invoices are already stored and the download
            // itself succeeded.
            result.SuppliersError = e.Message();
        }
    }
    Done(result, onDone);
}

void TKsefAutoDownloader::Done(const TKsefAutoDownloadResult& result, const TKsefAutoDownloadDone& onDone)
{
    // Cleared before the callback, so onDone may start the next Run.
    FBusy = false;
    if (onDone)
        onDone(result);
}

bool KsefAutoDownloadChangedData(const TKsefAutoDownloadResult& result)
{
    return result.Sync.Imported > 0 || result.Sync.Linked > 0;
}

bool KsefAutoDownloadHasNews(const TKsefAutoDownloadResult& result)
{
    return !result.Error.isEmpty() || result.Sync.NewInvoices > 0 || result.Sync.Downloaded > 0 ||
           result.Sync.Errors > 0 || KsefAutoDownloadChangedData(result) || !result.Sync.StopMessage.isEmpty() ||
           !result.Sync.Messages.isEmpty() || (result.SuppliersChecked && !result.SuppliersText.isEmpty());
}

QString KsefAutoDownloadResultText(const TKsefAutoDownloadResult& result)
{
    const QString prefix = QStringLiteral("Pobieranie z KSeF w tle: ");
    // Tested before Ran, since a failed plan has an error but did not run. An empty text means
    // there is nothing to tell.
    if (!result.Error.isEmpty())
        return prefix + result.Error;
    if (!result.Ran || !KsefAutoDownloadHasNews(result))
        return QString();
    QString text = prefix + KsefSyncResultText(result.Sync);
    if (result.SuppliersChecked)
        text += u' ' + result.SuppliersText;
    if (!result.SuppliersError.isEmpty())
        text += QStringLiteral(" Dostawcy: ") + result.SuppliersError;
    return text;
}

} // namespace vendaro
