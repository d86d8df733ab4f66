#pragma once
// The bank statements area: the migration module "WyciagiBankowe", the purchase
// editor's bank note, the main window's command "Wyciąg bankowy" and its
// ZAW-NR status text and reminder.

namespace vendaro {

class TAppAreas;

void RegisterBankStatementsArea(TAppAreas& areas);

} // namespace vendaro
