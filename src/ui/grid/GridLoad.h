#pragma once
// A list's records read on a worker thread. The worker opens a connection of
// its own to the window's database (a connection belongs to the thread that
// opened it), reads, and hands the records to the window by queued calls on
// the main thread: the first screen as soon as the statement gives it, then
// all records when the reading ends (the window sorts, groups and sums them
// then). A new load, Cancel or the loader's end drops whatever an older load
// still hands over, and its worker stops reading at the next record.
//
//     FLoad.StartRecords<TInvoiceListItem>(FRepository->Connection(), 100,
//         [filter, company](TDbConnection& c, const TInvoiceListRowFunc& row) {
//             TInvoiceRepository::ListRows(c, company, filter, row); },
//         [this](const QList<TInvoiceListItem>& first) { ... },
//         [this](QList<TInvoiceListItem> all, const QString& error) { ... });
#include "base/Exceptions.h"
#include "platform/db/DbConnection.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace vendaro {

// What a worker's reading holds of its load: whether it was cancelled, and
// the way to the main thread.
class TGridLoadChannel {
public:
    struct TToken;
    explicit TGridLoadChannel(std::shared_ptr<TToken> token) : FToken(std::move(token)) {}
    bool Cancelled() const;
    // Queues `step` to the main thread, where it runs unless the load was
    // cancelled by then; false when it is cancelled already.
    bool Deliver(std::function<void()> step) const;

private:
    std::shared_ptr<TToken> FToken;
};

class TGridLoad {
public:
    TGridLoad() = default;
    ~TGridLoad();
    TGridLoad(const TGridLoad&) = delete;
    TGridLoad& operator=(const TGridLoad&) = delete;

    // True when the database can be read by a second connection (not a
    // database held in memory by this connection alone).
    static bool CanReadOnWorker(const TDbConnection& connection);

    // Runs `read` on a thread of the program's worker pool; a load still
    // running is cancelled first.
    void Start(std::function<void(const TGridLoadChannel& channel)> read);
    // Records of type R through `read(connection, row)`, which calls `row` for
    // each record and stops when it returns false. `first` gets the first
    // `firstCount` records as soon as they are read (none for a negative
    // count), `done` all of them with
    // the error's text when the reading failed; both run on the main thread.
    template <class R>
    void StartRecords(const TDbConnection& connection, int firstCount,
                      std::function<void(TDbConnection&, const std::function<bool(R&&)>&)> read,
                      std::function<void(const QList<R>& first)> first,
                      std::function<void(QList<R>& all, const QString& error)> done);
    void Cancel();
    // A load runs: started, neither finished nor cancelled.
    bool Running() const { return FToken != nullptr; }
    // The last step of a load started by Start tells so (StartRecords does
    // by itself).
    void Finished() { FToken.reset(); }
    // A worker's own connection to the database of `params` (the program's
    // connection's Params()); it never makes a database that is not there.
    static std::unique_ptr<TDbConnection> OpenWorkerConnection(const TDbOpenParams& params);

private:
    std::shared_ptr<TGridLoadChannel::TToken> FToken;
};

template <class R>
void TGridLoad::StartRecords(const TDbConnection& connection, int firstCount,
                             std::function<void(TDbConnection&, const std::function<bool(R&&)>&)> read,
                             std::function<void(const QList<R>& first)> first,
                             std::function<void(QList<R>& all, const QString& error)> done)
{
    const TDbOpenParams params = connection.Params();
    // The steps end the load on the main thread before the window sees the
    // records, so that the window may start the next load from them.
    auto finish = [this, done = std::move(done)](QList<R>& all, const QString& error) {
        Finished();
        done(all, error);
    };
    Start([params, firstCount, read = std::move(read), first = std::move(first),
           finish = std::move(finish)](const TGridLoadChannel& channel) {
        QList<R> records;
        QString error;
        try {
            const std::unique_ptr<TDbConnection> worker = OpenWorkerConnection(params);
            read(*worker, [&](R&& record) {
                if (channel.Cancelled())
                    return false;
                records.append(std::move(record));
                if (records.size() == firstCount && first)
                    return channel.Deliver([first, screen = records] { first(screen); });
                return true;
            });
        } catch (const std::exception& e) {
            error = ExceptionText(e);
        } catch (...) {
            error = QStringLiteral("Nieznany błąd.");
        }
        channel.Deliver([finish, records = std::move(records), error]() mutable { finish(records, error); });
    });
}

} // namespace vendaro
