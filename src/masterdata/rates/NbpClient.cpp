/*
 * Turns a range of days into validated rate tables fetched from the bank's web service. GetTables
 * splits the range, requests each piece over HTTP, parses the JSON and joins the tables in
 * ascending date order. A piece for which the server has no data is skipped. A failed request or a
 * malformed answer raises an exception and ends the whole call, so the caller never gets a partial
 * list.
 */
#include "masterdata/rates/NbpClient.h"

#include "base/Format.h"
#include "core/OutsideInput.h"
#include "core/db/DbParams.h"
#include "masterdata/registries/RegistryHttp.h"

#include <QCoreApplication>
#include <QSettings>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace vendaro {

namespace {

constexpr int kDaysPerRequest = 90;

// Never returns, so the code after a failed check may use the iterator that was tested.
[[noreturn]] void BadAnswer(const QString& detail)
{
    throw ENbpError(QStringLiteral("Nieprawidłowa odpowiedź serwera NBP: ") + detail);
}

// The value must be a JSON string, otherwise get throws; the callers test is_string first.
QString JsonText(const nlohmann::json& value) { return QString::fromStdString(value.get<std::string>()); }

// Accepts a JSON number or a number written as text. The text is read with a decimal point
// whatever the user's locale, so "4.0215" is accepted and "4,0215" is not.
bool ReadMid(const nlohmann::json& value, double& mid)
{
    if (value.is_number()) {
        mid = value.get<double>();
        return true;
    }
    if (value.is_string()) {
        bool ok = false;
        mid = JsonText(value).trimmed().toDouble(&ok);
        return ok;
    }
    return false;
}

} // namespace

QString ConfiguredNbpBaseUrl()
{
    // The organisation and application names select the settings file, so they must be set before
    // this call. A missing entry gives an empty text, which the constructor replaces with the
    // default address.
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                             QCoreApplication::applicationName());
    return settings.value(NbpRatesAddressSetting).toString().trimmed();
}

QDate ParseNbpDate(const QString& text)
{
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return {};
    const auto number = [&](int from, int length, int& value) {
        // isDigit also accepts digits of other scripts; the comparison with '9' leaves only ASCII
        // ones.
        for (int i = from; i < from + length; ++i)
            if (!text[i].isDigit() || text[i].unicode() > u'9')
                return false;
        value = text.mid(from, length).toInt();
        return true;
    };
    int y = 0, m = 0, d = 0;
    if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d))
        return {};
    return QDate(y, m, d); // invalid when the day does not exist
}

TNbpClient::TNbpClient(const QString& baseUrl) : FBaseUrl(TrimControl(baseUrl))
{
    if (FBaseUrl.isEmpty())
        FBaseUrl = DefaultNbpBaseUrl;
    // BuildUrl appends the first date directly, so the address must end with a slash. This comes
    // after the default is filled in, so it covers both cases.
    if (!FBaseUrl.endsWith(u'/'))
        FBaseUrl += u'/';
}

QString TNbpClient::BuildUrl(const QString& baseUrl, const QDate& from, const QDate& to)
{
    return baseUrl + from.toString(QStringLiteral("yyyy-MM-dd")) + u'/' + to.toString(QStringLiteral("yyyy-MM-dd"))
           + QStringLiteral("/?format=json");
}

std::vector<TNbpRange> TNbpClient::SplitRange(const QDate& from, const QDate& to)
{
    std::vector<TNbpRange> ranges;
    // An invalid bound gives no ranges, and GetTables then returns an empty list without a
    // request.
    if (!from.isValid() || !to.isValid())
        return ranges;
    // Days before the first table are cut off; a range that ends before it yields nothing.
    QDate start = std::max(from, FirstNbpTableDate());
    while (start <= to) {
        // Both ends are included, hence the minus one. 2024-01-01 to 2024-06-30 becomes 01-01 to
        // 03-30, 03-31 to 06-28 and 06-29 to 06-30.
        const QDate end = std::min(start.addDays(kDaysPerRequest - 1), to);
        ranges.push_back({start, end});
        start = end.addDays(1);
    }
    return ranges;
}

std::vector<TNbpTable> TNbpClient::ParseTables(const QString& json)
{
    const nlohmann::json root = ParseOutsidePlainJson(json.toStdString());
    if (root.is_discarded() || !root.is_array())
        BadAnswer(QStringLiteral("oczekiwano listy tabel kursów."));
    std::vector<TNbpTable> tables;
    for (const auto& element : root) {
        if (!element.is_object())
            BadAnswer(QStringLiteral("element listy tabel nie jest obiektem."));
        TNbpTable table;
        // The table number is optional and stays empty when absent, while a missing date, code or
        // rate rejects the whole answer.
        if (const auto no = element.find("no"); no != element.end() && no->is_string())
            table.TableNo = TrimControl(JsonText(*no));
        const auto date = element.find("effectiveDate");
        if (date == element.end() || !date->is_string())
            BadAnswer(QStringLiteral("brak daty tabeli (effectiveDate)."));
        table.EffectiveDate = ParseNbpDate(TrimControl(JsonText(*date)));
        // The quoted text comes from the server, so it is cut to 40 characters and its control
        // characters become spaces.
        if (!table.EffectiveDate.isValid())
            BadAnswer(QStringLiteral("nieprawidłowa data tabeli \"") + ControlCharsToSpaces(JsonText(*date).left(40))
                      + QStringLiteral("\"."));
        const auto rates = element.find("rates");
        if (rates == element.end() || !rates->is_array())
            BadAnswer(Format("tabela %s nie zawiera listy kursów.", table.TableNo));
        for (const auto& item : *rates) {
            if (!item.is_object())
                BadAnswer(Format("kurs w tabeli %s nie jest obiektem.", table.TableNo));
            const auto code = item.find("code");
            if (code == item.end() || !code->is_string())
                BadAnswer(Format("brak kodu waluty w tabeli %s.", table.TableNo));
            TExchangeRate rate;
            rate.CurrencyCode = NormalizeCurrencyCode(JsonText(*code));
            const auto mid = item.find("mid");
            double value = 0;
            if (mid == item.end() || !ReadMid(*mid, value))
                BadAnswer(Format("brak kursu średniego %s w tabeli %s.", rate.CurrencyCode, table.TableNo));
            rate.RateDate = table.EffectiveDate;
            // Rounded before validation, so the check applies to the value that will be stored.
            rate.Rate = RoundExchangeRate(value);
            rate.TableNo = table.TableNo;
            rate.Source = ersNbp;
            QString message;
            if (!ValidateExchangeRate(rate, message))
                BadAnswer(Format("tabela %s: %s", table.TableNo, message));
            table.Rates.push_back(std::move(rate));
        }
        tables.push_back(std::move(table));
    }
    // GetTables compares each table only with the last one it kept and so needs ascending dates. A
    // stable sort keeps tables of equal date in the order of the answer.
    std::stable_sort(tables.begin(), tables.end(),
                     [](const TNbpTable& a, const TNbpTable& b) { return a.EffectiveDate < b.EffectiveDate; });
    return tables;
}

QString TNbpClient::ConnectionErrorMessage(const QString& details)
{
    QString text = QStringLiteral("Nie można pobrać kursów walut z serwera NBP (") + NbpRatesHost
                   + QStringLiteral("). Sprawdź połączenie z internetem.");
    const QString lower = details.toLower();
    // Looks for signs of an encryption problem in Polish or English error texts; the loop stops at
    // the first match so the hint is added once.
    for (const char16_t* word : {u"certyfikat", u"certificate", u"ssl", u"tls", u"secure", u"zabezpiecz"}) {
        if (lower.contains(QStringView(word))) {
            text += QStringLiteral(" Połączenie szyfrowane zostało odrzucone - program antywirusowy lub zapora może ")
                    + QStringLiteral("przechwytywać połączenia HTTPS.");
            break;
        }
    }
    const QString trimmed = TrimControl(details);
    if (!trimmed.isEmpty())
        text += QStringLiteral(" Szczegóły: ") + trimmed;
    return text;
}

bool TNbpClient::FetchJson(const QString& url, QString& body) const
{
    body.clear();
    TRegistryHttpRequest request;
    request.ServiceName = QStringLiteral("NBP");
    request.Url = url;
    request.Accept = QStringLiteral("application/json");
    request.ConnectionTimeout = FConnectionTimeout;
    request.ResponseTimeout = FResponseTimeout;
    TRegistryHttpResponse response;
    try {
        // A client of its own for this one request: nothing is shared between threads.
        response = NewRegistryHttpClient()->Execute(request);
    } catch (const ERegistryNetworkError& e) {
        throw ENbpError(ConnectionErrorMessage(e.Message()));
    }
    if (response.StatusCode == 200) {
        body = response.Content;
        return true;
    }
    // Not treated as an error: the server answers this way when the range holds no table, for
    // example a weekend. The body stays empty.
    if (response.StatusCode == 404)
        return false;
    throw ENbpError(Format("Serwer NBP zwrócił błąd %d (%s) dla zapytania %s.", response.StatusCode,
                           TrimControl(response.StatusText), url));
}

std::vector<TNbpTable> TNbpClient::GetTables(const QDate& from, const QDate& to)
{
    std::vector<TNbpTable> result;
    for (const TNbpRange& range : SplitRange(from, to)) {
        QString body;
        if (!FetchJson(BuildUrl(FBaseUrl, range.DateFrom, range.DateTo), body))
            continue;
        for (TNbpTable& table : ParseTables(body)) {
            // Tables outside the requested piece are ignored, even if the server sends them.
            if (table.EffectiveDate < range.DateFrom || table.EffectiveDate > range.DateTo)
                continue;
            // The pieces ascend and each answer is sorted, so comparing with the last table is
            // enough to drop duplicates. Of two tables dated 2024-03-08 the first is kept.
            if (!result.empty() && table.EffectiveDate <= result.back().EffectiveDate)
                continue;
            result.push_back(std::move(table));
        }
    }
    return result;
}

} // namespace vendaro
