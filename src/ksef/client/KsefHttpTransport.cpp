#include "ksef/client/KsefHttpTransport.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/CurlLimits.h"
#include "core/OutsideInput.h"
#include "core/net/HttpFailure.h"

#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace vendaro {

namespace {

void EnsureCurlGlobal()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TBodyState {
    QByteArray Body;
    qint64 MaxBytes = 0;
    bool TooLarge = false;
};

size_t CollectBody(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TBodyState*>(user);
    const size_t bytes = size * count;
    if (qint64(state->Body.size()) + qint64(bytes) > state->MaxBytes) {
        state->TooLarge = true;
        return 0; // ends the transfer: nothing more is read into memory
    }
    state->Body.append(data, qsizetype(bytes));
    return bytes;
}

struct THeaderState {
    QString RetryAfter;
};

size_t CollectHeader(char* data, size_t size, size_t count, void* user)
{
    const QByteArray line(data, qsizetype(size * count));
    const int colon = int(line.indexOf(':'));
    if (colon > 0 && line.left(colon).trimmed().compare("retry-after", Qt::CaseInsensitive) == 0)
        static_cast<THeaderState*>(user)->RetryAfter = QString::fromLatin1(line.mid(colon + 1).left(100)).trimmed();
    return size * count;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* flag = static_cast<std::atomic<bool>*>(user);
    return flag && flag->load() ? 1 : 0;
}

bool IsLoopbackHost(const QString& host)
{
    return host == u"127.0.0.1" || host == u"::1" || host.compare(u"localhost", Qt::CaseInsensitive) == 0;
}

bool HasLineBreakOrNul(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

// The request's header lines; the bearer line is kept apart so that it can be
// wiped once the exchange ends.
curl_slist* RequestHeaders(const TKsefHttpRequest& request, QByteArray& bearer)
{
    curl_slist* headers = nullptr;
    const QString accept = request.Accept.isEmpty() ? QStringLiteral("application/json") : request.Accept;
    headers = curl_slist_append(headers, ("Accept: " + accept.toUtf8()).constData());
    if (!request.BearerToken.isEmpty()) {
        bearer = "Authorization: Bearer " + request.BearerToken.toUtf8();
        headers = curl_slist_append(headers, bearer.constData());
    }
    bool hasContentType = false;
    for (const TKsefHttpHeader& h : request.Headers) {
        hasContentType = hasContentType || h.Name.compare(u"Content-Type", Qt::CaseInsensitive) == 0;
        headers = curl_slist_append(headers, (h.Name.toUtf8() + ": " + h.Value.toUtf8()).constData());
    }
    if (!request.ContentType.isEmpty())
        headers = curl_slist_append(headers, ("Content-Type: " + request.ContentType.toUtf8()).constData());
    else if (!hasContentType)
        headers = curl_slist_append(headers, "Content-Type:"); // curl must not add its own form type
    return curl_slist_append(headers, "Expect:");
}

void SetRequestMethod(CURL* curl, const TKsefHttpRequest& request)
{
    switch (request.Method) {
    case khmGet:
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        break;
    case khmDelete:
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
    case khmPost:
    case khmPut:
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.Body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.Body.size()));
        if (request.Method == khmPut)
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
        break;
    }
}

} // namespace

TKsefHttpTransport::TKsefHttpTransport() : CancelFlag(std::make_shared<std::atomic<bool>>(false)) {}

QString TKsefHttpTransport::ConnectionErrorMessage(const QString& details)
{
    QString message = QStringLiteral(
        "Nie można połączyć się z Krajowym Systemem e-Faktur (KSeF). Sprawdź połączenie z internetem.");
    const QString lower = details.toLower();
    for (const char16_t* word : {u"certyfikat", u"certificate", u"ssl", u"tls", u"secur", u"zabezpiecz", u"12175"}) {
        if (lower.contains(QString::fromUtf16(word))) {
            message += QStringLiteral(" Połączenie szyfrowane zostało odrzucone - program antywirusowy lub zapora może ");
            message += QStringLiteral("przechwytywać połączenia HTTPS.");
            break;
        }
    }
    const QString trimmed = details.trimmed();
    if (!trimmed.isEmpty())
        message += QStringLiteral(" Szczegóły: ") + trimmed;
    return message;
}

QString TKsefHttpTransport::DeadlineMessage(const QString& host, int milliseconds)
{
    return Format(QStringLiteral("Serwer KSeF (%s) nie odpowiedział w wyznaczonym czasie (%s) - spróbuj ponownie później."),
                  host, DurationText(milliseconds));
}

QString TKsefHttpTransport::TooLargeMessage(const QString& host, qint64 bytes)
{
    return Format(QStringLiteral("Serwer KSeF (%s) przysłał zbyt dużą odpowiedź (ponad %s) - odpowiedź odrzucono."), host,
                  ByteSizeText(bytes));
}

TKsefHttpResponse TKsefHttpTransport::Execute(const TKsefHttpRequest& request)
{
    EnsureCurlGlobal();
    TKsefHttpResponse result;
    auto fail = [](const QString& details) -> EKsefConnectionError {
        return EKsefConnectionError(ConnectionErrorMessage(details), 0, 0, QString());
    };

    // Only https leaves this computer; plain http is for the loopback test servers.
    const QUrl url(request.Url);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"https" && !(scheme == u"http" && IsLoopbackHost(url.host()))))
        throw fail(QStringLiteral("nieprawidłowy adres serwera (wymagany https): ") + request.Url);
    for (const TKsefHttpHeader& h : request.Headers)
        if (HasLineBreakOrNul(h.Name) || HasLineBreakOrNul(h.Value) || h.Name.contains(u':'))
            throw fail(QStringLiteral("nieprawidłowy nagłówek żądania: ") + h.Name);
    if (HasLineBreakOrNul(request.BearerToken) || HasLineBreakOrNul(request.ContentType) ||
        HasLineBreakOrNul(request.Accept))
        throw fail(QStringLiteral("nieprawidłowy nagłówek żądania."));

    CURL* curl = curl_easy_init();
    if (!curl)
        throw fail(QStringLiteral("curl_easy_init"));
    curl_slist* headers = nullptr;
    QByteArray bearer;
    auto cleanup = [&] {
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        if (!bearer.isEmpty())
            TKsefSecret::Wipe(bearer);
    };

    const QByteArray urlBytes = request.Url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = CaFile.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(ConnectionTimeout));
    // However the bytes move (a server may drip them), the exchange ends at its deadline.
    const THttpLimits limits = Limits[size_t(std::clamp(int(request.Kind), 0, int(hrkCount) - 1))];
    ApplyCurlLimits(curl, limits);
    // The response time-out is a silence: no byte moving either way for that
    // long ends the exchange, however long a large part upload takes in all.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, long(ResponseTimeout) / 1000));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Halvo Software");
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, CancelFlag.get());

    headers = RequestHeaders(request, bearer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    SetRequestMethod(curl, request);

    TBodyState body;
    body.MaxBytes = limits.MaxAnswerBytes;
    THeaderState headerState;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headerState);
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);

    const CURLcode code = curl_easy_perform(curl);
    if (body.TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        cleanup();
        throw EKsefConnectionError(TooLargeMessage(url.host(), limits.MaxAnswerBytes), 0, 0, QString());
    }
    if (CurlDeadlinePassed(curl, code, limits.DeadlineMs)) {
        cleanup();
        throw EKsefConnectionError(DeadlineMessage(url.host(), limits.DeadlineMs), 0, 0, QString());
    }
    if (code != CURLE_OK) {
        const QString details = HttpFailureCauseOf(curl, code, errorBuffer);
        cleanup();
        throw fail(details);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    result.StatusCode = int(status);
    result.ContentType = contentType ? QString::fromUtf8(contentType) : QString();
    result.Body = std::move(body.Body);
    result.RetryAfter = std::max(ParseRetryAfter(headerState.RetryAfter, Clock::NowUtc()), 0);
    cleanup();
    return result;
}

} // namespace vendaro
