#pragma once
// The fixed-asset area: the register of fixed assets and intangibles, with the
// KŚT classification and the statutory rate list the program carries.
#include "ui/main/AppAreas.h"

namespace vendaro {

class TFixedAssetRepository;
struct TAppSession;

void RegisterFixedAssetsArea(TAppAreas& areas);

// Gives a register store of the session the schema store (the classification)
// and the de minimis limit from the session's exchange rates; a missing
// service leaves its part unset.
void ConfigureFixedAssetRepository(const TAppSession& session, TFixedAssetRepository& repository);

} // namespace vendaro
