/*
 * Serves byte arrays over local HTTP from a background thread and makes keys and signatures, so
 * that a test can play the remote side of a download. A test puts files under relative paths,
 * gives the program the base address and later reads how often each path was asked for. Request
 * handlers and the test thread share the files, the counters and the gate under one mutex. Closing
 * the gate holds requests in flight, which lets a test look at the state during a download, while
 * the event loop helper lets main-thread work go on until a condition holds.
 */
#pragma once
// A small HTTP server on 127.0.0.1 standing in for the maker's service, and
// the content-signing key pair of a test.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QThread>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vendaro::test {

class TSchemaService {
public:
    TSchemaService()
    {
        FServer.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(FLock);
            // The hit is counted before the wait, so a test can see that a request has arrived
            // while the gate still holds it.
            ++FHits[QString::fromStdString(request.path)];
            // Waiting releases the lock, so Put, Hits and OpenGate work meanwhile. After 20 s the
            // request goes on even with the gate closed, which keeps a forgotten gate from hanging
            // the run.
            FGateChanged.wait_for(lock, std::chrono::seconds(20), [this] { return FGateOpen; });
            // The lookup comes after the wait, so a file put while the gate was closed is already
            // served.
            const auto it = FFiles.constFind(QString::fromStdString(request.path));
            if (it == FFiles.cend()) {
                response.status = 404;
                return;
            }
            response.set_content(it->toStdString(), "application/octet-stream");
        });
        // The system picks a free port, so test processes running side by side do not collide.
        // Binding before the thread starts means FPort is set before Base can be called.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TSchemaService()
    {
        // Requests held at the gate are let go first; otherwise the join would wait for their
        // handlers to time out.
        OpenGate();
        FServer.stop();
        FThread.join();
    }

    // The base address the program is given; files live under "/halvo".
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1/halvo").arg(FPort); }

    void Put(const QString& path, const QByteArray& body)
    {
        std::lock_guard guard(FLock);
        FFiles.insert(QStringLiteral("/halvo/") + path, body);
    }
    int Hits(const QString& path)
    {
        std::lock_guard guard(FLock);
        return FHits.value(QStringLiteral("/halvo/") + path);
    }
    // Requests answered with 404 are included, because the handler counts before it looks for the
    // file.
    int TotalHits()
    {
        std::lock_guard guard(FLock);
        int total = 0;
        for (int n : std::as_const(FHits))
            total += n;
        return total;
    }
    // While closed, every request waits.
    void CloseGate()
    {
        std::lock_guard guard(FLock);
        FGateOpen = false;
    }
    void OpenGate()
    {
        {
            // The inner scope frees the mutex before the notification, so woken handlers can take
            // it at once.
            std::lock_guard guard(FLock);
            FGateOpen = true;
        }
        FGateChanged.notify_all();
    }

private:
    httplib::Server FServer;
    int FPort = 0;
    std::thread FThread;
    // Guards FGateOpen, FFiles and FHits, which handlers and the test thread both use.
    std::mutex FLock;
    std::condition_variable FGateChanged;
    bool FGateOpen = true;
    QHash<QString, QByteArray> FFiles;
    QHash<QString, int> FHits;
};

// An ECDSA P-256 key pair made for one test.
class TSigningKey {
public:
    TSigningKey() : FKey(EVP_EC_gen("P-256"), &EVP_PKEY_free) {}

    QByteArray PublicPem() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, FKey.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        // The pointer leads into the BIO's own buffer, so the bytes are copied before the BIO is
        // freed.
        QByteArray pem(data, qsizetype(size));
        BIO_free(bio);
        return pem;
    }
    QByteArray PublicDer() const
    {
        // A null pointer makes i2d_PUBKEY allocate the buffer, which then has to be released with
        // OPENSSL_free.
        unsigned char* der = nullptr;
        const int size = i2d_PUBKEY(FKey.get(), &der);
        QByteArray bytes(reinterpret_cast<const char*>(der), size);
        OPENSSL_free(der);
        return bytes;
    }
    // Base64 of the DER signature of the bytes.
    QByteArray Sign(const QByteArray& data) const
    {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, FKey.get());
        size_t length = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
        // With no output buffer this call just reports the largest possible length. The second
        // call signs and sets the real length, which varies for DER-encoded ECDSA, so the array is
        // cut to it afterwards.
        EVP_DigestSign(ctx, nullptr, &length, bytes, size_t(data.size()));
        QByteArray signature(qsizetype(length), '\0');
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length, bytes, size_t(data.size()));
        signature.resize(qsizetype(length));
        EVP_MD_CTX_free(ctx);
        return signature.toBase64();
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> FKey;
};

// Runs the main thread's events until `done` holds or 30 s passed.
inline bool ProcessEventsUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // The condition is asked once more, so work finished in the last round before the time limit
    // still counts as done.
    return done();
}

} // namespace vendaro::test
