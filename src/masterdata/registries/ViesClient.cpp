/*
 * Sends one VAT number to a JSON service by POST and turns the answer into a result or an
 * ERegistryServiceError with a Polish message. CheckVat builds the body, posts it through the HTTP
 * pool, repeats it while the answer signals overload, and hands the last usable answer to
 * ParseResponse. The static helpers work on text alone, so building requests and reading answers
 * do not need the pool. A number reported as not valid is an ordinary result, not an error.
 */
#include "masterdata/registries/ViesClient.h"

#include "base/Format.h"

#include <QThread>

#include "masterdata/registries/RegistryJson.h"

namespace vendaro {

namespace {

using json = TRegistryJson;

QString Text(const json& object, const char* name) { return RegistryJsonText(object, name); }

// The pointer leads into root, so it must not outlive that object. Just the first wrapper counts;
// an absent, empty or differently typed list gives null.
const json* FirstErrorWrapper(const json& root)
{
    const auto wrappers = root.find("errorWrappers");
    if (wrappers != root.end() && wrappers->is_array() && !wrappers->empty() && wrappers->front().is_object())
        return &wrappers->front();
    return nullptr;
}

// Text made of "---" alone counts as no data. Otherwise lines are trimmed, blank ones dropped and
// the rest joined with CRLF: "A\n\n B" gives "A\r\nB".
QString CleanLines(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == u"---")
        return {};
    QString unified = trimmed;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines;
    for (const QString& line : unified.split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines.join(QStringLiteral("\r\n"));
}

}  // namespace

TViesClient::TViesClient(const QString& baseUrl, const QString& service, TRegistryHttpClientFactory clients)
    : FBaseUrl(baseUrl.trimmed().isEmpty() ? kViesDefaultUrl : baseUrl.trimmed()),
      FService(service.trimmed().isEmpty() ? QStringLiteral("check-vat-number") : service.trimmed()),
      FPool(std::move(clients))
{
    // CheckVat joins address and service by plain concatenation, so the slash must be there.
    if (!FBaseUrl.endsWith(u'/'))
        FBaseUrl += u'/';
}

QString TViesClient::BuildRequest(const QString& countryCode, const QString& vatNumber,
                                  const QString& requesterCountryCode, const QString& requesterNumber)
{
    json body = json::object();
    body["countryCode"] = countryCode.toStdString();
    body["vatNumber"] = vatNumber.toStdString();
    // The requester goes out only as a complete pair; a country without a number, or the reverse,
    // is left out of the body.
    if (!requesterCountryCode.isEmpty() && !requesterNumber.isEmpty()) {
        body["requesterMemberStateCode"] = requesterCountryCode.toStdString();
        body["requesterNumber"] = requesterNumber.toStdString();
    }
    return QString::fromStdString(body.dump(-1, ' ', true));  // non-ASCII as \u escapes
}

// Gives the upper-case error code, or an empty text when the answer is no JSON object or reports
// no error. The first error wrapper wins over userError.
QString TViesClient::ResponseErrorCode(const QString& text)
{
    const json root = ParseRegistryJson(text);
    if (root.is_discarded() || !root.is_object())
        return {};
    if (const json* wrapper = FirstErrorWrapper(root))
        return Text(*wrapper, "error").toUpper();
    const QString userError = Text(root, "userError").toUpper();
    // VALID and INVALID are outcomes of the check that arrive in the same field as error codes, so
    // they must not count as errors.
    return userError == u"VALID" || userError == u"INVALID" ? QString() : userError;
}

// A substring test, so codes with a prefix, such as MS_MAX_CONCURRENT_REQ, match as well.
bool TViesClient::IsBusyError(const QString& code) { return code.toUpper().contains(u"MAX_CONCURRENT_REQ"); }

QString TViesClient::ErrorText(const QString& code, const QString& message)
{
    // Exact codes are tested before the two substring tests. An unknown code falls through to the
    // service's own message with the code in brackets, e.g. "Limit (SOME_CODE)", or to the code
    // alone when there is no message.
    const QString c = code.trimmed().toUpper();
    if (c == u"INVALID_INPUT")
        return QStringLiteral("nieprawidłowy kod kraju lub numer VAT.");
    if (c == u"INVALID_REQUESTER_INFO")
        return QStringLiteral("nieprawidłowy numer VAT pytającego (firmy wysyłającej zapytanie).");
    if (c == u"SERVICE_UNAVAILABLE")
        return QStringLiteral("usługa VIES jest chwilowo niedostępna - spróbuj później.");
    if (c == u"MS_UNAVAILABLE")
        return QStringLiteral("rejestr VAT państwa członkowskiego jest chwilowo niedostępny - spróbuj później (wynik "
                              "nie oznacza, że numer jest nieważny).");
    if (c == u"TIMEOUT")
        return QStringLiteral("rejestr VAT państwa członkowskiego nie odpowiedział na czas - spróbuj później.");
    if (c.contains(u"MAX_CONCURRENT_REQ"))
        return QStringLiteral("zbyt wiele zapytań do VIES w tej chwili - spróbuj za kilka minut.");
    if (c.contains(u"BLOCKED"))
        return QStringLiteral("zapytania zostały zablokowane przez VIES.");
    const QString shown = OutsideExcerpt(c, 40);
    if (!message.trimmed().isEmpty())
        return OutsideExcerpt(message) + (shown.isEmpty() ? QString() : QStringLiteral(" (") + shown + u')');
    return QStringLiteral("błąd ") + shown + u'.';
}

TViesResult TViesClient::ParseResponse(const QString& text)
{
    const QString invalid = QStringLiteral("Nieprawidłowa odpowiedź usługi ") + kViesServiceName + QStringLiteral(": ");
    const json root = ParseRegistryJson(text);
    if (root.is_discarded() || !root.is_object())
        throw ERegistryServiceError(invalid + QStringLiteral("oczekiwano obiektu JSON."));
    // Reported errors are tested before "valid", so a refused request shows its reason instead of
    // the complaint about a missing field.
    if (const json* wrapper = FirstErrorWrapper(root))
        throw ERegistryServiceError(kViesServiceName + QStringLiteral(": ")
                                    + ErrorText(Text(*wrapper, "error"), Text(*wrapper, "message")));
    const QString userError = Text(root, "userError");
    if (!userError.isEmpty() && userError.toUpper() != u"VALID" && userError.toUpper() != u"INVALID")
        throw ERegistryServiceError(kViesServiceName + QStringLiteral(": ") + ErrorText(userError, QString()));
    const auto valid = root.find("valid");
    // A missing or non-boolean field raises rather than counting as false, because false would
    // tell the user that the number is not valid.
    if (valid == root.end() || !valid->is_boolean())
        throw ERegistryServiceError(invalid + QStringLiteral("brak informacji o ważności numeru (valid)."));

    TViesResult result;
    result.Valid = valid->get<bool>();
    result.CountryCode = Text(root, "countryCode").toUpper();
    result.VatNumber = Text(root, "vatNumber");
    result.Name = CleanLines(Text(root, "name"));
    result.Address = CleanLines(Text(root, "address"));
    result.RequestIdentifier = Text(root, "requestIdentifier");
    const QString requestDate = Text(root, "requestDate");
    // Formats are tried from the most detailed to a bare date, which becomes midnight. A time with
    // a zone is converted to the computer's: 10:00Z shows as 12:00 at UTC+2. When nothing parses,
    // RequestDate keeps its default and the result is still returned.
    QDateTime when = QDateTime::fromString(requestDate, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(requestDate, Qt::ISODate);
    if (when.isValid())
        result.RequestDate = when.toLocalTime();
    else if (const QDate day = ParseRegistryDate(requestDate); day.isValid())
        result.RequestDate = QDateTime(day, QTime(0, 0));
    return result;
}

TViesResult TViesClient::CheckVat(const QString& countryCode, const QString& vatNumber,
                                  const QString& requesterCountryCode, const QString& requesterNumber)
{
    const QString body = BuildRequest(countryCode, vatNumber, requesterCountryCode, requesterNumber);
    TRegistryHttpResponse response;
    QString content;
    bool isJson = false;
    for (int attempt = 1;; ++attempt) {
        response = FPool.Post(kViesServiceName, FBaseUrl + FService, QStringLiteral("application/json"), {}, body,
                              QStringLiteral("application/json"), ConnectionTimeout, ResponseTimeout);
        content = response.Content.trimmed();
        isJson = content.startsWith(u'{');
        // Status 429 means overload whatever the body holds; other failures need a JSON body with
        // a busy code. Remaining errors are not repeated.
        const bool overloaded = response.StatusCode == 429
            || (isJson && response.StatusCode != 200 && IsBusyError(ResponseErrorCode(content)));
        // Tested after the request, so at least one is sent even with MaxAttempts at zero.
        if (!overloaded || attempt >= MaxAttempts)
            break;
        if (RetryDelay > 0) {
            // With the defaults the waits are 500, 1000 and 1500 ms, and the fourth answer is
            // final. Without a Sleep callback the calling thread is blocked meanwhile.
            const int wait = RetryDelay * attempt;
            if (Sleep)
                Sleep(wait);
            else
                QThread::msleep(wait);
        }
    }
    // A failed status with errorWrappers goes on to ParseResponse, which can name the reason.
    // Other failed answers, and a 200 whose body does not start with "{", have just the HTTP
    // status to show.
    if (!isJson || (response.StatusCode != 200 && !content.contains(u"errorWrappers")))
        throw ERegistryServiceError(
            Format("Usługa %s zwróciła błąd %d (%s).", kViesServiceName, response.StatusCode, response.StatusText));
    return ParseResponse(content);
}

}  // namespace vendaro
