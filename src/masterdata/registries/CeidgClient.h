#pragma once
// The CEIDG register of sole traders through its data warehouse API (version 3),
// authorised with the user's own token.
#include "masterdata/registries/OnlineRegistry.h"

namespace vendaro {

inline const QString kCeidgDefaultUrl = QStringLiteral("https://dane.biznes.gov.pl/");
inline const QString kCeidgServiceName = QStringLiteral("CEIDG (Hurtownia Danych CEIDG)");

class TCeidgClient : public ICeidgClient {
public:
    // An empty token is refused; an empty address is the register's production address.
    TCeidgClient(const QString& token, const QString& baseUrl = QString());

    const QString& BaseUrl() const { return FBaseUrl; }
    int ConnectionTimeout = 10000;
    int ResponseTimeout = 30000;

    TCeidgEntry SearchByNip(const QString& nip) override;
    QList<TCeidgEntry> SearchPartners(const QString& nipSc) override;

    static QString BuildUrl(const QString& baseUrl, const QString& nip);
    static QString BuildPartnersUrl(const QString& baseUrl, const QString& nipSc);
    static TCeidgEntry ParseResponse(const QString& json);
    static QList<TCeidgEntry> ParsePartners(const QString& json);
    static QString ErrorMessage(int statusCode, const QString& statusText, const QString& body);
    static QString ErrorCodeText(const QString& code);

private:
    // The body of a 200 answer; an empty text for 204 and 404 (no entry).
    QString Get(const QString& url, bool& found) const;

    QString FToken;
    QString FBaseUrl;
};

}  // namespace vendaro
