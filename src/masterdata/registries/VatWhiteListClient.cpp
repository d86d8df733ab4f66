/*
 * Asks the VAT taxpayer list about one NIP or a batch for a given day and turns the JSON answers
 * into entries. A search reduces the numbers to digits, builds the address, fetches it with Get
 * and hands the text to the parser for one or many. Both parsers fill a found taxpayer through
 * ReadSubject. A wrong overall structure raises ERegistryServiceError, but in a batch a problem
 * with one number stays in that entry's Error and the others remain usable.
 */
#include "masterdata/registries/VatWhiteListClient.h"

#include "base/Format.h"
#include "masterdata/registries/RegistryHttp.h"

#include "masterdata/registries/RegistryJson.h"

namespace vendaro {

namespace {

using json = TRegistryJson;

[[noreturn]] void Invalid(const char* reason)
{
    throw ERegistryServiceError(QStringLiteral("Nieprawidłowa odpowiedź usługi ") + kVatWhiteListServiceName
                                + QStringLiteral(": ") + QString::fromUtf8(reason));
}

QString Text(const json& object, const char* name) { return RegistryJsonText(object, name); }

json ParseObject(const QString& text)
{
    json root = ParseRegistryJson(text);
    if (root.is_discarded() || !root.is_object())
        Invalid("oczekiwano obiektu JSON.");
    return root;
}

// Returns a reference into root, so the caller must keep root alive while it uses the result.
const json& ResultOf(const json& root)
{
    const auto it = root.find("result");
    if (it == root.end() || !it->is_object())
        Invalid("brak wyniku (result).");
    return *it;
}

void ReadSubject(const json& subject, TVatWhiteListEntry& entry)
{
    entry.Found = true;
    entry.Name = Text(subject, "name");
    // The number already in the entry stays when the answer gives none.
    if (const QString nip = Text(subject, "nip"); !nip.isEmpty())
        entry.Nip = nip;
    entry.Status = ParseVatStatus(Text(subject, "statusVat"));
    entry.Regon = Text(subject, "regon");
    entry.Krs = Text(subject, "krs");
    entry.ResidenceAddress = Text(subject, "residenceAddress");
    entry.WorkingAddress = Text(subject, "workingAddress");
    entry.RegistrationLegalDate = ParseRegistryDate(Text(subject, "registrationLegalDate"));
    entry.RemovalDate = ParseRegistryDate(Text(subject, "removalDate"));
    const auto virtualAccounts = subject.find("hasVirtualAccounts");
    // Only a JSON true counts; a missing member, null or the string "true" gives false. The type
    // is tested before get<bool>, which throws on any other type.
    entry.HasVirtualAccounts = virtualAccounts != subject.end() && virtualAccounts->is_boolean()
        && virtualAccounts->get<bool>();
    entry.AccountNumbers.clear();
    if (const auto accounts = subject.find("accountNumbers"); accounts != subject.end() && accounts->is_array()) {
        for (const json& account : *accounts) {
            if (account.is_null())
                continue;
            // Elements without a scalar text are dropped, so the list holds no blank account
            // numbers.
            const QString text = OutsideJsonScalarText(account).trimmed();
            if (!text.isEmpty())
                entry.AccountNumbers << text;
        }
    }
}

}  // namespace

TVatWhiteListClient::TVatWhiteListClient(const QString& baseUrl)
    : FBaseUrl(baseUrl.trimmed().isEmpty() ? kVatWhiteListDefaultUrl : baseUrl.trimmed())
{
    // The address builders append "api/..." directly, so the base must end with a slash.
    if (!FBaseUrl.endsWith(u'/'))
        FBaseUrl += u'/';
}

QString TVatWhiteListClient::BuildUrl(const QString& baseUrl, const QString& nip, const QDate& date)
{
    return baseUrl + QStringLiteral("api/search/nip/") + nip + QStringLiteral("?date=")
        + date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString TVatWhiteListClient::BuildBatchUrl(const QString& baseUrl, const QStringList& nips, const QDate& date)
{
    // The numbers are inserted as they are given; SearchByNips passes them already reduced to
    // digits.
    return baseUrl + QStringLiteral("api/search/nips/") + nips.join(u',') + QStringLiteral("?date=")
        + date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString TVatWhiteListClient::Get(const QString& url) const
{
    const TRegistryHttpResponse response = RegistryHttpGet(kVatWhiteListServiceName, url,
                                                           QStringLiteral("application/json"), {},
                                                           ConnectionTimeout, ResponseTimeout);
    if (response.StatusCode == 200)
        return response.Content;
    // The service's own message is preferred. A body that is not a JSON object, or holds neither
    // message nor code, gives empty text, and then the HTTP status is reported.
    QString detail = ParseError(response.Content);
    if (detail.isEmpty())
        detail = Format("błąd HTTP %d (%s).", response.StatusCode, response.StatusText);
    throw ERegistryServiceError(kVatWhiteListServiceName + QStringLiteral(": ") + detail);
}

TVatWhiteListEntry TVatWhiteListClient::SearchByNip(const QString& nip, const QDate& date)
{
    const QString digits = RegistryNipDigits(nip);
    return ParseResponse(Get(BuildUrl(FBaseUrl, digits, date)), digits, date);
}

QList<TVatWhiteListEntry> TVatWhiteListClient::SearchByNips(const QStringList& nips, const QDate& date)
{
    if (nips.isEmpty())
        return {};
    if (nips.size() > kMaxBatch)
        throw ERegistryServiceError(Format("%s: zapytanie zbiorcze obejmuje najwyżej %d numerów NIP.",
                                           kVatWhiteListServiceName, kMaxBatch));
    QStringList digits;
    for (const QString& nip : nips)
        digits << RegistryNipDigits(nip);
    return ParseBatchResponse(Get(BuildBatchUrl(FBaseUrl, digits, date)), digits, date);
}

TVatWhiteListEntry TVatWhiteListClient::ParseResponse(const QString& text, const QString& nip, const QDate& date)
{
    TVatWhiteListEntry entry;
    entry.Nip = nip;
    entry.CheckDate = date;
    // Set before parsing, because an answer without a subject is a valid "not on the list" and
    // returns the entry with just this status and the request data.
    entry.Status = vlsNotFound;
    const json root = ParseObject(text);
    const json& result = ResultOf(root);
    entry.RequestId = Text(result, "requestId");
    entry.RequestDateTime = ParseRequestDateTime(Text(result, "requestDateTime"));
    const auto subject = result.find("subject");
    if (subject == result.end() || subject->is_null())
        return entry;
    if (!subject->is_object())
        Invalid("dane podmiotu (subject) nie są obiektem.");
    ReadSubject(*subject, entry);
    return entry;
}

QList<TVatWhiteListEntry> TVatWhiteListClient::ParseBatchResponse(const QString& text, const QStringList& nips,
                                                                  const QDate& date)
{
    const json root = ParseObject(text);
    const json& result = ResultOf(root);
    const QString requestId = Text(result, "requestId");
    const QDateTime requestTime = ParseRequestDateTime(Text(result, "requestDateTime"));
    QList<TVatWhiteListEntry> entries;
    // One entry per requested number is made first, in the order asked, and marked as unanswered.
    // The loop below clears that mark for the numbers the answer covers, so a number the service
    // leaves out still returns with an error instead of vanishing.
    for (const QString& nip : nips) {
        TVatWhiteListEntry entry;
        entry.Nip = RegistryNipDigits(nip);
        entry.CheckDate = date;
        entry.RequestId = requestId;
        entry.RequestDateTime = requestTime;
        entry.Error = QStringLiteral("brak wyniku dla tego numeru w odpowiedzi.");
        entries << entry;
    }
    const auto list = result.find("entries");
    if (list == result.end() || !list->is_array())
        Invalid("brak listy wyników (entries).");
    for (const json& element : *list) {
        if (!element.is_object())
            continue;
        // Answers are matched by identifier, not by position, and one that belongs to no requested
        // number is ignored.
        const int index = IndexOfWhiteListEntry(entries, Text(element, "identifier"));
        if (index < 0)
            continue;
        TVatWhiteListEntry& entry = entries[index];
        entry.Error.clear();
        if (const auto error = element.find("error"); error != element.end() && error->is_object()) {
            const QString code = Text(*error, "code");
            QString message = Text(*error, "message");
            if (message.isEmpty())
                message = QStringLiteral("błąd ") + code;
            // The code is added only when the message does not already contain it, which also
            // keeps the "błąd" text built from the code from showing it twice.
            if (!code.isEmpty() && !message.contains(code))
                message += QStringLiteral(" (") + code + u')';
            entry.Error = message;
            continue;
        }
        const auto subjects = element.find("subjects");
        // Only the first subject is read. With an empty or missing list the entry keeps its
        // request data and no error.
        if (subjects != element.end() && subjects->is_array() && !subjects->empty() && subjects->front().is_object()) {
            // ReadSubject may overwrite Nip with the number from the answer; it is put back so
            // that the entry stays under the number that was asked for.
            const QString requested = entry.Nip;
            ReadSubject(subjects->front(), entry);
            entry.Nip = requested;
        }
    }
    return entries;
}

QString TVatWhiteListClient::ParseError(const QString& text)
{
    const json root = ParseRegistryJson(text);
    if (root.is_discarded() || !root.is_object())
        return {};
    QString message = OutsideExcerpt(Text(root, "message"));
    const QString code = OutsideExcerpt(Text(root, "code"), 40);
    // Message "Zły NIP" with code "X-1" gives "Zły NIP (X-1)", and the code alone gives "(X-1)".
    if (!code.isEmpty() && !message.contains(code))
        message += (message.isEmpty() ? QStringLiteral("(") : QStringLiteral(" (")) + code + u')';
    return message;
}

QDateTime TVatWhiteListClient::ParseRequestDateTime(const QString& text)
{
    const QString value = text.trimmed();
    // The length is tested first, so the fixed positions below exist. The layout is day-month-year
    // with an optional time: "05-03-2024 14:07:09" has 19 characters and gives day 5, month 3,
    // year 2024, 14:07:09.
    if (value.size() <= 9 || value[2] != u'-' || value[5] != u'-')
        return {};
    // The flags start as true so that time parts which are not read do not count as errors. A text
    // of 10 to 18 characters therefore gives midnight of its day.
    bool ok[6] = {true, true, true, true, true, true};
    const int day = value.mid(0, 2).toInt(&ok[0]);
    const int month = value.mid(3, 2).toInt(&ok[1]);
    const int year = value.mid(6, 4).toInt(&ok[2]);
    int hour = 0, minute = 0, second = 0;
    if (value.size() >= 19) {
        hour = value.mid(11, 2).toInt(&ok[3]);
        minute = value.mid(14, 2).toInt(&ok[4]);
        second = value.mid(17, 2).toInt(&ok[5]);
    }
    for (bool b : ok)
        if (!b)
            return {};
    // Digits alone are not enough: 31-02-2024 converts to numbers but is no real day, and the
    // result is then an invalid date-time.
    const QDate d(year, month, day);
    const QTime t(hour, minute, second);
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

}  // namespace vendaro
