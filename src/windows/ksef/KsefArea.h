#pragma once
// The KSeF area: the company KSeF settings, access data and certificates.
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterKsefArea(TAppAreas& areas);

} // namespace vendaro
