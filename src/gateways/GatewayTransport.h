#pragma once
// The gateways' HTTP exchanges go through the program's libcurl transport
// (TLS verified, no redirects, time-outs and answer limits); a failure to get
// any answer is told in the gateway's own words.
#include "base/Exceptions.h"
#include "ksef/client/KsefApi.h"
#include "ksef/client/KsefHttpTransport.h"

#include <functional>

namespace vendaro {

// A status answer carries the UPO, a document of a few kilobytes.
constexpr qint64 kGatewayStatusMaxBytes = DefaultHttpLimits(hrkDownload).MaxAnswerBytes;

bool IsGatewayLoopbackHost(const QString& host);

// The transport's answer; a connection failure, a time-out or an oversize
// answer handed to `raise` (which throws the gateway's error) as "Nie można połączyć się z
// <gateway>. Szczegóły: ..." (the transport's own reading of the failure).
TKsefHttpResponse ExecuteGatewayRequest(TKsefHttpTransport& transport, const TKsefHttpRequest& request,
                                        const QString& gatewayName,
                                        const std::function<void(const QString&)>& raise);

} // namespace vendaro
