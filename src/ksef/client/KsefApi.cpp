/*
 * Requests go out through a transport object, and an answer that is not a success is turned into a
 * typed exception carrying the server's own explanation. Request bodies are written by a JSON
 * writer of this unit, which fixes the escaping and the form of amounts. Answers are read through
 * small member readers that either demand a field or fall back to an empty value. Date-times are
 * exchanged as UTC text with milliseconds. The remaining functions pick keys, check validity and
 * read status blocks for the API operations built on top.
 */
#include "ksef/client/KsefApi.h"
#include "ksef/client/KsefApiInternal.h"

#include "base/Format.h"
#include "core/OutsideInput.h"
#include "ksef/client/KsefHttpTransport.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <nlohmann/json.hpp>

namespace vendaro {

// --- records ---

void TKsefHttpHeader::Append(std::vector<TKsefHttpHeader>& headers, const TKsefHttpHeader& header)
{
    headers.push_back(header);
}

// Header names are compared without regard to case, as HTTP requires. The first match wins, and an
// empty result can mean either a missing header or an empty value.
QString TKsefHttpHeader::ValueOf(const std::vector<TKsefHttpHeader>& headers, const QString& name)
{
    for (const TKsefHttpHeader& h : headers)
        if (h.Name.compare(name, Qt::CaseInsensitive) == 0)
            return h.Value;
    return {};
}

EKsefRateLimit EKsefRateLimit::CreateRetry(const QString& message, int retryAfter, const QString& details)
{
    EKsefRateLimit e(message, 429, 429, details);
    e.RetryAfter = retryAfter;
    return e;
}

// The zeros say that there is neither an HTTP error status nor a KSeF code: the answer arrived but
// could not be understood.
EKsefError KsefInvalidResponse(const QString& reason)
{
    return EKsefError(QStringLiteral("Nieprawidłowa odpowiedź serwera KSeF: ") + reason, 0, 0, QString());
}

// Removes only characters up to U+0020, which covers spaces, tabs, line breaks and control codes.
// A no-break space stays, unlike with QString::trimmed.
QString KsefTrim(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= 0x20)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(start, end - start);
}

// --- JSON ---

namespace {

// Returns a pointer into the given object, valid only while that object lives and is not changed.
// A value that is not an object is treated like a missing member, so callers need one null test.
const TKsefJson* Member(const TKsefJson& object, const QString& name)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(name.toStdString());
    return it == object.end() ? nullptr : &*it;
}

QString Text(const std::string& s)
{
    return QString::fromStdString(s);
}

void WriteJsonString(const QString& text, QString& out)
{
    static const char* hex = "0123456789ABCDEF";
    out += u'"';
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        switch (c) {
        case u'"': out += QStringLiteral("\\\""); continue;
        case u'\\': out += QStringLiteral("\\\\"); continue;
        case u'\b': out += QStringLiteral("\\b"); continue;
        case u'\t': out += QStringLiteral("\\t"); continue;
        case u'\n': out += QStringLiteral("\\n"); continue;
        case u'\f': out += QStringLiteral("\\f"); continue;
        case u'\r': out += QStringLiteral("\\r"); continue;
        default: break;
        }
        if (c >= 0x20 && c <= 0x7F) {
            out += qc;
        } else {
            out += QStringLiteral("\\u");
            // Each shift brings one group of four bits to the bottom, highest first. For 0x0105
            // the digits are 0, 1, 0 and 5.
            out += QChar(hex[(c >> 12) & 15]);
            out += QChar(hex[(c >> 8) & 15]);
            out += QChar(hex[(c >> 4) & 15]);
            out += QChar(hex[c & 15]);
        }
    }
    out += u'"';
}

// Appends to out recursively without any white space, visiting object members in the container's
// own order. Types without a branch of their own are written as null.
void WriteJson(const TKsefJson& value, QString& out)
{
    switch (value.type()) {
    case TKsefJson::value_t::object: {
        out += u'{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += u',';
            first = false;
            WriteJsonString(Text(it.key()), out);
            out += u':';
            WriteJson(it.value(), out);
        }
        out += u'}';
        break;
    }
    case TKsefJson::value_t::array: {
        out += u'[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += u',';
            first = false;
            WriteJson(element, out);
        }
        out += u']';
        break;
    }
    case TKsefJson::value_t::string:
        WriteJsonString(Text(value.get<std::string>()), out);
        break;
    case TKsefJson::value_t::boolean:
        out += value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case TKsefJson::value_t::number_integer:
        out += QString::number(value.get<std::int64_t>());
        break;
    case TKsefJson::value_t::number_unsigned:
        out += QString::number(value.get<std::uint64_t>());
        break;
    case TKsefJson::value_t::number_float: {
        // Amounts: plain decimal, at most four places, ".0" on whole values.
        QString text = Money::FromDouble(value.get<double>()).ToString();
        // A float without a decimal point gets one, so 100 is written as 100.0. Integers have
        // their own branches above and stay without it.
        if (!text.contains(u'.'))
            text += QStringLiteral(".0");
        out += text;
        break;
    }
    default:
        out += QStringLiteral("null");
        break;
    }
}

} // namespace

QString KsefJsonText(const TKsefJson& value)
{
    QString out;
    WriteJson(value, out);
    return out;
}

// A body that does not parse and one that parses to an array or a plain value are refused alike,
// so callers can look up members straight away.
TKsefJson ParseJsonObject(const QString& text)
{
    TKsefJson json = ParseOutsideJson(text);
    if (json.is_discarded() || !json.is_object())
        throw KsefInvalidResponse(QStringLiteral("oczekiwano obiektu JSON."));
    return json;
}

// An empty string counts as missing, but a string of spaces passes.
QString JsonRequiredString(const TKsefJson& object, const QString& name)
{
    const TKsefJson* m = Member(object, name);
    if (!m || !m->is_string() || m->get<std::string>().empty())
        throw KsefInvalidResponse(Format(QStringLiteral("brak pola \"%s\"."), name));
    return Text(m->get<std::string>());
}

// Missing, null and wrongly typed members all give an empty string, so use this only where absence
// is acceptable.
QString JsonOptionalString(const TKsefJson& object, const QString& name)
{
    const TKsefJson* m = Member(object, name);
    if (!m || !m->is_string())
        return {};
    return Text(m->get<std::string>());
}

namespace {

// A whole number member; a fraction where a whole number is read is a malformed answer.
qint64 WholeNumber(const TKsefJson& value, const QString& name)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned())
        return qint64(value.get<std::uint64_t>());
    // Some servers write whole numbers as 5.0, which is accepted as 5, while 5.5 throws. The limit
    // of 9.0e18 lies below the largest 64-bit value, about 9.22e18, so the cast cannot overflow.
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.0e18)
        throw KsefInvalidResponse(Format(QStringLiteral("nieprawidłowa liczba całkowita w polu \"%s\"."), name));
    return qint64(d);
}

// Reads at 64 bits first and then checks the range, so a value such as 3000000000 throws and does
// not wrap to a negative number. A missing member gives 0.
int Int32Member(const TKsefJson& object, const QString& name)
{
    const qint64 v = JsonOptionalInt64(object, name);
    if (v < INT32_MIN || v > INT32_MAX)
        throw KsefInvalidResponse(Format(QStringLiteral("nieprawidłowa liczba całkowita w polu \"%s\"."), name));
    return int(v);
}

} // namespace

// A member that is absent or not a number gives 0, including a number in quotes. Callers that must
// tell 0 from absence have to look at the member themselves, as KsefReadStatus does.
qint64 JsonOptionalInt64(const TKsefJson& object, const QString& name)
{
    const TKsefJson* m = Member(object, name);
    if (!m || !m->is_number())
        return 0;
    return WholeNumber(*m, name);
}

// Only a real JSON true counts; 1 and "true" give false.
bool JsonTrue(const TKsefJson& object, const QString& name)
{
    const TKsefJson* m = Member(object, name);
    return m && m->is_boolean() && m->get<bool>();
}

// Blank elements are skipped, so the separator does not appear twice in a row: "a", " " and "b"
// give "a; b". Anything other than an array gives an empty string.
QString JsonJoinedTexts(const TKsefJson* value)
{
    if (!value || !value->is_array())
        return {};
    QStringList parts;
    for (const auto& element : *value) {
        const QString text = KsefTrim(OutsideJsonScalarText(element));
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(QStringLiteral("; "));
}

// --- client and request helpers ---

TKsefApiClient::TKsefApiClient(const QString& baseUrl, IKsefTransportPtr transport)
{
    QString url = KsefTrim(baseUrl);
    if (url.isEmpty())
        throw EArgumentError(QStringLiteral("Klient KSeF wymaga adresu API środowiska."));
    // Requests join the base address and the path by plain concatenation, so a trailing slash here
    // would be doubled by a path that starts with one.
    while (url.endsWith(u'/'))
        url.chop(1);
    FBaseUrl = url;
    // A caller may supply its own transport; without one the client uses real HTTP.
    FTransport = transport ? std::move(transport) : std::make_shared<TKsefHttpTransport>();
}

TKsefApiClient TKsefApiClient::ForEnvironment(TKsefEnvironment environment, IKsefTransportPtr transport)
{
    return TKsefApiClient(KsefEnvironmentInfo(environment).ApiBaseUrl, std::move(transport));
}

// Sends raw bytes with a content type chosen by the caller and returns the whole response, for
// calls that need more than its text. A response that is not a success never reaches the caller,
// because RaiseFromResponse throws.
TKsefHttpResponse TKsefApiClient::SendBytes(TKsefHttpMethod method, const QString& path, const QByteArray& body,
                                            const QString& contentType, const QString& bearerToken,
                                            const QString& accept, THttpRequestKind kind) const
{
    TKsefHttpRequest request;
    request.Method = method;
    request.Url = FBaseUrl + path;
    request.Body = body;
    request.ContentType = contentType;
    request.BearerToken = bearerToken;
    request.Accept = accept;
    request.Kind = kind;
    TKsefHttpResponse response = FTransport->Execute(request);
    if (!response.IsSuccess())
        RaiseFromResponse(response);
    return response;
}

QString TKsefApiClient::SendJson(TKsefHttpMethod method, const QString& path, const TKsefJson* body,
                                 const QString& bearerToken) const
{
    // A null body sends neither content nor a content type. An empty JSON object is different: it
    // is sent as "{}" with the JSON type.
    if (!body)
        return SendBytes(method, path, {}, {}, bearerToken, {}).BodyText();
    return SendBytes(method, path, KsefJsonText(*body).toUtf8(), QStringLiteral("application/json"), bearerToken, {})
        .BodyText();
}

// Takes JSON that is already text and sends it unchanged, where SendJson would write it anew. It
// also carries the continuation token, which goes into a header and not into the body.
QString TKsefApiClient::SendJsonText(TKsefHttpMethod method, const QString& path, const QString& jsonText,
                                     const QString& bearerToken, const QString& continuationToken,
                                     THttpRequestKind kind) const
{
    TKsefHttpRequest request;
    request.Method = method;
    request.Url = FBaseUrl + path;
    request.BearerToken = bearerToken;
    request.Kind = kind;
    if (!jsonText.isEmpty()) {
        request.Body = jsonText.toUtf8();
        request.ContentType = QStringLiteral("application/json");
    }
    // An empty token means the first page, so the header is left out altogether.
    if (!continuationToken.isEmpty())
        request.Headers.push_back({QStringLiteral("x-continuation-token"), continuationToken});
    TKsefHttpResponse response = FTransport->Execute(request);
    if (!response.IsSuccess())
        RaiseFromResponse(response);
    return response.BodyText();
}

// --- errors ---

std::shared_ptr<EKsefError> TKsefApiClient::ErrorFromResponse(const TKsefHttpResponse& response)
{
    // Descriptions and details are collected separately from whichever error shapes the body
    // holds. The message shows both, while the exception also keeps the details on their own.
    QString description;
    QString details;
    int code = 0;
    auto add = [&](const QString& d, const QString& t) {
        const QString dt = KsefTrim(d);
        const QString tt = KsefTrim(t);
        if (!dt.isEmpty())
            description += (description.isEmpty() ? QString() : QStringLiteral("; ")) + dt;
        if (!tt.isEmpty())
            details += (details.isEmpty() ? QString() : QStringLiteral("; ")) + tt;
    };
    // The first code that is not zero wins, so later entries add text but do not change it. A
    // malformed or too large number is ignored here: it must not replace the server's error with a
    // parsing error.
    auto readCode = [&](const TKsefJson& object, const QString& name) {
        if (code != 0)
            return;
        try {
            const qint64 v = JsonOptionalInt64(object, name);
            code = (v >= INT32_MIN && v <= INT32_MAX) ? int(v) : 0;
        } catch (const EKsefError&) {
        }
    };

    // A body that is not a JSON object, such as an HTML page from a proxy, is no obstacle. The
    // texts stay empty and the message rests on the HTTP status alone.
    const TKsefJson json = ParseOutsideJson(response.Body);
    if (!json.is_discarded() && json.is_object()) {
        const TKsefJson* exception = Member(json, QStringLiteral("exception"));
        if (exception && exception->is_object()) {
            const TKsefJson* list = Member(*exception, QStringLiteral("exceptionDetailList"));
            if (list && list->is_array())
                for (const auto& element : *list)
                    if (element.is_object()) {
                        readCode(element, QStringLiteral("exceptionCode"));
                        add(JsonOptionalString(element, QStringLiteral("exceptionDescription")),
                            JsonJoinedTexts(Member(element, QStringLiteral("details"))));
                    }
        }
        const TKsefJson* errors = Member(json, QStringLiteral("errors"));
        if (errors && errors->is_array())
            for (const auto& element : *errors)
                if (element.is_object()) {
                    readCode(element, QStringLiteral("code"));
                    add(JsonOptionalString(element, QStringLiteral("description")),
                        JsonJoinedTexts(Member(element, QStringLiteral("details"))));
                }
        // The general texts are fallbacks: detail is used when the lists gave no description, and
        // title only when detail gave none either.
        if (description.isEmpty())
            add(JsonOptionalString(json, QStringLiteral("detail")), {});
        if (description.isEmpty())
            add(JsonOptionalString(json, QStringLiteral("title")), {});
        // Unlike the fallbacks, a status block is added even when a description was already found.
        const TKsefJson* status = Member(json, QStringLiteral("status"));
        if (status && status->is_object())
            add(JsonOptionalString(*status, QStringLiteral("description")),
                JsonJoinedTexts(Member(*status, QStringLiteral("details"))));
    }

    // The server's own words, quoted short and clean: an answer may hold anything.
    description = OutsideExcerpt(description);
    details = OutsideExcerpt(details);
    // With description "Błąd" and details "pole A" this gives "Błąd (pole A)". Details without a
    // description stand alone, without brackets.
    QString composed = description;
    if (!details.isEmpty())
        composed = description.isEmpty() ? details : description + QStringLiteral(" (") + details + u')';
    const QString suffix = composed.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + composed;
    const int status = response.StatusCode;
    QString message;
    switch (status) {
    case 400: message = QStringLiteral("KSeF odrzucił żądanie") + suffix; break;
    case 401: message = QStringLiteral("Brak uwierzytelnienia w KSeF lub token dostępu wygasł") + suffix; break;
    case 403: message = QStringLiteral("Brak uprawnień w KSeF do tej operacji") + suffix; break;
    case 404: message = QStringLiteral("Nie znaleziono zasobu w KSeF") + suffix; break;
    case 410: message = QStringLiteral("Operacja w KSeF jest już niedostępna (wygasła)") + suffix; break;
    case 429: {
        // Long waits are shown as a clock time and shorter ones as seconds. A value below 1 means
        // no usable waiting time, so the text just says later.
        const int wait = response.RetryAfter;
        message = QStringLiteral("Przekroczono limit zapytań do KSeF - ") +
                  (RetryAfterBeyondRange(wait) ? Format(QStringLiteral("spróbuj ponownie po %s."), RetryTimeText(wait))
                   : wait >= 1                 ? Format(QStringLiteral("spróbuj ponownie za %d s."), wait)
                                               : QStringLiteral("spróbuj ponownie później."));
        // This message already ends with a full stop, so the server's words follow after a space
        // and not through the suffix used by the other cases.
        if (!composed.isEmpty())
            message += u' ' + composed;
        return std::make_shared<EKsefRateLimit>(EKsefRateLimit::CreateRetry(message, response.RetryAfter, details));
    }
    default:
        // Statuses from 500 up are blamed on the server and suggest trying again; the others are
        // reported with just their number.
        if (status < 500)
            message = Format(QStringLiteral("KSeF zwrócił błąd HTTP %d"), status) + suffix;
        else
            message = Format(QStringLiteral("Błąd serwera KSeF (HTTP %d) - spróbuj ponownie później"), status) + suffix;
        break;
    }
    return std::make_shared<EKsefError>(message, status, code, details);
}

// An exception is copied by its static type when thrown. The cast finds the rate limit error
// first, so that handlers can catch it as such and read RetryAfter; the plain throw would slice it
// to EKsefError.
void TKsefApiClient::RaiseFromResponse(const TKsefHttpResponse& response)
{
    const std::shared_ptr<EKsefError> error = ErrorFromResponse(response);
    if (auto* limit = dynamic_cast<EKsefRateLimit*>(error.get()))
        throw *limit;
    throw *error;
}

// --- date-times ---

QString TKsefApiClient::FormatDateTime(const QDateTime& utc)
{
    // An invalid date-time still gives well-formed text, this fixed moment, and not an empty
    // string.
    if (!utc.isValid())
        return QStringLiteral("1899-12-30T00:00:00.000Z");
    // The fields are printed as they are and marked with Z, with no conversion. A caller holding
    // local time must convert it first, or the moment shifts by the zone offset.
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second(), t.msec());
}

QDateTime TKsefApiClient::ParseDateTime(const QString& text)
{
    QString s = KsefTrim(text);
    // Blank text gives an invalid date-time without an error, while text that cannot be read
    // throws.
    if (s.isEmpty())
        return {};
    const qsizetype dot = s.indexOf(u'.');
    // The fraction is brought to exactly three digits, the precision QDateTime keeps. ".1234567"
    // is cut to ".123" without rounding, and ".5" is padded to ".500". Whatever follows the
    // digits, such as the zone, is kept.
    if (dot > 0) {
        qsizetype end = dot + 1;
        // isDigit also accepts digits of other scripts, so the range test limits the scan to
        // ASCII.
        while (end < s.size() && s.at(end).isDigit() && s.at(end).unicode() < 128)
            ++end;
        QString fraction = s.mid(dot + 1, end - dot - 1).left(3);
        while (fraction.size() < 3)
            fraction += u'0';
        s = s.left(dot + 1) + fraction + s.mid(end);
    }
    // Without a zone designator the text is taken as UTC, as KSeF means it.
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d\\d(:?\\d\\d)?)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The zone is looked for only after the T. In a bare date such as 2025-01-15 the ending "-15"
    // would otherwise pass for an offset, and such a date must not get a Z either.
    const bool hasTime = s.contains(u'T') || s.contains(u't');
    if (hasTime && !zone.match(s.mid(s.indexOf(u'T', 0, Qt::CaseInsensitive))).hasMatch())
        s += u'Z';
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        throw KsefInvalidResponse(Format(QStringLiteral("nieprawidłowa data \"%s\"."), text));
    // A bare date is parsed as local midnight. Changing the zone keeps the clock reading, so
    // 2025-01-15 becomes midnight UTC; converting it from a zone one hour ahead would give 23:00
    // on the 14th.
    if (dt.timeSpec() == Qt::LocalTime)
        dt.setTimeZone(QTimeZone::utc());
    return dt.toUTC();
}

// --- authentication records ---

TKsefContextIdentifier TKsefContextIdentifier::FromNip(const QString& nip)
{
    // Separators go first so that the country prefix is found at the start: "PL 123-456-32-18"
    // becomes "PL1234563218" and then "1234563218". Neither the length nor the check digit is
    // verified.
    TKsefContextIdentifier id;
    id.Kind = kckNip;
    QString value = nip;
    value.remove(u'-');
    value.remove(u' ');
    value = KsefTrim(value);
    if (value.left(2).compare(u"PL", Qt::CaseInsensitive) == 0)
        value = value.mid(2);
    id.Value = value;
    return id;
}

QString TKsefContextIdentifier::KindName() const
{
    // Kinds without a case of their own are named as Nip.
    switch (Kind) {
    case kckInternalId: return QStringLiteral("InternalId");
    case kckNipVatUe: return QStringLiteral("NipVatUe");
    default: return QStringLiteral("Nip");
    }
}

bool TKsefContextIdentifier::IsEmpty() const
{
    return KsefTrim(Value).isEmpty();
}

// Both bounds are inclusive, and a bound that is not set leaves that side open. An empty key is
// not valid at any time.
bool TKsefPublicKey::IsValidAt(const QDateTime& utc) const
{
    if (IsEmpty())
        return false;
    if (ValidFrom.isValid() && utc < ValidFrom)
        return false;
    return !ValidTo.isValid() || !(ValidTo < utc);
}

// On failure the output key is reset to an empty one, so a key from an earlier call cannot be used
// by mistake.
bool TKsefPublicKey::Find(const std::vector<TKsefPublicKey>& keys, TKsefKeyUsage usage, const QDateTime& utc,
                          TKsefPublicKey& key)
{
    const TKsefPublicKey* best = nullptr;
    for (const TKsefPublicKey& k : keys) {
        if (!(k.Usages & usage) || !k.IsValidAt(utc))
            continue;
        // Among the valid keys the one with the latest start wins, which moves to a new key as
        // soon as it becomes valid while the old one still overlaps. A key without a start date
        // loses to one that has it, and on a tie the earlier entry stays.
        if (!best || (k.ValidFrom.isValid() && (!best->ValidFrom.isValid() || best->ValidFrom < k.ValidFrom)))
            best = &k;
    }
    key = best ? *best : TKsefPublicKey();
    return best != nullptr;
}

// The token must outlive the given margin, not just the present moment. With 60 seconds, one that
// expires in exactly 60 seconds is already refused. A token without an expiry time counts as
// unusable.
bool TKsefTokenInfo::IsValidFor(const QDateTime& utc, int seconds) const
{
    return !IsEmpty() && ValidUntil.isValid() && ValidUntil > utc.addSecs(seconds);
}

namespace {

// Joins the two with a colon only when both are present, so no stray separator appears at either
// end.
QString StatusMessage(const QString& description, const QString& details)
{
    if (details.isEmpty())
        return description;
    return description.isEmpty() ? details : description + QStringLiteral(": ") + details;
}

} // namespace

QString TKsefAuthStatus::Message() const
{
    return StatusMessage(Description, Details);
}

QString TKsefInvoiceStatus::Message() const
{
    return StatusMessage(Description, Details);
}

QString TKsefSessionStatus::Message() const
{
    return StatusMessage(Description, Details);
}

QString TKsefEnrollmentStatus::Message() const
{
    return StatusMessage(Description, Details);
}

// Hashes are compared exactly, including letter case. The first match is returned, or -1 when
// there is none.
int TKsefInvoiceStatus::IndexOfHash(const std::vector<TKsefInvoiceStatus>& list, const QString& hash)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].InvoiceHash == hash)
            return int(i);
    return -1;
}

// The ordinal is the number stored in the part, not its position in the list, so the parts may
// arrive in any order. Gives -1 when no part has it.
int TKsefPartUpload::IndexOfOrdinal(const std::vector<TKsefPartUpload>& list, int ordinal)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].OrdinalNumber == ordinal)
            return int(i);
    return -1;
}

// Reads the int member of a parser; shared with the other operation units.
int KsefInt32Member(const TKsefJson& object, const QString& name)
{
    return Int32Member(object, name);
}

// Makes the file-local lookup available to other units. The same lifetime rule applies: the
// pointer is good only as long as the object is.
const TKsefJson* KsefMember(const TKsefJson& object, const QString& name)
{
    return Member(object, name);
}

// The returned reference points into the object passed in, so that object must outlive it; a
// temporary must not be given here. Callers can use the reference to read further members of the
// status block.
const TKsefJson& KsefReadStatus(const TKsefJson& object, const QString& noCodeReason, int& code,
                                QString& description, QString& details)
{
    const TKsefJson* status = Member(object, QStringLiteral("status"));
    if (!status || !status->is_object())
        throw KsefInvalidResponse(QStringLiteral("brak pola \"status\"."));
    // The presence of the code is checked separately because the integer reader gives 0 for a
    // missing member, which would look like a real status. The caller supplies the error text, as
    // the missing code means something different in each operation.
    const TKsefJson* number = Member(*status, QStringLiteral("code"));
    if (!number || !number->is_number())
        throw KsefInvalidResponse(noCodeReason);
    code = Int32Member(*status, QStringLiteral("code"));
    description = JsonOptionalString(*status, QStringLiteral("description"));
    details = JsonJoinedTexts(Member(*status, QStringLiteral("details")));
    return *status;
}

} // namespace vendaro
