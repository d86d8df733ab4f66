#pragma once
// The VAT register area: the migration module "EwidencjaVAT", the company VAT
// data over the tax settings and owners, the purchase revert ledger, and the
// cash-method hooks of the invoice list's payments.

namespace vendaro {

class TAppAreas;

void RegisterVatRegisterArea(TAppAreas& areas);

} // namespace vendaro
