#pragma once
// The one store of the de minimis register (migration module
// "PomocDeMinimis"): the aids, the applicant data of each company and the
// downloaded base rates, and the daily background refresh of those rates. A
// plain class over a connection it does not own, not bound to one company.
#include "assets/DeMinimis.h"
#include "assets/DeMinimisRates.h"
#include "core/Providers.h"

#include <functional>

namespace vendaro {

class TDbConnection;
class TDbMigrator;
class TDbQuery;

inline const QString kDeMinimisMigrationModule = QStringLiteral("PomocDeMinimis");

int DeMinimisSchemaVersionCount();
QString DeMinimisSchemaStepDescription(int version);
// The statements of one step for the connection's database, in the order they run.
QStringList DeMinimisSchemaStatements(const TDbConnection& connection, int version);
// Registers the steps on the program's migrator, the module deferred (it
// runs on the repository's first use). Safe to call more than once.
void RegisterDeMinimisMigrations();
// The steps up to `lastVersion` (all with 0) on the given migrator (tests).
void RegisterDeMinimisMigrations(TDbMigrator& migrator, int lastVersion = 0);

// Whether the connection handed to the rate refresh is still the session's open one.
using TDeMinimisAliveFunc = std::function<bool()>;
// The download of the published base-rate list (DownloadBaseRates unless a test gives another).
using TDeMinimisRatesDownloadFunc = std::function<bool(TDeMinimisBaseRates& rows, QString& message)>;

class TDeMinimisRepository {
public:
    // Raises EDeMinimisError without a connection.
    explicit TDeMinimisRepository(TDbConnection* connection);

    // Brings "PomocDeMinimis" up to date, once per object; a failure raises
    // EDeMinimisError and is tried again on the next call.
    void CreateSchema();

    // The company's aids, newest grant day first, then highest id first.
    TDeMinimisAids GetAids(int companyId);
    bool FindById(int id, TDeMinimisAid& aid);
    // The newest standing one-off aid of the asset.
    bool FindByAsset(int companyId, int assetId, TDeMinimisAid& aid);
    // The newest holiday aid of the owner for the month of the day.
    bool FindHoliday(int companyId, int ownerId, const QDate& month, TDeMinimisAid& aid, bool includeCancelled);
    // Cleans, checks and stores the aid; `aid` receives the stored record with
    // its id and times. No version check: the last save wins.
    void Save(TDeMinimisAid& aid, const QString& user);
    // Cancels the standing one-off aid of an asset returned to its seller;
    // false when there is none.
    bool CancelForReturnedAsset(int companyId, int assetId, const QDate& returnDate, const QString& document,
                                const QString& user, TDeMinimisAid& aid);
    // A missing row is no error.
    void Delete(int id);

    bool FindApplicant(int companyId, TDeMinimisApplicant& applicant);
    void SaveApplicant(TDeMinimisApplicant& applicant);

    // The stored rows, newest period first; `downloadedAt` the latest download (invalid when none).
    TDeMinimisBaseRates GetBaseRates(QDateTime& downloadedAt);
    // Replaces the stored rows in one transaction (or the caller's); an empty list keeps them.
    void SaveBaseRates(const TDeMinimisBaseRates& rates, const QDateTime& downloadedAt);

    // Session start, main thread: the stored rows become the downloaded list;
    // when nothing was stored today, a pool task downloads the list and hands
    // the rows back to the main thread, which stores them while `isAlive`
    // still answers true. True when a download was started.
    static bool StartRatesUpdate(TDbConnection& connection, const TDeMinimisAliveFunc& isAlive, const QDate& today,
                                 const TDeMinimisRatesDownloadFunc& download = {});

    TDbConnection& Connection() const { return *FConnection; }

private:
    TDeMinimisAids QueryAids(const QString& sql, const std::function<void(TDbQuery&)>& params);
    void CheckDuplicates(const TDeMinimisAid& aid);

    TDbConnection* FConnection;
    bool FSchemaReady = false;
};

// The slot through which the start refreshes the base rates; the fixed-asset
// area fills it. Empty while the module is not in the program.
using TDeMinimisRatesStartFunc =
    std::function<void(TDbConnection& connection, const TDeMinimisAliveFunc& isAlive, const QDate& today)>;
using DeMinimisRatesStartProvider = TProviderKey<TDeMinimisRatesStartFunc, "DeMinimisRatesStart">;

} // namespace vendaro
