#pragma once
// The XSD schemas: their table, the session's schema repository with the
// schemas built into the program, the modules' schema slots that it fills,
// and the schema updater of the start.
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterSchemasArea(TAppAreas& areas);

} // namespace vendaro
