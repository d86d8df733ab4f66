#pragma once
// The default KSeF transport on libcurl: TLS always verified, no redirects,
// the connection and response time-outs, and a cancel flag that ends a
// running request within a second. Plain http is accepted only for the
// loopback address (local test servers).
#include "ksef/client/KsefApi.h"

#include <atomic>
#include <memory>

namespace vendaro {

class TKsefHttpTransport : public IKsefTransport {
public:
    TKsefHttpTransport();

    TKsefHttpResponse Execute(const TKsefHttpRequest& request) override;
    static QString ConnectionErrorMessage(const QString& details);

    int ConnectionTimeout = 15000; // ms
    int ResponseTimeout = 60000;   // ms
    // Set to true from any thread to end the running and every later request.
    std::shared_ptr<std::atomic<bool>> CancelFlag;
    // Extra trusted certificate authorities (a PEM file); empty: the system's.
    QString CaFile;
};

} // namespace vendaro
