/*
 * Runs a reading on the global thread pool and lets the main thread call it off through a flag
 * that both sides share. Start gives each load its own token; the loader holds one reference and
 * the worker's channel another, so the flag outlives whichever side ends first. Cancel sets the
 * flag and drops the loader's reference, after which steps of that load no longer run.
 */
#include "ui/grid/GridLoad.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>

namespace vendaro {

struct TGridLoadChannel::TToken {
    std::atomic<bool> Cancelled{false};
};

bool TGridLoadChannel::Cancelled() const { return FToken->Cancelled.load(); }

bool TGridLoadChannel::Deliver(std::function<void()> step) const
{
    if (FToken->Cancelled)
        return false;
    // The step checks again on the main thread, where a cancel is made: what
    // was queued before the cancel never reaches a window that went on.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [token = FToken, step = std::move(step)] {
            if (!token->Cancelled)
                step();
        },
        Qt::QueuedConnection);
    return true;
}

// Doesn't wait for the worker. Steps made by StartRecords hold a pointer to the loader, so the
// flag must be set before the loader is gone.
TGridLoad::~TGridLoad() { Cancel(); }

bool TGridLoad::CanReadOnWorker(const TDbConnection& connection)
{
    if (!connection.IsOpen())
        return false;
    const TDbOpenParams& params = connection.Params();
    if (params.Dialect != TDbDialect::SQLite)
        return true;
    // SQLite keeps a memory database, or one with an empty name, private to its connection; a
    // second connection would read an empty one.
    const QString file = params.Database.trimmed();
    return !file.isEmpty() && file != QStringLiteral(":memory:") && !file.startsWith(QStringLiteral("file::memory:"));
}

void TGridLoad::Start(std::function<void(const TGridLoadChannel& channel)> read)
{
    Cancel();
    // A new token rather than a cleared flag: the older worker still looks at its own, which must
    // stay cancelled.
    FToken = std::make_shared<TGridLoadChannel::TToken>();
    QThreadPool::globalInstance()->start([channel = TGridLoadChannel(FToken), read = std::move(read)] { read(channel); });
}

void TGridLoad::Cancel()
{
    // The flag is set before the reference is dropped, since afterwards the loader can't reach it.
    if (FToken)
        FToken->Cancelled = true;
    FToken.reset();
}

std::unique_ptr<TDbConnection> TGridLoad::OpenWorkerConnection(const TDbOpenParams& params)
{
    auto connection = std::make_unique<TDbConnection>();
    TDbOpenParams own = params;
    own.CreateIfMissing = false;
    connection->Open(own);
    return connection;
}

} // namespace vendaro
