#pragma once
// The European Commission base rate for Poland as the competition authority
// (UOKiK) publishes it: the reference rate that discounts the aid of a one-off
// write-off is that rate plus one point. A built-in table of past rates, the
// authority's published list (a CSV file) downloaded and parsed, the list of
// downloaded rows held for the whole process, the merge of the two and the
// rate of a day.
#include <QDate>
#include <QList>
#include <QString>

namespace vendaro {

// The installation setting naming the authority's web server ("https://host[:port]");
// empty gives the authority's own server.
inline const QString DeMinimisRatesServerSetting = QStringLiteral("Instalacja/AdresStopUokik");
inline const QString DefaultDeMinimisRatesServer = QStringLiteral("https://uokik.gov.pl");
inline const QString DeMinimisRatesPath = QStringLiteral("/storage/dmp/stopy/stopa-bazowa-dyskontowa-csv.csv");
// The published list is a page of text; anything larger is not that list.
inline constexpr qint64 kDeMinimisRatesMaxBytes = 1024 * 1024;
inline constexpr int kDeMinimisRatesConnectTimeoutMs = 10000;
inline constexpr int kDeMinimisRatesResponseTimeoutMs = 10000;

// One period of the base rate.
struct TDeMinimisBaseRate {
    QDate DateFrom;
    QDate DateTo; // null for a period still open
    double BaseRate = 0; // per cent: 5.73 is 5.73%

    bool operator==(const TDeMinimisBaseRate&) const = default;

    static TDeMinimisBaseRate Make(const QDate& from, const QDate& to, double baseRate);
    // The base rate plus one point, four decimals: the reference rate of aids.
    double DiscountRate() const;
    bool Covers(const QDate& day) const;
};
using TDeMinimisBaseRates = QList<TDeMinimisBaseRate>;

// A new copy of the table the program carries, newest period first.
TDeMinimisBaseRates BuiltInBaseRates();
// The rows of the published list, in the order of its lines; a line that
// does not fit (a heading, a note, a blank line) is skipped. Never fails.
TDeMinimisBaseRates ParseBaseRatesCsv(const QString& text);
// The downloaded rows, then the built-in rows older than the first downloaded period.
TDeMinimisBaseRates MergeBaseRates(const TDeMinimisBaseRates& downloaded, const TDeMinimisBaseRates& builtIn);
// The reference rate of the day: the covering row with the latest start wins
// (the first of equal starts); 0 when no row covers the day.
double DiscountRateFor(const TDeMinimisBaseRates& rows, const QDate& day);

// The process-wide list of downloaded rows: read and replaced on the main thread only.
TDeMinimisBaseRates CurrentBaseRates();
void SetDownloadedBaseRates(const TDeMinimisBaseRates& rows);
TDeMinimisBaseRates DownloadedBaseRates();

// The server of the installation setting, without a trailing "/"; the authority's own when unset.
QString ConfiguredDeMinimisRatesServer();
// Fetches and parses the published list. True with the rows and an empty
// message; false with no rows and the reason. Never raises, so it may run
// as a pool task. Touches no shared state.
bool DownloadBaseRates(TDeMinimisBaseRates& rows, QString& message);
// Main thread: a successful download replaces the downloaded list and gives
// CurrentBaseRates; a failed one keeps the list and gives no rows.
bool RefreshBaseRates(TDeMinimisBaseRates& rows, QString& message);

} // namespace vendaro
