/*
 * Turns a failed libcurl transfer into a short Polish cause for the user and a warning in the log.
 * HttpFailureCauseOf reads the URL and the system error number from the handle, logs them with the
 * library's text, and passes the result code and host to HttpFailureCause, which chooses the
 * wording. A failed connection is divided further by ConnectCause. The causes start in lower case
 * and have no closing full stop, so a caller can put them after its own words.
 */
#include "core/net/HttpFailure.h"

#include "base/Format.h"
#include "core/Logger.h"

#include <QUrl>
#include <cerrno>
#include <curl/curl.h>

namespace vendaro {

namespace {

QString ConnectCause(long osError, const QString& host)
{
    switch (osError) {
    case ECONNREFUSED:
        return Format("serwer %s odmówił połączenia - usługa może być chwilowo niedostępna, spróbuj ponownie później",
                      host);
    // An unreachable host, an unreachable network and a network that is down share one text,
    // because the user's remedy is the same.
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
        return Format("brak drogi do serwera %s - sprawdź połączenie z internetem", host);
    case ETIMEDOUT:
        return Format("serwer %s nie odpowiada - spróbuj ponownie później", host);
    default:
        return Format("nie można połączyć się z serwerem %s - sprawdź połączenie z internetem", host);
    }
}

} // namespace

QString HttpFailureCause(int curlCode, long osError, const QString& host)
{
    // Most of the texts name the server, so an empty host gets a placeholder instead of leaving a
    // hole in the sentence.
    const QString name = host.isEmpty() ? QStringLiteral("(brak adresu)") : host;
    switch (curlCode) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return Format("nie można odnaleźć serwera %s - sprawdź połączenie z internetem", name);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("nie można odnaleźć serwera pośredniczącego (proxy) - sprawdź ustawienia sieci");
    case CURLE_COULDNT_CONNECT:
        return ConnectCause(osError, name);
    case CURLE_OPERATION_TIMEDOUT:
        return Format("serwer %s nie odpowiedział w wyznaczonym czasie - spróbuj ponownie później", name);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return Format("certyfikat serwera %s nie jest zaufany - połączenie przerwano", name);
    case CURLE_SSL_CONNECT_ERROR:
        return Format("nie można nawiązać bezpiecznego połączenia (TLS) z serwerem %s", name);
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return Format("serwer %s przerwał połączenie - spróbuj ponownie później", name);
    case CURLE_FILESIZE_EXCEEDED:
        return Format("odpowiedź serwera %s jest za duża", name);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return Format("nieprawidłowy adres serwera %s", name);
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("przerwano na żądanie użytkownika");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("za mało pamięci na połączenie");
    // The number stays in the text so that a code without its own wording can still be told apart.
    default:
        return Format("błąd połączenia z serwerem %s (kod %d)", name, curlCode);
    }
}

// Call it before the handle is reset or cleaned up, because the URL and the error number are read
// from it. A null handle is accepted: the URL stays empty and the error number 0, so a failed
// connection then gets the general text of ConnectCause.
QString HttpFailureCauseOf(void* curl, int curlCode, const char* errorBuffer)
{
    QString url;
    long osError = 0;
    if (curl) {
        char* effective = nullptr;
        // After a redirect this is the last address used, so the cause names the server that
        // really failed. The string belongs to the handle and is copied at once.
        if (curl_easy_getinfo(static_cast<CURL*>(curl), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            url = QString::fromUtf8(effective);
        curl_easy_getinfo(static_cast<CURL*>(curl), CURLINFO_OS_ERRNO, &osError);
    }
    // A null or blank buffer counts as no text; the library's description of the code then takes
    // its place.
    QString library = errorBuffer ? QString::fromUtf8(errorBuffer).trimmed() : QString();
    if (library.isEmpty())
        library = QString::fromUtf8(curl_easy_strerror(CURLcode(curlCode)));
    LogWarningFmt(QStringLiteral("Połączenie HTTP z %s nie powiodło się (curl %d, błąd systemu %d): %s"), url,
                  curlCode, int(osError), library);
    return HttpFailureCause(curlCode, osError, QUrl(url).host());
}

} // namespace vendaro
