#pragma once
// Lists invoices in KSeF over a date range of any length (windows KSeF
// accepts, paging, truncated results, repeated entries dropped, the
// high-water mark of the list) and downloads single files, refusing one whose
// SHA-256 differs from the listed hash. It never waits or retries.
#include "ksef/client/KsefApi.h"

#include <QByteArray>
#include <QDateTime>
#include <functional>
#include <memory>
#include <vector>

namespace vendaro {

class TKsefInvoiceDownloader {
public:
    using TAccessToken = std::function<QString()>;
    using TClock = std::function<QDateTime()>; // UTC

    // EArgumentNilError without a client or a token provider.
    TKsefInvoiceDownloader(std::shared_ptr<TKsefApiClient> api, TAccessToken accessToken);

    TClock Clock;
    int MaxWindowDays = 90;
    int Queries() const { return FQueries; }

    // `to` null: up to now. Each KSeF number once, in KSeF's order.
    std::vector<TKsefInvoiceMetadata> QueryAll(TKsefInvoiceSubject subject, TKsefInvoiceDateType dateType,
                                               const QDateTime& from, const QDateTime& to, QDateTime& hwm);
    QByteArray Download(const TKsefInvoiceMetadata& metadata);

    // SHA-256 in standard Base64.
    static QString HashOf(const QByteArray& data);

private:
    QDateTime NowUtc() const;

    std::shared_ptr<TKsefApiClient> FApi;
    TAccessToken FAccessToken;
    int FQueries = 0;
};

} // namespace vendaro
