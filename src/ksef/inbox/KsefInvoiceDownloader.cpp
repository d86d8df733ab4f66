/*
 * Turns one date range into a series of KSeF metadata queries, window by window and page by page,
 * and merges the answers into a single list keyed by KSeF number. The metadata in that list then
 * serves Download, which takes the number and the expected hash from it. Both paths ask the token
 * provider before each request, and an exception on the way ends the call with nothing returned.
 */
#include "ksef/inbox/KsefInvoiceDownloader.h"

#include "base/Clock.h"
#include "base/Format.h"

#include <QCryptographicHash>
#include <QSet>
#include <algorithm>

namespace vendaro {

namespace {

QDateTime DateOfKind(const TKsefInvoiceMetadata& m, TKsefInvoiceDateType type)
{
    switch (type) {
    case kidIssue:
        // An issue date has no time of day, so it counts as midnight UTC to be comparable with the
        // query range.
        return m.IssueDate.isValid() ? QDateTime(m.IssueDate, QTime(0, 0), Qt::UTC) : QDateTime();
    case kidInvoicing:
        return m.InvoicingDate;
    case kidPermanentStorage:
        return m.PermanentStorageDate;
    }
    return {};
}

} // namespace

TKsefInvoiceDownloader::TKsefInvoiceDownloader(std::shared_ptr<TKsefApiClient> api, TAccessToken accessToken)
    : FApi(std::move(api)), FAccessToken(std::move(accessToken))
{
    if (!FApi)
        throw EArgumentNilError(QStringLiteral("Pobieranie faktur z KSeF wymaga klienta API."));
    if (!FAccessToken)
        throw EArgumentNilError(QStringLiteral("Pobieranie faktur z KSeF wymaga tokena dostępu."));
}

QDateTime TKsefInvoiceDownloader::NowUtc() const { return Clock ? Clock().toUTC() : vendaro::Clock::NowUtc(); }

std::vector<TKsefInvoiceMetadata> TKsefInvoiceDownloader::QueryAll(TKsefInvoiceSubject subject,
                                                                   TKsefInvoiceDateType dateType,
                                                                   const QDateTime& from, const QDateTime& to,
                                                                   QDateTime& hwm)
{
    std::vector<TKsefInvoiceMetadata> result;
    QSet<QString> seen;
    const QDateTime end = to.isValid() ? to.toUTC() : NowUtc();
    hwm = end;
    QDateTime windowStart = from.toUTC();
    while (end > windowStart) {
        // At least one day, because a step of zero would never move windowStart. With the default
        // of 90, a range of 200 days becomes windows of 90, 90 and 20.
        const int days = std::max(MaxWindowDays, 1);
        const QDateTime windowEnd = std::min(windowStart.addSecs(qint64(days) * 86400), end);
        TKsefInvoiceQuery query = TKsefInvoiceQuery::Create(subject, dateType, windowStart, windowEnd);
        query.PageOffset = 0;
        query.PageSize = 0;
        for (;;) {
            ++FQueries;
            const QString token = FAccessToken();
            const TKsefInvoiceMetadataPage page = FApi->QueryInvoiceMetadata(token, query);
            for (const TKsefInvoiceMetadata& m : page.Invoices) {
                // Neighbouring windows share a boundary, and a narrowed query starts again at the
                // last invoice's date, so the same invoice can come back.
                const QString key = m.KsefNumber.trimmed().toUpper();
                if (seen.contains(key))
                    continue;
                seen.insert(key);
                result.push_back(m);
            }
            // Only the window that reaches the end of the range can lower the mark.
            if (windowEnd == end && page.PermanentStorageHwmDate.isValid())
                hwm = std::min(end, page.PermanentStorageHwmDate.toUTC());
            if (!page.HasMore)
                break;
            if (page.IsTruncated && !page.Invoices.empty()) {
                // A truncated result goes on from the date of its last invoice, with paging back
                // at zero. That date has to lie past the current start, otherwise the same query
                // would repeat forever.
                const QDateTime last = DateOfKind(page.Invoices.back(), dateType);
                if (!last.isValid() || query.DateFrom >= last)
                    throw EKsefError(
                        QStringLiteral("KSeF zwrócił obcięty wynik bez postępu zakresu dat - zawęź zakres pobierania."),
                        0, 0, {});
                query.DateFrom = last;
                query.PageOffset = 0;
            } else {
                ++query.PageOffset;
            }
        }
        windowStart = windowEnd;
    }
    return result;
}

QByteArray TKsefInvoiceDownloader::Download(const TKsefInvoiceMetadata& metadata)
{
    const QString token = FAccessToken();
    const QByteArray data = FApi->DownloadInvoice(token, metadata.KsefNumber);
    // The comparison is skipped when the metadata carries no hash.
    if (!metadata.InvoiceHash.isEmpty() && HashOf(data) != metadata.InvoiceHash)
        throw EKsefError(Format(QStringLiteral("Plik faktury %s pobrany z KSeF ma inny skrót niż w KSeF - pobierz go ponownie."),
                                metadata.KsefNumber),
                         0, 0, {});
    return data;
}

QString TKsefInvoiceDownloader::HashOf(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toBase64());
}

} // namespace vendaro
