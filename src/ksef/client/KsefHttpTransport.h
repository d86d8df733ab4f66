#pragma once
// The default KSeF transport on libcurl: TLS always verified, no redirects,
// the connection and response time-outs, an overall deadline and a largest
// answer per request kind, and a cancel flag that ends a running request
// within a second. Plain http is accepted only for the loopback address
// (local test servers).
#include "ksef/client/KsefApi.h"

#include <array>
#include <atomic>
#include <memory>

namespace vendaro {

class TKsefHttpTransport : public IKsefTransport {
public:
    TKsefHttpTransport();

    TKsefHttpResponse Execute(const TKsefHttpRequest& request) override;
    static QString ConnectionErrorMessage(const QString& details);
    // The server (host) named in the messages of the deadline and size limits.
    static QString DeadlineMessage(const QString& host, int milliseconds);
    static QString TooLargeMessage(const QString& host, qint64 bytes);

    int ConnectionTimeout = kHttpConnectTimeoutMs; // ms
    int ResponseTimeout = 60000;   // ms without a byte moving either way
    // Per request kind: the whole exchange and the largest answer.
    std::array<THttpLimits, hrkCount> Limits = {DefaultHttpLimits(hrkQuery), DefaultHttpLimits(hrkUpload),
                                                DefaultHttpLimits(hrkDownload), DefaultHttpLimits(hrkFile)};
    // Set to true from any thread to end the running and every later request.
    std::shared_ptr<std::atomic<bool>> CancelFlag;
    // Extra trusted certificate authorities (a PEM file); empty: the system's.
    QString CaFile;
};

} // namespace vendaro
