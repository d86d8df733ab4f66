#pragma once
// The KSeF inbox area: the migration "KSeFFaktury", the main-window command
// "Faktury z KSeF", the inbox behind the automatic download, and the reader
// of purchase lines from stored FA files.
#include "ui/main/AppAreas.h"

namespace vendaro {

struct TMainRegistry;

void RegisterKsefInboxArea(TAppAreas& areas);
void RegisterKsefInboxCommands(TMainRegistry& registry);

} // namespace vendaro
