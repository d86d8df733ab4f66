#include "gateways/GatewayTransport.h"


namespace vendaro {

bool IsGatewayLoopbackHost(const QString& host)
{
    // The very addresses the transport lets through over plain http.
    return host == u"127.0.0.1" || host == u"::1" || host.compare(u"localhost", Qt::CaseInsensitive) == 0;
}

TKsefHttpResponse ExecuteGatewayRequest(TKsefHttpTransport& transport, const TKsefHttpRequest& request,
                                        const QString& gatewayName,
                                        const std::function<void(const QString&)>& raise)
{
    try {
        return transport.Execute(request);
    } catch (const EKsefConnectionError& e) {
        // The transport words its failures for KSeF; keep its cause, name the gateway.
        QString cause = e.Message();
        const int at = cause.indexOf(QStringLiteral("Szczegóły: "));
        if (at >= 0)
            cause = cause.mid(at + 11);
        const QString message = QStringLiteral("Nie można połączyć się z ") + gatewayName + QStringLiteral(". Szczegóły: ") + cause;
        raise(message);
        throw Exception(message);
    }
}

} // namespace vendaro
