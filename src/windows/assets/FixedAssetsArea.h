#pragma once
// The fixed-asset area: the register of fixed assets and intangibles, with the
// KŚT classification and the statutory rate list the program carries.
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterFixedAssetsArea(TAppAreas& areas);

} // namespace vendaro
