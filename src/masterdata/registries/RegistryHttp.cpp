/*
 * Carries out GET and POST requests on libcurl and turns each outcome into a response record or an
 * exception. The curl client raises ERegistryNetworkError for transport failures; the
 * single-request functions and the pool translate it into ERegistryServiceError with the service's
 * name. A passed deadline or an oversized answer is already an ERegistryServiceError when it
 * leaves the client, so the pool does not retry it. The pool lends a client to one call at a time
 * and holds its lock only while the idle list changes, not during the transfer.
 */
#include "masterdata/registries/RegistryHttp.h"

#include "base/Format.h"
#include "core/CurlLimits.h"
#include "core/OutsideInput.h"
#include "core/net/HttpFailure.h"

#include <curl/curl.h>

namespace vendaro {

namespace {

// Lets unique_ptr own the curl handle; the cleanup also closes the connections the handle kept
// open.
struct TCurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct TSlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// State shared by the two curl callbacks during one request. It lives on the stack of Execute and
// Response points to a local there, so it is valid only while that call runs.
struct TTransfer {
    QByteArray Body;
    qint64 MaxBytes = 0;
    bool TooLarge = false;
    TRegistryHttpResponse* Response = nullptr;
};

// Curl calls this once per piece of the body. Returning less than was offered makes curl stop the
// transfer, and TooLarge tells Execute why.
size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<TTransfer*>(user);
    const size_t bytes = size * count;
    // Tested before the append, so the buffer never grows past the limit. With a limit of 1000 and
    // 900 bytes held, a piece of 100 is taken and a piece of 200 ends the transfer.
    if (qint64(transfer->Body.size()) + qint64(bytes) > transfer->MaxBytes) {
        transfer->TooLarge = true;
        return 0;
    }
    transfer->Body.append(data, qsizetype(bytes));
    return bytes;
}

// Receives one header line per call, the status line and the closing blank line included. It must
// return the full byte count, or curl aborts the transfer.
size_t ReadHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<TTransfer*>(user);
    const size_t bytes = size * count;
    const QString line = QString::fromLatin1(data, qsizetype(bytes)).trimmed();
    if (line.startsWith(u"HTTP/")) {
        // A new status line (after a 100 Continue): start the answer again.
        transfer->Response->Headers.clear();
        // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the text is "Not Found".
        // "HTTP/2 200" has no second space and gives an empty text.
        const int first = line.indexOf(u' ');
        const int second = first < 0 ? -1 : line.indexOf(u' ', first + 1);
        transfer->Response->StatusText = second < 0 ? QString() : line.mid(second + 1).trimmed();
    } else if (const int colon = line.indexOf(u':'); colon > 0) {
        // Only the first colon divides the line, so a value such as a time or an address keeps its
        // own. Repeated headers are all kept, in the order received.
        transfer->Response->Headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return bytes;
}

// Owns one curl handle, which must not be used by two threads at once. The pool ensures this by
// taking a client off its idle list for the length of a call.
class TCurlRegistryClient : public IRegistryHttpClient {
public:
    TCurlRegistryClient() : FCurl(curl_easy_init())
    {
        if (!FCurl)
            throw ERegistryNetworkError(QStringLiteral("nie można przygotować połączenia HTTP"));
    }

    TRegistryHttpResponse Execute(const TRegistryHttpRequest& request) override
    {
        TRegistryHttpResponse response;
        TTransfer transfer;
        transfer.Response = &response;
        transfer.MaxBytes = request.MaxAnswerBytes;
        CURL* c = FCurl.get();
        // Since the options are forgotten, each one needed must be set again below, including the
        // pointers to this call's local buffers.
        curl_easy_reset(c);  // keeps the open connections, forgets the previous request

        const QByteArray url = request.Url.toUtf8();
        // Declared outside the POST branch because curl does not copy the data given as
        // CURLOPT_POSTFIELDS: the buffer must live until the transfer ends.
        QByteArray body;
        std::unique_ptr<curl_slist, TSlistFree> headers;
        auto addHeader = [&headers](const QString& name, const QString& value) {
            const QByteArray line = (name + QStringLiteral(": ") + value).toUtf8();
            // Appending returns the head of the list, so ownership is released and taken back
            // around the call. Curl copies the text, and the local line may go.
            headers.reset(curl_slist_append(headers.release(), line.constData()));
        };
        if (!request.Accept.isEmpty())
            addHeader(QStringLiteral("Accept"), request.Accept);
        else  // "Name:" with nothing after the colon removes curl's own header
            headers.reset(curl_slist_append(headers.release(), "Accept:"));
        for (const auto& [name, value] : request.Headers)
            addHeader(name, value);
        // Any method other than POST is sent as GET, and its Body and ContentType are ignored.
        const bool post = request.Method.compare(u"POST", Qt::CaseInsensitive) == 0;
        if (post) {
            // Without a type given, the header is removed explicitly, since curl would otherwise
            // add its own form type to a POST.
            if (!request.ContentType.isEmpty())
                addHeader(QStringLiteral("Content-Type"), request.ContentType);
            else
                headers.reset(curl_slist_append(headers.release(), "Content-Type:"));
            body = request.Body.toUtf8();
        }
        // Starts empty, so that when curl writes no description the text is an empty string.
        char errorText[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect is not followed; the caller receives its 3xx status as the answer.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps curl from using signals for time-outs, which matters when requests run in several
        // threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 requires the certificate to match the host name.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(request.ConnectionTimeout));
        ApplyCurlLimits(c, {request.ResponseTimeout, request.MaxAnswerBytes});  // the whole exchange
        curl_easy_setopt(c, CURLOPT_USERAGENT, "Halvo Software");
        curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &ReadHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
        if (post) {
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
            // The explicit size spares curl from measuring the body up to a zero byte.
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        } else {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        }
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

        const CURLcode rc = curl_easy_perform(c);
        // The order matters. A stop by WriteBody reaches curl as a plain write error, so the flag
        // is tested first; the deadline comes next, because as a network error it would be retried
        // by the pool and reported as a lost connection.
        if (transfer.TooLarge || rc == CURLE_FILESIZE_EXCEEDED)
            throw ERegistryServiceError(RegistryTooLargeText(request.ServiceName));
        if (CurlDeadlinePassed(c, rc, request.ResponseTimeout))
            throw ERegistryServiceError(RegistryDeadlineText(request.ServiceName, request.ResponseTimeout));
        if (rc != CURLE_OK)
            throw ERegistryNetworkError(HttpFailureCauseOf(c, rc, errorText));
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        response.StatusCode = int(status);
        // Curl owns this text and leaves it null when the answer has no Content-Type.
        // "application/json; charset=utf-8" becomes "application/json".
        const char* type = nullptr;
        curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
        if (type)
            response.ContentType = QString::fromLatin1(type).section(u';', 0, 0).trimmed();
        // The text must be decoded before the next line moves the bytes away.
        response.Content = QString::fromUtf8(transfer.Body);
        response.Bytes = std::move(transfer.Body);
        return response;
    }

private:
    std::unique_ptr<CURL, TCurlFree> FCurl;
};

// Leaves the method at GET and the size limit at its default. A call that needs another limit
// fills in a TRegistryHttpRequest itself and uses RegistryHttpRequest or the pool's Execute.
TRegistryHttpRequest GetRequest(const QString& serviceName, const QString& url, const QString& accept,
                                const TRegistryHttpHeaders& headers, int connectionTimeout, int responseTimeout)
{
    TRegistryHttpRequest request;
    request.ServiceName = serviceName;
    request.Url = url;
    request.Accept = accept;
    request.Headers = headers;
    request.ConnectionTimeout = connectionTimeout;
    request.ResponseTimeout = responseTimeout;
    return request;
}

TRegistryHttpRequest PostRequest(const QString& serviceName, const QString& url, const QString& accept,
                                 const TRegistryHttpHeaders& headers, const QString& body, const QString& contentType,
                                 int connectionTimeout, int responseTimeout)
{
    TRegistryHttpRequest request = GetRequest(serviceName, url, accept, headers, connectionTimeout, responseTimeout);
    request.Method = QStringLiteral("POST");
    request.Body = body;
    request.ContentType = contentType;
    return request;
}

}  // namespace

QString TRegistryHttpResponse::Header(const QString& name) const
{
    // The first match wins when a header is repeated. A missing header and an empty one both give
    // an empty string.
    for (const auto& [key, value] : Headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

std::unique_ptr<IRegistryHttpClient> NewRegistryHttpClient() { return std::make_unique<TCurlRegistryClient>(); }

QString RegistryConnectionErrorText(const QString& serviceName, const QString& errorText)
{
    QString text = Format("Nie można połączyć się z usługą %s. Sprawdź połączenie z internetem.", serviceName);
    // The words are Polish and English because the transport's text may be in either. They are
    // matched as parts of words, so "OpenSSL" counts as "ssl", and the hint is added once however
    // many match.
    const QString lower = errorText.toLower();
    for (const char* word : {"certyfikat", "certificate", "ssl", "tls", "secure", "zabezpiecz"}) {
        if (lower.contains(QString::fromLatin1(word))) {
            text += QStringLiteral(" Połączenie szyfrowane zostało odrzucone - program antywirusowy lub zapora może ")
                + QStringLiteral("przechwytywać połączenia HTTPS.");
            break;
        }
    }
    if (!errorText.trimmed().isEmpty())
        text += QStringLiteral(" Szczegóły: ") + errorText.trimmed();
    return text;
}

QString RegistryDeadlineText(const QString& serviceName, int milliseconds)
{
    return Format("Usługa %s nie odpowiedziała w wyznaczonym czasie (%s) - spróbuj ponownie później.", serviceName,
                  DurationText(milliseconds));
}

QString RegistryTooLargeText(const QString& serviceName)
{
    return Format("Usługa %s zwróciła zbyt dużą odpowiedź.", serviceName);
}

// Only the network error is translated here; the deadline and size errors already name the service
// and pass unchanged.
TRegistryHttpResponse RegistryHttpRequest(const TRegistryHttpRequest& request)
{
    try {
        return NewRegistryHttpClient()->Execute(request);
    } catch (const ERegistryNetworkError& e) {
        throw ERegistryServiceError(RegistryConnectionErrorText(request.ServiceName, e.Message()));
    }
}

TRegistryHttpResponse RegistryHttpGet(const QString& serviceName, const QString& url, const QString& accept,
                                      const TRegistryHttpHeaders& headers, int connectionTimeout,
                                      int responseTimeout)
{
    return RegistryHttpRequest(GetRequest(serviceName, url, accept, headers, connectionTimeout, responseTimeout));
}

TRegistryHttpResponse RegistryHttpPost(const QString& serviceName, const QString& url, const QString& accept,
                                       const TRegistryHttpHeaders& headers, const QString& body,
                                       const QString& contentType, int connectionTimeout, int responseTimeout)
{
    return RegistryHttpRequest(
        PostRequest(serviceName, url, accept, headers, body, contentType, connectionTimeout, responseTimeout));
}

// --- pool ---

TRegistryHttpPool::TRegistryHttpPool(TRegistryHttpClientFactory factory) : FFactory(std::move(factory)) {}

// Frees the idle clients. The pool must outlive the calls running on it, since they give their
// clients back at the end.
TRegistryHttpPool::~TRegistryHttpPool() = default;

std::unique_ptr<IRegistryHttpClient> TRegistryHttpPool::NewClient() const
{
    return FFactory ? FFactory() : NewRegistryHttpClient();
}

int TRegistryHttpPool::IdleCount() const
{
    // Clients lent out at the moment are not counted.
    std::lock_guard guard(FLock);
    return int(FIdle.size());
}

// Sets reused to tell Execute whether a network failure may come from an old connection and so
// deserves a second try.
std::unique_ptr<IRegistryHttpClient> TRegistryHttpPool::Acquire(bool& reused)
{
    {
        std::lock_guard guard(FLock);
        if (!FIdle.empty()) {
            std::unique_ptr<IRegistryHttpClient> client = std::move(FIdle.back());
            FIdle.pop_back();
            reused = true;
            return client;
        }
    }
    // Reached after the lock is released, so making a client does not hold up other threads.
    reused = false;
    return NewClient();
}

void TRegistryHttpPool::Release(std::unique_ptr<IRegistryHttpClient> client)
{
    std::lock_guard guard(FLock);
    // A client that finds eight already idle is not stored. It is freed with the parameter, after
    // the guard has let go of the lock.
    if (int(FIdle.size()) < kMaxIdle)
        FIdle.push_back(std::move(client));
}

TRegistryHttpResponse TRegistryHttpPool::Execute(const TRegistryHttpRequest& request)
{
    bool reused = false;
    std::unique_ptr<IRegistryHttpClient> client = Acquire(reused);
    try {
        try {
            TRegistryHttpResponse response = client->Execute(request);
            Release(std::move(client));
            return response;
        } catch (const ERegistryNetworkError& e) {
            client.reset();  // a client that failed on the network never goes back
            // A fresh client had no old connection to blame, so its failure is final. For a reused
            // one control goes on to the second try below.
            if (!reused)
                throw ERegistryServiceError(RegistryConnectionErrorText(request.ServiceName, e.Message()));
        }
        // Made new rather than acquired, because another idle client could hold a stale connection
        // as well. The same request is sent again, a POST included, and there is no third try.
        client = NewClient();
        try {
            TRegistryHttpResponse response = client->Execute(request);
            Release(std::move(client));
            return response;
        } catch (const ERegistryNetworkError& e) {
            client.reset();
            throw ERegistryServiceError(RegistryConnectionErrorText(request.ServiceName, e.Message()));
        }
    } catch (const ERegistryServiceError&) {
        // Catches the errors raised above and also a deadline or size error from the client
        // itself. In that case the client is still held here and is freed instead of going back to
        // the pool.
        throw;
    } catch (...) {
        // Another failure is not the connection's fault: the client stays usable.
        if (client)
            Release(std::move(client));
        throw;
    }
}

TRegistryHttpResponse TRegistryHttpPool::Get(const QString& serviceName, const QString& url, const QString& accept,
                                             const TRegistryHttpHeaders& headers, int connectionTimeout,
                                             int responseTimeout)
{
    return Execute(GetRequest(serviceName, url, accept, headers, connectionTimeout, responseTimeout));
}

TRegistryHttpResponse TRegistryHttpPool::Post(const QString& serviceName, const QString& url, const QString& accept,
                                              const TRegistryHttpHeaders& headers, const QString& body,
                                              const QString& contentType, int connectionTimeout, int responseTimeout)
{
    return Execute(PostRequest(serviceName, url, accept, headers, body, contentType, connectionTimeout, responseTimeout));
}

}  // namespace vendaro
