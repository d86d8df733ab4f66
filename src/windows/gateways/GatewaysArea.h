#pragma once
#include "ui/main/AppAreas.h"

namespace vendaro {

// The ministry's gateways: their built-in schema. The clients are made by the
// modules that send, one per thread, from gateways/.
void RegisterGatewaysArea(TAppAreas& areas);

} // namespace vendaro
