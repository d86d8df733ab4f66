#pragma once
// The VAT register area: the migration module "EwidencjaVAT" and the company
// VAT data over the tax settings and owners.

namespace vendaro {

class TAppAreas;

void RegisterVatRegisterArea(TAppAreas& areas);

} // namespace vendaro
