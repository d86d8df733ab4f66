/*
 * Gives the base rates from two sources, the table compiled into the program and the list the
 * authority publishes, and turns them into the reference rate of a day. A download passes through
 * the address check, the HTTP exchange, the Windows-1250 decoding and the line parser;
 * DownloadBaseRates keeps that path off the shared list, and RefreshBaseRates stores its rows
 * there. CurrentBaseRates lays the downloaded rows over the built-in table, and DiscountRateFor
 * searches whatever rows it is given. The shared list has no lock, so its accessors assert that
 * they run on the main thread.
 */
#include "assets/DeMinimisRates.h"

#include "base/Format.h"
#include "base/Money.h"
#include "core/db/DbParams.h"
#include "masterdata/registries/RegistryHttp.h"
#include "platform/CodePage.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>
#include <QUrl>

namespace vendaro {

namespace {

// Goes into the request and into the deadline text that FetchList compares with the client's
// message, so both must use the same name.
const QString ServiceName = QStringLiteral("UOKiK");

// One period of the built-in table: from the first day of the first month to
// the last day of the last month; a last year of 0 leaves the period open.
struct TBuiltInRate {
    int FromYear, FromMonth, ToYear, ToMonth;
    // Per cent without the added point: 5.73 here leads to a reference rate of 6.73.
    double Rate;
};

// The periods join without a gap from January 2018, and only the first is open. An earlier day has
// no row, so DiscountRateFor gives 0 for it.
const TBuiltInRate BuiltInRates[] = {
    {2026, 1, 0, 0, 4.30},      {2025, 9, 2025, 12, 4.78},  {2025, 1, 2025, 8, 5.73},
    {2024, 1, 2024, 12, 5.68},  {2023, 11, 2023, 12, 6.35}, {2023, 1, 2023, 10, 7.62},
    {2022, 9, 2022, 12, 7.17},  {2022, 7, 2022, 8, 5.81},   {2022, 6, 2022, 6, 4.88},
    {2022, 5, 2022, 5, 4.06},   {2022, 4, 2022, 4, 3.42},   {2022, 3, 2022, 3, 2.85},
    {2022, 2, 2022, 2, 2.04},   {2022, 1, 2022, 1, 1.21},   {2021, 12, 2021, 12, 0.53},
    {2021, 11, 2021, 11, 0.24}, {2021, 10, 2021, 10, 0.18}, {2021, 3, 2021, 9, 0.15},
    {2021, 2, 2021, 2, 0.19},   {2021, 1, 2021, 1, 0.23},   {2020, 10, 2020, 12, 0.29},
    {2020, 9, 2020, 9, 0.44},   {2020, 8, 2020, 8, 0.61},   {2020, 7, 2020, 7, 0.98},
    {2020, 6, 2020, 6, 1.35},   {2020, 1, 2020, 5, 1.84},   {2019, 1, 2019, 12, 1.87},
    {2018, 1, 2018, 12, 1.85},
};

// In per cent; a line with a higher figure is skipped, so 573 from a lost decimal comma does not
// become a rate.
constexpr double kMaxBaseRate = 50;

// The downloaded list; only the main thread touches it.
TDeMinimisBaseRates& DownloadedList()
{
    static TDeMinimisBaseRates list;
    return list;
}

bool OnMainThread()
{
    // Without an application object there is no main thread to compare with, so the check passes.
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Without Unicode properties: \d is 0-9 and \s the ASCII blanks, as in the published file.
const QRegularExpression& PeriodPattern()
{
    // Groups 1 to 3 are the day, month and year of the start, 4 to 6 those of the end. The end is
    // optional only as a whole: "1.01.2026 -" matches with group 4 not captured, a half-written
    // end fails.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})\s*-\s*(?:(\d{1,2})\.(\d{1,2})\.(\d{4}))?\s*$)"));
    return re;
}

const QRegularExpression& RatePattern()
{
    // Takes "5,73%" as well as "5.73"; a minus sign does not match, so such a line is skipped.
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\d+(?:[.,]\d+)?)\s*%?\s*$)"));
    return re;
}

// `first` is the group of the day. An impossible date such as 31.02.2025 comes back invalid, and
// ParseLine then rejects the line.
QDate DateOf(const QRegularExpressionMatch& match, int first)
{
    return QDate(match.captured(first + 2).toInt(), match.captured(first + 1).toInt(), match.captured(first).toInt());
}

// Uses the first two fields, period and rate, and ignores further ones. `row` is written only
// after the last check.
bool ParseLine(const QString& line, TDeMinimisBaseRate& row)
{
    const QStringList fields = line.split(u';');
    if (fields.size() < 2)
        return false;
    const QRegularExpressionMatch period = PeriodPattern().match(fields[0]);
    const QRegularExpressionMatch rate = RatePattern().match(fields[1]);
    if (!period.hasMatch() || !rate.hasMatch())
        return false;
    const QDate from = DateOf(period, 1);
    if (!from.isValid())
        return false;
    // Stays null for an open period. An end that is written but impossible rejects the line,
    // because taking it as open would stretch the rate over later days.
    QDate to;
    if (period.hasCaptured(4)) {
        to = DateOf(period, 4);
        if (!to.isValid())
            return false;
    }
    bool ok = false;
    const double value = rate.captured(1).replace(u',', u'.').toDouble(&ok);
    if (!ok || value < 0 || value > kMaxBaseRate)
        return false;
    row = TDeMinimisBaseRate::Make(from, to, value);
    return true;
}

bool IsLoopbackHost(const QString& host)
{
    return host == u"127.0.0.1" || host == u"::1" || host.compare(u"localhost", Qt::CaseInsensitive) == 0;
}

// Only https leaves this computer; plain http is for a test server on the loopback address.
bool IsAllowedServer(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery()
           && !url.hasFragment() && (scheme == u"https" || (scheme == u"http" && IsLoopbackHost(url.host())));
}

QString NetworkFailureText(const QString& host, const QString& failure)
{
    return QStringLiteral("Nie można pobrać stóp z UOKiK (") + host
           + QStringLiteral(") - sprawdź połączenie z internetem. ") + failure;
}

// The answer of the server; raises for a failed exchange with the message for the user.
TRegistryHttpResponse FetchList(const QString& server, const QString& host)
{
    TRegistryHttpRequest request;
    request.ServiceName = ServiceName;
    request.Url = server + DeMinimisRatesPath;
    request.ConnectionTimeout = kDeMinimisRatesConnectTimeoutMs;
    request.ResponseTimeout = kDeMinimisRatesResponseTimeoutMs;
    request.MaxAnswerBytes = kDeMinimisRatesMaxBytes;
    try {
        return NewRegistryHttpClient()->Execute(request);
    } catch (const ERegistryNetworkError& e) {
        throw Exception(NetworkFailureText(host, e.Message()));
    } catch (const ERegistryServiceError& e) {
        // A server that does not answer in time is a network failure too; an
        // answer over the limit keeps the client's own message.
        if (e.Message() == RegistryDeadlineText(ServiceName, request.ResponseTimeout))
            throw Exception(NetworkFailureText(host, e.Message()));
        throw;
    }
}

// Fails in two ways: false with a message for its own checks, an exception for a failed exchange.
// DownloadBaseRates turns both into one result.
bool Download(TDeMinimisBaseRates& rows, QString& message)
{
    const QString server = ConfiguredDeMinimisRatesServer();
    const QUrl url(server, QUrl::StrictMode);
    if (!IsAllowedServer(url)) {
        message = Format("Adres serwera UOKiK \"%s\" jest niedozwolony - wymagany adres https://.", server);
        return false;
    }
    const TRegistryHttpResponse response = FetchList(server, url.host());
    if (response.StatusCode != 200) {
        message = Format("Serwer UOKiK zwrócił błąd %d (%s).", response.StatusCode, TrimControl(response.StatusText));
        return false;
    }
    // The authority writes the file in Windows-1250 whatever its answer declares.
    rows = ParseBaseRatesCsv(DecodeCodePage(response.Bytes, TCodePage::Windows1250));
    // A page with status 200 that is not the list also ends here. Passed on as a success, it would
    // empty the downloaded list in RefreshBaseRates.
    if (rows.isEmpty()) {
        message = QStringLiteral("Plik stóp UOKiK ma nieznany układ - stopa z tabeli programu.");
        return false;
    }
    return true;
}

} // namespace

// --- one row ---

TDeMinimisBaseRate TDeMinimisBaseRate::Make(const QDate& from, const QDate& to, double baseRate)
{
    return {from, to, baseRate};
}

// The rows hold the bare base rate and the point is added on reading, so a caller must not add it
// again.
double TDeMinimisBaseRate::DiscountRate() const
{
    // Through the decimal text of the sum, so 0.15 + 1 is 1.15 and not a binary neighbour.
    return Money::FromDouble(BaseRate + 1).ToDouble();
}

bool TDeMinimisBaseRate::Covers(const QDate& day) const
{
    // Both end days belong to the period. The start is tested for validity because a null QDate
    // sorts before valid ones and would pass the comparison.
    return day.isValid() && DateFrom.isValid() && DateFrom <= day && (!DateTo.isValid() || day <= DateTo);
}

// --- tables ---

TDeMinimisBaseRates BuiltInBaseRates()
{
    TDeMinimisBaseRates rows;
    rows.reserve(int(std::size(BuiltInRates)));
    for (const TBuiltInRate& r : BuiltInRates) {
        const QDate from(r.FromYear, r.FromMonth, 1);
        QDate to;
        if (r.ToYear != 0) {
            // The first day serves only to ask for the month's length: February 2022 ends on the
            // 28th.
            const QDate lastMonth(r.ToYear, r.ToMonth, 1);
            to = QDate(r.ToYear, r.ToMonth, lastMonth.daysInMonth());
        }
        rows.append(TDeMinimisBaseRate::Make(from, to, r.Rate));
    }
    return rows;
}

TDeMinimisBaseRates ParseBaseRatesCsv(const QString& text)
{
    // The pair stands first so that a CR LF counts as one break and not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    TDeMinimisBaseRates rows;
    for (const QString& line : text.split(lineBreak)) {
        TDeMinimisBaseRate row;
        if (ParseLine(line, row))
            rows.append(row);
    }
    return rows;
}

TDeMinimisBaseRates MergeBaseRates(const TDeMinimisBaseRates& downloaded, const TDeMinimisBaseRates& builtIn)
{
    if (downloaded.isEmpty())
        return builtIn;
    QDate earliest = downloaded.first().DateFrom;
    for (const TDeMinimisBaseRate& row : downloaded)
        if (row.DateFrom < earliest)
            earliest = row.DateFrom;
    TDeMinimisBaseRates result = downloaded;
    // A built-in row is kept whole by its start alone. With downloads from 1.03.2025 the row of
    // January to August 2025 stays and overlaps them; DiscountRateFor settles that by the later
    // start.
    for (const TDeMinimisBaseRate& row : builtIn)
        if (row.DateFrom < earliest)
            result.append(row);
    return result;
}

double DiscountRateFor(const TDeMinimisBaseRates& rows, const QDate& day)
{
    if (!day.isValid())
        return 0;
    const TDeMinimisBaseRate* best = nullptr;
    for (const TDeMinimisBaseRate& row : rows)
        if (row.Covers(day) && (!best || row.DateFrom > best->DateFrom))
            best = &row;
    // A 0 can only mean "not known", since even a base rate of 0 gives 1.
    return best ? best->DiscountRate() : 0;
}

// --- the downloaded list ---

TDeMinimisBaseRates CurrentBaseRates()
{
    Q_ASSERT_X(OnMainThread(), "CurrentBaseRates", "the downloaded base rates belong to the main thread");
    return MergeBaseRates(DownloadedList(), BuiltInBaseRates());
}

void SetDownloadedBaseRates(const TDeMinimisBaseRates& rows)
{
    Q_ASSERT_X(OnMainThread(), "SetDownloadedBaseRates", "the downloaded base rates belong to the main thread");
    // Replaces the list without merging; an empty one brings CurrentBaseRates back to the built-in
    // table.
    DownloadedList() = rows;
}

TDeMinimisBaseRates DownloadedBaseRates()
{
    Q_ASSERT_X(OnMainThread(), "DownloadedBaseRates", "the downloaded base rates belong to the main thread");
    return DownloadedList();
}

// --- download ---

QString ConfiguredDeMinimisRatesServer()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                             QCoreApplication::applicationName());
    QString server = TrimControl(settings.value(DeMinimisRatesServerSetting).toString());
    while (server.endsWith(u'/'))
        server.chop(1);
    return server.isEmpty() ? DefaultDeMinimisRatesServer : server;
}

bool DownloadBaseRates(TDeMinimisBaseRates& rows, QString& message)
{
    // Cleared first, so that rows of an earlier call cannot pass as the new result.
    rows.clear();
    message.clear();
    // Runs as a pool task, where an escaping exception would end the program.
    try {
        if (Download(rows, message))
            return true;
    } catch (const std::exception& e) {
        message = ExceptionText(e);
    } catch (...) {
        message = QStringLiteral("Nie można pobrać stóp z UOKiK - nieznany błąd.");
    }
    rows.clear();
    return false;
}

bool RefreshBaseRates(TDeMinimisBaseRates& rows, QString& message)
{
    // A local list, so that the shared one is replaced only after a success.
    TDeMinimisBaseRates downloaded;
    if (!DownloadBaseRates(downloaded, message)) {
        rows.clear();
        return false;
    }
    SetDownloadedBaseRates(downloaded);
    rows = CurrentBaseRates();
    return true;
}

} // namespace vendaro
