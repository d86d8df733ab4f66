#pragma once
// The tax settings area: the migration module "Podatki" (after "Firmy",
// "Wskazniki" and "Wlasciciele") and the command "Ustawienia podatkowe".
#include "core/Providers.h"

#include <functional>
#include <memory>

namespace vendaro {

class IJdgBooksYearRepository;
class TAppAreas;
class TDbConnection;
struct TMainRegistry;
struct TMainCommand;

// The store of the kind of records per year, for the tab "Rodzaj ewidencji";
// filled by the ledger, which keeps it. Without it the tab stays hidden.
using TTaxSettingsBooksFactory = std::function<std::shared_ptr<IJdgBooksYearRepository>(TDbConnection& connection)>;
using TaxSettingsBooksProvider = TProviderKey<TTaxSettingsBooksFactory, "TaxSettingsBooks">;

void RegisterTaxSettingsArea(TAppAreas& areas);
void RegisterTaxSettingsCommands(TMainRegistry& registry);
// "Ustawienia podatkowe": the company's VAT settings, modally.
TMainCommand MakeTaxSettingsCommand();

} // namespace vendaro
