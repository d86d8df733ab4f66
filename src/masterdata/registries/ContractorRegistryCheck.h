#pragma once
// Checking many contractors at once: the choice of contractors, the pass over the
// local flat file, the batched REGON and VAT-list queries and the VIES numbers on
// a few threads, then applying, saving and summarising on the main thread. The
// query part touches no database and no window, so it runs on a worker thread.
#include "masterdata/company/Contractor.h"
#include "masterdata/contractors/ContractorCheckHistory.h"
#include "masterdata/registries/OnlineRegistry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace vendaro {

class TContractorRegistry;
class TContractorRepository;
class TOnlineRegistryService;

// ---- sharing results across companies ----------------------------------------------------

struct TContractorShareResult {
    int Updated = 0;        // contractors saved in other companies
    int Companies = 0;      // other companies with at least one contractor saved
    int SourceUpdated = 0;  // contractors saved in the source company itself
    int Skipped = 0;        // other companies left unchanged: the user may not edit their contractors
    QStringList Messages;

    QString Summary() const;
};

// Whether the user may change the contractors of a company (by id).
using TCompanyEditRight = std::function<bool(int companyId)>;

// Writes check-history entries; a failure other than ECompanyError becomes a message.
void StoreContractorChecks(TContractorCheckHistory* history, const TContractorChecks& checks, QStringList& messages);

// ---- bulk check runs ---------------------------------------------------------------------

struct TContractorCheckItem {
    TContractor Contractor;  // changed in place by the file pass
    bool UsedFile = false;
    bool FileStatusKnown = false;
};
using TContractorCheckItems = QList<TContractorCheckItem>;

struct TContractorViesCheck {
    int Index = 0;  // of the item in the item list
    TViesResult Result;
    QString Error;
};
using TContractorViesChecks = QList<TContractorViesCheck>;

// The answers of one query run; a value that a worker hands to the main thread.
struct TContractorRegistryBatch {
    QList<TNipLookup> Lookups;
    TContractorViesChecks Vies;
    QString Error;
    bool Cancelled = false;
};

// Status text, finished queries, all queries; False stops the run. Called from worker
// threads (one at a time): it must not touch windows.
using TContractorCheckProgress = std::function<bool(const QString& text, int done, int total)>;

struct TContractorCheckResult {
    int Checked = 0;
    int Active = 0;
    int NotActive = 0;
    int RegonFound = 0;
    int Saved = 0;
    int Failed = 0;
    QStringList Messages;
    TContractors Contractors;  // registry data or account statuses changed: for sharing

    QString Summary() const;
};

// The number of VIES threads of a run.
extern int ViesThreadCount;

bool IsRegistryCheckable(const TContractor& contractor);
bool NeedsRegistryCheck(const TContractor& contractor, const QDateTime& date, int days);
TContractorCheckItems ContractorCheckItems(const TContractors& contractors);
void CheckItemsAgainstWhiteListFile(TContractorCheckItems& items, TContractorRegistry* registry);
QStringList CheckItemNips(const TContractorCheckItems& items, bool skipKnown);
int VatQueryCount(int nipCount);
QList<QStringList> NipBatches(const QStringList& nips, int batchSize);
QList<int> ViesCheckIndexes(const TContractorCheckItems& items, bool viesForNip);

// Uses no database and no window; meant for a worker thread.
TContractorRegistryBatch QueryRegistriesForContractors(const TContractorCheckItems& items,
                                                       TOnlineRegistryService* service, const QString& requesterNip,
                                                       bool queryRegon, bool viesForNip,
                                                       const TContractorCheckProgress& progress);

// The VIES checks of one batch, on up to the given number of threads.
class TViesRun {
public:
    TViesRun() = default;
    TViesRun(const TViesRun&) = delete;
    TViesRun& operator=(const TViesRun&) = delete;

    TContractorCheckItems Items;
    QList<int> Indexes;
    TOnlineRegistryService* Service = nullptr;
    QString RequesterNip;
    TContractorCheckProgress Progress;
    int Done = 0;
    int Total = 0;

    void Run(int threads);
    void Work();
    TContractorViesChecks Checks() const;
    bool Cancelled() const;
    std::exception_ptr Fatal() const;

private:
    mutable std::mutex FLock;
    int FNext = 0;
    TContractorViesChecks FResults;
    QList<bool> FFinished;
    bool FCancelled = false;
    std::exception_ptr FFatal;
};

// The query part of a run on a pool thread, for a window: progress and the batch come back
// by queued calls on the thread of `context` (nothing arrives once it is destroyed). An
// exception that escapes the queries becomes the batch's Error. The service must outlive
// the run.
class TContractorQueryRun {
public:
    using TProgressProc = std::function<void(const QString& text, int done, int total)>;
    using TDoneProc = std::function<void(const TContractorRegistryBatch& batch)>;

    static std::shared_ptr<TContractorQueryRun> Start(QObject* context, const TContractorCheckItems& items,
                                                      TOnlineRegistryService* service, const QString& requesterNip,
                                                      bool queryRegon, bool viesForNip, TProgressProc progress,
                                                      TDoneProc done);
    // The run stops before its next query; what came is still delivered.
    void Cancel() { FCancel = true; }
    bool CancelRequested() const { return FCancel; }

private:
    std::atomic<bool> FCancel{false};
};

void AddUniqueMessage(QStringList& messages, const QString& text);
bool ApplyRegistryBatch(TContractor& contractor, const TContractorRegistryBatch& batch, int itemIndex, bool usedFile,
                        bool fileStatusKnown, const QDateTime& checkedAt, QStringList& messages);
TContractorCheckResult CheckContractorsInRegistries(const TContractorCheckItems& items,
                                                    const TContractorRegistryBatch& batch,
                                                    TContractorRepository& contractors, const QDateTime& checkedAt,
                                                    TContractorCheckHistory* history, const QString& user,
                                                    const QString& documentKind, int documentId,
                                                    const QString& document);

}  // namespace vendaro
