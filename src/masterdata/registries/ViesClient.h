#pragma once
// EU VAT numbers checked in VIES through the Commission's REST API, optionally on behalf of
// the user's own number; retried with growing waits while VIES reports overload.
#include "masterdata/registries/OnlineRegistry.h"
#include "masterdata/registries/RegistryHttp.h"

#include <functional>

namespace vendaro {

inline const QString kViesDefaultUrl = QStringLiteral("https://ec.europa.eu/taxation_customs/vies/rest-api/");
inline const QString kViesServiceName = QStringLiteral("VIES (Komisja Europejska)");

class TViesClient : public IViesClient {
public:
    // Empty texts: the production address and the service "check-vat-number".
    explicit TViesClient(const QString& baseUrl = QString(), const QString& service = QString(),
                         TRegistryHttpClientFactory clients = {});

    const QString& BaseUrl() const { return FBaseUrl; }
    const QString& Service() const { return FService; }
    int ConnectionTimeout = 10000;
    int ResponseTimeout = 30000;
    int MaxAttempts = 4;
    int RetryDelay = 500;  // ms, multiplied by the attempt number
    // How the client waits between attempts; tests record the waits instead.
    std::function<void(int milliseconds)> Sleep;

    TViesResult CheckVat(const QString& countryCode, const QString& vatNumber, const QString& requesterCountryCode,
                         const QString& requesterNumber) override;

    static QString BuildRequest(const QString& countryCode, const QString& vatNumber,
                                const QString& requesterCountryCode, const QString& requesterNumber);
    static TViesResult ParseResponse(const QString& json);
    static QString ResponseErrorCode(const QString& json);
    static bool IsBusyError(const QString& code);
    static QString ErrorText(const QString& code, const QString& message);

    TRegistryHttpPool& Pool() { return FPool; }

private:
    QString FBaseUrl;
    QString FService;
    TRegistryHttpPool FPool;
};

}  // namespace vendaro
