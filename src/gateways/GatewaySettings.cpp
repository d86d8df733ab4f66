/*
 * Resolves a gateway's address from its setting or the default, and shortens addresses for
 * display, returning the text unchanged when QUrl finds no host.
 */
#include "gateways/GatewaySettings.h"

#include "masterdata/registries/OnlineRegistryService.h"

#include <QUrl>

namespace vendaro {

QString GatewayAddress(const QString& setting, const QString& defaultAddress)
{
    const QString value = RegistryAddressSetting(setting);
    return value.isEmpty() ? defaultAddress : value;
}

QString GatewayHost(const QString& address)
{
    const QString host = QUrl(address).host();
    return host.isEmpty() ? address : host;
}

} // namespace vendaro
