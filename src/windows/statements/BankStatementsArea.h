#pragma once
// The bank statements area: the migration module "WyciagiBankowe".

namespace vendaro {

class TAppAreas;

void RegisterBankStatementsArea(TAppAreas& areas);

} // namespace vendaro
