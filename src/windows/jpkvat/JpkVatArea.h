#pragma once
// The JPK_VAT area: the official JPK_V7M and JPK_V7K schemas the files are
// checked against, and the "Wysyłka JPK" tab of the tax settings window.
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterJpkVatArea(TAppAreas& areas);

} // namespace vendaro
