#pragma once
// The tax settings area: the migration module "Podatki" (after "Firmy",
// "Wskazniki" and "Wlasciciele") and the command "Ustawienia podatkowe".

namespace vendaro {

class TAppAreas;
struct TMainRegistry;
struct TMainCommand;

void RegisterTaxSettingsArea(TAppAreas& areas);
void RegisterTaxSettingsCommands(TMainRegistry& registry);
// "Ustawienia podatkowe": the company's VAT settings, modally.
TMainCommand MakeTaxSettingsCommand();

} // namespace vendaro
