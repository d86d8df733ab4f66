#pragma once
// The PIT area: the table of the owners' PIT advances ("ZaliczkiPIT"); the
// windows of the advances and of the annual settlement join it.
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterPitArea(TAppAreas& areas);

} // namespace vendaro
