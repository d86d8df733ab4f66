#pragma once
// The settlements area: receivables and payables, late-payment interest and
// the reference rates of the migration module "StopyNbp".

namespace vendaro {

class TAppAreas;

void RegisterSettlementsArea(TAppAreas& areas);

} // namespace vendaro
