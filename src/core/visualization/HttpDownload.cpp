/*
 * Fetches one file over HTTPS with libcurl and returns its bytes, or throws. Each call uses its
 * own handle with limits on size and time. The outcome is then judged in a fixed order: too large,
 * out of time, any other transfer failure, HTTP status.
 */
#include "core/visualization/XmlVisualization.h"

#include "base/Format.h"
#include "core/CurlLimits.h"
#include "core/TemplateRepository.h"
#include "core/net/HttpFailure.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace vendaro {

namespace {

// A server that sends nothing for this long is not answering.
constexpr long kAnswerTimeoutSeconds = 30;

// Lets unique_ptr release the handle on each way out, the throws included.
struct TCurlFree {
    void operator()(CURL* p) const { curl_easy_cleanup(p); }
};

} // namespace

QByteArray HttpDownload(const QString& url)
{
    // Threads that start their first download together wait here until the global initialisation
    // is complete.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
    if (!curl)
        throw Exception(QStringLiteral("Nie można przygotować połączenia HTTPS."));
    const THttpLimits limits = DefaultHttpLimits(hrkDownload);
    TCurlCappedBody body;
    body.MaxBytes = limits.MaxAnswerBytes;
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    // Style sheets are code: only an authenticated server may supply them.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // A redirect is not followed: a 301 or 302 ends at the status test below as an error.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which does not suit a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(kHttpConnectTimeoutMs));
    ApplyCurlLimits(c, limits);
    // Works with the next option: a transfer slower than 1 byte per second for 30 seconds is
    // aborted.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kAnswerTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Vendaro");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlWriteCappedBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(c);
    // Tested before the general error code, so an oversized file gets its own message even when
    // the transfer also failed.
    if (body.TooLarge || code == CURLE_FILESIZE_EXCEEDED)
        throw Exception(Format("Plik jest większy niż %d MB.", int(limits.MaxAnswerBytes / (1024 * 1024))));
    if (CurlDeadlinePassed(c, code, limits.DeadlineMs))
        throw Exception(Format("Serwer %s nie przysłał pliku w wyznaczonym czasie (%d min).",
                               QString::fromLatin1(TemplateRepositoryHost), limits.DeadlineMs / 60000));
    if (code != CURLE_OK)
        throw Exception(HttpFailureCauseOf(c, code, errorText));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // libcurl reports CURLE_OK for a complete 404 page too, so the status needs its own test.
    if (status != 200)
        throw EXmlVisualizationError(
            Format("Serwer %s zwrócił kod %d dla %s.", QString::fromLatin1(TemplateRepositoryHost), int(status), url));
    return body.Bytes;
}

} // namespace vendaro
