#pragma once
// The online search of the VAT taxpayer list ("Wykaz podatników VAT") of the Ministry of
// Finance: one NIP or up to 30 for a day, with statuses, addresses and bank accounts.
#include "masterdata/registries/OnlineRegistry.h"

namespace vendaro {

inline const QString kVatWhiteListDefaultUrl = QStringLiteral("https://wl-api.mf.gov.pl/");
inline const QString kVatWhiteListServiceName = QStringLiteral("Wykaz podatników VAT (MF)");

class TVatWhiteListClient : public IVatWhiteListClient {
public:
    static constexpr int kMaxBatch = 30;

    // An empty address is the ministry's production address.
    explicit TVatWhiteListClient(const QString& baseUrl = QString());

    const QString& BaseUrl() const { return FBaseUrl; }
    int ConnectionTimeout = 10000;
    int ResponseTimeout = 30000;

    TVatWhiteListEntry SearchByNip(const QString& nip, const QDate& date) override;
    QList<TVatWhiteListEntry> SearchByNips(const QStringList& nips, const QDate& date) override;

    static QString BuildUrl(const QString& baseUrl, const QString& nip, const QDate& date);
    static QString BuildBatchUrl(const QString& baseUrl, const QStringList& nips, const QDate& date);
    static TVatWhiteListEntry ParseResponse(const QString& json, const QString& nip, const QDate& date);
    static QList<TVatWhiteListEntry> ParseBatchResponse(const QString& json, const QStringList& nips,
                                                        const QDate& date);
    static QString ParseError(const QString& json);
    static QDateTime ParseRequestDateTime(const QString& text);

private:
    QString Get(const QString& url) const;

    QString FBaseUrl;
};

}  // namespace vendaro
