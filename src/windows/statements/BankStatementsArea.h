#pragma once
// The bank statements area: the migration module "WyciagiBankowe", the purchase
// editor's bank note and the main window's command "Wyciąg bankowy".

namespace vendaro {

class TAppAreas;

void RegisterBankStatementsArea(TAppAreas& areas);

} // namespace vendaro
