/*
 * Requests are answered on the HTTP library's threads while the test thread changes what is
 * served. The GET handler copies the file body and the mode in one locked step and then works from
 * those copies, so a later Put or SetMode affects the next request, not a response already under
 * way. The constructor returns once the server is running, and the destructor ends slow bodies
 * before it joins the listening thread.
 */
#pragma once
// A small HTTP server on 127.0.0.1 standing in for the ministry's flat-file
// folder: archives by name, a cut-short body, a body without a length, and a
// slow body that a test can cancel.
#include <QByteArray>
#include <QHash>
#include <QString>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace vendaro::test {

class TFlatFileServer {
public:
    // fmCutShort and fmSlow announce the full body length before sending; fmNoLength sends chunks
    // and announces none.
    enum TMode { fmNormal, fmCutShort, fmNoLength, fmSlow };

    TFlatFileServer()
    {
        FServer.Get("/pliki/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
            const QString name = QString::fromStdString(request.matches[1]);
            QByteArray body;
            TMode mode;
            {
                // The lock covers just the lookup and the copies. Sending happens outside it, so a
                // slow body does not block Put or Hits.
                std::lock_guard guard(FLock);
                // Counted before the lookup, so requests answered with 404 are included.
                ++FHits;
                if (!FFiles.contains(name)) {
                    response.status = 404;
                    response.set_content("Not Found", "text/plain");
                    return;
                }
                body = FFiles.value(name);
                mode = FMode;
            }
            // Tested after the lookup: with 503 set, a stored name gets 503 but an unknown one
            // still gets 404.
            if (FStatus != 200) {
                response.status = FStatus;
                return;
            }
            // The content providers run after this handler has returned, so they share ownership
            // of the bytes.
            const auto data = std::make_shared<std::string>(body.toStdString());
            switch (mode) {
            case fmNormal: response.set_content(*data, "application/x-7z-compressed"); break;
            case fmCutShort:
                response.set_content_provider(data->size(), "application/x-7z-compressed",
                                              [data](size_t offset, size_t, httplib::DataSink& sink) {
                                                  // For 1000 bytes the first call sends 500; the
                                                  // second arrives with offset 500 and fails, with
                                                  // 1000 announced.
                                                  if (offset >= data->size() / 2)
                                                      return false; // the connection drops
                                                  sink.write(data->data(), data->size() / 2);
                                                  return true;
                                              });
                break;
            case fmNoLength:
                response.set_chunked_content_provider("application/x-7z-compressed",
                                                      [data](size_t offset, httplib::DataSink& sink) {
                                                          if (offset >= data->size()) {
                                                              sink.done();
                                                              return true;
                                                          }
                                                          // A body of 2500 bytes goes out as 1000, 1000 and
                                                          // 500; the call at offset 2500 then ends it.
                                                          const size_t n = std::min<size_t>(1000, data->size() - offset);
                                                          sink.write(data->data() + offset, n);
                                                          return true;
                                                      });
                break;
            case fmSlow:
                response.set_content_provider(data->size(), "application/x-7z-compressed",
                                              [this, data](size_t offset, size_t, httplib::DataSink& sink) {
                                                  if (FStopping)
                                                      return false;
                                                  // At 100 bytes per 20 ms, a body of 10,000 bytes
                                                  // takes at least 2 seconds, which leaves time to
                                                  // cancel.
                                                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                                  sink.write(data->data() + offset, std::min<size_t>(100, data->size() - offset));
                                                  return true;
                                              });
                break;
            }
        });
        // Binding comes before the thread starts, so FPort is already known to Base() when the
        // constructor returns.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TFlatFileServer()
    {
        // Set before stopping, so a slow body ends at its next piece instead of delaying the join.
        FStopping = true;
        FServer.stop();
        FThread.join();
    }

    QString Base() const { return QStringLiteral("http://127.0.0.1:%1/pliki").arg(FPort); }
    void Put(const QString& name, const QByteArray& body)
    {
        std::lock_guard guard(FLock);
        FFiles.insert(name, body);
    }
    void SetMode(TMode mode)
    {
        std::lock_guard guard(FLock);
        FMode = mode;
    }
    void SetStatus(int status) { FStatus = status; }
    int Hits()
    {
        std::lock_guard guard(FLock);
        return FHits;
    }

private:
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    // Guards FFiles, FMode and FHits; the status and the stop flag are atomic and are read without
    // it.
    std::mutex FLock;
    QHash<QString, QByteArray> FFiles;
    TMode FMode = fmNormal;
    std::atomic<int> FStatus{200};
    std::atomic<bool> FStopping{false};
    int FHits = 0;
};

} // namespace vendaro::test
