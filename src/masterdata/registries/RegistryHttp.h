#pragma once
// The one road of every registry call: one HTTPS request, its answer as a plain record,
// and network failures as ERegistryServiceError with a Polish message that names the
// service. HTTP error statuses are not failures here: the caller maps them.
#include "core/OutsideLimits.h"
#include "masterdata/registries/OnlineRegistry.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vendaro {

using TRegistryHttpHeaders = QList<QPair<QString, QString>>;

struct TRegistryHttpResponse {
    int StatusCode = 0;
    QString StatusText;
    QString ContentType;  // the media type, without its parameters
    QString Content;      // the body read as UTF-8
    QByteArray Bytes;     // the body as received, for answers in a legacy code page
    TRegistryHttpHeaders Headers;

    QString Header(const QString& name) const;
};

struct TRegistryHttpRequest {
    QString Method = QStringLiteral("GET");  // "GET" or "POST"
    QString ServiceName;                    // the Polish name of the service, for messages
    QString Url;
    QString Accept;                         // empty: no Accept header
    TRegistryHttpHeaders Headers;
    QString Body;                           // POST only, sent as UTF-8
    QString ContentType;                    // POST only; empty: no Content-Type header
    int ConnectionTimeout = 10000;          // milliseconds, to connect
    int ResponseTimeout = 30000;            // milliseconds, the whole exchange (its deadline)
    qint64 MaxAnswerBytes = DefaultHttpLimits(hrkQuery).MaxAnswerBytes;  // a larger body is refused
};

// A network failure of one client (refused, name resolution, time-out, TLS); the text is
// the transport's own and goes into the "Szczegóły" part of the user's message.
class ERegistryNetworkError : public Exception {
public:
    using Exception::Exception;
};

// One reusable HTTP client: keeps its connections open between requests.
class IRegistryHttpClient {
public:
    virtual ~IRegistryHttpClient() = default;
    // Raises ERegistryNetworkError for network failures; other failures pass through.
    virtual TRegistryHttpResponse Execute(const TRegistryHttpRequest& request) = 0;
};

using TRegistryHttpClientFactory = std::function<std::unique_ptr<IRegistryHttpClient>()>;

// A client on libcurl, TLS verified, user agent "Halvo Software".
std::unique_ptr<IRegistryHttpClient> NewRegistryHttpClient();

QString RegistryConnectionErrorText(const QString& serviceName, const QString& errorText);
// The service's own errors for the limits of a request: its deadline passed, its answer too large.
QString RegistryDeadlineText(const QString& serviceName, int milliseconds);
QString RegistryTooLargeText(const QString& serviceName);

// One request on a fresh client, freed afterwards.
TRegistryHttpResponse RegistryHttpRequest(const TRegistryHttpRequest& request);
TRegistryHttpResponse RegistryHttpGet(const QString& serviceName, const QString& url, const QString& accept,
                                      const TRegistryHttpHeaders& headers, int connectionTimeout,
                                      int responseTimeout);
TRegistryHttpResponse RegistryHttpPost(const QString& serviceName, const QString& url, const QString& accept,
                                       const TRegistryHttpHeaders& headers, const QString& body,
                                       const QString& contentType, int connectionTimeout, int responseTimeout);

// A thread-safe pool of reusable clients (at most 8 idle, the last returned reused first).
// A network failure on a reused client is tried once more on a fresh one, since a kept
// connection may have been closed by the server in the meantime.
class TRegistryHttpPool {
public:
    static constexpr int kMaxIdle = 8;

    explicit TRegistryHttpPool(TRegistryHttpClientFactory factory = {});
    ~TRegistryHttpPool();
    TRegistryHttpPool(const TRegistryHttpPool&) = delete;
    TRegistryHttpPool& operator=(const TRegistryHttpPool&) = delete;

    TRegistryHttpResponse Get(const QString& serviceName, const QString& url, const QString& accept,
                              const TRegistryHttpHeaders& headers, int connectionTimeout, int responseTimeout);
    TRegistryHttpResponse Post(const QString& serviceName, const QString& url, const QString& accept,
                               const TRegistryHttpHeaders& headers, const QString& body, const QString& contentType,
                               int connectionTimeout, int responseTimeout);
    TRegistryHttpResponse Execute(const TRegistryHttpRequest& request);
    int IdleCount() const;

private:
    std::unique_ptr<IRegistryHttpClient> Acquire(bool& reused);
    void Release(std::unique_ptr<IRegistryHttpClient> client);
    std::unique_ptr<IRegistryHttpClient> NewClient() const;

    TRegistryHttpClientFactory FFactory;
    mutable std::mutex FLock;
    std::vector<std::unique_ptr<IRegistryHttpClient>> FIdle;
};

}  // namespace vendaro
