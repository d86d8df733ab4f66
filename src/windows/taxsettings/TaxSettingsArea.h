#pragma once
// The tax settings area: the migration module "Podatki" (after "Firmy",
// "Wskazniki" and "Wlasciciele").

namespace vendaro {

class TAppAreas;

void RegisterTaxSettingsArea(TAppAreas& areas);

} // namespace vendaro
