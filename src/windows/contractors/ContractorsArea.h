#pragma once
// The contractor windows of the main window: the command "Kontrahenci" that
// opens the company's list as a tab, and the contractor objects the main
// window lends (shared repository, check history, registry, save handler)
// with the hooks ContractorCreatorProvider and ContractorOpenerProvider set by the user's rights.
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterContractorsArea(TAppAreas& areas);
void RegisterContractorsCommands(TMainRegistry& registry);

} // namespace vendaro
