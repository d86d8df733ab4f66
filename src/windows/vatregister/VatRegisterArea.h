#pragma once
// The VAT register area: the migration module "EwidencjaVAT", the company VAT
// data over the tax settings and owners, the purchase revert ledger, the
// cash-method hooks of the invoice list's payments, the yearly deduction
// proportions ("ProporcjaVAT") with the purchase editor's proportion, and the
// main window's VAT commands, limit status, reminder and invoice defaults.

namespace vendaro {

class TAppAreas;

void RegisterVatRegisterArea(TAppAreas& areas);

} // namespace vendaro
