#pragma once
// The JPK_VAT area: the official JPK_V7M and JPK_V7K schemas the files are
// checked against.
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterJpkVatArea(TAppAreas& areas);

} // namespace vendaro
