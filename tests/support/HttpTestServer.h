/*
 * Runs an httplib server on a thread of its own and keeps a copy of each GET or POST it receives.
 * The constructor returns once the server is listening, so a test can build a client from Url() at
 * once and read Requests() afterwards. Handlers run on the server's threads, so FLock guards the
 * handler and the recorded list. The free functions at the end are ready-made handlers that answer
 * too slowly or with too much data.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for the tests of the program's HTTP clients: every
// request is recorded and answered by the test's handler.
#include <QByteArray>
#include <QList>
#include <QString>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vendaro::test {

struct TRecordedRequest {
    QString Method;
    QString Path;  // with the query
    QByteArray Body;
    httplib::Headers Headers;

    // A missing header and one with an empty value both read as empty text; HasHeader tells them
    // apart.
    QString Header(const char* name) const
    {
        auto it = Headers.find(name);
        return it == Headers.end() ? QString() : QString::fromStdString(it->second);
    }
    bool HasHeader(const char* name) const { return Headers.find(name) != Headers.end(); }
};

class THttpTestServer {
public:
    using THandler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit THttpTestServer(THandler handler = {}) : FHandler(std::move(handler))
    {
        auto record = [this](const httplib::Request& request, httplib::Response& response) {
            // The handler is copied under the lock but called after its release, so a slow answer
            // does not block Requests() or SetHandler(), and a handler may call either without
            // deadlock.
            THandler handler;
            {
                std::lock_guard guard(FLock);
                TRecordedRequest r;
                r.Method = QString::fromStdString(request.method);
                r.Path = QString::fromStdString(request.target);
                r.Body = QByteArray::fromStdString(request.body);
                r.Headers = request.headers;
                FRequests.append(r);
                handler = FHandler;
            }
            if (handler)
                handler(request, response);
        };
        FServer.Get(".*", record);
        FServer.Post(".*", record);
        // Binding comes before the thread starts, so FPort is already set when the first request
        // can arrive.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~THttpTestServer() { Stop(); }

    void Stop()
    {
        // The joinable check lets the destructor run after an explicit Stop() without joining
        // twice.
        if (FThread.joinable()) {
            FServer.stop();
            FThread.join();
        }
    }
    // Applies to later requests; one that has already copied the old handler finishes with it.
    void SetHandler(THandler handler)
    {
        std::lock_guard guard(FLock);
        FHandler = std::move(handler);
    }
    int Port() const { return FPort; }
    QString Url(const QString& path = QString()) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path);
    }
    QList<TRecordedRequest> Requests() const
    {
        std::lock_guard guard(FLock);
        return FRequests;
    }

private:
    httplib::Server FServer;
    int FPort = 0;
    std::thread FThread;
    mutable std::mutex FLock;
    THandler FHandler;
    QList<TRecordedRequest> FRequests;
};

// Hostile answers, for the limits of the clients.

// Two bytes, then a pause of 200 ms, for ever (until the client leaves).
inline void DripAnswer(const httplib::Request&, httplib::Response& response)
{
    // At 2 bytes per 200 ms, 30 seconds bring only 300 bytes, so a size limit or a timeout between
    // reads hardly notices it. A failed write returns false and ends the answer.
    response.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return sink.write("  ", 2);
    });
}

// Pieces of 64 KB without end (until the client leaves); `sent` counts them when given.
inline THttpTestServer::THandler EndlessAnswer(std::shared_ptr<std::atomic<qint64>> sent = {})
{
    return [sent](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [sent](size_t, httplib::DataSink& sink) {
            static const std::string piece(64 * 1024, '[');
            // Counted before the write, so a piece the client no longer takes is included.
            if (sent)
                *sent += qint64(piece.size());
            return sink.write(piece.data(), piece.size());
        });
    };
}

// An answer that announces 8 GB in its Content-Length.
inline void OversizeAnswer(const httplib::Request&, httplib::Response& response)
{
    // Starting with size_t keeps the product, 8589934592, out of int arithmetic, where it would
    // overflow.
    response.set_content_provider(size_t(8) * 1024 * 1024 * 1024, "application/json",
                                  [](size_t, size_t length, httplib::DataSink& sink) {
                                      static const std::string piece(64 * 1024, ' ');
                                      // `length` is what is still owed, so the last piece never
                                      // exceeds the announced size.
                                      return sink.write(piece.data(), std::min(length, piece.size()));
                                  });
}

}  // namespace vendaro::test
