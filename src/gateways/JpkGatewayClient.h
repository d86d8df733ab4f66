#pragma once
// The client of the JPK upload gateway: InitUploadSigned with the metadata
// document, one PUT per encrypted part to the addresses the gateway gives,
// FinishUpload, and the Status of an upload with its UPO. A client holds no
// database or window; use one per thread.
#include "gateways/JpkGateway.h"
#include "ksef/client/KsefApi.h"

#include <functional>
#include <memory>

namespace vendaro {

// One HTTP exchange with the gateway; returns whatever status it gave, raises
// EJpkConnectionError when no answer came.
class IJpkTransport {
public:
    virtual ~IJpkTransport() = default;
    virtual TKsefHttpResponse Execute(const TKsefHttpRequest& request) = 0;
};
using IJpkTransportPtr = std::shared_ptr<IJpkTransport>;

// The program's libcurl transport with its limits; https only (http only to
// the loopback address).
IJpkTransportPtr DefaultJpkTransport();

struct TJpkStatus {
    int Code = 0;
    QString Description;
    QString Details;
    QString Upo;
    QString Timestamp;
};

// Told the reference number of an upload once InitUpload gave it and the
// upload addresses are checked, before any part leaves; an exception it
// raises stops the upload there and passes out of Send.
using TJpkReferenceCallback = std::function<void(const QString& referenceNumber)>;

class TJpkGatewayClient {
public:
    TJpkGatewayClient(TJpkEnvironment environment, IJpkTransportPtr transport = nullptr);
    // A client of a gateway at that address (tests, proxies).
    TJpkGatewayClient(const QString& baseAddress, IJpkTransportPtr transport);

    // Returns the reference number; `onReference` (may be empty) learns it
    // before the parts go, so a caller can record an upload that has begun.
    QString Send(const TJpkPackage& package, const QString& metadataDocument,
                 const TJpkReferenceCallback& onReference = nullptr);
    TJpkStatus Status(const QString& referenceNumber);
    static QString StatusDescription(int code);

    const QString& BaseAddress() const { return FBase; }

private:
    TKsefHttpResponse Exchange(const TKsefHttpRequest& request);
    [[noreturn]] void RaiseAnswer(const QString& step, const TKsefHttpResponse& response);

    QString FBase;
    IJpkTransportPtr FTransport;
};

} // namespace vendaro
