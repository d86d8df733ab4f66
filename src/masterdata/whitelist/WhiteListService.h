#pragma once
#include "masterdata/whitelist/WhiteList.h"

#include <QHash>
#include <QSet>
#include <atomic>
#include <functional>
#include <memory>

namespace vendaro {

class IWhiteListDownloader;
class TDbConnection;
class TWhiteListRepository;
class TWhiteListStore;

// Flags shared between the service and its running download task; whichever
// ends last frees them.
struct TWhiteListTaskToken {
    std::atomic<bool> Released{false};
    std::atomic<bool> CancelRequested{false};
};

struct TWhiteListDownloadResult {
    bool Executed = false;
    QDate FileDate;
    bool AlreadyAvailable = false;
    bool NotPublished = false;
    bool BusyElsewhere = false;
    TWhiteListDownloadSession OtherDownload;
    bool Cancelled = false;
    TWhiteListFileInfo Info;
    QString Error;

    bool Succeeded() const { return Executed && Error.isEmpty() && !Cancelled && !NotPublished && !BusyElsewhere; }
    QString Summary() const;
};

using TWhiteListDownloadDoneProc = std::function<void(const TWhiteListDownloadResult& result)>;

// Keeps the ministry's daily flat file locally (a data folder shared by the
// workstations) and checks NIP and account pairs against it. One instance for
// the whole run; every public operation is for the main thread. A background
// download runs on a pool thread that touches only its own copies and the
// token, and hands progress and the result back by queued calls.
class TWhiteListService {
public:
    // `repository` is required and not owned; `downloader` may be empty.
    TWhiteListService(TWhiteListRepository* repository, std::shared_ptr<IWhiteListDownloader> downloader,
                      const QString& dataDir);
    ~TWhiteListService();
    TWhiteListService(const TWhiteListService&) = delete;
    TWhiteListService& operator=(const TWhiteListService&) = delete;

    // "BialaLista" in the program's data folder.
    static QString DefaultDataDir();

    TWhiteListRepository* Repository() const { return FRepository; }
    QString DataDir() const { return FDataDir; }
    // Refused while a download runs; closes the open store.
    void SetDataDir(const QString& folder);
    bool Downloading() const { return FDownloading; }
    int KeepFiles() const { return FKeepFiles; }
    void SetKeepFiles(int count) { FKeepFiles = count; }
    void SetClock(std::function<QDateTime()> clock) { FClock = std::move(clock); }
    QString CurrentUser() const { return FCurrentUser; }
    void SetCurrentUser(const QString& user) { FCurrentUser = user; }
    QString Station() const { return FStation; }
    void SetStation(const QString& station) { FStation = station; }

    QDate Today() const;
    bool CanDownload() const { return FDownloader != nullptr; }
    QString StoreFileName(const QDate& date) const;
    bool HasData(const QDate& date) const;
    QList<QDate> AvailableDates() const;
    QDate LatestDate() const;
    bool TryGetFileInfo(const QDate& date, TWhiteListFileInfo& info);
    bool FindRunningDownload(const QDate& date, TWhiteListDownloadSession& session);

    // Downloads, verifies and stores a day's file; uses no service state, so
    // any thread may call it. False when the day's file is not published.
    static bool DownloadToStore(const std::shared_ptr<IWhiteListDownloader>& downloader, const QDate& date,
                                const QString& dataDir, const TWhiteListProgressProc& progress,
                                TWhiteListFileInfo& info);

    TWhiteListDownloadResult Download(const QDate& date, const TWhiteListProgressProc& progress, bool force);
    void StartDownload(const QDate& date, const TWhiteListProgressProc& progress,
                       const TWhiteListDownloadDoneProc& onDone, bool force);
    void CancelDownload() { FToken->CancelRequested = true; }
    void CleanupOldFiles();

    // Looks the pair up, stores the check's row and logs its line.
    TWhiteListCheck Check(const QString& nip, const QString& account, const QDate& date, const QString& reference);
    // Check's parts, for a caller that stores many checks at once: the verdict
    // (raises as Check does) without row or line; the row; the line.
    TWhiteListCheck Lookup(const QString& nip, const QString& account, const QDate& date, const QString& reference);
    void SaveCheck(TWhiteListCheck& check);
    void LogCheck(const TWhiteListCheck& check);
    // The lines of stored checks in one write.
    void LogChecks(const QList<TWhiteListCheck>& checks);

    // While a batch is open a day's file is verified once and a pair of one
    // day is looked up once; rows and lines are still one per check, all
    // with the moment the outermost batch began.
    // Batches nest; closing the outermost forgets what they learned.
    void BeginBatch();
    void EndBatch();

private:
    struct TPairAnswer {
        QString Hash;
        TWhiteListResult Outcome = wlrNotFound;
        QString Mask;
    };

    QDateTime Now() const;
    QDate DayOf(const QDate& date) const { return date.isValid() ? date : Today(); }
    TWhiteListStore& OpenStore(const QDate& date);
    void CloseStore();
    void BeginDownloadSession(const QDate& date);
    void EndDownloadSession(const TWhiteListDownloadResult& result);
    bool PrepareDownload(const QDate& date, bool force, TWhiteListDownloadResult& result);
    void RegisterDownloadedFile(TWhiteListDownloadResult& result);
    void FinishBackgroundDownload(TWhiteListDownloadResult result, const TWhiteListDownloadDoneProc& onDone);
    void LookupHash(TWhiteListStore& store, const QString& nip, const QString& account, QString& hash,
                    TWhiteListResult& outcome);

    TWhiteListRepository* FRepository;
    std::shared_ptr<IWhiteListDownloader> FDownloader;
    QString FDataDir;
    int FKeepFiles = 7;
    std::function<QDateTime()> FClock;
    QString FCurrentUser;
    QString FStation;
    bool FDownloading = false;
    std::unique_ptr<TWhiteListStore> FStore;
    std::shared_ptr<TWhiteListTaskToken> FToken;
    int FSessionId = 0;
    int FBatchDepth = 0;
    QDateTime FBatchTime; // the moment of the batch's checks, taken as it begins
    QSet<QDate> FBatchVerified;
    QHash<QString, TPairAnswer> FBatchAnswers;
};

// Keeps a batch of the service open for a scope; a null service is allowed.
class TWhiteListBatch {
public:
    explicit TWhiteListBatch(TWhiteListService* service) : FService(service)
    {
        if (FService)
            FService->BeginBatch();
    }
    ~TWhiteListBatch()
    {
        if (FService)
            FService->EndBatch();
    }
    TWhiteListBatch(const TWhiteListBatch&) = delete;
    TWhiteListBatch& operator=(const TWhiteListBatch&) = delete;

private:
    TWhiteListService* FService;
};

// The start-up's part, once the user has logged in: sets the user and, when
// the automatic download is on and today's file is missing, starts it.
void StartWhiteListAfterLogin(TWhiteListService* service, const QString& login, bool automaticDownload);
// After the settings are saved: applies a changed data folder (empty: the default).
void ApplyWhiteListDataDir(TWhiteListService* service, const QString& folder);

} // namespace vendaro
