#pragma once
// The rate a foreign-currency document needs: the central bank's table A rate
// of the last publication day before its event date, downloaded on demand;
// manual rates with their rules; the current year brought up to date.
#include "masterdata/rates/ExchangeRateRepository.h"

#include <QDateTime>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;

// The outcome of one synchronisation.
struct TExchangeRateSyncResult {
    bool Executed = false;   // the missing days were determined
    QDate DateFrom;          // first missing publication day; invalid when none
    QDate DateTo;            // last missing publication day
    int MissingDays = 0;
    int TablesDownloaded = 0;
    int RatesSaved = 0;
    QString Error;

    bool Succeeded() const { return Executed && Error.isEmpty(); }
    // One line for the log and the window.
    QString Summary() const;
};

using TExchangeRateSyncDoneProc = std::function<void(const TExchangeRateSyncResult&)>;
// Opens a new connection on the calling (worker) thread; the caller owns it.
using TExchangeRateConnectFunc = std::function<std::unique_ptr<TDbConnection>()>;

// Main thread only, with its repository's connection. Background work shares
// only a liveness mark with it: once the service is gone, their completions
// (queued to the main thread) store nothing and call nobody.
class TExchangeRateService {
public:
    // Refuses a missing repository; without a client the service never downloads.
    TExchangeRateService(TExchangeRateRepository* repository, std::shared_ptr<INbpRatesClient> client);
    ~TExchangeRateService();
    TExchangeRateService(const TExchangeRateService&) = delete;
    TExchangeRateService& operator=(const TExchangeRateService&) = delete;

    TExchangeRateRepository& Repository() const { return *FRepository; }
    // When set, it replaces the program clock everywhere in the service.
    void SetClock(std::function<QDateTime()> clock) { FClock = std::move(clock); }
    const QString& CurrentUser() const { return FCurrentUser; }
    void SetCurrentUser(const QString& login) { FCurrentUser = login; }
    QDateTime CurrentTime() const;
    QDate Today() const;
    bool CanDownload() const { return FClient != nullptr; }

    // "PLN" is 1 without a read; other currencies from the store, downloading
    // the 14 days before the day when the expected table is missing. False with
    // a Polish message; database errors of the lookups pass through.
    bool TryGetPreviousDayRate(const QString& currency, const QDate& date, TExchangeRate& rate, QString& error);
    // The same, raising EExchangeRateError with the message.
    TExchangeRate GetPreviousDayRate(const QString& currency, const QDate& date);
    // A warning when the rate is older than the publication day before `date`.
    static QString RateDateWarning(const TExchangeRate& rate, const QDate& date);

    // Refuses a future day and a day without tables; fills the user; logs.
    void SaveManualRate(TExchangeRate& rate);
    void DeleteManualRate(int id);

    // Downloads and stores the tables of a range; the number of rates inserted.
    int DownloadRates(const QDate& from, const QDate& to);
    QList<QDate> MissingDaysOfCurrentYear();
    // The publication days of `now`'s year up to today (from 12:30) or yesterday,
    // after the checked-until mark and without a downloaded rate.
    static QList<QDate> MissingDaysOfYear(TExchangeRateRepository& repository, const QDateTime& now);

    TExchangeRateSyncResult SyncCurrentYear();
    // Plans here, downloads on a pool thread, stores on the main thread.
    void StartSyncCurrentYear(TExchangeRateSyncDoneProc onDone);
    // Plans and downloads on a pool thread through a connection of its own;
    // without `connect` the same as StartSyncCurrentYear.
    void StartBackgroundSyncCurrentYear(TExchangeRateConnectFunc connect, TExchangeRateSyncDoneProc onDone);

private:
    struct TSyncToken {
        bool Released = false; // set and read on the main thread only
    };

    bool PlanSync(TExchangeRateSyncResult& result);
    void ApplyTables(TExchangeRateSyncResult& result, const std::vector<TNbpTable>& tables);
    static void QueueFinish(std::shared_ptr<TSyncToken> token, TExchangeRateService* service,
                            TExchangeRateSyncResult result, std::vector<TNbpTable> tables, QString error,
                            TExchangeRateSyncDoneProc onDone);
    void FinishSync(TExchangeRateSyncResult result, const std::vector<TNbpTable>& tables, const QString& error,
                    const TExchangeRateSyncDoneProc& onDone);

    TExchangeRateRepository* FRepository;
    std::shared_ptr<INbpRatesClient> FClient;
    std::function<QDateTime()> FClock;
    QString FCurrentUser;
    std::shared_ptr<TSyncToken> FToken;
};

} // namespace vendaro
