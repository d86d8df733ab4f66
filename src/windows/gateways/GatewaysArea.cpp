/*
 * Registers the gateway schemas; the list of areas gets no entry.
 */
#include "windows/gateways/GatewaysArea.h"

#include "gateways/GatewaySchemas.h"

namespace vendaro {

void RegisterGatewaysArea(TAppAreas& areas)
{
    Q_UNUSED(areas);
    RegisterGatewaySchemas();
}

} // namespace vendaro
