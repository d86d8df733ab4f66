/*
 * Answers whether a tax number and bank account pair stands in a day's white list, and fetches the
 * day files those answers come from. A download goes through PrepareDownload, DownloadToStore,
 * RegisterDownloadedFile and EndDownloadSession, either on the caller's thread or with the
 * DownloadToStore step on a pool thread. Lookups share one open store, FStore, which OpenStore
 * swaps when the date changes and compares with the day's database row. BeginBatch and EndBatch
 * bracket a run of lookups so that file tests, answers and the check time are reused. Service
 * state is changed on the calling or main thread, not by the pool task.
 */
#include "masterdata/whitelist/WhiteListService.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/AppDataDirectory.h"
#include "core/LogLines.h"
#include "core/Logger.h"
#include "masterdata/whitelist/WhiteListClient.h"
#include "masterdata/whitelist/WhiteListFlatFile.h"
#include "masterdata/whitelist/WhiteListRepository.h"
#include "masterdata/whitelist/WhiteListStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThreadPool>
#include <QUuid>

namespace vendaro {

namespace {

QString IsoDate(const QDate& date) { return IsoDayText(date); }

// Stops at one character, so a root "/" stays as it is, while "/dane//" becomes "/dane".
QString WithoutTrailingDelimiter(QString folder)
{
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    return folder;
}

// Runs `call` on the main thread, later.
template <typename TCall>
void QueueToMain(TCall call)
{
    // The queued connection defers the call even when the caller is already on the main thread.
    // Without an application object the call is dropped.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

// A cancellation leaves Error empty, so callers do not log it as an error. The white list's own
// exceptions carry a text ready for the user; other exceptions get the prefix to say what was
// being done.
void SetFailure(TWhiteListDownloadResult& result, const std::exception& e, const QString& prefix)
{
    if (dynamic_cast<const EWhiteListCancelled*>(&e))
        result.Cancelled = true;
    else if (dynamic_cast<const EWhiteListError*>(&e))
        result.Error = ExceptionText(e);
    else
        result.Error = prefix + ExceptionText(e);
}

} // namespace

// The first matching case wins, so the order matters: a download whose registration failed has
// Info filled in as well, yet must report its Error. EndDownloadSession also stores this text as
// the run's message.
QString TWhiteListDownloadResult::Summary() const
{
    if (Cancelled)
        return QStringLiteral("Biała lista: pobieranie wykazu przerwane.");
    if (!Error.isEmpty())
        return QStringLiteral("Biała lista: ") + Error;
    if (BusyElsewhere)
        return Format("Biała lista: wykaz z dnia %s pobiera %s.", IsoDate(FileDate),
                      WhiteListDownloadSessionText(OtherDownload));
    if (NotPublished)
        return Format("Biała lista: MF nie udostępnia pliku płaskiego z dnia %s (plik jeszcze nieopublikowany lub "
                      "starszy niż 30 dni).",
                      IsoDate(FileDate));
    if (AlreadyAvailable)
        return Format("Biała lista: wykaz z dnia %s jest już pobrany.", IsoDate(FileDate));
    return QStringLiteral("Biała lista: pobrano. ") + WhiteListFileInfoText(Info);
}

// The repository is kept as a plain pointer and is still used in the destructor, so it must
// outlive the service. The downloader may be null: lookups still work and PrepareDownload refuses
// downloads.
TWhiteListService::TWhiteListService(TWhiteListRepository* repository,
                                     std::shared_ptr<IWhiteListDownloader> downloader, const QString& dataDir)
    : FRepository(repository), FDownloader(std::move(downloader)), FToken(std::make_shared<TWhiteListTaskToken>())
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Usługa białej listy wymaga repozytorium."));
    // The workstation's name as other workstations see it in download runs.
    FStation = QSysInfo::machineHostName();
    SetDataDir(dataDir);
}

TWhiteListService::~TWhiteListService()
{
    // Callbacks already queued to the main thread test Released before they touch the service. The
    // pool task holds its own reference to the token, so it can outlive this object and sees
    // CancelRequested at its next progress report.
    FToken->Released = true;
    FToken->CancelRequested = true;
    FToken.reset();
    // FinishBackgroundDownload will no longer run for this download, so its run is closed here;
    // otherwise other workstations would take it for a running one. An exception must not leave
    // the destructor, hence the catch.
    if (FDownloading && FSessionId != 0) {
        try {
            FRepository->FinishDownload(FSessionId, wdsCancelled, QStringLiteral("Biała lista: pobieranie wykazu przerwane."),
                                        Now());
        } catch (const std::exception& e) {
            LogWarning(QStringLiteral("Biała lista: nie można zapisać zakończenia pobierania wykazu: ") + ExceptionText(e));
        }
    }
    CloseStore();
}

QString TWhiteListService::DefaultDataDir() { return DataFolder() + QStringLiteral("/BialaLista"); }

// Refused during a download because the pool task writes to the folder it was started with, while
// registration and cleanup would use the new one. A blank folder selects the default.
void TWhiteListService::SetDataDir(const QString& folder)
{
    if (FDownloading)
        throw EWhiteListError(
            QStringLiteral("Nie można zmienić katalogu danych białej listy w trakcie pobierania wykazu."));
    CloseStore();
    const QString trimmed = folder.trimmed();
    FDataDir = WithoutTrailingDelimiter(trimmed.isEmpty() ? DefaultDataDir() : trimmed);
}

// FClock, when set, replaces the system clock for everything here that depends on time, including
// the future-date test and the age of leftover files.
QDateTime TWhiteListService::Now() const { return FClock ? FClock() : Clock::Now(); }

QDate TWhiteListService::Today() const { return Now().date(); }

QString TWhiteListService::StoreFileName(const QDate& date) const
{
    return FDataDir + u'/' + TWhiteListStore::FileNameFor(date);
}

// Tests just that the file exists. Whether its content matches the database is decided in
// OpenStore.
bool TWhiteListService::HasData(const QDate& date) const
{
    return date.isValid() && QFileInfo(StoreFileName(date)).isFile();
}

// Sorted newest first; LatestDate takes the first entry and CleanupOldFiles deletes from the tail,
// so both depend on this order.
QList<QDate> TWhiteListService::AvailableDates() const
{
    QList<QDate> dates;
    const QDir dir(FDataDir);
    if (!dir.exists())
        return dates;
    for (const QString& name : dir.entryList(QDir::Files)) {
        const QDate date = TWhiteListStore::DateFromFileName(name);
        // HasData rebuilds the file name from the date, so a file whose name yields a date but is
        // spelled differently from StoreFileName does not count by itself.
        if (date.isValid() && !dates.contains(date) && HasData(date))
            dates.append(date);
    }
    std::sort(dates.begin(), dates.end(), std::greater<QDate>());
    return dates;
}

QDate TWhiteListService::LatestDate() const
{
    const QList<QDate> dates = AvailableDates();
    return dates.isEmpty() ? QDate() : dates.first();
}

// The reference stays valid until CloseStore or until a call for another date replaces the store,
// so it must not be kept across such calls.
TWhiteListStore& TWhiteListService::OpenStore(const QDate& date)
{
    // Within a batch, a date that has passed the file test once skips it afterwards, which saves a
    // disk access for each pair.
    if (FStore && FStore->FileDate() == date && FBatchDepth > 0 && FBatchVerified.contains(date))
        return *FStore;
    // Outside a batch the file's presence is tested every time, as it may have been removed from
    // the folder since it was opened. If it is gone, the store is closed and the missing data is
    // reported below.
    if (FStore && FStore->FileDate() == date && QFileInfo(FStore->FileName()).isFile()) {
        if (FBatchDepth > 0)
            FBatchVerified.insert(date);
        return *FStore;
    }
    // This also empties the batch's remembered answers, so a batch that alternates between dates
    // gains little; checks are best grouped by date.
    CloseStore();
    if (!HasData(date))
        throw EWhiteListNoDataError(
            Format("Brak wykazu (pliku płaskiego MF) z dnia %s - pobierz wykaz.", IsoDate(date)));
    auto store = std::make_unique<TWhiteListStore>(StoreFileName(date));
    // The folder is shared by every workstation: a file whose content differs
    // from the day's registered file is not used.
    TWhiteListFileInfo row;
    // The date inside the file must agree with its name. A day without a database row passes on
    // that test alone, and a row without a source hash is compared by its counts and
    // transformations only.
    const bool mismatch = store->FileDate() != date
        || (FRepository->FindFile(date, row)
            && (row.ActiveCount != store->ActiveCount() || row.ExemptCount != store->ExemptCount()
                || row.MaskCount != store->MaskCount() || row.Transformations != store->Transformations()
                || (!row.SourceHash.isEmpty() && row.SourceHash.compare(store->SourceHash(), Qt::CaseInsensitive) != 0)));
    if (mismatch)
        throw EWhiteListError(Format("Plik danych białej listy %s nie zgadza się z wykazem zapisanym w bazie danych "
                                     "- pobierz wykaz ponownie.",
                                     StoreFileName(date)));
    // Assigned only after the comparison, so a rejected file does not become the open store.
    FStore = std::move(store);
    if (FBatchDepth > 0)
        FBatchVerified.insert(date);
    return *FStore;
}

void TWhiteListService::CloseStore()
{
    FStore.reset();
    FBatchVerified.clear();
    FBatchAnswers.clear();
}

// Batches nest: with two calls the depth goes 0, 1, 2, and the time is taken at the first. Each
// call needs its own EndBatch.
void TWhiteListService::BeginBatch()
{
    // One run's checks are one moment: reading the clock for each of
    // thousands of pairs cost a look at the system's zone every time.
    if (FBatchDepth++ == 0)
        FBatchTime = Now();
}

// A surplus call is ignored, so the depth does not go below zero. The outermost end drops the
// remembered answers but leaves the store open for later lookups.
void TWhiteListService::EndBatch()
{
    if (FBatchDepth > 0 && --FBatchDepth == 0) {
        FBatchVerified.clear();
        FBatchAnswers.clear();
    }
}

// A file that OpenStore rejects with EWhiteListError counts as not available, which lets
// PrepareDownload fetch it again. Other exceptions reach the caller. PrepareDownload takes an Id
// of 0 to mean that the day has no database row.
bool TWhiteListService::TryGetFileInfo(const QDate& date, TWhiteListFileInfo& info)
{
    info = TWhiteListFileInfo();
    if (!HasData(date))
        return false;
    try {
        info = OpenStore(date).Info();
        TWhiteListFileInfo row;
        if (FRepository->FindFile(date, row)) {
            info.Id = row.Id;
            info.DownloadedAt = row.DownloadedAt;
            info.DownloadedBy = row.DownloadedBy;
            info.Station = row.Station;
        }
        return true;
    } catch (const EWhiteListError&) {
        info = TWhiteListFileInfo();
        return false;
    }
}

// The run's record is a notice to other workstations, so failing to write it is only logged.
// FSessionId then stays 0 and the download goes on without a record.
void TWhiteListService::BeginDownloadSession(const QDate& date)
{
    FSessionId = 0;
    try {
        TWhiteListDownloadSession session;
        session.FileDate = date;
        session.StartedAt = Now();
        session.Station = FStation;
        session.UserName = FCurrentUser;
        FRepository->StartDownload(session);
        FSessionId = session.Id;
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Biała lista: nie można zapisać znacznika pobierania wykazu: ") + ExceptionText(e));
    }
}

void TWhiteListService::EndDownloadSession(const TWhiteListDownloadResult& result)
{
    if (FSessionId == 0)
        return;
    // Cancellation is tested first and an error is what remains when no other state fits.
    const TWhiteListDownloadState state = result.Cancelled ? wdsCancelled
        : result.NotPublished                             ? wdsNotPublished
        : result.Succeeded()                              ? wdsDownloaded
                                                          : wdsError;
    try {
        FRepository->FinishDownload(FSessionId, state, result.Summary(), Now());
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Biała lista: nie można zapisać zakończenia pobierania wykazu: ") + ExceptionText(e));
    }
    // Cleared even when saving failed, so neither the destructor nor a later download refers to
    // this run again.
    FSessionId = 0;
}

bool TWhiteListService::FindRunningDownload(const QDate& date, TWhiteListDownloadSession& session)
{
    try {
        // A run that started over an hour ago is no longer taken as running, so a workstation that
        // stopped without closing its run does not block the others for good. At 10:00, a run
        // begun at 8:55 is passed over. FSessionId excludes this service's own run.
        return FRepository->FindRunningDownload(DayOf(date), Now().addSecs(-3600), FSessionId, session);
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Biała lista: nie można odczytać znacznika pobierania wykazu: ") + ExceptionText(e));
        session = TWhiteListDownloadSession();
        return false;
    }
}

// True means that the caller must download and then call EndDownloadSession, as a run may have
// been recorded. False means that the result already holds the final answer.
bool TWhiteListService::PrepareDownload(const QDate& date, bool force, TWhiteListDownloadResult& result)
{
    result.FileDate = date;
    if (!FDownloader) {
        result.Error = QStringLiteral("Pobieranie wykazu nie jest dostępne w tym programie.");
        return false;
    }
    if (FDownloading) {
        result.Error = QStringLiteral("Wykaz jest już pobierany.");
        return false;
    }
    if (date > Today()) {
        result.Error = Format("Nie można pobrać wykazu z przyszłego dnia (%s).", IsoDate(date));
        return false;
    }
    result.Executed = true;
    TWhiteListFileInfo info;
    // A usable file ends the matter even with force, which skips only the test for a run
    // elsewhere.
    if (TryGetFileInfo(date, info)) {
        result.AlreadyAvailable = true;
        result.Info = info;
        // The file is in the folder but has no database row, for example because registration
        // failed after an earlier download, so it is registered now.
        if (info.Id == 0)
            RegisterDownloadedFile(result);
        return false;
    }
    TWhiteListDownloadSession other;
    if (!force && FindRunningDownload(date, other)) {
        result.BusyElsewhere = true;
        result.OtherDownload = other;
        return false;
    }
    BeginDownloadSession(date);
    return true;
}

// Works from its arguments alone, because StartDownload runs it on a pool thread while the service
// may change or be destroyed. Returns false when the day's file is not published; other failures
// are thrown.
bool TWhiteListService::DownloadToStore(const std::shared_ptr<IWhiteListDownloader>& downloader, const QDate& date,
                                        const QString& dataDir, const TWhiteListProgressProc& progress,
                                        TWhiteListFileInfo& info)
{
    info = TWhiteListFileInfo();
    if (!downloader)
        throw EWhiteListError(QStringLiteral("Pobieranie wykazu nie jest dostępne w tym programie."));
    if (!QDir().mkpath(dataDir))
        throw EWhiteListError(Format("Nie można utworzyć katalogu %s.", dataDir));
    // The unique part keeps workstations that fetch the same day into a shared folder from writing
    // to one archive. CleanupOldFiles finds leftovers by the ".7z.part" ending.
    const QString partFile = dataDir + u'/' + WhiteListDateText(date) + u'-'
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".7z.part");
    try {
        bool published = downloader->Download(date, partFile, progress);
        if (published)
            info = TWhiteListFlatFile::ProcessArchive(partFile, dataDir + u'/' + TWhiteListStore::FileNameFor(date),
                                                      date, progress);
        QFile::remove(partFile);
        return published;
    } catch (...) {
        QFile::remove(partFile);
        throw;
    }
}

void TWhiteListService::RegisterDownloadedFile(TWhiteListDownloadResult& result)
{
    result.Info.DownloadedAt = Now();
    result.Info.DownloadedBy = FCurrentUser;
    result.Info.Station = FStation;
    // If the day is registered already, the stored row comes back in Info, replacing the user,
    // station and time set above.
    FRepository->RegisterFile(result.Info);
    // Closing the store makes the next lookup open the new file and compare it with the row just
    // registered.
    CloseStore();
    CleanupOldFiles();
}

// Blocks until the download ends. Cancelling works through the progress procedure's own flag,
// since the token is not consulted here. Standard exceptions end up in the result instead of being
// thrown.
TWhiteListDownloadResult TWhiteListService::Download(const QDate& date, const TWhiteListProgressProc& progress,
                                                     bool force)
{
    TWhiteListDownloadResult result;
    const QDate day = DayOf(date);
    try {
        if (!PrepareDownload(day, force, result)) {
            if (result.BusyElsewhere)
                LogInfo(result.Summary());
            return result;
        }
        // Set while the progress procedure can run, so a nested download or a change of folder
        // from inside it is refused.
        FDownloading = true;
        TWhiteListFileInfo info;
        if (DownloadToStore(FDownloader, day, FDataDir, progress, info)) {
            result.Info = info;
            FDownloading = false;
            RegisterDownloadedFile(result);
        } else
            result.NotPublished = true;
    } catch (const std::exception& e) {
        SetFailure(result, e, QStringLiteral("Nie można pobrać wykazu: "));
    }
    FDownloading = false;
    EndDownloadSession(result);
    if (!result.Error.isEmpty())
        LogError(result.Summary());
    else if (result.Succeeded() && !result.AlreadyAvailable)
        LogInfo(result.Summary());
    return result;
}

// When nothing has to be downloaded, onDone is called before this method returns; otherwise it is
// called later from the main thread's event loop. Callers must cope with both.
void TWhiteListService::StartDownload(const QDate& date, const TWhiteListProgressProc& progress,
                                      const TWhiteListDownloadDoneProc& onDone, bool force)
{
    TWhiteListDownloadResult result;
    const QDate day = DayOf(date);
    bool run = false;
    try {
        run = PrepareDownload(day, force, result);
    } catch (const std::exception& e) {
        result.Error = QStringLiteral("Nie można przygotować pobierania wykazu: ") + ExceptionText(e);
    }
    if (!run) {
        if (!result.Error.isEmpty())
            LogError(result.Summary());
        else if (result.BusyElsewhere)
            LogInfo(result.Summary());
        if (onDone)
            onDone(result);
        return;
    }
    FDownloading = true;
    // The token is reused between downloads, so a stop requested in the previous one would
    // otherwise cancel this one at its first report.
    FToken->CancelRequested = false;
    std::shared_ptr<TWhiteListTaskToken> token = FToken;
    std::shared_ptr<IWhiteListDownloader> downloader = FDownloader;
    const QString dataDir = FDataDir;
    // The pool task just passes this pointer along; it is used on the main thread after the
    // Released test.
    TWhiteListService* service = this;
    QThreadPool::globalInstance()->start([=]() mutable {
        int lastPercent = -2;
        TWhiteListStage lastStage = wlsDownload;
        const TWhiteListProgressProc forward = [&](const TWhiteListProgress& p, bool& cancel) {
            // A stop requested by the progress procedure arrives through the token, because that
            // procedure runs later on the main thread. It therefore takes effect at a following
            // report, not at the one that asked for it.
            cancel = token->CancelRequested;
            if (!progress)
                return;
            const int percent = p.Percent();
            // Repeated reports are dropped so the event loop is not flooded: a hundred reports at
            // 42 percent of one stage queue a single call.
            if (p.Stage == lastStage && percent == lastPercent)
                return;
            lastStage = p.Stage;
            lastPercent = percent;
            QueueToMain([token, progress, p] {
                if (token->Released)
                    return;
                bool stop = false;
                progress(p, stop);
                if (stop)
                    token->CancelRequested = true;
            });
        };
        try {
            TWhiteListFileInfo info;
            if (DownloadToStore(downloader, day, dataDir, forward, info))
                result.Info = info;
            else
                result.NotPublished = true;
        } catch (const std::exception& e) {
            SetFailure(result, e, QStringLiteral("Nie można pobrać wykazu: "));
        }
        QueueToMain([token, service, result, onDone] {
            if (token->Released)
                return;
            service->FinishBackgroundDownload(result, onDone);
        });
    });
}

void TWhiteListService::FinishBackgroundDownload(TWhiteListDownloadResult result,
                                                 const TWhiteListDownloadDoneProc& onDone)
{
    // Cleared before onDone runs, so that onDone can start the next download.
    FDownloading = false;
    // Registration precedes EndDownloadSession so that a failure to register is part of the
    // message saved for the run.
    if (result.Succeeded()) {
        try {
            RegisterDownloadedFile(result);
        } catch (const std::exception& e) {
            result.Error = QStringLiteral("Nie można zapisać informacji o pobranym wykazie: ") + ExceptionText(e);
        }
    }
    EndDownloadSession(result);
    if (!result.Error.isEmpty())
        LogError(result.Summary());
    else if (result.Succeeded())
        LogInfo(result.Summary());
    if (onDone)
        onDone(result);
}

void TWhiteListService::CleanupOldFiles()
{
    const QDir dir(FDataDir);
    if (!dir.exists())
        return;
    const QList<QDate> dates = AvailableDates();
    // With FKeepFiles at 3 and five dates, indexes 3 and 4, the two oldest, are removed. A
    // negative setting counts as 0 and removes every day's file.
    for (int i = std::max(FKeepFiles, 0); i < dates.size(); ++i) {
        if (FStore && FStore->FileDate() == dates[i])
            CloseStore();
        QFile::remove(StoreFileName(dates[i]));
    }
    // A younger temporary file may belong to a download still in progress on another workstation,
    // so only those untouched for a day are removed.
    const QDateTime limit = Now().addSecs(-24 * 3600);
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.7z.part"), QStringLiteral("*.hlvwl.*.tmp")},
                                                   QDir::Files)) {
        if (file.lastModified() < limit)
            QFile::remove(file.absoluteFilePath());
    }
}

// The hash is returned even when the pair is not found, so the check can record what was searched
// for. It is built from the file's date and transformation count, so it has to be computed against
// the store being searched.
void TWhiteListService::LookupHash(TWhiteListStore& store, const QString& nip, const QString& account, QString& hash,
                                   TWhiteListResult& outcome)
{
    hash = WhiteListPairHash(store.FileDate(), nip, account, store.Transformations());
    TWhiteListSection section;
    outcome = store.Find(hash, section) ? (section == wssActive ? wlrActive : wlrExempt) : wlrNotFound;
}

// Saving comes before logging: if the save throws, no log line claims a check that was not
// recorded.
TWhiteListCheck TWhiteListService::Check(const QString& nip, const QString& account, const QDate& date,
                                         const QString& reference)
{
    TWhiteListCheck check = Lookup(nip, account, date, reference);
    SaveCheck(check);
    LogCheck(check);
    return check;
}

// Neither saves nor logs, so a caller with many pairs can do both separately. Input is validated
// before the store is opened, so a wrong number is reported even when the day has no data.
TWhiteListCheck TWhiteListService::Lookup(const QString& nip, const QString& account, const QDate& date,
                                          const QString& reference)
{
    const QString normalNip = WhiteListNip(nip);
    if (!IsValidWhiteListNip(normalNip))
        throw EWhiteListError(Format("Nieprawidłowy NIP \"%s\" - podaj 10 cyfr z poprawną sumą kontrolną.", nip));
    const QString normalAccount = WhiteListAccount(account);
    // An empty account is allowed and looks up the tax number alone. Emptiness is judged on the
    // entered text, so text that normalises to nothing still has to pass IsValidNrb.
    if (!account.trimmed().isEmpty() && !IsValidNrb(normalAccount))
        throw EWhiteListError(
            Format("Nieprawidłowy numer rachunku \"%s\" - podaj polski numer NRB (26 cyfr) z poprawną sumą kontrolną.",
                   account.trimmed()));
    TWhiteListStore& store = OpenStore(DayOf(date));
    TWhiteListCheck check;
    check.Nip = normalNip;
    check.AccountNumber = normalAccount;
    check.FileDate = store.FileDate();
    check.CheckedBy = FCurrentUser;
    check.Reference = reference.trimmed();
    // The pair's answer depends on the day's file alone, which a batch keeps open.
    const QString key = FBatchDepth > 0 ? IsoDate(check.FileDate) + u'|' + normalNip + u'|' + normalAccount : QString();
    // Only the hash, outcome and mask are reused; the reference and user belong to each check.
    // Outside a batch both sides are the end iterator, so the lookup always runs.
    if (const auto known = FBatchDepth > 0 ? FBatchAnswers.constFind(key) : FBatchAnswers.constEnd();
        known != FBatchAnswers.constEnd()) {
        check.Hash = known->Hash;
        check.Outcome = known->Outcome;
        check.Mask = known->Mask;
    } else {
        LookupHash(store, normalNip, normalAccount, check.Hash, check.Outcome);
        // Masks are tried only after the exact account has missed. The first mask that gives a hit
        // wins; if none does, the check keeps the hash of the exact pair.
        if (check.Outcome == wlrNotFound && !normalAccount.isEmpty()) {
            for (const QString& mask : store.MasksForBank(WhiteListBankId(normalAccount))) {
                const QString masked = ApplyWhiteListMask(normalAccount, mask);
                if (masked.isEmpty())
                    continue;
                QString hash;
                TWhiteListResult outcome;
                LookupHash(store, normalNip, masked, hash, outcome);
                if (outcome != wlrNotFound) {
                    check.Hash = hash;
                    check.Outcome = outcome;
                    check.Mask = mask;
                    break;
                }
            }
        }
        // Misses are remembered too, which spares repeated pairs the whole pass over the bank's
        // masks.
        if (FBatchDepth > 0)
            FBatchAnswers.insert(key, TPairAnswer{check.Hash, check.Outcome, check.Mask});
    }
    check.CheckedAt = FBatchDepth > 0 ? FBatchTime : Now();
    return check;
}

void TWhiteListService::SaveCheck(TWhiteListCheck& check) { FRepository->SaveCheck(check); }

namespace {

// Used for single and grouped logging, so both give the same wording.
QString CheckLine(const TWhiteListCheck& check, const QString& user)
{
    return QStringLiteral("Biała lista - sprawdzenie: ") + WhiteListCheckText(check)
           + (user.isEmpty() ? QString() : QStringLiteral(" Użytkownik ") + user + u'.');
}

} // namespace

void TWhiteListService::LogCheck(const TWhiteListCheck& check) { LogInfo(CheckLine(check, FCurrentUser)); }

// Hands all lines to the log in one call, for callers that ran many lookups.
void TWhiteListService::LogChecks(const QList<TWhiteListCheck>& checks)
{
    QStringList lines;
    lines.reserve(checks.size());
    for (const TWhiteListCheck& check : checks)
        lines << CheckLine(check, FCurrentUser);
    LogLines(TLogLevel::Info, lines);
}

void StartWhiteListAfterLogin(TWhiteListService* service, const QString& login, bool automaticDownload)
{
    if (!service)
        return;
    // Set before the download starts, because the run's record and the file's row take the user's
    // name from it.
    service->SetCurrentUser(login);
    if (automaticDownload && service->CanDownload() && !service->Downloading() && !service->HasData(service->Today()))
        service->StartDownload(service->Today(), {}, {}, false);
}

void ApplyWhiteListDataDir(TWhiteListService* service, const QString& folder)
{
    if (!service)
        return;
    // Normalised the same way as in SetDataDir, so a blank setting or a trailing delimiter is not
    // mistaken for a change, which would close the open store for nothing.
    const QString wanted =
        WithoutTrailingDelimiter(folder.trimmed().isEmpty() ? TWhiteListService::DefaultDataDir() : folder.trimmed());
    if (wanted.compare(service->DataDir(), Qt::CaseInsensitive) == 0)
        return;
    try {
        // Throws while a download is running; the previous folder then stays in use and the reason
        // goes to the log.
        service->SetDataDir(wanted);
        LogInfo(QStringLiteral("Biała lista - katalog danych: ") + wanted + u'.');
    } catch (const EWhiteListError& e) {
        LogWarning(e.Message());
    }
}

} // namespace vendaro
